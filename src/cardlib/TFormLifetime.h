#pragma once
// The acquisition setup form "Darvo" ("Darvo TT Mode" in time-tag mode):
// time range, channel count and stop condition of the current parameter
// set, and its live variant with an Apply button and the count rates.
//
// Creating it creates the options form (which loads the options and time
// ranges and applies them to the card) and the parameter set, loads set 0
// and applies it. It owns the parameter set and the options form.

#include "cardlib/TCSDParameters.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TFloSpEdit;
class TFormLifetimeOptions;
class TTCSPCCard;
struct TLifetimeSetupParams;

class TFormLifetime : public QDialog {
    Q_OBJECT
public:
    // card must be ready and outlive the form.
    TFormLifetime(TTCSPCCard& card, int32_t paramSetCount, QWidget* parent = nullptr);
    ~TFormLifetime() override;

    TCSDParameters& Params() { return *params_; }
    TFormLifetimeOptions& OptionsForm() { return *options_; }
    // 0 when no channel entry is selected.
    int32_t ChannelCount() const;
    int32_t ChannelBase() const { return channelBase_; }
    // ns, as last computed; 0 when no time range or channel count is chosen.
    double TimePerChannel() const { return timePerChannel_; }
    // 0..3 by the selected entry's text (the first entry is selected when
    // none is).
    int32_t CurrentStopCondition();
    QString StopConditionText() const;

    // Copies the form into the current set and saves it when the form is
    // visible, then loads set `index`, applies it and shows it.
    void SelectParamSet(int32_t index);
    // Copies the form into the current set (only while the form is visible).
    void ReadIntoSet();
    void ShowSet();
    // Caption and stop-condition list of the acquisition mode. A set whose
    // condition the list lacks ("Peak Counts" in time-tag mode) takes the
    // condition shown, and so does the card.
    void SetAcqMode(bool timeTag);
    // Stop-page maximum from the page count.
    void SetStopPageMax(int32_t max);
    // The setup record for the host.
    void FillSetupParams(TLifetimeSetupParams& record, uint32_t pageCount);
    // Locks or unlocks the controls during a run (live form only).
    virtual void SetControlsEnabled(bool on) {}

    // Handlers.
    virtual void TimeRangeChange();
    virtual void ChannelsChange();
    void StopConditionChange();
    void UpdateStopControls();
    virtual void OKClick();
    virtual void OptionsClick();

protected:
    TFormLifetime(TTCSPCCard& card, int32_t paramSetCount, bool live, QWidget* parent);
    void reloadTimeRanges();
    void recalcTimePerChannel();
    // Makes the set, and the card, stop on the condition the form shows
    // when the list lacks the set's own (not saved).
    void applyShownStopCondition();

    TTCSPCCard& card_;
    QComboBox* ComboBoxTimeRange;
    QComboBox* ComboBoxChannels;
    QLabel* PanelTimeCal;
    QComboBox* ComboBoxStopCondition;
    TFloSpEdit* FlospeditStopValue;
    QLabel* LabelUnits;
    QCheckBox* CheckBoxAtChan;
    TFloSpEdit* FloSpEditStopChan;
    QCheckBox* CheckBoxOnPage;
    TFloSpEdit* FloSpEditStopPage;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonOptions;
    QGroupBox* GroupStop;

private:
    TFormLifetimeOptions* options_; // child of this form
    std::unique_ptr<TCSDParameters> params_;
    int32_t channelBase_ = 64;
    double timePerChannel_ = 0;
    std::string stopTexts_[4];
    int32_t shownCondition_ = -1; // condition whose text the value field shows
    bool updating_ = false;
};

class TFormLifetimeLive : public TFormLifetime {
    Q_OBJECT
public:
    TFormLifetimeLive(TTCSPCCard& card, int32_t paramSetCount, QWidget* parent = nullptr);

    void SetControlsEnabled(bool on) override;
    // Reads both rate counters into the panels.
    void UpdateRates();

    void TimeRangeChange() override;
    void ChannelsChange() override;
    void OKClick() override;
    void OptionsClick() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySet();

    QLabel* PanelStartRate;
    QLabel* LabelCPSStart;
    QLabel* PanelStopRate;
    QLabel* LabelCPSStop;
    QTimer* TimerUpdateRates;
};

namespace cardlib {
// "%.0n": a number rounded to a whole one, with "," between thousands.
QString formatThousands(double value);
} // namespace cardlib
