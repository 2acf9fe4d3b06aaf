#include "acquisition/ManualDecayRun.h"

#include "acquisition/CardPort.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/StatusWindow.h"
#include "cardlib/LifetimeRecords.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/TSigRateParams.h"
#include "hardware/TusLamp.h"
#include "platform/UiService.h"

#include <algorithm>
#include <memory>
#include <string>

namespace vexa {

namespace {

// The sample's measurement modes.
constexpr int32_t ModeL2 = 1;
constexpr int32_t ModeT = 2;
// The card's acquisition modes of a decay.
constexpr int32_t CardHistogram = 0;
constexpr int32_t CardMicrosecondLamp = 1;

// The window's x axis for a decay just added: in channels (step 1) when its
// plot kind shows channels, else in the decay's own units.
void setupPlotForScan(DecayPlot* window, const TTimeScan& scan)
{
    if (!window)
        return;
    if (window->XScaleOption() == 1) {
        window->SetXStep(1);
        window->SetXRange(scan.GetXMax() / scan.GetStep(), 0);
    } else {
        window->SetXStep(scan.GetStep());
        window->SetXRange(scan.GetXMax(), scan.GetXMin());
    }
    window->Invalidate();
}

// The decays of this run leave a window that held decays before.
void removeRunScans(TMeasContainer& container, DecayPlot* window, int scansBefore)
{
    while (container.ScanCount() > scansBefore) {
        container.DeleteScan(container.ScanCount() - 1);
        if (window)
            window->DeleteLastTrace();
    }
    if (window)
        window->Invalidate();
}

// Any of the container's decays holds a count.
bool holdsCounts(const TMeasContainer& container)
{
    for (int k = 0; k < container.ScanCount(); ++k)
        if (const auto* decay = dynamic_cast<const TTimeScan*>(&container.GetScan(k)))
            if (std::any_of(decay->Data().begin(), decay->Data().end(), [](float v) { return v != 0; }))
                return true;
    return false;
}

} // namespace

ManualDecayRun::ManualDecayRun(CardPort& card, StatusWindow& status, ManualDecayView& view)
    : card_(card), status_(status), view_(view)
{
}

int& ManualDecayRun::DecayCounter()
{
    static int counter = 0;
    return counter;
}

int& ManualDecayRun::IrfCounter()
{
    static int counter = 0;
    return counter;
}

bool ManualDecayRun::PrepareTimeScan(TTimeScan& scan, const TFLSample& sample,
                                     const TLifetimeSetupParams& setup, TBaseLamp* lamp, int emArm)
{
    try {
        scan.SetTimeAxis(static_cast<int32_t>(setup.ChannelsPerPage), 1, setup.TimePerChannelNs, emArm,
                         static_cast<float>(sample.IrisSetting));
        scan.SetTcspcSettings(setup);
        if (sample.ExSettings) {
            const TWaveArmSettings& em = emArm == 2 ? *sample.Em2Settings : *sample.Em1Settings;
            scan.SetExArmSettings(*sample.ExSettings);
            scan.SetEmArmSettings(em);
            TArmDevice* arm = devicesCreated() ? devices().Arms[static_cast<size_t>(emArm)].get()
                                               : nullptr;
            if (arm && em.DetIndex < 3 && arm->Detectors[em.DetIndex])
                scan.SetEmDetectorName(arm->Detectors[em.DetIndex]->Name);
        }
        if (lamp) {
            scan.SetSourceName(lamp->Name);
            return SetLampProperties(scan, *lamp) == 0;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ManualDecayResult ManualDecayRun::Run(const ManualDecayInput& input)
{
    // Every way out ends the measurement the window began.
    struct EndOfRun {
        RunWindow& main;
        StatusWindow& status;
        ~EndOfRun()
        {
            main.EndMeasurement();
            status.Hide();
        }
    } end{runWindow(), status_};

    if (!input.sample)
        return {};
    // The window has set up the sample (light path and devices) before the
    // run, as every run on a sample does.
    const TFLSample& sample = *input.sample;
    // The lamp the sample names, now in the beam.
    TBaseLamp* const lamp = SampleLamp(sample) ? SampleLamp(sample) : input.lamp;
    const bool microsecondLamp = dynamic_cast<TusLamp*>(lamp) != nullptr;
    card_.SetAcquisitionMode(microsecondLamp ? CardMicrosecondLamp : CardHistogram);
    card_.SetGeometry(sample.Mode);
    card_.SelectParamSet(input.paramSet);
    const TLifetimeSetupParams setup = card_.SetupParams();
    status_.SetTotalScans(1);
    status_.NextScan();

    // The container: the one to add to, unless its decays have another
    // channel count; otherwise a new one, which its window owns once shown.
    std::unique_ptr<TMeasContainer> fresh;
    TMeasContainer* container = input.addTo;
    if (container) {
        const auto* first = container->ScanCount() > 0
                                ? dynamic_cast<const TSingleMeas*>(&container->GetScan(0))
                                : nullptr;
        if (first && static_cast<uint32_t>(first->GetPointCount()) != setup.ChannelsPerPage) {
            messageBox("Cannot acquire to a container with\na different number of data "
                       "points.\n\nCreating a new Window...\n(Windows may be joined later)",
                       "Warning", MsgIcon::Warning);
            view_.AddingFellBackToNew();
            container = nullptr;
        }
    }
    if (!container) {
        fresh = std::make_unique<TMeasContainer>("Decay", 1500, "Multiple Scans");
        container = fresh.get();
    }
    const int scansBefore = container->ScanCount();

    const bool irf = input.instrumentResponse;
    int& counter = irf ? IrfCounter() : DecayCounter();
    ++counter;
    const std::string typeName = irf ? "Instrument Response Time Scan" : "Time Scan";
    const std::string name = (irf ? "IR" : "Decay") + std::to_string(counter);

    auto scan = std::make_unique<TTimeScan>(name, 5000, typeName);
    std::unique_ptr<TTimeScan> second;
    if (sample.Mode == ModeT)
        second = std::make_unique<TTimeScan>(name + " - EM2", 5000, typeName);
    if (!PrepareTimeScan(*scan, sample, setup, lamp, sample.Mode == ModeL2 ? 2 : 1)
        || (second && !PrepareTimeScan(*second, sample, setup, lamp, 2))) {
        --counter;
        return {};
    }

    TTimeScan* first = scan.get();
    container->AddScanAndShow(std::move(scan));
    PlotWindow* plot = container->GetPlotWindow();
    if (fresh && plot)
        fresh.release(); // the window owns the container now
    DecayPlot* window = decayPlotOf(plot);
    setupPlotForScan(window, *first);
    view_.WindowReady(plot);

    int result;
    if (second) {
        TTimeScan* em2 = second.get();
        container->AddScanAndShow(std::move(second));
        setupPlotForScan(window, *em2);
        result = RunMcaAcquisition(&card_, window, window, first, em2, lamp, false);
        if (result == AcquisitionDone) {
            first->ReadTemperature();
            em2->ReadTemperature();
        }
    } else {
        result = Acquire(*first, &card_, window, lamp, false);
        if (result == AcquisitionDone)
            first->ReadTemperature();
    }
    if (window)
        window->UpdateDataMenu();

    if (result == AcquisitionStopped) {
        // The loop left on the abort without asking the card again; asking
        // now gives the card's set-up form its controls back.
        card_.Acquiring();
        if (scansBefore == 0) {
            if (window)
                window->ClearLiveMode();
        } else {
            removeRunScans(*container, window, scansBefore);
            --counter;
        }
    }
    // A run that ended early with nothing counted (its first transfer
    // failed) keeps nothing: a decay without counts is no measurement, and
    // its window, made for it, would stay empty and come back after a
    // crash as an empty partial decay.
    if (result != AcquisitionDone && scansBefore == 0 && !fresh && window && !holdsCounts(*container)) {
        window->DropFromRun();
        --counter;
        return {result, nullptr};
    }

    container->UpdateXRange();
    if (window) {
        if (window->XScaleOption() == 1) {
            int32_t firstChannel = 0, lastChannel = 0, channelStep = 0;
            container->GetChannelRange(firstChannel, lastChannel, channelStep);
            window->SetXRangeFromChannels(firstChannel, lastChannel);
        } else {
            window->SetXRange(container->GetXMax(), container->GetXMin());
        }
        window->Invalidate();
    }
    // The decays the window keeps go into its autosave copy, as every
    // run's do: ended early (stopped into a new window, or a failure), they
    // are partial.
    if (!fresh && container->ScanCount() > scansBefore)
        AutosaveRunContainer(*container, result != AcquisitionDone ? LastScans::CutOff : LastScans::Whole,
                             container->ScanCount() - scansBefore);
    // A container no window took is freed here, with its decays.
    return {result, fresh ? nullptr : container};
}

} // namespace vexa
