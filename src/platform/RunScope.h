#pragma once
// A command that measures or waits pumps window messages for as long as it
// runs, and whatever the operator does meanwhile happens inside it: a
// window closed, a dialog dismissed. Nothing the command may still touch is
// freed before it has returned: a run scope marks the command, and an
// object given up during it (a closed plot window with its container and
// scans) is freed only once the outermost scope has ended. Scopes nest.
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
// time-tag log). The main window's work area asks it before any close: while
// it is filled the close is refused with StopFirstText, whoever asks.
class RunFilledWindow {
public:
    static constexpr const char* StopFirstText = "Stop the measurement before closing its window.";
    virtual ~RunFilledWindow() = default;
    virtual bool FilledByRun() const = 0;
};

} // namespace vexa
