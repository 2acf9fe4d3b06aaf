#pragma once
// A window that, while it is up, stands over the main window's status
// panels (the lifetime "Current Status" window sits on the status bar's
// left end, where the operation panel is). An instrument's long wait ("the
// controller's answer to ...", and that Esc stops it) is shown in it as
// well, so that what a run waits for stays readable wherever the window
// stands. A window registers for its life; GUI thread.

#include <string>

namespace vexa {

class WaitTextWindow {
public:
    virtual ~WaitTextWindow() = default;
    // Shows the wait's text whenever the window is up, until clearWaitText.
    virtual void showWaitText(const std::string& text) = 0;
    // The wait is over: the text shown goes.
    virtual void clearWaitText() = 0;
};

// A window added during a wait is shown the wait's text at once.
void addWaitTextWindow(WaitTextWindow* window);
void removeWaitTextWindow(WaitTextWindow* window);

} // namespace vexa
