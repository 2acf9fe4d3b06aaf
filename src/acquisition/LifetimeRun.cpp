/*
 * Drives a lifetime measurement from the light-path question to the last decay. Run hands control
 * to the derived class's interleaved or sequential order, which can come back through RunCycles or
 * RunSamples with a callback that does the measuring. A non-zero result from a wait or a callback
 * ends the loops and travels up unchanged. The wait between cycles processes events itself, so the
 * operator's clicks, dialogs and window closings run inside it. Response copies are inserted as a
 * separate step once the decays and responses are in their containers.
 */
#include "acquisition/LifetimeRun.h"

#include "acquisition/RunAutosave.h"
#include "acquisition/RunContainer.h"

#include "acquisition/ConfirmStopMeasurement.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "core/TMeasurement.h"
#include "hardware/TSigRateParams.h"
#include "platform/Clock.h"
#include "plots/MainWindowPort.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "platform/RunScope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vexa {

namespace {

bool containsText(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

} // namespace

// Channel 2, number 3, a response with suffix gives "IR3 Em2" for an empty text. With the text
// "Dye" it gives "IR Dye Em2": the number is then left out. insertResponseCopies later pairs scans
// by the Em1 or Em2 in these names.
std::string lifetimeScanName(int channel, int number, bool response, bool withSuffix, const std::string& text)
{
    std::string name;
    if (text.empty()) {
        name = response ? "IR" : "Decay";
        if (number > 0)
            name += std::to_string(number);
    } else {
        name = (response ? "IR " : "") + text;
    }
    if (withSuffix && (channel == 1 || channel == 2))
        name += channel == 1 ? " Em1" : " Em2";
    return name;
}

void tileChannelWindows(PlotWindow* a, PlotWindow* b)
{
    auto* wa = dynamic_cast<TPlot2DDlg*>(a);
    auto* wb = dynamic_cast<TPlot2DDlg*>(b);
    // A null window casts to null as well, so a run with one window, or with the same window for
    // both channels, leaves the layout alone.
    if (!wa || !wb || wa == wb)
        return;
    const QRect area = wa->mainWindow().ClientArea();
    PlaceChildWindow(wa, 1, area);
    PlaceChildWindow(wb, 2, area);
}

void insertResponseCopies(const LifetimeRunSetup& setup, const std::array<bool, 3>& measured,
                          const std::array<bool, 3>& response, const std::array<TMeasContainer*, 3>& first,
                          const std::array<TMeasContainer*, 3>& second)
{
    // The second channel of a mode 2 sample lies in the second container. Otherwise the first is
    // taken, or the second where there is no first, as for a sample measured on one arm whose
    // container was passed there. The answer may be null.
    auto containerOf = [&](int s, int c) -> TMeasContainer* {
        const auto i = static_cast<size_t>(s);
        if ((setup.Sample(s).Mode == 2 && c == 1) || !first[i])
            return second[i];
        return first[i];
    };
    auto channels = [&](int s) { return setup.Sample(s).Mode == 2 ? 2 : 1; };
    for (int d = 0; d < 3; ++d) {
        if (!measured[static_cast<size_t>(d)] || response[static_cast<size_t>(d)])
            continue;
        for (int dc = 0; dc < channels(d); ++dc) {
            TMeasContainer* decays = containerOf(d, dc);
            if (!decays)
                continue;
            const int before = decays->ScanCount();
            // Descending on purpose: each copy goes directly behind its decay and pushes earlier
            // copies back. With responses at positions 0 and 2, the copy from 2 goes in first and
            // the one from 0 then lands before it, so the copies end in position order.
            for (int r = 2; r >= 0; --r) {
                if (!measured[static_cast<size_t>(r)] || !response[static_cast<size_t>(r)])
                    continue;
                for (int rc = 0; rc < channels(r); ++rc) {
                    TMeasContainer* responses = containerOf(r, rc);
                    if (!responses)
                        continue;
                    // Null when the container has no such window; the copies are still inserted
                    // and only the reload is left out.
                    auto* window = dynamic_cast<TPlot2DDlg*>(decays->GetPlotWindow());
                    if (vexa::DecayPlot* plot = vexa::decayPlotOf(decays->GetPlotWindow()))
                        plot->BringToFront();
                    // Backwards, because an insertion at k + 1 shifts only scans already visited.
                    // Going forwards, the loop would meet the copy it had just inserted and the
                    // count taken at the start would be out of date.
                    for (int k = decays->ScanCount() - 1; k >= 0; --k) {
                        const TMeasurement& decay = decays->GetScan(k);
                        // Copies inserted by an earlier pass of the response loops sit in this
                        // container too and must not receive responses themselves.
                        if (containsText(decay.GetTypeName(), "Instrument Response Time Scan"))
                            continue;
                        // Numbers count from 1 and the container from 0: decay 3 takes the
                        // response at index 2. A decay without a number, or with one beyond the
                        // responses measured, gets no copy.
                        const int n = setup.ParseScanNumber(decay, d);
                        if (n < 1 || responses->ScanCount() < n)
                            continue;
                        const TMeasurement& response = responses->GetScan(n - 1);
                        // The number alone does not tell the emission arms apart, so both
                        // descriptions must name the same one, in upper or lower case. "Decay3
                        // Em1" takes "IR3 Em1" but not "IR3 Em2", and a description that names
                        // neither arm gets nothing.
                        const std::string a = upper(decay.GetDescription());
                        const std::string b = upper(response.GetDescription());
                        if (!((containsText(a, "EM1") && containsText(b, "EM1"))
                              || (containsText(a, "EM2") && containsText(b, "EM2"))))
                            continue;
                        // A copy of the response's own class, so that it is
                        // written as its type code is read back.
                        std::unique_ptr<TMeasurement> copy = response.NewInstance();
                        response.AssignTo(*copy);
                        decays->InsertScan(k + 1, std::move(copy));
                    }
                    if (window)
                        window->ReloadTraces();
                }
            }
            // The autosave copy holds what the window now shows.
            if (decays->ScanCount() != before)
                AutosaveRunContainer(*decays, false);
        }
    }
}

int waitCycleDelay(TLTStatusForm& status, float delayMin)
{
    RunWindow& main = runWindow();
    // Minutes to milliseconds: 0.5 gives 30000.
    const uint32_t waitMs = static_cast<uint32_t>(std::lround(double(delayMin) * 60000.0));
    const uint32_t start = timeGetTime();
    int shownSeconds = -1;
    // Told while the wait lasts, and gone with it: a run may end here (a
    // stop, a closed window) with no decay after it to take the panel over.
    if (waitMs > 0)
        main.SetCaption("OperationPanel", "  Waiting to acquire MCA data...");
    main.BeginMeasurement();
    // The countdown, once a second; false once the wait is over.
    auto countDown = [&] {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512 ms. Comparing against an end time instead would fail there.
        const uint32_t elapsed = timeGetTime() - start;
        if (elapsed >= waitMs)
            return false;
        // Rounded up, so 29001 to 30000 ms left show as 30 and the last millisecond still shows 1.
        // The loop and the timer share shownSeconds, so a second already shown is not sent again.
        const int seconds = static_cast<int>((waitMs - elapsed + 999) / 1000);
        if (seconds != shownSeconds) {
            shownSeconds = seconds;
            status.ShowWaitTime(static_cast<float>(seconds));
        }
        return true;
    };
    // A modal dialog the operator opened in the wait (a processing command
    // of a plot window) holds this loop in its own: the countdown goes on
    // under it, and once it has run out the panel says what the next cycle
    // waits for.
    QTimer underDialog;
    underDialog.setInterval(250);
    QObject::connect(&underDialog, &QTimer::timeout, [&] {
        // Without a modal dialog the loop below does the countdown. With one, countDown updates
        // the display and the tick ends there while time is left.
        if (!QApplication::activeModalWidget() || countDown())
            return;
        status.ShowWaitTime(0);
        main.SetCaption("OperationPanel", "  Waiting for the open dialog to close...");
    });
    if (waitMs > 0)
        underDialog.start();
    int result = 0;
    while (result == 0) {
        // A zero delay ends here on the first pass, before events are processed or an abort is
        // looked at.
        if (!countDown())
            break;
        vexa::RunScope::pumping();
        // The abort request and the dialogs arrive through these events. A modal dialog does not
        // return from this call until it closes, which is what holds back the next cycle.
        QCoreApplication::processEvents();
        // A zero answer resumes the wait. The start time is not moved, so the time spent on the
        // question counts as waiting.
        if (main.AbortRequested())
            result = ConfirmStopMeasurement([&main] { main.BeginMeasurement(); });
    }
    underDialog.stop();
    if (waitMs > 0)
        main.SetCaption("OperationPanel", " ");
    // Only a stopped wait ends the measurement here; after a full wait the caller goes on with it
    // still begun.
    if (result != 0) {
        status.ClearStatus();
        main.EndMeasurement();
    }
    return result;
}

int runCycles(TLTStatusForm& status, int cycles, float delayMin, const std::function<int(int)>& cycle)
{
    RunWindow& main = runWindow();
    int result = 0;
    for (int c = 1; c <= cycles && result == 0; ++c) {
        main.BeginMeasurement();
        // Three cycles have two waits: none before the first and none after the last.
        if (c > 1)
            result = waitCycleDelay(status, delayMin);
        if (result != 0)
            break;
        status.ShowCycle(c, cycles);
        result = cycle(c);
    }
    // Reached on each way out, also after a stopped wait that has already ended the measurement,
    // and when cycles is 0, which answers 0.
    main.EndMeasurement();
    return result;
}

int runSamples(TLTStatusForm& status, const std::array<bool, 3>& measured, float delayMin,
               const std::function<int(int)>& repeatsOf, const std::function<int(int, int)>& measure)
{
    RunWindow& main = runWindow();
    // The wait belongs to the cycle, whichever position opens it.
    int waiter = -1;
    // Takes the first measured position: {false, true, true} gives 1. It stays -1 when none is
    // measured, and the loop below then does nothing and answers 0.
    for (int s = 0; s < 3 && waiter < 0; ++s)
        if (measured[static_cast<size_t>(s)])
            waiter = s;
    int result = 0;
    for (int s = 0; s < 3 && result == 0; ++s) {
        if (!measured[static_cast<size_t>(s)])
            continue;
        // Asked once, before the sample's first repeat; an answer of 0 passes the sample over.
        const int repeats = repeatsOf(s);
        for (int r = 1; r <= repeats && result == 0; ++r) {
            main.BeginMeasurement();
            // With positions 0 and 1 measured, the repeats of 0 are spaced by the delay and those
            // of 1 follow each other directly.
            if (r > 1 && s == waiter)
                result = waitCycleDelay(status, delayMin);
            if (result != 0)
                break;
            status.ShowCycle(r, repeats);
            result = measure(r, s);
        }
    }
    main.EndMeasurement();
    return result;
}

// ---- the run

LifetimeRun::LifetimeRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan)
    : setup_(setup), plan_(plan), guards_(RunContainer::Next())
{
}

bool LifetimeRun::WindowLost() const
{
    // guards_ was taken in the constructor, before this run could make a guard of its own.
    return RunContainer::LostSince(guards_);
}

LifetimeRun::~LifetimeRun() = default;

int LifetimeRun::Run()
{
    // A light path that cannot give a decay would measure empty decays
    // without a word; the operator is asked once, before anything moves.
    std::vector<std::pair<int, const TSigRateParams*>> samples;
    // Positions count from 0 in the code and from 1 in the question put to the operator.
    for (int s = 0; s < 3; ++s)
        if (Measured(s))
            samples.emplace_back(s + 1, &Sample(s));
    // Declining answers 4, the same as a failed run, and neither order has been entered.
    if (!ConfirmDecayLightPaths(samples))
        return 4;
    // Taken just before the measuring order starts and used after it whatever the result, so a
    // failed or stopped run passes through the same cleanup.
    const unsigned long firstGuard = RunContainer::Next();
    const int result = plan_.interleave ? RunInterleaved() : RunSequential();
    RunContainer::DropUncountedSince(firstGuard);
    return result;
}

void LifetimeRun::ShowTotal(int total) const
{
    Status().SetTotalScans(total);
    Status().NextScan();
}

void LifetimeRun::NameScan(TMeasurement& scan, int channel, int number, bool response, bool withSuffix,
                           const std::string& text) const
{
    scan.SetDescription(lifetimeScanName(channel, number, response, withSuffix, text));
}

int LifetimeRun::RunCycles(int cycles, const std::function<int(int)>& cycle) const
{
    // The delay comes from the plan here and in RunSamples, so a derived run supplies only its
    // counts and callbacks.
    return runCycles(Status(), cycles, plan_.delayMin, cycle);
}

int LifetimeRun::RunSamples(const std::function<int(int)>& repeatsOf, const std::function<int(int, int)>& measure) const
{
    return runSamples(Status(), plan_.measure, plan_.delayMin, repeatsOf, measure);
}

void LifetimeRun::InsertResponseCopies(const std::array<TMeasContainer*, 3>& first,
                                       const std::array<TMeasContainer*, 3>& second) const
{
    insertResponseCopies(setup_, plan_.measure, plan_.response, first, second);
}

} // namespace vexa
