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
#include "platform/UiService.h"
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

constexpr const char* ResponseType = "Instrument Response Time Scan";
constexpr float NoChannel = -1.0f;

TArmDevice* armDevice(int arm)
{
    return vexa::devicesCreated() ? vexa::devices().Arms[static_cast<size_t>(arm)].get() : nullptr;
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

std::array<TLTTRESSetupDlg::Grid, 3>& TLTTRESSetupDlg::Grids()
{
    static std::array<Grid, 3> table{};
    return table;
}

int TLTTRESSetupDlg::LastIndex(float start, float stop, float step)
{
    if (step == 0)
        return 0;
    const double k = std::trunc((double(stop) - double(start)) / double(step) + 1e-4);
    return k > 0 ? static_cast<int>(std::min(k, 1e6)) : 0;
}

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
        grid->addWidget(named(new QLabel(captions[a], group), labels[a]), a, 0);
        start_[a] = named(new TFloSpEdit(group), starts[a]);
        stop_[a] = named(new TFloSpEdit(group), stops[a]);
        step_[a] = named(new TFloSpEdit(group), steps[a]);
        for (TFloSpEdit* e : {start_[a], stop_[a], step_[a]}) {
            e->SetDecPlaces(2);
            e->setMaxLength(7);
        }
        TArmDevice* arm = armDevice(a);
        const float lo = arm ? arm->Mono->RangeLo : 0.0f;
        const float hi = arm ? arm->Mono->RangeHi : 2000.0f;
        start_[a]->SetMinValue(lo);
        start_[a]->SetMaxValue(hi);
        stop_[a]->SetMinValue(lo);
        stop_[a]->SetMaxValue(std::min(hi, 2000.0f));
        step_[a]->SetMinValue(0.01);
        step_[a]->SetMaxValue(1000);
        grid->addWidget(start_[a], a, 1);
        grid->addWidget(named(new QLabel("to", group), tos[a]), a, 2);
        grid->addWidget(stop_[a], a, 3);
        grid->addWidget(named(new QLabel("Step", group), stepLabels[a]), a, 4);
        grid->addWidget(step_[a], a, 5);
        // The fixed arms have one wavelength, in their start edit.
        const bool scanned = excitation_ ? a == 0 : a != 0;
        for (QWidget* w : {static_cast<QWidget*>(stop_[a]), static_cast<QWidget*>(step_[a]),
                           grid->itemAtPosition(a, 2)->widget(), grid->itemAtPosition(a, 4)->widget()}) {
            w->setVisible(scanned);
            w->setEnabled(scanned);
        }
    }
    extraLayout_->addWidget(group);
    for (int a = 0; a < 3; ++a)
        if (scanned(a))
            for (TFloSpEdit* e : {start_[a], stop_[a]})
                connect(e, &QLineEdit::editingFinished, this, [this, a] { applyEditLimits(a); });
    ownKey_ = std::string(BaseKey) + "\\TRES" + (excitation_ ? "\\exscan" : "\\emscan");
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    SampleDialog()->Configure(true, true, current_, false);
    StatusForm()->SetTitle(excitation_ ? "TRES Excitation measurements" : "TRES Emission measurements");
}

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
    static const char* const names[] = {"scanlo1", "scanhi1", "scanstep1", "scanlo2",
                                        "scanhi2", "scanstep2", "fixed1", "fixed2"};
    static const double defaults[] = {200, 900, 1, 200, 900, 1, 0, 0};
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
    TLTSetupScanDlg::ControlsToSample(n);
    Grid& g = Grids()[static_cast<size_t>(n)];
    const int mode = Sample(n).Mode;
    const bool response = response_[static_cast<size_t>(n)];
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
        if (mode != 1)
            readWavelength(start_[1], 1, "Emission1", g[6]);
        if (mode != 0)
            readWavelength(start_[2], 2, "Emission2", g[7]);
    } else {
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
    TLTSetupScanDlg::SampleToControls(n);
    const Grid& g = Grids()[static_cast<size_t>(n)];
    const int mode = Sample(n).Mode;
    const bool response = response_[static_cast<size_t>(n)];
    auto show = [&](int a, int base) {
        start_[a]->SetValue(g[static_cast<size_t>(base)]);
        stop_[a]->SetValue(g[static_cast<size_t>(base + 1)]);
        step_[a]->SetValue(g[static_cast<size_t>(base + 2)]);
        stop_[a]->setVisible(!response);
        step_[a]->setVisible(!response);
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
    for (int a = 1; a < 3; ++a) {
        const bool used = a == 1 ? mode != 1 : mode != 0;
        start_[a]->setVisible(used);
        if (!excitation_) {
            stop_[a]->setVisible(used && !response);
            step_[a]->setVisible(used && !response);
        }
    }
    for (int a = 0; a < 3; ++a)
        applyEditLimits(a);
}

bool TLTTRESSetupDlg::EditsAccepted()
{
    for (int a = 0; a < 3; ++a)
        for (TFloSpEdit* e : {start_[a], stop_[a], step_[a]})
            if (e->isVisible() && !e->ValueAccepted())
                return false;
    return true;
}

void TLTTRESSetupDlg::StartBtnClick()
{
    responseCounters_ = {};
    // The stop edit refuses a value below its start with a beep alone; say
    // what is wrong before the edit drops the typing.
    for (int a = 0; a < 3; ++a) {
        if (!scanned(a) || !stop_[a]->isVisible())
            continue;
        bool startOk = false, stopOk = false;
        const double start = start_[a]->text().toDouble(&startOk);
        const double stop = stop_[a]->text().toDouble(&stopOk);
        if (startOk && stopOk && stop < start) {
            vexa::messageBox(QString::fromStdString(format("Scan stop (%.2fnm)", stop)
                                                    + format(" is below scan start (%.2fnm)", start)),
                             "Error: Out of range", vexa::MsgIcon::Error);
            stop_[a]->setFocus();
            return;
        }
    }
    TLTSetupScanDlg::StartBtnClick();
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
    const size_t eq = d.find('=');
    const std::string run = NumberRun(d, eq == std::string::npos ? 0 : eq + 1);
    if (run.empty())
        return 0;
    if (d.find("IR") != std::string::npos)
        return std::atoi(run.c_str());
    const double w = std::atof(run.c_str());
    const Grid& g = Grids()[static_cast<size_t>(std::clamp(sample, 0, 2))];
    const size_t base = d.find("Ex=") == std::string::npos && d.find("Em2") != std::string::npos ? 3 : 0;
    const double start = g[base], step = g[base + 2];
    if (step == 0)
        return 1;
    return static_cast<int>(std::lround((w - start) / step)) + 1;
}

// ---- grids

std::array<bool, 2> TLTTRESSetupDlg::usedGrids(int s) const
{
    if (excitation_)
        return {true, false};
    const int mode = Sample(s).Mode;
    return {mode != 1, mode != 0};
}

bool TLTTRESSetupDlg::reaches(int s, int grid, int k) const
{
    const Grid& g = Grids()[static_cast<size_t>(s)];
    const size_t b = static_cast<size_t>(grid * 3);
    return usedGrids(s)[static_cast<size_t>(grid)] && LastIndex(g[b], g[b + 1], g[b + 2]) >= k;
}

int TLTTRESSetupDlg::sampleLastIndex(int s) const
{
    if (response_[static_cast<size_t>(s)])
        return largestK_;
    const Grid& g = Grids()[static_cast<size_t>(s)];
    int k = 0;
    for (int grid = 0; grid < 2; ++grid)
        if (usedGrids(s)[static_cast<size_t>(grid)])
            k = std::max(k, LastIndex(g[grid * 3], g[grid * 3 + 1], g[grid * 3 + 2]));
    return k;
}

float TLTTRESSetupDlg::gridWavelength(int s, int grid, int k) const
{
    const Grid& g = Grids()[static_cast<size_t>(s)];
    const size_t b = static_cast<size_t>(grid * 3);
    if (response_[static_cast<size_t>(s)])
        return g[b];
    return static_cast<float>(double(g[b]) + double(k) * double(g[b + 2]));
}

int TLTTRESSetupDlg::countPoints()
{
    largestK_ = 0;
    for (int s = 0; s < 3; ++s)
        if (measure_[static_cast<size_t>(s)] && !response_[static_cast<size_t>(s)])
            largestK_ = std::max(largestK_, sampleLastIndex(s));
    return largestK_;
}

void TLTTRESSetupDlg::PrepareStatus()
{
    countPoints();
    total_ = 0;
    for (int s = 0; s < 3; ++s)
        if (measure_[static_cast<size_t>(s)])
            total_ += sampleLastIndex(s) + 1;
    TLTSetupScanDlg::PrepareStatus();
}

void TLTTRESSetupDlg::buildContainers()
{
    for (auto& sample : maps_)
        for (auto& map : sample)
            map.reset();
    for (int s = 0; s < 3; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        const int mode = Sample(s).Mode;
        const char* type = excitation_ ? (mode == 2 ? "TRES Excitation Time T Map" : "Excitation Time Map")
                                       : (mode == 2 ? "TRES Emission Time T Map" : "Emission Time Map");
        for (int c = 0; c < 2; ++c) {
            if ((c == 0 && mode == 1) || (c == 1 && mode == 0))
                continue;
            const std::string name = "Sample" + std::to_string(s + 1) + (c == 0 ? " Em1" : " Em2");
            auto map = std::make_unique<TTRESContainer>(name, 1501, type);
            map->SetMapAxisTitles(excitation_ ? "Ex Wavelength" : "Em Wavelength", "nm");
            const int grid = excitation_ ? 0 : c;
            const Grid& g = Grids()[static_cast<size_t>(s)];
            map->SetMapAxis(g[static_cast<size_t>(grid * 3)], g[static_cast<size_t>(grid * 3 + 1)],
                            g[static_cast<size_t>(grid * 3 + 2)]);
            maps_[static_cast<size_t>(s)][static_cast<size_t>(c)] = std::make_unique<vexa::RunContainer>(std::move(map));
        }
    }
}

TTRESContainer* TLTTRESSetupDlg::MapContainer(int s, int channel) const
{
    const vexa::RunContainer* map = mapGuard(s, channel);
    return map ? map->As<TTRESContainer>() : nullptr;
}

void TLTTRESSetupDlg::freeEmptyContainers()
{
    // Maps that never received a decay have no window to own them.
    for (auto& sample : maps_)
        for (auto& map : sample)
            if (map && map->Get() && !map->Window())
                map.reset();
}

// ---- one point

void TLTTRESSetupDlg::setGridWavelengths(int s, int channel, float wavelength)
{
    TFLSample& sample = Sample(s);
    const Grid& g = Grids()[static_cast<size_t>(s)];
    TWaveArmSettings& em = channel == 1 ? *sample.Em1Settings : *sample.Em2Settings;
    if (excitation_) {
        sample.ExSettings->Wavelength = wavelength;
        em.Wavelength = channel == 1 ? g[6] : g[7];
    } else {
        em.Wavelength = wavelength;
        sample.ExSettings->Wavelength = g[6];
    }
}

int TLTTRESSetupDlg::moveToGridPoint(int s, int channel)
{
    vexa::RunWindow& main = vexa::runWindow();
    if (main.AbortRequested())
        return vexa::AcquisitionStopped;
    TFLSample& sample = Sample(s);
    const TWaveArmSettings& em = channel == 1 ? *sample.Em1Settings : *sample.Em2Settings;
    int result = 0;
    if (TArmDevice* arm = armDevice(channel))
        result = arm->Mono->MoveTo(em.Wavelength);
    if (result == 0)
        if (TArmDevice* ex = armDevice(0))
            result = ex->Mono->MoveTo(sample.ExSettings->Wavelength);
    if (result == 0 && main.AbortRequested())
        result = vexa::AcquisitionStopped;
    return result;
}

int TLTTRESSetupDlg::prepareDecay(vexa::RunContainer* map, TTimeScan*& decay, int& counter, int channel,
                                  float wavelength, int s)
{
    decay = nullptr;
    const bool response = response_[static_cast<size_t>(s)];
    const bool both = Sample(s).Mode == 2;
    auto scan = std::make_unique<TTimeScan>("", 5000, response ? ResponseType : "Time Scan");
    setGridWavelengths(s, channel, wavelength);
    int result = moveToGridPoint(s, channel);
    if (result == 0)
        result = ConfigureTimeScan(*scan, s, channel);
    if (result != 0)
        return result;
    // The map's window may have been closed since the last point (or
    // while the monochromators moved): the run stops there.
    if (!map || !map->Get())
        return vexa::AcquisitionStopped;
    if (response) {
        int& number = responseCounters_[static_cast<size_t>(s)];
        if (!both || channel == 1)
            ++number;
        NameScan(*scan, channel, number, true, both);
    } else if (excitation_) {
        NameScan(*scan, channel, 0, false, both, format("Ex=%.2f", wavelength) + "nm");
    } else {
        NameScan(*scan, channel, 0, false, false,
                 "Em" + std::to_string(channel) + format("=%.2f", wavelength) + "nm");
    }
    decay = static_cast<TTimeScan*>(map->Add(std::move(scan)));
    if (!decay)
        return vexa::AcquisitionStopped;
    ++counter;
    added_[static_cast<size_t>(channel - 1)] = true;
    return 0;
}

int TLTTRESSetupDlg::measureOnePoint(int s, int channel, float wavelength)
{
    vexa::RunContainer* map = mapGuard(s, channel);
    int& counter = traces_[static_cast<size_t>(s)][static_cast<size_t>(channel - 1)];
    TTimeScan* decay = nullptr;
    int result = prepareDecay(map, decay, counter, channel, wavelength, s);
    if (result != 0)
        return result;
    vexa::DecayPlot* window = map->Plot();
    result = vexa::Acquire(*decay, Port(), window, counter, Lamp(), false);
    if (result != 0 && map->Plot())
        map->Plot()->ClearLiveMode();
    return result;
}

int TLTTRESSetupDlg::measureTwoPoints(int s, float w1, float w2)
{
    std::array<TTimeScan*, 2> decays{};
    auto& counters = traces_[static_cast<size_t>(s)];
    const bool firstPoint = counters[0] < 0 || counters[1] < 0;
    const std::array<float, 2> w{w1, w2};
    for (int c = 0; c < 2; ++c) {
        if (w[static_cast<size_t>(c)] == NoChannel)
            continue;
        const int result = prepareDecay(mapGuard(s, c + 1), decays[static_cast<size_t>(c)],
                                        counters[static_cast<size_t>(c)], c + 1, w[static_cast<size_t>(c)], s);
        if (result != 0)
            return result;
    }
    vexa::RunContainer* m1 = mapGuard(s, 1);
    vexa::RunContainer* m2 = mapGuard(s, 2);
    // Preparing the second channel moved a monochromator, which pumps
    // messages: the first channel's decay must still be in its map.
    for (int c = 0; c < 2; ++c) {
        vexa::RunContainer* map = c == 0 ? m1 : m2;
        if (decays[static_cast<size_t>(c)] && !(map && map->Holds(decays[static_cast<size_t>(c)])))
            return vexa::AcquisitionStopped;
    }
    vexa::PlotWindow* p1 = m1 ? m1->Window() : nullptr;
    vexa::PlotWindow* p2 = m2 ? m2->Window() : nullptr;
    if (firstPoint)
        TileChannelWindows(p1, p2);
    const int result = vexa::RunMcaAcquisition(Port(), vexa::decayPlotOf(p1), vexa::decayPlotOf(p2), decays[0],
                                               decays[1], std::max(counters[0], 0), std::max(counters[1], 0),
                                               Lamp(), false);
    if (result != 0)
        if (vexa::DecayPlot* window = m1 ? m1->Plot() : nullptr)
            window->ClearLiveMode();
    return result;
}

void TLTTRESSetupDlg::updateMapAxis(int s, int channel, float wavelength)
{
    // The axis follows the decays in the map: it moves only when this
    // point added one.
    TTRESContainer* map = MapContainer(s, channel);
    if (!map || wavelength <= 0 || !added_[static_cast<size_t>(channel - 1)])
        return;
    UpdateMapAxisStop(map, wavelength);
}

void TLTTRESSetupDlg::showRange(int s)
{
    TLTStatusForm* status = StatusForm();
    const Grid& g = Grids()[static_cast<size_t>(s)];
    const bool response = response_[static_cast<size_t>(s)];
    if (!excitation_ && Sample(s).Mode == 2) {
        status->SetTwoRangeLayout();
        status->ShowEm1Range("nm", response, g[0], g[1], g[2]);
        status->ShowEm2Range("nm", response, g[3], g[4], g[5]);
        return;
    }
    status->SetOneRangeLayout();
    const size_t b = !excitation_ && Sample(s).Mode == 1 ? 3 : 0;
    // The excitation runs show every sample's grid as a range.
    status->ShowRange("nm", response && !excitation_, g[b], g[b + 1], g[b + 2]);
}

int TLTTRESSetupDlg::measurePoint(int s, int k)
{
    const int mode = Sample(s).Mode;
    added_ = {};
    showRange(s);
    int result;
    float w1 = NoChannel, w2 = NoChannel;
    if (excitation_) {
        const float w = gridWavelength(s, 0, k);
        if (mode != 1)
            w1 = w;
        if (mode != 0)
            w2 = w;
    } else {
        const bool response = response_[static_cast<size_t>(s)];
        if (mode != 1 && (response || reaches(s, 0, k)))
            w1 = gridWavelength(s, 0, k);
        if (mode != 0 && (response || reaches(s, 1, k)))
            w2 = gridWavelength(s, 1, k);
    }
    if (mode == 2)
        result = measureTwoPoints(s, w1, w2);
    else if (mode == 0)
        result = w1 == NoChannel ? 0 : measureOnePoint(s, 1, w1);
    else
        result = w2 == NoChannel ? 0 : measureOnePoint(s, 2, w2);
    updateMapAxis(s, 1, w1);
    updateMapAxis(s, 2, w2);
    return result;
}

// ---- runs

bool TLTTRESSetupDlg::prepareRun()
{
    PrepareStatus();
    if (largestK_ == 0) {
        // Say why: responses alone, or a decay sample's grid that gives a
        // single wavelength.
        int single = -1;
        for (int s = 0; s < 3 && single < 0; ++s)
            if (measure_[static_cast<size_t>(s)] && !response_[static_cast<size_t>(s)])
                single = s;
        if (single < 0) {
            vexa::messageBox("TRES measurement cannot measure Instrument Response alone. Use Multiple Measurement.",
                             "TRES Measurement", vexa::MsgIcon::None, vexa::MsgButtons::OkCancel);
        } else {
            const Grid& g = Grids()[static_cast<size_t>(single)];
            const size_t b = !excitation_ && Sample(single).Mode == 1 ? 3 : 0;
            vexa::messageBox(QString::fromStdString(
                                 "TRES measurement needs more than one wavelength: Sample "
                                 + std::to_string(single + 1) + format(" scans from %.2fnm", g[b])
                                 + format(" to %.2fnm", g[b + 1]) + format(" step %.2fnm.", g[b + 2])),
                             "TRES Measurement", vexa::MsgIcon::Error);
        }
        return false;
    }
    buildContainers();
    return true;
}

int TLTTRESSetupDlg::RunInterleaved()
{
    if (!prepareRun())
        return 4;
    for (auto& t : traces_)
        t = {-1, -1};
    vexa::RunWindow& main = vexa::runWindow();
    int result = 0;
    for (int k = 0; k <= largestK_ && result == 0; ++k) {
        for (int s = 0; s < 3 && result == 0; ++s) {
            if (!measure_[static_cast<size_t>(s)])
                continue;
            if (!response_[static_cast<size_t>(s)] && !reaches(s, 0, k) && !reaches(s, 1, k))
                continue;
            if ((result = vexa::SetUpLightPath(Sample(s))) != 0)
                break;
            if (!SelectSampleParamSet(s)) {
                result = vexa::AcquisitionHardwareError;
                break;
            }
            main.BeginMeasurement();
            result = ApplySample(s);
            if (result == 0)
                result = measurePoint(s, k);
            if (result == 0) {
                AutosaveContainer(s, 0, MapContainer(s, 1));
                AutosaveContainer(s, 1, MapContainer(s, 2));
            }
        }
    }
    main.EndMeasurement();
    if (result == 0) {
        std::array<TMeasContainer*, 3> first{}, second{};
        for (size_t s = 0; s < 3; ++s) {
            first[s] = vexa::usable(maps_[s][0]);
            second[s] = vexa::usable(maps_[s][1]);
        }
        InsertResponseCopies(first, second);
    }
    freeEmptyContainers();
    return result == 0 ? 0 : 4;
}

int TLTTRESSetupDlg::RunSequential()
{
    if (!prepareRun())
        return 4;
    vexa::RunWindow& main = vexa::runWindow();
    int result = 0;
    for (int s = 0; s < 3 && result == 0; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        traces_[static_cast<size_t>(s)] = {-1, -1};
        if ((result = vexa::SetUpLightPath(Sample(s))) != 0)
            break;
        if (!SelectSampleParamSet(s)) {
            result = vexa::AcquisitionHardwareError;
            break;
        }
        main.BeginMeasurement();
        result = ApplySample(s);
        for (int k = 0; k <= sampleLastIndex(s) && result == 0; ++k) {
            result = measurePoint(s, k);
            if (result == 0) {
                AutosaveContainer(s, 0, MapContainer(s, 1));
                AutosaveContainer(s, 1, MapContainer(s, 2));
            }
        }
    }
    main.EndMeasurement();
    freeEmptyContainers();
    return result == 0 ? 0 : 4;
}
