#pragma once
// What the options form "Darvo Options" shows and edits, without the form:
// the card options, the time ranges and the one in use, the time range and
// delay that the form's time-range page shows, the running delay sums and
// the FRAM layout version. Qt Core only: the card library's exports run on
// it with no form created.
//
// Creating it loads the options (registry and FRAM) and applies them to the
// card, loads or creates the time ranges and brings an old FRAM layout up to
// date. A form that shows it registers as its view; the model tells the view
// what to show, and the form moves the values of its own controls into the
// options and ranges (ReadFromForm) when the operator confirms them.

#include "cardlib/CardSettingsKeys.h"
#include "cardlib/TOptionsParameters.h"
#include "cardlib/TTimeRangeObject.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TTCSPCCard;

// The options form as the model sees it.
class CardOptionsView {
public:
    // The options into the form's controls (their ShowInForm).
    virtual void ShowInForm(const TOptionsParameters& options) = 0;
    // A time range into the time-range page's controls (its ShowInForm).
    virtual void ShowInForm(const TTimeRangeObject& range) = 0;
    // Lists, selections and the Save and Delete buttons, from the model.
    virtual void ShowState() = 0;
    virtual void RebuildCardInfo() = 0;

protected:
    ~CardOptionsView() = default;
};

class CardOptionsModel {
public:
    using Ranges = std::vector<std::unique_ptr<TTimeRangeObject>>;
    using DelaySumArray = std::array<float, cardlib::MaxDelayIndex + 1>;

    // card must be ready and outlive the model. Registry, FRAM and card
    // errors go to the caller.
    explicit CardOptionsModel(TTCSPCCard& card);
    ~CardOptionsModel();
    CardOptionsModel(const CardOptionsModel&) = delete;
    CardOptionsModel& operator=(const CardOptionsModel&) = delete;

    // The form showing the model, or nullptr; it must unregister before it
    // goes. A new view is shown the model's state at once.
    void SetView(CardOptionsView* view);

    TTCSPCCard& Card() const { return card_; }
    TOptionsParameters& Options() { return options_; }
    const TOptionsParameters& Options() const { return options_; }
    const Ranges& TimeRanges() const { return ranges_; }
    QStringList TimeRangeNames() const;
    // FRAM layout version as found (0 when the update was declined).
    uint16_t LayoutVersion() const { return layoutVersion_; }

    // Position in the time-range list of the range in use; -1: none.
    int32_t CurrentTimeRange() const { return currentTimeRange_; }
    void SetCurrentTimeRange(int32_t position) { currentTimeRange_ = position; }
    // Remembers the range at a list position and applies it to the card; a
    // position outside the list changes nothing.
    void SelectTimeRange(int32_t position);
    // As when the form is shown: selects the range in use on the time-range
    // page, shows it and rebuilds the card information.
    void SelectCurrentTimeRange();

    // The time-range page: the list's selection (-1: none), the range shown
    // last, and the TAC setting and delay entry its lists show.
    int32_t SelectedPosition() const { return selected_; }
    TTimeRangeObject* SelectedRange() const;
    const TTimeRangeObject* ShownRange() const { return shownRange_; }
    int32_t ShownTACSetting() const { return shownTac_; }
    int32_t ShownDelay() const { return shownDelay_; }
    QString TACSettingText() const;
    QString DelayText() const;
    // The delay list: "0" and the running sums of the delays, "%.1f" ns.
    QStringList DelayTexts() const;
    const DelaySumArray& DelaySums() const { return delaySums_; }
    // Save needs a selected range; Delete one the operator added.
    bool SaveEnabled() const { return SelectedRange() != nullptr; }
    bool DeleteEnabled() const;

    // The page's handlers. A range chosen in the list is shown; another
    // TAC setting no longer matches a saved range (the list selection is
    // cleared); a delay entry is only shown.
    void ChooseTimeRange(int32_t position);
    void ChooseTACSetting(int32_t tacIndex);
    void ChooseDelay(int32_t entry);
    // Shows a range: its TAC setting and delay, and on the view its fields.
    void ShowRange(const TTimeRangeObject& range);
    // A range that has taken the form's values: shown again, saved to the
    // registry and its TAC DAC to FRAM.
    void SaveRange(TTimeRangeObject& range);
    // Whether a range of that name exists (case ignored).
    bool NameTaken(const QString& name) const;
    // Lowest index no range uses.
    int32_t FirstUnusedIndex() const;
    // A new range for "Save As...": the shown range's settings under a new
    // name and index; for the shown TAC setting the shown range's
    // calibration when it has the same setting, else the setting's own.
    std::unique_ptr<TTimeRangeObject> NewRange(int32_t index, const std::string& name) const;
    // Adds a range that has taken the form's values, selects and shows it,
    // saves it to the registry and its TAC DAC to FRAM.
    void AddRange(std::unique_ptr<TTimeRangeObject> range);
    // Deletes the selected range's key (not a factory range), frees it and
    // selects the entry before it (or the first).
    void DeleteSelectedRange();
    // Applies a range to the card at once (the live form's TAC DAC steps).
    void ApplyRange(const TTimeRangeObject& range) const;

    // The options into the view's controls, then the delay list rebuilt.
    void ShowOptions();
    // The delay sums from the options' delays; the delay selection stays.
    void RebuildDelayList();
    // Options that have taken the form's values: applied to the card, then
    // saved to the registry and FRAM.
    void ApplyOptions();
    // Delays (and what else FRAM holds behind their marker) back to their
    // defaults, keeping the TAC offset adjusts; applied and shown. The
    // defaults reach FRAM with the next save.
    void ResetDelays();

private:
    void initialiseTimeRanges();
    void updateFramLayout();
    void timeRangeChange();
    void showState() const;

    TTCSPCCard& card_;
    TOptionsParameters options_;
    Ranges ranges_;
    int32_t currentTimeRange_ = -1;
    uint16_t layoutVersion_ = 0;
    DelaySumArray delaySums_{};
    int32_t selected_ = -1;
    const TTimeRangeObject* shownRange_ = nullptr;
    int32_t shownTac_ = 0;
    int32_t shownDelay_ = -1; // -1: the delay list is still empty
    CardOptionsView* view_ = nullptr;
};
