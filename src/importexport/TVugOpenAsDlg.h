#pragma once
// "Import VUG file": made by the main window's Vug import command. Making it
// runs the file choice (opening in the stored import folder); when files
// were chosen their folder becomes the stored import folder and the
// operator picks what they are to be opened as. OK runs that importer
// (TImportVUGDlg) and closes with its result (1 imported, 2 not).

#include "importexport/VugImport.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TVugOpenAsDlg : public QDialog {
    Q_OBJECT
public:
    TVugOpenAsDlg(const vexa::VugImportOptions& options, QWidget* parent = nullptr);

    // Files were chosen: the dialog is to be shown.
    bool Ready() const { return !files_.empty(); }
    // The chosen files, and their folder.
    const std::vector<std::string>& Files() const { return files_; }
    QString Folder() const { return folder_; }

    void OKBtnClick();

    QGroupBox* rgOpenAs;
    // The "Open as" items in the order of vexa::VugOpenAs.
    std::array<QRadioButton*, 6> OpenAsItems{};
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void chooseFiles();

    vexa::VugImportOptions options_;
    std::vector<std::string> files_;
    QString folder_;
    QButtonGroup* group_;
};
