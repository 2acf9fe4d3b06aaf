#pragma once
// What the acquisition setup form "Darvo" shows and edits, without the
// form: the current parameter set, the time range, channel count and stop
// condition as shown (which the operator may have changed without applying
// them), the acquisition mode and the options (CardOptionsModel). The card
// library's exports read it; Qt Core only, so they run with no form created.
//
// Creating it creates the options model (which loads the options and time
// ranges and applies them to the card), loads parameter set 0, applies it
// and shows it. A form that shows it registers as its view: the model tells
// the view what changed, the form's controls call the model's handlers, and
// the three number fields follow the float spin edit's rules on either side
// (vexa::FloSpValue), read from the view where the form reads its controls.

#include "cardlib/CardOptionsModel.h"
#include "cardlib/TCSDParameters.h"
#include "widgets/FloSpValue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTCSPCCard;
struct TLifetimeSetupParams;

// The number fields of the setup form.
enum class SetupField { StopValue, StopChan, StopPage };

// The setup form as the model sees it.
class CardSetupView {
public:
    // Whether the form is on screen (only then does it hold values to read).
    virtual bool IsShown() const = 0;
    // The visible form's values into the current parameter set.
    virtual void ReadIntoSet() = 0;
    // Caption, lists, selections, check boxes and the time per channel.
    virtual void ShowState() = 0;
    // The stop controls' enabled states, units and decimals.
    virtual void ShowStopControls() = 0;
    // A field's number (range, decimals, value) into its control; the text
    // only when withText (a changed range alone leaves a typed text).
    virtual void ShowField(SetupField field, bool withText) = 0;
    // The control's text read as the field reads it (parsed, checked and
    // rewritten) into the model.
    virtual void ReadField(SetupField field) = 0;

protected:
    ~CardSetupView() = default;
};

class CardSetupModel {
public:
    // card must be ready and outlive the model. Registry, FRAM and card
    // errors go to the caller. Loads set 0: a stored stop text the card
    // cannot take is told ("Darvo Warning") and replaced by its default.
    CardSetupModel(TTCSPCCard& card, int32_t paramSetCount);
    ~CardSetupModel();
    CardSetupModel(const CardSetupModel&) = delete;
    CardSetupModel& operator=(const CardSetupModel&) = delete;

    // The form showing the model, or nullptr; it must unregister before it
    // goes. A new view is shown the model's state at once.
    void SetView(CardSetupView* view);

    TTCSPCCard& Card() const { return card_; }
    TCSDParameters& Params() { return params_; }
    CardOptionsModel& Options() { return *options_; }

    // "Darvo", or "Darvo TT Mode" in time-tag mode.
    QString Caption() const;
    bool TimeTagMode() const { return timeTag_; }

    // Time ranges as the setup list holds them (names as last reloaded) and
    // the list's selection (-1: none).
    const QStringList& TimeRangeNames() const { return rangeNames_; }
    int32_t TimeRangePosition() const { return timeRangePos_; }

    // The channel list: 64 x 2^i from the channel base (64, or 512 on
    // firmware older than 46) up to 4096, and its selection.
    QStringList ChannelTexts() const;
    int32_t ChannelEntry() const { return channelEntry_; }
    int32_t ChannelBase() const { return channelBase_; }
    // 0 when no channel entry is selected.
    int32_t ChannelCount() const;
    // ns, as last computed; 0 when no time range or channel count is chosen.
    double TimePerChannel() const { return timePerChannel_; }
    // "%.4g ns", or "???" without a time per channel, as last computed.
    const QString& TimePerChannelText() const { return timeCalText_; }

    // The stop-condition list (condition indices 0..3; "Peak Counts" is left
    // out in time-tag mode) and its selection (-1: none).
    const std::vector<int32_t>& StopConditions() const { return stopList_; }
    int32_t StopEntry() const { return stopEntry_; }
    // 0..3 by the selected entry (the first entry is selected when none is).
    int32_t CurrentStopCondition();
    // The selected entry's text; empty when none is selected.
    QString StopConditionText() const;
    // The stop text kept for each condition, and keeping one.
    const std::string& StopText(int32_t condition) const { return stopTexts_[condition]; }
    void KeepStopText(int32_t condition, const std::string& text);

    // The number fields as last read.
    const vexa::FloSpValue& Field(SetupField field) const;
    // A number the view's control took by itself (a spin step, leaving it).
    void TakeField(SetupField field, const vexa::FloSpValue& number);
    bool AtChan() const { return atChan_; }
    bool OnPage() const { return onPage_; }
    // Derived from the condition shown: what the stop controls allow.
    bool StopValueEnabled() const;
    bool AtChanEnabled() const;
    bool StopChanEnabled() const;
    bool OnPageEnabled() const;
    bool StopPageEnabled() const;
    // "counts", "seconds" or nothing.
    QString UnitsText() const;

    // The form's handlers.
    void ChooseTimeRange(int32_t position);
    void ChooseChannels(int32_t entry);
    void ChooseStopCondition(int32_t entry);
    void SetAtChan(bool on);
    void SetOnPage(bool on);

    // The visible form's values into the set and saved, then set `index`
    // loaded (damaged stop texts as at construction), applied and shown.
    void SelectParamSet(int32_t index);
    // The current set into what is shown; a condition the list lacks is
    // replaced, in the set and on the card, by the one shown.
    void ShowSet();
    void SaveSet() { params_.Save(); }
    // The current set into the card.
    void ApplySet();
    // The time-range list taken again from the options (after the options
    // form), the range in use selected, the time per channel recomputed.
    void ReloadTimeRanges();
    // Caption and stop-condition list of the acquisition mode. A set whose
    // condition the list lacks ("Peak Counts" in time-tag mode) takes the
    // condition shown, and so does the card.
    void SetAcqMode(bool timeTag);
    // Stop-page maximum from the page count.
    void SetStopPageMax(int32_t max);
    // The setup record for the host, from what is shown.
    void FillSetupParams(TLifetimeSetupParams& record, uint32_t pageCount);

private:
    vexa::FloSpValue& field(SetupField f);
    void readField(SetupField f);
    void showField(SetupField f, bool withText);
    void showState() const;
    void recalcTimePerChannel();
    void timeRangeChange();
    void channelsChange();
    void stopConditionChange();
    void updateStopControls();
    // A check box's state; a change updates the stop controls.
    void setFlag(bool& flag, bool on);
    // Makes the set, and the card, stop on the condition shown when the
    // list lacks the set's own (not saved).
    void applyShownStopCondition();
    // Loads set <index>; a stop text the card cannot take is told, with its
    // key and what it held, and its default stored in its place.
    void loadSet(int32_t index);

    TTCSPCCard& card_;
    std::unique_ptr<CardOptionsModel> options_;
    TCSDParameters params_;
    CardSetupView* view_ = nullptr;

    bool timeTag_ = false;
    QStringList rangeNames_;
    int32_t timeRangePos_ = -1;
    int32_t channelBase_ = 64;
    int32_t channelEntry_ = 0;
    double timePerChannel_ = 0;
    QString timeCalText_;
    std::vector<int32_t> stopList_ = {0, 1, 2, 3};
    int32_t stopEntry_ = 0;
    std::string stopTexts_[4];
    int32_t shownCondition_ = -1; // condition whose text the value field shows
    vexa::FloSpValue stopValue_{3, 0, 16777216, 10000};
    vexa::FloSpValue stopChan_{0, 0, 4095, 0};
    vexa::FloSpValue stopPage_{0, 0, 255, 0};
    bool atChan_ = true;
    bool onPage_ = true;
};
