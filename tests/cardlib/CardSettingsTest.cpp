// Parameter sets, options and time ranges: registry round trips, first-run
// defaults, the previous version's values, values read from the card's
// FRAM, and bringing an old FRAM layout up to date.

#include "CardTestSupport.h"

#include "cardlib/emulator/FramChip.h"
#include "platform/Registry.h"
#include "cardlib/TCSDParameters.h"
#include "cardlib/TFRAM.h"
#include "cardlib/CardOptionsModel.h"
#include "cardlib/TLifetimeLibrary.h"
#include "cardlib/TTimeRangeObject.h"

#include <QFile>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace cardtest;
using vexa::Hive;

namespace {

// Values of the current version are seeded and checked in the LocalMachine hive below Root, while
// those of the previous version are seeded in CurrentUser below OldRoot.
const std::string Root = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC";
const std::string OldRoot = "\\Software\\QAZ\\Vexa\\5.10\\Lifetime\\QAZTCSPC";

vexa::Registry& reg()
{
    return vexa::Registry::instance();
}

// A missing value comes back as 0xFFFFFFFF, so an expectation on a small number also fails when
// nothing was stored. A stored 0xFFFFFFFF could not be told from a missing value.
uint32_t dword(Hive hive, const std::string& key, const std::string& name)
{
    const auto v = reg().readValue(hive, key, name);
    return v ? v->dword : 0xFFFFFFFFu;
}

TEST(ParameterSet, FirstRunDefaultsThenRoundTrip)
{
    // The test writes nothing before this Load, so it relies on the registry holding neither a
    // current nor an old set 1.
    TCSDParametersBase set(3);
    set.Load(1);
    EXPECT_EQ(set.CurrentIndex, 1);
    EXPECT_EQ(set.TimeRangeIndex, 0);
    EXPECT_EQ(set.NumChansDivIndex, 3); // 512 channels
    EXPECT_EQ(set.Stop.conditionIndex, StopTime);
    // A set never stored stops after 10 s (or 10000 peak counts).
    EXPECT_EQ(set.Stop.stopValue, 10.0f);
    // The texts are indexed by stop condition. Entry 1 belongs to StopTime, which is why the
    // stopValue above is 10 and not 10000.
    const std::array<std::string, 4> firstTexts{"10000", "10", "0", "0"};
    for (size_t i = 0; i < firstTexts.size(); ++i)
        EXPECT_EQ(set.Stop.stopTexts[i], firstTexts[i]) << "condition " << i;
    // The imported set was saved under this version's key.
    EXPECT_EQ(dword(Hive::LocalMachine, Root + "\\SDParamSet1", "NumChansDivIndex"), 3u);

    set.TimeRangeIndex = 5;
    set.NumChansDivIndex = 1;
    set.Stop.stopTexts[0] = "10000";
    set.Stop.stopTexts[1] = "60";
    set.Stop.stopTexts[3] = ""; // not written: the stored text stays
    // This switches the source of stopValue from text 1 to text 0, so the reloaded set must give
    // 10000 although the time text is now "60".
    set.Stop.conditionIndex = StopPeakCounts;
    set.Stop.stopChan = 17;
    set.Stop.stopPage = 1;
    set.Stop.stopAtChan = 1;
    // Save takes no index. The values go to set 1, which Load made current, and a second object
    // reads them back so that nothing can come from memory.
    set.Save();
    TCSDParametersBase again(3);
    again.Load(1);
    EXPECT_EQ(again.TimeRangeIndex, 5);
    EXPECT_EQ(again.NumChansDivIndex, 1);
    EXPECT_EQ(again.Stop.conditionIndex, StopPeakCounts);
    EXPECT_EQ(again.Stop.stopValue, 10000.0f);
    EXPECT_EQ(again.Stop.stopTexts[1], "60");
    // The "0" was stored when the first Load saved its defaults. Saving the empty text did not
    // overwrite it.
    EXPECT_EQ(again.Stop.stopTexts[3], "0");
    EXPECT_EQ(again.Stop.stopChan, 17);
    EXPECT_EQ(again.Stop.stopPage, 1);
    EXPECT_EQ(again.Stop.stopAtChan, 1);
    EXPECT_EQ(again.Stop.stopOnPage, 0);
}

TEST(ParameterSet, PreviousVersionIsImportedOnce)
{
    // The old index counts the other way: the new one is 3 minus the old, held at 0. An old 1
    // gives 2, an old 3 gives 0, and an old 9 would give -6 and so becomes 0. An absent value
    // counts as 0 and gives 3.
    const struct {
        int32_t oldNumChans; // -1: absent
        int32_t divIndex;
    } cases[] = {{-1, 3}, {0, 3}, {1, 2}, {3, 0}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldNumChans);
        // The previous pass saved set 2 below Root, and with it still there Load would take that
        // set and not import. The old key goes as well, so that a leftover NumChansIndex cannot
        // spoil the case where it is absent.
        reg().deleteKey(Hive::LocalMachine, Root);
        const std::string old = OldRoot + "\\SDParamSet2";
        reg().deleteKey(Hive::CurrentUser, old);
        if (c.oldNumChans >= 0)
            reg().writeDWord(Hive::CurrentUser, old, "NumChansIndex", uint32_t(c.oldNumChans));
        // Condition 0 makes StopCond0 the source of stopValue. Its text, 2500, differs from the
        // default of 10000, so a match proves the import.
        reg().writeDWord(Hive::CurrentUser, old, "StopConditionIndex", 0);
        reg().writeString(Hive::CurrentUser, old + "\\StopValues", "StopCond0", "2500");
        TCSDParametersBase set(3);
        set.Load(2);
        EXPECT_EQ(set.NumChansDivIndex, c.divIndex);
        EXPECT_EQ(set.Stop.stopValue, 2500.0f);
        // Once saved, the old key no longer counts.
        reg().writeString(Hive::CurrentUser, old + "\\StopValues", "StopCond0", "1");
        TCSDParametersBase again(3);
        again.Load(2);
        EXPECT_EQ(again.Stop.stopValue, 2500.0f);
    }
}

TEST(ParameterSet, DamagedValues)
{
    const std::string key = Root + "\\SDParamSet0";
    // Index 9 lies outside the four conditions 0 to 3, so Load falls back to StopTime and takes
    // its stopValue from StopCond1.
    reg().writeDWord(Hive::LocalMachine, key, "StopConditionIndex", 9);
    reg().writeString(Hive::LocalMachine, key + "\\StopValues", "StopCond1", "12.5");
    TCSDParametersBase set(3);
    set.Load(0);
    EXPECT_EQ(set.Stop.conditionIndex, StopTime);
    EXPECT_EQ(set.Stop.stopValue, 12.5f);
    // The C library's strtof would accept "nan" and "0x10", so Load has to be stricter than that.
    // A stored empty text is refused too, although Save merely skips an empty one in memory.
    for (const char* bad : {"abc", "nan", "0x10", ""}) {
        SCOPED_TRACE(bad);
        reg().writeString(Hive::LocalMachine, key + "\\StopValues", "StopCond1", bad);
        // The exception is caught by hand because its exact message is part of the check.
        // ADD_FAILURE records a Load that returns normally and lets the remaining texts run.
        try {
            set.Load(0);
            ADD_FAILURE() << "no exception";
        } catch (const vexa::Exception& e) {
            EXPECT_EQ(e.message(), "'" + std::string(bad) + "' is not a valid floating point value");
        }
    }
}

// A stored stop text the card cannot take, whichever of the four conditions
// it belongs to, is refused with its reason and leaves the set as it was;
// read for the set-up, its condition's default stands in its place and it
// is listed with its key, the stored text left for the caller to replace.
TEST(ParameterSet, DamagedStopTextsAreRefusedOrReplacedByTheirDefault)
{
    const std::string key = Root + "\\SDParamSet0";
    // The upper limit is 2 to the power 24. As a float, 16777217 would round to 16777216 and pass,
    // so the limit has to be checked before narrowing. "1e999" is too large even for a double and
    // is refused as a number, whereas "-5" parses and fails the range. "-0" is not below 0 and
    // keeps its text.
    const struct {
        const char* name;
        const char* stored;
        const char* reason; // nullptr: taken as it stands
        const char* taken;
    } cases[] = {
        {"StopCond1", "abc", "'abc' is not a valid floating point value", "10"},
        {"StopCond1", "inf", "'inf' is not a valid floating point value", "10"},
        {"StopCond1", "16777217", "'16777217' is not a stop value from 0 to 16777216", "10"},
        {"StopCond1", "16777216", nullptr, "16777216"},
        {"StopCond0", "1e999", "'1e999' is not a valid floating point value", "10000"},
        {"StopCond0", "-5", "'-5' is not a stop value from 0 to 16777216", "10000"},
        {"StopCond0", "-0", nullptr, "-0"},
        {"StopCond2", "", "'' is not a valid floating point value", "0"},
        {"StopCond3", "nan", "'nan' is not a valid floating point value", "0"},
        {"StopCond3", "0", nullptr, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.stored + "'");
        // "StopCond" has eight characters, so the character at 8 is the condition's digit:
        // "StopCond3" gives 3. This works for single digits only.
        const int condition = c.name[8] - '0';
        reg().deleteKey(Hive::LocalMachine, key);
        reg().writeDWord(Hive::LocalMachine, key, "StopConditionIndex", 1);
        // The good time text goes in first, so a StopCond1 case overwrites it. In the other cases
        // the active condition stays valid at 12.5, and a refusal proves that Load also checks the
        // texts of conditions not in use.
        reg().writeString(Hive::LocalMachine, key + "\\StopValues", "StopCond1", "12.5");
        reg().writeString(Hive::LocalMachine, key + "\\StopValues", c.name, c.stored);

        TCSDParametersBase set(3);
        // Index 2 and text "7" are markers that a successful Load(0) would replace. If it throws,
        // both must still be there, so Load may not change the set before all the texts have been
        // accepted.
        set.CurrentIndex = 2;
        set.Stop.stopTexts[size_t(condition)] = "7";
        try {
            set.Load(0);
            EXPECT_EQ(c.reason, nullptr) << "no exception";
            EXPECT_EQ(set.CurrentIndex, 0);
            EXPECT_EQ(set.Stop.stopTexts[size_t(condition)], c.taken);
        } catch (const vexa::Exception& e) {
            // The assertion ends the test before the message is compared with a null reason.
            ASSERT_NE(c.reason, nullptr) << e.message();
            EXPECT_EQ(e.message(), c.reason);
            EXPECT_EQ(set.CurrentIndex, 2);
            EXPECT_EQ(set.Stop.stopTexts[size_t(condition)], "7");
        }

        TCSDParametersBase setUp(3);
        std::vector<DamagedStopText> damaged;
        // With a list to fill, Load reports the damaged text there and does not throw, so the rest
        // of the set is still loaded.
        setUp.Load(0, damaged);
        EXPECT_EQ(setUp.CurrentIndex, 0);
        EXPECT_EQ(setUp.Stop.stopTexts[size_t(condition)], c.taken);
        // Condition 1 is active in each case, so stopValue must follow text 1 after any
        // replacement: "abc" becomes "10" and gives 10, while a damaged StopCond0 leaves 12.5.
        EXPECT_EQ(setUp.Stop.stopValue, std::stof(setUp.Stop.stopTexts[1]));
        if (c.reason) {
            // A count of exactly one also shows that the conditions with no stored text are not
            // listed as damaged. The assertion guards the access to the first entry.
            ASSERT_EQ(damaged.size(), 1u);
            EXPECT_EQ(damaged[0].key, key + "\\StopValues");
            EXPECT_EQ(damaged[0].name, c.name);
            EXPECT_EQ(damaged[0].reason, c.reason);
            EXPECT_EQ(damaged[0].taken, c.taken);
        } else {
            EXPECT_TRUE(damaged.empty());
        }
        const auto stored = reg().readValue(Hive::LocalMachine, key + "\\StopValues", c.name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->data, c.stored);
    }
}

TEST(TimeRange, LoadFillsWhatIsMissing)
{
    // DelayIndex 11 is kept but 12 is replaced by 1. TACIndex 99 falls back to 3, the range's own
    // index, while range 20 without a TACIndex uses 0. The calibration is the time in the name
    // divided by 1024 channels, so 20ns gives about 0.0195 per channel.
    const struct {
        int32_t index;
        std::vector<std::pair<const char*, uint32_t>> values;
        const char* name;
        int32_t tac, delay;
        double calibration;
    } cases[] = {
        {3, {{"DelayIndex", 12}}, "20ns", 3, 1, 20.0 / 1024},
        {3, {{"DelayIndex", 11}, {"TACIndex", 99}}, "20ns", 3, 11, 20.0 / 1024},
        // An added range follows the TAC setting it uses.
        {20, {{"TACIndex", 6}}, "200ns", 6, 0, 200.0 / 1024},
        {20, {}, "2.5ns", 0, 0, 2.5 / 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string key = TTimeRangeObject::KeyPath(c.index);
        reg().deleteKey(Hive::LocalMachine, key);
        for (const auto& [name, v] : c.values)
            reg().writeDWord(Hive::LocalMachine, key, name, v);
        TTimeRangeObject range(c.index);
        range.Load();
        EXPECT_EQ(range.Record.name, c.name);
        EXPECT_EQ(range.Record.tacIndex, c.tac);
        EXPECT_EQ(range.Record.delayIndex, c.delay);
        EXPECT_DOUBLE_EQ(range.Record.tacCalibration, c.calibration);
        // The 1024 cancels out, leaving the range's time multiplied by 0.00149: for 20ns a step is
        // 0.0298.
        EXPECT_FLOAT_EQ(range.TimePerOffsetStep, float(c.calibration * 0.00149 * 1024));
        EXPECT_EQ(range.Record.tacOffsetFixed, 100);
    }
}

// A damaged calibration (another type or size, not a number, infinite, no
// time or less per channel) loads as the range's factory value, which is
// stored in its place; the operator is told once, naming the value's key.
TEST(TimeRange, DamagedCalibrationTakesTheFactoryValueOnce)
{
    vexa::test::ScriptedUi ui;
    // Load reports a damaged value through a message, and answering it automatically lets the test
    // go on without a scripted reply.
    ui.setAutoAnswerMessages(true);
    // Builds the stored form of a calibration, the eight raw bytes of a double in the machine's
    // own byte order. It serves both for the damaged inputs and for the value expected after the
    // repair.
    auto bytes = [](double v) {
        std::string b(8, '\0');
        std::memcpy(b.data(), &v, 8);
        return vexa::RegValue::fromBinary(b);
    };
    // The four-byte entry needs its explicit length, because a string built from the literal alone
    // would end at the leading zero byte.
    const vexa::RegValue damaged[] = {
        vexa::RegValue::fromDWord(20),
        vexa::RegValue::fromString("0.0195"),
        vexa::RegValue::fromBinary(std::string("\x00\x00\xa0\x3c", 4)),
        bytes(std::nan("")),
        bytes(-std::numeric_limits<double>::infinity()),
        bytes(0.0),
        bytes(-20.0 / 1024),
    };
    const std::string key = TTimeRangeObject::KeyPath(3);
    int n = 0;
    for (const vexa::RegValue& stored : damaged) {
        SCOPED_TRACE(n++);
        ui.clear();
        reg().deleteKey(Hive::LocalMachine, key);
        reg().writeValue(Hive::LocalMachine, key, "TACCalib", stored);
        // The first pass repairs and reports. The second uses a new object, must find the factory
        // value in the registry and stay silent, so the count below is one for both loads
        // together.
        for (int load = 0; load < 2; ++load) {
            TTimeRangeObject range(3);
            ASSERT_NO_THROW(range.Load());
            EXPECT_DOUBLE_EQ(range.Record.tacCalibration, 20.0 / 1024);
            EXPECT_FLOAT_EQ(range.TimePerOffsetStep, float(20.0 / 1024 * 0.00149 * 1024));
        }
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(),
                  "The stored setting \"TACCalib\" below " + key + " could not be read.\nIts default, "
                      + QString::number(20.0 / 1024).toStdString() + ", is used and stored in its place.");
        EXPECT_EQ(reg().readValue(Hive::LocalMachine, key, "TACCalib"), bytes(20.0 / 1024));
    }
}

// The options (no form) on a card whose FRAM image the test chose.
class CardSettings : public CardTest {
protected:
    using Image = vexa::emu::FramChip::Image;

    static Image image(vexa::emu::FramImageKind kind) { return vexa::emu::FramChip::makeImage(kind); }
    // Stores the low byte first, so 40 becomes 0x28, 0x00. The address and the one after it must
    // lie within the image.
    static void putWord(Image& image, int address, uint16_t v)
    {
        image[address] = uint8_t(v);
        image[address + 1] = uint8_t(v >> 8);
    }
    // Stores the float's bit pattern in four bytes, lowest first, in the same order as putWord.
    static void putFloat(Image& image, int address, float f)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i)
            image[address + i] = uint8_t(bits >> (8 * i));
    }
    // Call this before openCard, so that the card starts from the chosen image. The file is
    // flushed and closed when it goes out of scope. A failed open ends only this helper, not the
    // calling test, though the failure is recorded.
    void writeImage(const Image& image)
    {
        QFile file(QString::fromStdString(settings().framPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(image.data()), image.size());
    }
};

TEST_F(CardSettings, FirstRunWritesFactoryRangesAndDefaultOptions)
{
    auto card = openCard();
    // Constructing the model is enough: it fills the registry and the card's FRAM, and the test
    // makes no separate load or save call.
    CardOptionsModel options(*card);
    ASSERT_EQ(options.TimeRanges().size(), 14u);
    // The micro sign is the single byte 0xB5, not its two-byte UTF-8 form. The escape ends before
    // the "s", which is not a hexadecimal digit.
    const char* names[] = {"2.5ns", "5ns", "10ns", "20ns", "50ns", "100ns", "200ns",
                           "500ns", "1\xB5s", "2\xB5s", "5\xB5s", "10\xB5s", "20\xB5s", "50\xB5s"};
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const auto name = reg().readValue(Hive::LocalMachine, TTimeRangeObject::KeyPath(i), "Name");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->data, names[i]);
        EXPECT_EQ(options.TimeRanges()[i]->Record.tacDAC, 2048);
    }
    EXPECT_TRUE(card->Fram()->IsProgrammed(fram::MarkerTacDacs));
    const TOptionsParameters& o = options.Options();
    EXPECT_EQ(o.StartCFD.threshold, -12.0f);
    EXPECT_EQ(o.FreqDivScaler, 4);
    EXPECT_TRUE(o.UseADCA && o.UseADCB && o.Dither);
    EXPECT_EQ(o.TACQStopDelay, 2);
    EXPECT_EQ(o.TACResetLength, 10);
    EXPECT_EQ(o.Delays[9], 100.0f);
    EXPECT_EQ(o.CurrentTabIndex, 0); // imported from nothing
    EXPECT_EQ(dword(Hive::LocalMachine, Root + "\\OptionsParams", "TACResetLength"), 10u);
    EXPECT_EQ(options.LayoutVersion(), 1);
    EXPECT_TRUE(ui_.messages().empty());
}

TEST_F(CardSettings, OptionsTakeTheCardsFramValuesWithinTheirLimits)
{
    // The image starts out programmed, so its markers are set and the values written here count.
    // The variable does not hide the fram namespace, since a name lookup before "::" ignores
    // variables.
    Image fram = image(vexa::emu::FramProgrammed);
    putFloat(fram, fram::Delays + 0, 150000.0f); // too long: default 5
    putFloat(fram, fram::Delays + 4, -1.0f);     // negative: default 10
    putFloat(fram, fram::Delays + 8, 7.5f);
    putWord(fram, fram::OffsetAdjust1, 0xFFFF);
    putWord(fram, fram::OffsetAdjust2, 40);
    putFloat(fram, fram::StartThresholdOffset, 3.5f);
    writeImage(fram);
    auto card = openCard();
    {
        CardOptionsModel options(*card);
        const TOptionsParameters& o = options.Options();
        EXPECT_EQ(o.Delays[0], 5.0f);
        EXPECT_EQ(o.Delays[1], 10.0f);
        EXPECT_EQ(o.Delays[2], 7.5f);
        EXPECT_EQ(o.TACOffsetAdjust1, 4095); // limited to its 12-bit field
        EXPECT_EQ(o.TACOffsetAdjust2, 40);
        EXPECT_EQ(o.StartCFD.thresholdOffset, 3.5f);
    }
    // Without their marker the card has neither delays nor adjusts.
    card->Fram()->SetProgrammed(fram::MarkerDelays, false);
    // Loading straight from the FRAM into new options keeps the values the model read above out of
    // the result.
    TOptionsParameters o;
    o.Load(*card->Fram());
    EXPECT_EQ(o.Delays[2], 10.0f);
    EXPECT_EQ(o.TACOffsetAdjust1, 0);
    EXPECT_EQ(o.TACOffsetAdjust2, 0);
    // The threshold offset does not hang on MarkerDelays, so the value from the image survives.
    EXPECT_EQ(o.StartCFD.thresholdOffset, 3.5f);
}

TEST_F(CardSettings, UnreadableDelayLatchesStateCodeTwo)
{
    auto card = openCard();
    // The fixture's card is released before the library opens its own through Initialise.
    card.reset();
    ASSERT_EQ(TLifetimeLibrary::Initialise(3, 0), 0);
    ASSERT_EQ(cardlib::stateCode(), 0);
    TFRAM& fram = *TLifetimeLibrary::Instance()->Card()->Fram();
    // Byte offset 12 is the fourth delay, and all bits set make a float that is not a number.
    // Unlike a delay that is merely too long or negative, which takes its default, this one makes
    // Load throw and sets the state code.
    fram.WriteLong(fram::Delays + 12, 0xFFFFFFFFu);
    TOptionsParameters o;
    EXPECT_THROW(o.Load(fram), EFRAMError);
    EXPECT_EQ(cardlib::stateCode(), 2);
    TLifetimeLibrary::Shutdown();
}

TEST_F(CardSettings, OldFramLayoutIsBroughtUpToDate)
{
    // A negative old offset moves to adjust 1 as its magnitude, -30 giving 30, and a positive one
    // moves to adjust 2. An offset of 150 is out of range and leaves both at 0, yet the layout
    // still becomes 1.
    const struct {
        const char* name;
        vexa::emu::FramImageKind kind;
        int16_t oldOffset;
        int answer;          // 0: no question expected
        uint16_t adjust1, adjust2, layout;
    } cases[] = {
        {"negative offset", vexa::emu::FramOldLayout, -30, vexa::MrYes, 30, 0, 1},
        {"positive offset", vexa::emu::FramOldLayout, 30, vexa::MrYes, 0, 30, 1},
        {"offset out of range", vexa::emu::FramOldLayout, 150, vexa::MrYes, 0, 0, 1},
        {"declined", vexa::emu::FramOldLayout, -30, vexa::MrNo, 0, 0, 0},
        {"blank card", vexa::emu::FramBlank, 0, 0, 0, 0, 1},
        {"current layout", vexa::emu::FramProgrammed, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, settings saved by the previous case could stand in for those derived from
        // this case's image.
        reg().deleteKey(Hive::LocalMachine, Root);
        Image fram = image(c.kind);
        if (c.kind == vexa::emu::FramOldLayout) {
            // The cast keeps the two's complement bits: -30 becomes 0xFFE2 and is stored as 0xE2,
            // 0xFF.
            putWord(fram, fram::OldTacOffset, uint16_t(c.oldOffset));
            putWord(fram, fram::OldRangeOffsets + 6 * 4, 90); // range "50ns"
        }
        writeImage(fram);
        ui_.clear();
        // The answer has to be queued before the card and model are created, because the question
        // comes up during that. Cases without an answer expect no question.
        if (c.answer)
            ui_.answerMessage(c.answer);
        auto card = openCard();
        CardOptionsModel options(*card);
        const bool asked = std::any_of(ui_.messages().begin(), ui_.messages().end(), [](const auto& m) {
            return m.text == "FRAM will be updated for new software version,\nContinue?";
        });
        EXPECT_EQ(asked, c.answer != 0);
        EXPECT_EQ(options.LayoutVersion(), c.layout);
        EXPECT_EQ(card->Fram()->ReadWord(fram::LayoutVersion), c.layout);
        if (c.answer == vexa::MrNo) {
            // Left as it was: nothing of the old layout is rewritten.
            EXPECT_EQ(card->Fram()->ReadWord(fram::OldTacOffset), uint16_t(c.oldOffset));
            EXPECT_EQ(options.TimeRanges()[4]->Record.tacOffsetVar, 0);
            continue;
        }
        EXPECT_EQ(options.Options().TACOffsetAdjust1, c.adjust1);
        EXPECT_EQ(options.Options().TACOffsetAdjust2, c.adjust2);
        // With the old offset of -30, range 4 gets 30 + 100 - 90 = 40. With +30 or 150, adjust 1
        // is 0 and the result is 10, since adjust 2 does not enter the sum. The blank and current
        // cards had nothing converted and skip these checks.
        if (c.answer == vexa::MrYes) {
            // Variable offset = adjust 1 + fixed offset - the old range offset.
            EXPECT_EQ(options.TimeRanges()[4]->Record.tacOffsetVar, c.adjust1 + 100 - 90);
            EXPECT_EQ(options.TimeRanges()[0]->Record.tacOffsetVar, c.adjust1);
            EXPECT_EQ(card->Fram()->ReadWord(fram::OffsetAdjust1), c.adjust1);
            EXPECT_EQ(dword(Hive::LocalMachine, TTimeRangeObject::KeyPath(4), "TACOffsetVar"),
                      uint32_t(c.adjust1 + 10));
        }
    }
}

} // namespace
