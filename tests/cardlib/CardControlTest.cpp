// What the card object writes for each card function, read back from the
// emulated card's write log, and what it reads from the card.

#include "CardTestSupport.h"

using namespace cardtest;

namespace {

// Each test begins with an opened card and an empty write log, then compares what the card object
// wrote with exact register words.
class CardControl : public CardTest {
protected:
    void SetUp() override
    {
        // Opening comes first so that clearing the log drops whatever opening wrote; tests that
        // compare the whole log rely on this.
        card = openCard();
        emulated().clearWrites();
    }
    std::vector<EmulatedCard::Write> writes() const { return EmulatedCard::current()->writes(); }
    // Searches the log from its end, so earlier writes to the register are ignored. If there was
    // none, the test is marked failed but goes on with 0, so even an expected value of 0 cannot
    // pass unnoticed.
    uint32_t lastWrite(uint32_t reg) const
    {
        const auto w = writes();
        for (auto it = w.rbegin(); it != w.rend(); ++it)
            if (it->reg == reg)
                return it->value;
        ADD_FAILURE() << "register " << reg << " not written";
        return 0;
    }
    std::unique_ptr<TTCSPCCard> card;
};

struct StopCase {
    int condition;
    float value;
    int chan, page;
    bool atChan, onPage;
    uint32_t mode;
    // Signed and wider than the registers, so that -1 stays distinct from both 0 and 0xFFFFFFFF,
    // which are expected values here.
    int64_t reg13, reg14; // -1: not written
};

TEST_F(CardControl, StopConditionsEncodeModePresetAndPosition)
{
    // Register 14 holds page * 4096 + channel for a peak stop, with the channel cut to 12 bits
    // (0x1005 gives 5), but milliseconds for a time stop: 2.5 s gives 2500, and a negative time
    // gives 0. The unknown condition 9 acts as a manual stop.
    const StopCase cases[] = {
        {StopPeakCounts, 10000, 100, 1, false, false, 3, 10000, (1 << 12) + 100},
        {StopPeakCounts, 10000, 100, 1, true, false, 4, 10000, (1 << 12) + 100},
        {StopPeakCounts, 10000, 100, 1, false, true, 5, 10000, (1 << 12) + 100},
        {StopPeakCounts, 2.5f, 0x1005, 0, true, true, 6, 2, 0x005}, // halves to even
        {StopTime, 2.5f, 0, 0, false, false, 7, -1, 2500},
        {StopTime, 1e7f, 0, 0, false, false, 7, -1, 0xFFFFFFFF},   // limited to the register
        {StopTime, -1.0f, 0, 0, false, false, 7, -1, 0},
        {StopManual, 5, 0, 0, false, false, 1, -1, -1},
        {StopExternal, 5, 0, 0, false, false, 2, -1, -1},
        {9, 5, 0, 0, false, false, 1, -1, -1},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "condition " << c.condition << " value " << c.value);
        emulated().clearWrites();
        setStop(*card, c.condition, c.value, c.chan, c.page, c.atChan, c.onPage);
        std::vector<EmulatedCard::Write> expected;
        // The whole log is compared, so order counts: a peak stop writes its position before its
        // preset in register 13.
        if (c.reg14 >= 0 && c.condition == StopPeakCounts)
            expected.push_back({14, uint32_t(c.reg14)});
        if (c.reg13 >= 0)
            expected.push_back({13, uint32_t(c.reg13)});
        if (c.reg14 >= 0 && c.condition == StopTime)
            expected.push_back({14, uint32_t(c.reg14)});
        expected.push_back({17, 0});      // mode bits cleared
        expected.push_back({17, c.mode}); // then set
        EXPECT_EQ(writes(), expected);
    }
}

TEST_F(CardControl, CfdDefaultsGiveTheInitialDacWords)
{
    TCFDRecord start, stop;
    card->SetCFD(start, stop);
    EXPECT_EQ(lastWrite(0), 0x08000800u);
    EXPECT_EQ(lastWrite(1), 0x080C080Cu);

    // The words fit 2048 - (first + second field) for the threshold, 2048 - (-100 + 10) = 2138 =
    // 0x85A, and 2048 - 20 * third field for the zero cross. Start takes the high half of each
    // word and stop the low half.
    start = {-100.0f, 10.0f, 10.0f, 2};
    stop = {50.0f, 0.0f, -5.0f, 3};
    card->SetCFD(start, stop);
    // start threshold 2048 + 90, stop 2048 - 50; zero cross 2048 - 200, 2048 + 100.
    EXPECT_EQ(lastWrite(1), 0x085A07CEu);
    EXPECT_EQ(lastWrite(0), 0x07380864u);
    // The fourth fields share the low nibble, start in bits 0-1 and stop in bits 2-3: 2 + 3 * 4 =
    // 14.
    EXPECT_EQ(lastWrite(5) & 0xFu, 0xEu);
}

TEST_F(CardControl, TimeRangeSetsTacCodeOffsetsDacAndDelay)
{
    TTimeRangeRecord range;
    range.tacIndex = 13;
    range.tacDAC = 3000;
    range.tacOffsetFixed = 100;
    range.tacOffsetVar = -20;
    range.delayIndex = 11;
    card->ApplyTimeRange(range, 5, 7);
    // The offsets fit fixed - variable + argument: 100 + 20 + 5 = 125 (0x7D) and 100 + 20 + 7 =
    // 127 (0x7F). Each half of register 2 is written in turn, so the first word still carries
    // 0x800 in its low half. The delay index 11 ends up shifted by four bits, 0xB0.
    EXPECT_EQ(writes(), (std::vector<EmulatedCard::Write>{
                            {5, 0x600}, {2, 0x007D0800}, {2, 0x007D007F}, {3, 0x0BB80000},
                            {4, 0}, {4, 0}, {4, 0xB0}}));
    range.tacIndex = 14;
    EXPECT_THROW(card->ApplyTimeRange(range, 0, 0), ECardError);
}

TEST_F(CardControl, ModeTablesAndSwitchesReachRegisters17And22)
{
    card->SetTimeTagMode(true);
    std::vector<EmulatedCard::Write> expected = {{17, 0x2000}};
    // The table is one sequence of eight words written twice.
    for (uint32_t w : {1, 4, 4, 2, 8, 2, 8, 2, 1, 4, 4, 2, 8, 2, 8, 2})
        expected.push_back({22, w});
    EXPECT_EQ(writes(), expected);
    EXPECT_TRUE(card->TimeTagMode());

    card->SetTimeTagMode(false);
    EXPECT_EQ(lastWrite(17), 0u);
    card->SetADCs(false, true);
    card->SetReverse(1);
    card->SetTestData(1);
    card->SetTimeAveraging(false);
    // The bits accumulate: each setter must keep what the earlier ones set in register 17.
    EXPECT_EQ(lastWrite(17), 0x100u | 0x800u | 0x40u | 0x80u);
    card->SetDither(true);
    card->SetTACTiming(2, 10);
    // The high half packs both timing arguments, 10 * 16 + 2 = 0xA2.
    EXPECT_EQ(lastWrite(28), 0x00A200FFu);
    EXPECT_EQ(card->ReadADCClock(), 40u);
}

TEST_F(CardControl, RateCountersCountStartAndStopInputsDividedByFourUnlessPrescaleIsOff)
{
    // The clock stands still so that repeated readings see the same counts; the exact comparisons
    // with stop below depend on it.
    clock_.setStepPerRead(0);
    clock_.set(123456);
    card->SetRateUnits(0, 0); // Hz: counts as they are
    // Forward: the start input takes the lamp's sync, 10 MHz for 100 ms.
    EXPECT_EQ(card->ReadStartRate(), 1000000u);
    const uint32_t stop = card->ReadStopRate();
    card->SetRateUnits(1, 2);
    EXPECT_EQ(card->ReadStartRate(), 250000u);
    EXPECT_EQ(card->ReadStopRate(), stop / 4);
    // The stop input takes the detector's 20050 photons per second: Poisson
    // around 2005 per 100 ms.
    EXPECT_NEAR(double(stop), 2005.0, 5 * std::sqrt(2005.0));
    // Reverse: the detector starts, the lamp stops.
    card->SetRateUnits(0, 0);
    card->SetReverse(1);
    EXPECT_EQ(card->ReadStartRate(), stop);
    EXPECT_EQ(card->ReadStopRate(), 1000000u);
}

TEST_F(CardControl, IsRunningBringsTheShadowInLineWhenTheCardStoppedItself)
{
    programWindow(*card, 1024);
    setStop(*card, StopTime, 0.05f); // 50 ms
    card->ClearMemory();
    card->Start();
    while (card->IsRunning()) {
    }
    // A later write to register 17 must not start the card again.
    setStop(*card, StopManual, 0);
    EXPECT_FALSE(emulated().running());
    // Bit 0x20 is the run bit; left set in the shadow, it would go out again with the new stop
    // mode.
    EXPECT_EQ(lastWrite(17) & 0x20u, 0u);
}

} // namespace
