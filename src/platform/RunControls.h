#pragma once
// Nothing changes under a run: when an outermost run starts (RunScope),
// every control of every open window goes off (buttons, edits, lists, the
// window's actions), and of every window shown while it runs, until the
// run has returned. Only the named few (keptInRuns) stay on.
//
// The run does not take a window's own choice: a control it turns off
// keeps its own enabled flag (Qt::WA_ForceDisabled) as its window set it,
// before and during the run, so that `isEnabledTo(window)` answers the
// window's choice at all times; once the run has returned each control is
// as its window last set it (one the window turned on in the run is on,
// one it turned off stays off). A window's code that decides by its own
// controls' state reads `isEnabledTo(window)`, not `isEnabled()`, which is
// off under a run. An action keeps its own choice in the same way (the
// run's action group, not the action's flag, holds it off).
//
// Not turned off: the named few, the window that keeps its own rule (the
// main window: its menus turn off the commands that change the
// instrument, while Stop, Esc and its plot windows' views, Save and
// processing stay), modal dialogs and questions (the run's own set-up and
// boxes; a processing dialog of a plot window), pop-ups, and what only
// shows (read-only texts, scroll bars, tab bars). GUI thread.

#include <span>

class QWidget;

namespace vexa {

class RunControls {
public:
    // A control a run leaves on, named by its window's and its own object
    // names; `itsOwnRun`: only in a run its window starts.
    struct Kept {
        const char* window;
        const char* control;
        bool itsOwnRun;
    };
    // The named few.
    static std::span<const Kept> keptInRuns();
    // The object name of the window that keeps its own rule in runs.
    static const char* ownRuleWindow();

    // The window starts the run that starts next (the manual window's New
    // and Add): its controls kept for their own run stay on in that run.
    // Nothing inside a run.
    static void startsNextRun(QWidget& window);
};

// RunScope's calls as the outermost run starts and once it has returned.
void runControlsOff();
void runControlsBack();

} // namespace vexa
