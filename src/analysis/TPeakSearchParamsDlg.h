#pragma once
// TPeakSearchParamsDlg: edits the peak search settings kept under
// "PeakSearchOptions" (PeakSearch.h). Apply and OK write them and make the
// window the dialog was opened for search again; "Set Default" only shows
// the defaults (nothing is written until Apply or OK).
//
// WindowPeakSearch: the spectral window's peak search as the program
// installs it (vexa::installPeakSearch): the marks of each scan are kept in
// the scan (TScan::PeakMarks) and the window then draws them.

#include "analysis/PeakSearch.h"
#include "plots/PlotActions.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFloSpEdit;
class TPlot2DDlg;

class TPeakSearchParamsDlg : public QDialog {
    Q_OBJECT
public:
    // window: the window whose search Apply repeats; it may close first.
    explicit TPeakSearchParamsDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    void DefaultBtnClick();
    void ApplyBtnClick();
    void OKBtnClick();
    QString HelpFile() const { return helpFile_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The settings in memory into the controls.
    void showSettings();
    // The controls into the settings, stored, and the window's search
    // repeated (the number fields' typing taken).
    void apply();

    vexa::PeakSearchSettings settings_;
    QPointer<TPlot2DDlg> window_;
    QString helpFile_;
    TFloSpEdit* EditYLevel = nullptr;
    QComboBox* smoothpntsbox = nullptr;
    TFloSpEdit* EditSensitivity = nullptr;
    QCheckBox* ChkShowPeak = nullptr;
    QCheckBox* ChkShowTrough = nullptr;
    QRadioButton* ShowYLabel = nullptr;
    QRadioButton* ShowXLabel = nullptr;
    QPushButton* DefaultBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
};

namespace vexa {

class WindowPeakSearch : public PeakSearch {
public:
    // Every scan of the window's container gets its n + 1 marks (with the
    // settings in the registry); a spectral window then draws them.
    void FindPeaks(TPlot2DDlg& window) override;
};

} // namespace vexa
