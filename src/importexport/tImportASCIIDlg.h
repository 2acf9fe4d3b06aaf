#pragma once
// "Import ASCII files": the delimiters, the row where the data start and
// the columns to read, with a preview of the first file's data lines.
// SetFiles takes the operator's files (sorted, the first loaded and its
// data start and delimiters found); OK keeps the column choice under
// "ImportASCII" in the registry. The delimiters, the data-start row and
// the container type are not stored. TImportASCIIContainerDlg builds the
// container from what this dialog gathered.

#include "importexport/AsciiImport.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class TFloSpEdit;

class tImportASCIIDlg : public QDialog {
    Q_OBJECT
public:
    explicit tImportASCIIDlg(QWidget* parent = nullptr);

    // Sorts and lists the files and loads the first; false (told, or the
    // operator refused a non-text file or cancelled the reading) when the
    // dialog is not to open.
    bool SetFiles(const QStringList& files);

    // The preview of the first file from the data-start row, with the
    // delimiters as ticked.
    void UpdatePreview();
    // Column controls: the x column enabled with its box; data read from
    // the x column or before it moves to the column after the x column.
    void ColumnsChanged();
    // Stores the column choice and closes with OK.
    void OKBtnClick();

    // What the parse reads, as the controls say now.
    vexa::AsciiParseOptions ParseOptions() const;
    vexa::AsciiContainerType ContainerType() const;
    const std::vector<std::string>& Files() const { return files_; }
    // The 0-based first data row of the first file.
    int FirstDataRow() const { return firstDataRow_; }

    QLineEdit* ebFilenames;
    QComboBox* cbContainerType;
    QCheckBox* cbTab;
    QCheckBox* cbComma;
    QCheckBox* cbSpace;
    QCheckBox* cbSemicolon;
    QCheckBox* cbOther;
    QLineEdit* ebOther;
    QCheckBox* cbSkipRepeats;
    TFloSpEdit* fsNmLinesHeader;
    QCheckBox* cbAutoDetectHeader;
    // The shown rows below the data start that hold no numbers, with data
    // rows after them (hidden when there are none).
    QLabel* lbNoNumbers;
    TFloSpEdit* fsDataColumn;
    QCheckBox* cbReadXValues;
    TFloSpEdit* fsXValuesColumn;
    QTableWidget* sgPreview;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;

protected:
    void showEvent(QShowEvent* event) override;

    // Follows the reading and the parse of the files: a file of more than
    // a progress step gets a modal progress dialog ("pdAsciiProgress", its
    // label the operation text or the file's name) whose Cancel stops the
    // work; pending window messages run at each step, so the program stays
    // drawn. Operation texts go on to outer (may be null).
    class ParseProgress : public vexa::AsciiImportProgress {
    public:
        explicit ParseProgress(QWidget* owner) : owner_(owner) {}
        ~ParseProgress() override;
        void setOuter(vexa::AsciiImportProgress* outer) { outer_ = outer; }
        void setLabel(const QString& label);
        void operation(const std::string& text) override;
        bool proceed(uint64_t doneBytes, uint64_t totalBytes) override;
        // Whether the operator cancelled through the progress dialog.
        bool stopped() const;
        // Closes the progress dialog; the next file may open another.
        void finish();

    private:
        QWidget* owner_;
        vexa::AsciiImportProgress* outer_ = nullptr;
        QString label_;
        QPointer<QProgressDialog> dialog_;
    };
    ParseProgress& parseProgress() { return progress_; }

private:
    void FormShow();
    void readDelimiters();
    void otherClicked();

    std::vector<std::string> files_;
    vexa::AsciiText text_;
    int firstDataRow_ = 0;
    vexa::AsciiDelimiters delimiters_;
    ParseProgress progress_{this};
    // Stops the handlers while the form fills itself.
    bool shown_ = false;
};
