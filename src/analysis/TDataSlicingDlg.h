#pragma once
// The data slicing dialogs of a map container (DataSlicing.h does the
// work). TDataSlicingDlg ("Data Slicing") sets the overall range, in the
// x unit of the map's rows, and the number of equally wide slices;
// TDataSlicingAdvDlg ("Advanced Slicing Settings") narrows single slices
// and chooses summed or averaged output. OK makes the sliced map in a new
// window.
//
// The edits only ever narrow: each one's limits are taken from the values
// it shows. With a time unit that has no display factor no numbers are
// shown, and OK and Apply do nothing.
//
// GUI thread only; each dialog is made for one use.

#include "analysis/DataSlicing.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TFloSpEdit;
class TMeasContainer;
class TPlot2DDlg;

class TDataSlicingDlg : public QDialog {
    Q_OBJECT
public:
    // window: the plot window whose map is sliced; it must outlive the
    // dialog.
    explicit TDataSlicingDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    void btnDataSliceApplyClick();
    void btnDataSliceAdvancedClick();
    void btnDataSliceOKClick();
    // Makes the sliced map from the slice table and opens its window;
    // nothing without numbers (an unknown time unit).
    void MakeSlices();

    bool AdvancedApplied = false;
    vexa::TSliceSetup Setup;
    vexa::SourceScanInfo Info;

    // The advanced dialog while it is shown (nullptr otherwise).
    QDialog* AdvancedDialog() const { return advanced_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The summary and the edits; equal slices unless AdvancedApplied.
    void FormShow();
    void UpdateDisplay();
    void EvenSlices();
    // The edits' values and limits from the current ranges.
    void showRange();
    // Display units per x unit (ns to the x unit in time mode, else 1);
    // NaN when the time unit is unknown.
    double factor() const;
    bool numbersShown() const;

    TMeasContainer* source_ = nullptr;
    QLabel* lblDataSliceRange = nullptr;
    QLabel* lblDataSliceStartChan = nullptr;
    QLabel* lblDataSliceStopChan = nullptr;
    QLabel* lblDataSliceStartTime = nullptr;
    QLabel* lblDataSliceStopTime = nullptr;
    QLabel* lblDataSliceWidth2 = nullptr;
    TFloSpEdit* flspDataSliceStartChan = nullptr;
    TFloSpEdit* flspDataSliceStopChan = nullptr;
    TFloSpEdit* flspDataSliceNumSlice = nullptr;
    QPushButton* btnDataSliceAdvanced = nullptr;
    QPushButton* btnDataSliceOK = nullptr;
    QPushButton* btnDatasliceCancel = nullptr;
    QPushButton* btnDataSliceApply = nullptr;
    QPointer<QDialog> advanced_;
};

class TDataSlicingAdvDlg : public QDialog {
    Q_OBJECT
public:
    // setup: the slicing dialog's slice table, edited in place; it must
    // outlive the dialog.
    TDataSlicingAdvDlg(QWidget* owner, vexa::TSliceSetup& setup, const vexa::SourceScanInfo& info);

    // The chosen slice into SelStart / SelStop, then shown.
    void flspDataSliceAdvSelSliceChange();
    // The edits into the chosen slice and the output format.
    void btnDataSliceAdvApplyClick();

    float SelStart = 0;
    float SelStop = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSlice();
    void ReadSlice();
    int selectedSlice() const;
    double factor() const;

    vexa::TSliceSetup& setup_;
    vexa::SourceScanInfo info_;
    QString helpFile_;
    TFloSpEdit* flspDataSliceAdvSelSlice = nullptr;
    QGroupBox* groupSlice_ = nullptr;
    TFloSpEdit* flspDataSliceAdvStartChan = nullptr;
    TFloSpEdit* flspDataSliceAdvWidth = nullptr;
    QLabel* lblDataSliceAdvStartChan = nullptr;
    QLabel* lblDatasliceAdvTime = nullptr;
    QLabel* lblDataSliceAdvInfo = nullptr;
    QGroupBox* rgDataSliceAdvOutputFormat = nullptr;
    QRadioButton* formatItems_[2] = {nullptr, nullptr};
    QPushButton* btnDataSliceAdvOK = nullptr;
    QPushButton* btnDataSliceAdvCancel = nullptr;
    QPushButton* btnDataSliceAdvApply = nullptr;
};
