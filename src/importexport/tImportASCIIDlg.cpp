/*
 * Lets the operator settle how text files are split into columns before they are imported.
 * SetFiles has to run first: it loads the first file, finds where the data start and detects the
 * delimiters. The first show event puts these findings and the stored columns into the controls,
 * and changes to them then redraw the preview. OK stores the columns, drops the loaded text and
 * accepts, after which ParseOptions and ContainerType give the choices. The flag shown_ keeps the
 * preview and column handlers idle until the controls are filled.
 */
#include "importexport/tImportASCIIDlg.h"

#include "core/FilePath.h"
#include "platform/StorableText.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// SetFiles shows this when the search for a first data row comes back negative without having been
// cancelled.
constexpr const char* kNoData = "No data found in this file\n- remove any comments following data";
// Lines of the first file that the preview shows below its header row.
constexpr int kPreviewLines = 29;
// Characters of a field that its preview cell shows: laying out a field of
// a whole megabyte-long line would hold the window for many seconds and
// take gigabytes; its start tells what it is.
constexpr size_t kPreviewCellChars = 100;

// A view need not end in a zero byte, so its length is passed along. Each byte becomes one
// character.
QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Rows and columns count from 1 on screen, hence the lower limit. The limits set here are
// provisional: FormShow raises the lowest row, and UpdatePreview lowers the highest column to what
// the preview holds.
TFloSpEdit* wholeNumberEdit(QWidget* parent, const char* name, double max)
{
    auto* edit = vexa::named(new TFloSpEdit(parent), name);
    edit->SetDecPlaces(0);
    edit->SetMinValue(1);
    edit->SetMaxValue(max);
    edit->SetValue(1);
    return edit;
}

// Reading the edit takes in a typed text and announces the new number: a
// handler that reads it must not run again for its own read.
int readInt(TFloSpEdit* edit)
{
    // Signals come back when quiet goes out of scope, after the number has been read.
    const QSignalBlocker quiet(edit);
    return edit->GetValueInt();
}

} // namespace

// Builds the controls with Qt parents, which own and delete them. The connections come last, after
// the starting values are set, so that filling the controls here calls no handler.
tImportASCIIDlg::tImportASCIIDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("tImportASCIIDlg"));
    setWindowTitle(QStringLiteral("Import ASCII files"));
    auto* layout = new QVBoxLayout(this);

    auto* convert = new QGroupBox(QStringLiteral("Convert files"), this);
    auto* convertGrid = new QGridLayout(convert);
    convertGrid->addWidget(new QLabel(QStringLiteral("List of files to import"), convert), 0, 0);
    ebFilenames = vexa::named(new QLineEdit(convert), "ebFilenames");
    ebFilenames->setReadOnly(true);
    convertGrid->addWidget(ebFilenames, 0, 1);
    convertGrid->addWidget(new QLabel(QStringLiteral("Type of container to create"), convert), 1, 0);
    cbContainerType = vexa::named(new QComboBox(convert), "cbContainerType");
    cbContainerType->addItems({QStringLiteral("Multiple time scans"), QStringLiteral("Spectral emission scans"),
                               QStringLiteral("Spectral excitation scans")});
    cbContainerType->setCurrentIndex(0);
    convertGrid->addWidget(cbContainerType, 1, 1);
    layout->addWidget(convert);

    auto* settings = new QHBoxLayout;
    auto* delimiters = new QGroupBox(QStringLiteral("Data Delimiter Character"), this);
    auto* delimiterGrid = new QGridLayout(delimiters);
    cbTab = vexa::named(new QCheckBox(QStringLiteral("Tab"), delimiters), "cbTab");
    cbComma = vexa::named(new QCheckBox(QStringLiteral("Comma"), delimiters), "cbComma");
    cbSpace = vexa::named(new QCheckBox(QStringLiteral("Space"), delimiters), "cbSpace");
    cbSemicolon = vexa::named(new QCheckBox(QStringLiteral("Semicolon"), delimiters), "cbSemicolon");
    cbOther = vexa::named(new QCheckBox(QStringLiteral("Other:"), delimiters), "cbOther");
    ebOther = vexa::named(new QLineEdit(delimiters), "ebOther");
    ebOther->setMaxLength(1);
    ebOther->setEnabled(false);
    cbSkipRepeats = vexa::named(new QCheckBox(QStringLiteral("Skip repeated delimiters"), delimiters),
                                "cbSkipRepeats");
    delimiterGrid->addWidget(cbTab, 0, 0);
    delimiterGrid->addWidget(cbComma, 0, 1);
    delimiterGrid->addWidget(cbSpace, 1, 0);
    delimiterGrid->addWidget(cbSemicolon, 1, 1);
    delimiterGrid->addWidget(cbOther, 2, 0);
    delimiterGrid->addWidget(ebOther, 2, 1);
    delimiterGrid->addWidget(cbSkipRepeats, 3, 0, 1, 2);
    settings->addWidget(delimiters);

    auto* headers = new QGroupBox(QStringLiteral("File Headers"), this);
    auto* headerGrid = new QGridLayout(headers);
    headerGrid->addWidget(new QLabel(QStringLiteral("Data starts at row:"), headers), 0, 0);
    fsNmLinesHeader = wholeNumberEdit(headers, "fsNmLinesHeader", 9999);
    headerGrid->addWidget(fsNmLinesHeader, 0, 1);
    cbAutoDetectHeader = vexa::named(new QCheckBox(QStringLiteral("Auto-detect for each file"), headers),
                                     "cbAutoDetectHeader");
    headerGrid->addWidget(cbAutoDetectHeader, 1, 0, 1, 2);
    // Stays hidden until UpdatePreview finds a row without numbers ahead of a data row.
    lbNoNumbers = vexa::named(new QLabel(headers), "lbNoNumbers");
    lbNoNumbers->setWordWrap(true);
    lbNoNumbers->hide();
    headerGrid->addWidget(lbNoNumbers, 2, 0, 1, 2);
    settings->addWidget(headers);

    auto* columns = new QGroupBox(QStringLiteral("Data Columns"), this);
    auto* columnGrid = new QGridLayout(columns);
    columnGrid->addWidget(new QLabel(QStringLiteral("Import Data from column:"), columns), 0, 0);
    fsDataColumn = wholeNumberEdit(columns, "fsDataColumn", vexa::kMaxAsciiFields);
    columnGrid->addWidget(fsDataColumn, 0, 1);
    cbReadXValues = vexa::named(new QCheckBox(QStringLiteral("Read X-values from column:"), columns),
                                "cbReadXValues");
    columnGrid->addWidget(cbReadXValues, 1, 0);
    fsXValuesColumn = wholeNumberEdit(columns, "fsXValuesColumn", vexa::kMaxAsciiFields);
    columnGrid->addWidget(fsXValuesColumn, 1, 1);
    settings->addWidget(columns);
    layout->addLayout(settings);

    sgPreview = vexa::named(new QTableWidget(this), "sgPreview");
    sgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPreview->horizontalHeader()->hide();
    sgPreview->verticalHeader()->hide();
    sgPreview->setMinimumHeight(220);
    layout->addWidget(sgPreview, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = vexa::named(new QPushButton(QStringLiteral("&OK"), this), "OKBtn");
    CancelBtn = vexa::named(new QPushButton(QStringLiteral("&Cancel"), this), "CancelBtn");
    ApplyBtn = vexa::named(new QPushButton(QStringLiteral("Apply"), this), "ApplyBtn");
    // Enter then refreshes the preview instead of accepting the dialog, unless another button has
    // the focus.
    ApplyBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ApplyBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &tImportASCIIDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyBtn, &QPushButton::clicked, this, &tImportASCIIDlg::UpdatePreview);
    // clicked follows a click but not setChecked, so FormShow can set the boxes without a preview
    // for each. Typing into ebOther has no connection of its own; the character is picked up by
    // Apply or the next refresh.
    for (QCheckBox* box : {cbTab, cbComma, cbSpace, cbSemicolon, cbSkipRepeats})
        connect(box, &QCheckBox::clicked, this, &tImportASCIIDlg::UpdatePreview);
    connect(cbOther, &QCheckBox::clicked, this, &tImportASCIIDlg::otherClicked);
    connect(fsNmLinesHeader, &TFloSpEdit::numberChanged, this, &tImportASCIIDlg::UpdatePreview);
    connect(fsDataColumn, &TFloSpEdit::numberChanged, this, &tImportASCIIDlg::ColumnsChanged);
    connect(fsXValuesColumn, &TFloSpEdit::numberChanged, this, &tImportASCIIDlg::ColumnsChanged);
    connect(cbReadXValues, &QCheckBox::clicked, this, &tImportASCIIDlg::ColumnsChanged);
}

// True means that the dialog is ready to be shown. An empty list, a failed load, a file without
// data and a cancelled progress window all give false.
bool tImportASCIIDlg::SetFiles(const QStringList& files)
{
    QStringList sorted = files;
    // The first name in this order is the file that detection and preview work on, and what is
    // found there is proposed for all the files.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    files_.clear();
    QString listed;
    for (const QString& f : sorted) {
        files_.push_back(vexa::pathFromQString(f));
        listed += QLatin1Char('"') + QFileInfo(f).fileName() + QStringLiteral("\",");
    }
    ebFilenames->setText(listed);
    if (files_.empty())
        return false;
    // The destructor closes the progress window on every way out below, early returns included.
    struct Finish {
        ParseProgress& p;
        ~Finish() { p.finish(); }
    } finish{progress_};
    progress_.setLabel(sorted.front().isEmpty() ? QString() : QFileInfo(sorted.front()).fileName());
    if (!vexa::LoadAsciiFile(files_.front(), text_, &progress_))
        return false;
    firstDataRow_ = vexa::FindDataStart(text_, &progress_);
    // Tested before the general negative case, so that a cancelled search is not reported as a
    // file without data.
    if (firstDataRow_ == vexa::kAsciiParseStopped)
        return false;
    if (firstDataRow_ < 0) {
        vexa::messageBox(QString::fromLatin1(kNoData), QStringLiteral("Error importing ASCII file"),
                         vexa::MsgIcon::Error);
        return false;
    }
    delimiters_ = vexa::DetectDelimiters(text_, firstDataRow_, true, &progress_);
    // The detection's result does not show whether it was cut short, so the progress is asked. The
    // answer is formed before finish removes the window that it comes from.
    return !progress_.stopped();
}

tImportASCIIDlg::ParseProgress::~ParseProgress() { finish(); }

// Kept even while there is no window, because proceed() may open one later and starts it with this
// text.
void tImportASCIIDlg::ParseProgress::setLabel(const QString& label)
{
    label_ = label;
    if (dialog_)
        dialog_->setLabelText(label_);
}

// An empty text leaves the label as it is, but is still passed on to outer_.
void tImportASCIIDlg::ParseProgress::operation(const std::string& text)
{
    if (!text.empty())
        setLabel(QString::fromLatin1(text.data(), qsizetype(text.size())));
    if (outer_)
        outer_->operation(text);
}

// Answers whether the work may go on; false means that the operator has cancelled. Work of no more
// than kAsciiProgressStepBytes opens no window and then always goes on.
bool tImportASCIIDlg::ParseProgress::proceed(uint64_t doneBytes, uint64_t totalBytes)
{
    if (!dialog_ && totalBytes > vexa::kAsciiProgressStepBytes) {
        dialog_ = vexa::named(new QProgressDialog(label_, QStringLiteral("Cancel"), 0, 1000, owner_), "pdAsciiProgress");
        dialog_->setWindowTitle(QStringLiteral("Import ASCII files"));
        // Shown at once: a file this size takes long enough to be followed.
        dialog_->setMinimumDuration(0);
        // Left on, these would reset and hide the window at 1000, while SetFiles uses the same one
        // for loading, searching and detecting in turn.
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        // Cancel is the one control that may be used while the files are
        // read: the dialogs and windows below wait for the outcome.
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->show();
    }
    if (!dialog_)
        return true;
    // The scale is in thousandths: 1,500,000 of 6,000,000 bytes give 250. A total of 0 shows 0 and
    // avoids dividing by it.
    if (!dialog_->wasCanceled())
        dialog_->setValue(int(totalBytes ? doneBytes * 1000 / totalBytes : 0));
    // The reading holds up this thread's event loop, so without this call the click on Cancel
    // would not arrive and the window would not be painted.
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}

// Can be true only while the window exists, so it has to be asked before finish().
bool tImportASCIIDlg::ParseProgress::stopped() const
{
    return dialog_ && dialog_->wasCanceled();
}

void tImportASCIIDlg::ParseProgress::finish()
{
    // SetFiles gets here even when a small file opened no window; deleting a null pointer does
    // nothing.
    delete dialog_.data();
}

void tImportASCIIDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden. Filling the controls
    // again would overwrite what the operator has chosen.
    if (!shown_)
        FormShow();
}

// Brings two sources together: the columns come from the stored settings, while delimiters and
// first row come from what SetFiles found in the file. shown_ is still false, so number changes
// announced on the way start no preview.
void tImportASCIIDlg::FormShow()
{
    const vexa::AsciiImportSettings stored = vexa::AsciiImportSettings::read();
    fsDataColumn->SetValue(stored.dataColumn);
    fsXValuesColumn->SetValue(stored.xColumn);
    cbReadXValues->setChecked(stored.readX);
    cbTab->setChecked(delimiters_.tab);
    cbComma->setChecked(delimiters_.comma);
    cbSemicolon->setChecked(delimiters_.semicolon);
    cbSpace->setChecked(delimiters_.space);
    cbOther->setChecked(delimiters_.other);
    ebOther->setEnabled(delimiters_.other);
    if (delimiters_.other)
        ebOther->setText(QString(QLatin1Char(delimiters_.otherChar)));
    cbSkipRepeats->setChecked(delimiters_.skipRepeats);
    // The row found is counted from 0 and shown from 1, so 4 appears as 5. It is also the lower
    // limit: the operator can move the start down but not above the first data row.
    fsNmLinesHeader->SetMinValue(firstDataRow_ + 1);
    fsNmLinesHeader->SetValue(firstDataRow_ + 1);
    fsXValuesColumn->SetEnabled(stored.readX);
    // Has to come before UpdatePreview, which returns at once while the flag is false.
    shown_ = true;
    UpdatePreview();
}

void tImportASCIIDlg::readDelimiters()
{
    delimiters_.tab = cbTab->isChecked();
    delimiters_.comma = cbComma->isChecked();
    delimiters_.semicolon = cbSemicolon->isChecked();
    delimiters_.space = cbSpace->isChecked();
    delimiters_.other = cbOther->isChecked();
    // An empty edit keeps the previous other character, and so does one
    // the files cannot hold (OK refuses it by name).
    const QString other = ebOther->text();
    if (delimiters_.other && !other.isEmpty() && vexa::unstorableCharacters(other).isEmpty())
        delimiters_.otherChar = other.toLatin1()[0];
    delimiters_.skipRepeats = cbSkipRepeats->isChecked();
}

void tImportASCIIDlg::otherClicked()
{
    ebOther->setEnabled(cbOther->isChecked());
    // Clears the edit but not delimiters_.otherChar, which readDelimiters replaces only for a
    // ticked box with a usable character.
    if (!cbOther->isChecked())
        ebOther->clear();
    UpdatePreview();
}

// Takes the controls into delimiters_ and firstDataRow_, then splits the lines of the loaded text
// again and rebuilds the whole table. The file itself is not read again.
void tImportASCIIDlg::UpdatePreview()
{
    if (!shown_)
        return;
    readDelimiters();
    firstDataRow_ = readInt(fsNmLinesHeader) - 1;
    const vexa::AsciiDelimiterSet set = vexa::DelimiterSet(delimiters_);
    vexa::AsciiFields fields;
    const size_t first = size_t(std::max(firstDataRow_, 0));
    // With first at 4 and 100 lines in the file, end is 33: 29 lines plus the header row. A start
    // beyond the last line leaves end below first, and then only the header row is made and the
    // loop does not run.
    const size_t end = std::min(text_.lineCount(), first + kPreviewLines);
    sgPreview->clear();
    sgPreview->setRowCount(int(end > first ? end - first : 0) + 1);
    // Cut back to the row-number column, so that columns from an earlier split with more fields do
    // not stay behind.
    sgPreview->setColumnCount(1);
    sgPreview->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Line No.")));
    int widest = 0;
    // Rows without numbers among the data are told, so that a row the
    // import stops at is seen before OK.
    QStringList noNumbers, pending;
    for (size_t l = first; l < end; ++l) {
        const int row = int(l - first) + 1;
        bool dataLine = false;
        vexa::SplitLine(text_.line(l), set, delimiters_.skipRepeats, fields, &dataLine);
        // A row without numbers waits in pending until a data row follows. If rows 5 and 7 hold
        // data and 6 and 8 do not, only 6 is reported, because 8 may simply be the text after the
        // data.
        if (!dataLine) {
            pending << QString::number(l + 1);
        } else {
            noNumbers << pending;
            pending.clear();
        }
        // Columns are added as wider lines turn up. Column 0 holds the row number, so field c sits
        // in column c + 1 and the table needs c + 2 columns: a third field makes four.
        if (fields.count() > widest) {
            for (int c = widest; c < fields.count(); ++c) {
                sgPreview->setColumnCount(c + 2);
                sgPreview->setItem(0, c + 1, new QTableWidgetItem(QStringLiteral("Col %1").arg(c + 1)));
            }
            widest = fields.count();
        }
        sgPreview->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Row %1").arg(l + 1)));
        for (int c = 0; c < fields.count(); ++c) {
            const std::string_view text = fields.texts[size_t(c)];
            sgPreview->setItem(row, c + 1,
                               new QTableWidgetItem(text.size() > kPreviewCellChars
                                                        ? latin1(text.substr(0, kPreviewCellChars)) + QStringLiteral("...")
                                                        : latin1(text)));
        }
    }
    if (noNumbers.isEmpty()) {
        lbNoNumbers->clear();
        lbNoNumbers->hide();
    } else {
        lbNoNumbers->setText(noNumbers.size() == 1
                                 ? QStringLiteral("Row %1 holds no numbers").arg(noNumbers.front())
                                 : QStringLiteral("Rows %1 hold no numbers").arg(noNumbers.join(QStringLiteral(", "))));
        lbNoNumbers->show();
    }
    // Columns can be chosen up to the widest line's.
    const int maxColumn = std::max(widest, 1);
    fsDataColumn->SetMaxValue(maxColumn);
    fsXValuesColumn->SetMaxValue(maxColumn);
    sgPreview->resizeColumnsToContents();
}

// Keeps the data column to the right of the x column while x values are read. With that box off,
// the x column is disabled and the two numbers are not compared.
void tImportASCIIDlg::ColumnsChanged()
{
    if (!shown_)
        return;
    const bool readX = cbReadXValues->isChecked();
    fsXValuesColumn->SetEnabled(readX);
    const int x = readInt(fsXValuesColumn);
    // With x at 2, a data column of 1 or 2 is set to 3, and one of 3 or more stays.
    if (readX && x >= readInt(fsDataColumn))
        fsDataColumn->SetValue(x + 1);
}

void tImportASCIIDlg::OKBtnClick()
{
    // readDelimiters would quietly keep the previous character in place of one that cannot be
    // stored, so the refusal has to come before it. The dialog stays open with the focus on the
    // field to change.
    if (cbOther->isChecked()) {
        if (const QString refused = vexa::unstorableCharacters(ebOther->text()); !refused.isEmpty()) {
            vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("Other delimiter"), refused), windowTitle(),
                             vexa::MsgIcon::Warning);
            ebOther->setFocus();
            return;
        }
    }
    // What the controls hold now, also when typed after the last preview.
    readDelimiters();
    firstDataRow_ = readInt(fsNmLinesHeader) - 1;
    // Only the column choices are stored for the next time; delimiters and first row are found
    // anew in each first file.
    vexa::AsciiImportSettings s;
    s.dataColumn = readInt(fsDataColumn);
    s.xColumn = readInt(fsXValuesColumn);
    s.readX = cbReadXValues->isChecked();
    s.write();
    // The preview is done with: the import reads each file again, and a
    // large first file would otherwise be held twice. Moved out, not
    // assigned over: a string keeps its buffer when given an empty one.
    (void)std::exchange(text_, vexa::AsciiText());
    accept();
}

// Meant for after OK: delimiters and first row come from the members that OK or the last preview
// has filled, while the columns and both check boxes are read from the controls now. firstDataRow
// counts from 0, the columns from 1.
vexa::AsciiParseOptions tImportASCIIDlg::ParseOptions() const
{
    vexa::AsciiParseOptions o;
    o.delimiters = delimiters_;
    o.firstDataRow = firstDataRow_;
    o.autoDetect = cbAutoDetectHeader->isChecked();
    o.dataColumn = readInt(fsDataColumn);
    o.readX = cbReadXValues->isChecked();
    o.xColumn = readInt(fsXValuesColumn);
    return o;
}

vexa::AsciiContainerType tImportASCIIDlg::ContainerType() const
{
    // The numbers follow the order of the items added in the constructor, so the two must be
    // changed together. Index 0 and a box without a selection both give time scans.
    switch (cbContainerType->currentIndex()) {
    case 1: return vexa::AsciiContainerType::EmissionScans;
    case 2: return vexa::AsciiContainerType::ExcitationScans;
    default: return vexa::AsciiContainerType::TimeScans;
    }
}
