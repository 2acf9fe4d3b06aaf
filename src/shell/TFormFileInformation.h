#pragma once
// "File Information": a modal browser of native measurement files that shows
// what a ".fs" or ".fl" file holds without opening it in a plot window;
// "Quick &Open" then opens the selected file.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;

namespace vexa {
class MeasurementFileServices;
}

class TFormFileInformation : public QDialog {
    Q_OBJECT
public:
    // Starts in the given folder (the Open dialog's folder). Quick Open
    // opens through files; when the owner is the main window, the window
    // opened is its active plot window. files outlives the form.
    TFormFileInformation(vexa::MeasurementFileServices& files, QWidget* owner, const QString& folder);

    QString CurrentFolder() const { return folder_; }
    void SetFolder(const QString& folder);
    // Selects a file of the file list by name (tests, keyboard).
    bool SelectFile(const QString& fileName);
    // Refreshes the properties of the selected file.
    void ShowProperties();
    void LabelFileSizeClick();
    void ButtonOpenClick();

    // The plot-kind name shown as "Type of Container".
    static QString PlotKindName(int plotKind);

private:
    QLabel* addProperty(const char* labelName, const char* caption, const char* valueName);
    void showFileFacts(const QString& path);

    vexa::MeasurementFileServices& fileServices_;
    bool sizeInKB_ = false;
    QString folder_;
    QString shownPath_;
    QComboBox* drives_;
    QListWidget* folders_;
    QListWidget* files_;
    QListWidget* classes_;
    QLabel* labelFolder_;
    QLabel* labelType_;
    QLabel* labelNoOfScans_;
    QLabel* labelFilename_;
    QLabel* labelDescription_;
    QLabel* labelFileSize_;
    QLabel* labelLastModified_;
    QLabel* labelInternalType_;
    QLabel* labelClassName_;
    class QGridLayout* props_;
    int propRow_ = 0;
};
