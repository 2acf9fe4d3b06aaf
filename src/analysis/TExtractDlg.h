#pragma once
// The dialogs that pick scans in the operand list rather than an operand:
// TExtractDlg copies the selected scans into a new window (a map block
// stays a map), TDataScanDeleteDlg replaces the listed container's window
// with one that lacks the selected scans, TDataScanInsertDlg adds the
// selected scans to the source container (or a new window of its scans and
// them). The list allows several selected items.

#include "analysis/TDataSubtractDlg.h"

// "Extract Measurement Item": always into a new window.
class TExtractDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TExtractDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick(bool fromOk) override;
    void SpeedButtonBackUpClick() override;
    void ListViewMeasDblClick() override;

protected:
    void showEvent(QShowEvent* event) override;
    void enableRun(bool on);
};

// "Delete Data Scan": acts only inside a listed container (at the top level
// the unselected items would be other windows).
class TDataScanDeleteDlg : public TExtractDlg {
    Q_OBJECT
public:
    explicit TDataScanDeleteDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick(bool fromOk) override;
    void SpeedButtonBackUpClick() override;
    void ListViewMeasDblClick() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// "Insert data scans": the selected scans, as they are, into the source.
class TDataScanInsertDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataScanInsertDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick(bool fromOk) override;
};
