/*
 * Shows and edits spectral scans through a SpectralEntries value, with variants for three more
 * scan classes. TPropertiesSpectralDlg builds the shared controls and runs the cycle: FormShow
 * loads the entries, Entries reads them back, Apply checks them and ApplyDescription writes them
 * to the scan. The variants fit in by overriding EntriesFromScan and, where the write-back
 * differs, WriteBack, each casting FScan to its own class. FLayout keeps the last entries set,
 * including the visibility flags that no control can give back. FValuesValid carries the result of
 * Apply, and FEditStarted decides whether more than the base part is written.
 */
#include "properties/TPropSpectralDlgs.h"
#include "properties/FieldLabels.h"

#include "core/TFixedWaveScan.h"
#include "core/TSingleMeas.h"
#include "core/TSpectralScan.h"
#include "properties/PropertyValues.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace vexa;

// SetEntries writes to nearly all the controls made here without testing them, so it has to stay
// behind their creation.
TPropertiesSpectralDlg::TPropertiesSpectralDlg(TPlot2DDlg* window, QWidget* parent)
    : TPropGeneralScanDlg(window, parent)
{
    setObjectName("TPropertiesSpectralDlg");
    setWindowTitle(QStringLiteral("Spectral Scan Properties"));
    chkGenScanEditValues->show();
    btnGenScanClipboard->show();
    btnGenScanPrint->show();

    // The grid has five columns: a label and its field in 0 and 1, a unit or note in 2, and a
    // second label and field in 3 and 4. Rows 0 to 3 are used here, and TPropertiesTempDlg
    // continues with rows 4 and 5.
    FFieldGrid = new QGridLayout;
    auto* corrLabel = new QLabel(QStringLiteral("Correction Status :"), this);
    corrLabel->setObjectName("lblSpecScanCorr");
    edtSpecScanCorr = new QLineEdit(this);
    edtSpecScanCorr->setObjectName("edtSpecScanCorr");
    corrLabel->setBuddy(edtSpecScanCorr);
    FFieldGrid->addWidget(corrLabel, 0, 0);
    FFieldGrid->addWidget(edtSpecScanCorr, 0, 1, 1, 4);
    edtSpecScanDwell = addEdit(FFieldGrid, 1, 0, "Dwell time (s) :", "edtSpecScanDwell", "lblSpecScanDwell");
    lblSpecScanDwell2 = new QLabel(QStringLiteral("per repeat"), this);
    lblSpecScanDwell2->setObjectName("lblSpecScanDwell2");
    FFieldGrid->addWidget(lblSpecScanDwell2, 1, 2);
    edtSpecScanRepeats = addEdit(FFieldGrid, 1, 3, "Repeats :", "edtSpecScanRepeats", "lblSpecScanRepeats");
    edtSpecScanLampSource = addEdit(FFieldGrid, 2, 0, "Lamp Source :", "edtSpecScanLampSource", "lblSpecScanLampSource");
    storedText(edtSpecScanLampSource, "Lamp Source");
    // The caption is split in two labels so that the unit can be replaced on its own while "Temp"
    // stays. Both share one grid cell through this layout.
    auto* tempLabels = new QHBoxLayout;
    auto* tempLabel = new QLabel(QStringLiteral("Temp"), this);
    tempLabel->setObjectName("lblSpecScanTemp");
    lblSpecScanTempUnit = new QLabel(QStringLiteral("(\u00B0C) :"), this);
    lblSpecScanTempUnit->setObjectName("lblSpecScanTempUnit");
    tempLabels->addWidget(tempLabel);
    tempLabels->addWidget(lblSpecScanTempUnit);
    FFieldGrid->addLayout(tempLabels, 2, 3);
    edtSpecScanTemp = new QLineEdit(this);
    edtSpecScanTemp->setObjectName("edtSpecScanTemp");
    tempLabel->setBuddy(edtSpecScanTemp);
    FFieldGrid->addWidget(edtSpecScanTemp, 2, 4);
    edtSpecScanFixedWave = addEdit(FFieldGrid, 3, 0, "WaveLength :", "edtSpecScanFixedWave", "lblSpecScanFixedWave");
    // Kept because the entries supply this caption: SetEntries replaces the text and Entries reads
    // it back.
    lblSpecScanFixedWave = labelOf(edtSpecScanFixedWave);
    lblSpecScanExWaveUnits = new QLabel(QStringLiteral("nm"), this);
    lblSpecScanExWaveUnits->setObjectName("lblSpecScanExWaveUnits");
    FFieldGrid->addWidget(lblSpecScanExWaveUnits, 3, 2);
    body->addLayout(FFieldGrid);

    // Returns the box together with its grid. The box is kept in a member for its title and
    // visibility, whereas the grid is needed just to place the fields.
    const auto group = [this](const char* title, const char* name) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setObjectName(name);
        return std::pair{g, new QGridLayout(g)};
    };
    auto* arms = new QHBoxLayout;
    auto [scanGroup, scanGrid] = group("Scan Arm Parameters", "gbSpecScanScanParams");
    gbSpecScanScanParams = scanGroup;
    // The hex escape ends at the bracket, which is no hex digit. A letter from A to F or a digit
    // straight after it would be read as part of the character code.
    edtSpecScanScanPolar = addEdit(scanGrid, 0, 0, "Polariser(\xB0) :", "edtSpecScanScanPolar");
    edtSpecScanScanSlit = addEdit(scanGrid, 1, 0, kScanSlitLabel, "edtSpecScanScanSlit");
    edtSpecScanScanDet = addEdit(scanGrid, 2, 0, "Detector :", "edtSpecScanScanDet", "lblSpecScanScanDet");
    auto [fixedGroup, fixedGrid] = group("Fixed Arm Parameters", "gbSpecScanFixedParams");
    gbSpecScanFixedParams = fixedGroup;
    edtSpecScanFixedPolar = addEdit(fixedGrid, 0, 0, "Polariser(\xB0) :", "edtSpecScanFixedPolar");
    edtSpecScanFixedSlit = addEdit(fixedGrid, 1, 0, kFixedSlitLabel, "edtSpecScanFixedSlit");
    edtSpecScanFixedDet = addEdit(fixedGrid, 2, 0, " Detector :", "edtSpecScanFixedDet", "lblSpecScanFixedDet");
    // Both detectors' names are kept with the scan as typed.
    storedText(edtSpecScanScanDet, "Detector");
    storedText(edtSpecScanFixedDet, "Detector");
    arms->addWidget(scanGroup);
    arms->addWidget(fixedGroup);
    body->addLayout(arms);
    edtSpecScanScanPolar->setText(QString::fromLatin1(kNoPolariser));
    edtSpecScanFixedPolar->setText(QString::fromLatin1(kNoPolariser));

    keepReadOnly(edtSpecScanCorr);
    LockAllButHeaderEdits();
    // What this class shows; SetEntries applies the entries' rows.
    SetEntries(FLayout);
    // While this is false, ApplyDescription leaves out WriteBack, so a dialog that has just been
    // built writes no spectral values.
    FEditStarted = false;
}

// Gives null when there is no scan or when it is of another class, so callers have to test the
// result.
TSpectralScan* TPropertiesSpectralDlg::spectralScan() const
{
    return dynamic_cast<TSpectralScan*>(FScan);
}

// Starts from FLayout so that the visibility flags and other members without a control survive the
// round trip. The captions are read from the labels as well, since one of them can change after
// SetEntries: chkGenScanEditValuesClick may fill in the temperature unit.
SpectralEntries TPropertiesSpectralDlg::Entries() const
{
    SpectralEntries e = FLayout;
    ReadHeaderEntries(e);
    e.step = editText(edtGenScanUnitStep);
    e.correction = editText(edtSpecScanCorr);
    e.dwell = editText(edtSpecScanDwell);
    e.repeats = editText(edtSpecScanRepeats);
    e.lampSource = editText(edtSpecScanLampSource);
    e.temperature = editText(edtSpecScanTemp);
    e.temperatureUnitLabel = latin1String(lblSpecScanTempUnit->text());
    e.fixedWaveCaption = latin1String(lblSpecScanFixedWave->text());
    e.fixedWave = editText(edtSpecScanFixedWave);
    e.scanGroupCaption = latin1String(gbSpecScanScanParams->title());
    e.scanPol = editText(edtSpecScanScanPolar);
    e.scanSlit = editText(edtSpecScanScanSlit);
    e.scanDet = editText(edtSpecScanScanDet);
    e.scanDetCaption = latin1String(labelOf(edtSpecScanScanDet)->text());
    e.fixedGroupCaption = latin1String(gbSpecScanFixedParams->title());
    e.fixedPol = editText(edtSpecScanFixedPolar);
    e.fixedSlit = editText(edtSpecScanFixedSlit);
    e.fixedDet = editText(edtSpecScanFixedDet);
    e.fixedDetCaption = latin1String(labelOf(edtSpecScanFixedDet)->text());
    // TPropertiesTempDlg is the class that creates this field and the next one. The base
    // constructor also runs SetEntries before they exist, hence the tests here and there.
    if (edtTempAccBand)
        e.accuracyBand = editText(edtTempAccBand);
    if (edtTempStabTime)
        e.stabilisation = editText(edtTempStabTime);
    return e;
}

void TPropertiesSpectralDlg::SetEntries(const SpectralEntries& e)
{
    // The constructor passes FLayout itself as e, which makes this a plain self-assignment.
    FLayout = e;
    setEditText(edtGenScanType, e.type);
    setEditText(edtGenScanDesc, e.description);
    setEditText(edtGenScanComment, e.comment);
    lblGenScanUnitRange->setText(latin1Text(e.rangeCaption));
    setEditText(edtGenScanUnitStart, e.start);
    setEditText(edtGenScanUnitStop, e.stop);
    setEditText(edtGenScanUnitStep, e.step);
    setEditText(edtSpecScanCorr, e.correction);
    setEditText(edtSpecScanDwell, e.dwell);
    setEditText(edtSpecScanRepeats, e.repeats);
    setEditText(edtSpecScanLampSource, e.lampSource);
    setEditText(edtSpecScanTemp, e.temperature);
    lblSpecScanTempUnit->setText(latin1Text(e.temperatureUnitLabel));
    lblSpecScanFixedWave->setText(latin1Text(e.fixedWaveCaption));
    setEditText(edtSpecScanFixedWave, e.fixedWave);
    gbSpecScanScanParams->setTitle(latin1Text(e.scanGroupCaption));
    setEditText(edtSpecScanScanPolar, e.scanPol);
    setEditText(edtSpecScanScanSlit, e.scanSlit);
    setEditText(edtSpecScanScanDet, e.scanDet);
    labelOf(edtSpecScanScanDet)->setText(latin1Text(e.scanDetCaption));
    gbSpecScanFixedParams->setTitle(latin1Text(e.fixedGroupCaption));
    setEditText(edtSpecScanFixedPolar, e.fixedPol);
    setEditText(edtSpecScanFixedSlit, e.fixedSlit);
    setEditText(edtSpecScanFixedDet, e.fixedDet);
    labelOf(edtSpecScanFixedDet)->setText(latin1Text(e.fixedDetCaption));
    if (edtTempAccBand)
        setEditText(edtTempAccBand, e.accuracyBand);
    if (edtTempStabTime)
        setEditText(edtTempStabTime, e.stabilisation);

    setRowVisible(edtSpecScanFixedWave, e.fixedWaveShown);
    // The unit labels stand in the grid apart from the field and its caption, so they are switched
    // separately from setRowVisible. The temperature unit below is handled in the same way.
    lblSpecScanExWaveUnits->setVisible(e.fixedWaveShown);
    gbSpecScanFixedParams->setVisible(e.fixedGroupShown);
    setRowVisible(edtSpecScanRepeats, e.repeatsShown);
    setRowVisible(edtSpecScanTemp, e.temperatureShown);
    lblSpecScanTempUnit->setVisible(e.temperatureShown);
    setRowVisible(edtSpecScanScanDet, e.scanDetShown);
    setRowVisible(edtSpecScanFixedDet, e.fixedDetShown);
    // This branch only locks. Entries with fixedEditable set leave the four fields in whatever
    // state they already have.
    if (!e.fixedEditable)
        for (QLineEdit* f : {edtSpecScanFixedWave, edtSpecScanFixedPolar, edtSpecScanFixedSlit, edtSpecScanFixedDet}) {
            keepReadOnly(f);
            SetEditable(f, false);
        }
}

// The hook through which each variant reads its own scan class. On false, e is left untouched. The
// state of the "Edit values" box is passed on because it is an input to the entries, not just to
// the locking of fields.
bool TPropertiesSpectralDlg::EntriesFromScan(SpectralEntries& e) const
{
    const TSpectralScan* scan = spectralScan();
    if (!scan)
        return false;
    e = SpectralEntriesFromScan(*scan, chkGenScanEditValues->isChecked());
    return true;
}

void TPropertiesSpectralDlg::FormShow()
{
    TPropGeneralScanDlg::FormShow();
    // A dialog shown again after refused entries keeps what was typed.
    if (FShownBefore)
        return;
    SpectralEntries e;
    // If the scan does not fit the class, the controls keep the layout that the constructor gave
    // them.
    if (EntriesFromScan(e))
        SetEntries(e);
}

void TPropertiesSpectralDlg::chkGenScanEditValuesClick()
{
    TPropGeneralScanDlg::chkGenScanEditValuesClick();
    // A unit that is empty or blank is filled in when editing is switched on, so that a
    // temperature typed now does not stand without one. Changing the label is enough, as Entries
    // takes the unit from there.
    if (chkGenScanEditValues->isChecked() && Trimmed(latin1String(lblSpecScanTempUnit->text())).empty())
        lblSpecScanTempUnit->setText(QStringLiteral("(\u00B0C)"));
}

void TPropertiesSpectralDlg::btnGenScanApplyClick()
{
    FValuesValid = false;
    SpectralEntries e = Entries();
    const auto* scan = dynamic_cast<const TSingleMeas*>(FScan);
    // The point count comes from TSingleMeas; for a scan that is not one, the check is given 0.
    const int points = scan ? scan->GetPointCount() : 0;
    SpectralEntries shown;
    // Reads the scan again through the variant's own override, so the check has the scan's present
    // values beside the typed ones. If the cast in there fails, shown keeps its default values.
    EntriesFromScan(shown);
    // The first function checks the entries and may alter them, as it takes them by reference. The
    // second is the way altered entries get back into the controls.
    FValuesValid = checkEntries(
        e, [&](SpectralEntries& s) { ValidateSpectral(s, shown, points); },
        [this](const SpectralEntries& s) { SetEntries(s); });
}

void TPropertiesSpectralDlg::ApplyDescription()
{
    TPropGeneralScanDlg::ApplyDescription();
    // Without "Edit values" (the temperature dialog until it is clicked)
    // nothing but description and comment could change or was checked.
    if (FEditStarted)
        WriteBack(Entries());
}

// The default target. TPropertiesSynDlg inherits it, while the ExEm and temperature dialogs
// replace it. A scan that fails the cast is left unchanged.
void TPropertiesSpectralDlg::WriteBack(const SpectralEntries& e)
{
    if (TSpectralScan* scan = spectralScan())
        WriteBackSpectral(e, *scan);
}

void TPropertiesSpectralDlg::BuildClipboardText(std::vector<std::string>& lines)
{
    // Keeps the first six lines and replaces the rest with the spectral ones: of eight lines,
    // those at index 6 and 7 go. The vector must hold at least six on entry, because an iterator
    // beyond end() is undefined behaviour.
    lines.erase(lines.begin() + 6, lines.end());
    for (std::string& l : SpectralClipboardLines(Entries()))
        lines.push_back(std::move(l));
}

void TPropertiesSpectralDlg::PrintReport(std::vector<ReportRow>& rows)
{
    // Appends to the rows already there; unlike in the clipboard text, none are removed.
    for (ReportRow& r : SpectralReportRows(Entries()))
        rows.push_back(std::move(r));
}

TPropertiesExEmDlg::TPropertiesExEmDlg(TPlot2DDlg* window, QWidget* parent) : TPropertiesSpectralDlg(window, parent)
{
    setObjectName("TPropertiesExEmDlg");
}

// Replaces the spectral reading altogether, so a scan that is not a TExEmSpectralScan yields no
// entries here even if the base version could read it.
bool TPropertiesExEmDlg::EntriesFromScan(SpectralEntries& e) const
{
    const auto* scan = dynamic_cast<const TExEmSpectralScan*>(FScan);
    if (!scan)
        return false;
    e = ExEmEntriesFromScan(*scan, chkGenScanEditValues->isChecked());
    return true;
}

// Counterpart of EntriesFromScan with the same cast, so values go back to the class they were read
// from. ApplyDescription calls it once editing has started.
void TPropertiesExEmDlg::WriteBack(const SpectralEntries& e)
{
    if (auto* scan = dynamic_cast<TExEmSpectralScan*>(FScan))
        WriteBackExEm(e, *scan);
}

TPropertiesSynDlg::TPropertiesSynDlg(TPlot2DDlg* window, QWidget* parent) : TPropertiesSpectralDlg(window, parent)
{
    setObjectName("TPropertiesSynDlg");
}

// Only the reading is special to this dialog. Writing uses the inherited WriteBack, which takes
// effect when the scan can also be cast to TSpectralScan.
bool TPropertiesSynDlg::EntriesFromScan(SpectralEntries& e) const
{
    const auto* scan = dynamic_cast<const TSynSpectralScan*>(FScan);
    if (!scan)
        return false;
    e = SynEntriesFromScan(*scan, chkGenScanEditValues->isChecked());
    return true;
}

// The base constructor has already locked its fields and applied the spectral layout. The two
// fields added here therefore need their own locking, and SetEntries runs a second time with the
// temperature layout.
TPropertiesTempDlg::TPropertiesTempDlg(TPlot2DDlg* window, QWidget* parent) : TPropertiesSpectralDlg(window, parent)
{
    setObjectName("TPropertiesTempDlg");
    setWindowTitle(QStringLiteral("Temperature Scan Properties"));
    // The repeats row is hidden by the layout below, so the "per repeat" note beside the dwell
    // time goes as well.
    lblSpecScanDwell2->hide();
    edtTempAccBand = addEdit(FFieldGrid, 4, 0, "AccuracyBand :", "edtTempAccBand", "lblTempAccBand");
    edtTempStabTime = addEdit(FFieldGrid, 4, 3, "Stabilisation Time:", "edtTempStabTime", "lblTempStabTime");
    chkTempAutoPID = new QCheckBox(QStringLiteral("Auto PID"), this);
    chkTempAutoPID->setObjectName("chkTempAutoPID");
    chkTempAutoPID->setEnabled(false);
    FFieldGrid->addWidget(chkTempAutoPID, 5, 0);
    SetEditable(edtTempAccBand, false);
    SetEditable(edtTempStabTime, false);
    // Starts from fresh entries and not from FLayout, so the captions and hidden rows are right
    // before a scan is read. The two detector fields serve as wavelength fields in this dialog,
    // which is why both get the same new caption.
    SpectralEntries layout;
    layout.temperatureScan = true;
    layout.fixedWaveShown = false;
    layout.fixedGroupShown = true;
    layout.repeatsShown = false;
    layout.temperatureShown = false;
    layout.scanGroupCaption = "Ex Arm Parameters";
    layout.fixedGroupCaption = "Em Arm Parameters";
    layout.scanDetCaption = layout.fixedDetCaption = "Wavelength (nm) :";
    SetEntries(layout);
}

bool TPropertiesTempDlg::EntriesFromScan(SpectralEntries& e) const
{
    const auto* scan = dynamic_cast<const TTemperatureScan*>(FScan);
    if (!scan)
        return false;
    // The state of the "Edit values" box plays no part in this reading, unlike in the other
    // dialogs.
    e = TemperatureEntriesFromScan(*scan);
    return true;
}

// Stands in for the spectral FormShow and does not call it. The range label and the Apply button
// are set on each show, ahead of the FShownBefore test, whereas the entries are loaded on the
// first show alone.
void TPropertiesTempDlg::FormShow()
{
    lblGenScanUnitRangeTo->setText(QStringLiteral("Temp"));
    btnGenScanApply->setVisible(chkGenScanEditValues->isChecked());
    if (FShownBefore)
        return;
    SpectralEntries e;
    if (EntriesFromScan(e))
        SetEntries(e);
}

void TPropertiesTempDlg::btnGenScanApplyClick()
{
    // The spectral checks rewrite the range; an entry they refuse keeps the
    // whole Apply invalid.
    TPropertiesSpectralDlg::btnGenScanApplyClick();
    if (!FValuesValid)
        return;
    // The spectral checks have left this true. It is cleared so that the temperature check below
    // decides the final result.
    FValuesValid = false;
    // Read from the controls again because the first step may have rewritten them. The entries are
    // const here, so this second check can accept or refuse them but not change them, and no
    // further SetEntries is needed.
    const SpectralEntries e = Entries();
    SpectralEntries shown;
    EntriesFromScan(shown);
    FValuesValid = validate([&] { ValidateTemperature(e, shown); });
}

void TPropertiesTempDlg::WriteBack(const SpectralEntries& e)
{
    if (auto* scan = dynamic_cast<TTemperatureScan*>(FScan))
        WriteBackTemperature(e, *scan);
}
