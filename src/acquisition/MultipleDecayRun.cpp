#include "acquisition/MultipleDecayRun.h"

#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/TSigRateParams.h"

#include <algorithm>

namespace vexa {

namespace {

constexpr const char* ResponseType = "Instrument Response Time Scan";

} // namespace

MultipleDecayRun::MultipleDecayRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan,
                                   const std::array<SampleRepeats, 3>& repeats)
    : LifetimeRun(setup, plan), repeats_(repeats)
{
}

int MultipleDecayRun::prepareStatus() const
{
    int largest = 0;
    int total = 0;
    for (int s = 0; s < 3; ++s) {
        if (!Measured(s))
            continue;
        const int repeats = repeats_[static_cast<size_t>(s)].repeats;
        total += repeats;
        largest = std::max(largest, repeats);
    }
    ShowTotal(total);
    return largest;
}

std::unique_ptr<RunContainer> MultipleDecayRun::newContainer(int s, const char* suffix) const
{
    return std::make_unique<RunContainer>(std::make_unique<TMultiContainer>(
        "Sample" + std::to_string(s + 1) + suffix, 1520, Response(s) ? ResponseType : "Multiple Time Scan", 1000.0f));
}

TMultiContainer* MultipleDecayRun::FirstContainer(int s) const
{
    return usableAs<TMultiContainer>(first_[static_cast<size_t>(s)]);
}

TMultiContainer* MultipleDecayRun::SecondContainer(int s) const
{
    return usableAs<TMultiContainer>(second_[static_cast<size_t>(s)]);
}

int MultipleDecayRun::MeasureSample(int c, int s)
{
    const auto i = static_cast<size_t>(s);
    const SampleRepeats& rep = repeats_[i];
    if (!Measured(s) || rep.repeats < c)
        return 0;
    // A window of the run closed meanwhile ends the run: no other sample is
    // measured into a window of its own.
    if (WindowLost())
        return AcquisitionStopped;
    if (const int lit = SetUpLightPath(Sample(s)); lit != 0)
        return lit;
    RunWindow& main = runWindow();
    main.BeginMeasurement();
    int result = setup_.ApplySample(s);
    if (result == 0 && !setup_.SelectSampleParamSet(s))
        result = AcquisitionHardwareError;

    const bool response = Response(s);
    const std::string type = response ? ResponseType : "Time Scan";
    const bool keepCounts = !rep.eraseEach;
    const int mode = Sample(s).Mode;
    const bool newDecay = c == 1 || rep.saveEach;
    TBaseLamp* lamp = setup_.Lamp();
    std::unique_ptr<RunContainer>& first = first_[i];
    std::unique_ptr<RunContainer>& second = second_[i];
    // The acquisition began: the decays hold what it counted, however it ended.
    bool acquired = false;

    // The operator may have closed a window, or taken the decay that
    // collects the cycles out of its container, since the last cycle: the
    // run stops there rather than measure into what is gone.
    auto gone = [&](const std::unique_ptr<RunContainer>& guard, TTimeScan* decay) {
        return !guard || !guard->Holds(decay) || WindowLost();
    };

    if (result == 0 && mode != 2) {
        if (newDecay) {
            auto decay = std::make_unique<TTimeScan>("", 5000, type);
            result = setup_.ConfigureTimeScan(*decay, s, mode + 1);
            if (result == 0) {
                NameScan(*decay, mode + 1, c, response, false);
                if (c == 1)
                    first = newContainer(s, "");
                firstDecay_[i] = first ? static_cast<TTimeScan*>(first->Add(std::move(decay))) : nullptr;
            }
        }
        if (result == 0 && gone(first, firstDecay_[i]))
            result = AcquisitionStopped;
        if (result == 0) {
            first->GoLive();
            acquired = true;
            result = Acquire(*firstDecay_[i], setup_.Port(), first->Plot(), lamp, keepCounts);
        }
    } else if (result == 0) {
        if (newDecay) {
            auto em1 = std::make_unique<TTimeScan>("", 5000, type);
            auto em2 = std::make_unique<TTimeScan>("", 5000, type);
            result = setup_.ConfigureTimeScan(*em1, s, 1);
            if (result == 0)
                result = setup_.ConfigureTimeScan(*em2, s, 2);
            if (result == 0) {
                NameScan(*em1, 1, c, response, true);
                NameScan(*em2, 2, c, response, true);
                if (c == 1) {
                    first = newContainer(s, "-EM1");
                    second = newContainer(s, "-EM2");
                }
                firstDecay_[i] = first ? static_cast<TTimeScan*>(first->Add(std::move(em1))) : nullptr;
                secondDecay_[i] = second ? static_cast<TTimeScan*>(second->Add(std::move(em2))) : nullptr;
                if (c == 1 && first && second)
                    tileChannelWindows(first->Window(), second->Window());
            }
        }
        if (result == 0 && (gone(first, firstDecay_[i]) || gone(second, secondDecay_[i])))
            result = AcquisitionStopped;
        if (result == 0) {
            first->GoLive();
            second->GoLive();
            acquired = true;
            result = RunMcaAcquisition(setup_.Port(), first->Plot(), second->Plot(), firstDecay_[i],
                                       secondDecay_[i], lamp, keepCounts);
        }
    }

    if (result == AcquisitionStopped || result == AcquisitionAbortedBeforeStart) {
        for (const auto* guard : {&first, &second})
            if (DecayPlot* plot = *guard ? (*guard)->Plot() : nullptr)
                plot->ClearLiveMode();
    } else if (result == 0) {
        // The acquisition pumps messages: read only decays still there.
        if (first && first->Holds(firstDecay_[i]))
            firstDecay_[i]->ReadTemperature();
        if (mode == 2 && second && second->Holds(secondDecay_[i]))
            secondDecay_[i]->ReadTemperature();
    }
    main.EndMeasurement();
    // What the windows hold after each acquisition: a decay that ended
    // early (stopped by the operator, or a failure) is marked partial in
    // its window, one that still collects the cycles to come (SaveEach
    // off) in the copy. A run that ended before the acquisition began (a
    // window closed while the sample was positioned) leaves the copies as
    // the last acquisition did: a decay added then holds no counts yet.
    if (acquired) {
        const LastScans last = result != 0                       ? LastScans::CutOff
                               : !rep.saveEach && c < rep.repeats ? LastScans::Collecting
                                                                  : LastScans::Whole;
        setup_.AutosaveContainer(usable(first), last);
        setup_.AutosaveContainer(mode == 2 ? usable(second) : nullptr, last);
    }
    return result;
}

int MultipleDecayRun::RunInterleaved()
{
    const int cycles = prepareStatus();
    const int result = RunCycles(cycles, [this](int c) {
        int r = 0;
        for (int s = 0; s < 3 && r == 0; ++s)
            r = MeasureSample(c, s);
        return r;
    });
    if (result == 0)
        InsertResponseCopies({usable(first_[0]), usable(first_[1]), usable(first_[2])},
                             {usable(second_[0]), usable(second_[1]), usable(second_[2])});
    return result == 0 ? 0 : 4;
}

int MultipleDecayRun::RunSequential()
{
    prepareStatus();
    const int result = RunSamples([this](int s) { return repeats_[static_cast<size_t>(s)].repeats; },
                                  [this](int r, int s) { return MeasureSample(r, s); });
    return result == 0 ? 0 : 4;
}

} // namespace vexa
