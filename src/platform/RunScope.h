#pragma once
// A command that measures or waits pumps window messages for as long as it
// runs, and whatever the operator does meanwhile happens inside it: a
// window closed, a dialog dismissed. Nothing the command may still touch is
// freed before it has returned: a run scope marks the command, and an
// object given up during it (a closed plot window with its container and
// scans) is freed only once the outermost scope has ended. Scopes nest.
// From the outermost scope's start to its end the controls of every open
// window are off but a named few (RunControls): nothing the operator does
// meanwhile changes the instrument, the card set-up or the run.
//
// Every place a run pumps messages notes it here, so that a test can act
// at a run's Nth pump. All on the GUI thread.

#include <QObject>

#include <functional>

namespace vexa {

class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    // A command that measures or waits is running.
    static bool active();

    // Frees the object once the outermost run has returned; outside a run
    // at the event loop's next turn (deleteLater). The caller has hidden it.
    static void freeAfterRun(QObject* object);

    // Calls `ended` each time the outermost run has returned, for as long as
    // `owner` lives: what a run kept off (the commands that start a second
    // measurement) comes back then.
    static void whenRunsEnd(QObject& owner, std::function<void()> ended);
    // Calls `started` each time an outermost run begins, for as long as
    // `owner` lives: the commands that change the instrument go off before
    // the run's first pump can offer them.
    static void whenRunsStart(QObject& owner, std::function<void()> started);

    // Called at every place a run handles pending messages, before it does.
    static void pumping();
    // Test hook: called with the pump's number (1, 2, ... counted from the
    // outermost scope's start) at each pump inside a run; not called again
    // while it runs. An empty function removes it.
    static void setPumpHook(std::function<void(int)> hook);
    // Test switch: every wait on the controller handles the pending
    // messages at its first turn, as a wait on a slow reply does, so that a
    // test meets every wait a run makes (an emulated reply comes at once).
    static void setEveryWaitPumps(bool on);
    static bool everyWaitPumps();
};

// A window that a run writes into (a plot window taking its decays, the
// time-tag log, the manual window while its card acquires). It belongs to
// its run from the first time the run fills it (or takes it, TakeForRun)
// until the outermost run has returned, through every wait between its
// acquisitions (the cryostat, the lamp, the controller, the pause between
// cycles): the run fills it again after the wait. The main window's work
// area asks it before any close: while it belongs to a run the close is
// refused with StopFirstText, whoever asks. Each pump of a run notes the
// windows it fills then.
class RunFilledWindow {
public:
    static constexpr const char* StopFirstText = "Stop the measurement before closing its window.";
    RunFilledWindow();
    virtual ~RunFilledWindow();
    RunFilledWindow(const RunFilledWindow&) = delete;
    RunFilledWindow& operator=(const RunFilledWindow&) = delete;

    // A run is writing into the window now.
    virtual bool FilledByRun() const = 0;
    // The run may come back to fill the window after a wait, so that it
    // keeps the window from the first fill to its end. A window that holds
    // only while it is filled answers false (the manual window: its run
    // acquires once, and after Stop the operator closes it).
    virtual bool FilledAgain() const { return true; }
    // The window belongs to the run on the stack: it fills the window now,
    // or did since it started, or took it.
    bool HeldByRun();
    // The run on the stack takes the window before it fills it (the window
    // it adds to, through the waits before its card starts). Nothing
    // outside a run.
    void TakeForRun();
    // The run is done with the window and closes it itself (a run stopped
    // before it measured anything drops its window).
    void ReleaseFromRun() { run_ = 0; }

private:
    friend class RunScope;
    // The run that holds the window (runs are numbered as they start).
    unsigned long run_ = 0;
};

} // namespace vexa
