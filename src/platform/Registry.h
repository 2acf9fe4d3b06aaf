#pragma once
// The registry: two hives of keys and typed values, kept in one SQLite
// database per hive in the folder named by VEXA_REGISTRY_DIR (default
// $XDG_CONFIG_HOME/Qorv/Vexa, else ~/.config/Qorv/Vexa; created when
// missing): HKEY_CURRENT_USER.db and HKEY_LOCAL_MACHINE.db.
//
// Key paths use backslashes; a leading or trailing backslash is ignored and
// names compare without regard to ASCII case, as on Windows
// ("\Software\Qorv\Vexa\6.10" and "software\qorv\vexa\6.10" are one key).
// A key exists on its own, empty or not; creating a key creates its parents.
// The empty value name is the key's default value ("@" in .reg files).
// Key and value names cannot hold CR or LF (ERegistryError), nor a key name
// a backslash.
// Every write is its own transaction, so neither a second process nor a
// killed one leaves a half-written value. Strings and names are 8-bit
// Latin-1 bytes.

#include "platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

enum class Hive { CurrentUser, LocalMachine };

enum class RegType { DWord, Binary, String };

// How an import meets what the registry already holds: Replace applies
// every line of the file; KeepExisting adds only the keys and values that
// are missing and neither changes nor deletes anything that is there (an
// installation filling in the part of a configuration that was lost,
// without undoing the operator's settings). Install is the installation's
// repair: a hive that started empty in place of a damaged database set
// aside (and so holds at most the defaults the program wrote there since)
// gets every line of the file, as Replace, and is no longer marked so; a
// hive that was not damaged gets only what is missing, as KeepExisting.
enum class RegImport { Replace, KeepExisting, Install };

struct RegValue {
    RegType type = RegType::String;
    uint32_t dword = 0;  // RegType::DWord
    std::string data;    // RegType::String (text) or RegType::Binary (bytes)

    static RegValue fromDWord(uint32_t v) { return {RegType::DWord, v, {}}; }
    static RegValue fromString(std::string s) { return {RegType::String, 0, std::move(s)}; }
    static RegValue fromBinary(std::string bytes) { return {RegType::Binary, 0, std::move(bytes)}; }
    bool operator==(const RegValue&) const = default;
};

// The registry store could not be opened or written.
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

// A hive database that cannot be used as it stands: not a database at all
// (random bytes), or one whose pages no longer hold together (truncated).
// file() is the database's path, reason() SQLite's word for the damage; the
// message is "Registry error in <file>: <reason>".
class ERegistryDamaged : public ERegistryError {
public:
    ERegistryDamaged(std::string file, std::string reason)
        : ERegistryError("Registry error in " + file + ": " + reason),
          file_(std::move(file)), reason_(std::move(reason)) {}
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

// A damaged hive database that was moved aside so that its hive could start
// empty.
struct SetAsideHive {
    std::string file;   // the hive's database, now a new, empty one
    std::string keptAs; // the damaged database under its new name
    std::string reason; // what is wrong with it ("file is not a database", ...)
};

// A .reg file that cannot be applied; line() is 1-based (0: not a line fault)
// and the message starts with "line N: " when there is a line.
class ERegFormatError : public ERegistryError {
public:
    ERegFormatError(int line, const std::string& message)
        : ERegistryError(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// What a hive has been through, for a reader that keeps a copy of its
// values: equal stamps mean no write reached the hive in between, from this
// process or another.
struct RegistryStamp {
    uint64_t instance = 0;
    int64_t otherWrites = -1;
    uint64_t ownWrites = 0;
    bool operator==(const RegistryStamp&) const = default;
};

class Registry {
public:
    // Opens (creating when missing) the two hive databases in a folder.
    // A damaged one raises ERegistryDamaged; it is left as it is.
    explicit Registry(const std::string& folder);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The process-wide registry, opened on first use from VEXA_REGISTRY_DIR.
    static Registry& instance();
    // Opens the process-wide registry as instance() does, but a hive whose
    // database is damaged is not fatal: the database (with its "-wal" and
    // "-shm" files) is renamed to "<file>.damaged-<UTC date and time>" and
    // the hive starts empty. Returns the hives moved aside, empty when none
    // was (or when the registry was already open). Any other failure, or a
    // damaged file that cannot be renamed, raises ERegistryError.
    static std::vector<SetAsideHive> openInstanceSettingDamagedAside();
    // Closes the process-wide registry so that the next instance() reopens it
    // (tests that change VEXA_REGISTRY_DIR).
    static void resetInstance();
    // The folder instance() uses.
    static std::string defaultFolder();

    // true while the hive is a new one that replaced a damaged database set
    // aside and has not had the configuration installed since.
    bool replacedDamaged(Hive hive) const;
    // Cheap (one pragma), so that a reader can ask it before every use of
    // its copy and read the values again only when they changed.
    RegistryStamp stamp(Hive hive) const;

    bool keyExists(Hive hive, const std::string& key) const;
    void createKey(Hive hive, const std::string& key);
    // Deletes a key with all its subkeys and values; false when it did not exist.
    bool deleteKey(Hive hive, const std::string& key);
    // Direct subkey names (as first written), sorted without regard to case.
    std::vector<std::string> subKeys(Hive hive, const std::string& key) const;
    // Value names of a key (as first written), sorted without regard to case.
    std::vector<std::string> valueNames(Hive hive, const std::string& key) const;

    std::optional<RegValue> readValue(Hive hive, const std::string& key,
                                      const std::string& name) const;
    // Writes a value, creating the key (and its parents) when missing.
    void writeValue(Hive hive, const std::string& key, const std::string& name,
                    const RegValue& value);
    void writeDWord(Hive hive, const std::string& key, const std::string& name, uint32_t v)
    {
        writeValue(hive, key, name, RegValue::fromDWord(v));
    }
    void writeString(Hive hive, const std::string& key, const std::string& name, const std::string& s)
    {
        writeValue(hive, key, name, RegValue::fromString(s));
    }
    void writeBinary(Hive hive, const std::string& key, const std::string& name, const std::string& bytes)
    {
        writeValue(hive, key, name, RegValue::fromBinary(bytes));
    }
    // false when the value did not exist.
    bool deleteValue(Hive hive, const std::string& key, const std::string& name);

    // Applies a .reg file ("Windows Registry Editor Version 5.00"); the whole
    // file is parsed first and applied in one transaction, so a malformed
    // line (ERegFormatError with its line number) changes nothing. The text
    // is Latin-1 bytes; a file starting with a UTF-16LE (or UTF-8) byte-order
    // mark is decoded first. A file that cannot be read raises ERegistryError.
    void importRegFile(const std::string& path, RegImport mode = RegImport::Replace);
    void importRegText(const std::string& text, RegImport mode = RegImport::Replace);
    // Writes a key and its subtree as .reg text (the file as importRegFile
    // reads it), as one state of the store even while another process
    // writes; exportRegText returns the same text. Order: the key, its
    // values, then its subkeys, each sorted without regard to case; CRLF line
    // ends. A string holding CR, LF or NUL is written as hex(1) (UTF-16LE, as
    // regedit does). A missing key raises ERegistryError.
    void exportRegFile(const std::string& path, Hive hive, const std::string& key) const;
    std::string exportRegText(Hive hive, const std::string& key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vexa
