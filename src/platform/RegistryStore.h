#pragma once
// The SQLite store behind Registry (private to the platform layer): one
// database per hive, with the statements the registry needs prepared once.
//
// Keys are addressed by their folded path: the components joined by "\" in
// ASCII lower case, "" for the hive's root. Each key row keeps the name as
// first written; each value row keeps its name as first written beside the
// folded name it is found by. Names are stored as blobs, so that 8-bit
// Latin-1 bytes pass unchanged and compare byte by byte.

#include "platform/Registry.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vexa {

// ASCII lower case; other bytes stay as they are.
std::string foldCase(std::string_view s);

// A key path split into its components as written: a leading or trailing
// backslash is ignored; an empty component inside raises ERegistryError.
// No components: the hive's root.
std::vector<std::string> splitKeyPath(const std::string& key);

// The folded path of a key's components.
std::string foldedPath(const std::vector<std::string>& parts);

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* hiveName(Hive hive);

class HiveStore {
public:
    // Opens (creating when missing) the database file of one hive.
    explicit HiveStore(const std::string& file);
    ~HiveStore();
    HiveStore(const HiveStore&) = delete;
    HiveStore& operator=(const HiveStore&) = delete;

    // Write transactions: begin() waits for other writers (busy timeout)
    // and holds the write lock until commit() or rollback().
    void begin();
    void commit();
    void rollback();
    // A read transaction: the reads until commit() or rollback() see one
    // state of the store, whatever other processes write meanwhile.
    void beginRead();

    // The mark of a hive that replaced a damaged database (the database
    // header's user version, outside the keys and values); set and cleared
    // inside the caller's transaction.
    bool replacedDamaged();
    void setReplacedDamaged(bool replaced);
    // SQLite's count of commits by other connections, and this one's.
    int64_t otherCommits();
    uint64_t ownCommits() const { return ownCommits_; }
    // The database's path.
    const std::string& file() const { return file_; }

    bool keyExists(const std::string& path);
    // Creates a key and its missing parents (inside the caller's transaction).
    void createKey(const std::vector<std::string>& parts);
    // Deletes a key, its subtree and their values; false when it was missing.
    bool deleteKey(const std::string& path);
    // The stored name of a key's last component.
    std::string keyName(const std::string& path);
    // Names of the direct subkeys, ordered by their folded names.
    std::vector<std::string> subKeys(const std::string& path);

    struct NamedValue {
        std::string name;
        RegValue value;
    };
    // Values of a key, ordered by their folded names.
    std::vector<NamedValue> values(const std::string& path);
    std::vector<std::string> valueNames(const std::string& path);
    std::optional<RegValue> readValue(const std::string& path, const std::string& name);
    // The key must exist; the value's name keeps the case it was first written with.
    void writeValue(const std::string& path, const std::string& name, const RegValue& value);
    bool deleteValue(const std::string& path, const std::string& name);

private:
    class Query;
    void exec(const char* sql);
    // Raises ERegistryDamaged unless every page of the database is sound.
    void checkSchema();
    void checkIntact();
    // The statement of a slot, prepared on first use.
    sqlite3_stmt* prepare(sqlite3_stmt*& slot, const char* sql);

    std::string file_;
    sqlite3* db_ = nullptr;
    // Prepared once, on first use.
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* beginRead_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* keyExists_ = nullptr;
    sqlite3_stmt* insertKey_ = nullptr;
    sqlite3_stmt* deleteKeys_ = nullptr;
    sqlite3_stmt* deleteKeyValues_ = nullptr;
    sqlite3_stmt* keyName_ = nullptr;
    sqlite3_stmt* subKeys_ = nullptr;
    sqlite3_stmt* values_ = nullptr;
    sqlite3_stmt* readValue_ = nullptr;
    sqlite3_stmt* writeValue_ = nullptr;
    sqlite3_stmt* deleteValue_ = nullptr;
    sqlite3_stmt* userVersion_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
    uint64_t ownCommits_ = 0;
};

// Writes of one hive as one transaction: rolled back unless committed.
// A read-only one (Read) only holds one state of the store for its reads.
class HiveTransaction {
public:
    enum Mode { Write, Read };
    explicit HiveTransaction(HiveStore& store, Mode mode = Write) : store_(store)
    {
        if (mode == Write)
            store_.begin();
        else
            store_.beginRead();
    }
    ~HiveTransaction();
    HiveTransaction(const HiveTransaction&) = delete;
    HiveTransaction& operator=(const HiveTransaction&) = delete;
    void commit();

private:
    HiveStore& store_;
    bool open_ = true;
};

struct Registry::Impl {
    Impl(const std::string& folder);
    // Tells one opened registry from the next (resetInstance, another folder).
    const uint64_t serial;
    HiveStore& store(Hive hive) { return hive == Hive::CurrentUser ? currentUser : localMachine; }

    // One connection per hive is used by one thread at a time.
    std::mutex mutex;
    HiveStore currentUser;
    HiveStore localMachine;
};

} // namespace vexa
