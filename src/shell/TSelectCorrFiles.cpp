/*
 * Builds a tabbed dialog from two constant tables and keeps it in step with logic_, which holds
 * the paths, range labels and enabled states. Data goes out to the controls when the dialog is
 * shown and after a Modify, and comes back from the edits just before a Modify or OK is handled.
 * The logic's own lifetime steps are tied to the dialog's: FormCreate runs at the end of the
 * constructor, FormDestroy in the destructor. One row number indexes kRows, rows_ and logic_.Rows
 * alike, so the three must stay in the same order.
 */
#include "shell/TSelectCorrFiles.h"

#include "shell/TQAZAppForm.h"

#include "core/FilePath.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A page covers the rows firstRow to firstRow + rows - 1. Together the pages must cover every row,
// since accept() dereferences the edit of each one and an unbuilt row holds null pointers.
struct PageDef {
    const char* name;
    const char* caption;
    int firstRow;
    int rows;
};

// The pages and the rows each holds, in TCorrFiles order.
const PageDef kPages[] = {
    {"RefDetector", "Ref. Detector", TCorrFiles::RefDetector, 1},
    {"Excitation", "Excitation", TCorrFiles::Excitation, 1},
    {"Emission1", "Emission1", TCorrFiles::Em1A, 2},
    {"Emission2", "Emission2", TCorrFiles::Em2A, 2},
};
// Index into kPages and so also the tab's index; it must change when the pages are reordered.
constexpr int kEmission2Page = 3;

// Apart from caption, the strings become the object names of the row's controls.
struct RowDef {
    const char* group;
    const char* caption; // the emission groups name their detector when shown
    const char* edit;
    const char* range;
    const char* modify;
};

// Looked up by position with the TCorrFiles value, so an entry moved here would give its names to
// another file's controls.
const RowDef kRows[TCorrFiles::Count] = {
    {"GroupRefDet", "Reference Detector File", "EditReferenceDetector", "RangeRefDet", "ModifyRefDet"},
    {"GroupEx", "Ex Correction File", "EditNameEx", "RangeEx", "ModifyEx"},
    {"GroupEm1A", "", "EditNameEm1A", "RangeEm1A", "ModifyEm1A"},
    {"GroupEm1B", "", "EditNameEm1B", "RangeEm1B", "ModifyEm1B"},
    {"GroupEm2A", "", "EditNameEm2A", "RangeEm2A", "ModifyEm2A"},
    {"GroupEm2B", "", "EditNameEm2B", "RangeEm2B", "ModifyEm2B"},
};

QString text(const std::string& s)
{
    // Latin-1 maps each byte to one character, so no byte sequence can fail to convert.
    return QString::fromLatin1(s);
}

} // namespace

TSelectCorrFiles::TSelectCorrFiles(QWidget* parent, const CorrFilesInstrumentSource* instrument)
    : QDialog(parent), instrument_(instrument), pages_(new QTabWidget(this))
{
    setObjectName("SelectCorrFiles");
    setWindowTitle("Correction Files");
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    pages_->setObjectName("PageControl1");

    // The controls are created without paths; showEvent fills them.
    for (const PageDef& p : kPages) {
        auto* page = new QWidget;
        page->setObjectName(p.name);
        auto* layout = new QVBoxLayout(page);
        for (int row = p.firstRow; row < p.firstRow + p.rows; ++row) {
            const RowDef& d = kRows[row];
            Row& r = rows_[static_cast<size_t>(row)];
            r.group = new QGroupBox(d.caption, page);
            r.group->setObjectName(d.group);
            r.edit = new QLineEdit(r.group);
            r.edit->setObjectName(d.edit);
            r.range = new QLabel(r.group);
            r.range->setObjectName(d.range);
            r.modify = new QPushButton("Modify...", r.group);
            r.modify->setObjectName(d.modify);
            // In a QDialog a push button is auto-default, and Enter would open the file choice
            // instead of pressing OK.
            r.modify->setAutoDefault(false);
            // The row is captured by value because the loop variable is gone by the time of the
            // click.
            connect(r.modify, &QPushButton::clicked, this, [this, row] { ModifyClick(row); });
            auto* line = new QHBoxLayout;
            line->addWidget(r.edit, 1);
            line->addWidget(r.modify);
            auto* box = new QVBoxLayout(r.group);
            box->addLayout(line);
            box->addWidget(r.range);
            layout->addWidget(r.group);
        }
        layout->addStretch();
        pages_->addTab(page, p.caption);
    }

    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setObjectName("OKBtn");
    cancel->setObjectName("CancelBtn");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TSelectCorrFiles::accept);
    connect(cancel, &QPushButton::clicked, this, &TSelectCorrFiles::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(pages_);
    all->addLayout(buttons);

    try {
        // An exception leaving the constructor would undo the whole dialog, so it is caught here
        // and the dialog stays usable.
        logic_.FormCreate();
    } catch (const std::exception& e) {
        // The other files are loaded; the program goes on without this one.
        vexa::reportException(e);
    }
}

TSelectCorrFiles::~TSelectCorrFiles()
{
    // A destructor is noexcept by default: an exception escaping from it would terminate the
    // program.
    try {
        logic_.FormDestroy();
    } catch (const std::exception& e) {
        // The program is ending: the operator learns that the choice was
        // not stored.
        vexa::reportException(e);
    }
}

// Without the second emission arm the two Em2 rows count as not shown; the other rows always do.
bool TSelectCorrFiles::rowShown(int row) const
{
    return logic_.Emission2Shown || (row != TCorrFiles::Em2A && row != TCorrFiles::Em2B);
}

void TSelectCorrFiles::showEvent(QShowEvent* e)
{
    // Comes first, as the tab's visibility, the captions and the row contents below are read from
    // logic_ afterwards. Without an instrument a value-initialised description stands in.
    logic_.FormShow(instrument_ ? instrument_->CorrectionFilesInstrument() : CorrFilesInstrument{});
    pages_->setTabVisible(kEmission2Page, logic_.Emission2Shown);
    pages_->setCurrentIndex(0);
    for (int row = 0; row < TCorrFiles::Count; ++row) {
        if (!rowShown(row))
            continue;
        rows_[static_cast<size_t>(row)].group->setTitle(text(logic_.Rows[static_cast<size_t>(row)].caption));
        showRow(row);
    }
    QDialog::showEvent(e);
}

void TSelectCorrFiles::showRow(int row)
{
    const CorrFileRow& from = logic_.Rows[static_cast<size_t>(row)];
    const Row& r = rows_[static_cast<size_t>(row)];
    r.edit->setText(vexa::pathToQString(from.path));
    r.edit->setEnabled(from.enabled);
    r.range->setText(text(from.rangeLabel));
}

void TSelectCorrFiles::ModifyClick(int row)
{
    // The main window's Open dialog: it starts where the operator last
    // opened a file and keeps the folder of the file picked here.
    auto* main = qobject_cast<TQAZAppForm*>(parentWidget());
    // What the operator typed stays when no file is taken.
    logic_.Rows[static_cast<size_t>(row)].path = vexa::pathFromQString(rows_[static_cast<size_t>(row)].edit->text());
    // The folder is lent to the logic before the click and handed back after it; without a main
    // window as parent the logic keeps using its own OpenFolder.
    if (main)
        logic_.OpenFolder = vexa::pathFromQString(main->OpenDir());
    logic_.ModifyClick(row);
    if (main)
        main->SetOpenDir(vexa::pathToQString(logic_.OpenFolder));
    // Shows the path, range label and enabled state as the logic left them.
    showRow(row);
}

void TSelectCorrFiles::accept()
{
    for (int row = 0; row < TCorrFiles::Count; ++row)
        logic_.Rows[static_cast<size_t>(row)].path = vexa::pathFromQString(rows_[static_cast<size_t>(row)].edit->text());
    // Runs after the edits are copied, because it works on logic_.Rows, and before the dialog
    // closes: if it throws, QDialog::accept is not reached and the dialog stays open.
    logic_.OkBtnClick();
    QDialog::accept();
}
