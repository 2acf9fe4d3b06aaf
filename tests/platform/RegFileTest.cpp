/*
 * Tests reading and writing registry files in the text format of regedit, from strings, from files
 * and through the command-line tool. Most tests import into a registry in a temporary folder, then
 * compare single values or the exported text with what is expected. The exported text of both
 * hives also serves as a snapshot, which shows whether a refused import changed anything. Bad
 * input must raise an error that names its line and must leave both hives as they were.
 */
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

using namespace vexa;
using testing::HasSubstr;

namespace {

const std::string kFixtureKey = "\\Software\\Qorv\\Vexa\\6.10\\Fixture";

// An unreadable file gives an empty string, the same as an empty file, so a caller that needs real
// content has to check for that itself.
std::string readBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// A failed ASSERT_TRUE leaves only this helper: the test is marked as failed but carries on in the
// caller.
void writeBytes(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class RegFileTest : public testing::Test {
protected:
    std::string path(const char* name) const { return dir_.path().toStdString() + "/" + name; }
    // Everything both hives hold, as text.
    std::string everything() const
    {
        // An empty key path stands for the root of the hive, so the text covers every key below
        // it.
        return reg_.exportRegText(Hive::CurrentUser, "") + reg_.exportRegText(Hive::LocalMachine, "");
    }

    QTemporaryDir dir_;
    // Must stay declared after dir_: members are built in order and path() needs the folder, and
    // they are destroyed in reverse, so the registry closes before its folder is deleted.
    Registry reg_{path("registry")};
};

} // namespace

TEST_F(RegFileTest, ExportedFileImportsAndExportsToTheSameBytes)
{
    const std::string fixture = readBytes(test::fixturePath("platform/roundtrip.reg"));
    ASSERT_FALSE(fixture.empty());
    reg_.importRegFile(test::fixturePath("platform/roundtrip.reg"));
    EXPECT_EQ(reg_.exportRegText(Hive::CurrentUser, kFixtureKey), fixture);
    // The key is given in lower case, yet the file must match the fixture: lookup ignores case,
    // and the export writes the spelling that was stored.
    reg_.exportRegFile(path("out.reg"), Hive::CurrentUser, "software\\qorv\\vexa\\6.10\\fixture");
    EXPECT_EQ(readBytes(path("out.reg")), fixture);

    // The values themselves, as the fixture spells them out.
    const auto value = [&](const char* name) { return reg_.readValue(Hive::CurrentUser, kFixtureKey, name); };
    EXPECT_EQ(value(""), RegValue::fromString("Default text"));
    EXPECT_EQ(value("Colour"), RegValue::fromDWord(0x00FF8040u));
    EXPECT_EQ(value("Max"), RegValue::fromDWord(0xFFFFFFFFu));
    // Empty binary data and empty text are different values, since the type is part of the
    // comparison.
    EXPECT_EQ(value("Empty binary"), RegValue::fromBinary(""));
    EXPECT_EQ(value("Empty text"), RegValue::fromString(""));
    EXPECT_EQ(value("Memo"), RegValue::fromString("Line 1\r\nLine 2"));
    EXPECT_EQ(value("Path"), RegValue::fromString("C:\\Data\\\"quoted\""));
    // The length is given because the data starts with zero bytes, where a plain C string would
    // end.
    EXPECT_EQ(value("RangeLo"), RegValue::fromBinary(std::string("\0\0\0\0\0\0\x69\x40", 8)));
    // Text is held as Latin-1, so the micro sign is the single byte B5 in values and in value
    // names alike.
    EXPECT_EQ(value("Unit"), RegValue::fromString("\xB5s"));
    EXPECT_EQ(value("\xB5StepsPerFullStep"), RegValue::fromDWord(25));
    const auto table = value("Table");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->data.size(), 37u);
    // Byte i holds i * 7, and the last one, 36 * 7 = 252, still fits in a byte. The cast to
    // uint8_t is needed because a plain char may be signed and would turn values above 127
    // negative.
    for (size_t i = 0; i < table->data.size(); ++i)
        EXPECT_EQ(uint8_t(table->data[i]), i * 7) << i;
    EXPECT_TRUE(reg_.keyExists(Hive::CurrentUser, kFixtureKey + "\\Alpha\\Deep"));
    EXPECT_FALSE(reg_.keyExists(Hive::LocalMachine, kFixtureKey));
}

TEST_F(RegFileTest, ShippedConfigurationExportsEveryLineAndReimportsToTheSameBytes)
{
    const std::string shipped = test::fixturePath("../../data/Vexa.reg");
    reg_.importRegFile(shipped);
    const std::string exported = everything();
    // Every key and value line of the shipped file stands in the export as written.
    size_t lines = 0;
    // Each line is searched for with a line break on both sides, so a mere part of a longer line
    // does not count. The shipped file is split at bare line feeds while the export ends its lines
    // in CR LF, so the match relies on the shipped lines carrying no CR of their own.
    for (const QByteArray& line : QByteArray::fromStdString(readBytes(shipped)).split('\n')) {
        if (line.startsWith('[') || line.startsWith('"') || line.startsWith('@')) {
            ++lines;
            EXPECT_THAT(exported, HasSubstr("\r\n" + line.toStdString() + "\r\n"));
        }
    }
    // Without a lower bound, a file that could not be read would give no lines and the loop would
    // pass without checking anything.
    EXPECT_GT(lines, 300u);

    Registry copy(path("copy"));
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        // Both hives go through the same file name, so each export must be imported before the
        // next one overwrites it.
        reg_.exportRegFile(path("hive.reg"), hive, "");
        copy.importRegFile(path("hive.reg"));
    }
    EXPECT_EQ(copy.exportRegText(Hive::CurrentUser, "") + copy.exportRegText(Hive::LocalMachine, ""),
              exported);
}

TEST_F(RegFileTest, HandWrittenFilesInTheirLooseFormsImport)
{
    // Packs the tolerated variations into one text: a blank line before the header, bare line
    // feeds, short or oddly cased root names, spaces around the equals sign, a one-digit dword,
    // and a last line without an end. "Next"=- deletes a value that was never there, which is no
    // error.
    reg_.importRegText("\n"
                       "Windows Registry Editor Version 5.00\n"
                       "; the hardware of the default instrument\n"
                       "[hklm\\Software\\Vorb]\n"
                       "  \"Present\" = dword:1\n"
                       "\"Bytes\"=hex:0A, Ff,\\\n"
                       "\n" // continued data may end on an empty line
                       "  \"Next\"=-\n"
                       "\t[HKCU\\Software\\Ops]   \n"
                       "@=\"x\"\n"
                       "\"Text\"=hex(1):41,00,42,00\n"
                       "[HKEY_Current_User\\Software\\ops\\Sub]");
    // The export brings everything to one form: dword:1 becomes 00000001, hex digits turn to lower
    // case, and Bytes comes before Present although it was read after it. The parent key Software
    // appears without having been named on a line of its own.
    EXPECT_EQ(reg_.exportRegText(Hive::LocalMachine, "\\"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Vorb]\r\n"
              "\"Bytes\"=hex:0a,ff\r\n"
              "\"Present\"=dword:00000001\r\n\r\n");
    // The bytes 41,00,42,00 of hex(1) are UTF-16 text, low byte first, and come out as "AB". The
    // second spelling "ops" joins the existing key, which keeps its first spelling "Ops".
    EXPECT_EQ(reg_.exportRegText(Hive::CurrentUser, "Software"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ops]\r\n"
              "@=\"x\"\r\n"
              "\"Text\"=\"AB\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ops\\Sub]\r\n\r\n");
}

TEST_F(RegFileTest, DeletionLinesRemoveKeysAndValues)
{
    reg_.writeDWord(Hive::CurrentUser, "A\\B\\C", "v", 1);
    reg_.writeDWord(Hive::CurrentUser, "A", "keep", 2);
    reg_.writeDWord(Hive::CurrentUser, "A", "drop", 3);
    reg_.writeString(Hive::CurrentUser, "A", "", "default");
    // Deleting a key takes its subkeys along, and deleting one that does not exist neither fails
    // nor creates it. "DROP" removes the value stored as "drop", because value names ignore case,
    // and @ stands for the default value with the empty name.
    reg_.importRegText("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[-HKEY_CURRENT_USER\\A\\B]\r\n\r\n"
                       "[-HKEY_CURRENT_USER\\NeverWasThere]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\A]\r\n"
                       "\"DROP\"=-\r\n"
                       "@=-\r\n");
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, "A\\B\\C"));
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, "NeverWasThere"));
    EXPECT_THAT(reg_.valueNames(Hive::CurrentUser, "A"), testing::ElementsAre("keep"));
}

namespace {

struct Malformed {
    const char* what;
    const char* body; // follows the five lines of kGoodStart
    int line;
};

// Good changes to both hives come before the fault, so that neither may apply.
const std::string kGoodStart = "Windows Registry Editor Version 5.00\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Old]\r\n"
                               "\"Kept\"=dword:00000009\r\n"
                               "[HKEY_LOCAL_MACHINE\\Software\\New]\r\n"
                               "\"Good\"=dword:00000001\r\n";

const Malformed kMalformed[] = {
    {"bad dword digit", "\"x\"=dword:0000000g\r\n", 6},
    {"dword too long", "\"x\"=dword:100000000\r\n", 6},
    {"empty dword", "\"x\"=dword:\r\n", 6},
    {"bad hex byte", "\"x\"=hex:01,2x\r\n", 6},
    {"hex byte too long", "\"x\"=hex:012\r\n", 6},
    {"empty hex item", "\"x\"=hex:01,,02\r\n", 6},
    {"bad byte on a continued line", "\"x\"=hex:01,02,\\\r\n  03,zz\r\n", 7},
    {"continuation at the end", "\"x\"=hex:01,\\\r\n", 6},
    {"odd hex(1) length", "\"x\"=hex(1):41,00,42\r\n", 6},
    {"hex(1) beyond Latin-1", "\"x\"=hex(1):00,01\r\n", 6},
    {"unsupported type", "\"x\"=hex(7):41,00,00,00\r\n", 6},
    {"no type", "\"x\"=12\r\n", 6},
    {"missing equals", "\"x\" \"y\"\r\n", 6},
    {"unterminated string", "\"x\"=\"abc\r\n", 6},
    {"unterminated name", "\"x=dword:1\r\n", 6},
    {"line break in a name", "\"a\rb\"=dword:1\r\n", 6},
    {"bad escape", "\"x\"=\"C:\\Data\"\r\n", 6},
    {"text after string", "\"x\"=\"a\" b\r\n", 6},
    {"unknown root key", "\r\n[HKEY_CLASSES_ROOT\\x]\r\n", 7},
    {"missing bracket", "[HKEY_CURRENT_USER\\x\r\n", 6},
    {"empty key component", "[HKEY_CURRENT_USER\\a\\\\b]\r\n", 6},
    {"deleting a hive", "[-HKEY_LOCAL_MACHINE]\r\n", 6},
    {"value under a deleted key", "[-HKEY_CURRENT_USER\\x]\r\n\"y\"=dword:1\r\n", 7},
    {"stray text", "; fine\r\nPresent=1\r\n", 7},
};

} // namespace

TEST_F(RegFileTest, AMalformedLineChangesNothingAndIsNamed)
{
    // The old value is 5 while kGoodStart sets 9, so an import that applied its good lines before
    // meeting the fault would show in the comparison.
    reg_.writeDWord(Hive::CurrentUser, "Software\\Old", "Kept", 5);
    // Gives the refused deletion of a whole hive something it could have removed.
    reg_.createKey(Hive::LocalMachine, "x");
    const std::string before = everything();
    for (const Malformed& c : kMalformed) {
        SCOPED_TRACE(c.what);
        try {
            reg_.importRegText(kGoodStart + c.body);
            ADD_FAILURE() << "no error raised";
        } catch (const ERegFormatError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_THAT(e.what(), testing::StartsWith("line " + std::to_string(c.line) + ": "));
        }
        // Compared after every entry, so a change is charged to the text that caused it and not to
        // a later one.
        EXPECT_EQ(everything(), before);
    }
}

TEST_F(RegFileTest, AFileWithoutTheHeaderIsRefusedOnItsFirstLine)
{
    // Covers an older header, an empty text, blank lines alone and a file that starts with a key.
    // In each case the message must name the header that was expected.
    for (const char* text : {"REGEDIT4\r\n[HKEY_CURRENT_USER\\x]\r\n", "", "\r\n\r\n",
                             "[HKEY_CURRENT_USER\\x]\r\n"}) {
        SCOPED_TRACE(text);
        try {
            reg_.importRegText(text);
            ADD_FAILURE() << "no error raised";
        } catch (const ERegFormatError& e) {
            EXPECT_GE(e.line(), 1);
            EXPECT_THAT(e.what(), HasSubstr("Windows Registry Editor Version 5.00"));
        }
    }
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, "x"));
}

namespace {

// A Latin-1 text as a UTF-16LE file with its byte-order mark, as regedit writes it.
std::string utf16File(const std::u16string& text)
{
    // FF FE is the byte-order mark for low byte first, and the loop writes each character in that
    // order: U+00B5 becomes B5 00.
    std::string out = "\xFF\xFE";
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

} // namespace

TEST_F(RegFileTest, Utf16FilesAreDecoded)
{
    writeBytes(path("utf16.reg"), utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                            u"[HKEY_CURRENT_USER\\Software\\\u00B5]\r\n"
                                            u"\"Unit\"=\"\u00B5s\"\r\n"));
    reg_.importRegFile(path("utf16.reg"));
    EXPECT_EQ(reg_.readValue(Hive::CurrentUser, "Software\\\xB5", "Unit"), RegValue::fromString("\xB5s"));

    // A character Latin-1 cannot hold is refused on its line.
    writeBytes(path("wide.reg"), utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                           u"[HKEY_CURRENT_USER\\Other]\r\n"
                                           u"\"Unit\"=\"\u03BCs\"\r\n"));
    try {
        reg_.importRegFile(path("wide.reg"));
        ADD_FAILURE() << "no error raised";
    } catch (const ERegFormatError& e) {
        EXPECT_EQ(e.line(), 4);
    }
    // The key line before the fault was good, yet it must not have been applied either.
    EXPECT_FALSE(reg_.keyExists(Hive::CurrentUser, "Other"));
}

TEST_F(RegFileTest, MissingFilesAndKeysAreReported)
{
    // The handler for format errors stands first, so that such an error fails the test instead of
    // passing as a general registry error.
    try {
        reg_.importRegFile(path("missing.reg"));
        ADD_FAILURE() << "no error raised";
    } catch (const ERegFormatError&) {
        ADD_FAILURE() << "a missing file is no format fault";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.what(), HasSubstr("missing.reg"));
    }
    try {
        (void)reg_.exportRegText(Hive::LocalMachine, "\\Software\\Nothing");
        ADD_FAILURE() << "no error raised";
    } catch (const ERegistryError& e) {
        // The message gives the full hive name and the path without the leading backslash it was
        // asked with.
        EXPECT_STREQ(e.what(), "Registry key not found: HKEY_LOCAL_MACHINE\\Software\\Nothing");
    }
    // The key has to exist, or the export would fail for want of it and never get as far as the
    // missing folder.
    reg_.createKey(Hive::CurrentUser, "Software");
    EXPECT_THROW(reg_.exportRegFile(path("no/such/folder/out.reg"), Hive::CurrentUser, "Software"),
                 ERegistryError);
}

TEST_F(RegFileTest, FailedExportNamesTheSystemsErrorAndKeepsTheOldFile)
{
    // Small enough to sit in Qt's write buffer, where a failed write used to
    // go unreported and commit a cut file.
    reg_.writeString(Hive::CurrentUser, "Software\\Kept", "Name", std::string(300, 'x'));
    const std::string out = path("kept.reg");
    writeBytes(out, "old");
    try {
        // The value alone has 300 characters, so the export cannot fit into 100 bytes. The limit
        // object ends with the try block, before the handler and the check of the old file run.
        const vexa::test::FileSizeLimit limit(100);
        reg_.exportRegFile(out, Hive::CurrentUser, "Software\\Kept");
        ADD_FAILURE() << "no error raised";
    } catch (const ERegistryError& e) {
        EXPECT_EQ(e.message(), "Cannot write " + out + ": " + std::strerror(EFBIG));
    }
    // The old content must survive whole, which rules out writing the new text straight over the
    // existing file.
    EXPECT_EQ(readBytes(out), "old");
}

namespace {

struct ToolRun {
    int exitCode;
    QString errors;
};

// Runs the tool as a process of its own on the given registry folder. A run that did not end
// normally gives -1, which the tool's codes 0, 1 and 2 cannot be confused with.
ToolRun runVexareg(const QString& registry, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA_REGISTRY_DIR", registry);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/vexareg", args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, "did not finish"};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

// The exit codes keep a plain no apart from a fault: 0 means found or done, 1 means the key or
// value is not there, 2 means the request itself failed.
TEST_F(RegFileTest, CommandLineToolChecksImportsAndExports)
{
    const QString registry = dir_.path() + "/tool-registry";
    const QString fixture = QString::fromStdString(test::fixturePath("platform/roundtrip.reg"));
    const QString key = QString::fromStdString(kFixtureKey);

    // Asked before the import, so the later 0 for the same key shows that the import brought it
    // in.
    EXPECT_EQ(runVexareg(registry, {"has-key", "HKEY_CURRENT_USER", key}).exitCode, 1);
    EXPECT_EQ(runVexareg(registry, {"import", fixture}).exitCode, 0);
    EXPECT_EQ(runVexareg(registry, {"has-key", "HKEY_CURRENT_USER", key.toLower()}).exitCode, 0);
    EXPECT_EQ(runVexareg(registry, {"has-key", "HKLM", key}).exitCode, 1);
    EXPECT_EQ(runVexareg(registry, {"has-value", "HKCU", key, "colour"}).exitCode, 0);
    EXPECT_EQ(runVexareg(registry, {"has-value", "HKCU", key, "Colour2"}).exitCode, 1);
    EXPECT_EQ(runVexareg(registry, {"has-value", "HKLM", key, "Colour"}).exitCode, 1);
    const QString out = dir_.path() + "/tool-out.reg";
    EXPECT_EQ(runVexareg(registry, {"export", "HKCU", key, out}).exitCode, 0);
    EXPECT_EQ(readBytes(out.toStdString()), readBytes(fixture.toStdString()));

    writeBytes(path("bad.reg"), kGoodStart + "\"x\"=dword:xyz\r\n");
    const ToolRun bad = runVexareg(registry, {"import", QString::fromStdString(path("bad.reg"))});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_THAT(bad.errors.toStdString(), HasSubstr("bad.reg: line 6: "));
    EXPECT_EQ(runVexareg(registry, {"has-key", "HKLM", "Software\\New"}).exitCode, 1);

    EXPECT_EQ(runVexareg(registry, {"has-key", "HKEY_USERS", key}).exitCode, 2);
    // A missing key is a fault for export, which gives 2, while has-key answers the same situation
    // with 1.
    EXPECT_EQ(runVexareg(registry, {"export", "HKCU", "NoSuchKey", out}).exitCode, 2);
    EXPECT_EQ(runVexareg(registry, {"frobnicate"}).exitCode, 2);
}
