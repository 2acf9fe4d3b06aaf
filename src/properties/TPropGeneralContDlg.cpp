/*
 * Shows the properties of a measurement container together with a list of its member scans, and
 * opens the dialog that suits a chosen member. CreatePropertyDialog picks the container dialog,
 * FormShow fills it from FContainer, SelectRow points FScan at a member, and
 * btnPropGenContListClick asks the subclass through ChooseMemberDialog what to open. Edits in the
 * list reach the members at once, so FormShow first remembers the descriptions and the Saved and
 * HasFile flags for Cancel to put back. FFillingGrid is raised while the code itself writes cells,
 * so that cellChanged reacts to the user's edits alone.
 */
#include "properties/TPropGeneralContDlg.h"

#include "core/NumberFormat.h"
#include "core/TAnisoContainer.h"
#include "core/TFixedWaveScan.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlotData.h"
#include "properties/PropertyValues.h"
#include "properties/TPropFitDlgs.h"
#include "properties/TPropLpForms.h"
#include "properties/TPropSpectralDlgs.h"
#include "properties/TPropTimeScanDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace vexa;

namespace vexa {

// The caller owns the result, even though a parent is passed too: a QObject deleted early takes
// itself off its parent's list, so it is not deleted twice. Kinds without a case give null, which
// the caller has to test.
std::unique_ptr<TPropGeneralScanDlg> CreateScanDialog(ScanDialog kind, TPlot2DDlg* window, QWidget* parent)
{
    switch (kind) {
    case ScanDialog::TimeScanDecay: return std::make_unique<TPropTimeScanDecayDlg>(window, parent);
    case ScanDialog::TimeScanAniso: return std::make_unique<TPropTimeScanAnisoDlg>(window, parent);
    case ScanDialog::KineticScan: return std::make_unique<TPropKineticScanDlg>(window, parent);
    case ScanDialog::Residuals: return std::make_unique<TPropResidualsDlg>(window, parent);
    case ScanDialog::FitExp: return std::make_unique<TPropFitExpDlg>(window, parent);
    case ScanDialog::FitL2: return std::make_unique<TPropFitL2Dlg>(window, parent);
    // Autocorrelation has no class of its own. It is the plain time scan dialog under another
    // object name and title.
    case ScanDialog::AutoCorr: {
        auto d = std::make_unique<TPropTimeScanDlg>(window, parent);
        d->setObjectName("TPropAutoCorrDlg");
        d->setWindowTitle(QStringLiteral("Autocorrelation Properties"));
        return d;
    }
    case ScanDialog::Spectral: return std::make_unique<TPropertiesSpectralDlg>(window, parent);
    case ScanDialog::ExEm: return std::make_unique<TPropertiesExEmDlg>(window, parent);
    case ScanDialog::Syn: return std::make_unique<TPropertiesSynDlg>(window, parent);
    case ScanDialog::Temperature: return std::make_unique<TPropertiesTempDlg>(window, parent);
    case ScanDialog::LpTimeScan: return std::make_unique<TPropLpTimeScanForm>(window, parent);
    case ScanDialog::LpSpectralScan: return std::make_unique<TPropLpSpectralScanForm>(window, parent);
    default: return nullptr;
    }
}

} // namespace vexa

namespace {

// "Range (<unit>) :" of the container's x axis. The spectral runs leave
// their scans without an x unit: a spectral container without one is in
// nm, or in K when it holds temperature scans (as a temperature scan's own
// dialog names it).
std::string rangeCaption(const TMeasContainer& c)
{
    std::string unit = c.GetXUnit();
    // The first member stands for the whole container, and the count is tested first so that an
    // empty one is not indexed. An empty spectral container thus reads "Range (nm) :", while a
    // time container without a unit reads "Range () :".
    if (unit.empty() && c.IsSpectralContainer())
        unit = c.ScanCount() > 0 && dynamic_cast<const TTemperatureScan*>(&c.GetScan(0)) ? "K" : "nm";
    return "Range (" + unit + ") :";
}

} // namespace

// Builds the list below the general fields and connects it. No container is read here; the table
// starts with no rows and FormShow fills it.
TPropGeneralContDlg::TPropGeneralContDlg(TPlot2DDlg* window, QWidget* parent)
    : TPropGeneralScanDlg(window, parent), FWindow(window)
{
    setObjectName("TPropGeneralContDlg");
    gbPropGenContList = new QGroupBox(QStringLiteral("Measurement List:"), this);
    gbPropGenContList->setObjectName("gbPropGenContList");
    auto* layout = new QVBoxLayout(gbPropGenContList);
    sgPropGenContList = new QTableWidget(0, 1, gbPropGenContList);
    sgPropGenContList->setObjectName("sgPropGenContList");
    sgPropGenContList->horizontalHeader()->hide();
    sgPropGenContList->verticalHeader()->hide();
    sgPropGenContList->setColumnWidth(0, 225);
    sgPropGenContList->verticalHeader()->setDefaultSectionSize(18);
    sgPropGenContList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(sgPropGenContList);
    btnPropGenContList = new QPushButton(QStringLiteral("Properties ..."), gbPropGenContList);
    btnPropGenContList->setObjectName("btnPropGenContList");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit could
    // then open a member's dialog.
    btnPropGenContList->setAutoDefault(false);
    // Stays disabled until SelectRow accepts a row, so the button cannot be pressed before a
    // member is chosen.
    btnPropGenContList->setEnabled(false);
    layout->addWidget(btnPropGenContList);
    body->addWidget(gbPropGenContList);
    for (QLineEdit* e : {edtGenScanUnitStep})
        keepReadOnly(e);

    // The signal carries four numbers and the lambda takes the first, the new current row. It is
    // -1 when there is no current cell, which SelectRow turns away.
    connect(sgPropGenContList, &QTableWidget::currentCellChanged, this, [this](int row) { SelectRow(row); });
    // The first press of a double click has already made the row current, so FScan points at the
    // right member by the time this runs.
    connect(sgPropGenContList, &QTableWidget::cellDoubleClicked, this, [this] { btnPropGenContListClick(); });
    // itemChanged is also emitted when code sets an item or its text. Without the flag, filling
    // the table would mark the container as changed.
    connect(sgPropGenContList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!FFillingGrid)
            cellChanged(item->row());
    });
    connect(btnPropGenContList, &QPushButton::clicked, this, [this] { btnPropGenContListClick(); });
}

// Fills the general fields from the container instead of a single scan, without calling the base
// FormShow. The two flags are saved first, before anything in the dialog can alter them.
void TPropGeneralContDlg::FormShow()
{
    if (!FContainer)
        return;
    FSavedHasFile = FContainer->HasFile;
    FSavedSaved = FContainer->Saved;
    TMeasContainer& c = *FContainer;
    edtGenScanType->setText(latin1Text(c.GetTypeName()));
    edtGenScanDesc->setText(latin1Text(c.GetDescription()));
    edtGenScanComment->setText(latin1Text(c.GetComment()));
    lblGenScanUnitRange->setText(latin1Text(rangeCaption(c)));
    // Spectral limits are shown as stored, with two decimals. Those of a time container go through
    // NsToUnitValue into the container's unit, with four decimals and five for the step.
    if (c.IsSpectralContainer()) {
        edtGenScanUnitStart->setText(latin1Text(Format("%.2f", static_cast<double>(c.GetXMin()))));
        edtGenScanUnitStop->setText(latin1Text(Format("%.2f", static_cast<double>(c.GetXMax()))));
        edtGenScanUnitStep->setText(latin1Text(Format("%.2f", static_cast<double>(c.GetMinStep()))));
    } else {
        const std::string& unit = c.GetXUnit();
        edtGenScanUnitStart->setText(latin1Text(Format("%.4f", NsToUnitValue(unit, c.GetXMin()))));
        edtGenScanUnitStop->setText(latin1Text(Format("%.4f", NsToUnitValue(unit, c.GetXMax()))));
        edtGenScanUnitStep->setText(latin1Text(Format("%.5f", NsToUnitValue(unit, c.GetMinStep()))));
    }
    FFillingGrid = true;
    sgPropGenContList->setRowCount(c.ScanCount());
    // Row number, scan index, trace index and position in FDescriptions are one and the same
    // number throughout this class, so the list must be rebuilt in scan order.
    FDescriptions.clear();
    for (int i = 0; i < c.ScanCount(); ++i)
        FDescriptions.push_back(c.GetScan(i).GetDescription());
    TPlot2DDlg* w = plotWindow();
    for (int i = 0; i < c.ScanCount(); ++i) {
        sgPropGenContList->setItem(i, 0, new QTableWidgetItem(latin1Text(FDescriptions[i])));
        // There may be no plot window, or no trace for this scan. A label is written just where it
        // differs from the member's description.
        TPlotData* trace = w ? w->GetTrace(i) : nullptr;
        if (trace && trace->Label != FDescriptions[i])
            SetPlotTraceLabel(i, FDescriptions[i]);
    }
    FFillingGrid = false;
    if (c.ScanCount() > 0) {
        // In a fresh table currentRow is -1, so max picks row 0; on a later filling the user's row
        // is kept. SelectRow is called directly as well, because currentCellChanged is not emitted
        // when the cell was current already.
        sgPropGenContList->setCurrentCell(std::max(0, sgPropGenContList->currentRow()), 0);
        SelectRow(std::max(0, sgPropGenContList->currentRow()));
    }
}

// FScan becomes a borrowed pointer to a member of the container. A row out of range, such as -1,
// is ignored and the earlier choice stands.
void TPropGeneralContDlg::SelectRow(int row)
{
    if (!FContainer || row < 0 || row >= FContainer->ScanCount())
        return;
    FScan = &FContainer->GetScan(row);
    btnPropGenContList->setEnabled(true);
}

// exec is virtual in QDialog, so a caller holding a plain QDialog gets this version. With
// FSingleMember set the container's own window is skipped: the first member's dialog is opened at
// once, and its outcome becomes the result.
int TPropGeneralContDlg::exec()
{
    if (!FSingleMember)
        return QDialog::exec();
    if (FContainer && FContainer->ScanCount() > 0)
        FScan = &FContainer->GetScan(0);
    btnPropGenContListClick();
    // Just a kept result of 1 counts as accepted; the 4 that btnPropGenContListClick starts from
    // counts as rejected.
    return FMemberResult == 1 ? QDialog::Accepted : QDialog::Rejected;
}

// Stores an edited list cell in its member straight away, without waiting for OK, and marks the
// container as changed. Cancel can undo this, since FDescriptions still holds the earlier text.
void TPropGeneralContDlg::cellChanged(int row)
{
    if (!FContainer || row < 0 || row >= FContainer->ScanCount())
        return;
    // What cannot be stored stays in the cell, not in the member, until OK
    // says which characters they are.
    if (!unstorableCharacters(sgPropGenContList->item(row, 0)->text()).isEmpty())
        return;
    const std::string text = latin1String(sgPropGenContList->item(row, 0)->text());
    FContainer->GetScan(row).SetDescription(text);
    FContainer->Saved = false;
    FContainer->HasFile = false;
    // The label is read back from the scan, so the plot shows what the member really holds.
    SetPlotTraceLabel(row, FContainer->GetScan(row).GetDescription());
}

// Checks every text before writing any of the container's own, so a refusal leaves the dialog open
// with its description and comment unchanged. The list needs no writing here, as cellChanged has
// stored its valid cells already.
void TPropGeneralContDlg::btnGenScanOKClick()
{
    if (!textsStorable())
        return;
    // cellChanged leaves a cell with unstorable characters out of the member without a message.
    // This loop catches the first such cell and makes it current, so that the user sees which one
    // holds up OK.
    for (int row = 0; row < sgPropGenContList->rowCount(); ++row)
        if (const QTableWidgetItem* cell = sgPropGenContList->item(row, 0);
            cell && !storable(cell->text(), QStringLiteral("Description"))) {
            sgPropGenContList->setCurrentCell(row, 0);
            return;
        }
    if (FContainer) {
        const std::string desc = latin1String(edtGenScanDesc->text());
        // The comparison keeps an OK without edits from marking the container as changed. The
        // comment below is treated the same way.
        if (desc != FContainer->GetDescription()) {
            FContainer->SetDescription(desc);
            edtGenScanDesc->setText(latin1Text(FContainer->GetDescription()));
            FContainer->Saved = false;
            FContainer->HasFile = false;
        }
        const std::string comment = latin1String(edtGenScanComment->text());
        if (comment != FContainer->GetComment()) {
            FContainer->SetComment(comment);
            FContainer->Saved = false;
            FContainer->HasFile = false;
            ShowCommentInPlot(comment);
        }
    }
    done(1);
}

// Puts back the descriptions and flags that edits in the list have altered. The container's own
// description and comment need no undoing, since OK alone writes them.
void TPropGeneralContDlg::btnGenScanCancelClick()
{
    if (FContainer) {
        // The smaller count protects both lists: with five scans and three remembered
        // descriptions, three are restored.
        const int n = std::min<int>(FContainer->ScanCount(), static_cast<int>(FDescriptions.size()));
        FFillingGrid = true;
        for (int i = 0; i < n; ++i) {
            FContainer->GetScan(i).SetDescription(FDescriptions[static_cast<size_t>(i)]);
            if (TPlot2DDlg* w = plotWindow())
                if (i < w->TraceCount())
                    w->SetTraceLabel(i, FDescriptions[static_cast<size_t>(i)]);
        }
        FFillingGrid = false;
        // The annotation is redrawn once, after the loop has set all the labels, and not for each
        // trace.
        if (TPlot2DDlg* w = plotWindow(); w && (w->viewMode() == 0 || w->viewMode() == 2)) {
            w->EraseAnnotation();
            w->DrawAnnotation();
        }
        // FSavedSaved is false once btnPropGenContListClick has updated a member's row, so after
        // that Cancel leaves the container marked as unsaved.
        FContainer->Saved = FSavedSaved;
        FContainer->HasFile = FSavedHasFile;
    }
    // 2 is neither QDialog::Accepted, which is 1, nor QDialog::Rejected, which is 0.
    done(2);
}

// Runs the dialog of the selected member, then carries the outcome back to the list, the plot and
// the container's range. Without a selected member it does nothing and leaves FMemberResult alone.
void TPropGeneralContDlg::btnPropGenContListClick()
{
    if (!FScan)
        return;
    // 4 stands for no result kept. It remains if no dialog could be made or if the choice says
    // that the result does not count, and the range is then not refreshed below.
    FMemberResult = 4;
    const MemberChoice choice = ChooseMemberDialog(*FScan);
    if (auto dialog = CreateScanDialog(choice.dialog, FWindow, this)) {
        // Container and scan are handed over before exec, because the member's dialog fills its
        // fields from them.
        dialog->SetContainer(FContainer);
        dialog->SetScan(FScan);
        int result = dialog->exec();
        if (choice.resultKept) {
            // A result of 4 asks for the same dialog once more. Results of 4, 4 and 1 mean three
            // runs of one dialog object, after which 1 is kept.
            while (result == 4)
                result = dialog->exec();
            FMemberResult = result;
        }
    }
    // The member's description as its dialog left it, kept by Cancel too.
    if (!FDescriptions.empty() && FContainer) {
        // No row number is kept with FScan, so the member is found by comparing addresses. The
        // enclosing test on FDescriptions skips the block while FormShow has not filled the table,
        // when there would be no cells to write to.
        for (int row = 0; row < FContainer->ScanCount(); ++row) {
            if (&FContainer->GetScan(row) != FScan)
                continue;
            FFillingGrid = true;
            sgPropGenContList->item(row, 0)->setText(latin1Text(FScan->GetDescription()));
            FFillingGrid = false;
            SetPlotTraceLabel(row, FScan->GetDescription());
            // Replacing the remembered text is what makes Cancel keep the member's new description
            // instead of restoring the old one.
            FDescriptions[static_cast<size_t>(row)] = FScan->GetDescription();
        }
        FSavedSaved = false;
    }
    // Accepting a member's dialog may have changed its x values, so UpdateXRange has to run before
    // the limits and the caption are read again.
    if (FMemberResult == 1 && FContainer) {
        FContainer->UpdateXRange();
        FContainer->Saved = false;
        FContainer->HasFile = false;
        edtGenScanUnitStart->setText(latin1Text(Format("%.2f", static_cast<double>(FContainer->GetXMin()))));
        edtGenScanUnitStop->setText(latin1Text(Format("%.2f", static_cast<double>(FContainer->GetXMax()))));
        lblGenScanUnitRange->setText(latin1Text(rangeCaption(*FContainer)));
        if (TPlot2DDlg* w = plotWindow(); w && w->viewMode() != 1) {
            // The traces are loaded anew before the repaint is requested, so that the window draws
            // the members' present data.
            w->ReloadTraces();
            w->update();
        }
    }
}

TPropTimeContDlg::TPropTimeContDlg(TPlot2DDlg* window, QWidget* parent) : TPropGeneralContDlg(window, parent)
{
    setObjectName("TPropTimeContDlg");
    setWindowTitle(QStringLiteral("Timescan Container Properties"));
}

// The hook that btnPropGenContListClick calls: the scan's properties code decides, by the rules
// for time containers, which dialog opens and whether its result is kept.
MemberChoice TPropTimeContDlg::ChooseMemberDialog(const TMeasurement& member) const
{
    return TimeContainerChoice(ScanPropertiesCode(member));
}

namespace {

// Adds one row of a caption and a read-only edit, and returns the edit. The label is handed out
// through the pointer if the caller gives one; null means that it is not needed. The parent owns
// both widgets.
QLineEdit* mapRow(QGridLayout* grid, int row, QWidget* parent, const char* name, QLabel** label, const char* labelName,
                  const char* caption)
{
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(labelName);
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    if (label)
        *label = l;
    return e;
}

// Carries the widgets of the map rows from addMapRows to the dialog's members and back to fillMap.
// It owns none of them. The FormShow methods build it by position, so the order of these fields
// must match their lists.
struct MapFields {
    QLineEdit *start, *stop, *step, *band, *period;
    QLabel *map, *units;
};

// Writes the map axis into the rows made by addMapRows. If the container is null or not a map, the
// fields are left as they are.
void fillMap(TMeasContainer* container, MapFields f)
{
    auto* map = dynamic_cast<TMapContainer*>(container);
    if (!map)
        return;
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    f.map->setText(latin1Text(map->GetMapAxisTitle() + ":"));
    f.start->setText(latin1Text(Format("%.2f", static_cast<double>(start))));
    f.stop->setText(latin1Text(Format("%.2f", static_cast<double>(stop))));
    f.step->setText(latin1Text(Format("%.2f", static_cast<double>(step))));
    f.units->setText(latin1Text(map->GetMapAxisUnit()));
    auto* temp = dynamic_cast<TTempMapContainer*>(map);
    // The band and stabilisation rows are shown for temperature maps alone. Their labels are found
    // through the "row" property that addMapRows set: for the period both "Stabilisation :" and
    // "sec" match. A label without the property yields a null pointer and is passed over.
    for (QLineEdit* e : {f.band, f.period}) {
        e->setVisible(temp != nullptr);
        for (QLabel* l : e->parentWidget()->findChildren<QLabel*>())
            if (l->property("row").value<QObject*>() == e)
                l->setVisible(temp != nullptr);
    }
    if (temp) {
        f.band->setText(latin1Text(Format("%.2f", static_cast<double>(temp->GetTemperatureBand()))));
        f.period->setText(latin1Text(Format("%d", temp->GetStabilisationPeriod())));
    }
}

// Object names are put together from the prefix: "edtPropTimeMapCont" gives
// "edtPropTimeMapContStart" for an edit and "edtPropTimeMapContStopLabel" for a caption. The names
// of the map and units labels do not follow the pattern and are passed in.
MapFields addMapRows(QVBoxLayout* body, QWidget* parent, const char* prefix, const char* mapLabel,
                     const char* unitsLabel)
{
    auto* grid = new QGridLayout;
    MapFields f{};
    const std::string p = prefix;
    f.start = mapRow(grid, 0, parent, (p + "Start").c_str(), &f.map, mapLabel, "Map :");
    f.stop = mapRow(grid, 1, parent, (p + "Stop").c_str(), nullptr, (p + "StopLabel").c_str(), "to");
    f.step = mapRow(grid, 2, parent, (p + "Step").c_str(), nullptr, (p + "StepLabel").c_str(), "step");
    f.units = new QLabel(parent);
    f.units->setObjectName(unitsLabel);
    grid->addWidget(f.units, 0, 2);
    QLabel* bandLabel = nullptr;
    QLabel* periodLabel = nullptr;
    f.band = mapRow(grid, 3, parent, (p + "Band").c_str(), &bandLabel, (p + "BandLabel").c_str(), "Accuracy Band :");
    f.period = mapRow(grid, 4, parent, (p + "Period").c_str(), &periodLabel, (p + "PeriodLabel").c_str(),
                      "Stabilisation :");
    // The edit is stored as a QObject pointer because fillMap asks for exactly that type; a
    // QVariant made from another one might not convert. The unit label "sec" gets the same mark,
    // so it disappears with its row.
    bandLabel->setProperty("row", QVariant::fromValue<QObject*>(f.band));
    periodLabel->setProperty("row", QVariant::fromValue<QObject*>(f.period));
    auto* sec = new QLabel(QStringLiteral("sec"), parent);
    sec->setObjectName((p + "PeriodUnits").c_str());
    sec->setProperty("row", QVariant::fromValue<QObject*>(f.period));
    grid->addWidget(sec, 4, 2);
    // Position 0 puts the map rows above everything the base constructors have already added to
    // the body.
    body->insertLayout(0, grid);
    return f;
}

} // namespace

TPropTimeMapContDlg::TPropTimeMapContDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeContDlg(window, parent)
{
    setObjectName("TPropTimeMapContDlg");
    setWindowTitle(QStringLiteral("Timescan Map Properties"));
    MapFields f = addMapRows(body, this, "edtPropTimeMapCont", "lblPropTimeMapContMap", "lblPropTimeMapContMapUnits");
    edtPropTimeMapContStart = f.start;
    edtPropTimeMapContStop = f.stop;
    edtPropTimeMapContStep = f.step;
    edtPropTimeMapContBand = f.band;
    edtPropTimeMapContPeriod = f.period;
    lblPropTimeMapContMap = f.map;
    lblPropTimeMapContMapUnits = f.units;
}

// The base fills the container's fields first, then the map rows are filled. The widgets are
// listed in the order of MapFields, not in that of their labels on screen.
void TPropTimeMapContDlg::FormShow()
{
    TPropTimeContDlg::FormShow();
    fillMap(FContainer, {edtPropTimeMapContStart, edtPropTimeMapContStop, edtPropTimeMapContStep,
                         edtPropTimeMapContBand, edtPropTimeMapContPeriod, lblPropTimeMapContMap,
                         lblPropTimeMapContMapUnits});
}

// Spectral containers show no step. The G factor row is created hidden, since FormShow alone can
// tell whether the container has one.
TPropSpecContDlg::TPropSpecContDlg(TPlot2DDlg* window, QWidget* parent) : TPropGeneralContDlg(window, parent)
{
    setObjectName("TPropSpecContDlg");
    setWindowTitle(QStringLiteral("Spectral Container Properties"));
    edtGenScanUnitStep->hide();
    lblGenScanUnitRangeStep->hide();
    edtPropContSpecGFactor = addEdit(headerGrid, 4, 0, "GFactor :", "edtPropContSpecGFactor", "lblPropContSpecGFactor");
    // The label is fetched by the name just given to addEdit, so the two strings must stay equal.
    // With a different name findChild would return null, and the hide call below would go through
    // it.
    lblPropContSpecGFactor = findChild<QLabel*>("lblPropContSpecGFactor");
    keepReadOnly(edtPropContSpecGFactor);
    SetEditable(edtPropContSpecGFactor, false);
    edtPropContSpecGFactor->hide();
    lblPropContSpecGFactor->hide();
}

void TPropSpecContDlg::FormShow()
{
    TPropGeneralContDlg::FormShow();
    // Only the excitation anisotropy container stores a G factor.
    auto* aniso = dynamic_cast<TAnisoExContainer*>(FContainer);
    // Both conditions must hold: the container's class has to be the right one and its type name
    // has to contain "Aniso". The name is read from the edit that the base FormShow has just
    // filled, so this must come after that call.
    const bool show = aniso && latin1String(edtGenScanType->text()).find("Aniso") != std::string::npos;
    edtPropContSpecGFactor->setVisible(show);
    lblPropContSpecGFactor->setVisible(show);
    if (show)
        edtPropContSpecGFactor->setText(latin1Text(Format("%.2f", static_cast<double>(aniso->GetGFactor()))));
}

// Besides the scan's code, the outcome of a cast goes along, so that a temperature scan can be
// told from other spectral members.
MemberChoice TPropSpecContDlg::ChooseMemberDialog(const TMeasurement& member) const
{
    return SpectralContainerChoice(ScanPropertiesCode(member), dynamic_cast<const TTemperatureScan*>(&member));
}

TPropSpecMapContDlg::TPropSpecMapContDlg(TPlot2DDlg* window, QWidget* parent) : TPropSpecContDlg(window, parent)
{
    setObjectName("TPropSpecMapContDlg");
    setWindowTitle(QStringLiteral("Map Container Properties"));
    MapFields f = addMapRows(body, this, "edtPropMapContSpec", "lblPropMapContSpecMap", "lblPropMapContSpecMapUnits");
    edtPropMapContSpecStart = f.start;
    edtPropMapContSpecStop = f.stop;
    edtPropMapContSpecStep = f.step;
    edtPropMapContSpecBand = f.band;
    edtPropMapContSpecPeriod = f.period;
    lblPropMapContSpecMap = f.map;
    lblPropMapContSpecMapUnits = f.units;
}

// The same steps as in the time map dialog, but through the spectral base, which also settles the
// G factor row before the map rows are filled.
void TPropSpecMapContDlg::FormShow()
{
    TPropSpecContDlg::FormShow();
    fillMap(FContainer, {edtPropMapContSpecStart, edtPropMapContSpecStop, edtPropMapContSpecStep,
                         edtPropMapContSpecBand, edtPropMapContSpecPeriod, lblPropMapContSpecMap,
                         lblPropMapContSpecMapUnits});
}

namespace vexa {

// The caller owns the dialog. A container and a single scan of the same kind share one class, and
// the flag set below makes the difference. The window is passed by reference here, so the dialogs
// made this way start with a plot window.
std::unique_ptr<QDialog> PropertyDialogs::CreatePropertyDialog(PropertyDialog dialog, TPlot2DDlg& window,
                                                               QWidget* parent)
{
    std::unique_ptr<TPropGeneralContDlg> d;
    switch (dialog) {
    case PropertyDialog::TimeContainer:
    case PropertyDialog::TimeSingleScan: d = std::make_unique<TPropTimeContDlg>(&window, parent); break;
    case PropertyDialog::SpectralContainer:
    case PropertyDialog::SpectralSingleScan: d = std::make_unique<TPropSpecContDlg>(&window, parent); break;
    case PropertyDialog::TimeMap: d = std::make_unique<TPropTimeMapContDlg>(&window, parent); break;
    case PropertyDialog::SpectralMap: d = std::make_unique<TPropSpecMapContDlg>(&window, parent); break;
    }
    // For a single scan this makes exec go straight to the member's dialog. It has to be set
    // before the caller runs the dialog.
    if (d)
        d->SetSingleMember(dialog == PropertyDialog::TimeSingleScan || dialog == PropertyDialog::SpectralSingleScan);
    return d;
}

} // namespace vexa
