#pragma once
// The acquisition setup form "Darvo" ("Darvo TT Mode" in time-tag mode):
// time range, channel count and stop condition of the current parameter
// set, and its live variant with an Apply button and the count rates.
//
// It shows and edits a CardSetupModel, which holds the set and what the form
// shows; the form's controls call the model's handlers and the model tells
// the form what to show. Creating it creates the options form (the live
// one for the live form) on the model's options. The model must outlive it.

#include "cardlib/CardSetupModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TFloSpEdit;
class TFormLifetimeOptions;

class TFormLifetime : public QDialog, protected CardSetupView {
    Q_OBJECT
public:
    explicit TFormLifetime(CardSetupModel& model, QWidget* parent = nullptr);
    ~TFormLifetime() override;

    CardSetupModel& Model() const { return model_; }
    TFormLifetimeOptions& OptionsForm() const { return *options_; }

    // Copies the form into the current set (only while the form is visible).
    void ReadIntoSet() override;
    // Locks or unlocks the controls during a run (live form only).
    virtual void SetControlsEnabled(bool on) {}

    // Handlers.
    virtual void TimeRangeChange();
    virtual void ChannelsChange();
    void StopConditionChange();
    virtual void OKClick();
    virtual void OptionsClick();

protected:
    TFormLifetime(CardSetupModel& model, bool live, QWidget* parent);

    // The model's view.
    bool IsShown() const override { return isVisible(); }
    void ShowState() override;
    void ShowStopControls() override;
    void ShowField(SetupField field, bool withText) override;
    void ReadField(SetupField field) override;

    CardSetupModel& model_;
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
    TFloSpEdit* edit(SetupField field) const;

    TFormLifetimeOptions* options_; // child of this form
    bool updating_ = false;         // the model's changes run no handler
};

class TFormLifetimeLive : public TFormLifetime {
    Q_OBJECT
public:
    explicit TFormLifetimeLive(CardSetupModel& model, QWidget* parent = nullptr);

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
