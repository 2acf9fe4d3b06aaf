/*
 * Measures decays over a series of temperatures and gathers them in one map per sample and
 * emission channel. RunSequential finishes a sample before the next, RunInterleaved takes all
 * samples at each temperature, and both pass each point to measurePoint. A point sets the
 * temperature and waits, configures its decays, adds them to their maps and only then acquires.
 * temperature_, heaterSet_ and acquisitionBegun_ carry the state between these steps. A cryostat
 * is used if present, otherwise a sensor, and the cryostat also decides the unit. Maps whose
 * window never opened are freed by the dialog.
 */
#include "acquisition/TLTTempSetupDlg.h"

#include "acquisition/ConfirmStopMeasurement.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/PlotWindow.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "hardware/TSigRateParams.h"
#include "hardware/TTempDetector.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using vexa::named;

namespace {

constexpr const char* ResponseType = "Instrument Response Time Scan";
constexpr const char* OwnKeySuffix = "\\Temperature";
// One set of temperatures serves every sample.
constexpr const char* ValuesSection = "Sample1";
constexpr int32_t MapCode = 1502;
constexpr int32_t DecayCode = 7000;

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Each edit starts with a minimum of 0; the constructor narrows the temperature edits later if a
// cryostat is present.
TFloSpEdit* spinEdit(QWidget* parent, const char* name, const char* field, int decimals, double increment,
                     double maximum)
{
    auto* e = named(new TFloSpEdit(parent), name);
    e->FieldName = QString::fromLatin1(field);
    e->SetDecPlaces(decimals);
    e->SetIncrement(increment);
    e->SetMinValue(0);
    e->SetMaxValue(maximum);
    return e;
}

} // namespace

TLTTempSetupDlg::TLTTempSetupDlg(QWidget* parent) : TLTSetupScanDlg(parent)
{
    setObjectName("LTTempSetupDlg");
    setWindowTitle("Temperature Lifetime Measurements");

    auto* group = named(new QGroupBox("Temperature        Setup", this), "TempSetupGroup");
    auto* grid = new QGridLayout(group);
    eTempLo_ = spinEdit(group, "ETemplo", "Temperature from", 2, 1, 310);
    eTempHi_ = spinEdit(group, "ETempHi", "Temperature to", 2, 1, 310);
    eTempStep_ = spinEdit(group, "ETempStep", "Temperature step", 2, 0.1, 300);
    eAccuBand_ = spinEdit(group, "EAccuBand", "Accuracy Band", 2, 0.1, 100);
    eStabTime_ = spinEdit(group, "EStabTime", "Stabilisation Time (s)", 0, 1, 120);
    // Starting values only: SampleToControls replaces them with the loaded settings.
    eTempLo_->SetValue(100);
    eTempHi_->SetValue(300);
    eTempStep_->SetValue(1);
    eAccuBand_->SetValue(0.1);
    eStabTime_->SetValue(10);
    tempUnit_ = named(new QLabel(group), "Tempunit");
    autoPid_ = named(new QCheckBox("Auto PID", group), "CheckBoxAutoPID");
    autoPid_->setChecked(true);
    grid->addWidget(named(new QLabel("From", group), "LabelFrom"), 0, 0);
    grid->addWidget(eTempLo_, 0, 1);
    grid->addWidget(named(new QLabel("to", group), "LabelTo"), 0, 2);
    grid->addWidget(eTempHi_, 0, 3);
    grid->addWidget(named(new QLabel("step", group), "LabelStep"), 0, 4);
    grid->addWidget(eTempStep_, 0, 5);
    grid->addWidget(tempUnit_, 0, 6);
    grid->addWidget(named(new QLabel(QString::fromLatin1("Accuracy Band (\xB1)"), group), "LabelAccuBand"), 1, 0);
    grid->addWidget(eAccuBand_, 1, 1);
    grid->addWidget(named(new QLabel("Stabilisation Time", group), "LabelStabTime"), 1, 2, 1, 2);
    grid->addWidget(eStabTime_, 1, 4);
    grid->addWidget(named(new QLabel("s", group), "LabelSeconds"), 1, 5);
    grid->addWidget(autoPid_, 2, 0, 1, 2);
    extraLayout_->addWidget(group);

    timerTemp_ = named(new QTimer(this), "TimerTemp");
    // One tick a second drives the cryostat while the dialog is open. The timer is started in
    // showEvent, and only with a cryostat.
    timerTemp_->setInterval(1000);
    connect(timerTemp_, &QTimer::timeout, this, [this] { TimerTempTimer(); });
    // Cancel ends the cryostat's preview before the dialog closes.
    disconnect(cancelBtn_, nullptr, this, nullptr);
    // With the earlier connection to this dialog removed, a click runs CancelBtnClick and no other
    // handler of the dialog.
    connect(cancelBtn_, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    ownKey_ = std::string(BaseKey) + OwnKeySuffix;
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    StatusForm()->SetTitle("Temperature scan measurements");

    // The literal is split because a hex escape takes in every hex digit that follows: "\xB0C"
    // would be read as one escape. The degree sign is a Latin-1 byte, so the string needs
    // fromLatin1 wherever it is shown.
    unit_ = "\xB0" "C";
    // A cryostat switches the dialog to kelvin and to its own range. The largest step is the whole
    // span, so a range of 80 to 300 allows 220.
    if (TCryostat* c = cryostat()) {
        unit_ = "K";
        for (TFloSpEdit* e : {eTempLo_, eTempHi_}) {
            e->SetMinValue(c->RangeLo);
            e->SetMaxValue(c->RangeHi);
        }
        eTempStep_->SetMinValue(0.01);
        eTempStep_->SetMaxValue(eTempHi_->MaxValue() - eTempLo_->MinValue());
    }
    tempUnit_->setText("(" + QString::fromLatin1(unit_.c_str()) + ")");
}

TLTTempSetupDlg::~TLTTempSetupDlg()
{
    timerTemp_->stop();
    // Maps of an interrupted run that never got a window are still ours.
    freeUnusedMaps();
}

// A cryostat that exists but is not marked present counts as none. Callers take null as the sign
// to use the sensor or do without, so they ask anew each time instead of keeping the pointer.
TCryostat* TLTTempSetupDlg::cryostat() const
{
    if (!vexa::devicesCreated())
        return nullptr;
    TCryostat* c = vexa::devices().Cryostat.get();
    return c && c->Present ? c : nullptr;
}

TTempDetector* TLTTempSetupDlg::sensor() const
{
    if (!vexa::devicesCreated())
        return nullptr;
    TTempDetector* t = vexa::devices().TempSensor.get();
    return t && t->Present ? t : nullptr;
}

// The index of the last point, so a run has one point more: 100 to 300 by 10 gives 20, which is 21
// points. A zero step or a stop below the start gives 0, a single point at the start.
int TLTTempSetupDlg::LastPointIndex(float start, float stop, float step)
{
    if (step == 0)
        return 0;
    // The small allowance keeps a stop that the steps reach up to rounding.
    const double k = std::trunc((double(stop) - double(start)) / double(step) + 1e-4);
    // The cap comes before the cast, because converting a double too large for int is undefined.
    return k > 0 ? static_cast<int>(std::min(k, 1e6)) : 0;
}

float TLTTempSetupDlg::pointTemperature(int k) const
{
    // Computed from the index rather than by adding steps, so rounding does not build up over a
    // long run. From 100 by 0.5, point 3 is 101.5.
    return static_cast<float>(double(tempLo_) + double(k) * double(tempStep_));
}

// ---- settings

void TLTTempSetupDlg::LoadSettings()
{
    TLTSetupScanDlg::LoadSettings();
    tempLo_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, ValuesSection, "templo", 0));
    tempHi_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, ValuesSection, "temphi", 0));
    // The first opening has no range stored: the cryostat's own range is
    // one it can hold, where 0 K would be refused as it opens.
    if (const TCryostat* c = cryostat()) {
        // Asking for the value's existence tells a missing setting from a stored 0, which the read
        // above cannot do.
        if (!reg_->ValueExists(ValuesSection, "templo"))
            tempLo_ = c->RangeLo;
        if (!reg_->ValueExists(ValuesSection, "temphi"))
            tempHi_ = c->RangeHi;
        // std::clamp requires its upper bound not to be below the lower one; the max keeps that
        // true even if the cryostat's range is reversed.
        tempLo_ = std::clamp(tempLo_, c->RangeLo, std::max(c->RangeLo, c->RangeHi));
        tempHi_ = std::clamp(tempHi_, c->RangeLo, std::max(c->RangeLo, c->RangeHi));
    }
    tempStep_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, ValuesSection, "tempstep", 0));
    accuBand_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, ValuesSection, "tempaccuband", 0));
    stabTimeS_ = reg_->ReadInteger(ValuesSection, "tempstabtime", 0);
    autoPidOn_ = reg_->ReadBool(ValuesSection, "tempAutoPID", true);
}

// The members are written, not the edits, so typing reaches the registry only after
// ControlsToSample has run.
void TLTTempSetupDlg::SaveSettings()
{
    TLTSetupScanDlg::SaveSettings();
    reg_->WriteFloat(ValuesSection, "templo", tempLo_);
    reg_->WriteFloat(ValuesSection, "temphi", tempHi_);
    reg_->WriteFloat(ValuesSection, "tempstep", tempStep_);
    reg_->WriteFloat(ValuesSection, "tempaccuband", accuBand_);
    reg_->WriteInteger(ValuesSection, "tempstabtime", stabTimeS_);
    reg_->WriteBool(ValuesSection, "tempAutoPID", autoPidOn_);
}

void TLTTempSetupDlg::ControlsToSample(int n)
{
    TLTSetupScanDlg::ControlsToSample(n);
    // These go to the same members whichever sample n is; only the base call depends on it.
    tempLo_ = static_cast<float>(eTempLo_->GetValue());
    tempHi_ = static_cast<float>(eTempHi_->GetValue());
    tempStep_ = static_cast<float>(eTempStep_->GetValue());
    accuBand_ = static_cast<float>(eAccuBand_->GetValue());
    stabTimeS_ = eStabTime_->GetValueInt();
    autoPidOn_ = autoPid_->isChecked();
}

void TLTTempSetupDlg::SampleToControls(int n)
{
    TLTSetupScanDlg::SampleToControls(n);
    eTempLo_->SetValue(tempLo_);
    eTempHi_->SetValue(tempHi_);
    eTempStep_->SetValue(tempStep_);
    eAccuBand_->SetValue(accuBand_);
    eStabTime_->SetValue(stabTimeS_);
    autoPid_->setChecked(autoPidOn_);
}

bool TLTTempSetupDlg::EditsAccepted()
{
    for (TFloSpEdit* e : {eTempLo_, eTempHi_, eTempStep_, eAccuBand_, eStabTime_})
        if (!e->ValueAccepted())
            return false;
    return true;
}

// ---- set-up

int TLTTempSetupDlg::SetupSample(int n)
{
    // The base's checks come first, and their code is passed on unchanged. This also runs before
    // each point of a run, through setTemperatureAndWait.
    const int result = TLTSetupScanDlg::SetupSample(n);
    if (result != 0)
        return result;
    // Taken from the edits, not the members, so the check covers values that ControlsToSample has
    // not yet stored.
    const double start = eTempLo_->GetValue();
    const double stop = eTempHi_->GetValue();
    const double step = eTempStep_->GetValue();
    if (start >= stop) {
        vexa::messageBox("Scan start temperature must be less than stop temperature.", "Error: Out of range",
                         vexa::MsgIcon::Warning);
        return 1;
    }
    // A step equal to the range passes: 100 to 300 by 200 measures two points.
    if (stop - start < step) {
        vexa::messageBox("Scan temperature step must be less than temperature range.", "Error: out of range",
                         vexa::MsgIcon::Warning);
        return 1;
    }
    return 0;
}

void TLTTempSetupDlg::InstrumentBtnClick()
{
    TLTSetupScanDlg::InstrumentBtnClick();
    SampleDialog()->Configure(true, false, current_, false);
    SampleDialog()->exec();
}

// The order matters: the edits give up the focus, the range is checked, the heater is switched,
// and the base starts the run last. A refusal in either of the first two steps returns with the
// heater untouched.
void TLTTempSetupDlg::StartBtnClick()
{
    // The set-up below reads the edits: a typed value they refuse stops
    // Start first, with the typing kept for mending.
    if (!vexa::TakeFocusFromTyping(startBtn_))
        return;
    if (SetupSample(current_) != 0)
        return;
    if (TCryostat* c = cryostat())
        c->SetHeaterAuto(); // the run switches it on again and answers a failure
    TLTSetupScanDlg::StartBtnClick();
}

void TLTTempSetupDlg::CancelBtnClick()
{
    // The timer stops before the wait is ended, so no further tick reaches the cryostat
    // afterwards.
    timerTemp_->stop();
    if (TCryostat* c = cryostat())
        c->EndWait();
    reject();
}

void TLTTempSetupDlg::TimerTempTimer()
{
    if (TCryostat* c = cryostat())
        c->Tick();
}

void TLTTempSetupDlg::showEvent(QShowEvent* e)
{
    TLTSetupScanDlg::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not start the preview again.
    if (e->spontaneous())
        return;
    TCryostat* c = cryostat();
    if (!c) {
        // Without a cryostat the order is not offered as a choice: interleaving is switched on and
        // the box locked.
        interleaveCheck_->setChecked(true);
        interleaveCheck_->setEnabled(false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Sends the cryostat towards the first temperature while the operator is still setting up.
    // Stabilisation time and band are zero here; the real ones are given in setTemperatureAndWait.
    c->SetTarget(0, autoPidOn_, 0, tempLo_);
    timerTemp_->start();
    QApplication::restoreOverrideCursor();
}

// QDialog's accept and reject both come through here, so the preview timer stops however the
// dialog is closed with a result.
void TLTTempSetupDlg::done(int result)
{
    timerTemp_->stop();
    TLTSetupScanDlg::done(result);
}

void TLTTempSetupDlg::PrepareStatus()
{
    // Counts points, not decays: two samples at 21 temperatures make 42, even if both channels are
    // measured. It is set ahead of the base call so that the base finds the new total.
    total_ = measuredSamples() * (lastIndex() + 1);
    TLTSetupScanDlg::PrepareStatus();
}

int TLTTempSetupDlg::measuredSamples() const
{
    return static_cast<int>(std::count(measure_.begin(), measure_.end(), true));
}

// ---- names

int TLTTempSetupDlg::ParseScanNumber(const TMeasurement& scan, int sample) const
{
    (void)sample;
    // The sample number plays no part, since all samples share one set of temperatures.
    const std::string& d = scan.GetDescription();
    const std::string run = NumberRun(d);
    if (run.empty())
        return 0;
    // With a zero step there is one point only, and no grid to divide by.
    if (tempStep_ == 0)
        return 1;
    return GridNumber(run, double(tempLo_), double(tempStep_));
}

// ---- maps

void TLTTempSetupDlg::buildMaps()
{
    // Clearing the slots also lets go of the previous run's opened maps, so from here on
    // MapContainer answers for the new run alone.
    freeUnusedMaps();
    maps_ = {};
    for (int s = 0; s < 3; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        const int mode = Sample(s).Mode;
        const char* type = mode == 2 ? "Temperature Time T Map" : "Temperature Time Map";
        for (int channel = 1; channel <= 2; ++channel) {
            // Mode 0 gets a map for channel 1 only, mode 1 for channel 2 only, and mode 2 for
            // both.
            if ((channel == 1 && mode == 1) || (channel == 2 && mode == 0))
                continue;
            const std::string name = "Sample" + std::to_string(s + 1) + (channel == 1 ? ", Em1" : ", Em2");
            auto map = std::make_unique<TTempTimeContainer>(name, MapCode, type);
            // Band, period and axis have to be set before the map is moved into its RunContainer,
            // which leaves this pointer empty.
            map->SetTemperatureBand(accuBand_);
            map->SetStabilisationPeriod(stabTimeS_);
            map->SetMapAxis(tempLo_, tempHi_, tempStep_);
            map->SetMapAxisTitles("Temperature", unit_);
            slot(s, channel).map = std::make_unique<vexa::RunContainer>(std::move(map));
        }
    }
}

// Opened is the test of ownership: a map with a window stays in its slot and can still be found by
// MapContainer. Empty slots are passed over, so repeated calls do no harm.
void TLTTempSetupDlg::freeUnusedMaps()
{
    for (auto& sample : maps_)
        for (MapSlot& m : sample)
            if (m.map && !m.map->Opened())
                m.map.reset();
}

TTempTimeContainer* TLTTempSetupDlg::usable(const MapSlot& slot)
{
    return slot.map ? slot.map->As<TTempTimeContainer>() : nullptr;
}

TTempTimeContainer* TLTTempSetupDlg::MapContainer(int s, int channel) const
{
    // Samples count from 0 but channels from 1, hence the shift in the lookup. A map that has not
    // opened its window is reported as none.
    if (s < 0 || s > 2 || channel < 1 || channel > 2)
        return nullptr;
    const MapSlot& m = maps_[static_cast<size_t>(s)][static_cast<size_t>(channel - 1)];
    return m.map && m.map->Opened() ? usable(m) : nullptr;
}

// The scan is given away whatever the result, so after false a raw pointer to it must be treated
// as dead. index starts at -1 and becomes 0 with the first decay that joins.
bool TLTTempSetupDlg::addToMap(MapSlot& m, std::unique_ptr<TLifetimeTempScan> scan)
{
    if (!m.map || !m.map->Add(std::move(scan)))
        return false;
    ++m.index;
    m.lastT = temperature_;
    return true;
}

void TLTTempSetupDlg::updateMapAxes(int s)
{
    for (int channel = 1; channel <= 2; ++channel) {
        const MapSlot& m = slot(s, channel);
        // A negative index marks a channel without a decay, whose axis is left alone. After points
        // at 100, 110 and 120 the value passed is 120, the last temperature that joined, not the
        // planned end.
        if (m.index >= 0)
            UpdateMapAxisStop(usable(m), m.lastT);
    }
}

void TLTTempSetupDlg::autosave(int s, int result)
{
    // A point that ended early once its acquisition had begun (a stop, a
    // failure) leaves its decays in the maps with what was counted until
    // then: partial. One that ended before leaves the maps as the last
    // point did.
    if (result != 0 && !acquisitionBegun_)
        return;
    // acquisitionBegun_ is cleared by measurePoint and set just before acquiring, so it speaks for
    // this point alone.
    const vexa::LastScans last = result != 0 ? vexa::LastScans::CutOff : vexa::LastScans::Whole;
    AutosaveContainer(MapContainer(s, 1), last);
    AutosaveContainer(MapContainer(s, 2), last);
}

// ---- one point

void TLTTempSetupDlg::stampTemperature(TTimeScan& scan) const
{
    scan.SetTemperature(cryostat() ? " K " : " \xB0" "C ", temperature_);
}

int TLTTempSetupDlg::configureDecay(TLifetimeTempScan& scan, int s, int channel)
{
    const bool response = response_[static_cast<size_t>(s)];
    // Name and stamp both use temperature_, which the step must have set before calling. At 120 K
    // the name carries "T=120.00K".
    NameScan(scan, channel, 0, response, Sample(s).Mode == 2, format("T=%.2f", temperature_) + unit_);
    stampTemperature(scan);
    return ConfigureTimeScan(scan, s, channel);
}

// Brings the sample space to temperature_ and returns 0 when the point may be measured. With
// neither cryostat nor sensor there is nothing to wait for and it goes straight on.
int TLTTempSetupDlg::setTemperatureAndWait(int s)
{
    int result = SetupSample(s);
    if (result != 0)
        return result;
    StatusForm()->ShowSettleText(QString::fromLatin1(
        (format("%.2f ", temperature_) + unit_).c_str()));
    TCryostat* c = cryostat();
    // The heater is switched on for the first point only; heaterSet_ skips it after that, until a
    // run clears the flag again.
    if (c && !heaterSet_) {
        result = c->SetHeaterAuto();
        if (result != 0)
            return result;
        heaterSet_ = true;
    }
    int wait = 0;
    if (c) {
        wait = c->SetTarget(stabTimeS_, autoPidOn_, accuBand_, temperature_);
        if (wait == 0)
            wait = c->WaitForTemperature();
    } else if (TTempDetector* t = sensor()) {
        // The sensor takes the dialog's temperatures only when they are its
        // own (°C): with a cryostat they are kelvin, for the cryostat.
        wait = t->SetTemperature(temperature_);
        if (wait == 0)
            wait = t->WaitForTemperature();
    }
    if (wait == 0)
        return 0;
    // A failed wait is not returned as an error. The answer to the confirmation decides: 0 lets
    // the point be measured all the same, anything else ends the run.
    return vexa::ConfirmStopMeasurement([] { vexa::runWindow().BeginMeasurement(); });
}

int TLTTempSetupDlg::oneChannelStep(int s, int channel, float t)
{
    const bool response = response_[static_cast<size_t>(s)];
    auto scan = std::make_unique<TLifetimeTempScan>("", DecayCode, response ? ResponseType : "Time Scan");
    // Set before anything else, because the wait, the scan's name and its stamp all read it.
    temperature_ = t;
    int result = setTemperatureAndWait(s);
    if (result == 0)
        result = configureDecay(*scan, s, channel);
    if (result != 0)
        return result;
    MapSlot& m = slot(s, channel);
    // Ownership moves to the map in the next step, so the plain pointer has to be taken first. It
    // stays usable only if the add succeeds.
    TLifetimeTempScan* decay = scan.get();
    if (!addToMap(m, std::move(scan)))
        return vexa::AcquisitionStopped;
    // Asked for after the add, since a map may open its window when it receives a decay. It can
    // still be null, which is why it is tested below.
    vexa::DecayPlot* window = m.map->Plot();
    // Raised before the acquisition rather than after it, so that a point cut short is still
    // autosaved with its partial counts.
    acquisitionBegun_ = true;
    result = vexa::Acquire(*decay, Port(), window, Lamp(), false);
    if (result == 0)
        stampTemperature(*decay);
    else if ((result == vexa::AcquisitionStopped || result > 8) && window)
        window->ClearLiveMode();
    return result;
}

int TLTTempSetupDlg::twoChannelStep(int s, float t)
{
    const bool response = response_[static_cast<size_t>(s)];
    const char* type = response ? ResponseType : "Time Scan";
    std::array<std::unique_ptr<TLifetimeTempScan>, 2> scans{
        std::make_unique<TLifetimeTempScan>("", DecayCode, type),
        std::make_unique<TLifetimeTempScan>("", DecayCode, type)};
    std::array<TLifetimeTempScan*, 2> decays{scans[0].get(), scans[1].get()};
    temperature_ = t;
    int result = setTemperatureAndWait(s);
    MapSlot& m1 = slot(s, 1);
    MapSlot& m2 = slot(s, 2);
    // Stops at the first failure, so channel 2 is not configured or added once channel 1 has
    // failed.
    for (int c = 0; c < 2 && result == 0; ++c) {
        result = configureDecay(*decays[static_cast<size_t>(c)], s, c + 1);
        if (result == 0 && !addToMap(c == 0 ? m1 : m2, std::move(scans[static_cast<size_t>(c)])))
            result = vexa::AcquisitionStopped;
    }
    // scans[0] is empty only if channel 1's decay was handed to addToMap. If channel 2 then fails,
    // that test finds the window to take out of live mode; if channel 1 was never handed over,
    // there is nothing to undo.
    if (result != 0) {
        // A decay that did not join its map goes with its pointer; the
        // channel-1 map that got its decay (and may just have opened its
        // window, live) must not stay live without an acquisition.
        if (TTempTimeContainer* map = scans[0] ? nullptr : usable(m1))
            if (vexa::DecayPlot* w = vexa::decayPlotOf(map->GetPlotWindow()))
                w->ClearLiveMode();
        return result;
    }
    vexa::PlotWindow* p1 = m1.map->Window();
    vexa::PlotWindow* p2 = m2.map->Window();
    TileChannelWindows(p1, p2);
    vexa::DecayPlot* w1 = vexa::decayPlotOf(p1);
    vexa::DecayPlot* w2 = vexa::decayPlotOf(p2);
    acquisitionBegun_ = true;
    // One acquisition fills both decays, so they share a single result and are stamped or taken
    // out of live mode together.
    result = vexa::RunMcaAcquisition(Port(), w1, w2, decays[0], decays[1], Lamp(), false);
    if (result == 0) {
        stampTemperature(*decays[0]);
        stampTemperature(*decays[1]);
    } else if (result == vexa::AcquisitionStopped || result > 8) {
        for (vexa::DecayPlot* w : {w1, w2})
            if (w)
                w->ClearLiveMode();
    }
    return result;
}

int TLTTempSetupDlg::measurePoint(int s, float t)
{
    // Cleared for each point; otherwise a point that fails while waiting would be autosaved as if
    // it had been cut off during counting.
    acquisitionBegun_ = false;
    switch (Sample(s).Mode) {
    case 0:
        return oneChannelStep(s, 1, t);
    case 1:
        return oneChannelStep(s, 2, t);
    default:
        return twoChannelStep(s, t);
    }
}

void TLTTempSetupDlg::showRange(int s)
{
    StatusForm()->ShowRange(QString::fromLatin1(unit_.c_str()), response_[static_cast<size_t>(s)], tempLo_,
                            tempHi_, tempStep_);
}

void TLTTempSetupDlg::endWait()
{
    // The same preference as in setTemperatureAndWait, so the wait is ended on the device that was
    // asked to wait.
    if (TCryostat* c = cryostat())
        c->EndWait();
    else if (TTempDetector* t = sensor())
        t->EndWait();
}

// ---- runs

int TLTTempSetupDlg::beginSample(int s)
{
    // The light path and the parameter set come first, and a failure in either returns before the
    // measurement is announced to the run window.
    if (const int lit = vexa::SetUpLightPath(Sample(s)); lit != 0)
        return lit;
    if (!SelectSampleParamSet(s))
        return vexa::AcquisitionHardwareError;
    vexa::runWindow().BeginMeasurement();
    return ApplySample(s);
}

int TLTTempSetupDlg::RunSequential()
{
    // Declining here returns before buildMaps, so the previous run's maps stay available.
    if (!ConfirmLightPaths())
        return 4;
    buildMaps();
    heaterSet_ = false;
    vexa::RunWindow& main = vexa::runWindow();
    int result = 0;
    for (int s = 0; s < 3 && result == 0; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        const int last = lastIndex();
        // The count restarts for each sample, so updateMapAxes ignores a channel until its first
        // decay has joined.
        for (MapSlot& m : maps_[static_cast<size_t>(s)])
            m.index = -1;
        result = beginSample(s);
        if (result != 0)
            break;
        showRange(s);
        PrepareStatus();
        // Each point into the maps' copies as it ends, as in the
        // interleaved order: a sample's points may take hours.
        for (int k = 0; k <= last && result == 0; ++k) {
            result = measurePoint(s, pointTemperature(k));
            // Axes are updated before the autosave, so the saved copy already has the axis that
            // fits its decays.
            updateMapAxes(s);
            autosave(s, result);
        }
        // Also reached when a point failed, since the loop above ends on the result without
        // leaving the sample's block.
        endWait();
        // The wait's end took the heater out of automatic mode: the next
        // sample switches it on again.
        heaterSet_ = false;
    }
    main.EndMeasurement();
    freeUnusedMaps();
    return result == 0 ? 0 : 4;
}

// Takes the temperatures in the outer loop: with samples 1 and 3 at 100 and 110 the order is 1 and
// 3 at 100, then 1 and 3 at 110. The sample is set up afresh for each point, because another may
// have been measured in between.
int TLTTempSetupDlg::RunInterleaved()
{
    if (!ConfirmLightPaths())
        return 4;
    buildMaps();
    heaterSet_ = false;
    const int last = lastIndex();
    PrepareStatus();
    vexa::RunWindow& main = vexa::runWindow();
    int result = 0;
    for (int k = 0; k <= last && result == 0; ++k) {
        for (int s = 0; s < 3 && result == 0; ++s) {
            if (!measure_[static_cast<size_t>(s)])
                continue;
            result = beginSample(s);
            if (result != 0)
                break;
            showRange(s);
            result = measurePoint(s, pointTemperature(k));
            updateMapAxes(s);
            autosave(s, result);
        }
    }
    // The wait is ended once, after the last temperature, so the heater stays in automatic mode
    // across all samples and heaterSet_ needs no reset inside the loops.
    endWait();
    main.EndMeasurement();
    // Response copies are inserted only after a complete run. Samples or channels without an
    // opened map go in as null.
    if (result == 0) {
        std::array<TMeasContainer*, 3> first{}, second{};
        for (int s = 0; s < 3; ++s) {
            first[static_cast<size_t>(s)] = MapContainer(s, 1);
            second[static_cast<size_t>(s)] = MapContainer(s, 2);
        }
        InsertResponseCopies(first, second);
    }
    freeUnusedMaps();
    return result == 0 ? 0 : 4;
}
