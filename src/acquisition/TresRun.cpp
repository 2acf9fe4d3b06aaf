/*
 * Runs a series of decay measurements over up to two wavelength grids per sample and collects the
 * decays in map containers. Both run orders begin with prepareRun, which counts the points and
 * builds the maps; they then call startSample, measurePoint and autosave, with the grid index as
 * the outer loop when interleaved and the sample when sequential. measurePoint turns an index into
 * a wavelength per channel, and prepareDecay moves, configures, names and adds the decay before
 * acquisition. Results travel as integers, 0 meaning success, and the first other value ends the
 * loops. The members added_ and acquisitionBegun_ carry what happened at the current point to the
 * autosave and map axis steps.
 */
#include "acquisition/TresRun.h"

#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/NumberFormat.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/TSigRateParams.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

constexpr const char* ResponseType = "Instrument Response Time Scan";
// Marks a channel that has no point at the current grid index. It is negative, so the wavelength
// test in updateMapAxis skips it as well.
constexpr float NoChannel = -1.0f;

// Arm 0 is the excitation, arms 1 and 2 the emission channels. Without created devices the result
// is null, and moveToGridPoint then skips the move and counts it as done.
TArmDevice* armDevice(int arm)
{
    return devicesCreated() ? devices().Arms[static_cast<size_t>(arm)].get() : nullptr;
}

} // namespace

TresRun::TresRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan, bool excitation,
                 const std::array<TresGrid, 3>& grids)
    : LifetimeRun(setup, plan), excitation_(excitation), grids_(grids)
{
}

int TresRun::LastIndex(float start, float stop, float step)
{
    if (step == 0)
        return 0;
    // The small addend rescues stops that rounding puts just out of reach. From 400 to 401 with a
    // float step of 0.1 the quotient is about 9.9999999, which would truncate to 9; with the
    // addend it gives 10, so eleven points.
    const double k = std::trunc((double(stop) - double(start)) / double(step) + 1e-4);
    // A stop on the wrong side of the start gives a negative k and so the single point 0. The cap
    // keeps the conversion to int in range for tiny steps.
    return k > 0 ? static_cast<int>(std::min(k, 1e6)) : 0;
}

// ---- grids

std::array<bool, 2> TresRun::usedGrids(int s) const
{
    // Excitation runs scan one grid whichever emission channels are measured.
    if (excitation_)
        return {true, false};
    const int mode = Sample(s).Mode;
    // Mode 0 measures Em1 alone, mode 1 Em2 alone and mode 2 both, so each grid drops out only in
    // the other channel's mode.
    return {mode != 1, mode != 0};
}

bool TresRun::reaches(int s, int grid, int k) const
{
    const TresGrid& g = grids_[static_cast<size_t>(s)];
    // Each grid takes three values, so grid 0 starts at position 0 and grid 1 at position 3.
    const size_t b = static_cast<size_t>(grid * 3);
    return usedGrids(s)[static_cast<size_t>(grid)] && LastIndex(g[b], g[b + 1], g[b + 2]) >= k;
}

int TresRun::sampleLastIndex(int s) const
{
    // A response has no length of its own: it is repeated for as many indices as the longest decay
    // grid. This needs countPoints to have run first.
    if (Response(s))
        return largestK_;
    const TresGrid& g = grids_[static_cast<size_t>(s)];
    int k = 0;
    // With two grids of different length the longer one decides; measurePoint leaves out the
    // channel whose grid has ended.
    for (int grid = 0; grid < 2; ++grid)
        if (usedGrids(s)[static_cast<size_t>(grid)])
            k = std::max(k, LastIndex(g[grid * 3], g[grid * 3 + 1], g[grid * 3 + 2]));
    return k;
}

float TresRun::gridWavelength(int s, int grid, int k) const
{
    const TresGrid& g = grids_[static_cast<size_t>(s)];
    const size_t b = static_cast<size_t>(grid * 3);
    if (Response(s))
        return g[b];
    // The wavelength is computed from the index in double rather than by adding steps, so rounding
    // does not build up along the grid.
    return static_cast<float>(double(g[b]) + double(k) * double(g[b + 2]));
}

void TresRun::countPoints()
{
    largestK_ = 0;
    // Responses are left out because their last index is largestK_ itself. With responses alone it
    // stays 0, which prepareRun takes as nothing to scan.
    for (int s = 0; s < 3; ++s)
        if (Measured(s) && !Response(s))
            largestK_ = std::max(largestK_, sampleLastIndex(s));
}

void TresRun::showTotal()
{
    // This must come before the sum, since the responses' share depends on largestK_. A decay
    // sample with last index 10 and one response give 11 + 11 = 22 points; a point measured on
    // both channels counts once.
    countPoints();
    int total = 0;
    for (int s = 0; s < 3; ++s)
        if (Measured(s))
            total += sampleLastIndex(s) + 1;
    ShowTotal(total);
}

void TresRun::buildContainers()
{
    // Maps left from an earlier run are dropped first, so a channel that is not measured now has a
    // null entry.
    for (auto& sample : maps_)
        for (auto& map : sample)
            map.reset();
    for (int s = 0; s < 3; ++s) {
        if (!Measured(s))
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
            // In an excitation run both channels share grid 0; in an emission run channel index
            // and grid index are the same.
            const int grid = excitation_ ? 0 : c;
            const TresGrid& g = grids_[static_cast<size_t>(s)];
            map->SetMapAxis(g[static_cast<size_t>(grid * 3)], g[static_cast<size_t>(grid * 3 + 1)],
                            g[static_cast<size_t>(grid * 3 + 2)]);
            maps_[static_cast<size_t>(s)][static_cast<size_t>(c)] = std::make_unique<RunContainer>(std::move(map));
        }
    }
}

TTRESContainer* TresRun::MapContainer(int s, int channel) const
{
    const RunContainer* map = mapGuard(s, channel);
    return map ? map->As<TTRESContainer>() : nullptr;
}

void TresRun::autosave(int s, int result)
{
    // A point that ended early (a stop, a failure) once its acquisition had
    // begun leaves its decays in the maps, holding what was counted until
    // then: partial. One that ended before leaves the maps as the last
    // point did (a decay added then holds no counts yet).
    if (result != 0 && !acquisitionBegun_)
        return;
    for (int channel = 1; channel <= 2; ++channel)
        setup_.AutosaveContainer(MapContainer(s, channel), result != 0 && added_[static_cast<size_t>(channel - 1)]
                                                               ? LastScans::CutOff
                                                               : LastScans::Whole);
}

void TresRun::freeEmptyContainers()
{
    // Maps that never received a decay have no window to own them.
    for (auto& sample : maps_)
        for (auto& map : sample)
            if (map && map->Get() && !map->Window())
                map.reset();
}

// ---- one point

void TresRun::setGridWavelengths(int s, int channel, float wavelength)
{
    TFLSample& sample = Sample(s);
    const TresGrid& g = grids_[static_cast<size_t>(s)];
    TWaveArmSettings& em = channel == 1 ? *sample.Em1Settings : *sample.Em2Settings;
    // Positions 6 and 7 change meaning with the kind of run: the fixed emission wavelengths of Em1
    // and Em2 when the excitation scans, but position 6 is the fixed excitation when the emission
    // scans. The values go into the sample's settings, from which moveToGridPoint reads its
    // targets.
    if (excitation_) {
        sample.ExSettings->Wavelength = wavelength;
        em.Wavelength = channel == 1 ? g[6] : g[7];
    } else {
        em.Wavelength = wavelength;
        sample.ExSettings->Wavelength = g[6];
    }
}

int TresRun::moveToGridPoint(int s, int channel)
{
    RunWindow& main = runWindow();
    if (main.AbortRequested())
        return AcquisitionStopped;
    TFLSample& sample = Sample(s);
    const TWaveArmSettings& em = channel == 1 ? *sample.Em1Settings : *sample.Em2Settings;
    int result = 0;
    // The emission arm moves first, and the excitation arm only if that succeeded. An arm without
    // a device is passed over.
    if (TArmDevice* arm = armDevice(channel))
        result = arm->Mono->MoveTo(em.Wavelength);
    if (result == 0)
        if (TArmDevice* ex = armDevice(0))
            result = ex->Mono->MoveTo(sample.ExSettings->Wavelength);
    // A stop requested during the moves ends the point here, before a decay is added. A failed
    // move keeps its own result instead.
    if (result == 0 && main.AbortRequested())
        result = AcquisitionStopped;
    return result;
}

int TresRun::prepareDecay(RunContainer* map, TTimeScan*& decay, bool& hasDecays, int channel, float wavelength,
                          int s)
{
    // Cleared first, so that a caller sees null after any failure.
    decay = nullptr;
    const bool response = Response(s);
    const bool both = Sample(s).Mode == 2;
    auto scan = std::make_unique<TTimeScan>("", 5000, response ? ResponseType : "Time Scan");
    // The wavelengths must be in the settings before the move reads them.
    setGridWavelengths(s, channel, wavelength);
    int result = moveToGridPoint(s, channel);
    if (result == 0)
        result = setup_.ConfigureTimeScan(*scan, s, channel);
    if (result != 0)
        return result;
    // The map's window may have been closed since the last point (or
    // while the monochromators moved): the run stops there.
    if (!map || !map->Get())
        return AcquisitionStopped;
    if (response) {
        int& number = responseCounters_[static_cast<size_t>(s)];
        // In two-channel mode the two responses of a point share one number: channel 1 raises it
        // and channel 2, prepared after it, reuses it. With a single channel every response raises
        // it.
        if (!both || channel == 1)
            ++number;
        NameScan(*scan, channel, number, true, both);
    } else if (excitation_) {
        NameScan(*scan, channel, 0, false, both, Format("Ex=%.2f", wavelength) + "nm");
    } else {
        // The text already names the channel, for example Em1=450.00nm, so the two-channel flag is
        // passed as false.
        NameScan(*scan, channel, 0, false, false,
                 "Em" + std::to_string(channel) + Format("=%.2f", wavelength) + "nm");
    }
    // Ownership of the scan passes to the map here; decay is then a plain pointer that stays valid
    // only while the map keeps the scan.
    decay = static_cast<TTimeScan*>(map->Add(std::move(scan)));
    if (!decay)
        return AcquisitionStopped;
    hasDecays = true;
    // Tells updateMapAxis and autosave that this point put a decay into the channel's map.
    added_[static_cast<size_t>(channel - 1)] = true;
    return 0;
}

int TresRun::measureOnePoint(int s, int channel, float wavelength)
{
    RunContainer* map = mapGuard(s, channel);
    bool& hasDecays = hasDecays_[static_cast<size_t>(s)][static_cast<size_t>(channel - 1)];
    TTimeScan* decay = nullptr;
    int result = prepareDecay(map, decay, hasDecays, channel, wavelength, s);
    if (result != 0)
        return result;
    // The map cannot be null here: prepareDecay returns AcquisitionStopped for a null map.
    DecayPlot* window = map->Plot();
    // Set before the call, so that a stop or failure inside the acquisition is autosaved as a
    // partial decay.
    acquisitionBegun_ = true;
    result = Acquire(*decay, setup_.Port(), window, setup_.Lamp(), false);
    // The plot is asked for again rather than taken from window, because the map's window may have
    // closed during the acquisition.
    if (result != 0 && map->Plot())
        map->Plot()->ClearLiveMode();
    return result;
}

int TresRun::measureTwoPoints(int s, float w1, float w2)
{
    std::array<TTimeScan*, 2> decays{};
    auto& hasDecays = hasDecays_[static_cast<size_t>(s)];
    // Must be read before prepareDecay, which sets these flags through the reference. It decides
    // whether the two windows are tiled.
    const bool firstPoint = !hasDecays[0] || !hasDecays[1];
    const std::array<float, 2> w{w1, w2};
    // A decay added to its map put the map's window live; a point that
    // ends without its acquisition must take both windows out of live
    // mode, or they refuse to close for good.
    auto failed = [&](int result) {
        for (int channel = 1; channel <= 2; ++channel)
            if (RunContainer* map = mapGuard(s, channel))
                if (DecayPlot* window = map->Plot())
                    window->ClearLiveMode();
        return result;
    };
    for (int c = 0; c < 2; ++c) {
        // This channel's grid has ended; its decay pointer stays null and is passed to the
        // acquisition as such.
        if (w[static_cast<size_t>(c)] == NoChannel)
            continue;
        const int result = prepareDecay(mapGuard(s, c + 1), decays[static_cast<size_t>(c)],
                                        hasDecays[static_cast<size_t>(c)], c + 1, w[static_cast<size_t>(c)], s);
        if (result != 0)
            return failed(result);
    }
    RunContainer* m1 = mapGuard(s, 1);
    RunContainer* m2 = mapGuard(s, 2);
    // Preparing the second channel moved a monochromator, which pumps
    // messages: the first channel's decay must still be in its map.
    for (int c = 0; c < 2; ++c) {
        RunContainer* map = c == 0 ? m1 : m2;
        if (decays[static_cast<size_t>(c)] && !(map && map->Holds(decays[static_cast<size_t>(c)])))
            return failed(AcquisitionStopped);
    }
    PlotWindow* p1 = m1 ? m1->Window() : nullptr;
    PlotWindow* p2 = m2 ? m2->Window() : nullptr;
    if (firstPoint)
        tileChannelWindows(p1, p2);
    acquisitionBegun_ = true;
    const int result =
        RunMcaAcquisition(setup_.Port(), decayPlotOf(p1), decayPlotOf(p2), decays[0], decays[1], setup_.Lamp(), false);
    return result != 0 ? failed(result) : 0;
}

void TresRun::updateMapAxis(int s, int channel, float wavelength)
{
    // The axis follows the decays in the map: it moves only when this
    // point added one.
    TTRESContainer* map = MapContainer(s, channel);
    // Besides a missing map, this drops channels without a point, whose wavelength is NoChannel.
    if (!map || wavelength <= 0 || !added_[static_cast<size_t>(channel - 1)])
        return;
    UpdateMapAxisStop(map, wavelength);
}

void TresRun::showRange(int s)
{
    TLTStatusForm* status = &Status();
    const TresGrid& g = grids_[static_cast<size_t>(s)];
    const bool response = Response(s);
    if (!excitation_ && Sample(s).Mode == 2) {
        status->SetTwoRangeLayout();
        status->ShowEm1Range("nm", response, g[0], g[1], g[2]);
        status->ShowEm2Range("nm", response, g[3], g[4], g[5]);
        return;
    }
    status->SetOneRangeLayout();
    // An emission run on Em2 alone shows grid 1, whose values start at position 3; the other
    // one-range cases show grid 0.
    const size_t b = !excitation_ && Sample(s).Mode == 1 ? 3 : 0;
    // The excitation runs show every sample's grid as a range.
    status->ShowRange("nm", response && !excitation_, g[b], g[b + 1], g[b + 2]);
}

int TresRun::measurePoint(int s, int k)
{
    const int mode = Sample(s).Mode;
    // Both marks describe one point only and must be cleared before anything can fail, or autosave
    // would judge this point by the last one.
    added_ = {};
    acquisitionBegun_ = false;
    showRange(s);
    int result;
    float w1 = NoChannel, w2 = NoChannel;
    // No reach test is needed here: both run loops stay within the sample's grid, and a response
    // gets the start wavelength at any index.
    if (excitation_) {
        const float w = gridWavelength(s, 0, k);
        if (mode != 1)
            w1 = w;
        if (mode != 0)
            w2 = w;
    } else {
        const bool response = Response(s);
        // A decay channel takes part only as far as its own grid goes. With last indices 10 for
        // Em1 and 5 for Em2, index 7 leaves w2 at NoChannel and measures Em1 alone.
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
    // Also done after a failed point, since a decay that was added stays in the map and the axis
    // has to cover it.
    updateMapAxis(s, 1, w1);
    updateMapAxis(s, 2, w2);
    return result;
}

// ---- runs

int TresRun::startSample(int s)
{
    // The steps run in a fixed order, light path, card parameter set, measurement begun, sample
    // applied, and the first failure leaves out the rest.
    if (const int lit = SetUpLightPath(Sample(s)); lit != 0)
        return lit;
    if (!setup_.SelectSampleParamSet(s))
        return AcquisitionHardwareError;
    runWindow().BeginMeasurement();
    return setup_.ApplySample(s);
}

bool TresRun::prepareRun()
{
    // Sets largestK_, which the test below reads.
    showTotal();
    if (largestK_ == 0) {
        // Say why: responses alone, or a decay sample's grid that gives a
        // single wavelength.
        int single = -1;
        for (int s = 0; s < 3 && single < 0; ++s)
            if (Measured(s) && !Response(s))
                single = s;
        if (single < 0) {
            messageBox("TRES measurement cannot measure Instrument Response alone. Use Multiple Measurement.",
                       "TRES Measurement", MsgIcon::None, MsgButtons::OkCancel);
        } else {
            const TresGrid& g = grids_[static_cast<size_t>(single)];
            // Picks the grid to quote in the message: grid 1 for an emission run on Em2 alone,
            // otherwise grid 0, also for a two-channel sample.
            const size_t b = !excitation_ && Sample(single).Mode == 1 ? 3 : 0;
            messageBox(QString::fromStdString("TRES measurement needs more than one wavelength: Sample "
                                              + std::to_string(single + 1) + Format(" scans from %.2fnm", g[b])
                                              + Format(" to %.2fnm", g[b + 1]) + Format(" step %.2fnm.", g[b + 2])),
                       "TRES Measurement", MsgIcon::Error);
        }
        return false;
    }
    buildContainers();
    return true;
}

int TresRun::RunInterleaved()
{
    if (!prepareRun())
        return 4;
    for (auto& h : hasDecays_)
        h = {false, false};
    RunWindow& main = runWindow();
    int result = 0;
    // The wavelength is the outer loop, so the samples take turns at each index and startSample
    // has to run again for every point.
    for (int k = 0; k <= largestK_ && result == 0; ++k) {
        for (int s = 0; s < 3 && result == 0; ++s) {
            if (!Measured(s))
                continue;
            // A decay sample whose grids have all ended sits out the remaining indices, while a
            // response goes on to the last one.
            if (!Response(s) && !reaches(s, 0, k) && !reaches(s, 1, k))
                continue;
            result = startSample(s);
            if (result == 0) {
                result = measurePoint(s, k);
                // Reached only when the sample was started; a failed start has added nothing to
                // the maps.
                autosave(s, result);
            }
        }
    }
    main.EndMeasurement();
    // Only a complete run pairs responses with decays. It must happen before freeEmptyContainers
    // drops maps.
    if (result == 0) {
        std::array<TMeasContainer*, 3> first{}, second{};
        for (size_t s = 0; s < 3; ++s) {
            first[s] = usable(maps_[s][0]);
            second[s] = usable(maps_[s][1]);
        }
        InsertResponseCopies(first, second);
    }
    freeEmptyContainers();
    return result == 0 ? 0 : 4;
}

int TresRun::RunSequential()
{
    if (!prepareRun())
        return 4;
    RunWindow& main = runWindow();
    int result = 0;
    for (int s = 0; s < 3 && result == 0; ++s) {
        if (!Measured(s))
            continue;
        hasDecays_[static_cast<size_t>(s)] = {false, false};
        // Once per sample is enough here, because its points follow one another without a change
        // of sample.
        result = startSample(s);
        // A failed start skips this loop through the result test. For a response the loop repeats
        // the start wavelength largestK_ + 1 times.
        for (int k = 0; k <= sampleLastIndex(s) && result == 0; ++k) {
            result = measurePoint(s, k);
            autosave(s, result);
        }
    }
    main.EndMeasurement();
    freeEmptyContainers();
    return result == 0 ? 0 : 4;
}

} // namespace vexa
