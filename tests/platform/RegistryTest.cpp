/*
 * Exercises the registry store, which keeps each hive in an SQLite database file of its own inside
 * one folder. The fixture's tests work on a connection to a fresh temporary folder, and several
 * open a second connection to the same folder to prove that data reached the files and is seen by
 * others. The remaining tests go through the process-wide instance and the folder chosen by the
 * environment. Those that spoil database files must first reset the instance, so that no open
 * connection holds the files while their bytes are changed.
 */
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <sqlite3.h>

using namespace vexa;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Gives each test an empty registry of its own, in a temporary folder that is removed afterwards.
class RegistryTest : public testing::Test {
protected:
    // Names a subfolder that does not exist yet, so opening the registry also has to create it.
    std::string folder() const { return dir_.path().toStdString() + "/registry"; }

    QTemporaryDir dir_;
    // Initialised through folder(), which reads dir_, so dir_ must be declared first. Destruction
    // runs the other way round: the connection closes before the folder is removed.
    Registry reg_{folder()};
};

const std::string kKey = "\\Software\\Qorv\\Vexa\\6.10";

} // namespace

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytesAcrossReopening)
{
    // 200.0 as the IEEE double the hardware records store, little-endian.
    const std::string rangeLo("\x00\x00\x00\x00\x00\x00\x69\x40", 8);
    // The rows cover the edges of each type: the smallest and largest word, empty binary data and
    // empty text, which must stay distinct, and bytes outside ASCII. "Memo" holds a line break and
    // a NUL, so its length of 6 is given explicitly. The empty name in the last row is a valid
    // value name.
    const struct {
        const char* name;
        RegValue value;
    } cases[] = {
        {"Zero", RegValue::fromDWord(0)},
        {"Max", RegValue::fromDWord(0xFFFFFFFFu)},
        {"Colour", RegValue::fromDWord(0x00FF8040u)},
        {"RangeLo", RegValue::fromBinary(rangeLo)},
        {"EmptyBinary", RegValue::fromBinary("")},
        {"Text", RegValue::fromString("No Desc.")},
        {"EmptyText", RegValue::fromString("")},
        {"Latin1", RegValue::fromString("\xB5s at 20\xB0")},
        {"Memo", RegValue::fromString(std::string("a\r\nb\0c", 6))},
        {"", RegValue::fromString("default value")},
    };
    for (const auto& c : cases)
        reg_.writeValue(Hive::LocalMachine, kKey, c.name, c.value);

    // Opened while the first connection is still in use, so the values must be readable from the
    // files without closing it.
    Registry reopened(folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg_.readValue(Hive::LocalMachine, kKey, c.name), c.value);
        EXPECT_EQ(reopened.readValue(Hive::LocalMachine, kKey, c.name), c.value);
        // The other hive is a store of its own.
        EXPECT_FALSE(reopened.readValue(Hive::CurrentUser, kKey, c.name));
    }
    EXPECT_FALSE(reg_.readValue(Hive::LocalMachine, kKey, "Missing"));

    // Writing another type under a name replaces the value and its type.
    reg_.writeString(Hive::LocalMachine, kKey, "Zero", "12");
    // The second connection was opened before this write and must still see it, so it may not
    // answer from an old copy.
    EXPECT_EQ(reopened.readValue(Hive::LocalMachine, kKey, "Zero"), RegValue::fromString("12"));
}

TEST_F(RegistryTest, EmptyKeysExistAndEnumerate)
{
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, kKey));
    // One trailing backslash is ignored, and the next line shows that the leading one is optional.
    // Both calls create the missing parents on the way.
    reg_.createKey(Hive::CurrentUser, kKey + "\\Paths\\");
    reg_.createKey(Hive::CurrentUser, "Software\\Qorv\\Vexa\\6.10\\CorrFiles");

    Registry reopened(folder());
    for (const char* key : {"\\Software", "Software\\Qorv", "\\Software\\Qorv\\Vexa\\6.10\\Paths"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(reopened.keyExists(Hive::CurrentUser, key));
        EXPECT_FALSE(reopened.keyExists(Hive::LocalMachine, key));
    }
    // "6.1" is only the beginning of the existing name "6.10". Keys must match by whole names.
    EXPECT_FALSE(reopened.keyExists(Hive::CurrentUser, "Software\\Qorv\\Vexa\\6.1"));
    EXPECT_TRUE(reopened.keyExists(Hive::CurrentUser, "")); // the hive itself
    EXPECT_THAT(reopened.subKeys(Hive::CurrentUser, ""), ElementsAre("Software"));
    // The names come back sorted, not in the order of creation.
    EXPECT_THAT(reopened.subKeys(Hive::CurrentUser, kKey), ElementsAre("CorrFiles", "Paths"));
    EXPECT_THAT(reopened.subKeys(Hive::CurrentUser, kKey + "\\Paths"), IsEmpty());
    EXPECT_THAT(reopened.valueNames(Hive::CurrentUser, kKey + "\\Paths"), IsEmpty());
    // Enumerating a key that does not exist gives an empty list, not an error.
    EXPECT_THAT(reopened.subKeys(Hive::CurrentUser, "\\No\\Such\\Key"), IsEmpty());
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    reg_.createKey(Hive::CurrentUser, "Software\\Qorv\\Vexa");
    // The parts that already exist are matched regardless of case and keep their spelling. Only
    // PlotOptions and 3D are new and take the spelling given here.
    reg_.createKey(Hive::CurrentUser, "SOFTWARE\\qorv\\VEXA\\PlotOptions\\3D");
    EXPECT_TRUE(reg_.keyExists(Hive::CurrentUser, "software\\QORV\\vexa\\plotoptions\\3d"));
    EXPECT_THAT(reg_.subKeys(Hive::CurrentUser, "\\"), ElementsAre("Software"));
    EXPECT_THAT(reg_.subKeys(Hive::CurrentUser, "software\\qorv"), ElementsAre("Vexa"));
    EXPECT_THAT(reg_.subKeys(Hive::CurrentUser, "software\\qorv\\vexa"), ElementsAre("PlotOptions"));

    reg_.writeDWord(Hive::CurrentUser, "software\\qorv\\vexa", "StepZero", 1);
    reg_.writeDWord(Hive::CurrentUser, "Software\\Qorv\\Vexa", "STEPZERO", 2);
    // The second write replaced the number but not the name, so there is one value, still spelled
    // as it was first written.
    EXPECT_THAT(reg_.valueNames(Hive::CurrentUser, "Software\\Qorv\\Vexa"), ElementsAre("StepZero"));
    EXPECT_EQ(reg_.readValue(Hive::CurrentUser, "SOFTWARE\\QORV\\VEXA", "stepzero"),
              RegValue::fromDWord(2));

    // Only ASCII letters fold: the Latin-1 capital and small A-umlaut are two names.
    reg_.writeDWord(Hive::CurrentUser, "Software", "\xC4", 1);
    // If these two names folded together, this write would replace the 1 stored just before it,
    // and the next check would read 2.
    reg_.writeDWord(Hive::CurrentUser, "Software", "\xE4", 2);
    EXPECT_EQ(reg_.readValue(Hive::CurrentUser, "Software", "\xC4"), RegValue::fromDWord(1));

    // Enumeration ignores case too.
    for (const char* name : {"gamma", "Beta", "alpha", "Delta"})
        reg_.writeDWord(Hive::CurrentUser, "Order", name, 0);
    // Created out of order and in mixed case. Sorting by plain bytes would put "C" before "a",
    // since capitals come first in ASCII.
    for (const char* name : {"b", "C", "a"})
        reg_.createKey(Hive::CurrentUser, std::string("Order\\") + name);
    EXPECT_THAT(reg_.valueNames(Hive::CurrentUser, "Order"), ElementsAre("alpha", "Beta", "Delta", "gamma"));
    EXPECT_THAT(reg_.subKeys(Hive::CurrentUser, "Order"), ElementsAre("a", "b", "C"));
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsSubtreeOnly)
{
    const Hive h = Hive::LocalMachine;
    reg_.writeDWord(h, "Vorb\\Emission1", "Present", 1);
    reg_.writeDWord(h, "Vorb\\Emission1\\Mono\\Grating1", "Present", 1);
    reg_.createKey(h, "Vorb\\Emission1\\Mono\\Stepper");
    // Siblings whose names start with the deleted key's name.
    reg_.writeDWord(h, "Vorb\\Emission10", "Present", 1);
    // In byte order both '!' (0x21) and '0' (0x30) come before the backslash (0x5C), so these
    // siblings sort between Emission1 and its subkeys. A deletion by plain prefix, or by a range
    // that starts at the key itself, would take them along.
    reg_.writeDWord(h, "Vorb\\Emission1!", "Present", 1);
    reg_.writeDWord(h, "Vorb", "Version", 6);

    // The path is spelled in another case than at creation, so deletion has to fold names as well.
    EXPECT_TRUE(reg_.deleteKey(h, "vorb\\EMISSION1"));
    for (const char* gone : {"Vorb\\Emission1", "Vorb\\Emission1\\Mono", "Vorb\\Emission1\\Mono\\Grating1",
                             "Vorb\\Emission1\\Mono\\Stepper"}) {
        SCOPED_TRACE(gone);
        // This includes Mono, which was never created by name but only as a parent of deeper keys.
        EXPECT_FALSE(reg_.keyExists(h, gone));
        EXPECT_FALSE(reg_.readValue(h, gone, "Present"));
    }
    EXPECT_THAT(reg_.subKeys(h, "Vorb"), ElementsAre("Emission1!", "Emission10"));
    EXPECT_EQ(reg_.readValue(h, "Vorb\\Emission10", "Present"), RegValue::fromDWord(1));
    EXPECT_EQ(reg_.readValue(h, "Vorb\\Emission1!", "Present"), RegValue::fromDWord(1));
    EXPECT_EQ(reg_.readValue(h, "Vorb", "Version"), RegValue::fromDWord(6));

    // Recreated, the key starts empty.
    reg_.createKey(h, "Vorb\\Emission1");
    // Neither the old values nor the old subkeys may reappear under the new key, which would
    // happen if rows had been left behind.
    EXPECT_THAT(reg_.valueNames(h, "Vorb\\Emission1"), IsEmpty());
    EXPECT_THAT(reg_.subKeys(h, "Vorb\\Emission1"), IsEmpty());

    EXPECT_FALSE(reg_.deleteKey(h, "Vorb\\NoSuchKey"));
    EXPECT_TRUE(reg_.deleteValue(h, "Vorb", "VERSION"));
    // The value went with the line above, so the second deletion finds nothing and returns false.
    EXPECT_FALSE(reg_.deleteValue(h, "Vorb", "Version"));
    EXPECT_TRUE(reg_.keyExists(h, "Vorb")); // a key outlives its last value
}

TEST_F(RegistryTest, InvalidKeyPathsAreRefused)
{
    // Two backslashes in a row enclose an empty name. A single one at either end is accepted, but
    // a doubled one is refused there too, as the next two checks show, and reads are as strict as
    // writes.
    EXPECT_THROW(reg_.createKey(Hive::CurrentUser, "Software\\\\Qorv"), ERegistryError);
    EXPECT_THROW(reg_.writeDWord(Hive::CurrentUser, "Software\\\\", "x", 1), ERegistryError);
    EXPECT_THROW((void)reg_.keyExists(Hive::CurrentUser, "\\\\Software"), ERegistryError);
    // This path is the hive itself, which can be looked up and enumerated but not deleted.
    EXPECT_THROW(reg_.deleteKey(Hive::CurrentUser, "\\"), ERegistryError);
    // Names a .reg file could not carry.
    EXPECT_THROW(reg_.createKey(Hive::CurrentUser, "Soft\nware"), ERegistryError);
    EXPECT_THROW(reg_.writeDWord(Hive::CurrentUser, "Software", "a\r\nb", 1), ERegistryError);
    // The refused calls left nothing behind, not even the valid "Software" at the start of their
    // paths.
    EXPECT_THAT(reg_.subKeys(Hive::CurrentUser, ""), IsEmpty());
}

TEST_F(RegistryTest, UnusableStoresAreReported)
{
    const std::string file = dir_.path().toStdString() + "/plain-file";
    ASSERT_TRUE(QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly));
    // The path runs through a plain file, so the folder cannot be created.
    EXPECT_THROW(Registry(file + "/registry"), ERegistryError);

    // A hive file that is no database.
    const std::string damaged = dir_.path().toStdString() + "/damaged";
    QDir().mkpath(QString::fromStdString(damaged));
    QFile hive(QString::fromStdString(damaged + "/HKEY_LOCAL_MACHINE.db"));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes before the registry opens the file.
    hive.close();
    // A try block is used instead of EXPECT_THROW because the text of the error is checked too: it
    // must name the file concerned.
    try {
        Registry reg(damaged);
        ADD_FAILURE() << "no error raised";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("HKEY_LOCAL_MACHINE.db"));
    }
}

TEST_F(RegistryTest, DamagedNumberIsReportedNotReadAsZero)
{
    reg_.writeDWord(Hive::CurrentUser, "Software", "Count", 5);
    // A direct SQLite connection can store what the registry's own calls would not.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder() + "/HKEY_CURRENT_USER.db").c_str(), &db), SQLITE_OK);
    // Cuts the stored number to two bytes, too few for a 32-bit value. The column lname holds the
    // name in lower case, hence 'count'. The cast is needed because SQLite never treats a text and
    // a blob as equal.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE vals SET data = x'0500' WHERE lname = CAST('count' AS BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Makes sure the statement hit exactly the one row. An UPDATE that matches nothing also
    // returns SQLITE_OK.
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    EXPECT_THROW(reg_.readValue(Hive::CurrentUser, "Software", "Count"), ERegistryError);
}

namespace {

// Sets (or unsets with nullptr) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer be
        // valid once the variable is changed.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable was not set before, which is restored by unsetting
        // it. A variable that was set to an empty text gets that text back.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(RegistryFolder, FollowsTheEnvironment)
{
    {
        // This variable comes first and is used as it stands. The other two name a base folder, to
        // which the registry adds its own subfolders.
        ScopedEnv reg("VEXA_REGISTRY_DIR", "/srv/vexa-registry");
        EXPECT_EQ(Registry::defaultFolder(), "/srv/vexa-registry");
    }
    // The variable has to be hidden for the rest of the test, or it would win over XDG_CONFIG_HOME
    // and HOME.
    ScopedEnv reg("VEXA_REGISTRY_DIR", nullptr);
    ScopedEnv home("HOME", "/home/operator");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/etc/operator-config");
        EXPECT_EQ(Registry::defaultFolder(), "/etc/operator-config/Qorv/Vexa");
    }
    // With this unset as well, the path is built from HOME plus ".config".
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(Registry::defaultFolder(), "/home/operator/.config/Qorv/Vexa");
}

TEST(RegistryInstance, OpensTheProcessRegistryAndReopensAfterReset)
{
    // The test main points VEXA_REGISTRY_DIR at a folder of this process.
    const std::string folder = Registry::defaultFolder();
    Registry::instance().writeDWord(Hive::CurrentUser, kKey, "Instance", 7);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/HKEY_CURRENT_USER.db")));
    // Drops the instance, so the next call has to open the files again. The value read below
    // therefore comes from disk.
    Registry::resetInstance();
    EXPECT_EQ(Registry::instance().readValue(Hive::CurrentUser, kKey, "Instance"), RegValue::fromDWord(7));
    EXPECT_EQ(&Registry::instance(), &Registry::instance());
}

// A reader that keeps a copy of its values asks the stamp before each use:
// it must change with every write that reaches the hive, whoever made it,
// and stay while only reads happen.
TEST_F(RegistryTest, StampChangesWithEveryWriteFromAnyConnectionAndOnlyThen)
{
    Registry other(folder()); // another process's connection to the same files
    const auto stamp = [&] { return reg_.stamp(Hive::LocalMachine); };
    // Done before the first stamp is taken, so that both the key and the value exist when the
    // reads are compared.
    reg_.writeDWord(Hive::LocalMachine, kKey, "Seed", 1);
    const RegistryStamp start = stamp();
    reg_.readValue(Hive::LocalMachine, kKey, "Seed");
    other.readValue(Hive::LocalMachine, kKey, "Seed");
    EXPECT_EQ(stamp(), start) << "reads changed the stamp";

    // Each row has a label for the failure trace and a write to run. The order matters: the delete
    // needs the value left by the rows before it, and the import then creates it again.
    const struct {
        const char* write;
        std::function<void()> doIt;
    } writes[] = {
        {"own value", [&] { reg_.writeDWord(Hive::LocalMachine, kKey, "Seed", 2); }},
        {"other connection's value", [&] { other.writeDWord(Hive::LocalMachine, kKey, "Seed", 3); }},
        {"other connection's delete", [&] { other.deleteValue(Hive::LocalMachine, kKey, "Seed"); }},
        {"own .reg import", [&] {
             reg_.importRegText("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE" + kKey
                                + "]\r\n\"Seed\"=dword:00000004\r\n");
         }},
    };
    RegistryStamp before = stamp();
    for (const auto& w : writes) {
        SCOPED_TRACE(w.write);
        w.doIt();
        const RegistryStamp after = stamp();
        EXPECT_NE(after, before);
        // Each write is compared with the stamp just before it, so every single one has to change
        // the stamp.
        before = after;
    }
    // The other hive's writes leave this one's stamp.
    other.writeDWord(Hive::CurrentUser, kKey, "Seed", 5);
    EXPECT_EQ(stamp(), before);
}

namespace {

// The ways an operator finds a hive's database spoiled: cut short by a full
// disk or a copy broken off, or overwritten with other bytes, whole or one
// page inside (the header still sound, so the file opens).
enum class Damage { TruncatedToHalf, TruncatedInsideHeader, RandomBytes, PageOverwritten };

const char* damageName(Damage d)
{
    switch (d) {
    case Damage::TruncatedToHalf: return "truncated to half";
    case Damage::TruncatedInsideHeader: return "truncated inside its header";
    case Damage::RandomBytes: return "random bytes";
    case Damage::PageOverwritten: return "second page overwritten";
    }
    return "";
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. Truncating matters when the new content is
// shorter than the old; otherwise the old tail would remain.
void writeAll(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Spoils a closed hive database; returns the bytes it now holds.
QByteArray damage(const std::string& path, Damage how)
{
    QByteArray bytes = readAll(path);
    switch (how) {
    case Damage::TruncatedToHalf: bytes.truncate(bytes.size() / 2); break;
    // The header of an SQLite database is 100 bytes long, so 60 bytes end inside it.
    case Damage::TruncatedInsideHeader: bytes.truncate(60); break;
    case Damage::RandomBytes:
    case Damage::PageOverwritten: {
        // The fixed seed produces the same bytes in each run, so a failure can be repeated.
        std::mt19937 random(17);
        const qsizetype pageBytes = 4096;
        const qsizetype from = how == Damage::RandomBytes ? 0 : pageBytes;
        // Overwriting one page touches bytes 4096 to 8191 and leaves the header on the first page
        // intact. The file must hold at least two pages, which fillBothHives provides.
        const qsizetype to = how == Damage::RandomBytes ? bytes.size() : 2 * pageBytes;
        for (qsizetype i = from; i < to; ++i)
            bytes[i] = static_cast<char>(random());
        break;
    }
    }
    writeAll(path, bytes);
    return bytes;
}

// Both hives with enough values to span many pages of the database.
void fillBothHives(Registry& reg)
{
    // Value i goes to key i % 30 and consists of 100 copies of the letter at i % 26, so each key
    // gets ten values. Value7, for example, lies in Key7 and is 100 times 'h'. The texts alone
    // make up 30,000 bytes per hive.
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
        for (int i = 0; i < 300; ++i)
            reg.writeString(hive, kKey + "\\Key" + std::to_string(i % 30), "Value" + std::to_string(i),
                            std::string(100, static_cast<char>('a' + i % 26)));
}

// Files of the folder whose names start with a prefix.
QStringList filesStartingWith(const std::string& folder, const std::string& prefix)
{
    return QDir(QString::fromStdString(folder))
        .entryList({QString::fromStdString(prefix) + "*"}, QDir::Files, QDir::Name);
}

} // namespace

TEST(RegistryDamage, DamagedHiveIsSetAsideKeptWholeAndStartsEmpty)
{
    const std::string folder = Registry::defaultFolder();
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        for (Damage how : {Damage::TruncatedToHalf, Damage::TruncatedInsideHeader, Damage::RandomBytes,
                           Damage::PageOverwritten}) {
            const std::string name = hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
            SCOPED_TRACE(name + ", " + damageName(how));
            const Hive other = hive == Hive::CurrentUser ? Hive::LocalMachine : Hive::CurrentUser;
            const std::string file = folder + "/" + name + ".db";
            Registry::resetInstance();
            // Each round starts from an empty folder, so files set aside in an earlier round
            // cannot be counted in this one. The reset before it closes the databases first.
            QDir(QString::fromStdString(folder)).removeRecursively();
            fillBothHives(Registry::instance());
            // The hives must be closed before the damage is done. In WAL mode, SQLite moves the
            // log into the main file when the last connection closes, so only then does that file
            // hold everything.
            Registry::resetInstance();
            const QByteArray spoilt = damage(file, how);

            // Opened as it stands, the damage is reported with the file's
            // name and the file is left alone.
            try {
                // The plain constructor only reports the damage. Moving the file away is left to
                // openInstanceSettingDamagedAside().
                Registry reg(folder);
                ADD_FAILURE() << "no error raised";
            } catch (const ERegistryDamaged& e) {
                EXPECT_EQ(e.file(), file);
                EXPECT_THAT(e.what(), testing::HasSubstr(file));
                EXPECT_FALSE(e.reason().empty());
            }
            EXPECT_EQ(readAll(file), spoilt);

            // The start of the program sets it aside and goes on with an
            // empty hive beside the sound one.
            const std::vector<SetAsideHive> moved = Registry::openInstanceSettingDamagedAside();
            // Only the spoiled hive may be moved. The check also has to stop the test on failure,
            // because the first element is used next.
            ASSERT_EQ(moved.size(), 1u);
            EXPECT_EQ(moved[0].file, file);
            EXPECT_THAT(moved[0].keptAs, testing::StartsWith(file + ".damaged-"));
            EXPECT_EQ(readAll(moved[0].keptAs), spoilt);
            // Exactly one file was set aside, and it is the one reported. The last section of the
            // path is its bare name.
            EXPECT_EQ(filesStartingWith(folder, name + ".db.damaged-"),
                      QStringList{QString::fromStdString(moved[0].keptAs).section('/', -1)});
            Registry& reg = Registry::instance();
            EXPECT_THAT(reg.subKeys(hive, ""), IsEmpty());
            // The sound hive kept its data: 'h' is 'a' + 7, as fillBothHives wrote it.
            EXPECT_EQ(reg.readValue(other, kKey + "\\Key7", "Value7"), RegValue::fromString(std::string(100, 'h')));
            reg.writeDWord(hive, kKey, "Fresh", 1);

            // The next start finds both hives sound.
            Registry::resetInstance();
            // An empty result means nothing was set aside this time, so the replacement hive is a
            // valid database and keeps the value written to it.
            EXPECT_THAT(Registry::openInstanceSettingDamagedAside(), IsEmpty());
            EXPECT_EQ(Registry::instance().readValue(hive, kKey, "Fresh"), RegValue::fromDWord(1));
        }
    }
}

TEST(RegistryDamage, BothHivesDamagedAreBothSetAside)
{
    const std::string folder = Registry::defaultFolder();
    fillBothHives(Registry::instance());
    // Closes both databases before their files are changed.
    Registry::resetInstance();
    damage(folder + "/HKEY_CURRENT_USER.db", Damage::TruncatedToHalf);
    damage(folder + "/HKEY_LOCAL_MACHINE.db", Damage::RandomBytes);
    const std::vector<SetAsideHive> moved = Registry::openInstanceSettingDamagedAside();
    ASSERT_EQ(moved.size(), 2u);
    // The current user's hive is listed first, and both are handled by one call: the first damaged
    // hive does not end the search.
    EXPECT_EQ(moved[0].file, folder + "/HKEY_CURRENT_USER.db");
    EXPECT_EQ(moved[1].file, folder + "/HKEY_LOCAL_MACHINE.db");
    EXPECT_THAT(Registry::instance().subKeys(Hive::CurrentUser, ""), IsEmpty());
    EXPECT_THAT(Registry::instance().subKeys(Hive::LocalMachine, ""), IsEmpty());
}
