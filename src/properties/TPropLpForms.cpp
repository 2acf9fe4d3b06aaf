/*
 * Fills the laser-flash property dialogs from a scan and carries edited values back to it, with an
 * LpEntries value as the link. FormShow reads the scan into entries and SetEntries puts them into
 * the controls; Entries gathers them again for Apply, the write-back, the clipboard and the
 * printout. Apply checks the entries and shows them again once they pass, while ApplyDescription
 * is the step that writes them to the scan. The derived forms append a group to FOwnSection and
 * register its fields in FOwnEdits and FOwnTexts, which the shared FormShow then fills by index.
 */
#include "properties/TPropLpForms.h"

#include "core/TLpScans.h"
#include "core/TMeasContainer.h"
#include "properties/DecayProperties.h"
#include "properties/PropertyValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

using namespace vexa;

namespace {

// The position of a text in items becomes its combo index, and Entries and SetEntries exchange
// that bare number. Reordering one of the arrays therefore changes which text an index selects.
template <size_t N>
QComboBox* list(QWidget* parent, const char* name, const std::array<const char*, N>& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const char* i : items)
        c->addItem(QString::fromLatin1(i));
    // QComboBox selects index 0 by itself when the first item goes into an empty box. Setting -1
    // leaves it blank until SetEntries chooses an item.
    c->setCurrentIndex(-1);
    c->setEnabled(false);
    return c;
}

// A read-only grid whose first row and column hold the headings.
template <size_t C, size_t R>
QTableWidget* grid(QWidget* parent, const char* name, const std::array<const char*, C>& columns,
                   const std::array<const char*, R>& rows)
{
    // The extra row and column make room for the headings: 3 data rows and 5 data columns give a
    // table of 4 by 6 cells.
    auto* g = new QTableWidget(static_cast<int>(R) + 1, static_cast<int>(C) + 1, parent);
    g->setObjectName(name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::NoFocus);
    for (size_t c = 0; c < C; ++c)
        g->setItem(0, static_cast<int>(c) + 1, new QTableWidgetItem(QString::fromLatin1(columns[c])));
    for (size_t r = 0; r < R; ++r)
        g->setItem(static_cast<int>(r) + 1, 0, new QTableWidgetItem(QString::fromLatin1(rows[r])));
    g->resizeColumnsToContents();
    g->verticalHeader()->setDefaultSectionSize(20);
    // The 20 has to match the section size set above, or rows are cut off or leave a gap. With R =
    // 3 the height is 4 * 20 + 4 = 84 pixels.
    g->setFixedHeight(static_cast<int>(R + 1) * 20 + 4);
    return g;
}

// Row and column count the data cells from 0, and the shift by one steps over the headings, so (0,
// 0) lands in table cell (1, 1). The table owns its items and deletes the one it replaces, so
// filling a grid again does not leak.
void setCell(QTableWidget* g, int row, int column, const std::string& t)
{
    g->setItem(row + 1, column + 1, new QTableWidgetItem(latin1Text(t)));
}

// The base fields, which the base dialog shows.
void copyBase(const LpEntries& from, LpEntries& to)
{
    to.type = from.type;
    to.description = from.description;
    to.comment = from.comment;
    to.rangeCaption = from.rangeCaption;
    to.start = from.start;
    to.stop = from.stop;
    to.step = from.step;
    to.stepShown = from.stepShown;
}

} // namespace

// The locking pass near the end finds its fields through findChildren, so it has to follow the
// creation of every field in this constructor. Fields that a derived constructor adds come too
// late for it and are locked there.
TPropLpScanForm::TPropLpScanForm(TPlot2DDlg* window, QWidget* parent) : TPropGeneralScanDlg(window, parent)
{
    setObjectName("TPropLpScanForm");
    setWindowTitle(QStringLiteral("Nexo Scan Properties"));
    chkGenScanEditValues->show();
    btnGenScanClipboard->show();
    btnGenScanPrint->show();
    gbGenScanHeaders->setTitle(QStringLiteral("General"));

    auto* chan = new QHBoxLayout;
    auto* chanLabel = new QLabel(QStringLiteral("Channel range :"), gbGenScanHeaders);
    edtLpScanChanStart = new QLineEdit(gbGenScanHeaders);
    edtLpScanChanStart->setObjectName("edtLpScanChanStart");
    chanLabel->setBuddy(edtLpScanChanStart);
    edtLpScanChanStop = new QLineEdit(gbGenScanHeaders);
    edtLpScanChanStop->setObjectName("edtLpScanChanStop");
    chan->addWidget(edtLpScanChanStart);
    chan->addWidget(new QLabel(QStringLiteral("to"), gbGenScanHeaders));
    chan->addWidget(edtLpScanChanStop);
    headerGrid->addWidget(chanLabel, 4, 0);
    headerGrid->addLayout(chan, 4, 1, 1, 3);
    chkLpScanInstResp = new QCheckBox(QStringLiteral("Is instrument response"), gbGenScanHeaders);
    chkLpScanInstResp->setObjectName("chkLpScanInstResp");
    headerGrid->addWidget(chkLpScanInstResp, 5, 1, 1, 3);

    // Returns the grid layout rather than the box. The callers reach the box through
    // parentWidget(), which gives the widget that the layout is installed on.
    const auto group = [this](QLayout* into, const char* title, const char* name) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setObjectName(name);
        auto* l = new QGridLayout(g);
        if (auto* box = qobject_cast<QBoxLayout*>(into))
            box->addWidget(g);
        return l;
    };
    auto* sections = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    sections->addLayout(left);
    sections->addLayout(right);
    body->addLayout(sections);

    QGridLayout* acq = group(left, "Acquisition", "gbLpScanAcq");
    // Serves the combo boxes, which edit() does not cover. The box spans columns 1 to 3, the width
    // that a row with two label and field pairs also takes up.
    const auto labelled = [](QGridLayout* g, int row, const char* caption, QWidget* w) {
        g->addWidget(new QLabel(QString::fromLatin1(caption), g->parentWidget()), row, 0);
        g->addWidget(w, row, 1, 1, 3);
    };
    cbLpScanAcqMode = list(acq->parentWidget(), "cbLpScanAcqMode", kLpAcqModes);
    cbLpScanAcqType = list(acq->parentWidget(), "cbLpScanAcqType", kLpAcqTypes);
    cbLpScanAcqStat = list(acq->parentWidget(), "cbLpScanAcqStat", kLpStatistics);
    labelled(acq, 0, "Mode :", cbLpScanAcqMode);
    labelled(acq, 1, "Type :", cbLpScanAcqType);
    labelled(acq, 2, "Statistics :", cbLpScanAcqStat);
    edtLpScanDet = edit(acq, 3, 0, "Detector :", "edtLpScanDet");
    acq->addWidget(new QLabel(QStringLiteral("Averages - "), acq->parentWidget()), 4, 0);
    edtLpScanInstAvg = edit(acq, 5, 0, "Instrument :", "edtLpScanInstAvg");
    edtLpScanCompAvg = edit(acq, 5, 2, "Computer :", "edtLpScanCompAvg");
    edtLpScanTotAvg = edit(acq, 6, 0, "Total :", "edtLpScanTotAvg");

    QGridLayout* mono = group(left, "Monochromator", "gbLpScanMono");
    edtLpScanMonoWave = edit(mono, 0, 0, "Wavelength (nm) :", "edtLpScanMonoWave");
    edtLpScanMonoBW = edit(mono, 1, 0, "Bandwidth (nm) :", "edtLpScanMonoBW");
    edtLpScanMonoPort = edit(mono, 2, 0, "Port :", "edtLpScanMonoPort");

    QGridLayout* pump = group(right, "Pump", "gbLpScanPump");
    edtLpScanLasType = edit(pump, 0, 0, "Laser type :", "edtLpScanLasType");
    storedText(edtLpScanLasType, "Laser type");
    edtLpScanLasWav = edit(pump, 0, 2, "Wavelength :", "edtLpScanLasWav");
    storedText(edtLpScanLasWav, "Laser wavelength");
    sgLpScanPump = grid(pump->parentWidget(), "sgLpScanPump", kLpPumpColumns, kLpPumpRows);
    pump->addWidget(sgLpScanPump, 1, 0, 1, 4);
    QGridLayout* probe = group(right, "Probe", "gbLpScanProbe");
    sgLpScanProbe = grid(probe->parentWidget(), "sgLpScanProbe", kLpProbeColumns, kLpProbeRows);
    probe->addWidget(sgLpScanProbe, 0, 0);
    // Derived constructors hang their own group here, which places it below Pump and Probe.
    FOwnSection = right;

    // Only the start channel and the laser texts are written back; the
    // other fields show the stored settings.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != edtLpScanChanStart && e != edtLpScanLasType && e != edtLpScanLasWav) {
            // findChildren searches the whole widget tree, so the line edits made by the base
            // dialog are covered here as well without being named.
            keepReadOnly(e);
            if (e != edtGenScanDesc && e != edtGenScanComment)
                SetEditable(e, false);
        }
    // The editable fields start closed as well. chkGenScanEditValuesClick opens and closes the
    // same three, so a field added to one list belongs in the other too.
    for (QLineEdit* e : {edtLpScanChanStart, edtLpScanLasType, edtLpScanLasWav})
        SetEditable(e, false);

    // The clicked signal comes from the user and not from setChecked. SetEntries can therefore
    // tick the box without changing the scan's type name.
    connect(chkLpScanInstResp, &QCheckBox::clicked, this, [this] { chkLpScanInstRespClick(); });
}

// A field in column 0 is placed a second time, with a span of one column, which leaves columns 2
// and 3 free for another pair in that row, as with Instrument and Computer in row 5. Qt takes a
// widget out of its earlier cell when it is added to a layout again.
QLineEdit* TPropLpScanForm::edit(QGridLayout* g, int row, int column, const char* label, const char* name)
{
    QLineEdit* e = addEdit(g, row, column, label, name);
    if (column == 0)
        g->addWidget(e, row, 1, 1, 1);
    return e;
}

// Starts from FEntries so that texts which are shown but not read here, such as the detector, the
// averages and the pump and probe cells, come back as SetEntries last received them. The controls
// read below then overwrite their own members.
LpEntries TPropLpScanForm::Entries() const
{
    LpEntries e = FEntries;
    ReadHeaderEntries(e);
    e.step = editText(edtGenScanUnitStep);
    // isVisibleTo tells whether the field would show if the form were open, so the answer also
    // holds while the form is hidden. isVisible would be false then.
    e.stepShown = edtGenScanUnitStep->isVisibleTo(this);
    e.chanStart = editText(edtLpScanChanStart);
    e.chanStop = editText(edtLpScanChanStop);
    e.acqMode = cbLpScanAcqMode->currentIndex();
    e.acqType = cbLpScanAcqType->currentIndex();
    e.acqStatistics = cbLpScanAcqStat->currentIndex();
    e.laserType = editText(edtLpScanLasType);
    e.laserWave = editText(edtLpScanLasWav);
    return e;
}

// Of the base fields, start and stop are the ones put into controls here; type, description,
// comment and step stay as the base dialog shows them. The entries are kept whole in FEntries
// first, because Entries builds on that copy.
void TPropLpScanForm::SetEntries(const LpEntries& e)
{
    FEntries = e;
    setEditText(edtGenScanUnitStart, e.start);
    setEditText(edtGenScanUnitStop, e.stop);
    setEditText(edtLpScanChanStart, e.chanStart);
    setEditText(edtLpScanChanStop, e.chanStop);
    chkLpScanInstResp->setChecked(e.instrumentResponse);
    cbLpScanAcqMode->setCurrentIndex(e.acqMode);
    cbLpScanAcqType->setCurrentIndex(e.acqType);
    cbLpScanAcqStat->setCurrentIndex(e.acqStatistics);
    // Item 2 stays in the list and is merely greyed out when it is not offered. The user cannot
    // pick it then, but setCurrentIndex can still select it, so a scan that already has this value
    // shows it. The cast holds for the model a QComboBox makes by default.
    if (auto* model = qobject_cast<QStandardItemModel*>(cbLpScanAcqStat->model()))
        if (QStandardItem* appended = model->item(2))
            appended->setEnabled(e.appendedOffered);
    setEditText(edtLpScanDet, e.detector);
    setEditText(edtLpScanInstAvg, e.instrumentAverages);
    setEditText(edtLpScanCompAvg, e.computerAverages);
    setEditText(edtLpScanTotAvg, e.totalAverages);
    setEditText(edtLpScanMonoWave, e.monoWave);
    setEditText(edtLpScanMonoBW, e.monoBandwidth);
    setRowVisible(edtLpScanMonoBW, e.bandwidthShown);
    setEditText(edtLpScanMonoPort, e.monoPort);
    setEditText(edtLpScanLasType, e.laserType);
    setEditText(edtLpScanLasWav, e.laserWave);
    // These bounds have to agree with the size of e.pump and with the headings given to grid().
    // The same goes for the 2 by 4 loop over the probe cells.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            setCell(sgLpScanPump, r, c, e.pump[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            setCell(sgLpScanProbe, r, c, e.probe[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    // The widths set in grid() were fitted to the headings alone, so they are fitted again now
    // that the cells hold values.
    sgLpScanPump->resizeColumnsToContents();
    sgLpScanProbe->resizeColumnsToContents();
}

void TPropLpScanForm::FormShow()
{
    TPropGeneralScanDlg::FormShow();
    // A form shown again after a refused entry keeps what was typed.
    if (FShownBefore || !FScan)
        return;
    // The laser-flash settings come from the scan, but the base fields are taken from the controls
    // as the base FormShow left them. The merge has to precede SetEntries, which replaces FEntries
    // and rewrites the start and stop fields.
    LpEntries e = LpEntriesFromScan(*FScan);
    copyBase(Entries(), e);
    SetEntries(e);
    // The click handler acts on a TLpTimeScan and returns for other scans, so the box is disabled
    // for those instead of being clickable without effect.
    chkLpScanInstResp->setEnabled(dynamic_cast<TLpTimeScan*>(FScan) != nullptr);
    // The two vectors run in parallel: FOwnTexts[i] names the member whose text belongs in
    // FOwnEdits[i]. In TPropLpTimeScanForm, index 0 puts e.dataChannel into edtLpTimeScanDataChan.
    // In a plain TPropLpScanForm both are empty and the loop does nothing.
    for (size_t i = 0; i < FOwnEdits.size(); ++i)
        setEditText(FOwnEdits[i], e.*FOwnTexts[i]);
}

void TPropLpScanForm::chkGenScanEditValuesClick()
{
    TPropGeneralScanDlg::chkGenScanEditValuesClick();
    const bool on = chkGenScanEditValues->isChecked();
    for (QLineEdit* e : {edtLpScanChanStart, edtLpScanLasType, edtLpScanLasWav})
        SetEditable(e, on);
    // The data transfer list of the spectral form is not among these and stays disabled while
    // values are edited.
    for (QComboBox* c : {cbLpScanAcqMode, cbLpScanAcqType, cbLpScanAcqStat})
        c->setEnabled(on);
}

void TPropLpScanForm::chkLpScanInstRespClick()
{
    auto* scan = dynamic_cast<TLpTimeScan*>(FScan);
    if (!scan)
        return;
    // The choice reaches the scan at the click and does not pass through Apply or WriteBackLp. It
    // is expressed by giving the scan one of two type names.
    SetTypeNameAtOnce(*scan, chkLpScanInstResp->isChecked() ? kInstrumentResponseType : kLpTimeScanType);
}

void TPropLpScanForm::btnGenScanApplyClick()
{
    // Cleared first, so that the early return below leaves the values marked as not valid.
    FValuesValid = false;
    LpEntries e = Entries();
    const auto* scan = dynamic_cast<const TScan*>(FScan);
    if (!scan)
        return;
    // Nothing is rewritten before the start channel passes.
    const LpEntries shown = LpEntriesFromScan(*scan);
    // The check gets e by reference, and e goes back into the controls only after it has passed. A
    // refusal thus leaves the typed text in place for correction. The scan itself is not written
    // here.
    FValuesValid =
        validate([&] { ValidateLp(e, shown, scan->GetPointCount(), scan->GetStep(), scan->GetXUnit()); });
    if (FValuesValid)
        SetEntries(e);
}

// Reads the controls again instead of keeping the entries from Apply. After a successful Apply
// they hold the checked text, because SetEntries has put it back.
void TPropLpScanForm::ApplyDescription()
{
    TPropGeneralScanDlg::ApplyDescription();
    if (FScan)
        WriteBackLp(Entries(), *FScan);
}

void TPropLpScanForm::BuildClipboardText(std::vector<std::string>& lines)
{
    // The lines are appended, so those already in the vector stay ahead of them.
    for (std::string& l : LpClipboardLines(Entries()))
        lines.push_back(std::move(l));
}

void TPropLpScanForm::PrintReport(std::vector<ReportRow>& rows)
{
    for (ReportRow& r : LpReportRows(Entries()))
        rows.push_back(std::move(r));
}

namespace {

// The member pointer says which string of an LpEntries fills the field without needing an object,
// so the tables can be written in a constructor before a scan has been read.
struct Field {
    const char* label;
    const char* name;
    std::string LpEntries::*text;
};

// A group of read-only fields, filled from the entries when shown.
QGroupBox* fieldGroup(QWidget* parent, const char* title,
                      const std::vector<std::pair<const char*, std::vector<Field>>>& parts,
                      std::vector<QLineEdit*>& edits, std::vector<std::string LpEntries::*>& texts)
{
    auto* g = new QGroupBox(QString::fromLatin1(title), parent);
    auto* columns = new QHBoxLayout(g);
    for (const auto& [caption, fields] : parts) {
        auto* part = new QGroupBox(QString::fromLatin1(caption), g);
        auto* grid = new QGridLayout(part);
        // Rows start again at 0 in each part, so a field's row is its position in the list. The
        // spectral form relies on this when it adds widgets beside and below the fields.
        int row = 0;
        for (const Field& f : fields) {
            auto* l = new QLabel(QString::fromLatin1(f.label), part);
            auto* e = new QLineEdit(part);
            e->setObjectName(f.name);
            e->setReadOnly(true);
            e->setMinimumWidth(90);
            l->setBuddy(e);
            grid->addWidget(l, row, 0);
            grid->addWidget(e, row, 1);
            ++row;
            // Both vectors must grow together, since FormShow pairs them by index alone. An edit
            // without its text would shift all later fields by one.
            edits.push_back(e);
            texts.push_back(f.text);
        }
        columns->addWidget(part);
    }
    return g;
}

} // namespace

TPropLpTimeScanForm::TPropLpTimeScanForm(TPlot2DDlg* window, QWidget* parent) : TPropLpScanForm(window, parent)
{
    setObjectName("TPropLpTimeScanForm");
    setWindowTitle(QStringLiteral("Nexo Kinetic Scan Properties"));
    QGroupBox* g = fieldGroup(
        this, "Oscilloscope settings",
        {{"Data channel",
          {{"Channel :", "edtLpTimeScanDataChan", &LpEntries::dataChannel},
           {"Scaling :", "edtLpTimeScanDataScale", &LpEntries::dataScale},
           {"Impedance :", "edtLpTimeScanDataImped", &LpEntries::dataImpedance},
           {"Offset :", "edtLpTimeScanDataOffset", &LpEntries::dataOffset},
           {"Position :", "edtLpTimeScanDataPos", &LpEntries::dataPosition}}},
         {"Timebase",
          {{"Scaling :", "edtLpTimeScanTimeScale", &LpEntries::timeScale},
           {"Offset :", "edtLpTimeScanTimeOffset", &LpEntries::timeOffset},
           {"Use delay :", "edtLpTimeScanTimeUseDelay", &LpEntries::timeUseDelay}}},
         {"Trigger channel",
          {{"Channel :", "edtLpTimeScanTrigChan", &LpEntries::trigChannel},
           {"Level :", "edtLpTimeScanTrigLevel", &LpEntries::trigLevel},
           {"Impedance :", "edtLpTimeScanTrigImped", &LpEntries::trigImpedance}}}},
        FOwnEdits, FOwnTexts);
    g->setObjectName("gbLpTimeScanScope");
    FOwnSection->addWidget(g);
    // The locking pass of the base constructor ran before these edits existed, so they are locked
    // here.
    for (QLineEdit* e : FOwnEdits) {
        keepReadOnly(e);
        SetEditable(e, false);
    }
}

TPropLpSpectralScanForm::TPropLpSpectralScanForm(TPlot2DDlg* window, QWidget* parent) : TPropLpScanForm(window, parent)
{
    setObjectName("TPropLpSpectralScanForm");
    setWindowTitle(QStringLiteral("Nexo Spectral Scan Properties"));
    QGroupBox* g = fieldGroup(
        this, "ICCD Camera",
        {{"Dimensions",
          {{"Horizontal :", "edtLpSpecScanHorSize", &LpEntries::horSize},
           {"Used start :", "edtLpSpecScanHorStart", &LpEntries::horStart},
           {"Used stop :", "edtLpSpecScanHorStop", &LpEntries::horStop},
           {"Vertical :", "edtLpSpecScanVertSize", &LpEntries::vertSize},
           {"Used start :", "edtLpSpecScanVertStart", &LpEntries::vertStart},
           {"Used stop :", "edtLpSpecScanVertStop", &LpEntries::vertStop}}},
         {"Settings",
          {{"Delay (coarse) :", "edtLpSpecScanDelayCoarse", &LpEntries::delayCoarse},
           {"Exposure :", "edtLpSpecScanExposure", &LpEntries::exposure},
           {"Width :", "edtLpSpecScanGateWidth", &LpEntries::gateWidth},
           {"Delay (fine) :", "edtLpSpecScanDelayFine", &LpEntries::delayFine},
           {"Readout time :", "edtLpSpecScanReadout", &LpEntries::readout},
           {"Calibration :", "edtLpSpecScanCal", &LpEntries::calibration},
           {"Gain :", "edtLpSpecScanGain", &LpEntries::gain}}}},
        FOwnEdits, FOwnTexts);
    g->setObjectName("gbLpSpecScanCamera");
    // The last registered field is Gain, so its parent is the Settings box. If another part were
    // listed after Settings, this would find that part instead.
    auto* settings = FOwnEdits.back()->parentWidget();
    auto* settingsGrid = qobject_cast<QGridLayout*>(settings->layout());
    // Readout time is the fifth field of Settings and so sits in row 4, where column 2 is free for
    // its unit. The seven fields fill rows 0 to 6, which makes row 7 the first free one for the
    // transfer list.
    settingsGrid->addWidget(new QLabel(QStringLiteral("us/pixel"), settings), 4, 2);
    settingsGrid->addWidget(new QLabel(QStringLiteral("Data transfer :"), settings), 7, 0);
    cbLpSpecScanDataTrans = list(settings, "cbLpSpecScanDataTrans", kLpTransfers);
    settingsGrid->addWidget(cbLpSpecScanDataTrans, 7, 1);
    FOwnSection->addWidget(g);
    for (QLineEdit* e : FOwnEdits) {
        keepReadOnly(e);
        SetEditable(e, false);
    }
}

void TPropLpSpectralScanForm::FormShow()
{
    // Must come first, because on the first show it is what loads FEntries from the scan. Entries
    // does not read the transfer box; its index travels in FEntries alone.
    TPropLpScanForm::FormShow();
    cbLpSpecScanDataTrans->setCurrentIndex(FEntries.transfer);
}
