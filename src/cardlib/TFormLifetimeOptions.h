#pragma once
// The card options form "Darvo Options" and its live variant: CFD, rate
// units, acquisition direction, time ranges (edit, save, save as, delete),
// delays, card information and the service settings.
//
// Creating the form loads the options (registry and FRAM) and applies them
// to the card, loads or creates the time ranges and brings an old FRAM
// layout up to date. It owns the options and the time ranges. Service
// controls are hidden until Ctrl+Alt+S; with them shown, Ctrl+Alt+F12 (or
// Ctrl+Shift+F12) opens the FRAM window.

#include "cardlib/TOptionsParameters.h"
#include "cardlib/TTimeRangeObject.h"

#include <QDialog>
#include <QGroupBox>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TFloSpEdit;
class TTCSPCCard;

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

class TFormLifetimeOptions : public QDialog {
    Q_OBJECT
public:
    // card must be ready and outlive the form.
    TFormLifetimeOptions(TTCSPCCard& card, QWidget* parent = nullptr);
    ~TFormLifetimeOptions() override;

    TTCSPCCard& Card() const { return card_; }
    TOptionsParameters& Options() { return *options_; }
    const std::vector<std::unique_ptr<TTimeRangeObject>>& TimeRanges() const { return ranges_; }
    // Position in the time-range list of the range in use; -1: none.
    int32_t CurrentTimeRange() const { return currentTimeRange_; }
    void SetCurrentTimeRange(int32_t position) { currentTimeRange_ = position; }
    // Remembers the range at a list position and applies it to the card; a
    // position outside the list changes nothing.
    void SelectTimeRange(int32_t position);
    // As on showing: selects the current range, shows it and rebuilds the
    // card information.
    void SelectCurrentTimeRange();
    // Texts of the TAC setting and the delay the form shows.
    QString TACSettingText() const;
    QString DelayText() const;
    // FRAM layout version as found (0 when the update was declined).
    uint16_t LayoutVersion() const { return layoutVersion_; }
    bool ServiceControlsShown() const { return serviceShown_; }

    // Handlers (public so that the setup form and tests reach them).
    void TimeRangeChange();
    void TACSettingChange();
    void SaveClick();
    void SaveAsClick();
    void DeleteClick();
    void OKClick();
    void DefaultsClick();
    void RebuildDelayList();
    void UpdateTotals();
    void RebuildCardInfo();
    void ToggleServiceControls();
    void OpenFramWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys seen before the controls; true when handled.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    void ThresholdOffsetChange(bool start);
    TTimeRangeObject* SelectedRange() const;

    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QComboBox* ComboBoxTimeRange;
    QComboBox* ComboboxTACSetting;
    TFloSpEdit* FloSpEditTACDAC;

private:
    friend class TOptionsParameters;
    friend class TTimeRangeObject;

    void buildGeneralPage(QTabWidget* tabs);
    void buildCFDPage(QTabWidget* tabs);
    void buildTimeRangePage(QTabWidget* tabs);
    void buildDelayPage(QTabWidget* tabs);
    void buildInfoPage(QTabWidget* tabs);
    void buildTestPage(QTabWidget* tabs);
    void initialiseTimeRanges();
    void updateFramLayout();
    void addTimeRange(std::unique_ptr<TTimeRangeObject> range);
    int32_t firstUnusedIndex() const;
    void showServiceControls(bool on);

    TTCSPCCard& card_;
    std::unique_ptr<TOptionsParameters> options_;
    std::vector<std::unique_ptr<TTimeRangeObject>> ranges_;
    int32_t currentTimeRange_ = -1;
    TTimeRangeObject* shownRange_ = nullptr; // last range shown in the controls
    bool serviceShown_ = false;
    uint16_t layoutVersion_ = 0;
    std::array<float, cardlib::MaxDelayIndex + 1> delaySums_{};
    bool updating_ = false; // programmatic changes run no handler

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
    TFormLifetimeOptionsLive(TTCSPCCard& card, QWidget* parent = nullptr);
    void TACDACChange();

private:
    QPushButton* ButtonApply;
};
