#pragma once
// Modal choosers of one measurement among the open plot windows: the
// instrument response of a reconvolution fit (TSelResponseDlg), the
// response of a level-2 fit (TSelL2ResponseDlg, which may also choose none)
// and a fit or residuals scan (TSelFitScanDlg). The list shows one item per
// plot window: its only scan, or the container when it holds two or more,
// which a double-click opens.
//
// The chosen measurement stays owned by its container; the caller copies it
// before putting it anywhere else.

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMeasContainer;
class TMeasurement;
class TFitExponentialScan;
class TFitResidualsScan;

namespace vexa {
class MainWindowPort;
}

class TSelResponseDlg : public QDialog {
    Q_OBJECT
public:
    // main: the main window whose File Open the Open button runs.
    explicit TSelResponseDlg(vexa::MainWindowPort& main, QWidget* parent = nullptr);

    // The list of the open windows (also "Up One Level").
    void FormShow();
    void ListViewMeasDblClick();
    void SpeedButtonBackUpClick() { FormShow(); }
    // The main window's File Open, then the list again.
    void OpenBtnClick();
    // Checks the selected item; closes with OK.
    virtual void OKBtnClick();

    // The response received on OK; nullptr when none was chosen.
    TMeasurement* Response() const { return response_; }
    TMeasurement* SelectedMeasurement() const;
    QTreeWidget* list() const { return ListViewMeas; }

protected:
    void showEvent(QShowEvent* event) override;
    // The selected measurement when it is an instrument response, else
    // nullptr after "This is not a lamp profile.".
    TMeasurement* selectedResponse() const;
    void addItem(TMeasurement& m, int icon);

    QTreeWidget* ListViewMeas = nullptr;
    QLabel* PanelContainer = nullptr;
    QToolButton* SpeedButtonBackUp = nullptr;
    QToolButton* OpenBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    TMeasurement* response_ = nullptr;

private:
    vexa::MainWindowPort& main_;
};

class TSelL2ResponseDlg : public TSelResponseDlg {
    Q_OBJECT
public:
    explicit TSelL2ResponseDlg(vexa::MainWindowPort& main, QWidget* parent = nullptr);
    void OKBtnClick() override;
    // Forgets the response; closes with No.
    void btnClearClick();
    bool ResponseChosen() const { return chosen_; }

private:
    QPushButton* btnClear = nullptr;
    bool chosen_ = false;
};

class TSelFitScanDlg : public TSelResponseDlg {
    Q_OBJECT
public:
    explicit TSelFitScanDlg(vexa::MainWindowPort& main, QWidget* parent = nullptr);
    // A fitted curve or a residuals scan is taken; anything else shows
    // "This is not a fit scan.".
    void OKBtnClick() override;
    TFitExponentialScan* FitScan() const { return fit_; }
    TFitResidualsScan* ResidualsScan() const { return residuals_; }

private:
    TFitExponentialScan* fit_ = nullptr;
    TFitResidualsScan* residuals_ = nullptr;
};
