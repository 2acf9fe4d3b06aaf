#pragma once
// "Export Vug File": the operator selects time scans of a lifetime window's
// container; OK writes each as a Vug file under a name confirmed in the
// save dialog (proposed by MakeExportFileName from its description).

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class TMeasContainer;
class TMeasurement;

class TExportVugDlg : public QDialog {
public:
    // The container must outlive the dialog.
    TExportVugDlg(TMeasContainer& container, QWidget* parent = nullptr);

    // Exports the selected scans in list order; the dialog then closes
    // (with nothing selected nothing happens and it stays open).
    void OKBtnClick();

    QLabel* PanelContainer;
    QTreeWidget* ListViewMeas;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void addItem(TMeasurement& m);
    void exportItems();

    TMeasContainer& container_;
};
