// The oscilloscope component: scale arithmetic against worked examples,
// the program's state without a VISA session (nothing sent), and the
// connected paths against an emulated TDS30x2 behind the VISA interface.

#include "RegistryTestSupport.h"
#include "hardware/QazScope.h"
#include "hardware/QazScopeUtilities.h"
#include "hardware/VisaAPI.h"
#include "platform/TRegIniQAZ.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace vexa::test {
namespace {

// An oscilloscope at the far end of a VISA session: records each write
// (the zero byte that ends it removed) and answers queries from a table,
// each reply ending in "\n".
class EmulatedScope : public VisaLibrary {
public:
    std::vector<std::string> writes;
    std::map<std::string, std::string> replies; // by query
    std::deque<ViStatus> readStatuses;          // for the identification read, then VI_SUCCESS
    // Returned by every write, so setting it to an error makes all commands and queries fail from
    // then on.
    ViStatus writeStatus = VI_SUCCESS;
    int clears = 0;
    int reads = 0;

    ViStatus viClear(ViSession) override
    {
        ++clears;
        return VI_SUCCESS;
    }
    ViStatus viWrite(ViSession, const uint8_t* buffer, uint32_t count, uint32_t* written) override
    {
        // Built with the explicit count, because building from the pointer alone would stop at the
        // zero byte and the check for it could not work.
        const std::string bytes(reinterpret_cast<const char*>(buffer), count);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.back(), '\0') << "a command ends with its zero byte";
        // Recorded before the status is looked at, so refused commands appear in the list too.
        writes.push_back(bytes.substr(0, bytes.size() - 1));
        *written = count;
        // A successful write replaces whatever was left of the previous reply. Text without an
        // entry in the table leaves nothing to read.
        if (writeStatus == VI_SUCCESS)
            pending_ = replies.count(writes.back()) ? replies[writes.back()] + "\n" : "";
        return writeStatus;
    }
    ViStatus viRead(ViSession, uint8_t* buffer, uint32_t count, uint32_t* read) override
    {
        ++reads;
        ViStatus s = VI_SUCCESS;
        if (!readStatuses.empty()) {
            s = readStatuses.front();
            readStatuses.pop_front();
        }
        // Hands out at most count bytes and keeps the rest for the next read, so a long reply
        // arrives in pieces. No zero byte is added; the caller has to go by the number read.
        const size_t n = std::min<size_t>(count, pending_.size());
        std::copy_n(pending_.begin(), n, buffer);
        pending_.erase(0, n);
        *read = static_cast<uint32_t>(n);
        return s;
    }
    // Writes other than the identification query.
    std::vector<std::string> commands() const
    {
        // Clearing the session sends the identification query by itself, so leaving it out lets
        // the tests list just the commands they caused.
        std::vector<std::string> out;
        for (const auto& w : writes)
            if (w != "*idn?")
                out.push_back(w);
        return out;
    }

private:
    std::string pending_;
};

TEST(QazScopeUtilities, EngSplitAndUnitPrefix)
{
    struct Case {
        double v;
        double mantissa;
        int exponent;
    };
    // Exponents go in steps of three with the mantissa brought to one or more, so 0.1 becomes 100
    // at -3 and 2500 becomes 2.5 at 3. Last digits are rounded away, as in 1.005. 1e-15 comes out
    // with mantissa 0 and still counts as valid.
    const Case cases[] = {{4e-9, 4, -9}, {0.1, 100, -3}, {10, 10, 0}, {1.005, 1, 0},
                          {9.905, 9.9, 0}, {0.2, 200, -3}, {2500, 2.5, 3}, {1e-15, 0, -15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const EngNumber e = EngSplit(c.v);
        EXPECT_TRUE(e.valid);
        EXPECT_NEAR(e.mantissa, c.mantissa, 1e-9);
        EXPECT_EQ(e.exponent, c.exponent);
    }
    // Not a positive value: no number (a reply that could not be read).
    EXPECT_FALSE(EngSplit(0).valid);
    EXPECT_FALSE(EngSplit(-1).valid);
    EXPECT_EQ(UnitPrefix(-12, "s"), "ps");
    EXPECT_EQ(UnitPrefix(-6, "s"), "\xB5s");
    EXPECT_EQ(UnitPrefix(0, "V"), "V");
    // There is no prefix above the plain unit. ScaleToNumber likewise gives no number for a text
    // in kV.
    EXPECT_EQ(UnitPrefix(3, "V"), "V");
    EXPECT_EQ(IntPow(2, 9), 512);
    // A base of zero and a negative exponent are both answered with -1, which no power of a
    // positive base can be.
    EXPECT_EQ(IntPow(0, 2), -1);
    EXPECT_EQ(IntPow(2, -1), -1);
}

TEST(QazScopeUtilities, ScaleToNumber)
{
    // The leading space lets the number be put straight behind a command, as in "CH2:SCALE
    // 200E-3". A unit that is not known, or no space before the unit, gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"500 mV/div", " 500E-3"}, {"4 ns/div", " 4E-9"}, {"2 \xB5s/div", " 2E-6"}, {"1 ms/div", " 1E-3"},
        {"4 s/div", " 4E0"},       {"5 V/div", " 5E0"},   {"5 kV/div", ""},          {"5V/div", ""}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(ScaleToNumber(text), number) << text;
}

TEST(QazScopeUtilities, ScaleListsOfBothModels)
{
    std::vector<std::string> time3012, time3052, volts;
    // The last two arguments are the stop and the start. The stop itself is not listed, so the
    // lists end at 4 s and 5 V. A start of 4e-9 enters the 1-2-4 pattern at its last digit and
    // goes on with 10 ns.
    BuildScaleList(time3012, "1-2-4", "s", 10, 4e-9);
    BuildScaleList(time3052, "1-2-4", "s", 10, 1e-9);
    BuildScaleList(volts, "1-2-5", "V", 10, 0.001);
    // One entry at 4 ns plus three for each of the nine decades from 10 ns to 4 s make 28.
    // Starting at 1 ns adds two more.
    ASSERT_EQ(time3012.size(), 28u);
    EXPECT_EQ(time3012.front(), "4 ns/div");
    EXPECT_EQ(time3012[1], "10 ns/div");
    EXPECT_EQ(time3012[4], "100 ns/div");
    EXPECT_EQ(time3012[7], "1 \xB5s/div");
    EXPECT_EQ(time3012.back(), "4 s/div");
    ASSERT_EQ(time3052.size(), 30u);
    EXPECT_EQ(time3052.front(), "1 ns/div");
    EXPECT_EQ(time3052.back(), "4 s/div");
    const std::vector<std::string> expectedVolts = {"1 mV/div",   "2 mV/div",   "5 mV/div", "10 mV/div",
                                                    "20 mV/div",  "50 mV/div",  "100 mV/div", "200 mV/div",
                                                    "500 mV/div", "1 V/div",    "2 V/div",  "5 V/div"};
    EXPECT_EQ(volts, expectedVolts);
    // The reply is matched by value, not by text: 2.0E-1 is the entry 200 mV/div. A value between
    // two entries gives -1, just like a reply that is no number.
    EXPECT_EQ(IndexOfScale(volts, "2.0E-1", "V"), 7);
    EXPECT_EQ(IndexOfScale(volts, "3.0E-1", "V"), -1);
    EXPECT_EQ(IndexOfScale(volts, "garbage", "V"), -1);
    EXPECT_EQ(IndexOfScale(volts, "0", "V"), -1);
    // A start beyond the stop gives no list instead of running away.
    std::vector<std::string> none{"x"};
    // The list starts with an entry so that the test also shows old contents being removed.
    BuildScaleList(none, "1-2-5", "V", 10, 20);
    EXPECT_TRUE(none.empty());
}

class QazScopeTest : public RegistryTest {
protected:
    // The design values the main window gives its instance, in order.
    static void applyDesignValues(TqazScope& s)
    {
        s.SetDataChan(TChannel::ch1);
        s.SetDelayState(false);
        s.SetLockedPanel(false);
        s.SetRecordLength(0);
        s.SetScopeAvg(0);
        s.SetScopeMode(TAcqMode::amSam);
        s.SetScopeRun(false);
        s.SetScopeType(TScopeModel::smTDS3012);
        s.SetStopMethod(TAcqStop::asRunSt);
        s.SetTrigChan(TChannel::ch1);
        s.SetTrigSlope(TTrigSlope::slRise);
    }
    TqazScope& connected(TScopeModel model = TScopeModel::smTDS3012)
    {
        // The model is set before the session is attached, so nothing this assignment does can
        // reach the emulated scope. It also builds the scale lists that the channel setup looks
        // its replies up in.
        scope.SetScopeType(model);
        // The 7 is merely a handle other than 0, which is what a scope without a session reports.
        scope.Visa().AttachSession(emulated, 7);
        return scope;
    }
    void channelReplies(const std::string& ch, const std::string& scale, const char* offset = "0.0E+0",
                        const char* position = "0.0E+0")
    {
        // These are the five queries ReadChannelSetup sends. A test that needs one bad reply calls
        // this first and then overwrites that entry.
        emulated.replies[ch + ":IMPEDANCE?"] = "MEG";
        emulated.replies[ch + ":INVERT?"] = "0";
        emulated.replies[ch + ":SCALE?"] = scale;
        emulated.replies[ch + ":OFFSET?"] = offset;
        emulated.replies[ch + ":POSITION?"] = position;
    }

    // Declared before the scope, so it is destroyed after the scope that is attached to it.
    EmulatedScope emulated;
    TqazScope scope;
};

TEST_F(QazScopeTest, WithoutSessionEveryInstrumentPropertyGivesNoConnection)
{
    // Written before the local scope is created. The fixture's own scope already exists by this
    // point, which is why the test does not use it.
    reg().writeString(Hive::LocalMachine, TVisaAPI::ResourceKey, "VisaResource", "GPIB0::1::INSTR");
    TqazScope s;
    EXPECT_EQ(s.Visa().ResourceName(), "GPIB0::1::INSTR");
    EXPECT_FALSE(s.Visa().Connected());
    EXPECT_EQ(s.Visa().Session(), 0u);
    applyDesignValues(s);
    EXPECT_EQ(s.Status, NoConnection);
    // Reading the run state asks the instrument, so even this getter reports the missing
    // connection, with false as its value.
    EXPECT_FALSE(s.ScopeRun());
    EXPECT_EQ(s.Status, NoConnection);
    // SetScopeType is left out because it works without a session: it only has to build the scale
    // lists.
    const std::function<void(TqazScope&)> assignments[] = {
        [](TqazScope& t) { t.SetDataChan(TChannel::ch2); },  [](TqazScope& t) { t.SetDelayState(true); },
        [](TqazScope& t) { t.SetDelayTime(1e-6); },          [](TqazScope& t) { t.SetLockedPanel(true); },
        [](TqazScope& t) { t.SetRecordLength(500); },        [](TqazScope& t) { t.SetScopeAvg(3); },
        [](TqazScope& t) { t.SetScopeMode(TAcqMode::amAve); }, [](TqazScope& t) { t.SetScopeRun(true); },
        [](TqazScope& t) { t.SetStopMethod(TAcqStop::asSeq); }, [](TqazScope& t) { t.SetTrigChan(TChannel::ch2); },
        [](TqazScope& t) { t.SetTrigLevel(0.1); },           [](TqazScope& t) { t.SetTrigPosition(50); },
        [](TqazScope& t) { t.SetTrigSlope(TTrigSlope::slFall); }};
    for (size_t i = 0; i < std::size(assignments); ++i) {
        SCOPED_TRACE(i);
        // Reset each time, as otherwise the status left by the assignment before would hide one
        // that reports nothing.
        s.Status = 0;
        assignments[i](s);
        EXPECT_EQ(s.Status, NoConnection);
    }
    // Nothing was stored either.
    EXPECT_FALSE(s.DelayState());
    EXPECT_EQ(s.ScopeAvg(), 0);
    EXPECT_EQ(s.TrigSlope(), TTrigSlope::slRise);
    TChannelSetup record;
    s.ReadChannelSetup(1, record);
    EXPECT_EQ(s.Status, NoConnection);
    // The plain properties take effect.
    s.DataStop = 5000;
    EXPECT_EQ(s.DataStop, 5000);
    // The program's VISA layer itself sends nothing and has no session.
    uint32_t n = 1;
    EXPECT_LT(noVisaLibrary().viWrite(0, nullptr, 0, &n), 0);
    EXPECT_EQ(n, 0u);
}

TEST_F(QazScopeTest, PropertiesSendTheirCommands)
{
    connected();
    struct Case {
        std::function<void(TqazScope&)> assign;
        const char* command; // nullptr: nothing sent
        int32_t status;
    };
    // Averages are given as a power of two, so 9 sends 512; 0 to 9 are accepted and anything
    // beyond is refused before a write. The external input is refused as a data source although it
    // can serve as a trigger.
    const Case cases[] = {
        {[](TqazScope& s) { s.SetScopeAvg(9); }, "ACQUIRE:NUMAVG 512", 0},
        {[](TqazScope& s) { s.SetScopeAvg(10); }, nullptr, AveragesOutOfRange},
        {[](TqazScope& s) { s.SetScopeAvg(-1); }, nullptr, AveragesOutOfRange},
        {[](TqazScope& s) { s.SetTrigPosition(100); }, "HORIZONTAL:TRIGGER:POSITION 100", 0},
        {[](TqazScope& s) { s.SetTrigPosition(100.5); }, nullptr, TriggerPositionOutOfRange},
        {[](TqazScope& s) { s.SetDelayState(true); }, "HORIZONTAL:DELAY:STATE 1", 0},
        {[](TqazScope& s) { s.SetDelayTime(2.5e-6); }, "HORIZONTAL:DELAY:TIME 2.5e-06", 0},
        {[](TqazScope& s) { s.SetLockedPanel(true); }, "LOCK 1", 0},
        {[](TqazScope& s) { s.SetRecordLength(10000); }, "HORIZONTAL:RECORDLENGTH 10000", 0},
        {[](TqazScope& s) { s.SetScopeMode(TAcqMode::amPeak); }, "ACQUIRE:MODE PEAKDETECT", 0},
        {[](TqazScope& s) { s.SetScopeRun(true); }, "ACQUIRE:STATE 1", 0},
        {[](TqazScope& s) { s.SetStopMethod(TAcqStop::asSeq); }, "ACQUIRE:STOPAFTER SEQUENCE", 0},
        {[](TqazScope& s) { s.SetTrigSlope(TTrigSlope::slFall); }, "TRIGGER:A:EDGE:SLOPE FALL", 0},
        {[](TqazScope& s) { s.SetTrigChan(TChannel::ch3); }, nullptr, ChannelNotAvailable},
        {[](TqazScope& s) { s.SetDataChan(TChannel::chExt); }, nullptr, ChannelNotAvailable},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        emulated.writes.clear();
        cases[i].assign(scope);
        EXPECT_EQ(scope.Status, cases[i].status);
        if (cases[i].command)
            EXPECT_EQ(emulated.commands(), std::vector<std::string>{cases[i].command});
        else
            EXPECT_TRUE(emulated.commands().empty());
    }
    // The refused 10 and -1 came after the 9, and 100.5 came after the 100, so these also show
    // that a refusal leaves the stored value alone.
    EXPECT_EQ(scope.ScopeAvg(), 9);
    EXPECT_EQ(scope.TrigPosition(), 100);
}

TEST_F(QazScopeTest, RefusedCommandsKeepTheStoredValue)
{
    connected();
    // Switched on only after the session is attached, so the scope counts as connected and the
    // failures come from the writes. This gives each property its own status instead of
    // NoConnection.
    emulated.writeStatus = VI_ERROR_TMO;
    scope.SetDelayState(true);
    EXPECT_EQ(scope.Status, DelayStateFailed);
    // The VISA status in the short form that VisaResult makes of it.
    EXPECT_EQ(scope.LastResult, -2621);
    EXPECT_FALSE(scope.DelayState());
    scope.SetScopeMode(TAcqMode::amEnv);
    EXPECT_EQ(scope.Status, AcqModeFailed);
    EXPECT_EQ(scope.ScopeMode(), TAcqMode::amSam);
    EXPECT_FALSE(scope.ScopeRun());
    EXPECT_EQ(scope.Status, RunStateQueryFailed);
}

TEST_F(QazScopeTest, RunStateIsQueried)
{
    connected();
    emulated.replies["ACQUIRE:STATE?"] = "1";
    EXPECT_TRUE(scope.ScopeRun());
    // The state is asked for again on each call and not remembered, so the changed reply shows at
    // once.
    emulated.replies["ACQUIRE:STATE?"] = "0";
    EXPECT_FALSE(scope.ScopeRun());
    EXPECT_EQ(scope.Status, 0);
}

TEST_F(QazScopeTest, ChannelSetupAndNearestScale)
{
    connected();
    channelReplies("CH1", "2.0E-1", "1.0E-1", "2.0E+0");
    TChannelSetup record;
    scope.ReadChannelSetup(1, record);
    EXPECT_EQ(scope.Status, 0);
    // Reading a channel clears the session once before its queries.
    EXPECT_EQ(emulated.clears, 1);
    EXPECT_EQ(record.Impedance, 1);
    EXPECT_EQ(record.Inverted, 0);
    EXPECT_EQ(record.ScaleIndex, 7); // 200 mV/div
    EXPECT_DOUBLE_EQ(record.Offset, 0.1);
    EXPECT_DOUBLE_EQ(record.Position, 2.0);
    const std::vector<std::string> queries = {"CH1:IMPEDANCE?", "CH1:INVERT?", "CH1:SCALE?", "CH1:OFFSET?",
                                              "CH1:POSITION?"};
    EXPECT_EQ(emulated.commands(), queries);

    // 0.3 V/div is no entry: nearer to 0.2 than to 0.5, the channel is set
    // to 200 mV/div.
    emulated.writes.clear();
    channelReplies("CH2", "3.0E-1");
    scope.ReadChannelSetup(2, record);
    EXPECT_EQ(scope.Status, 0);
    EXPECT_EQ(record.ScaleIndex, 7);
    // The correction goes out right after the three queries for impedance, inversion and scale,
    // ahead of those for offset and position, hence index 3.
    EXPECT_EQ(emulated.commands()[3], "CH2:SCALE 200E-3");

    // A tie between 1 V and 2 V takes the upper.
    EXPECT_EQ(scope.SetNearestVoltScale("1.5", "CH2"), 10);
    EXPECT_EQ(scope.SetNearestVoltScale("20", "CH2"), -1);
    EXPECT_EQ(scope.SetNearestVoltScale("x", "CH2"), -1);

    // Unreadable replies: the stored record stays.
    struct Bad {
        const char* query;
        const char* reply;
    };
    for (const Bad& b : {Bad{"CH1:IMPEDANCE?", "OHM"}, Bad{"CH1:INVERT?", "2"}, Bad{"CH1:SCALE?", "nonsense"},
                         Bad{"CH1:OFFSET?", "x"}, Bad{"CH1:POSITION?", ""}}) {
        SCOPED_TRACE(b.query);
        // Puts the good replies back, so only the one overwritten below is unreadable in this
        // round.
        channelReplies("CH1", "2.0E-1", "1.0E-1", "2.0E+0");
        emulated.replies[b.query] = b.reply;
        // A new record, so the position and scale found in it after the failure can only come from
        // what the scope stored at the first successful read.
        TChannelSetup r;
        scope.ReadChannelSetup(1, r);
        EXPECT_EQ(scope.Status, ChannelReplyNotUnderstood);
        EXPECT_DOUBLE_EQ(r.Position, 2.0);
        EXPECT_EQ(r.ScaleIndex, 7);
    }
    // The external inputs are not asked.
    emulated.writes.clear();
    // Channel 6 gets a fixed answer without a query and without an error, while 3 is a channel
    // these models do not have.
    scope.ReadChannelSetup(6, record);
    EXPECT_EQ(scope.Status, 0);
    EXPECT_EQ(record.Impedance, 1);
    EXPECT_TRUE(emulated.commands().empty());
    scope.ReadChannelSetup(3, record);
    EXPECT_EQ(scope.Status, ChannelNotAvailable);
}

TEST_F(QazScopeTest, TriggerChannelSetsTheLevelLimits)
{
    connected();
    // 200 mV/div, offset 0.1 V, position 2 div: b = 0.1 - 0.4 = -0.3 V;
    // limits -0.3 -+ 8 x 0.2.
    channelReplies("CH1", "2.0E-1", "1.0E-1", "2.0E+0");
    scope.SetTrigChan(TChannel::ch1);
    EXPECT_EQ(scope.Status, 0);
    EXPECT_NEAR(scope.TrigLevelUpper, 1.3, 1e-12);
    EXPECT_NEAR(scope.TrigLevelLower, -1.9, 1e-12);
    emulated.writes.clear();
    // Beyond the upper limit, so the level is pulled back to 1.3, and that is both sent and
    // stored.
    scope.SetTrigLevel(5.0);
    EXPECT_EQ(emulated.commands(), std::vector<std::string>{"TRIGGER:A:LEVEL 1.3"});
    EXPECT_NEAR(scope.TrigLevel(), 1.3, 1e-12);

    scope.SetTrigChan(TChannel::chExt10);
    // The external inputs have fixed limits that need no channel queries; those of chExt are a
    // tenth of these.
    EXPECT_DOUBLE_EQ(scope.TrigLevelUpper, 8.0);
    EXPECT_DOUBLE_EQ(scope.TrigLevelLower, -8.0);
    scope.SetTrigChan(TChannel::chExt);
    EXPECT_DOUBLE_EQ(scope.TrigLevelUpper, 0.8);

    emulated.replies["CH2:IMPEDANCE?"] = "WHAT";
    // This index counts from zero, so 1 is CH2, whose reply was just spoilt. ReadChannelSetup
    // counts from one. After the failure the old limit is not kept but set to 0.
    scope.UpdateTriggerLimits(1);
    EXPECT_EQ(scope.Status, TriggerSetupFailed);
    EXPECT_EQ(scope.TrigLevelUpper, 0);
    scope.UpdateTriggerLimits(7);
    EXPECT_EQ(scope.Status, ChannelNotAvailable);
}

TEST_F(QazScopeTest, BothModelsBuildTheirListsAndTheModelIsKept)
{
    struct Case {
        TScopeModel model;
        size_t timeEntries;
        const char* first;
    };
    for (const Case& c : {Case{TScopeModel::smTDS3012, 28, "4 ns/div"}, Case{TScopeModel::smTDS3052, 30, "1 ns/div"}}) {
        TqazScope s;
        s.SetScopeType(c.model);
        EXPECT_EQ(s.ScopeType(), c.model);
        ASSERT_EQ(s.TimeList.size(), c.timeEntries);
        EXPECT_EQ(s.TimeList.front(), c.first);
        EXPECT_EQ(s.VoltsList.size(), 12u);
    }
    // So the default model finds its channel scales.
    connected(TScopeModel::smTDS3012);
    channelReplies("CH1", "5.0E-3");
    scope.SetDataChan(TChannel::ch1);
    EXPECT_EQ(scope.Status, 0);
    EXPECT_EQ(scope.Channel(1).ScaleIndex, 2);
    const std::vector<std::string> start = {"DATA:SOURCE CH1", "SELECT:CH1 1"};
    // commands() returns a new vector on each call, so one copy is kept for both iterators below.
    // Only its first two entries are compared, because the queries of the channel setup follow
    // them.
    const std::vector<std::string> sent = emulated.commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2), start);
}

TEST_F(QazScopeTest, ClearReadsTheIdentificationAway)
{
    connected();
    emulated.replies["*idn?"] = std::string(600, 'T');
    // The identification is read again as long as the status says the buffer was filled with more
    // to come. These three statuses, not the length of the reply, therefore decide the number of
    // reads.
    emulated.readStatuses = {VI_SUCCESS_MAX_CNT, VI_SUCCESS_MAX_CNT, VI_SUCCESS};
    EXPECT_EQ(scope.Visa().Clear(), 0);
    EXPECT_EQ(emulated.reads, 3);
    EXPECT_EQ(emulated.writes, std::vector<std::string>{"*idn?"});

    emulated.writes.clear();
    // With this set, clearing does without the identification query, so nothing is written at all.
    scope.Visa().SkipIdentification = true;
    EXPECT_EQ(scope.Visa().Clear(), 0);
    EXPECT_TRUE(emulated.writes.empty());
    EXPECT_EQ(VisaResult(VI_ERROR_TMO), -2621);
    // A full buffer is a success status and not an error, so it counts as 0 like plain success.
    EXPECT_EQ(VisaResult(VI_SUCCESS_MAX_CNT), 0);
}

} // namespace
} // namespace vexa::test
