/*
 * Sets up and starts scans that record a decay at each step of a wavelength grid. One row of edits
 * per arm is filled from a shared grid table by SampleToControls and read back into it by
 * ControlsToSample; LoadSettings and SaveSettings move the same table from and to the registry.
 * The excitation flag, fixed at construction, decides which rows scan and which table slots they
 * use. The sample's emission mode and response flag then decide which edits show, refreshed
 * through the response box's handler. Both run orders end in startRun, which hands the table to a
 * new TresRun.
 */
#include "acquisition/TLTTRESSetupDlg.h"

#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "hardware/TSigRateParams.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cmath>
#include <cstdio>

using vexa::named;

namespace {

// Null until the devices have been created, so callers need a fallback range or must store the
// typed value unchecked. The index is the row number used throughout: 0 Ex, 1 Em1, 2 Em2.
TArmDevice* armDevice(int arm)
{
    return vexa::devicesCreated() ? vexa::devices().Arms[static_cast<size_t>(arm)].get() : nullptr;
}

// The pattern must consume exactly one double. Text beyond 63 characters is cut by snprintf, not
// overrun.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

// A function-local static, zeroed on first use and handed out by reference: what one dialog writes
// is at once what the other reads.
std::array<TLTTRESSetupDlg::Grid, 3>& TLTTRESSetupDlg::Grids()
{
    static std::array<Grid, 3> table{};
    return table;
}

int TLTTRESSetupDlg::LastIndex(float start, float stop, float step)
{
    return vexa::TresRun::LastIndex(start, stop, step);
}

// The name arrays run in parallel by arm index, so an entry moved in one has to move in all of
// them.
TLTTRESSetupDlg::TLTTRESSetupDlg(bool excitation, QWidget* parent)
    : TLTSetupScanDlg(parent), excitation_(excitation)
{
    setWindowTitle("TRES Scan Setup");
    auto* group = named(new QGroupBox("Wavelength Setup (nm)", this), "WvLengthSetup");
    auto* grid = new QGridLayout(group);
    const char* const labels[] = {"FixedWLabel", "EM1Label", "EM2Label"};
    const char* const captions[] = {"Ex", "Em1", "Em2"};
    const char* const starts[] = {"Exwv1", "EmArm1wv1", "EmArm2wv1"};
    const char* const stops[] = {"Exwv2", "EmArm1wv2", "EmArm2wv2"};
    const char* const steps[] = {"ExwvStep", "EmArm1wvstep", "EmArm2wvStep"};
    const char* const tos[] = {"ExLabelTo", "Em1LabelTo", "Em2LabelTo"};
    const char* const stepLabels[] = {"ExLabelStep", "Em1LabelStep", "Em2LabelStep"};
    for (int a = 0; a < 3; ++a) {
        armLabel_[a] = named(new QLabel(captions[a], group), labels[a]);
        toLabel_[a] = named(new QLabel("to", group), tos[a]);
        stepLabel_[a] = named(new QLabel("Step", group), stepLabels[a]);
        start_[a] = named(new TFloSpEdit(group), starts[a]);
        stop_[a] = named(new TFloSpEdit(group), stops[a]);
        step_[a] = named(new TFloSpEdit(group), steps[a]);
        // One arm scans; the others hold one wavelength each.
        start_[a]->FieldName = scanned(a) ? QString("Scan start") : QString::fromLatin1(captions[a]) + " wavelength";
        stop_[a]->FieldName = "Scan stop";
        step_[a]->FieldName = "Scan step";
        for (TFloSpEdit* e : {start_[a], stop_[a], step_[a]})
            e->SetDecPlaces(2);
        // Without devices the rows still work, with limits of 0 to 2000.
        TArmDevice* arm = armDevice(a);
        const float lo = arm ? arm->Mono->RangeLo : 0.0f;
        const float hi = arm ? arm->Mono->RangeHi : 2000.0f;
        start_[a]->SetMinValue(lo);
        start_[a]->SetMaxValue(hi);
        stop_[a]->SetMinValue(lo);
        // The stop is capped at 2000 even when the monochromator reaches further; applyEditLimits
        // repeats this cap whenever it resets the maximum.
        stop_[a]->SetMaxValue(std::min(hi, 2000.0f));
        step_[a]->SetMinValue(0.01);
        step_[a]->SetMaxValue(1000);
        grid->addWidget(armLabel_[a], a, 0);
        grid->addWidget(start_[a], a, 1);
        grid->addWidget(toLabel_[a], a, 2);
        grid->addWidget(stop_[a], a, 3);
        grid->addWidget(stepLabel_[a], a, 4);
        grid->addWidget(step_[a], a, 5);
        // The fixed arms have one wavelength, in their start edit.
        for (QWidget* w : {static_cast<QWidget*>(stop_[a]), static_cast<QWidget*>(step_[a]),
                           static_cast<QWidget*>(toLabel_[a]), static_cast<QWidget*>(stepLabel_[a])}) {
            w->setVisible(scanned(a));
            w->setEnabled(scanned(a));
        }
    }
    extraLayout_->addWidget(group);
    for (int a = 0; a < 3; ++a)
        if (scanned(a)) {
            // Leaving either edit changes the range, and with it the stop's minimum and the step's
            // maximum. The arm index is captured by value because the loop variable is gone when
            // the signal fires.
            for (TFloSpEdit* e : {start_[a], stop_[a]})
                connect(e, &QLineEdit::editingFinished, this, [this, a] { applyEditLimits(a); });
            // A stop below its start is refused by what is wrong, not by a
            // beep alone, and the typing stays for the operator to mend.
            stop_[a]->RangeMessage = [this, a](double typed) {
                // Once applyEditLimits has run, the stop's minimum is the current start, so it can
                // be quoted as such. With a start of 400, typing 350 gives "Scan stop (350.00nm)
                // is below scan start (400.00nm)"; a value over the maximum takes the general
                // text.
                TFloSpEdit* stop = stop_[a];
                if (typed < stop->MinValue())
                    return QString::fromStdString(format("Scan stop (%.2fnm)", typed)
                                                  + format(" is below scan start (%.2fnm)", stop->MinValue()));
                return stop->OutOfRangeText("Scan stop", typed);
            };
        }
    // Each scan kind keeps its settings under its own key. reg_ has to be open on it before
    // LoadSettings or SaveSettings is called.
    ownKey_ = std::string(BaseKey) + "\\TRES" + (excitation_ ? "\\exscan" : "\\emscan");
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    SampleDialog()->Configure(true, true, current_, false);
    StatusForm()->SetTitle(excitation_ ? "TRES Excitation measurements" : "TRES Emission measurements");
}

// The base constructor has already set a general window title; the one set here replaces it. Apart
// from names, the two derived dialogs differ only in the flag they pass.
TLTTRESExScanSetupDlg::TLTTRESExScanSetupDlg(QWidget* parent) : TLTTRESSetupDlg(true, parent)
{
    setObjectName("LTTRESExScanSetupDlg");
    setWindowTitle("TRES Excitation Measurements");
}

TLTTRESEmScanSetupDlg::TLTTRESEmScanSetupDlg(QWidget* parent) : TLTTRESSetupDlg(false, parent)
{
    setObjectName("LTTRESEmScanSetupDlg");
    setWindowTitle("TRES Emission Measurements");
}

// ---- settings

void TLTTRESSetupDlg::LoadSettings()
{
    TLTSetupScanDlg::LoadSettings();
    // The order of the names is the slot order of a Grid, and SaveSettings lists them the same
    // way. Changing one list alone would load values into the wrong slots.
    static const char* const names[] = {"scanlo1", "scanhi1", "scanstep1", "scanlo2",
                                        "scanhi2", "scanstep2", "fixed1", "fixed2"};
    static const double defaults[] = {200, 900, 1, 200, 900, 1, 0, 0};
    // All three samples are refilled from this dialog's own key, replacing whatever the shared
    // table held.
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 8; ++i)
            Grids()[static_cast<size_t>(s)][static_cast<size_t>(i)] = static_cast<float>(
                vexa::ReadFloatSetting(*reg_, "Sample" + std::to_string(s + 1), names[i], defaults[i]));
}

void TLTTRESSetupDlg::SaveSettings()
{
    TLTSetupScanDlg::SaveSettings();
    static const char* const names[] = {"scanlo1", "scanhi1", "scanstep1", "scanlo2",
                                        "scanhi2", "scanstep2", "fixed1", "fixed2"};
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 8; ++i)
            reg_->WriteFloat("Sample" + std::to_string(s + 1), names[i],
                             Grids()[static_cast<size_t>(s)][static_cast<size_t>(i)]);
}

// Three outcomes: text the edit refuses leaves value alone; without a monochromator the typed
// number is stored as it is; otherwise check does the storing, through the reference its lambda
// captured, and on 0 the text it may have rewritten goes back into the edit.
void TLTTRESSetupDlg::readChecked(TFloSpEdit* edit, int a, float& value,
                                  const std::function<int32_t(const TMonoDevice&, std::string&)>& check)
{
    const double typed = edit->GetValue();
    if (!edit->ValueAccepted())
        return;
    TArmDevice* arm = armDevice(a);
    if (!arm || !arm->Mono) {
        value = static_cast<float>(typed);
        return;
    }
    std::string text = edit->text().toStdString();
    if (check(*arm->Mono, text) == 0)
        edit->SetText(QString::fromStdString(text));
}

void TLTTRESSetupDlg::readWavelength(TFloSpEdit* edit, int a, const char* label, float& wavelength)
{
    readChecked(edit, a, wavelength, [&](const TMonoDevice& mono, std::string& text) {
        return mono.CheckWavelengthText(text, label, wavelength);
    });
}

void TLTTRESSetupDlg::readStep(TFloSpEdit* edit, int a, float maximum, float& step)
{
    readChecked(edit, a, step, [&](const TMonoDevice& mono, std::string& text) {
        return mono.CheckStepText(text, step, maximum);
    });
}

// Edit a (0 Ex, 1 Em1, 2 Em2) to grid positions: the scanned grid's start,
// stop, step, or the fixed wavelength's position.
void TLTTRESSetupDlg::ControlsToSample(int n)
{
    // The mode and response flag are fetched after the base call, so whatever it stores already
    // selects the rows read below.
    TLTSetupScanDlg::ControlsToSample(n);
    Grid& g = Grids()[static_cast<size_t>(n)];
    const int mode = Sample(n).Mode;
    const bool response = response_[static_cast<size_t>(n)];
    // Reads one scanned row into three slots from base on. The step comes last because its upper
    // bound is the range just stored: 400 to 500 allows at most 100. A response sample has only a
    // start, and its stop and step slots keep their earlier values.
    auto take = [&](int a, int base) {
        const auto b = static_cast<size_t>(base);
        readWavelength(start_[a], a, "Scan start", g[b]);
        if (response)
            return;
        readWavelength(stop_[a], a, "Scan stop", g[b + 1]);
        readStep(step_[a], a, g[b + 1] - g[b], g[b + 2]);
    };
    if (excitation_) {
        take(0, 0);
        // Mode 0 uses Em1 alone and mode 1 Em2 alone; any other mode uses both. The slot of an
        // unused arm is not touched, so its wavelength is still there when the mode changes back.
        if (mode != 1)
            readWavelength(start_[1], 1, "Emission1", g[6]);
        if (mode != 0)
            readWavelength(start_[2], 2, "Emission2", g[7]);
    } else {
        // An emission scan has a grid for each arm, Em1 in slots 0 to 2 and Em2 in 3 to 5. The one
        // fixed wavelength, the excitation, takes slot 6, and slot 7 is not used.
        if (mode != 1)
            take(1, 0);
        if (mode != 0)
            take(2, 3);
        readWavelength(start_[0], 0, "Excitation", g[6]);
    }
}

void TLTTRESSetupDlg::applyEditLimits(int a)
{
    if (!scanned(a) || response_[static_cast<size_t>(current_)])
        return;
    TArmDevice* arm = armDevice(a);
    const double start = start_[a]->GetValue();
    stop_[a]->SetMinValue(start);
    stop_[a]->SetMaxValue(std::min(arm && arm->Mono ? double(arm->Mono->RangeHi) : 2000.0, 2000.0));
    const double range = stop_[a]->GetValue() - start;
    step_[a]->SetEnabled(true);
    // For 400 to 500 the range is 100, so a step of 150 becomes 100. With a stop equal to the
    // start the range is 0, which could not serve as a step maximum.
    if (range > 0) {
        step_[a]->SetMaxValue(range);
        if (step_[a]->GetValue() > range)
            step_[a]->SetValue(range);
    } else {
        step_[a]->SetMaxValue(1);
        step_[a]->SetValue(1);
    }
}

void TLTTRESSetupDlg::SampleToControls(int n)
{
    // The slots match those of ControlsToSample. The edits must be filled before the base call at
    // the end, because applyEditLimits works from what they contain.
    const Grid& g = Grids()[static_cast<size_t>(n)];
    auto show = [&](int a, int base) {
        start_[a]->SetValue(g[static_cast<size_t>(base)]);
        stop_[a]->SetValue(g[static_cast<size_t>(base + 1)]);
        step_[a]->SetValue(g[static_cast<size_t>(base + 2)]);
    };
    if (excitation_) {
        show(0, 0);
        start_[1]->SetValue(g[6]);
        start_[2]->SetValue(g[7]);
    } else {
        show(1, 0);
        show(2, 3);
        start_[0]->SetValue(g[6]);
    }
    // The base's ends with the response box's handler, which shows the
    // sample's rows and sets the edits' limits.
    TLTSetupScanDlg::SampleToControls(n);
}

void TLTTRESSetupDlg::showRows(int n)
{
    const int mode = Sample(n).Mode;
    const bool response = response_[static_cast<size_t>(n)];
    for (int a = 0; a < 3; ++a) {
        // Ex is always used. Mode 0 adds Em1, mode 1 adds Em2, and any other mode adds both.
        const bool used = a == 0 || (a == 1 ? mode != 1 : mode != 0);
        armLabel_[a]->setVisible(used);
        start_[a]->setVisible(used);
        const bool range = used && scanned(a) && !response;
        for (QWidget* w : {static_cast<QWidget*>(toLabel_[a]), static_cast<QWidget*>(stop_[a]),
                           static_cast<QWidget*>(stepLabel_[a]), static_cast<QWidget*>(step_[a])})
            w->setVisible(range);
    }
}

void TLTTRESSetupDlg::InstrumentResponseCheckBoxClick()
{
    TLTSetupScanDlg::InstrumentResponseCheckBoxClick();
    showRows(current_);
    // The loop may cover all arms, since applyEditLimits returns at once for a fixed one.
    for (int a = 0; a < 3; ++a)
        applyEditLimits(a);
}

bool TLTTRESSetupDlg::EditsAccepted()
{
    // Hidden edits are skipped, so a value left in a row the sample does not use cannot block the
    // dialog. In Qt an edit also counts as not visible while its dialog is hidden.
    for (int a = 0; a < 3; ++a)
        for (TFloSpEdit* e : {start_[a], stop_[a], step_[a]})
            if (e->isVisible() && !e->ValueAccepted())
                return false;
    return true;
}

void TLTTRESSetupDlg::InstrumentBtnClick()
{
    SampleDialog()->Configure(true, true, current_, false);
    SampleDialog()->exec();
    TLTSetupScanDlg::InstrumentBtnClick();
}

// ---- names

int TLTTRESSetupDlg::ParseScanNumber(const TMeasurement& scan, int sample) const
{
    const std::string& d = scan.GetDescription();
    // The search for the number starts behind the first '=', past the digit of an arm label such
    // as Em2 in front of it.
    const size_t eq = d.find('=');
    const std::string run = NumberRun(d, eq == std::string::npos ? 0 : eq + 1);
    if (run.empty())
        return 0;
    // A response is named by its counter.
    if (d.find("IR") != std::string::npos)
        return GridNumber(run, 0, 0);
    const Grid& g = Grids()[static_cast<size_t>(std::clamp(sample, 0, 2))];
    // Grid 1 belongs to the second arm of an emission scan. A description containing "Ex=" comes
    // from grid 0 even if it also mentions Em2.
    const size_t base = d.find("Ex=") == std::string::npos && d.find("Em2") != std::string::npos ? 3 : 0;
    const double start = g[base], step = g[base + 2];
    // A zero step means a grid of one point, and there is nothing to divide by.
    if (step == 0)
        return 1;
    // With a start of 400 and a step of 5, a name reading 410 is grid index 2 and so decay 3.
    return GridNumber(run, start, step);
}

// ---- runs

TTRESContainer* TLTTRESSetupDlg::MapContainer(int s, int channel) const
{
    return run_ ? run_->MapContainer(s, channel) : nullptr;
}

// Both orders share one start; the difference travels in the plan as interleave_.
int TLTTRESSetupDlg::RunInterleaved()
{
    return startRun();
}

int TLTTRESSetupDlg::RunSequential()
{
    return startRun();
}

int TLTTRESSetupDlg::startRun()
{
    // The previous run's maps go first: those without a window are freed with it.
    run_.reset();
    // The assignment alone would build the new run while the old one still existed, hence the
    // reset first. The object is kept after Run returns so that MapContainer can go on answering
    // for it.
    run_ = std::make_unique<vexa::TresRun>(*this, vexa::LifetimeRunPlan{measure_, response_, interleave_, 0},
                                           excitation_, Grids());
    return run_->Run();
}
