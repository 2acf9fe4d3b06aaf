/*
 * Controls an oscilloscope by writing text commands, put together from the model's vocabulary, to
 * a VISA connection. A setter clears Status, checks the connection, sends its command and stores
 * the new value only once the write has succeeded. SetScopeType must come before channel set-ups
 * are read, since it builds the voltage list that decodes scale replies. Choosing a trigger
 * channel reads that channel's set-up to work out the limits to which SetTrigLevel later holds the
 * level.
 */
#include "hardware/QazScope.h"

#include "hardware/QazScopeUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa {

namespace {

constexpr size_t ReplyLength = 100;

std::string numberText(double v)
{
    char text[40];
    // Fifteen significant digits hide binary rounding, so 0.1 is sent as 0.1 and not with a tail
    // of stray digits.
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

bool parseNumber(const std::string& text, double& v)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    v = std::strtod(begin, &end);
    // No number at all is refused here, as are the infinities and NaN that strtod accepts.
    if (end == begin || !std::isfinite(v))
        return false;
    // Trailing blanks and carriage returns are allowed, but any other character refuses the text,
    // such as the unit in 0.2V. On refusal v may already be overwritten, so callers use it only
    // after true.
    while (*end == ' ' || *end == '\r')
        ++end;
    return *end == '\0';
}

} // namespace

ScopeVocabulary SetupTDS3012()
{
    return ScopeVocabulary{};
}

ScopeVocabulary SetupTDS3052()
{
    ScopeVocabulary v;
    // The only value in which this model's vocabulary differs from the default one.
    v.TimeListStartS = 1e-9;
    return v;
}

TqazScope::TqazScope() : visa_(std::make_unique<TVisaAPI>()) {}

void TqazScope::SetScopeType(TScopeModel model)
{
    // The vocabulary must be replaced before the lists are built, because the time list starts at
    // its TimeListStartS. Nothing is sent to the instrument here.
    vocabulary_ = model == TScopeModel::smTDS3052 ? SetupTDS3052() : SetupTDS3012();
    model_ = model;
    BuildScales();
}

void TqazScope::BuildScales()
{
    BuildScaleList(TimeList, "1-2-4", "s", 10, vocabulary_.TimeListStartS);
    BuildScaleList(VoltsList, "1-2-5", "V", 10, 0.001);
}

bool TqazScope::begin()
{
    // Clearing Status here makes it describe the latest call only; LastResult keeps its old value
    // until something is sent.
    Status = ScopeOk;
    if (!visa_->Connected()) {
        Status = NoConnection;
        return false;
    }
    return true;
}

bool TqazScope::send(const std::string& command, int32_t failure)
{
    // LastResult holds the connection's own answer, while Status tells which kind of command
    // failed.
    LastResult = visa_->Write(command);
    if (LastResult != 0) {
        Status = failure;
        return false;
    }
    return true;
}

std::string TqazScope::channelName(int channel) const
{
    // The model's input count limits channels 1 to 4 only. With two inputs, channel 3 has no name
    // but the external channels 5 and 6 keep theirs.
    if (channel < 1 || channel > 6 || (channel <= 4 && channel > vocabulary_.Channels))
        return "";
    return vocabulary_.ChannelNames[static_cast<size_t>(channel - 1)];
}

void TqazScope::SetDataChan(TChannel ch)
{
    if (!begin())
        return;
    // TChannel counts from 0, the channel names from 1.
    const int n = static_cast<int>(ch) + 1;
    // Waveform data comes from the four inputs only.
    const std::string name = n <= 4 ? channelName(n) : "";
    if (name.empty()) {
        Status = ChannelNotAvailable;
        return;
    }
    if (!send(vocabulary_.DataSource + " " + name, DataSourceFailed))
        return;
    // If this second command fails, the instrument already has the new data source while dataChan_
    // still names the old one.
    if (!send(vocabulary_.ChannelSelect + name + " " + vocabulary_.On, ChannelDisplayFailed))
        return;
    dataChan_ = ch;
    TChannelSetup record;
    // The record itself is dropped. The read is made to refresh the stored set-up and to bring an
    // unlisted voltage scale onto a listed step. Its failure is reported as ScaleLookupFailed,
    // with dataChan_ already changed.
    ReadChannelSetup(n, record);
    if (Status != ScopeOk)
        Status = ScaleLookupFailed;
}

void TqazScope::SetDelayState(bool on)
{
    // The chained conditions stop at the first failure, so the stored state changes only after a
    // successful write; the setters below rely on the same order.
    if (begin() && send(vocabulary_.DelayState + " " + (on ? vocabulary_.On : vocabulary_.Off), DelayStateFailed))
        delayState_ = on;
}

void TqazScope::SetLockedPanel(bool locked)
{
    if (begin() && send(vocabulary_.Lock + " " + (locked ? vocabulary_.On : vocabulary_.Off), PanelLockFailed))
        lockedPanel_ = locked;
}

void TqazScope::SetScopeRun(bool run)
{
    if (begin() && send(vocabulary_.AcqState + " " + (run ? vocabulary_.On : vocabulary_.Off), RunStateFailed))
        scopeRun_ = run;
}

bool TqazScope::ScopeRun()
{
    if (!begin())
        return false;
    // The comparison with On can succeed only when Query cuts this buffer down to the text
    // received.
    std::string reply(ReplyLength, '\0');
    LastResult = visa_->Query(vocabulary_.AcqState + "?", reply);
    if (LastResult != 0) {
        // False also means a stopped instrument, so callers must look at Status to tell the two
        // apart.
        Status = RunStateQueryFailed;
        return false;
    }
    return reply == vocabulary_.On;
}

void TqazScope::SetDelayTime(double seconds)
{
    if (begin() && send(vocabulary_.DelayTime + " " + numberText(seconds), DelayTimeFailed))
        delayTime_ = seconds;
}

void TqazScope::SetRecordLength(int32_t n)
{
    if (begin() && send(vocabulary_.RecordLength + " " + std::to_string(n), RecordLengthFailed))
        recordLength_ = n;
}

void TqazScope::SetTrigPosition(double percent)
{
    if (!begin())
        return;
    // Written as a negated range test so that NaN is refused as well.
    if (!(percent >= 0 && percent <= 100)) {
        Status = TriggerPositionOutOfRange;
        return;
    }
    if (send(vocabulary_.TriggerPosition + " " + numberText(percent), TriggerPositionFailed))
        trigPosition_ = percent;
}

void TqazScope::SetScopeAvg(int32_t n)
{
    if (!begin())
        return;
    if (n < 0 || n > vocabulary_.MaxAveragingExponent) {
        Status = AveragesOutOfRange;
        return;
    }
    // The setting is an exponent: 3 asks for 8 averages, and 3 is what gets stored.
    if (send(vocabulary_.Averages + " " + std::to_string(IntPow(2, n)), AveragesFailed))
        scopeAvg_ = n;
}

void TqazScope::SetScopeMode(TAcqMode mode)
{
    const auto i = static_cast<size_t>(mode);
    if (begin() && send(vocabulary_.AcqMode + " " + vocabulary_.AcqModes.at(i), AcqModeFailed))
        scopeMode_ = mode;
}

void TqazScope::SetStopMethod(TAcqStop method)
{
    const auto i = static_cast<size_t>(method);
    if (begin() && send(vocabulary_.StopAfter + " " + vocabulary_.StopMethods.at(i), StopMethodFailed))
        stopMethod_ = method;
}

void TqazScope::SetTrigSlope(TTrigSlope slope)
{
    if (!begin())
        return;
    const auto i = static_cast<size_t>(slope);
    if (i >= vocabulary_.Slopes.size()) {
        Status = SlopeOutOfRange;
        return;
    }
    if (send(vocabulary_.TriggerSlope + " " + vocabulary_.Slopes[i], TriggerSlopeFailed))
        trigSlope_ = slope;
}

void TqazScope::SetTrigChan(TChannel ch)
{
    if (!begin())
        return;
    // Unlike the data source, the trigger may also be one of the two external inputs.
    const std::string name = channelName(static_cast<int>(ch) + 1);
    if (name.empty()) {
        Status = ChannelNotAvailable;
        return;
    }
    if (!send(vocabulary_.TriggerSource + " " + name, TriggerSourceFailed))
        return;
    trigChan_ = ch;
    // The old limits belong to the previous channel. If the new ones cannot be read, Status
    // reports it although the trigger source has already changed.
    UpdateTriggerLimits(static_cast<int>(ch));
}

void TqazScope::SetTrigLevel(double volts)
{
    if (!begin())
        return;
    // std::clamp needs its lower bound not to exceed the upper, which the inner max ensures. A
    // level outside the limits is moved to the nearest one without an error.
    const double level = std::clamp(volts, TrigLevelLower, std::max(TrigLevelLower, TrigLevelUpper));
    if (send(vocabulary_.TriggerLevel + " " + numberText(level), TriggerLevelFailed))
        trigLevel_ = level;
}

void TqazScope::ReadChannelSetup(int channel, TChannelSetup& record)
{
    const bool known = channel >= 1 && channel <= 6;
    // Starting from the stored record gives the caller the last known values when the channel
    // cannot be read.
    record = known ? channels_[static_cast<size_t>(channel - 1)] : TChannelSetup{};
    Status = ScopeOk;
    const std::string name = channelName(channel);
    if (name.empty()) {
        Status = ChannelNotAvailable;
        return;
    }
    if (!visa_->Connected()) {
        Status = NoConnection;
        return;
    }
    if (channel >= 5) {
        // The external inputs have a fixed set-up.
        record = TChannelSetup{1, 0, 0, 0, 0};
        channels_[static_cast<size_t>(channel - 1)] = record;
        return;
    }
    LastResult = visa_->Clear();
    std::string reply;
    auto query = [&](const std::string& suffix) {
        // After the first failure the remaining queries are not sent, so Status keeps the code of
        // that failure.
        if (Status != ScopeOk || LastResult != 0)
            return false;
        // The same string serves each query, so it is brought back to full length every time.
        reply.assign(ReplyLength, '\0');
        LastResult = visa_->Query(name + suffix + "?", reply);
        if (LastResult != 0)
            Status = ChannelQueryFailed;
        return LastResult == 0;
    };
    if (query(vocabulary_.ImpedanceSuffix)) {
        if (reply == vocabulary_.Impedances[0])
            record.Impedance = 0;
        else if (reply == vocabulary_.Impedances[1])
            record.Impedance = 1;
        else
            Status = ChannelReplyNotUnderstood;
    }
    if (query(vocabulary_.InvertSuffix)) {
        if (reply == vocabulary_.Off || reply == vocabulary_.On)
            record.Inverted = reply == vocabulary_.On ? 1 : 0;
        else
            Status = ChannelReplyNotUnderstood;
    }
    if (query(vocabulary_.ScaleSuffix)) {
        // A scale between two listed steps is not just rounded in the record: SetNearestVoltScale
        // writes the chosen step to the instrument, so this read can change its setting.
        int index = IndexOfScale(VoltsList, reply, "V");
        if (index < 0)
            index = SetNearestVoltScale(reply, name);
        if (index < 0)
            Status = ChannelReplyNotUnderstood;
        else
            record.ScaleIndex = index;
    }
    double v = 0;
    if (query(vocabulary_.OffsetSuffix)) {
        if (parseNumber(reply, v))
            record.Offset = v;
        else
            Status = ChannelReplyNotUnderstood;
    }
    if (query(vocabulary_.PositionSuffix)) {
        if (parseNumber(reply, v))
            record.Position = v;
        else
            Status = ChannelReplyNotUnderstood;
    }
    // A negative Status discards the fields read so far and returns the stored record whole;
    // otherwise the new record replaces it.
    if (Status < 0)
        record = channels_[static_cast<size_t>(channel - 1)];
    else
        channels_[static_cast<size_t>(channel - 1)] = record;
}

int TqazScope::SetNearestVoltScale(const std::string& reply, const std::string& channelName)
{
    double v = 0;
    if (VoltsList.empty() || !parseNumber(reply, v))
        return -1;
    const double lo = ScaleValue(VoltsList.front());
    const double hi = ScaleValue(VoltsList.back());
    // A scale beyond either end of the list is refused, not moved to the end.
    if (v < lo || v > hi)
        return -1;
    size_t chosen = 0;
    // Relies on the list rising. Between steps of 0.2 and 0.5, a reply of 0.3 picks 0.2 and a
    // reply of 0.4 picks 0.5.
    for (size_t i = 1; i < VoltsList.size(); ++i) {
        if (ScaleValue(VoltsList[i]) >= v) {
            chosen = i;
            // The lower neighbour only when strictly nearer: a tie takes the upper.
            if (v - ScaleValue(VoltsList[i - 1]) < ScaleValue(VoltsList[i]) - v)
                chosen = i - 1;
            break;
        }
    }
    if (!visa_->Connected())
        return -1;
    LastResult = visa_->Write(channelName + vocabulary_.ScaleSuffix + ScaleToNumber(VoltsList[chosen]));
    // The index counts only if the instrument took the new scale; otherwise the record would
    // disagree with it.
    return LastResult == 0 ? static_cast<int>(chosen) : -1;
}

void TqazScope::UpdateTriggerLimits(int channel)
{
    // The channel counts from 0 here but from 1 in ReadChannelSetup, hence the added 1.
    if (channel >= 0 && channel <= 3) {
        TChannelSetup record;
        ReadChannelSetup(channel + 1, record);
        // A negative index becomes a huge unsigned one, so the single size check below catches it
        // too.
        const size_t index = static_cast<size_t>(record.ScaleIndex);
        if (Status != ScopeOk || index >= VoltsList.size()) {
            // With both limits at 0, SetTrigLevel sends 0 whatever level is asked for.
            TrigLevelLower = TrigLevelUpper = 0;
            Status = TriggerSetupFailed;
            return;
        }
        const double s = ScaleValue(VoltsList[index]);
        // The voltage at the screen's centre: with a scale of 0.5, offset 0 and position 1 it is
        // -0.5. If VerticalDivisions were 4, the limits would be 1.5 and -2.5.
        const double b = record.Offset - record.Position * s;
        TrigLevelUpper = b + vocabulary_.VerticalDivisions * s;
        TrigLevelLower = b - vocabulary_.VerticalDivisions * s;
    } else if (channel == 4 || channel == 5) {
        // Channel 5 is the second external input, with ten times the range of the first.
        const double range = vocabulary_.ExternalTriggerRangeV * (channel == 5 ? 10 : 1);
        TrigLevelUpper = range;
        TrigLevelLower = -range;
    } else {
        TrigLevelLower = TrigLevelUpper = 0;
        Status = ChannelNotAvailable;
    }
}

} // namespace vexa
