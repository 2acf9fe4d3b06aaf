#include "platform/Registry.h"

#include "platform/RegistryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace vexa {

namespace {

// Stored type codes: the Windows numbers, so that a look into the database
// reads familiar (REG_SZ, REG_BINARY, REG_DWORD).
constexpr int kString = 1;
constexpr int kBinary = 3;
constexpr int kDWord = 4;

// Long enough for another process's import to finish, short enough that a
// hung writer is reported rather than waited for forever.
constexpr int kBusyTimeoutMs = 10000;

std::string envOrEmpty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder()
{
    std::string home = envOrEmpty("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home.empty() ? std::string(".") : home;
}

// A failed call on a hive's connection as an exception: ERegistryDamaged
// when SQLite found the file is no database or its pages do not hold
// together, so that the caller can tell a damaged store from a busy or
// unreadable one.
[[noreturn]] void throwStoreError(const std::string& file, sqlite3* db, const std::string& message)
{
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        throw ERegistryDamaged(file, message);
    throw ERegistryError("Registry error in " + file + ": " + message);
}

} // namespace

std::string foldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<std::string> splitKeyPath(const std::string& key)
{
    std::string_view rest(key);
    if (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    std::vector<std::string> parts;
    if (rest.empty())
        return parts;
    for (;;) {
        const size_t slash = rest.find('\\');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part.find_first_of("\r\n") != std::string_view::npos)
            throw ERegistryError("Invalid registry key name \"" + key + "\"");
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

std::string foldedPath(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& p : parts) {
        if (!path.empty())
            path += '\\';
        path += foldCase(p);
    }
    return path;
}

const char* hiveName(Hive hive)
{
    return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// One use of a cached statement: binds, steps, and resets it when done so
// that the next use starts clean.
class HiveStore::Query {
public:
    Query(const HiveStore& store, sqlite3_stmt* stmt) : store_(store), stmt_(stmt) {}
    ~Query()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Bound as a blob, never as text, so that the bytes compare as stored.
    Query& bind(int index, std::string_view bytes)
    {
        check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int index, int64_t v)
    {
        check(sqlite3_bind_int64(stmt_, index, v));
        return *this;
    }

    // true while there is a row to read.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        check(rc);
        return false;
    }
    void run()
    {
        while (step()) {
        }
    }

    std::string bytes(int column) const
    {
        const void* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    // A value stored as its type code in one column and its data in the next.
    RegValue value(int typeColumn) const
    {
        const int64_t type = integer(typeColumn);
        switch (type) {
        case kDWord:
            // SQLite would read anything else as 0: a damaged row is
            // reported, never taken as a setting of 0.
            if (sqlite3_column_type(stmt_, typeColumn + 1) != SQLITE_INTEGER)
                throw ERegistryError("Registry error in " + store_.file_
                                     + ": damaged number value");
            return RegValue::fromDWord(static_cast<uint32_t>(integer(typeColumn + 1)));
        case kBinary: return RegValue::fromBinary(bytes(typeColumn + 1));
        case kString: return RegValue::fromString(bytes(typeColumn + 1));
        default:
            throw ERegistryError("Registry error in " + store_.file_ + ": unknown value type "
                                 + std::to_string(type));
        }
    }
    int changes() const { return sqlite3_changes(store_.db_); }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwStoreError(store_.file_, store_.db_, sqlite3_errmsg(store_.db_));
    }

    const HiveStore& store_;
    sqlite3_stmt* stmt_;
};

HiveStore::HiveStore(const std::string& file) : file_(file)
{
    const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw ERegistryError("Cannot open the registry " + file + ": " + msg);
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // WAL: readers never wait for a writer, and a writer killed half way
        // leaves only uncommitted frames that the next opener discards.
        // Switching a new database to WAL can answer "busy" at once, without
        // the busy handler, while another process sets the same file up:
        // retry the set-up for as long as the busy timeout.
        for (int waitedMs = 0;; waitedMs += 10) {
            try {
                // Before anything is written, so that a file of another kind
                // is set aside as it was found.
                checkSchema();
                exec("PRAGMA journal_mode=WAL");
                exec("PRAGMA synchronous=NORMAL");
                exec("CREATE TABLE IF NOT EXISTS keys("
                     " path BLOB PRIMARY KEY, parent BLOB NOT NULL, name BLOB NOT NULL) WITHOUT ROWID");
                exec("CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, path)");
                exec("CREATE TABLE IF NOT EXISTS vals("
                     " key BLOB NOT NULL, lname BLOB NOT NULL, name BLOB NOT NULL,"
                     " type INTEGER NOT NULL, data BLOB NOT NULL,"
                     " PRIMARY KEY(key, lname)) WITHOUT ROWID");
                break;
            } catch (const ERegistryDamaged&) {
                throw;
            } catch (const ERegistryError&) {
                const int code = sqlite3_errcode(db_);
                if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waitedMs >= kBusyTimeoutMs)
                    throw;
                sqlite3_sleep(10);
            }
        }
        checkIntact();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

HiveStore::~HiveStore()
{
    for (sqlite3_stmt* s : {begin_, beginRead_, commit_, rollback_, keyExists_, insertKey_, deleteKeys_,
                            deleteKeyValues_, keyName_, subKeys_, values_, readValue_,
                            writeValue_, deleteValue_, userVersion_, dataVersion_})
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

void HiveStore::exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throwStoreError(file_, db_, msg);
    }
}

void HiveStore::checkSchema()
{
    // A sound SQLite file of another program (or of another layout) in the
    // hive's place keeps its own tables, which CREATE TABLE IF NOT EXISTS
    // leaves alone: the first read or write would fail on a missing column.
    // It is no hive: it is damage, as a file that is no database at all.
    // Tables that are not there yet (a new file) are made by the caller.
    const auto list = [this](const std::string& sql) {
        std::string names;
        char* err = nullptr;
        const int rc = sqlite3_exec(
            db_, sql.c_str(),
            [](void* out, int, char** values, char**) {
                auto& joined = *static_cast<std::string*>(out);
                joined += (joined.empty() ? "" : ",") + std::string(values[0] ? values[0] : "");
                return 0;
            },
            &names, &err);
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        if (rc != SQLITE_OK)
            throwStoreError(file_, db_, msg);
        return names;
    };
    const std::string others = list("SELECT name FROM sqlite_schema WHERE type='table'"
                                    " AND name NOT IN ('keys', 'vals') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                                    " ORDER BY name");
    if (!others.empty())
        throw ERegistryDamaged(file_, "not a registry database: it holds the tables (" + others + ")");
    for (const auto& [table, expected] : {std::pair{"keys", "path,parent,name"},
                                          std::pair{"vals", "key,lname,name,type,data"}}) {
        const std::string columns = list(std::string("SELECT name FROM pragma_table_info('") + table + "')");
        if (!columns.empty() && foldCase(columns) != expected)
            throw ERegistryDamaged(file_, std::string("not a registry database: its table \"") + table
                                              + "\" has the columns (" + columns + "), not (" + expected
                                              + ")");
    }
}

void HiveStore::checkIntact()
{
    // A file spoilt past its first page still opens and shows its schema;
    // the bad pages would only show at some later read or write, in the
    // middle of the program's work. The store is small: look at every page
    // now.
    std::string verdict;
    char* err = nullptr;
    const int rc = sqlite3_exec(
        db_, "PRAGMA quick_check(1)",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &verdict, &err);
    const std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        throwStoreError(file_, db_, msg);
    if (verdict != "ok")
        throw ERegistryDamaged(file_, sqlite3_errstr(SQLITE_CORRUPT));
}

sqlite3_stmt* HiveStore::prepare(sqlite3_stmt*& slot, const char* sql)
{
    if (!slot && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK)
        throw ERegistryError("Registry error in " + file_ + ": " + sqlite3_errmsg(db_));
    return slot;
}

void HiveStore::begin()
{
    // IMMEDIATE takes the write lock at once (waiting for another writer),
    // so a transaction never has to be retried half way.
    Query(*this, prepare(begin_, "BEGIN IMMEDIATE")).run();
}

void HiveStore::beginRead()
{
    Query(*this, prepare(beginRead_, "BEGIN DEFERRED")).run();
}

void HiveStore::commit()
{
    Query(*this, prepare(commit_, "COMMIT")).run();
    ++ownCommits_;
}

int64_t HiveStore::otherCommits()
{
    Query q(*this, prepare(dataVersion_, "PRAGMA data_version"));
    return q.step() ? q.integer(0) : -1;
}

void HiveStore::rollback()
{
    if (!sqlite3_get_autocommit(db_))
        Query(*this, prepare(rollback_, "ROLLBACK")).run();
}

namespace {
// The user version a hive's database carries while it is a new one in place
// of a damaged database set aside; 0 otherwise (every other database).
constexpr int kReplacedDamaged = 1;
} // namespace

bool HiveStore::replacedDamaged()
{
    Query q(*this, prepare(userVersion_, "PRAGMA user_version"));
    return q.step() && q.integer(0) == kReplacedDamaged;
}

void HiveStore::setReplacedDamaged(bool replaced)
{
    exec(replaced ? "PRAGMA user_version=1" : "PRAGMA user_version=0");
}

bool HiveStore::keyExists(const std::string& path)
{
    if (path.empty())
        return true;
    Query q(*this, prepare(keyExists_, "SELECT 1 FROM keys WHERE path=?1"));
    return q.bind(1, path).step();
}

void HiveStore::createKey(const std::vector<std::string>& parts)
{
    const std::string full = foldedPath(parts);
    if (keyExists(full))
        return;
    std::string path;
    for (const std::string& part : parts) {
        const std::string parent = path;
        if (!path.empty())
            path += '\\';
        path += foldCase(part);
        Query q(*this, prepare(insertKey_,
                               "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?1, ?2, ?3)"));
        q.bind(1, path).bind(2, parent).bind(3, part).run();
    }
}

bool HiveStore::deleteKey(const std::string& path)
{
    if (path.empty())
        throw ERegistryError("The root of a registry hive cannot be deleted");
    if (!keyExists(path))
        return false;
    // The subtree of "p" is every path from "p\" up to (not including)
    // "p]": "]" is the byte after the backslash.
    const std::string from = path + '\\';
    const std::string to = path + ']';
    Query(*this, prepare(deleteKeyValues_,
                         "DELETE FROM vals WHERE key=?1 OR (key>=?2 AND key<?3)"))
        .bind(1, path).bind(2, from).bind(3, to).run();
    Query(*this, prepare(deleteKeys_, "DELETE FROM keys WHERE path=?1 OR (path>=?2 AND path<?3)"))
        .bind(1, path).bind(2, from).bind(3, to).run();
    return true;
}

std::string HiveStore::keyName(const std::string& path)
{
    Query q(*this, prepare(keyName_, "SELECT name FROM keys WHERE path=?1"));
    return q.bind(1, path).step() ? q.bytes(0) : std::string();
}

std::vector<std::string> HiveStore::subKeys(const std::string& path)
{
    Query q(*this, prepare(subKeys_, "SELECT name FROM keys WHERE parent=?1 ORDER BY path"));
    q.bind(1, path);
    std::vector<std::string> names;
    while (q.step())
        names.push_back(q.bytes(0));
    return names;
}


std::vector<HiveStore::NamedValue> HiveStore::values(const std::string& path)
{
    Query q(*this, prepare(values_, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY lname"));
    q.bind(1, path);
    std::vector<NamedValue> out;
    while (q.step())
        out.push_back({q.bytes(0), q.value(1)});
    return out;
}

std::vector<std::string> HiveStore::valueNames(const std::string& path)
{
    std::vector<std::string> names;
    for (NamedValue& v : values(path))
        names.push_back(std::move(v.name));
    return names;
}

std::optional<RegValue> HiveStore::readValue(const std::string& path, const std::string& name)
{
    Query q(*this, prepare(readValue_, "SELECT type, data FROM vals WHERE key=?1 AND lname=?2"));
    if (!q.bind(1, path).bind(2, foldCase(name)).step())
        return std::nullopt;
    return q.value(0);
}

void HiveStore::writeValue(const std::string& path, const std::string& name, const RegValue& value)
{
    // The name column is left alone on update: the value keeps the case it
    // was first written with.
    Query q(*this, prepare(writeValue_,
                           "INSERT INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                           " ON CONFLICT(key, lname) DO UPDATE SET type=excluded.type, data=excluded.data"));
    q.bind(1, path).bind(2, foldCase(name)).bind(3, name);
    switch (value.type) {
    case RegType::DWord: q.bind(4, int64_t{kDWord}).bind(5, int64_t{value.dword}); break;
    case RegType::Binary: q.bind(4, int64_t{kBinary}).bind(5, value.data); break;
    case RegType::String: q.bind(4, int64_t{kString}).bind(5, value.data); break;
    }
    q.run();
}

bool HiveStore::deleteValue(const std::string& path, const std::string& name)
{
    Query q(*this, prepare(deleteValue_, "DELETE FROM vals WHERE key=?1 AND lname=?2"));
    q.bind(1, path).bind(2, foldCase(name)).run();
    return q.changes() > 0;
}

HiveTransaction::~HiveTransaction()
{
    if (open_) {
        try {
            store_.rollback();
        } catch (const ERegistryError&) {
            // The connection rolls back by itself when ROLLBACK cannot run.
        }
    }
}

void HiveTransaction::commit()
{
    store_.commit();
    open_ = false;
}

namespace {

std::string hiveFile(const std::string& folder, Hive hive)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw ERegistryError("Cannot create the registry folder " + folder + ": " + ec.message());
    return folder + "/" + hiveName(hive) + ".db";
}

} // namespace

namespace {
std::atomic<uint64_t> g_registrySerial{0};
} // namespace

Registry::Impl::Impl(const std::string& folder)
    : serial(++g_registrySerial),
      currentUser(hiveFile(folder, Hive::CurrentUser)),
      localMachine(hiveFile(folder, Hive::LocalMachine))
{
}

Registry::Registry(const std::string& folder) : d(std::make_unique<Impl>(folder)) {}

Registry::~Registry() = default;

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<Registry> g_instance;
} // namespace

Registry& Registry::instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<Registry>(defaultFolder());
    return *g_instance;
}

namespace {

// "<file>.damaged-<UTC date and time>", with a count added when an earlier
// damaged file of the same second is already kept there.
std::string setAsideName(const std::string& file)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = file + ".damaged-" + stamp;
    std::string name = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(name, ec); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

SetAsideHive setAside(const ERegistryDamaged& damage)
{
    const std::string& file = damage.file();
    SetAsideHive moved{file, setAsideName(file), damage.reason()};
    // The journal files go with the database: a later look into the kept
    // copy sees what the program last saw, and the new hive does not start
    // from the old one's frames.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        if (*suffix && !std::filesystem::exists(file + suffix, ec))
            continue;
        std::filesystem::rename(file + suffix, moved.keptAs + suffix, ec);
        if (ec)
            throw ERegistryError("The registry " + file + " is damaged (" + damage.reason()
                                 + ") and cannot be set aside: " + ec.message());
    }
    return moved;
}

} // namespace

std::vector<SetAsideHive> Registry::openInstanceSettingDamagedAside()
{
    std::lock_guard lock(g_instanceMutex);
    std::vector<SetAsideHive> moved;
    // One round per hive at most: a hive once set aside opens new and empty.
    while (!g_instance) {
        try {
            g_instance = std::make_unique<Registry>(defaultFolder());
        } catch (const ERegistryDamaged& e) {
            if (moved.size() == 2)
                throw;
            moved.push_back(setAside(e));
        }
    }
    // The new hive is marked before the program writes its defaults there,
    // so that the installation's repair knows to give it the whole
    // configuration back rather than only what is missing.
    for (const SetAsideHive& m : moved) {
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
            HiveStore& s = g_instance->d->store(hive);
            if (s.file() != m.file)
                continue;
            HiveTransaction t(s);
            s.setReplacedDamaged(true);
            t.commit();
        }
    }
    return moved;
}

void Registry::resetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

std::string Registry::defaultFolder()
{
    if (std::string dir = envOrEmpty("VEXA_REGISTRY_DIR"); !dir.empty())
        return dir;
    std::string config = envOrEmpty("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (config.empty() || config.front() != '/')
        config = homeFolder() + "/.config";
    return config + "/Qorv/Vexa";
}

bool Registry::replacedDamaged(Hive hive) const
{
    std::lock_guard lock(d->mutex);
    return d->store(hive).replacedDamaged();
}

RegistryStamp Registry::stamp(Hive hive) const
{
    std::lock_guard lock(d->mutex);
    HiveStore& s = d->store(hive);
    return {d->serial, s.otherCommits(), s.ownCommits()};
}

bool Registry::keyExists(Hive hive, const std::string& key) const
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    return d->store(hive).keyExists(path);
}

void Registry::createKey(Hive hive, const std::string& key)
{
    const std::vector<std::string> parts = splitKeyPath(key);
    std::lock_guard lock(d->mutex);
    HiveStore& s = d->store(hive);
    HiveTransaction t(s);
    s.createKey(parts);
    t.commit();
}

bool Registry::deleteKey(Hive hive, const std::string& key)
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    HiveStore& s = d->store(hive);
    HiveTransaction t(s);
    const bool existed = s.deleteKey(path);
    t.commit();
    return existed;
}

std::vector<std::string> Registry::subKeys(Hive hive, const std::string& key) const
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    return d->store(hive).subKeys(path);
}

std::vector<std::string> Registry::valueNames(Hive hive, const std::string& key) const
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    return d->store(hive).valueNames(path);
}

std::optional<RegValue> Registry::readValue(Hive hive, const std::string& key,
                                            const std::string& name) const
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    return d->store(hive).readValue(path, name);
}

void Registry::writeValue(Hive hive, const std::string& key, const std::string& name,
                          const RegValue& value)
{
    // A line break could not stand in a .reg file's quoted name.
    if (name.find_first_of("\r\n") != std::string::npos)
        throw ERegistryError("Invalid registry value name \"" + name + "\"");
    const std::vector<std::string> parts = splitKeyPath(key);
    const std::string path = foldedPath(parts);
    std::lock_guard lock(d->mutex);
    HiveStore& s = d->store(hive);
    HiveTransaction t(s);
    s.createKey(parts);
    s.writeValue(path, name, value);
    t.commit();
}

bool Registry::deleteValue(Hive hive, const std::string& key, const std::string& name)
{
    const std::string path = foldedPath(splitKeyPath(key));
    std::lock_guard lock(d->mutex);
    HiveStore& s = d->store(hive);
    HiveTransaction t(s);
    const bool existed = s.deleteValue(path, name);
    t.commit();
    return existed;
}

} // namespace vexa
