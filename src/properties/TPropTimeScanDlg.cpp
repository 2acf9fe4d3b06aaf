/*
 * Shows the values of a time scan in a dialog, checks what the user typed and writes it back to
 * the scan. DecayEntries carries the values both ways: FormShow turns the scan into entries and
 * SetEntries puts them in the fields, while Entries reads the fields again for Apply, write-back,
 * clipboard and print. Apply validates the entries and records the outcome in FValuesValid;
 * ApplyDescription does the writing to the scan. The lamp choice governs which lamp rows show and
 * which mode is possible, and the mode in turn governs the TAC and delay rows. The anisotropy and
 * kinetic variants reuse all this, hide some rows and answer gFactorText or kinetic differently.
 */
#include "properties/TPropTimeScanDlg.h"
#include "properties/FieldLabels.h"

#include "core/NumberFormat.h"
#include "core/TMeasContainer.h"
#include "core/ScanRun.h"
#include "core/TTimeScan.h"
#include "properties/PropertyValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace vexa;

TPropTimeScanDlg::TPropTimeScanDlg(TPlot2DDlg* window, QWidget* parent) : TPropGeneralScanDlg(window, parent)
{
    setObjectName("TPropTimeScanDlg");
    setWindowTitle(QStringLiteral("Properties Time Scan"));
    // A time range has a start and a stop here but no step, so the step field of the general
    // dialog is taken away.
    edtGenScanUnitStep->hide();
    lblGenScanUnitRangeStep->hide();
    chkGenScanEditValues->show();
    btnGenScanClipboard->show();
    btnGenScanPrint->show();
}

// Accepts the fields unchecked; TPropTimeScanDecayDlg overrides this with a real check.
void TPropTimeScanDlg::btnGenScanApplyClick()
{
    FValuesValid = true;
}

// Works on lines the caller has already filled and does not call the general dialog's version.
// There must be at least seven of them, because index 6 is erased without a test.
void TPropTimeScanDlg::BuildClipboardText(std::vector<std::string>& lines)
{
    lines.erase(lines.begin() + 6);
    lines.push_back(TimeRangeLine(latin1String(lblGenScanUnitRange->text()), latin1String(edtGenScanUnitStart->text()),
                                  latin1String(edtGenScanUnitStop->text())));
    lines.push_back("");
}

void TPropTimeScanDlg::PrintReport(std::vector<ReportRow>& rows)
{
    rows.push_back(TimeRangeRow(latin1String(lblGenScanUnitRange->text()), latin1String(edtGenScanUnitStart->text()),
                                latin1String(edtGenScanUnitStop->text())));
}

namespace {

// Passed to both ValidateDecay and WriteBackDecay, so that the check and the write-back ask the
// instrument the same question.
bool fineFrequency()
{
    try {
        return runInstrument().MicrosecondLamp().fineFrequency;
    } catch (const vexa::Exception&) {
        // With no usable instrument a scan can still be shown and edited; the frequency then
        // counts as not fine.
        return false;
    }
}


} // namespace

// Builds the fields only; the scan's values come in with FormShow.
TPropTimeScanDecayDlg::TPropTimeScanDecayDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDlg(window, parent)
{
    setObjectName("TPropTimeScanDecayDlg");
    setWindowTitle(QStringLiteral("Time Scan Decay Properties"));

    auto* general = new QGridLayout;
    edtTimeScanDecayCal = addEdit(general, 0, 0, "Time Cal (ns)", "edtTimeScanDecayCal", "lblTimeScanDecayCal");
    lblTimeScanDecayCal = labelOf(edtTimeScanDecayCal);
    edtTimeScanDecayChanStart = addEdit(general, 1, 0, "Chan Range :", "edtTimeScanDecayChanStart");
    // Column 2 of the same row puts the stop field beside the start field.
    edtTimeScanDecayChanStop = addEdit(general, 1, 2, "to", "edtTimeScanDecayChanStop");
    edtTimeScanDecayRepeats = addEdit(general, 2, 0, "Reps :", "edtTimeScanDecayRepeats");
    edtTimeScanDecayAcqTime = addEdit(general, 3, 0, "AcqTime (s):", "edtTimeScanDecayAcqTime", "lblTimeScanDecayAcqTime");
    lblTimeScanDecayAcqTime = labelOf(edtTimeScanDecayAcqTime);
    edtTimeScanDecayTemp = addEdit(general, 4, 0, "Temp        :", "edtTimeScanDecayTemp");
    lblTimeScanDecayTempUnits = new QLabel(QStringLiteral("(\u00B0C)"), this);
    lblTimeScanDecayTempUnits->setObjectName("lblTimeScanDecayTempUnits");
    general->addWidget(lblTimeScanDecayTempUnits, 4, 2);
    body->addLayout(general);

    // Makes a titled box with its own grid and appends it to the body, so the boxes stand in the
    // order of these calls.
    const auto group = [this](const char* title, const char* name) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        g->setObjectName(name);
        auto* grid = new QGridLayout(g);
        body->addWidget(g);
        return std::pair{g, grid};
    };
    // The mode and lamp lists only show what the scan holds: never edited.
    const auto shownList = [](QGroupBox* g, QGridLayout* grid, const char* caption, const char* labelName,
                              const char* name, const QStringList& items) {
        auto* label = new QLabel(QString::fromLatin1(caption), g);
        label->setObjectName(labelName);
        auto* combo = new QComboBox(g);
        combo->setObjectName(name);
        combo->addItems(items);
        // Starts with nothing chosen and disabled. chkGenScanEditValuesClick enables the lamp list
        // later, and showLampRows decides on the mode list.
        combo->setCurrentIndex(-1);
        combo->setEnabled(false);
        grid->addWidget(label, 0, 0);
        grid->addWidget(combo, 0, 1);
        return combo;
    };
    auto [life, lifeGrid] = group("Lifetime Parameters", "gbTimeScanDecayLifeParams");
    gbTimeScanDecayLifeParams = life;
    // The item index itself is stored as DecayEntries::mode and compared with ModeTcspc and
    // ModeMcs, so the items must keep this order. The last one, index 2, also takes any higher
    // kind in cbTimeScanDecayModeChange.
    cbTimeScanDecayMode = shownList(life, lifeGrid, "Mode :", "lblTimeScanDecayMode", "cbTimeScanDecayMode",
                                    {"TCSPC", "MCS", "none set"});
    edtTimeScanDecayTAC = addEdit(lifeGrid, 1, 0, "TAC (ns) :", "edtTimeScanDecayTAC", "lblTimeScanDecayTAC");
    lblTimeScanDecayTAC = labelOf(edtTimeScanDecayTAC);
    edtTimeScanDecayDelay = addEdit(lifeGrid, 2, 0, "Delay :", "edtTimeScanDecayDelay", "lblTimeScanDecayDelay");
    lblTimeScanDecayDelay = labelOf(edtTimeScanDecayDelay);

    auto [ex, exGrid] = group("Ex Arm Parameters", "gbTimeScanDecayExArm");
    gbTimeScanDecayExArm = ex;
    edtTimeScanDecayExWave = addEdit(exGrid, 0, 0, kWavelengthLabel, "edtTimeScanDecayExWave");
    edtTimeScanDecayExSlit = addEdit(exGrid, 1, 0, kSlitLabel, "edtTimeScanDecayExSlit");
    edtTimeScanDecayExPolAngle = addEdit(exGrid, 2, 0, "Polariser(\xB0) :", "edtTimeScanDecayExPolAngle");
    auto [em, emGrid] = group("Em Arm Parameters", "gbTimeScanDecayEmArm");
    gbTimeScanDecayEmArm = em;
    edtTimeScanDecayEmWave = addEdit(emGrid, 0, 0, kWavelengthLabel, "edtTimeScanDecayEmWave");
    edtTimeScanDecayEmSlit = addEdit(emGrid, 1, 0, kSlitLabel, "edtTimeScanDecayEmSlit");
    edtTimeScanDecayEmPolAngle = addEdit(emGrid, 2, 0, "Polariser(\xB0) :", "edtTimeScanDecayEmPolAngle");

    auto [lamp, lampGrid] = group("Lamp Parameters", "gbTimeScanDecayLamp");
    gbTimeScanDecayLamp = lamp;
    // The index is compared with LampNs, LampUs and LampOther, so the order matters here too. The
    // text of item 2 is only a default: SetEntries replaces it with the scan's own lamp name.
    cbTimeScanDecayLampName = shownList(lamp, lampGrid, "Lamp name :", "lblTimeScanDecayLampName",
                                        "cbTimeScanDecayLampName", {"nF lamp", "uF lamp", "External"});
    edtTimeScanDecayEHT = addEdit(lampGrid, 1, 0, kEhtLabel, "edtTimeScanDecayEHT", "lblTimeScanDecayEHT");
    edtTimeScanDecayPressure = addEdit(lampGrid, 2, 0, kPressureLabel, "edtTimeScanDecayPressure");
    edtTimeScanDecayFreq = addEdit(lampGrid, 3, 0, "Freq(kHz) :", "edtTimeScanDecayFreq", "lblTimeScanDecayFreq");
    lblTimeScanDecayFreq = labelOf(edtTimeScanDecayFreq);
    edtTimeScanDecayGap = addEdit(lampGrid, 4, 0, kGapLabel, "edtTimeScanDecayGap");
    edtTimeScanDecayGas = addEdit(lampGrid, 5, 0, "Gas :", "edtTimeScanDecayGas");
    edtTimeScanDecayIris = addEdit(lampGrid, 6, 0, kIrisLabel, "edtTimeScanDecayIris");
    storedText(edtTimeScanDecayGas, "Gas");

    chkTimeScanDecayResponse = new QCheckBox(QStringLiteral("Is Instrument Response"), this);
    chkTimeScanDecayResponse->setObjectName("chkTimeScanDecayResponse");
    // Ticking changes the type name of a TTimeScan, so without one the box starts greyed.
    chkTimeScanDecayResponse->setEnabled(timeScan() != nullptr);
    body->addWidget(chkTimeScanDecayResponse);

    keepReadOnly(edtTimeScanDecayChanStop);
    // Comes after the fields above have been made; a field that a derived dialog adds later has to
    // be locked there, as the anisotropy dialog does with its G factor.
    LockAllButHeaderEdits();

    connect(chkTimeScanDecayResponse, &QCheckBox::clicked, this, [this] { chkTimeScanDecayResponseClick(); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Filling the
    // lists in code therefore does not run these handlers, and code that needs them calls them
    // itself.
    connect(cbTimeScanDecayLampName, &QComboBox::activated, this, [this] { cbTimeScanDecayLampNameChange(); });
    connect(cbTimeScanDecayMode, &QComboBox::activated, this, [this] { cbTimeScanDecayModeChange(); });
    FEditStarted = false;
}

// Null when FScan is null or another kind of scan; callers test for it.
TTimeScan* TPropTimeScanDecayDlg::timeScan() const
{
    return dynamic_cast<TTimeScan*>(FScan);
}

DecayEntries TPropTimeScanDecayDlg::Entries() const
{
    DecayEntries e;
    ReadHeaderEntries(e);
    e.calibration = editText(edtTimeScanDecayCal);
    e.calibrationLabel = latin1String(lblTimeScanDecayCal->text());
    e.chanStart = editText(edtTimeScanDecayChanStart);
    e.chanStop = editText(edtTimeScanDecayChanStop);
    e.repeats = editText(edtTimeScanDecayRepeats);
    e.acqTime = editText(edtTimeScanDecayAcqTime);
    // The unit is held nowhere but in the caption. It is taken out here, and SetEntries builds the
    // caption again from it with AcqTimeLabel.
    e.acqTimeUnit = TextInParentheses(latin1String(lblTimeScanDecayAcqTime->text()));
    e.temperature = editText(edtTimeScanDecayTemp);
    e.temperatureUnitLabel = latin1String(lblTimeScanDecayTempUnits->text());
    e.mode = cbTimeScanDecayMode->currentIndex();
    e.tacLabel = latin1String(lblTimeScanDecayTAC->text());
    e.tac = editText(edtTimeScanDecayTAC);
    e.delayLabel = latin1String(lblTimeScanDecayDelay->text());
    e.delay = editText(edtTimeScanDecayDelay);
    e.exWave = editText(edtTimeScanDecayExWave);
    e.exSlit = editText(edtTimeScanDecayExSlit);
    e.exPol = editText(edtTimeScanDecayExPolAngle);
    e.emWave = editText(edtTimeScanDecayEmWave);
    e.emSlit = editText(edtTimeScanDecayEmSlit);
    e.emPol = editText(edtTimeScanDecayEmPolAngle);
    // No choice (index -1) becomes item 0, whereas the mode above is passed on as -1 and left for
    // others to resolve.
    e.lampItem = std::max(0, cbTimeScanDecayLampName->currentIndex());
    // Item 2 is read whichever lamp is chosen; SetEntries uses the text again only for LampOther.
    e.lampText = latin1String(cbTimeScanDecayLampName->itemText(2));
    e.eht = editText(edtTimeScanDecayEHT);
    e.pressure = editText(edtTimeScanDecayPressure);
    e.freq = editText(edtTimeScanDecayFreq);
    e.freqLabel = latin1String(lblTimeScanDecayFreq->text());
    e.gap = editText(edtTimeScanDecayGap);
    e.gas = editText(edtTimeScanDecayGas);
    e.iris = editText(edtTimeScanDecayIris);
    // No field shows this flag, so it travels through FKeepSourceName to survive a round trip from
    // SetEntries to Entries.
    e.keepSourceName = FKeepSourceName;
    return e;
}

void TPropTimeScanDecayDlg::SetEntries(const DecayEntries& e)
{
    const auto set = [](QLineEdit* edit, const std::string& t) { setEditText(edit, t); };
    set(edtGenScanType, e.type);
    set(edtGenScanDesc, e.description);
    set(edtGenScanComment, e.comment);
    lblGenScanUnitRange->setText(latin1Text(e.rangeCaption));
    set(edtGenScanUnitStart, e.start);
    set(edtGenScanUnitStop, e.stop);
    set(edtTimeScanDecayCal, e.calibration);
    lblTimeScanDecayCal->setText(latin1Text(e.calibrationLabel));
    set(edtTimeScanDecayChanStart, e.chanStart);
    set(edtTimeScanDecayChanStop, e.chanStop);
    set(edtTimeScanDecayRepeats, e.repeats);
    set(edtTimeScanDecayAcqTime, e.acqTime);
    lblTimeScanDecayAcqTime->setText(latin1Text(AcqTimeLabel(e.acqTimeUnit)));
    set(edtTimeScanDecayTemp, e.temperature);
    lblTimeScanDecayTempUnits->setText(latin1Text(e.temperatureUnitLabel));
    cbTimeScanDecayMode->setCurrentIndex(e.mode);
    lblTimeScanDecayTAC->setText(latin1Text(e.tacLabel));
    set(edtTimeScanDecayTAC, e.tac);
    lblTimeScanDecayDelay->setText(latin1Text(e.delayLabel));
    set(edtTimeScanDecayDelay, e.delay);
    set(edtTimeScanDecayExWave, e.exWave);
    set(edtTimeScanDecayExSlit, e.exSlit);
    set(edtTimeScanDecayExPolAngle, e.exPol);
    set(edtTimeScanDecayEmWave, e.emWave);
    set(edtTimeScanDecayEmSlit, e.emSlit);
    set(edtTimeScanDecayEmPolAngle, e.emPol);
    // For the other lamps item 2 goes back to "External", so that a name from an earlier choice
    // does not linger in the list.
    cbTimeScanDecayLampName->setItemText(2, latin1Text(e.lampItem == LampOther ? e.lampText : std::string("External")));
    cbTimeScanDecayLampName->setCurrentIndex(e.lampItem);
    set(edtTimeScanDecayEHT, e.eht);
    set(edtTimeScanDecayPressure, e.pressure);
    set(edtTimeScanDecayFreq, e.freq);
    lblTimeScanDecayFreq->setText(latin1Text(e.freqLabel));
    set(edtTimeScanDecayGap, e.gap);
    set(edtTimeScanDecayGas, e.gas);
    set(edtTimeScanDecayIris, e.iris);
    FKeepSourceName = e.keepSourceName;
}

void TPropTimeScanDecayDlg::FormShow()
{
    TPropTimeScanDlg::FormShow();
    TTimeScan* scan = timeScan();
    if (!scan)
        return;
    // The box and the scan's type are brought into line at each showing: a ticked box sets the
    // type, and otherwise a scan already of the response type ticks the box.
    if (chkTimeScanDecayResponse->isChecked()) {
        scan->SetTypeName(kInstrumentResponseType);
        edtGenScanType->setText(latin1Text(scan->GetTypeName()));
    } else if (scan->GetTypeName() == kInstrumentResponseType) {
        chkTimeScanDecayResponse->setChecked(true);
    }
    // The fields are filled from the scan at the first showing only; later showings keep what
    // stands in them.
    if (FShownBefore)
        return;
    FFilling = true;
    SetEntries(DecayEntriesFromScan(*scan));
    // The rows must be set by hand, since SetEntries changes both lists without their handlers
    // running.
    showLampRows(cbTimeScanDecayLampName->currentIndex());
    showModeRows(cbTimeScanDecayMode->currentIndex());
    FFilling = false;
}

// LampNs shows all six rows, LampUs just the frequency, and any other item, -1 included, none of
// them.
void TPropTimeScanDecayDlg::showLampRows(int item)
{
    for (QLineEdit* e : {edtTimeScanDecayEHT, edtTimeScanDecayPressure, edtTimeScanDecayGap, edtTimeScanDecayGas,
                         edtTimeScanDecayIris})
        setRowVisible(e, item == LampNs);
    setRowVisible(edtTimeScanDecayFreq, item == LampNs || item == LampUs);
    // With the first two lamps the mode comes from the lamp choice and stays locked. With another
    // lamp it can be chosen, but only while "Edit values" is ticked.
    cbTimeScanDecayMode->setEnabled(item != LampNs && item != LampUs && chkGenScanEditValues->isChecked());
}

// TCSPC shows TAC and delay, MCS shows both with TAC greyed, and any other mode hides the two
// rows.
void TPropTimeScanDecayDlg::showModeRows(int mode)
{
    const bool rows = mode == ModeTcspc || mode == ModeMcs;
    setRowVisible(edtTimeScanDecayTAC, rows);
    setRowVisible(edtTimeScanDecayDelay, rows);
    edtTimeScanDecayTAC->setEnabled(mode == ModeTcspc);
    lblTimeScanDecayTAC->setEnabled(mode == ModeTcspc);
}

void TPropTimeScanDecayDlg::cbTimeScanDecayLampNameChange()
{
    // The list already holds the new lamp when this runs, so the entries carry it together with
    // the old values of the other fields.
    DecayEntries e = Entries();
    const int mode = SelectLamp(e, cbTimeScanDecayLampName->currentIndex());
    SetEntries(e);
    showLampRows(e.lampItem);
    // Has to follow SetEntries, which sets the list from e.mode and would undo it. The mode
    // handler is then called directly, because setting the index does not trigger it.
    cbTimeScanDecayMode->setCurrentIndex(mode);
    cbTimeScanDecayModeChange();
}

void TPropTimeScanDecayDlg::cbTimeScanDecayModeChange()
{
    int mode = cbTimeScanDecayMode->currentIndex();
    if (mode < 0 && timeScan()) {
        // With no mode chosen the scan's own kind is used, capped at the last item: a kind of 1
        // stays 1, a kind of 3 becomes 2, "none set".
        mode = std::min<int>(timeScan()->GetTcspcKind(), 2);
        cbTimeScanDecayMode->setCurrentIndex(mode);
    }
    // Choosing TCSPC, even when it was already the mode, starts TAC and delay from zero and drops
    // what stood there. A lamp change that leads to TCSPC does the same.
    if (!FFilling && mode == ModeTcspc) {
        edtTimeScanDecayTAC->setText(QStringLiteral("0.0"));
        edtTimeScanDecayDelay->setText(QStringLiteral("0.0"));
    }
    showModeRows(mode);
}

void TPropTimeScanDecayDlg::chkGenScanEditValuesClick()
{
    TPropTimeScanDlg::chkGenScanEditValuesClick();
    const bool on = chkGenScanEditValues->isChecked();
    cbTimeScanDecayLampName->setEnabled(on);
    // A scan without a temperature unit shows a blank one; a temperature typed from now on needs a
    // unit, so degrees Celsius is filled in.
    if (on && Trimmed(latin1String(lblTimeScanDecayTempUnits->text())).empty())
        lblTimeScanDecayTempUnits->setText(QStringLiteral("(\u00B0C)"));
    // Ticking does not simply enable the mode list: showLampRows leaves it locked for the two
    // flash lamp items.
    if (!on)
        cbTimeScanDecayMode->setEnabled(false);
    else
        showLampRows(cbTimeScanDecayLampName->currentIndex());
}

void TPropTimeScanDecayDlg::chkTimeScanDecayResponseClick()
{
    TTimeScan* scan = timeScan();
    if (!scan)
        return;
    // Takes effect on the scan straight away, without Apply. Unticking sets kTimeScanType, not
    // whatever type the scan had before the tick.
    SetTypeNameAtOnce(*scan, chkTimeScanDecayResponse->isChecked() ? kInstrumentResponseType : kTimeScanType);
}

void TPropTimeScanDecayDlg::btnGenScanApplyClick()
{
    // Cleared first, so the values count as invalid until checkEntries has returned its answer.
    FValuesValid = false;
    DecayEntries e = Entries();
    const int points = timeScan() ? timeScan()->GetPointCount() : 0;
    // What the scan itself holds, read afresh and not from the fields, so the check can compare
    // typed values with stored ones.
    const DecayEntries shown = timeScan() ? DecayEntriesFromScan(*timeScan()) : DecayEntries();
    // The first function checks the entries and gets them by reference, so it can alter them; the
    // second puts entries back into the fields.
    FValuesValid = checkEntries(
        e, [&](DecayEntries& d) { ValidateDecay(d, shown, points, fineFrequency(), kinetic()); },
        [this](const DecayEntries& d) { SetEntries(d); });
}

void TPropTimeScanDecayDlg::ApplyDescription()
{
    TPropTimeScanDlg::ApplyDescription();
    if (TTimeScan* scan = timeScan()) {
        // Reads the fields again instead of keeping the entries from Apply, so the scan receives
        // what the dialog shows.
        DecayEntries e = Entries();
        WriteBackDecay(e, *scan, fineFrequency(), kinetic());
    }
}

void TPropTimeScanDecayDlg::BuildClipboardText(std::vector<std::string>& lines)
{
    // Keeps the first six lines and replaces all the rest. The time-range version is not called,
    // as its range line would then stand beside the decay lines.
    lines.erase(lines.begin() + 6, lines.end());
    for (std::string& l : DecayClipboardLines(Entries(), kinetic(), gFactorText()))
        lines.push_back(std::move(l));
}

// Likewise leaves out the time-range row of TPropTimeScanDlg; the decay rows are added to those
// already there.
void TPropTimeScanDecayDlg::PrintReport(std::vector<ReportRow>& rows)
{
    for (ReportRow& r : DecayReportRows(Entries(), kinetic(), gFactorText()))
        rows.push_back(std::move(r));
}

TPropTimeScanAnisoDlg::TPropTimeScanAnisoDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDecayDlg(window, parent)
{
    setObjectName("TPropTimeScanAnisoDlg");
    setWindowTitle(QStringLiteral("Lifetime Anisotropy Scan Properties"));
    auto* grid = new QGridLayout;
    edtTimeScanAnisoGFactor = addEdit(grid, 0, 0, "GFactor :", "edtTimeScanAnisoGFactor");
    keepReadOnly(edtTimeScanAnisoGFactor);
    // The field was added after the decay constructor had locked its own, so it is locked here.
    SetEditable(edtTimeScanAnisoGFactor, false);
    // Position 1 puts the G factor directly after the first item of the body, above the decay
    // fields.
    body->insertLayout(1, grid);
    chkGenScanEditValues->hide();
    chkTimeScanDecayResponse->hide();
    setRowVisible(edtTimeScanDecayExPolAngle, false);
    setRowVisible(edtTimeScanDecayEmPolAngle, false);
}

void TPropTimeScanAnisoDlg::FormShow()
{
    TPropTimeScanDecayDlg::FormShow();
    // Refreshed at every showing, even when the decay part has returned early. Four decimals are
    // kept: 1.23456 shows as 1.2346.
    if (auto* a = dynamic_cast<TTimeAnisoScan*>(FScan))
        edtTimeScanAnisoGFactor->setText(latin1Text(Format("%.4f", static_cast<double>(a->GetGFactor()))));
    FEditStarted = true;
}

// Taken from the field, so clipboard and print give the same rounded text as the dialog.
std::string TPropTimeScanAnisoDlg::gFactorText() const
{
    return latin1String(edtTimeScanAnisoGFactor->text());
}

TPropKineticScanDlg::TPropKineticScanDlg(TPlot2DDlg* window, QWidget* parent) : TPropTimeScanDecayDlg(window, parent)
{
    setObjectName("TPropKineticScanDlg");
    setWindowTitle(QStringLiteral("Kinetic Scan Properties"));
    // The hidden fields still exist, and Entries still reads them; kinetic() tells the checks, the
    // write-back and the reports that this is a kinetic scan.
    setRowVisible(edtTimeScanDecayAcqTime, false);
    gbTimeScanDecayLifeParams->hide();
}
