/*
 * Turns a stored parameter set into the choices of a set-up form and into settings on the card. A
 * set is loaded, applied to the card together with the options model, and shown last, because
 * showing may replace a stop condition that the current mode does not list and then corrects the
 * card. The stop conditions share one value field: stopTexts_ keeps a text for each, and
 * shownCondition_ tells whose text the field holds, -1 for none. Without a view the model's own
 * field values count.
 */
#include "cardlib/CardSetupModel.h"

#include "cardlib/CardSettingsKeys.h"
#include "cardlib/LifetimeRecords.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t StopPeak = StopPeakCounts, StopSeconds = StopTime;

// A list selection as a list keeps one: a position outside the list
// selects nothing.
int32_t listPosition(int64_t position, size_t count)
{
    // The 64-bit parameter lets ShowSet subtract an extreme stored index without overflow before
    // this test.
    return position >= 0 && position < static_cast<int64_t>(count) ? int32_t(position) : -1;
}

std::string latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace

CardSetupModel::CardSetupModel(TTCSPCCard& card, int32_t paramSetCount)
    : card_(card), params_(paramSetCount)
{
    // Older firmware records 512 channels at least.
    if (card_.Firmware() < 46)
        channelBase_ = 512;
    options_ = std::make_unique<CardOptionsModel>(card_);
    rangeNames_ = options_->TimeRangeNames();
    timeRangePos_ = listPosition(options_->CurrentTimeRange(), size_t(rangeNames_.size()));
    // The set is applied before ShowSet, whose applyShownStopCondition may send the card another
    // stop condition; applied afterwards, the set would not have reached the card first.
    loadSet(0);
    params_.Apply(card_, *options_);
    ShowSet();
}

CardSetupModel::~CardSetupModel() = default;

void CardSetupModel::SetView(CardSetupView* view)
{
    view_ = view;
    if (!view_)
        return;
    view_->ShowState();
    view_->ShowStopControls();
    for (SetupField f : {SetupField::StopValue, SetupField::StopChan, SetupField::StopPage})
        view_->ShowField(f, true);
}

void CardSetupModel::showState() const
{
    if (view_)
        view_->ShowState();
}

vexa::FloSpValue& CardSetupModel::field(SetupField f)
{
    switch (f) {
    case SetupField::StopValue:
        return stopValue_;
    case SetupField::StopChan:
        return stopChan_;
    // StopPage leaves the switch, so that the function ends in a return whatever the value.
    case SetupField::StopPage:
        break;
    }
    return stopPage_;
}

const vexa::FloSpValue& CardSetupModel::Field(SetupField f) const
{
    // The cast only reuses the switch above; nothing is written, and the caller gets a const
    // reference.
    return const_cast<CardSetupModel*>(this)->field(f);
}

void CardSetupModel::TakeField(SetupField f, const vexa::FloSpValue& number)
{
    // Replaces the whole FloSpValue, not only its number.
    field(f) = number;
}

void CardSetupModel::readField(SetupField f)
{
    if (view_)
        view_->ReadField(f);
}

void CardSetupModel::showField(SetupField f, bool withText)
{
    if (view_)
        view_->ShowField(f, withText);
}

QString CardSetupModel::Caption() const
{
    return timeTag_ ? QStringLiteral("Darvo TT Mode") : QStringLiteral("Darvo");
}

QStringList CardSetupModel::ChannelTexts() const
{
    QStringList texts;
    // A base of 512 lists 512, 1024, 2048 and 4096. ShowSet relies on this rising order to turn a
    // divider index into an entry.
    for (int32_t channels = channelBase_; channels <= 4096; channels *= 2)
        texts << QString::number(channels);
    return texts;
}

int32_t CardSetupModel::ChannelCount() const
{
    // Entry 2 on a base of 512 gives 4 * 512 = 2048. nearbyint keeps a power that comes out just
    // below a whole number from being cut to the one beneath.
    return channelEntry_ < 0
               ? 0
               : static_cast<int32_t>(std::nearbyint(std::pow(2.0, channelEntry_))) * channelBase_;
}

void CardSetupModel::recalcTimePerChannel()
{
    const int32_t channels = ChannelCount();
    const auto& ranges = options_->TimeRanges();
    if (channels > 0 && timeRangePos_ >= 0 && timeRangePos_ < static_cast<int32_t>(ranges.size())) {
        // The calibration is for 1024 channels and is scaled to the count chosen: a 50 ns range at
        // 4096 channels gives 50 / 4096, shown as "0.01221 ns".
        timePerChannel_ = ranges[size_t(timeRangePos_)]->Record.tacCalibration * 1024 / channels;
        char text[48];
        std::snprintf(text, sizeof text, "%.4g ns", timePerChannel_);
        timeCalText_ = QString::fromLatin1(text);
    } else {
        timePerChannel_ = 0;
        timeCalText_ = QStringLiteral("???");
    }
}

int32_t CardSetupModel::CurrentStopCondition()
{
    // Asking for the condition can change the selection: with none, the first entry is taken and
    // the view told.
    if (stopEntry_ < 0 && !stopList_.empty()) {
        stopEntry_ = 0;
        showState();
    }
    return stopEntry_ >= 0 && stopEntry_ < static_cast<int32_t>(stopList_.size())
               ? stopList_[size_t(stopEntry_)]
               : StopManual;
}

QString CardSetupModel::StopConditionText() const
{
    // The name is looked up through stopList_, because an entry's position and its condition
    // number differ once Peak Counts is off the list.
    return stopEntry_ >= 0 && stopEntry_ < static_cast<int32_t>(stopList_.size())
               ? QString::fromLatin1(cardlib::StopConditionNames[stopList_[size_t(stopEntry_)]])
               : QString();
}

void CardSetupModel::KeepStopText(int32_t condition, const std::string& text)
{
    // condition is used as an index and must be 0 to 3. The field then counts as holding this
    // condition's text, so the next change of condition stores the field's text here.
    stopTexts_[condition] = text;
    shownCondition_ = condition;
}

namespace {

// The condition the stop list shows; Manual when nothing is selected.
int32_t shownCondition(const std::vector<int32_t>& list, int32_t entry)
{
    // Unlike CurrentStopCondition this leaves the selection alone, so the const queries below can
    // use it.
    return entry >= 0 && entry < static_cast<int32_t>(list.size()) ? list[size_t(entry)] : StopManual;
}

} // namespace

bool CardSetupModel::StopValueEnabled() const
{
    const int32_t c = shownCondition(stopList_, stopEntry_);
    return c != StopManual && c != StopExternal;
}

bool CardSetupModel::AtChanEnabled() const
{
    return shownCondition(stopList_, stopEntry_) == StopPeak;
}

bool CardSetupModel::StopChanEnabled() const
{
    return AtChanEnabled() && atChan_;
}

bool CardSetupModel::OnPageEnabled() const
{
    return AtChanEnabled();
}

bool CardSetupModel::StopPageEnabled() const
{
    return OnPageEnabled() && onPage_ && stopPage_.MaxValue() > 0;
}

QString CardSetupModel::UnitsText() const
{
    const int32_t c = shownCondition(stopList_, stopEntry_);
    return c == StopPeak ? QStringLiteral("counts")
                         : c == StopSeconds ? QStringLiteral("seconds") : QString();
}

void CardSetupModel::timeRangeChange()
{
    recalcTimePerChannel();
    // Records the position only; the card is not touched here.
    options_->SetCurrentTimeRange(timeRangePos_);
}

void CardSetupModel::channelsChange()
{
    recalcTimePerChannel();
    // Channels count from 0: 1024 channels allow a stop channel up to 1023.
    showField(SetupField::StopChan, stopChan_.SetMaxValue(ChannelCount() - 1));
}

void CardSetupModel::updateStopControls()
{
    const int32_t condition = CurrentStopCondition();
    stopValue_.SetDecPlaces(condition == StopSeconds ? 3 : 0);
    // A stop at no time or no counts gives an empty decay: the least stop
    // is one unit of the last decimal shown.
    stopValue_.SetMinValue(condition == StopSeconds ? 0.001 : condition == StopPeak ? 1 : 0);
    // A stop page needs a second page to stop on.
    if (condition == StopPeak && onPage_ && !(stopPage_.MaxValue() > 0)) {
        stopPage_.SetValue(0);
        showField(SetupField::StopPage, true);
    }
    if (view_)
        view_->ShowStopControls();
}

void CardSetupModel::stopConditionChange()
{
    // The value typed stays with the condition it was typed for.
    if (shownCondition_ >= 0) {
        // Fetches what the view's control holds before the field is given to the next condition.
        readField(SetupField::StopValue);
        stopTexts_[shownCondition_] = latin1(stopValue_.Text());
    }
    // Sets the decimals and minimum of the new condition before its text is read. Going from Time
    // with "2.5" to Peak Counts with "1000" stores "2.5" under index 1 and then shows "1000".
    updateStopControls();
    const int32_t condition = CurrentStopCondition();
    stopValue_.ReadText(QString::fromLatin1(stopTexts_[condition].c_str()));
    showField(SetupField::StopValue, true);
    shownCondition_ = condition;
}

void CardSetupModel::ChooseTimeRange(int32_t position)
{
    timeRangePos_ = position;
    timeRangeChange();
    showState();
}

void CardSetupModel::ChooseChannels(int32_t entry)
{
    channelEntry_ = entry;
    channelsChange();
    showState();
}

void CardSetupModel::ChooseStopCondition(int32_t entry)
{
    stopEntry_ = entry;
    stopConditionChange();
    showState();
}

void CardSetupModel::setFlag(bool& flag, bool on)
{
    // A control that reports back the state it was just given causes no second update.
    if (flag == on)
        return;
    flag = on;
    updateStopControls();
    showState();
}

void CardSetupModel::SetAtChan(bool on)
{
    setFlag(atChan_, on);
}

void CardSetupModel::SetOnPage(bool on)
{
    setFlag(onPage_, on);
}

void CardSetupModel::ShowSet()
{
    const TCSDParameters& set = params_;
    timeRangePos_ = listPosition(set.TimeRangeIndex, size_t(rangeNames_.size()));
    const int32_t entries = static_cast<int32_t>(ChannelTexts().size());
    // The divider index counts down from the most channels: with four entries, 0 gives entry 3
    // (4096) and 3 gives entry 0. Larger indexes take entry 0, negative ones select nothing.
    channelEntry_ = set.NumChansDivIndex < entries
                        ? listPosition(entries - int64_t(set.NumChansDivIndex) - 1, size_t(entries))
                        : 0;
    // The channel change without applying anything: the set is half shown.
    channelsChange();

    const int32_t condition = set.Stop.conditionIndex;
    if (condition >= 0 && condition <= 3) {
        const auto it = std::find(stopList_.begin(), stopList_.end(), condition);
        // A condition the list lacks selects nothing here; CurrentStopCondition then settles on
        // the first entry.
        stopEntry_ = it == stopList_.end() ? -1 : int32_t(it - stopList_.begin());
    } else {
        stopEntry_ = stopList_.empty() ? -1 : 0;
    }
    for (int i = 0; i < 4; ++i)
        stopTexts_[i] = set.Stop.stopTexts[i];
    stopChan_.SetValue(set.Stop.stopChan);
    showField(SetupField::StopChan, true);
    stopPage_.SetValue(set.Stop.stopPage);
    showField(SetupField::StopPage, true);
    SetAtChan(set.Stop.stopAtChan != 0);
    SetOnPage(set.Stop.stopOnPage != 0);
    // The value field still belongs to the set shown before. -1 keeps stopConditionChange from
    // storing its text over the texts just loaded.
    shownCondition_ = -1;
    stopConditionChange();
    applyShownStopCondition();
    showState();
}

void CardSetupModel::applyShownStopCondition()
{
    // Time-tag mode lists no "Peak Counts": a set stopping on peak counts
    // shows the first condition listed, and the card must stop on that one
    // too, or a time-tagged run never ends.
    TStopRecord& stop = params_.Stop;
    const int32_t shown = CurrentStopCondition();
    if (stop.conditionIndex == shown)
        return;
    // stopConditionChange must have run before this, so that the field holds the value of the
    // condition shown. The set changes in memory and on the card, but is not saved here.
    stop.conditionIndex = shown;
    readField(SetupField::StopValue);
    stop.stopValue = static_cast<float>(stopValue_.Value());
    card_.SetStopCondition(stop);
}

void CardSetupModel::SelectParamSet(int32_t index)
{
    // Edits in a visible form are saved to the old set before params_ is loaded anew; otherwise
    // they would be lost. The controls of a hidden form are not read.
    if (view_ && view_->IsShown()) {
        view_->ReadIntoSet();
        params_.Save();
    }
    loadSet(index);
    params_.Apply(card_, *options_);
    ShowSet();
}

void CardSetupModel::loadSet(int32_t index)
{
    std::vector<DamagedStopText> damaged;
    params_.Load(index, damaged);
    if (damaged.empty())
        return;
    QString text;
    for (const DamagedStopText& d : damaged) {
        // All damaged texts of a set share one message, with a blank line between them.
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("The stored stop value \"%1\" below %2 could not be taken: %3.\n"
                               "Its default, %4, is used and stored in its place.")
                    .arg(QString::fromLatin1(d.name.c_str()), QString::fromLatin1(d.key.c_str()),
                         QString::fromLatin1(d.reason.c_str()), QString::fromLatin1(d.taken.c_str()));
    }
    // Stored, so that the operator is told once; the set-up form takes
    // the value meant.
    params_.Save();
    // Texts of its own, not literals in this library's image: whoever keeps
    // the message may keep it past the library's unloading.
    vexa::messageBox(text, QString::fromLatin1("Darvo Warning"), vexa::MsgIcon::Warning);
}

void CardSetupModel::ApplySet()
{
    params_.Apply(card_, *options_);
}

void CardSetupModel::ReloadTimeRanges()
{
    rangeNames_ = options_->TimeRangeNames();
    // Adding or deleting ranges can move the one in use, so the position is fetched again along
    // with the names.
    timeRangePos_ = listPosition(options_->CurrentTimeRange(), size_t(rangeNames_.size()));
    recalcTimePerChannel();
    showState();
}

void CardSetupModel::SetAcqMode(bool timeTag)
{
    if (shownCondition_ >= 0) {
        // The text is stored while shownCondition_ still names the condition it was typed for.
        readField(SetupField::StopValue);
        stopTexts_[shownCondition_] = latin1(stopValue_.Text());
    }
    // Keeps stopConditionChange from storing the field a second time, after the list has changed.
    shownCondition_ = -1;
    timeTag_ = timeTag;
    const auto peak = std::find(stopList_.begin(), stopList_.end(), StopPeak);
    if (timeTag && peak != stopList_.end()) {
        // As a list does when an entry goes: the selection stays on its
        // entry, or moves to the one now in the removed entry's place.
        const int32_t removed = int32_t(peak - stopList_.begin());
        stopList_.erase(peak);
        // With conditions 0, 1, 2, 3 listed, a selected entry 0 stays 0 and now means Time, while
        // entry 2 becomes 1 and still means Manual. If the list ends up empty, the result is -1.
        if (stopEntry_ == removed)
            stopEntry_ = std::min(removed, int32_t(stopList_.size()) - 1);
        else if (stopEntry_ > removed)
            --stopEntry_;
    } else if (!timeTag && peak == stopList_.end()) {
        stopList_.insert(stopList_.begin(), StopPeak);
        // The entries move up by one, so the selection stays on its condition; Peak Counts is not
        // selected again by itself.
        if (stopEntry_ >= 0)
            ++stopEntry_;
    }
    stopConditionChange();
    applyShownStopCondition();
    showState();
}

void CardSetupModel::SetStopPageMax(int32_t max)
{
    // The new maximum has to be in place before updateStopControls, which sets the page to 0 when
    // a stop on a page is asked for but the maximum is 0.
    showField(SetupField::StopPage, stopPage_.SetMaxValue(max));
    updateStopControls();
    showState();
}

void CardSetupModel::FillSetupParams(TLifetimeSetupParams& record, uint32_t pageCount)
{
    // Clears the ends of the text fields as well; the record must stay plain data for this.
    std::memset(&record, 0, sizeof record);
    record.ChannelsPerPage = static_cast<uint32_t>(ChannelCount());
    record.PageCount = pageCount;
    record.Reserved = 0;
    // 0 when no valid time range or channel count is selected.
    record.TimePerChannelNs = static_cast<float>(timePerChannel_);
    readField(SetupField::StopValue);
    record.StopValue = static_cast<float>(stopValue_.Value());
    // The texts below come from what the options page shows, which may be another range or an
    // unsaved TAC setting. Selecting the range in use first makes them match it; the page's
    // selection moves as a side effect.
    options_->SelectCurrentTimeRange();
    cardlib::copyText(record.TACSetting, sizeof record.TACSetting, options_->TACSettingText());
    // The delay list shows bare numbers of ns; the record carries the unit, as
    // the TAC text does, so that a decay's properties can name it.
    const QString delay = options_->DelayText();
    // An empty delay text stays empty instead of becoming a bare unit; "15.0" becomes "15.0 ns".
    cardlib::copyText(record.DelayText, sizeof record.DelayText,
                      delay.isEmpty() ? delay : delay + QStringLiteral(" ns"));
    cardlib::copyText(record.StopCondition, sizeof record.StopCondition, StopConditionText());
}
