#pragma once
// Nothing changes under a run: when an outermost run starts (RunScope),
// every control of every open window goes off (buttons, edits, lists, the
// window's actions), and of every window shown while it runs, until the
// run has returned; then each comes back as its window last asked for it
// (on when it was on as the run started, or when its window turned it on
// meanwhile). A window's own code that turns a control on in the run (the
// card library's form at each acquisition's end) leaves it off.
//
// Not turned off: the windows that keep their own commands for runs (the
// main window: its menus turn off what changes the instrument, and its
// plot windows' views, Save and processing stay), modal dialogs and
// questions (the run waits for them), the controls kept on below, and what
// only shows (a read-only log, scroll bars, tab bars). GUI thread.

class QObject;

namespace vexa {

class RunControls {
public:
    // A window that turns off its own commands for runs.
    static void keepsOwnControls(QObject& window);
    // A control on in every run: one that stops the run on the stack, or
    // whose use the window governs itself in a run (a close, refused while
    // the run holds the window).
    static void keepOnInRuns(QObject& control);
    // A control on in the run that starts next (the manual window's Stop
    // for the decay it measures); off again in later runs. Nothing inside a
    // run.
    static void keepOnInNextRun(QObject& control);
};

// RunScope's calls as the outermost run starts and once it has returned.
void runControlsOff();
void runControlsBack();

} // namespace vexa
