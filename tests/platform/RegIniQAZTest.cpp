// The typed registry helper: defaults, value types as stored, the repair of
// wrong-typed integers, reals and texts, sections.

#include "platform/TRegIniQAZ.h"

#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <optional>

using vexa::Hive;
using vexa::RegValue;

namespace {

// The same path is used under both hives. Sections are expected below it, so the checks build full
// paths as this key plus "\\Sec".
const char* const TestUserKey = "\\Software\\Qorv\\Vexa\\6.10\\RegIniTest";

// Every case starts on an empty registry of its own (the test main's).
class RegIniQAZ : public ::testing::Test {
protected:
    static vexa::Registry& reg() { return vexa::Registry::instance(); }
    // Reads through the registry itself, past the helper, so a check sees the type and bytes as
    // stored. A typed read could not show this, because it may convert or replace the value before
    // returning it. The result is empty when the value does not exist.
    static std::optional<RegValue> raw(Hive hive, const std::string& key, const std::string& name)
    {
        return reg().readValue(hive, key, name);
    }
};

} // namespace

TEST_F(RegIniQAZ, OpensItsKeyAndRemembersWhetherItExisted)
{
    // Constructing the helper already creates the key, so the first object reports it as new and
    // the second, on the same path, finds it.
    TRegIniQAZ first(TestUserKey);
    EXPECT_FALSE(first.KeyExisted());
    EXPECT_EQ(first.RootKey(), Hive::CurrentUser);
    EXPECT_TRUE(reg().keyExists(Hive::CurrentUser, TestUserKey));
    TRegIniQAZ second(TestUserKey);
    EXPECT_TRUE(second.KeyExisted());

    // The hives are separate stores: the path now exists for the current user but is still new for
    // the machine.
    TRegIniQAZ machine(Hive::LocalMachine, TestUserKey);
    EXPECT_FALSE(machine.KeyExisted());
    EXPECT_TRUE(reg().keyExists(Hive::LocalMachine, TestUserKey));
}

TEST_F(RegIniQAZ, MissingValuesGiveDefaultsWithoutCreatingSections)
{
    TRegIniQAZ ini(TestUserKey);
    EXPECT_EQ(ini.ReadFloat("Sec", "F", 2.5), 2.5);
    EXPECT_EQ(ini.ReadInteger("Sec", "I", -9), -9);
    EXPECT_TRUE(ini.ReadBool("Sec", "B", true));
    // The old content shows that the overload with an output parameter overwrites it with the
    // default when the value is missing, rather than leaving it alone.
    std::string s = "old";
    ini.ReadString("Sec", "S", s, "dflt");
    EXPECT_EQ(s, "dflt");
    EXPECT_EQ(ini.ReadString("", "S", "x"), "x");
    // Reading must not leave an empty section behind, even after the four reads that named "Sec".
    EXPECT_FALSE(reg().keyExists(Hive::CurrentUser, std::string(TestUserKey) + "\\Sec"));
}

TEST_F(RegIniQAZ, WritesStoreTheDocumentedTypes)
{
    TRegIniQAZ ini(TestUserKey);
    // A section may name several levels. The write creates both "Sec" and "Sub" on the way.
    ini.WriteFloat("Sec\\Sub", "F", 1.5);
    ini.WriteInteger("Sec\\Sub", "I", -2);
    ini.WriteBool("Sec\\Sub", "B", true);
    ini.WriteString("Sec\\Sub", "S", "\xB5s"); // Latin-1 "µs"
    const std::string key = std::string(TestUserKey) + "\\Sec\\Sub";
    // 1.5 as a little-endian IEEE double.
    EXPECT_EQ(raw(Hive::CurrentUser, key, "F"),
              RegValue::fromBinary(std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)));
    // Integers are signed in the helper but stored as unsigned 32-bit words, so -2 becomes
    // 0xFFFFFFFE in two's complement.
    EXPECT_EQ(raw(Hive::CurrentUser, key, "I"), RegValue::fromDWord(0xFFFFFFFEu));
    EXPECT_EQ(raw(Hive::CurrentUser, key, "B"), RegValue::fromDWord(1));
    EXPECT_EQ(raw(Hive::CurrentUser, key, "S"), RegValue::fromString("\xB5s"));

    // Each default here differs from the stored value, so a read that fell back to its default
    // would fail the check.
    EXPECT_EQ(ini.ReadFloat("Sec\\Sub", "F", 0), 1.5);
    EXPECT_EQ(ini.ReadInteger("Sec\\Sub", "I", 0), -2);
    EXPECT_TRUE(ini.ReadBool("Sec\\Sub", "B", false));
    EXPECT_EQ(ini.ReadString("Sec\\Sub", "S", ""), "\xB5s");
}

TEST_F(RegIniQAZ, SectionsAreRelativeOrAbsolute)
{
    TRegIniQAZ ini(TestUserKey);
    // An empty section means the helper's own key. A leading backslash, as in the next line, makes
    // the path start at the root of the hive instead.
    ini.WriteInteger("", "Here", 1);
    ini.WriteInteger("\\Software\\Elsewhere", "There", 2);
    EXPECT_EQ(raw(Hive::CurrentUser, TestUserKey, "Here"), RegValue::fromDWord(1));
    EXPECT_EQ(raw(Hive::CurrentUser, "\\Software\\Elsewhere", "There"), RegValue::fromDWord(2));
    EXPECT_EQ(ini.ReadInteger("\\Software\\Elsewhere", "There", 0), 2);
    EXPECT_TRUE(ini.ValueExists("", "Here"));
    EXPECT_FALSE(ini.ValueExists("", "There"));
    // The absolute key lies outside the test key, so it is removed by its own path.
    reg().deleteKey(Hive::CurrentUser, "\\Software\\Elsewhere");
}

TEST_F(RegIniQAZ, IntegerOfAnotherTypeIsRepairedInPlaceAndALostNumberIsTold)
{
    // Each row gives a stored value and the integer that reading it must return. 33 is the default
    // passed below, so it marks the rows where no number could be taken. Blanks around a decimal
    // number are accepted; hexadecimal, fractions, numbers beyond 32 bits and empty text are not.
    // The text with an embedded NUL must not pass as 10, and binary data is refused even when it
    // is four bytes long.
    const struct {
        RegValue stored;
        int32_t read;
    } cases[] = {
        {RegValue::fromString("12"), 12},
        {RegValue::fromString(" -7 "), -7},
        {RegValue::fromString("abc"), 33},
        {RegValue::fromString("0x10"), 33},
        {RegValue::fromString("1.5"), 33},
        {RegValue::fromString("99999999999"), 33},
        {RegValue::fromString(""), 33},
        {RegValue::fromString(std::string("10\0x", 4)), 33},
        {RegValue::fromBinary("\x01\x02"), 33},
        {RegValue::fromBinary(std::string("\x05\0\0\0", 4)), 33},
    };
    vexa::test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // Both hives are tried because the caption of the message depends on the hive.
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        TRegIniQAZ ini(hive, TestUserKey);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored.data);
            ui.clear();
            // Written past the helper, since WriteInteger would store a value of the right type
            // and leave nothing to repair.
            reg().writeValue(hive, std::string(TestUserKey) + "\\Sec", "Count", c.stored);
            EXPECT_EQ(ini.ReadInteger("Sec", "Count", 33), c.read);
            // Whichever way the number was found, the stored value is now a 32-bit word: " -7 "
            // becomes 0xFFFFFFF9 and "abc" becomes 33.
            EXPECT_EQ(raw(hive, std::string(TestUserKey) + "\\Sec", "Count"),
                      RegValue::fromDWord(static_cast<uint32_t>(c.read)));
            // A whole number kept is no news; a number lost is, once.
            if (c.read != 33) {
                EXPECT_TRUE(ui.messages().empty());
                continue;
            }
            // This must stop the test on failure, because the following lines index the first
            // message.
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(),
                      "The stored setting \"Count\" below " + std::string(TestUserKey)
                          + "\\Sec could not be read.\nIts default, 33, is used and stored in its place.");
            EXPECT_EQ(ui.messages()[0].caption, hive == Hive::LocalMachine ? "Hardware configuration" : "Settings");
            EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
            ui.clear();
            // The new default, 44, would show if the first read had not stored 33. The second read
            // is silent because the value now has the right type.
            EXPECT_EQ(ini.ReadInteger("Sec", "Count", 44), 33);
            EXPECT_TRUE(ui.messages().empty());
        }
    }
    // Booleans go through the same repair as integers. The text "5" is stored as the number 5, not
    // reduced to 1, and any value read this way that is not zero counts as true here.
    reg().writeString(Hive::CurrentUser, TestUserKey, "Flag", "5");
    TRegIniQAZ ini(TestUserKey);
    EXPECT_TRUE(ini.ReadBool("", "Flag", false));
    EXPECT_EQ(raw(Hive::CurrentUser, TestUserKey, "Flag"), RegValue::fromDWord(5));
    reg().writeString(Hive::CurrentUser, TestUserKey, "Flag", "yes");
    EXPECT_TRUE(ini.ReadBool("", "Flag", true));
    EXPECT_EQ(raw(Hive::CurrentUser, TestUserKey, "Flag"), RegValue::fromDWord(1));
    // The loop ended with an empty message list, so this counts both flag reads: "5" was kept
    // silently, and "yes" lost its number and was told.
    EXPECT_EQ(ui.messages().size(), 1u);
    reg().deleteKey(Hive::LocalMachine, TestUserKey);
}

// A real or a text of another type or size: its default is read and stored
// in its place, and told once; the raw reads leave it as it is.
TEST_F(RegIniQAZ, RealsAndTextsOfAnotherTypeAreToldAndReplaced)
{
    // A real is stored as exactly eight binary bytes. Unlike an integer, it is not recovered from
    // text, so even "200" is replaced, as is binary data of four or ten bytes.
    const RegValue wrongReals[] = {RegValue::fromDWord(200), RegValue::fromString("200"),
                                   RegValue::fromBinary(std::string(4, '\0')),
                                   RegValue::fromBinary(std::string(10, '\0'))};
    const RegValue wrongTexts[] = {RegValue::fromDWord(3), RegValue::fromBinary("PMT")};
    const double one = 1.0;
    // The bytes of 1.0 as they lie in memory, which is what the repair must leave in the registry.
    const RegValue storedOne = RegValue::fromBinary(std::string(reinterpret_cast<const char*>(&one), sizeof one));
    vexa::test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        TRegIniQAZ ini(hive, TestUserKey);
        const std::string caption = hive == Hive::LocalMachine ? "Hardware configuration" : "Settings";
        // Checks that exactly one message was raised, with its text, caption and icon. The second
        // argument is the default as the message prints it: 1 for the real 1.0, and in quotes for
        // a text. A failed ASSERT leaves only this lambda, so the test itself goes on.
        const auto toldOnce = [&](const std::string& name, const std::string& taken) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(),
                      "The stored setting \"" + name + "\" below " + std::string(TestUserKey) + "\\Sec"
                          + " could not be read.\nIts default, " + taken + ", is used and stored in its place.");
            EXPECT_EQ(ui.messages()[0].caption.toStdString(), caption);
            EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
        };
        const std::string key = std::string(TestUserKey) + "\\Sec";
        for (const auto& v : wrongReals) {
            SCOPED_TRACE(v.data);
            reg().writeValue(hive, key, "RangeLo", v);
            ui.clear();
            // The raw read has to come before ReadFloat, which replaces the value. It reports
            // failure without changing the registry or raising a message.
            EXPECT_FALSE(ini.StoredFloat("Sec", "RangeLo", 1.0));
            EXPECT_EQ(raw(hive, key, "RangeLo"), v);
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_EQ(ini.ReadFloat("Sec", "RangeLo", 1.0), 1.0);
            toldOnce("RangeLo", "1");
            EXPECT_EQ(raw(hive, key, "RangeLo"), storedOne);
            ui.clear();
            // Getting 1.0 despite the default of 2.0 proves that the value was stored and not
            // merely returned.
            EXPECT_EQ(ini.ReadFloat("Sec", "RangeLo", 2.0), 1.0);
            EXPECT_TRUE(ui.messages().empty());
        }
        for (const auto& v : wrongTexts) {
            SCOPED_TRACE(v.data);
            reg().writeValue(hive, key, "Name", v);
            ui.clear();
            EXPECT_FALSE(ini.StoredString("Sec", "Name", "R928"));
            EXPECT_EQ(raw(hive, key, "Name"), v);
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_EQ(ini.ReadString("Sec", "Name", "R928"), "R928");
            toldOnce("Name", "\"R928\"");
            EXPECT_EQ(raw(hive, key, "Name"), RegValue::fromString("R928"));
            ui.clear();
            // The empty default would show if the first read had not stored "R928".
            EXPECT_EQ(ini.ReadString("Sec", "Name", ""), "R928");
            EXPECT_TRUE(ui.messages().empty());
        }
        reg().deleteKey(hive, TestUserKey);
    }
}

TEST_F(RegIniQAZ, EraseSectionDeletesAKeyTree)
{
    TRegIniQAZ ini(Hive::LocalMachine, TestUserKey);
    ini.WriteInteger("TimeRanges\\TimeRange1", "TACIndex", 4);
    ini.WriteInteger("\\Software\\Other\\Deep", "X", 1);
    // The nested TimeRange1 goes with its parent, while the helper's own key stays.
    EXPECT_TRUE(ini.EraseSection("TimeRanges"));
    EXPECT_FALSE(reg().keyExists(Hive::LocalMachine, std::string(TestUserKey) + "\\TimeRanges"));
    EXPECT_TRUE(reg().keyExists(Hive::LocalMachine, TestUserKey));
    // Erasing a section that is no longer there is reported by the result, not by an exception.
    EXPECT_FALSE(ini.EraseSection("TimeRanges"));
    // An absolute section can be erased too, even though it lies outside the helper's key.
    EXPECT_TRUE(ini.EraseSection("\\Software\\Other"));
    EXPECT_FALSE(reg().keyExists(Hive::LocalMachine, "\\Software\\Other\\Deep"));
    reg().deleteKey(Hive::LocalMachine, TestUserKey);
}
