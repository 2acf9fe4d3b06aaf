/*
 * Runs the life of a property dialog on one scan: it builds the header fields and buttons, fills
 * them when first shown, has the entries checked, writes them back and refreshes the plot, and
 * turns the same fields into clipboard text or a printed report. Showing the form sets
 * FEditStarted, and from then on OK, the clipboard and printing each call the descendant's Apply
 * first and go on only if it left FValuesValid true. Clipboard and report take their values from
 * the fields, while the write-back goes to FScan. Text crosses between Qt and the scan as Latin-1.
 * FContainer and FScan may both be null, so their users test them.
 */
#include "properties/TPropGeneralScanDlg.h"

#include "core/CoreExceptions.h"
#include "core/NumberFormat.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "core/TypedValueError.h"
#include "plots/MainWindowPort.h"
#include "plots/PlotPrinter.h"
#include "plots/TPlot2DDlg.h"
#include "platform/UiService.h"
#include "properties/PropertyValues.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>

using namespace vexa;

namespace vexa {

// The size is passed along, so a zero byte inside the text does not end it early.
QString latin1Text(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string latin1String(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

std::string editText(const QLineEdit* edit)
{
    return latin1String(edit->text());
}

void setEditText(QLineEdit* edit, const std::string& text)
{
    // A field that already reads as the text keeps it as typed, so that a
    // character beyond Latin-1 stays itself instead of turning into "?".
    if (editText(edit) != text)
        edit->setText(latin1Text(text));
}

} // namespace vexa

namespace {

// The checks read the fields as Latin-1, where a character beyond it
// stands as "?". A refusal of such a text names it as the field holds it:
// the field with the focus when it reads so, else the first that does.
QString refusalAsTyped(const QWidget& dialog, const std::exception& e)
{
    // An error that does not carry the typed text separately keeps its ordinary message.
    const auto* refused = dynamic_cast<const TypedMessage*>(&e);
    if (!refused)
        return shownMessage(e);
    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    // The focused field then stands in the list twice, which does no harm because the first match
    // returns.
    if (auto* focused = qobject_cast<QLineEdit*>(dialog.focusWidget()))
        edits.prepend(focused);
    for (const QLineEdit* edit : edits) {
        const QString text = edit->text();
        // The trimmed form is tried too, since a check may have trimmed the text before refusing
        // it. A field holding " 5Ω" reads " 5?" as Latin-1 and misses a refused "5?", but its
        // trimmed form matches and the message shows "5Ω". A text equal to the refused one is
        // skipped because there is nothing to restore.
        for (const QString& typed : {text, text.trimmed()})
            if (typed != refused->typed() && latin1Text(latin1String(typed)) == refused->typed())
                return refused->shownAs(typed);
    }
    return refused->shown();
}

} // namespace

TPropGeneralScanDlg::TPropGeneralScanDlg(TPlot2DDlg* window, QWidget* parent) : QDialog(parent)
{
    setObjectName("TPropGeneralScanDlg");
    setWindowTitle(QStringLiteral("Properties"));
    if (window) {
        // An empty container leaves FScan null; FormShow and ApplyDescription then leave the
        // scan's fields and data alone.
        FContainer = &window->container();
        if (FContainer->ScanCount() > 0)
            FScan = &FContainer->GetScan(0);
    }
    auto* outer = new QVBoxLayout(this);
    gbGenScanHeaders = new QGroupBox(this);
    gbGenScanHeaders->setObjectName("gbGenScanHeaders");
    headerGrid = new QGridLayout(gbGenScanHeaders);
    edtGenScanType = addEdit(headerGrid, 0, 0, "Type :", "edtGenScanType", "lblGenScanType");
    edtGenScanDesc = addEdit(headerGrid, 1, 0, "Description :", "edtGenScanDesc", "lblGenScanDesc");
    edtGenScanComment = addEdit(headerGrid, 2, 0, "Comment :", "edtGenScanComment", "lblGenScanComment");
    // The order of these calls is the order in which textsStorable checks the fields, and the
    // names appear in its message.
    storedText(edtGenScanDesc, "Description");
    storedText(edtGenScanComment, "Comment");
    edtGenScanType->setMaxLength(30);
    edtGenScanDesc->setMaxLength(30);
    lblGenScanUnitRange = new QLabel(QStringLiteral("Range( ) :"), gbGenScanHeaders);
    lblGenScanUnitRange->setObjectName("lblGenScanUnitRange");
    headerGrid->addWidget(lblGenScanUnitRange, 3, 0);
    auto* range = new QHBoxLayout;
    const auto rangeEdit = [this, range](const char* name) {
        auto* e = new QLineEdit(gbGenScanHeaders);
        e->setObjectName(name);
        e->setMaxLength(12);
        range->addWidget(e);
        return e;
    };
    edtGenScanUnitStart = rangeEdit("edtGenScanUnitStart");
    lblGenScanUnitRangeTo = new QLabel(QStringLiteral("to"), gbGenScanHeaders);
    lblGenScanUnitRangeTo->setObjectName("lblGenScanUnitRangeTo");
    range->addWidget(lblGenScanUnitRangeTo);
    edtGenScanUnitStop = rangeEdit("edtGenScanUnitStop");
    lblGenScanUnitRangeStep = new QLabel(QStringLiteral("step"), gbGenScanHeaders);
    lblGenScanUnitRangeStep->setObjectName("lblGenScanUnitRangeStep");
    range->addWidget(lblGenScanUnitRangeStep);
    edtGenScanUnitStep = rangeEdit("edtGenScanUnitStep");
    // Spans columns 1 to 3, so the range row is as wide as two addEdit pairs side by side (columns
    // 0-1 and 2-3).
    headerGrid->addLayout(range, 3, 1, 1, 3);
    outer->addWidget(gbGenScanHeaders);
    body = new QVBoxLayout;
    outer->addLayout(body);

    chkGenScanEditValues = new QCheckBox(QStringLiteral("Edit values"), this);
    chkGenScanEditValues->setObjectName("chkGenScanEditValues");
    chkGenScanEditValues->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkGenScanEditValues);
    buttons->addStretch();
    const auto button = [this, buttons](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(name);
        // In a QDialog, push buttons are auto-default, and Enter would press whichever has the
        // focus. Switching that off leaves Enter to OK, the default button set below.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnGenScanClipboard = button("To clipboard", "btnGenScanClipboard");
    btnGenScanPrint = button("Print", "btnGenScanPrint");
    btnGenScanApply = button("Apply", "btnGenScanApply");
    btnGenScanOK = button("OK", "btnGenScanOK");
    btnGenScanCancel = button("Cancel", "btnGenScanCancel");
    btnGenScanOK->setDefault(true);
    // Apply comes back with the "Edit values" tick. The clipboard and print buttons, like the tick
    // box, stay hidden until a descendant shows them.
    btnGenScanClipboard->hide();
    btnGenScanPrint->hide();
    btnGenScanApply->hide();
    outer->addLayout(buttons);

    // Being in FFixedEdits means that the "Edit values" tick passes a field over, whatever its
    // state. Description and comment are in this list but not in the next, so they stay writable
    // with or without the tick. The step is the reverse: locked at first, then following the tick.
    for (QLineEdit* e : {edtGenScanType, edtGenScanDesc, edtGenScanComment, edtGenScanUnitStart, edtGenScanUnitStop})
        keepReadOnly(e);
    for (QLineEdit* e : {edtGenScanType, edtGenScanUnitStart, edtGenScanUnitStop, edtGenScanUnitStep})
        SetEditable(e, false);

    // clicked fires for the operator's click but not for setChecked, so SetEditMode does not run
    // the handler; FormShow does that later.
    connect(chkGenScanEditValues, &QCheckBox::clicked, this, [this] { chkGenScanEditValuesClick(); });
    // Apply refuses what OK refuses.
    connect(btnGenScanApply, &QPushButton::clicked, this, [this] {
        if (textsStorable())
            btnGenScanApplyClick();
    });
    // The lambdas make virtual calls, so a descendant's override is reached without connecting the
    // button again.
    connect(btnGenScanOK, &QPushButton::clicked, this, [this] { btnGenScanOKClick(); });
    connect(btnGenScanCancel, &QPushButton::clicked, this, [this] { btnGenScanCancelClick(); });
    connect(btnGenScanClipboard, &QPushButton::clicked, this, [this] { btnGenScanClipboardClick(); });
    connect(btnGenScanPrint, &QPushButton::clicked, this, [this] { btnGenScanPrintClick(); });
}

TPropGeneralScanDlg::~TPropGeneralScanDlg() = default;

QLineEdit* TPropGeneralScanDlg::addEdit(QGridLayout* grid, int row, int column, const char* label,
                                        const char* name, const char* labelName)
{
    // A grid not yet installed on a widget has no parent widget; the dialog then serves as the
    // parent.
    auto* parent = grid->parentWidget() ? grid->parentWidget() : this;
    auto* l = new QLabel(QString::fromLatin1(label), parent);
    if (labelName)
        l->setObjectName(labelName);
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // The buddy link is what labelOf searches for; without it setRowVisible would leave the label
    // standing.
    l->setBuddy(e);
    grid->addWidget(l, row, column);
    grid->addWidget(e, row, column + 1);
    return e;
}

// Needs an edit that has a parent widget. Answers nullptr for an edit without a buddy label, such
// as the range fields, and setRowVisible allows for that.
QLabel* TPropGeneralScanDlg::labelOf(QLineEdit* edit)
{
    for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>())
        if (l->buddy() == edit)
            return l;
    return nullptr;
}

void TPropGeneralScanDlg::setRowVisible(QLineEdit* edit, bool on)
{
    edit->setVisible(on);
    if (QLabel* l = labelOf(edit))
        l->setVisible(on);
}

// Also nullptr when the container's window is not a TPlot2DDlg, so callers test the result before
// drawing.
TPlot2DDlg* TPropGeneralScanDlg::plotWindow() const
{
    return FContainer ? dynamic_cast<TPlot2DDlg*>(FContainer->GetPlotWindow()) : nullptr;
}

void TPropGeneralScanDlg::SetEditMode(bool on)
{
    chkGenScanEditValues->setChecked(on);
}

// Tells header fields by their direct parent, so an edit nested in another widget inside the group
// would be locked too. chkGenScanEditValuesClick sets every field outside FFixedEdits again, so
// this lock has to come after it to last.
void TPropGeneralScanDlg::LockAllButHeaderEdits()
{
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->parentWidget() != gbGenScanHeaders || e == edtGenScanUnitStep)
            SetEditable(e, false);
}

void TPropGeneralScanDlg::SetEditable(QLineEdit* edit, bool on)
{
    edit->setReadOnly(!on);
    QPalette p = edit->palette();
    // A locked field takes the button colour as its background, so it looks locked while its text
    // can still be selected and copied.
    p.setColor(QPalette::Base, on ? QApplication::palette().color(QPalette::Base)
                                  : QApplication::palette().color(QPalette::Button));
    edit->setPalette(p);
}

void TPropGeneralScanDlg::showEvent(QShowEvent* event)
{
    // FormShow has to run before the flag is set: it fills the fields only while FShownBefore is
    // false.
    FormShow();
    FShownBefore = true;
    // FormShow renames labels and shows or hides rows: lay the form out for
    // them now, not only when the event loop next runs.
    if (layout())
        layout()->activate();
    for (QLayout* l : findChildren<QLayout*>())
        l->activate();
    // The window took its size from the rows it had before FormShow hid
    // some of them; left so, their space would open up as a gap in the
    // header. A size nobody chose follows the rows actually shown.
    if (!testAttribute(Qt::WA_Resized)) {
        adjustSize();
        // adjustSize sets WA_Resized itself. Clearing it keeps this from counting as a size the
        // operator chose, so the next show fits the rows again.
        setAttribute(Qt::WA_Resized, false);
    }
    QDialog::showEvent(event);
}

void TPropGeneralScanDlg::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}

void TPropGeneralScanDlg::FormShow()
{
    // Runs on every show, also when the fields are kept, so that read-only states and the Apply
    // button match the tick.
    chkGenScanEditValuesClick();
    // A dialog shown again after refused entries keeps what was typed.
    if (FShownBefore || !FScan)
        return;
    edtGenScanType->setText(latin1Text(FScan->GetTypeName()));
    edtGenScanDesc->setText(latin1Text(FScan->GetDescription()));
    edtGenScanComment->setText(latin1Text(FScan->GetComment()));
    // The unit has to stand in parentheses: ClipboardLines takes it back out of this caption.
    lblGenScanUnitRange->setText(latin1Text("Range (" + FScan->GetXUnit() + ") :"));
    const auto* scan = dynamic_cast<const TScan*>(FScan);
    // A measurement that is not a TScan has no step to ask for and shows 0.
    const double step = scan ? scan->GetStep() : 0;
    // Time scans are converted from nanoseconds to the scan's own unit, with four decimals and
    // five for the step; others are shown unconverted with two.
    if (dynamic_cast<const TTimeScan*>(FScan)) {
        const std::string& unit = FScan->GetXUnit();
        edtGenScanUnitStart->setText(latin1Text(Format("%.4f", NsToUnitValue(unit, FScan->GetXMin()))));
        edtGenScanUnitStop->setText(latin1Text(Format("%.4f", NsToUnitValue(unit, FScan->GetXMax()))));
        edtGenScanUnitStep->setText(latin1Text(Format("%.5f", NsToUnitValue(unit, step))));
    } else {
        edtGenScanUnitStart->setText(latin1Text(Format("%.2f", static_cast<double>(FScan->GetXMin()))));
        edtGenScanUnitStop->setText(latin1Text(Format("%.2f", static_cast<double>(FScan->GetXMax()))));
        edtGenScanUnitStep->setText(latin1Text(Format("%.2f", step)));
    }
}

void TPropGeneralScanDlg::chkGenScanEditValuesClick()
{
    const bool on = chkGenScanEditValues->isChecked();
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!FFixedEdits.count(e))
            SetEditable(e, on);
    // Set whether the tick is on or off. Since FormShow calls this handler, OK on a dialog that
    // has been shown runs Apply even if nothing was edited.
    FEditStarted = true;
    btnGenScanApply->setVisible(on);
}

bool TPropGeneralScanDlg::validate(const std::function<void()>& check)
{
    try {
        check();
        return true;
    } catch (const EBadValues& e) {
        messageBox(shownMessage(e), QString::fromLatin1(kFaultCaption), MsgIcon::Error);
    } catch (const EConvertError& e) {
        messageBox(refusalAsTyped(*this, e), QString::fromLatin1(kFaultCaption), MsgIcon::Error);
    }
    return false;
}

QString TPropGeneralScanDlg::unstorableCharacters(const QString& text)
{
    // The vexa:: is needed: without it the name would find this member and call itself without
    // end.
    return vexa::unstorableCharacters(text);
}

bool TPropGeneralScanDlg::storable(const QString& text, const QString& name)
{
    const QString refused = unstorableCharacters(text);
    if (refused.isEmpty())
        return true;
    messageBox(unstorableTextMessage(name, refused), QStringLiteral("Properties"), MsgIcon::Warning);
    return false;
}

bool TPropGeneralScanDlg::textsStorable()
{
    // Stops at the first refused field, so the operator gets one message per attempt.
    for (const auto& [edit, name] : FStoredTexts)
        if (!storable(edit->text(), QString::fromLatin1(name))) {
            edit->setFocus();
            return false;
        }
    return true;
}

// Takes effect before OK, and Cancel does not undo it. The field shows the name read back from the
// scan.
void TPropGeneralScanDlg::SetTypeNameAtOnce(TMeasurement& scan, const std::string& type)
{
    scan.SetTypeName(type);
    edtGenScanType->setText(latin1Text(scan.GetTypeName()));
    if (FContainer) {
        FContainer->Saved = false;
        FContainer->HasFile = false;
    }
}

void TPropGeneralScanDlg::btnGenScanCancelClick()
{
    // 2 is distinct from QDialog's own Rejected, which is 0.
    done(2);
}

void TPropGeneralScanDlg::btnGenScanOKClick()
{
    // A refusal here leaves the dialog open, whereas values that fail Apply close it with 4 for
    // the caller to show again.
    if (!textsStorable())
        return;
    if (FEditStarted) {
        btnGenScanApplyClick();
        if (!FValuesValid) {
            done(4);
            return;
        }
    }
    // Comes after the checks, so refused values never reach the scan, and before ReloadTraces, so
    // the plot picks up the new ones.
    ApplyDescription();
    if (TPlot2DDlg* w = plotWindow()) {
        w->ReloadTraces();
        w->update();
    }
    if (FContainer) {
        FContainer->Saved = false;
        FContainer->HasFile = false;
    }
    done(1);
}

void TPropGeneralScanDlg::ApplyDescription()
{
    if (!FScan)
        return;
    // With several members the plot's title and first trace label are left alone, as they need not
    // belong to this scan.
    const bool single = FContainer && FContainer->ScanCount() == 1;
    const std::string desc = latin1String(edtGenScanDesc->text());
    if (desc != FScan->GetDescription()) {
        FScan->SetDescription(desc);
        edtGenScanDesc->setText(latin1Text(FScan->GetDescription()));
        if (single)
            SetPlotTraceLabel(0, FScan->GetDescription());
    }
    const std::string comment = latin1String(edtGenScanComment->text());
    if (comment != FScan->GetComment())
        FScan->SetComment(comment);
    // The title is written even when the comment did not change.
    if (single)
        ShowCommentInPlot(comment);
}

void TPropGeneralScanDlg::SetPlotTraceLabel(int index, const std::string& text)
{
    TPlot2DDlg* w = plotWindow();
    // Trace labels are touched in view modes 0 and 2; in others the call does nothing.
    if (!w || (w->viewMode() != 0 && w->viewMode() != 2))
        return;
    w->SetTraceLabel(index, text);
    w->EraseAnnotation();
    w->DrawAnnotation();
}

void TPropGeneralScanDlg::ShowCommentInPlot(const std::string& text)
{
    TPlot2DDlg* w = plotWindow();
    if (!w)
        return;
    // Clearing first makes the comment replace the title lines instead of being added to them.
    w->ClearTitleLines();
    w->AddTitleLine(text);
    w->Redraw();
}

std::vector<std::string> TPropGeneralScanDlg::ClipboardLines()
{
    std::vector<std::string> lines = ClipboardHeader(
        FScan ? FScan->GetDescription() : std::string(), FContainer ? FContainer->GetDescription() : std::string(),
        latin1String(edtGenScanType->text()), latin1String(edtGenScanComment->text()));
    const std::string caption = latin1String(lblGenScanUnitRange->text());
    // Keeps the caption up to the parenthesis and moves the unit to the end of the line: "Range
    // (ns) :" gives "Range " here. A caption without a parenthesis is taken whole.
    std::string range = caption.substr(0, caption.find('(')) + "\t" + "\t\t:  " +
                        latin1String(edtGenScanUnitStart->text()) + " to " + latin1String(edtGenScanUnitStop->text());
    // isVisibleTo asks whether the step would show along with the dialog, so the answer is right
    // even while the dialog itself is not on screen.
    if (edtGenScanUnitStep->isVisibleTo(this))
        range += " step " + latin1String(edtGenScanUnitStep->text());
    lines.push_back(range + " " + TextInParentheses(caption));
    BuildClipboardText(lines);
    return lines;
}

std::vector<ReportRow> TPropGeneralScanDlg::ReportRows()
{
    std::vector<ReportRow> rows{ReportRow::line(1, "Scan Type", latin1String(edtGenScanType->text()), true),
                                ReportRow::line(1, "Comment", latin1String(edtGenScanComment->text()), true)};
    PrintReport(rows);
    return rows;
}

void TPropGeneralScanDlg::btnGenScanClipboardClick()
{
    if (FEditStarted) {
        btnGenScanApplyClick();
        if (!FValuesValid)
            return;
    }
    QApplication::clipboard()->setText(latin1Text(ClipboardText(ClipboardLines())));
}

void TPropGeneralScanDlg::btnGenScanPrintClick()
{
    if (FEditStarted) {
        btnGenScanApplyClick();
        if (!FValuesValid)
            return;
    }
    FPrinting = false;
    QPrinter& printer = plotPrinter();
    if (!ui().choosePrinter(printer))
        return;
    FPrinting = true;
    // Any answer but Yes prints in landscape.
    if (printer.pageLayout().orientation() == QPageLayout::Landscape &&
        messageBox(QStringLiteral("The printer is set to landscape.\nPrint in portrait ?"), QStringLiteral("Warning"),
                   MsgIcon::Warning, MsgButtons::YesNo) == MrYes)
        printer.setPageOrientation(QPageLayout::Portrait);
    QCoreApplication::processEvents();
    const bool named = preparePrinterForJob(printer, QStringLiteral("Properties"));
    ReportHeader header;
    header.scanDescription = FScan ? FScan->GetDescription() : std::string();
    header.containerDescription = FContainer ? FContainer->GetDescription() : std::string();
    // The header keeps a pointer to this image, so it has to live until drawAll returns. Without a
    // plot window it stays a null image.
    QImage logo;
    if (TPlot2DDlg* w = plotWindow())
        logo = w->mainWindow().Logo();
    header.logo = &logo;
    // The C locale keeps the date's form independent of the system's language settings.
    header.date = QLocale::c().toString(QDate::currentDate(), QLocale::ShortFormat);
    const std::vector<ReportRow> rows = ReportRows();
    QPainter painter;
    if (painter.begin(&printer)) {
        // Measured after the orientation is settled, since turning the page swaps its width and
        // height.
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        ReportPainter report(painter, page.width(), page.height());
        report.drawAll(header, rows, [&printer] { return printer.newPage(); });
        painter.end();
    }
    // Runs even if painting could not begin, so the file name set for this job does not carry over
    // to a later one.
    if (named)
        printer.setOutputFileName(QString());
}
