#include "cardlib/TCSDParameters.h"

#include "cardlib/CardOptionsModel.h"
#include "cardlib/CardSettingsKeys.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/Exceptions.h"
#include "platform/TRegIniQAZ.h"

#include <algorithm>

namespace {

std::string setKey(const std::string& root, int32_t index)
{
    return root + "\\SDParamSet" + std::to_string(index);
}

const char* const StopValueNames[4] = {"StopCond0", "StopCond1", "StopCond2", "StopCond3"};
// A set never stored stops after a short decay: 10 s, or 10000 counts in
// the peak channel. A stop at no time or no counts is no stop the set-up
// form accepts, and its edit's own start value is hours.
const char* const StopValueDefaults[4] = {"10000", "10", "0", "0"};

} // namespace

void TCSDParametersBase::read(TRegIniQAZ& reg, int32_t divIndex, std::vector<DamagedStopText>& damaged)
{
    TimeRangeIndex = reg.ReadInteger("", "TimeRangeIndex", 0);
    NumChansDivIndex = std::clamp<int32_t>(divIndex, 0, 6);
    for (int i = 0; i < 4; ++i) {
        // Each of the four may be shown, run and saved: none that the card
        // cannot take stays in the set, nor one stored as another type of
        // value (a number written by hand or by another tool).
        std::optional<std::string> stored = reg.StoredString("StopValues", StopValueNames[i], StopValueDefaults[i]);
        std::string text = stored.value_or(std::string());
        std::string reason = stored ? cardlib::stopTextFault(text) : "it is not stored as a text";
        if (!reason.empty()) {
            damaged.push_back({reg.SectionPath("StopValues"), StopValueNames[i], std::move(reason),
                               StopValueDefaults[i]});
            text = StopValueDefaults[i];
        }
        Stop.stopTexts[i] = text;
    }
    Stop.conditionIndex = reg.ReadInteger("", "StopConditionIndex", StopTime);
    // The condition picks one of four texts: an index from a damaged key
    // takes the default condition rather than a text that does not exist.
    if (Stop.conditionIndex < 0 || Stop.conditionIndex > 3)
        Stop.conditionIndex = StopTime;
    Stop.stopChan = reg.ReadInteger("", "StopChan", 0);
    Stop.stopPage = reg.ReadInteger("", "StopPage", 0);
    Stop.stopAtChan = reg.ReadBool("", "StoppingAtChan", false);
    Stop.stopOnPage = reg.ReadBool("", "StoppingAPage", false);
    Stop.stopValue = static_cast<float>(cardlib::stopTextValue(Stop.stopTexts[Stop.conditionIndex]));
}

namespace {

void raiseFirst(const std::vector<DamagedStopText>& damaged)
{
    if (!damaged.empty())
        throw vexa::Exception(damaged.front().reason);
}

} // namespace

void TCSDParametersBase::Load(int32_t index)
{
    // Read into a copy: a set that cannot be taken leaves this one as it was.
    TCSDParametersBase set(*this);
    std::vector<DamagedStopText> damaged;
    set.load(index, damaged, true);
    *this = set;
}

void TCSDParametersBase::Load(int32_t index, std::vector<DamagedStopText>& damaged)
{
    load(index, damaged, false);
}

void TCSDParametersBase::load(int32_t index, std::vector<DamagedStopText>& damaged, bool raise)
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, setKey(cardlib::RootKey, index));
    const bool existed = reg.KeyExisted();
    if (existed)
        read(reg, reg.ReadInteger("", "NumChansDivIndex", 0), damaged);
    else
        importOld(index, damaged);
    if (raise)
        raiseFirst(damaged);
    CurrentIndex = index;
    if (!existed)
        Save();
}

void TCSDParametersBase::ImportOld(int32_t index)
{
    TCSDParametersBase set(*this);
    std::vector<DamagedStopText> damaged;
    set.importOld(index, damaged);
    raiseFirst(damaged);
    *this = set;
}

void TCSDParametersBase::importOld(int32_t index, std::vector<DamagedStopText>& damaged)
{
    TRegIniQAZ reg(setKey(cardlib::OldRootKey, index));
    read(reg, 3 - reg.ReadInteger("", "NumChansIndex", 0), damaged);
}

void TCSDParametersBase::Save()
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, setKey(cardlib::RootKey, CurrentIndex));
    reg.WriteInteger("", "TimeRangeIndex", TimeRangeIndex);
    reg.WriteInteger("", "NumChansDivIndex", NumChansDivIndex);
    for (int i = 0; i < 4; ++i)
        if (!Stop.stopTexts[i].empty())
            reg.WriteString("StopValues", StopValueNames[i], Stop.stopTexts[i]);
    reg.WriteInteger("", "StopConditionIndex", Stop.conditionIndex);
    reg.WriteInteger("", "StopChan", Stop.stopChan);
    reg.WriteInteger("", "StopPage", Stop.stopPage);
    reg.WriteBool("", "StoppingAtChan", Stop.stopAtChan != 0);
    reg.WriteBool("", "StoppingAPage", Stop.stopOnPage != 0);
}

void TCSDParameters::Apply(TTCSPCCard& card, CardOptionsModel& options)
{
    // Older firmware offers 512 channels at least: the card must record
    // with the channel count the setup form shows and reports.
    const int32_t maxDivIndex = card.Firmware() < 46 ? 3 : 6;
    card.SetChannelDivider(std::min(NumChansDivIndex, maxDivIndex));
    card.SetStopCondition(Stop);
    if (TimeRangeIndex >= 0)
        options.SelectTimeRange(TimeRangeIndex);
}
