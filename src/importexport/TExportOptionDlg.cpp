/*
 * Lets the operator choose the layout and delimiters of a text export and then writes the file.
 * The constructor sets defaults, the first show replaces them with the stored options, and OK
 * turns the widgets back into options, asks for a path, writes the file and stores the options.
 * The widgets are the only state between these steps. For both delimiters, "Other" has no button
 * of its own: it is in force exactly when every button or box beside its edit is off, and loading,
 * clicking and reading all keep to that.
 */
#include "importexport/TExportOptionDlg.h"

#include "core/FilePath.h"
#include "importexport/AsciiExport.h"
#include "widgets/DialogButtons.h"
#include "platform/StorableText.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

QRadioButton* radio(QWidget* parent, const char* name, const char* caption)
{
    auto* r = new QRadioButton(QString::fromLatin1(caption), parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The edit holds one character at most, but it may also be empty.
QLineEdit* oneCharEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(1);
    e->setFixedWidth(30);
    return e;
}

} // namespace

TExportOptionDlg::TExportOptionDlg(TMeasContainer& container, QWidget* parent)
    : QDialog(parent), container_(container)
{
    setObjectName(QStringLiteral("TExportOptionDlg"));
    setWindowTitle(QStringLiteral("Data Export Format"));
    auto* layout = new QVBoxLayout(this);

    auto* sets = new QGroupBox(QStringLiteral("Data sets in:"), this);
    auto* setsLayout = new QHBoxLayout(sets);
    Column = radio(sets, "Column", "Columns");
    Row = radio(sets, "Row", "Rows");
    setsLayout->addWidget(Column);
    setsLayout->addWidget(Row);
    layout->addWidget(sets);

    auto* delimiters = new QGroupBox(QStringLiteral("Delimiters:"), this);
    auto* grid = new QGridLayout(delimiters);
    grid->addWidget(new QLabel(QStringLiteral("Column:"), delimiters), 0, 0);
    Tab = radio(delimiters, "Tab", "Tab");
    Semic = radio(delimiters, "Semic", "Semicolon");
    Comma = radio(delimiters, "Comma", "Comma");
    Space = radio(delimiters, "Space", "Space");
    EditColDeli = oneCharEdit(delimiters, "EditColDeli");
    // The four buttons may all be off (the "Other" edit holds the delimiter).
    auto* columnGroup = new QButtonGroup(this);
    // An exclusive group would not let its last checked button be unchecked, and the "Other"
    // choice needs all four off.
    columnGroup->setExclusive(false);
    for (QRadioButton* r : {Tab, Semic, Comma, Space}) {
        r->setAutoExclusive(false);
        columnGroup->addButton(r);
    }
    // With exclusivity off, this handler keeps at most one button on. With Semic on, a click on
    // Tab leaves Tab on and clears Semic. A second click on Tab would toggle it off, but r ==
    // clicked sets it again. setChecked does not emit buttonClicked, so the handler does not call
    // itself.
    connect(columnGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* clicked) {
        for (QRadioButton* r : {Tab, Semic, Comma, Space})
            r->setChecked(r == clicked);
    });
    grid->addWidget(Tab, 1, 0);
    grid->addWidget(Semic, 2, 0);
    grid->addWidget(Comma, 3, 0);
    grid->addWidget(Space, 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("Other"), delimiters), 5, 0);
    grid->addWidget(EditColDeli, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("New Line:"), delimiters), 0, 2);
    CR = check(delimiters, "CR", "CR");
    LF = check(delimiters, "LF", "LF");
    EditColDeli2 = oneCharEdit(delimiters, "EditColDeli2");
    // This space stays in the edit until the operator changes it or a stored line end without CR
    // and LF replaces it.
    EditColDeli2->setText(QStringLiteral(" "));
    grid->addWidget(CR, 1, 2);
    grid->addWidget(LF, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Other"), delimiters), 5, 2);
    grid->addWidget(EditColDeli2, 5, 3);
    layout->addWidget(delimiters);

    allinfo = check(this, "allinfo", "Include properties");
    layout->addWidget(allinfo);

    vexa::addOkCancelRow(*this, *layout, OKBtn, CancelBtn);

    // The state of a fresh dialog; the stored options replace it when shown.
    allinfo->setChecked(false);
    // Row and Column share a parent and keep a radio button's automatic exclusivity, so checking
    // one clears the other.
    Row->setChecked(true);
    Semic->setChecked(true);
    CR->setChecked(true);

    // Clicking into an "Other" edit gives up the buttons it stands beside.
    EditColDeli->installEventFilter(this);
    EditColDeli2->installEventFilter(this);
    connect(OKBtn, &QPushButton::clicked, this, &TExportOptionDlg::OKBtnClick);
}

// Sees a press before the edit does, clears the buttons and passes the event on, so the click
// still places the cursor. Only the mouse counts: entering an edit by keyboard leaves the buttons
// on, and they then take precedence over its text.
bool TExportOptionDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == EditColDeli) {
            for (QRadioButton* r : {Tab, Semic, Comma, Space})
                r->setChecked(false);
        } else if (watched == EditColDeli2) {
            CR->setChecked(false);
            LF->setChecked(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TExportOptionDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event, for instance after being hidden. Loading only at
    // the first keeps later ones from overwriting what the operator has changed.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TExportOptionDlg::FormShow()
{
    const vexa::AsciiExportOptions options = vexa::AsciiExportOptions::read();
    allinfo->setChecked(options.properties);
    (options.columns ? Column : Row)->setChecked(true);
    const vexa::AsciiExportDelimiterChoice choice = vexa::ExportDelimiterChoiceOf(options);
    using ColumnChoice = vexa::AsciiExportDelimiterChoice::Column;
    // The group clears nothing by itself, so all four buttons are set one by one. For a stored
    // "Other" every comparison is false, which leaves them all off, the state that OKBtnClick
    // reads back as "Other".
    Tab->setChecked(choice.column == ColumnChoice::Tab);
    Semic->setChecked(choice.column == ColumnChoice::Semicolon);
    Comma->setChecked(choice.column == ColumnChoice::Comma);
    Space->setChecked(choice.column == ColumnChoice::Space);
    if (choice.column == ColumnChoice::Other)
        EditColDeli->setText(QString::fromLatin1(choice.otherColumn.c_str()));
    CR->setChecked(choice.cr);
    LF->setChecked(choice.lf);
    // The text is replaced only when it is in use; with CR or LF stored, the edit keeps what it
    // had.
    if (!choice.cr && !choice.lf)
        EditColDeli2->setText(QString::fromLatin1(choice.otherLineEnd.c_str()));
}

// Checks and resolves the delimiters before asking for a path, so a refused choice leaves the
// dialog open with no file written and no option stored.
void TExportOptionDlg::OKBtnClick()
{
    // The file is written in Latin-1: a delimiter in use that it cannot
    // hold is refused by name, never written as "?".
    const bool otherColumn = !Tab->isChecked() && !Semic->isChecked() && !Comma->isChecked() && !Space->isChecked();
    const bool otherLineEnd = !CR->isChecked() && !LF->isChecked();
    // Only an edit in use can be refused: with Tab on, a character beyond Latin-1 in the column
    // edit does not stop the export. The column comes first, so when both edits are refused the
    // operator hears of the column delimiter, gets the focus there, and meets the other at the
    // next OK.
    for (const auto& [edit, used, field] : {std::tuple{EditColDeli, otherColumn, "Other column delimiter"},
                                            std::tuple{EditColDeli2, otherLineEnd, "Other line delimiter"}}) {
        if (const QString refused = vexa::unstorableCharacters(edit->text()); used && !refused.isEmpty()) {
            vexa::messageBox(vexa::unstorableTextMessage(QString::fromLatin1(field), refused), windowTitle(),
                             vexa::MsgIcon::Warning);
            edit->setFocus();
            return;
        }
    }
    vexa::AsciiExportDelimiterChoice choice;
    using ColumnChoice = vexa::AsciiExportDelimiterChoice::Column;
    // With no button on, the chain ends at Other, matching otherColumn above.
    choice.column = Tab->isChecked()     ? ColumnChoice::Tab
                    : Semic->isChecked() ? ColumnChoice::Semicolon
                    : Comma->isChecked() ? ColumnChoice::Comma
                    : Space->isChecked() ? ColumnChoice::Space
                                         : ColumnChoice::Other;
    choice.otherColumn = EditColDeli->text().toLatin1().toStdString();
    choice.cr = CR->isChecked();
    choice.lf = LF->isChecked();
    choice.otherLineEnd = EditColDeli2->text().toLatin1().toStdString();
    vexa::AsciiExportOptions options;
    // On false the dialog stays open, and the options filled so far are discarded with this call.
    if (!vexa::ResolveExportDelimiters(choice, options))
        return;
    options.properties = allinfo->isChecked();
    options.columns = Column->isChecked();

    vexa::FileDialogCall call;
    call.caption = QStringLiteral("Save As");
    call.fileName = vexa::ProposedExportFileName(container_);
    // Matches ".TXT" and ".txt": the file systems here tell case apart.
    call.filter = QStringLiteral("Text files (*.TXT *.txt);;All files (*)");
    // No path means the operator left the file dialog, and the export is skipped.
    if (const auto path = vexa::ui().saveFileName(call)) {
        // Building and writing run within this call, so the dialog takes no input meanwhile.
        // Override cursors stack, so this one needs its matching restore below.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (const auto text = vexa::BuildAsciiExportText(container_, options))
            vexa::WriteAsciiExportFile(vexa::pathFromQString(*path), *text);
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    }
    // Reached with or without a chosen path, so the options are kept for the next time even when
    // no file was written.
    options.write();
    accept();
}
