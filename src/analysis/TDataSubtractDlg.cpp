/*
 * Builds the dialogs that combine the scans of a source container with an operand picked from a
 * list of open plot windows or of one container's scans. The list widget and rows_ are filled
 * together and in the same order, so a row's index finds its measurement; filling_ is set during
 * each refill to mute the widget's signals. OK and Apply both pass typingTaken, then call the
 * virtual OKBtnClick, which hands the source and its input to a vexa function and gives the result
 * to the base class for delivery. The answer of OKBtnClick closes the dialog for OK and is dropped
 * for Apply, which lists the operands afresh instead.
 */
#include "analysis/TDataSubtractDlg.h"

#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TSingleMeas.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"
#include "core/TypedValueError.h"
#include "plots/MainWindowPort.h"
#include "plots/TPlot2DDlg.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Reads the bytes as Latin-1, one character each, up to the first NUL because the text goes
// through c_str().
QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

// "%.2f to %.2f <unit>"; decays and lifetime containers in the time unit
// that suits their range.
QString rangeText(const TMeasurement& item)
{
    // These values stand as they are for a spectrum; the time branch below lets
    // ChooseTimeRangeUnit replace start, stop and unit together, so that the numbers and the unit
    // agree.
    double start = item.GetXMin();
    double stop = item.GetXMax();
    std::string unit = item.GetXUnit();
    // Null for a single scan, which is then judged by TTimeScan alone; a container counts as time
    // data when it is not spectral.
    const auto* container = dynamic_cast<const TMeasContainer*>(&item);
    if (dynamic_cast<const TTimeScan*>(&item) || (container && !container->IsSpectralContainer())) {
        double factor = 1;
        ChooseTimeRangeUnit(item.GetXMin(), item.GetXMax(), start, stop, factor, unit);
    }
    // A range of 1.5 to 20 in "ns" reads "1.50 to 20.00 ns". snprintf stops at 127 characters and
    // the terminator, so a huge value shortens the text instead of running past the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "%.2f to %.2f %s", start, stop, unit.c_str());
    return QString::fromLatin1(text);
}

// The owner widget deletes the label; the object name lets findChild reach it.
QLabel* label(QWidget* owner, const char* name, const char* caption = "")
{
    auto* l = new QLabel(QString::fromLatin1(caption), owner);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// Everything is stacked in body(), the layout inside the base class's Bevel1, so rows that a
// derived constructor adds later come below the list.
TDataSubtractDlg::TDataSubtractDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    auto* labels = new QHBoxLayout;
    Label1 = label(Bevel1, "Label1");
    LabelFirst = label(Bevel1, "LabelFirst");
    LabelActiveWindow = label(Bevel1, "LabelActiveWindow");
    labels->addWidget(LabelFirst);
    labels->addWidget(LabelActiveWindow);
    labels->addStretch();
    body()->addLayout(labels);
    body()->addWidget(Label1);

    auto* panel = new QHBoxLayout;
    PanelContainer = label(Bevel1, "PanelContainer");
    panel->addWidget(PanelContainer, 1);
    OpenBtn = new QToolButton(Bevel1);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Open"));
    OpenBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    SpeedButtonBackUp = new QToolButton(Bevel1);
    SpeedButtonBackUp->setObjectName(QStringLiteral("SpeedButtonBackUp"));
    SpeedButtonBackUp->setToolTip(QStringLiteral("Up One Level"));
    SpeedButtonBackUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    panel->addWidget(OpenBtn);
    panel->addWidget(SpeedButtonBackUp);
    body()->addLayout(panel);

    ListViewMeas = new QTreeWidget(Bevel1);
    ListViewMeas->setObjectName(QStringLiteral("ListViewMeas"));
    ListViewMeas->setRootIsDecorated(false);
    ListViewMeas->setHeaderLabels({QStringLiteral("Measurement"), QStringLiteral("Type"), QStringLiteral("Range")});
    // Leaves the double click out of the edit triggers, because a double click opens a container
    // here.
    ListViewMeas->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    body()->addWidget(ListViewMeas);

    connect(ListViewMeas, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewMeasDblClick(); });
    // Refilling the list changes the selection too; filling_ keeps that from counting as a click.
    // The call is virtual, so Normalise and Append receive it in their own handlers.
    connect(ListViewMeas, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            ListViewMeasClick();
    });
    // itemChanged also fires when the program sets a row's text, icon or flags, so the handler
    // checks filling_ before it takes the change for a rename.
    connect(ListViewMeas, &QTreeWidget::itemChanged, this, &TDataSubtractDlg::ListViewMeasEdited);
    connect(SpeedButtonBackUp, &QToolButton::clicked, this, &TDataSubtractDlg::SpeedButtonBackUpClick);
    connect(OpenBtn, &QToolButton::clicked, this, &TDataSubtractDlg::OpenBtnClick);

    // The base constructor ties OK straight to accept. Left in place, that connection would close
    // the dialog even when OKBtnClick answers false.
    disconnect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        // The order matters: the run starts only once typingTaken agrees, and the dialog closes
        // only if the run's handler answers true.
        if (typingTaken(OKBtn) && OKBtnClick(true))
            accept();
    });
    // The answer of OKBtnClick is ignored here, so Apply leaves the dialog open for another run.
    connect(ButtonApply, &QPushButton::clicked, this, [this] {
        if (typingTaken(ButtonApply))
            OKBtnClick(false);
    });

    // Texts for Subtract; a derived constructor runs after this one and puts its own in their
    // place.
    setTexts("Subtract Data", "Subtract:", "From ");
}

void TDataSubtractDlg::setTexts(const char* caption, const char* operandLabel, const char* sourceLabel)
{
    setWindowTitle(QString::fromLatin1(caption));
    Label1->setText(QString::fromLatin1(operandLabel));
    LabelFirst->setText(QString::fromLatin1(sourceLabel));
}

void TDataSubtractDlg::showEvent(QShowEvent* event)
{
    // The base call comes first because it sets SourceContainer, which ListTopLevel reads for the
    // active window's text and for SourceName.
    TDataTransformDlg::showEvent(event);
    OperandSourceName.clear();
    ListTopLevel();
}

void TDataSubtractDlg::ListTopLevel()
{
    // There is no level above this one; ListContainer turns the button on again.
    SpeedButtonBackUp->setEnabled(false);
    QWidget* main = SourceWindow() ? SourceWindow()->window() : nullptr;
    PanelContainer->setText(QStringLiteral(" Contents of '") + (main ? main->windowTitle() : QString()) +
                            QStringLiteral("'"));
    if (SourceContainer) {
        LabelActiveWindow->setText(ActiveWindowText());
        SourceName = SourceContainer->GetDescription();
    }
    // From here until filling_ is cleared, emptying the list and highlighting the first row do not
    // reach ListViewMeasClick. rows_ is emptied along with the widget so that the indexes of both
    // keep matching.
    filling_ = true;
    ListViewMeas->clear();
    rows_.clear();
    listed_ = nullptr;
    // A window with three scans gives one container row, a window with one scan gives that scan,
    // and a window without scans gives no row.
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
        TMeasContainer& c = w->container();
        if (c.ScanCount() >= 2)
            addListItem(c);
        else if (c.ScanCount() == 1)
            addListItem(c.GetScan(0));
    }
    // Making the row current also selects it, so SelectedItem has an answer before the user
    // clicks.
    if (ListViewMeas->topLevelItemCount() > 0)
        ListViewMeas->setCurrentItem(ListViewMeas->topLevelItem(0));
    filling_ = false;
}

QString TDataSubtractDlg::ActiveWindowText() const
{
    // Gives an empty text while there is no source container.
    return SourceContainer ? QStringLiteral("'") + latin1(SourceContainer->GetDescription()) + QStringLiteral("'")
                           : QString();
}

void TDataSubtractDlg::ListContainer(TMeasContainer& container, bool select)
{
    // Same muting as in ListTopLevel. The widget is hidden while its rows are replaced, so the
    // half-filled list is not shown.
    filling_ = true;
    ListViewMeas->setVisible(false);
    ListViewMeas->clear();
    rows_.clear();
    listed_ = &container;
    for (int i = 0; i < container.ScanCount(); ++i)
        addListItem(container.GetScan(i));
    // Without a selection SelectedItem returns nullptr, and the OK and Apply handlers then have no
    // operand until a row is picked.
    if (select && ListViewMeas->topLevelItemCount() > 0)
        ListViewMeas->setCurrentItem(ListViewMeas->topLevelItem(0));
    else
        ListViewMeas->clearSelection();
    ListViewMeas->setVisible(true);
    SpeedButtonBackUp->setEnabled(true);
    filling_ = false;
}

// Call this only with filling_ set: the icon and the flags are changed after the row is already in
// the widget, and each change raises itemChanged. Constructing the row with the widget as parent
// appends it, which matches the push_back into rows_. rows_ holds plain pointers and owns nothing.
void TDataSubtractDlg::addListItem(TMeasurement& item)
{
    const bool isContainer = dynamic_cast<TMeasContainer*>(&item) != nullptr;
    auto* row = new QTreeWidgetItem(ListViewMeas, {latin1(item.GetDescription()), latin1(item.GetTypeName()),
                                                   rangeText(item)});
    row->setIcon(0, style()->standardIcon(isContainer ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    rows_.push_back(&item);
}

std::vector<bool> TDataSubtractDlg::SelectedRows() const
{
    // The answer has one entry for each entry of rows_, whatever the widget holds; the double
    // bound keeps both lookups within range.
    std::vector<bool> selected(rows_.size(), false);
    for (int i = 0; i < ListViewMeas->topLevelItemCount() && i < static_cast<int>(rows_.size()); ++i)
        selected[static_cast<size_t>(i)] = ListViewMeas->topLevelItem(i)->isSelected();
    return selected;
}

std::vector<TMeasurement*> TDataSubtractDlg::SelectedItems() const
{
    std::vector<TMeasurement*> items;
    // Collects by position, so the items come out in list order and not in the order they were
    // selected.
    const std::vector<bool> selected = SelectedRows();
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i])
            items.push_back(rows_[i]);
    return items;
}

// Takes the topmost selected row when there are several.
TMeasurement* TDataSubtractDlg::SelectedItem() const
{
    const std::vector<TMeasurement*> items = SelectedItems();
    return items.empty() ? nullptr : items.front();
}

void TDataSubtractDlg::ListViewMeasDblClick()
{
    // The cast gives null both for a selected scan and for no selection, so in either case the
    // double click does nothing.
    auto* container = dynamic_cast<TMeasContainer*>(SelectedItem());
    if (!container)
        return;
    PanelContainer->setText(QStringLiteral(" Contents of '") + latin1(container->GetDescription()) +
                            QStringLiteral("'"));
    // container was copied out of rows_ beforehand, so it stays usable when ListContainer empties
    // that vector.
    ListContainer(*container);
}

void TDataSubtractDlg::SpeedButtonBackUpClick()
{
    ListTopLevel();
}

void TDataSubtractDlg::OpenBtnClick()
{
    // The list is rebuilt afterwards so that a newly opened window appears in it; this also leaves
    // a container's scans for the top level.
    MainWindow().RunItem(vexa::MainItem::Open);
    ListTopLevel();
}

void TDataSubtractDlg::ListViewMeasEdited(QTreeWidgetItem* item, int column)
{
    // The index is -1 for an item that is not a top-level row. Only column 0 holds the
    // description; the type and range columns are ignored.
    const int index = ListViewMeas->indexOfTopLevelItem(item);
    if (filling_ || column != 0 || index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    TMeasurement* edited = rows_[static_cast<size_t>(index)];
    // A measurement keeps its description as Latin-1: a typed character
    // beyond it is named, and the measurement keeps the description it had.
    const QString refused = vexa::unstorableCharacters(item->text(0));
    // Nothing is stored in this case. Putting the old text back raises itemChanged again, and
    // filling_ stops that second call at the check above.
    if (!refused.isEmpty()) {
        filling_ = true;
        item->setText(0, latin1(edited->GetDescription()));
        filling_ = false;
        vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("Description"), refused), windowTitle(),
                         vexa::MsgIcon::Warning);
        return;
    }
    // Characters outside Latin-1 were refused above, so this conversion loses nothing.
    const std::string text = item->text(0).toLatin1().toStdString();
    // A container carries its own description and Saved flag, so the search for an owner below
    // concerns scans only.
    if (auto* container = dynamic_cast<TMeasContainer*>(edited)) {
        container->SetDescription(text);
        container->Saved = false;
        return;
    }
    // The scan is renamed even when it has no owner; then there is no Saved flag to clear and no
    // window to update.
    edited->SetDescription(text);
    auto* single = dynamic_cast<TSingleMeas*>(edited);
    TMeasContainer* owner = single ? single->GetContainer() : nullptr;
    if (!owner)
        return;
    owner->Saved = false;
    // Finds the window that shows the owner. A trace has the same index as its scan, so renaming
    // the third scan relabels trace 2; the annotation is erased and drawn again to show the new
    // text.
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
        if (&w->container() != owner)
            continue;
        for (int i = 0; i < owner->ScanCount(); ++i)
            if (&owner->GetScan(i) == edited)
                w->SetTraceLabel(i, edited->GetDescription());
        w->EraseAnnotation();
        w->DrawAnnotation();
    }
}

// An operand that is itself a container, or a scan without an owner, leads back to the top level.
// For a scan with an owner, the owner's scans are listed, even if the scan was picked at the top
// level.
void TDataSubtractDlg::listOperandContainer(TMeasurement* operand)
{
    auto* single = dynamic_cast<TSingleMeas*>(operand);
    if (TMeasContainer* owner = single ? single->GetContainer() : nullptr)
        ListContainer(*owner);
    else
        ListTopLevel();
}

bool TDataSubtractDlg::OKBtnClick(bool fromOk)
{
    // With no operand nothing runs. Subtract then answers false and stays open on OK, while
    // Multiply, whose ClosesOnlyWhenRun is false, answers true and closes.
    TMeasurement* operand = SelectedItem();
    if (!operand)
        return !ClosesOnlyWhenRun();
    vexa::CombineInput input;
    input.source = SourceContainer;
    input.operand = operand;
    input.op = Operation();
    input.appendFileNames = Naming().appendFileNames;
    // deliverRun stands first so that it is called in every case; the second term only affects the
    // answer. A Multiply that did not run gives false || true, so OK still closes.
    return deliverRun(vexa::CombineContainer(input), operand, fromOk) || !ClosesOnlyWhenRun();
}

bool TDataSubtractDlg::deliverRun(vexa::ProcessingResult result, TMeasurement* operand, bool fromOk)
{
    // A container operand, or a scan without an owner, leaves OperandSourceName as it was.
    if (auto* single = dynamic_cast<TSingleMeas*>(operand); single && single->GetContainer())
        OperandSourceName = single->GetContainer()->GetDescription();
    // Kept aside because result is moved away on the next line.
    const bool ran = result.ran;
    DeliverResults(std::move(result));
    // After OK the list is left alone, and after an Apply that did not run the user's selection
    // stays.
    if (!fromOk && ran)
        listOperandContainer(operand);
    return ran;
}

// --- Add, Multiply, Divide ---------------------------------------------------

TDataAddDlg::TDataAddDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Add Data", "Add:", "To");
}

TDataMultiplyDlg::TDataMultiplyDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Multiply Data", "by:", "Multiply");
}

TDataDivideDlg::TDataDivideDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Divide Data", "by:", "Divide");
}

// --- Normalise ---------------------------------------------------------------

TDataNormaliseDlg::TDataNormaliseDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    // Replaces the Subtract texts set by the base constructor, which has also built the list that
    // the new row goes under.
    setTexts("Normalise Data to Peak Value", "Get Value from Peak of:", "Normalise peak of");
    auto* row = new QHBoxLayout;
    QLabel* caption = label(Bevel1, "LabelNormValue", "Peak Value:");
    EditNormValue = new TFloSpEdit(Bevel1);
    EditNormValue->setObjectName(QStringLiteral("EditNormValue"));
    EditNormValue->SetDecPlaces(6);
    caption->setBuddy(EditNormValue);
    row->addWidget(caption);
    row->addWidget(EditNormValue);
    body()->addLayout(row);
    // A click chooses the item whose peak is taken; renaming stays on its key.
    ListViewMeas->setEditTriggers(QAbstractItemView::EditKeyPressed);
}

void TDataNormaliseDlg::showEvent(QShowEvent* event)
{
    // The base call fills the list with clicks muted, so the highlighted row has not set a value
    // yet. The edit is emptied of what an earlier showing left, then the click handler is called
    // directly to fetch that row's peak.
    TDataSubtractDlg::showEvent(event);
    EditNormValue->clear();
    ListViewMeasClick();
}

void TDataNormaliseDlg::ListViewMeasClick()
{
    // With nothing selected the edit keeps its content. The qualified call goes straight to
    // QLineEdit, so the text is set exactly as NormaliseValueText gives it.
    if (TMeasurement* item = SelectedItem())
        EditNormValue->QLineEdit::setText(latin1(vexa::NormaliseValueText(*item)));
}

bool TDataNormaliseDlg::OKBtnClick(bool fromOk)
{
    // The list opens with an item highlighted: without a click, that is the
    // item whose peak is meant.
    if (EditNormValue->text().trimmed().isEmpty())
        ListViewMeasClick();
    // Read after the blank edit has had its chance to be filled, so a blank field with a row
    // selected uses that row's peak.
    const double value = EditNormValue->GetValue();
    if (value == 0)
        return refuseZero(*EditNormValue, "it would make every point 0");
    // Without a source there is nothing to scale, and OK may close.
    if (!SourceContainer)
        return true;
    DeliverResults(vexa::NormaliseContainer(*SourceContainer, value));
    // The list is rebuilt with clicks muted, so EditNormValue keeps its value for another Apply. A
    // selected container goes back to the top level, a scan to its owner's list.
    if (!fromOk) {
        TMeasurement* selected = SelectedItem();
        if (selected && !dynamic_cast<TMeasContainer*>(selected))
            listOperandContainer(selected);
        else
            ListTopLevel();
    }
    return true;
}

// --- Append ------------------------------------------------------------------

TDataAppendDlg::TDataAppendDlg(TPlot2DDlg& window, QWidget* parent) : TDataSubtractDlg(window, parent)
{
    setTexts("Append Data", "With:", "Append");
    auto* row = new QHBoxLayout;
    Label2 = label(Bevel1, "Label2", "Overlap:");
    LabelOverlapRange = label(Bevel1, "LabelOverlapRange", "No overlap");
    Label3 = label(Bevel1, "Label3", "Append at:");
    AppendWavelength = new QLineEdit(Bevel1);
    AppendWavelength->setObjectName(QStringLiteral("AppendWavelength"));
    // The limit applies to text set by the program as well as to typing: "1234.56" just fits.
    AppendWavelength->setMaxLength(7);
    Label4 = label(Bevel1, "Label4", "nm");
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(LabelOverlapRange),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(AppendWavelength),
                       static_cast<QWidget*>(Label4)})
        row->addWidget(w);
    body()->addLayout(row);
    MatchAmplitudes = new QCheckBox(QStringLiteral("Match amplitudes to active window"), Bevel1);
    MatchAmplitudes->setObjectName(QStringLiteral("MatchAmplitudes"));
    body()->addWidget(MatchAmplitudes);
    // The captions stay grey until an operand is clicked. The edit, the check box and the run
    // buttons depend on the overlap instead and go through enableJoin.
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(LabelOverlapRange),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4)})
        w->setEnabled(false);
    enableJoin(false);
}

// OK and Apply are switched together with the join fields, so a run can be started only after an
// overlap was found.
void TDataAppendDlg::enableJoin(bool on)
{
    AppendWavelength->setEnabled(on);
    MatchAmplitudes->setEnabled(on);
    OKBtn->setEnabled(on);
    ButtonApply->setEnabled(on);
}

void TDataAppendDlg::showEvent(QShowEvent* event)
{
    // The base call comes first because it fills LabelActiveWindow, whose text is reused here.
    TDataSubtractDlg::showEvent(event);
    MatchAmplitudes->setText(QStringLiteral("Match amplitudes to ") + LabelActiveWindow->text());
}

void TDataAppendDlg::ListViewMeasClick()
{
    TMeasurement* operand = SelectedItem();
    if (!operand || !SourceContainer)
        return;
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(LabelOverlapRange),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4)})
        w->setEnabled(true);
    // Kept in a member because OKBtnClick passes the same measurement on to AppendContainer.
    overlap_ = vexa::MeasureAppendOverlap(*operand, *SourceContainer);
    switch (overlap_.state) {
    case vexa::AppendOverlap::State::NoOverlap:
        LabelOverlapRange->setText(QStringLiteral("No overlap"));
        enableJoin(false);
        break;
    case vexa::AppendOverlap::State::NegativeOffset: enableJoin(false); break;
    // Each newly measured overlap writes its own join into the edit, replacing a wavelength typed
    // for the operand before.
    case vexa::AppendOverlap::State::Overlap:
        LabelOverlapRange->setText(latin1(overlap_.rangeText));
        AppendWavelength->setText(latin1(overlap_.joinText));
        enableJoin(true);
        break;
    }
}

bool TDataAppendDlg::OKBtnClick(bool fromOk)
{
    TMeasurement* operand = SelectedItem();
    // Answers false directly, so OK leaves the dialog open when there is no operand or no overlap.
    if (!operand || overlap_.state != vexa::AppendOverlap::State::Overlap)
        return false;
    vexa::AppendInput input;
    input.source = SourceContainer;
    input.operand = operand;
    input.overlap = overlap_;
    // The join is handed over as the text in the edit, not as a number, so reading it is left to
    // AppendContainer.
    input.appendAtText = AppendWavelength->text().toLatin1().toStdString();
    input.matchAmplitudes = MatchAmplitudes->isChecked();
    input.appendFileNames = Naming().appendFileNames;
    return deliverRun(vexa::AppendContainer(input), operand, fromOk);
}
