#pragma once
// "Data Export Format": the options of the ASCII export of a container, kept
// under the "ExportASCII" key. OK checks the delimiters, asks for the file
// (proposing the container's description + ".txt"), writes it, and saves
// the options even when no file was chosen.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMeasContainer;

class TExportOptionDlg : public QDialog {
public:
    // The container is the one exported; it must outlive the dialog.
    TExportOptionDlg(TMeasContainer& container, QWidget* parent = nullptr);

    void OKBtnClick();

    QRadioButton* Column;
    QRadioButton* Row;
    QRadioButton* Tab;
    QRadioButton* Semic;
    QRadioButton* Comma;
    QRadioButton* Space;
    QLineEdit* EditColDeli;
    QCheckBox* CR;
    QCheckBox* LF;
    QLineEdit* EditColDeli2;
    QCheckBox* allinfo;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();

    TMeasContainer& container_;
    bool shown_ = false;
};
