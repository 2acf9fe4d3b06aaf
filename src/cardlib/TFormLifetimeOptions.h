#pragma once
// The card options form "Darvo Options" and its live variant: CFD, rate
// units, acquisition direction, time ranges (edit, save, save as, delete),
// delays, card information and the service settings.
//
// It shows and edits a CardOptionsModel, which holds the options, the time
// ranges and what the time-range page shows; the form moves its controls'
// values into the options and ranges when the operator confirms them
// (ReadFromForm) and shows them when the model says (ShowInForm). The model
// must outlive the form. Service controls are hidden until Ctrl+Alt+S; with
// them shown, Ctrl+Alt+F12 (or Ctrl+Shift+F12) opens the FRAM window.

#include "cardlib/CardOptionsModel.h"

#include <QDialog>
#include <QGroupBox>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TFloSpEdit;

namespace cardlib {
// A list box's entries and selection as a model holds them; the entries are
// replaced only when they differ. Selection signals are the caller's to
// guard.
void showList(QComboBox* box, const QStringList& items, int selected);
} // namespace cardlib

// A titled group of radio buttons, one chosen by index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QButtonGroup* group_;
};

class TFormLifetimeOptions : public QDialog, protected CardOptionsView {
    Q_OBJECT
public:
    explicit TFormLifetimeOptions(CardOptionsModel& model, QWidget* parent = nullptr);
    ~TFormLifetimeOptions() override;

    CardOptionsModel& Model() const { return model_; }
    bool ServiceControlsShown() const { return serviceShown_; }

    // The controls' values into the options (the threshold offsets first:
    // they limit the thresholds), and into a time range.
    void ReadFromForm(TOptionsParameters& options);
    void ReadFromForm(TTimeRangeObject& range);

    // Handlers (public so that the setup form and tests reach them).
    void TimeRangeChange();
    void TACSettingChange();
    void SaveClick();
    void SaveAsClick();
    void DeleteClick();
    void OKClick();
    void DefaultsClick();
    void UpdateTotals();
    void RebuildCardInfo() override;
    void ToggleServiceControls();
    void OpenFramWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys seen before the controls; true when handled.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    void ThresholdOffsetChange(bool start);

    // The model's view: the options and a time range into the controls,
    // and the lists, selections and buttons.
    void ShowInForm(const TOptionsParameters& options) override;
    void ShowInForm(const TTimeRangeObject& range) override;
    void ShowState() override;

    CardOptionsModel& model_;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QComboBox* ComboBoxTimeRange;
    QComboBox* ComboboxTACSetting;
    TFloSpEdit* FloSpEditTACDAC;

private:
    void buildGeneralPage(QTabWidget* tabs);
    void buildCFDPage(QTabWidget* tabs);
    void buildTimeRangePage(QTabWidget* tabs);
    void buildDelayPage(QTabWidget* tabs);
    void buildInfoPage(QTabWidget* tabs);
    void buildTestPage(QTabWidget* tabs);
    void showServiceControls(bool on);

    bool serviceShown_ = false;
    bool updating_ = false; // the model's changes run no handler

    QTabWidget* PageControl;
    QWidget* TabDelays;
    QWidget* TabTestSetup;
    TRadioGroup* RadioGroupReverseMode;
    TRadioGroup* RadioGroupStartUnits;
    TRadioGroup* RadioGroupStopUnits;
    TFloSpEdit* FloSpEditStartZeroC;
    TFloSpEdit* FloSpEditStopZeroC;
    TFloSpEdit* FloSpEditStartThreshold;
    TFloSpEdit* FloSpEditStopThreshold;
    QComboBox* ComboBoxStartDivider;
    QComboBox* ComboBoxStopDivider;
    QWidget* PanelStartTOff;
    QWidget* PanelStopTOff;
    TFloSpEdit* FloSpEditStartThOffset;
    TFloSpEdit* FloSpEditStopThOffset;
    QPushButton* ButtonSaveAs;
    QPushButton* ButtonDelete;
    QPushButton* ButtonSave;
    QLabel* LabelTACDAC;
    QComboBox* ComboBoxDelay;
    TFloSpEdit* FloSpEditTACOffset;
    QLabel* LabelTotalDelay;
    QLabel* LabelOffset;
    std::array<TFloSpEdit*, cardlib::DelayCount> FloSpEditDelays{};
    QTableWidget* ValueListEditorParams;
    QCheckBox* CheckBoxTestData;
    QCheckBox* CheckBoxTimeAveraging;
    QCheckBox* CheckBoxUseADCA;
    QCheckBox* CheckBoxUseADCB;
    TFloSpEdit* FloSpEditTACOffsetAdj1;
    TFloSpEdit* FloSpEditTACOffsetAdj2;
    QCheckBox* CheckBoxDither;
    TFloSpEdit* FloSpEditTACQStopDelay;
    TFloSpEdit* FloSpEditTACResetLength;
};

// The live variant: an "Apply" button (the default) that does what OK does
// without closing, and TAC DAC steps that reach the card at once.
class TFormLifetimeOptionsLive : public TFormLifetimeOptions {
    Q_OBJECT
public:
    explicit TFormLifetimeOptionsLive(CardOptionsModel& model, QWidget* parent = nullptr);
    void TACDACChange();

private:
    QPushButton* ButtonApply;
};
