#include "platform/RunScope.h"

#include "platform/RunControls.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace vexa {

namespace {
int g_depth = 0;
int g_pumps = 0;
// The outermost runs, numbered as they start (0: none yet).
unsigned long g_run = 0;
bool g_inHook = false;
bool g_everyWaitPumps = false;
std::vector<QPointer<QObject>> g_held;

struct RunWatcher {
    QPointer<QObject> owner;
    std::function<void()> call;
};
std::vector<RunWatcher>& runEndWatchers()
{
    static std::vector<RunWatcher> list;
    return list;
}
std::vector<RunWatcher>& runStartWatchers()
{
    static std::vector<RunWatcher> list;
    return list;
}

// Calls each live watcher; a copy, as a watcher may add another.
void callWatchers(std::vector<RunWatcher>& watchers)
{
    std::erase_if(watchers, [](const RunWatcher& w) { return !w.owner; });
    const std::vector<RunWatcher> now = watchers;
    for (const RunWatcher& w : now)
        if (w.owner)
            w.call();
}

// Every window a run may fill, so that each pump notes those being filled.
std::vector<RunFilledWindow*>& filledWindows()
{
    static std::vector<RunFilledWindow*> list;
    return list;
}

std::function<void(int)>& pumpHook()
{
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

RunScope::RunScope()
{
    if (g_depth++ != 0)
        return;
    g_pumps = 0;
    ++g_run;
    try {
        callWatchers(runStartWatchers());
        runControlsOff();
    } catch (...) {
        --g_depth; // no scope was made: its destructor will not run
        throw;
    }
}

RunScope::~RunScope()
{
    if (--g_depth > 0)
        return;
    // The run has returned: what the operator gave up meanwhile goes now,
    // once the event loop comes round (a window may still be on the stack
    // of the slot that ends the scope).
    std::vector<QPointer<QObject>> held;
    held.swap(g_held);
    for (const QPointer<QObject>& object : held)
        if (object)
            object->deleteLater();
    runControlsBack();
    callWatchers(runEndWatchers());
}

bool RunScope::active()
{
    return g_depth > 0;
}

void RunScope::freeAfterRun(QObject* object)
{
    if (!object)
        return;
    if (g_depth > 0)
        g_held.emplace_back(object);
    else
        object->deleteLater();
}

void RunScope::whenRunsEnd(QObject& owner, std::function<void()> ended)
{
    runEndWatchers().push_back({&owner, std::move(ended)});
}

void RunScope::whenRunsStart(QObject& owner, std::function<void()> started)
{
    runStartWatchers().push_back({&owner, std::move(started)});
}

void RunScope::pumping()
{
    if (g_depth == 0 || g_inHook)
        return;
    ++g_pumps;
    // A window filled now is the run's until it returns: between two
    // acquisitions it is not filled, but the run comes back to it.
    for (RunFilledWindow* w : filledWindows())
        if (w->FilledAgain() && w->FilledByRun())
            w->run_ = g_run;
    const std::function<void(int)>& hook = pumpHook();
    if (!hook)
        return;
    g_inHook = true;
    try {
        hook(g_pumps);
    } catch (...) {
        g_inHook = false;
        throw;
    }
    g_inHook = false;
}

void RunScope::setPumpHook(std::function<void(int)> hook)
{
    pumpHook() = std::move(hook);
}

void RunScope::setEveryWaitPumps(bool on)
{
    g_everyWaitPumps = on;
}

bool RunScope::everyWaitPumps()
{
    return g_everyWaitPumps;
}

RunFilledWindow::RunFilledWindow()
{
    filledWindows().push_back(this);
}

RunFilledWindow::~RunFilledWindow()
{
    std::erase(filledWindows(), this);
}

bool RunFilledWindow::HeldByRun()
{
    if (g_depth == 0)
        return FilledByRun();
    if (!FilledByRun())
        return run_ == g_run;
    if (FilledAgain())
        run_ = g_run;
    return true;
}

void RunFilledWindow::TakeForRun()
{
    if (g_depth > 0)
        run_ = g_run;
}

} // namespace vexa
