#include "acquisition/DecayAcquisition.h"

#include "platform/Clock.h"
#include "hardware/ControllerLibrary.h"
#include "core/LampSettings.h"
#include "cardlib/LifetimeRecords.h"
#include "acquisition/MeasurementAbort.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/TLTStatusForm.h"
#include "hardware/TLifetimeDLL.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"
#include "platform/UiService.h"
#include "acquisition/tStatusUpdate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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
bool traceEmpty(TPlot2dLifetimeDlg* window, int trace)
{
    const TPlotData* t = window ? window->GetTrace(trace) : nullptr;
    return !t || t->Count == 0;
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

void bringToFront(QWidget* w)
{
    if (w)
        w->raise();
}

void showTransferError()
{
    messageBox("Error transferring data from card.\nAborting measurement.", "Lifetime Card Error",
               MsgIcon::Error);
}

// The scan's data := the run's sum, and its y range from it.
void storeCounts(TTimeScan& scan, const std::vector<float>& work)
{
    std::copy(work.begin(), work.end(), scan.Data().begin());
    scan.UpdateYRange();
}

void storeAcqTime(TTimeScan& scan, TLifetimeDLL& card)
{
    TLifetimeAcqStatus status{};
    if (card.GetAcqStatus(&status) == 0)
        scan.SetAcqTime(status.ElapsedSeconds);
}

// The sweep path of the microsecond lamp: the card counts lamp sweeps, read
// every quarter of the lamp frequency.
struct SweepRun {
    TTimeScan& scan;
    TLifetimeDLL& card;
    TusLamp& lamp;
    tStatusUpdate& updater;
    TPlot2dLifetimeDlg* window;
    int trace;
    std::vector<float>& work;
    std::vector<uint32_t>& page;
    PageTable& table;
    bool& first;
    bool& transferError;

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
        card.MCSLoadOffset();
        const uint32_t startMs = timeGetTime();
        uint32_t lastSweepMs = startMs;
        do {
            if (card.MCSCheckEndOfSweep() != 0) {
                const uint32_t sweeps = ++updater.Sweeps;
                if (readEvery == 0 || sweeps % readEvery == 0) {
                    if (card.GetData(table.data()) != 0) {
                        transferError = true;
                    } else {
                        // The line is drawn whole until a block has reached it.
                        AddCardCounts(scan, work, page, first, trace, window);
                        first = false;
                    }
                    updater.ShowCardStatus();
                }
                if (sweepStop && sweeps >= setup.StopValue) {
                    card.StopAcquisition();
                    break;
                }
                card.MCSLoadOffset();
                lastSweepMs = timeGetTime();
            } else {
                const uint32_t now = timeGetTime();
                const uint32_t sinceSweep = now - lastSweepMs;
                if (sinceSweep > 25000 && sinceSweep > 2 * sweepMs) {
                    card.StopAcquisition();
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
        } while (card.CheckAcquiring() != 0 && !abortRequested());
        if (abortRequested())
            result = AcquisitionStopped;
        card.StopAcquisition();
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

// Polls the histogram until the card stops or the run ends early.
int histogramLoop(TTimeScan& scan, TLifetimeDLL& card, TPlot2dLifetimeDlg* window, int trace,
                  std::vector<float>& work, std::vector<uint32_t>& page, PageTable& table,
                  bool& first, bool& transferError)
{
    int result = AcquisitionDone;
    while (card.CheckAcquiring() != 0 && result == AcquisitionDone) {
        if (card.GetData(table.data()) != 0) {
            showTransferError();
            result = AcquisitionStopped;
            transferError = true;
        } else {
            pump();
            if (abortRequested())
                result = ::ConfirmStopMeasurement();
        }
        if (result != AcquisitionDone) {
            card.StopAcquisition();
            break;
        }
        AddCardCounts(scan, work, page, first, trace, window);
        first = false;
    }
    return result;
}

} // namespace

TLTStatusForm*& currentStatusForm()
{
    static TLTStatusForm* form = nullptr;
    return form;
}

int AddCardCounts(const TTimeScan& scan, std::vector<float>& work, const std::vector<uint32_t>& page,
                  bool firstBlock, int trace, TPlot2dLifetimeDlg* window)
{
    const FloatArray& data = scan.Data();
    const size_t n = std::min({work.size(), page.size(), data.size()});
    for (size_t i = 0; i < n; ++i)
        work[i] = static_cast<float>(page[i]) + data[i];
    const int count = static_cast<int>(n);
    return firstBlock ? AddLifetimeLine(window, trace, work.data(), count)
                      : ReplaceLifetimeLine(window, trace, work.data(), count);
}

int Acquire(TTimeScan& scan, TLifetimeDLL* card, TPlot2dLifetimeDlg* window, int trace,
            TBaseLamp* lamp, bool keepCounts)
{
    if (!card || !prepareData(scan, keepCounts))
        return AcquisitionHardwareError;
    const size_t n = static_cast<size_t>(scan.GetPointCount());
    // The run's sum starts from the counts the scan holds, so that a run
    // ended before its first block keeps them.
    std::vector<float> work(scan.Data().begin(), scan.Data().end());
    std::vector<uint32_t> page(n);
    PageTable table{};
    table[0] = page.data();

    auto updater = std::make_unique<tStatusUpdate>(&scan, *card, lamp);
    currentStatusUpdate() = updater.get();
    scan.BeginRun();
    runInstrument().ShowCountPanel(0);
    bool first = traceEmpty(window, trace);
    TLTStatusForm* status = currentStatusForm();
    bringToFront(window);
    bringToFront(status);
    if (status)
        status->NextScan();
    if (window)
        window->update();
    pump();

    TusLamp* us = microsecondLamp(lamp);
    int result = startLamp(lamp);
    if (result == AcquisitionDone) {
        statusDisplay().setText(OperationPanel, "  Acquiring data...");
        card->StartAcquisition();
        bool transferError = false;
        if (us && card->MCSLoadOffset && card->MCSCheckEndOfSweep) {
            SweepRun sweep{scan, *card, *us, *updater, window, trace, work, page, table, first,
                           transferError};
            result = sweep.run();
        } else {
            result = histogramLoop(scan, *card, window, trace, work, page, table, first, transferError);
            card->StopAcquisition();
            updater->SetEnabled(false);
            updater->ShowCardStatus();
        }
        if (!transferError && card->GetData(table.data()) == 0)
            AddCardCounts(scan, work, page, first, trace, window);
        storeCounts(scan, work);
        if (window) {
            window->ResetXRange();
            window->update();
            window->ClearLiveMode();
        }
    }

    if (result < AcquisitionAbortedBeforeStart && us)
        us->SwitchOff();
    if (window)
        window->RefreshMenus();
    if (result != AcquisitionDone && status)
        status->ClearStatus();
    scan.EndRun();
    updater.reset();
    storeAcqTime(scan, *card);
    return result;
}

int RunMcaAcquisition(TLifetimeDLL* card, TPlot2dLifetimeDlg* windowA, TPlot2dLifetimeDlg* windowB,
                      TTimeScan* scanA, TTimeScan* scanB, int traceA, int traceB, TBaseLamp* lamp,
                      bool keepCounts)
{
    if (!card)
        return AcquisitionHardwareError;
    for (TTimeScan* s : {scanA, scanB})
        if (s && !prepareData(*s, keepCounts))
            return AcquisitionHardwareError;

    auto updater = std::make_unique<tStatusUpdate>(nullptr, *card, lamp);
    currentStatusUpdate() = updater.get();
    if (scanB)
        scanB->BeginRun();
    if (scanA)
        scanA->BeginRun();
    runInstrument().ShowCountPanel(0);

    struct Channel {
        TTimeScan* scan;
        TPlot2dLifetimeDlg* window;
        int trace;
        std::vector<float> work;
        bool first;
    };
    std::array<Channel, 2> channels{{{scanA, windowA, traceA, {}, true},
                                     {scanB, windowB, traceB, {}, true}}};
    size_t n = 0;
    for (Channel& c : channels) {
        if (!c.scan)
            continue;
        n = std::max(n, c.scan->Data().size());
        c.work.assign(c.scan->Data().begin(), c.scan->Data().end());
        c.first = traceEmpty(c.window, c.trace);
    }
    std::array<std::vector<uint32_t>, 2> pages{std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
    PageTable table{};
    table[0] = pages[0].data();
    table[1] = pages[1].data();
    auto sumBlocks = [&] {
        for (size_t i = 0; i < channels.size(); ++i) {
            Channel& c = channels[i];
            if (c.scan)
                AddCardCounts(*c.scan, c.work, pages[i], c.first, c.trace, c.window);
            c.first = false;
        }
    };

    bringToFront(windowA);
    bringToFront(windowB);
    pump();
    TLTStatusForm* status = currentStatusForm();
    bringToFront(status);
    if (status)
        status->NextScan();

    int result = startLamp(lamp);
    if (result == AcquisitionDone) {
        // Every way out of the run leaves the windows' live mode.
        struct LiveModeOff {
            TPlot2dLifetimeDlg* a;
            TPlot2dLifetimeDlg* b;
            ~LiveModeOff()
            {
                for (TPlot2dLifetimeDlg* w : {a, b})
                    if (w)
                        w->ClearLiveMode();
            }
        } liveOff{windowA, windowB};

        statusDisplay().setText(OperationPanel, "  Acquiring MCA data...");
        card->StartAcquisition();
        while (card->CheckAcquiring() != 0 && result == AcquisitionDone) {
            const bool transferError = card->GetData(table.data()) != 0;
            pump();
            if (abortRequested())
                result = ::ConfirmStopMeasurement();
            // No carries on; the failed block is not summed.
            if (transferError && result == AcquisitionDone)
                result = ::ConfirmStopMeasurement();
            if (result != AcquisitionDone) {
                card->StopAcquisition();
                break;
            }
            if (!transferError)
                sumBlocks();
        }
        updater->SetEnabled(false);
        updater->ShowCardStatus();
        const bool transferError = card->GetData(table.data()) != 0;
        if (transferError && result == AcquisitionDone)
            result = ::ConfirmStopMeasurement();
        if (result == AcquisitionDone && !transferError)
            sumBlocks();
        for (Channel& c : channels)
            if (c.scan)
                storeCounts(*c.scan, c.work);
        if (result != AcquisitionStopped) {
            for (TPlot2dLifetimeDlg* w : {windowA, windowB}) {
                if (w) {
                    w->ResetXRange();
                    w->update();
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
        storeAcqTime(*c->scan, *card);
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
