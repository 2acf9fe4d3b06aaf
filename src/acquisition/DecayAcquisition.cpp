#include "acquisition/DecayAcquisition.h"

#include "acquisition/CardPort.h"
#include "acquisition/MeasurementAbort.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/tStatusUpdate.h"
#include "cardlib/LifetimeRecords.h"
#include "core/DecayPlot.h"
#include "core/LampSettings.h"
#include "core/NumberFormat.h"
#include "core/ScanRun.h"
#include "core/TTimeScan.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TDynamicDLL.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"
#include "platform/Clock.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

namespace vexa {

namespace {

using PageTable = std::array<uint32_t*, LIFETIME_PAGE_POINTERS>;

bool abortRequested()
{
    return statusDisplay().abortRequested();
}

void pump()
{
    statusDisplay().processMessages();
}

TusLamp* microsecondLamp(TBaseLamp* lamp)
{
    return dynamic_cast<TusLamp*>(lamp);
}

// The scan's data array holds PointCount values: a fresh zero array, or the
// array it had (cleared unless its counts are kept). False when the point
// count allows no array.
bool prepareData(TTimeScan& scan, bool keepCounts)
{
    if (scan.AllocateData() == -1)
        return false;
    FloatArray& data = scan.Data();
    if (!keepCounts)
        std::fill(data.begin(), data.end(), 0.0f);
    data.resize(static_cast<size_t>(scan.GetPointCount()));
    return true;
}

// The first block of a run draws the whole line; later blocks replace it.
bool traceEmpty(DecayPlot* window, const TTimeScan& scan)
{
    return !window || window->TracePoints(TraceOf(scan)) == 0;
}

// One read of every page; false after a failed transfer.
bool readHistograms(CardPort& card, PageTable& table)
{
    try {
        card.ReadHistograms(table.data());
        return true;
    } catch (const EDLLException&) {
        return false;
    }
}

// The most words a page of the card holds (a set-up has 64 to 4096
// channels): whatever its set-up at a read, the card writes no more than
// this into a page.
constexpr size_t CardPageWords = 4096;

// A page buffer holds everything the card may write into it, and at least
// the decay's points.
std::vector<uint32_t> pageBuffer(size_t points)
{
    return std::vector<uint32_t>(std::max(points, CardPageWords));
}

// The decays a run fills were made for the card's set-up of that time; the
// card's set-up now must still be that one, or its histograms are another
// time axis (the card set up again meanwhile, whatever the route). Empty
// when it is, else what the operator is told.
std::string setupMismatch(CardPort& card, const std::vector<const TTimeScan*>& scans)
{
    const TLifetimeSetupParams setup = card.SetupParams();
    for (const TTimeScan* scan : scans) {
        if (!scan)
            continue;
        const double step = scan->GetStep();
        const bool sameStep = std::fabs(double(setup.TimePerChannelNs) - step) <= 1e-4 * std::fabs(step);
        if (int64_t(setup.ChannelsPerPage) == scan->GetPointCount() && sameStep)
            continue;
        return Format("The card's set-up no longer matches the decay it fills:\n"
                      "the card is set to %u channels of %.4g ns, \"%s\" has %d channels of %.4g ns.\n\n"
                      "The decay was not measured. Stop the run and set the card up again before the next run.",
                      unsigned(setup.ChannelsPerPage), double(setup.TimePerChannelNs),
                      scan->GetDescription().c_str(), int(scan->GetPointCount()), step);
    }
    return {};
}

// A card set up for other decays: told, and the run goes no further.
bool refuseChangedSetup(CardPort& card, const std::vector<const TTimeScan*>& scans)
{
    const std::string told = setupMismatch(card, scans);
    if (told.empty())
        return false;
    messageBox(QString::fromLatin1(told.c_str()), "Lifetime Card Error", MsgIcon::Error);
    return true;
}

// Lamp start and the last abort chance before the card starts: 0, 9 or 10.
int startLamp(TBaseLamp* lamp)
{
    bool failed = false;
    if (TusLamp* us = microsecondLamp(lamp))
        failed = us->SwitchOn() != 0;
    if (abortRequested())
        return AcquisitionAbortedBeforeStart;
    return failed ? AcquisitionHardwareError : AcquisitionDone;
}

template <class Window>
void bringToFront(Window* w)
{
    if (w)
        w->BringToFront();
}

// Unless the card library has told the run's fault already (a transfer
// time-out says so itself, with what the decay holds).
void showTransferError()
{
    if (instrumentFaultToShow(FaultSource::Card))
        messageBox(QString::fromLatin1(
                       withFaultOutcome("Error transferring data from card.\nAborting measurement.").c_str()),
                   "Lifetime Card Error", MsgIcon::Error);
}

// What a run's decays hold when a fault ends it: their sums so far (the
// counts they held before, and those of the blocks read), which the run
// stores.
std::string heldCounts(const std::vector<const std::vector<float>*>& sums)
{
    std::vector<double> totals;
    for (const std::vector<float>* sum : sums)
        if (sum)
            totals.push_back(std::accumulate(sum->begin(), sum->end(), 0.0));
    const bool one = totals.size() == 1;
    if (std::all_of(totals.begin(), totals.end(), [](double t) { return t == 0; }))
        return one ? "The decay holds no counts." : "The decays hold no counts.";
    std::string text = one ? "The decay holds " : "The decays hold ";
    for (size_t i = 0; i < totals.size(); ++i) {
        if (i > 0)
            text += i + 1 == totals.size() ? " and " : ", ";
        text += std::to_string(static_cast<long long>(std::llround(totals[i])));
    }
    return text + " counts.";
}

// The scan's data := the run's sum, and its y range from it.
void storeCounts(TTimeScan& scan, const std::vector<float>& work)
{
    std::copy(work.begin(), work.end(), scan.Data().begin());
    scan.UpdateYRange();
}

// The run's length as the card measured it; kept as it was when the card
// cannot tell.
// A run that adds to the counts a scan holds adds its time to theirs
// (`earlier`, 0 for a fresh run); a card that never started adds nothing
// (its status still tells the run before).
// The decay's acquisition time: `earlier` and what the card has counted
// since it started (nothing when it did not start, or cannot tell).
float acqTimeSoFar(CardPort& card, float earlier, bool started)
{
    if (!started)
        return earlier;
    try {
        return earlier + card.AcqStatus().ElapsedSeconds;
    } catch (const EDLLException&) {
        return earlier;
    }
}

void storeAcqTime(TTimeScan& scan, CardPort& card, float earlier, bool started)
{
    scan.SetAcqTime(acqTimeSoFar(card, earlier, started));
}

// The sweep path of the microsecond lamp: the card counts lamp sweeps, read
// every quarter of the lamp frequency.
struct SweepRun {
    TTimeScan& scan;
    CardPort& card;
    TusLamp& lamp;
    tStatusUpdate& updater;
    DecayPlot* window;
    std::vector<float>& work;
    std::vector<uint32_t>& page;
    PageTable& table;
    bool& first;
    bool& transferError;
    MeasuringDecay& measuring;

    int run()
    {
        updater.SetInterval(1500);
        updater.ShowCardStatus();
        updater.Sweeps = 0;
        const float frequencyHz = lamp.GetFrequency();
        const uint32_t readEvery =
            frequencyHz > 0 ? static_cast<uint32_t>(std::nearbyint(frequencyHz)) / 4 : 0;
        const double sweepMs = double(scan.GetPointCount()) * scan.GetStep() * 1e-6;
        const TLifetimeSetupParams& setup = scan.GetCardSetup();
        const bool sweepStop =
            std::strncmp(setup.StopCondition, "Sweeps", sizeof setup.StopCondition) == 0;
        int result = AcquisitionDone;
        card.LoadSweepOffset();
        const uint32_t startMs = timeGetTime();
        uint32_t lastSweepMs = startMs;
        do {
            if (card.SweepEnded()) {
                const uint32_t sweeps = ++updater.Sweeps;
                if (readEvery == 0 || sweeps % readEvery == 0) {
                    if (!readHistograms(card, table)) {
                        transferError = true;
                    } else {
                        // The line is drawn whole until a block has reached it.
                        AddCardCounts(scan, work, page, first, window);
                        first = false;
                        measuring.BlockSummed();
                    }
                    updater.ShowCardStatus();
                }
                if (sweepStop && sweeps >= setup.StopValue) {
                    card.Stop();
                    break;
                }
                card.LoadSweepOffset();
                lastSweepMs = timeGetTime();
            } else {
                const uint32_t now = timeGetTime();
                const uint32_t sinceSweep = now - lastSweepMs;
                if (sinceSweep > 25000 && sinceSweep > 2 * sweepMs) {
                    card.Stop();
                    messageBox("MCS Trigger Time-out", "MCS Error", MsgIcon::Error);
                    result = AcquisitionStopped;
                    break;
                }
                if (updater.Sweeps == 11 && frequencyHz > 0 && now - startMs < 6000 / frequencyHz) {
                    messageBox("Triggers coming in faster than uF Lamp frequency\n\n(On Norland card, "
                               "MCS Trigger Box may not be fitted)",
                               "MCS Error", MsgIcon::Error);
                    result = AcquisitionStopped;
                    break;
                }
            }
            pump();
        } while (card.Acquiring() && !abortRequested());
        if (abortRequested())
            result = AcquisitionStopped;
        card.Stop();
        updater.SetInterval(1000);
        updater.SetEnabled(false);
        updater.ShowCardStatus();
        settle(frequencyHz);
        return result;
    }

    // Lets the last sweep end before the final read.
    void settle(float frequencyHz) const
    {
        const double lengthNs = double(scan.GetPointCount()) * scan.GetStep();
        double ms = lengthNs * 1e-6;
        if (frequencyHz > 5)
            ms = 1000.0 / frequencyHz + lengthNs * 2e-6 + 1;
        else if (frequencyHz > 0)
            ms += 10.0 / frequencyHz;
        const uint32_t startMs = timeGetTime();
        while (double(timeGetTime() - startMs) < ms && !abortRequested())
            pump();
    }
};

// "Stop measurement ?" with the status updater held: the box's own message
// loop would run its readings, and one that waits for a silent controller
// would put a time-out box behind the question while the card counts on.
int confirmStop(tStatusUpdate& updater)
{
    const bool wasEnabled = updater.Enabled();
    updater.SetEnabled(false);
    const int result = ::ConfirmStopMeasurement();
    if (result == AcquisitionDone && wasEnabled)
        updater.SetEnabled(true);
    return result;
}

// Polls the histogram until the card stops or the run ends early.
int histogramLoop(TTimeScan& scan, CardPort& card, tStatusUpdate& updater, DecayPlot* window,
                  std::vector<float>& work, std::vector<uint32_t>& page, PageTable& table, bool& first,
                  bool& transferError, MeasuringDecay& measuring)
{
    int result = AcquisitionDone;
    while (card.Acquiring() && result == AcquisitionDone) {
        if (!readHistograms(card, table)) {
            showTransferError();
            result = AcquisitionStopped;
            transferError = true;
        } else {
            pump();
            if (abortRequested())
                result = confirmStop(updater);
        }
        if (result != AcquisitionDone) {
            card.Stop();
            break;
        }
        AddCardCounts(scan, work, page, first, window);
        first = false;
        measuring.BlockSummed();
    }
    return result;
}

// Every way out of a run leaves the windows' live mode, also when a card
// call raises.
struct LiveModeOff {
    DecayPlot* a;
    DecayPlot* b;
    ~LiveModeOff()
    {
        for (DecayPlot* w : {a, b})
            if (w)
                w->ClearLiveMode();
    }
};

} // namespace

StatusWindow*& currentStatusForm()
{
    static StatusWindow* form = nullptr;
    return form;
}

int AddCardCounts(const TTimeScan& scan, std::vector<float>& work, const std::vector<uint32_t>& page,
                  bool firstBlock, DecayPlot* window)
{
    const FloatArray& data = scan.Data();
    const size_t n = std::min({work.size(), page.size(), data.size()});
    for (size_t i = 0; i < n; ++i)
        work[i] = static_cast<float>(page[i]) + data[i];
    const int count = static_cast<int>(n);
    const int trace = TraceOf(scan);
    if (window && trace >= 0) {
        if (firstBlock)
            window->AddLifetimeLine(trace, work.data(), count);
        else
            window->ReplaceLifetimeLine(trace, work.data(), count);
    }
    return 0;
}

int Acquire(TTimeScan& scan, CardPort* card, DecayPlot* window, TBaseLamp* lamp, bool keepCounts)
{
    if (!card || !prepareData(scan, keepCounts))
        return AcquisitionHardwareError;
    const float earlierTime = keepCounts ? scan.GetAcqTime() : 0.0f;
    // The status updater reads the lamp every second: a failing controller
    // is told once a run, not once a second.
    InstrumentFaultScope faults;
    const size_t n = static_cast<size_t>(scan.GetPointCount());
    // The run's sum starts from the counts the scan holds, so that a run
    // ended before its first block keeps them.
    std::vector<float> work(scan.Data().begin(), scan.Data().end());
    std::vector<uint32_t> page = pageBuffer(n);
    PageTable table{};
    table[0] = page.data();
    FaultOutcome outcome([&work] { return heldCounts({&work}); });
    // While the run counts, the copies of a run that copies while it
    // measures hold the decay as a stop would keep it.
    bool started = false;
    MeasuringDecay measuring(scan, work, [&] { return acqTimeSoFar(*card, earlierTime, started); });

    auto updater = std::make_unique<tStatusUpdate>(&scan, *card, lamp);
    currentStatusUpdate() = updater.get();
    scan.BeginRun();
    runInstrument().ShowCountPanel(0);
    bool first = traceEmpty(window, scan);
    StatusWindow* status = currentStatusForm();
    bringToFront(window);
    bringToFront(status);
    if (status)
        status->NextScan();
    if (window)
        window->Invalidate();
    pump();

    TusLamp* us = microsecondLamp(lamp);
    // The end of every run; a card call that raised ends it as stopped.
    auto finish = [&](int result) {
        if (result < AcquisitionAbortedBeforeStart && us)
            us->SwitchOff();
        if (window)
            window->RefreshMenus();
        if (result != AcquisitionDone && status)
            status->ClearStatus();
        scan.EndRun();
        updater.reset();
    };
    int result = startLamp(lamp);
    if (result == AcquisitionDone) {
        try {
            if (refuseChangedSetup(*card, {&scan})) {
                if (us)
                    us->SwitchOff();
                if (window)
                    window->ClearLiveMode();
                result = AcquisitionHardwareError;
            }
        } catch (...) {
            finish(AcquisitionStopped);
            throw;
        }
    }
    if (result == AcquisitionDone) {
        try {
            LiveModeOff liveOff{window, nullptr};
            statusDisplay().setText(OperationPanel, "  Acquiring data...");
            card->Start();
            started = true;
            bool transferError = false;
            if (us && card->CountsSweeps()) {
                SweepRun sweep{scan, *card, *us, *updater, window, work, page, table, first, transferError,
                               measuring};
                result = sweep.run();
            } else {
                result = histogramLoop(scan, *card, *updater, window, work, page, table, first,
                                       transferError, measuring);
                card->Stop();
                updater->SetEnabled(false);
                updater->ShowCardStatus();
            }
            if (!transferError && readHistograms(*card, table))
                AddCardCounts(scan, work, page, first, window);
            storeCounts(scan, work);
            if (window) {
                window->ResetXRange();
                window->Invalidate();
            }
        } catch (...) {
            finish(AcquisitionStopped);
            throw;
        }
    }
    finish(result);
    storeAcqTime(scan, *card, earlierTime, started);
    return result;
}

int RunMcaAcquisition(CardPort* card, DecayPlot* windowA, DecayPlot* windowB, TTimeScan* scanA,
                      TTimeScan* scanB, TBaseLamp* lamp, bool keepCounts)
{
    if (!card)
        return AcquisitionHardwareError;
    for (TTimeScan* s : {scanA, scanB})
        if (s && !prepareData(*s, keepCounts))
            return AcquisitionHardwareError;
    InstrumentFaultScope faults; // as in Acquire

    auto updater = std::make_unique<tStatusUpdate>(nullptr, *card, lamp);
    currentStatusUpdate() = updater.get();
    if (scanB)
        scanB->BeginRun();
    if (scanA)
        scanA->BeginRun();
    runInstrument().ShowCountPanel(0);

    struct Channel {
        TTimeScan* scan;
        DecayPlot* window;
        std::vector<float> work;
        bool first;
        float earlierTime;
    };
    const auto earlier = [keepCounts](const TTimeScan* s) { return s && keepCounts ? s->GetAcqTime() : 0.0f; };
    std::array<Channel, 2> channels{{{scanA, windowA, {}, true, earlier(scanA)},
                                     {scanB, windowB, {}, true, earlier(scanB)}}};
    size_t n = 0;
    for (Channel& c : channels) {
        if (!c.scan)
            continue;
        n = std::max(n, c.scan->Data().size());
        c.work.assign(c.scan->Data().begin(), c.scan->Data().end());
        c.first = traceEmpty(c.window, *c.scan);
    }
    FaultOutcome outcome([&channels] {
        return heldCounts({channels[0].scan ? &channels[0].work : nullptr,
                           channels[1].scan ? &channels[1].work : nullptr});
    });
    // As in Acquire, for each decay.
    bool started = false;
    std::array<std::unique_ptr<MeasuringDecay>, 2> measuring;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].scan)
            measuring[i] = std::make_unique<MeasuringDecay>(
                *channels[i].scan, channels[i].work,
                [&, earlier = channels[i].earlierTime] { return acqTimeSoFar(*card, earlier, started); });
    std::array<std::vector<uint32_t>, 2> pages{pageBuffer(n), pageBuffer(n)};
    PageTable table{};
    table[0] = pages[0].data();
    table[1] = pages[1].data();
    auto sumBlocks = [&] {
        for (size_t i = 0; i < channels.size(); ++i) {
            Channel& c = channels[i];
            if (c.scan)
                AddCardCounts(*c.scan, c.work, pages[i], c.first, c.window);
            c.first = false;
        }
        for (auto& decay : measuring)
            if (decay)
                decay->BlockSummed();
    };

    bringToFront(windowA);
    bringToFront(windowB);
    pump();
    StatusWindow* status = currentStatusForm();
    bringToFront(status);
    if (status)
        status->NextScan();

    int result = startLamp(lamp);
    if (result == AcquisitionDone && refuseChangedSetup(*card, {scanA, scanB})) {
        if (TusLamp* us = microsecondLamp(lamp))
            us->SwitchOff();
        result = AcquisitionHardwareError;
    }
    if (result == AcquisitionDone) {
        LiveModeOff liveOff{windowA, windowB};
        statusDisplay().setText(OperationPanel, "  Acquiring MCA data...");
        card->Start();
        started = true;
        while (card->Acquiring() && result == AcquisitionDone) {
            const bool transferError = !readHistograms(*card, table);
            pump();
            if (abortRequested())
                result = confirmStop(*updater);
            // No carries on; the failed block is not summed.
            if (transferError && result == AcquisitionDone)
                result = confirmStop(*updater);
            if (result != AcquisitionDone)
                break;
            if (!transferError)
                sumBlocks();
        }
        // Also a run that ended on its preset: the card library stores the
        // run's time only when told to stop.
        card->Stop();
        updater->SetEnabled(false);
        updater->ShowCardStatus();
        // The card keeps its histogram after the stop: this read holds every
        // count of the run, also those since the last block and those taken
        // while the stop question was open.
        const bool transferError = !readHistograms(*card, table);
        if (transferError && result == AcquisitionDone)
            result = ::ConfirmStopMeasurement();
        if (!transferError)
            sumBlocks();
        for (Channel& c : channels)
            if (c.scan)
                storeCounts(*c.scan, c.work);
        if (result != AcquisitionStopped) {
            for (DecayPlot* w : {windowA, windowB}) {
                if (w) {
                    w->ResetXRange();
                    w->Invalidate();
                }
            }
        }
    }

    if (result < AcquisitionAbortedBeforeStart)
        if (TusLamp* us = microsecondLamp(lamp))
            us->SwitchOff();
    if (result != AcquisitionDone && status)
        status->ClearStatus();
    for (Channel* c : {&channels[1], &channels[0]}) {
        if (!c->scan)
            continue;
        if (c->window) {
            c->window->ClearLiveMode();
            c->window->RefreshMenus();
        }
        c->scan->EndRun();
        storeAcqTime(*c->scan, *card, c->earlierTime, started);
    }
    updater.reset();
    return result;
}

int SetLampProperties(TTimeScan& scan, const TBaseLamp& lamp)
{
    const char* const tag = "SetLampProperties";
    if (scan.WaitControllerFree(tag) != 0)
        return AcquisitionStopped;
    controller().VorbSetBusy(tag);
    scan.SetSourceName(lamp.Name);
    uint8_t kind = LampUnknown;
    if (dynamic_cast<const TnFLamp*>(&lamp))
        kind = LampNanosecond;
    else if (dynamic_cast<const TusLamp*>(&lamp))
        kind = LampMicrosecond;
    TLampSettingsBlock block = scan.GetLampBlock();
    FillLampSettingsBlock(block, kind, scan.GetIrisSetting());
    scan.SetLampBlock(kind, block);
    controller().VorbClearBusy(tag);
    return AcquisitionDone;
}

} // namespace vexa
