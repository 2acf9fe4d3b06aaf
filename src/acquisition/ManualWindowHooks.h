#pragma once
// What the manual-measurement window needs of the main window, as hooks
// that the program's wiring fills. An empty hook is a main window that is
// not there (the tests' case): documented per hook.

#include <functional>

class TPlot2DDlg;

namespace vexa {

struct ManualWindowHooks {
    // The main window's active MDI child as a plot window; empty: none.
    std::function<TPlot2DDlg*()> activePlotWindow;
    // Screen y of the top of the main window's client area; empty: 0.
    std::function<int()> clientTop;
    // Width of the main window's client area; empty: new plot windows keep
    // their size.
    std::function<int()> clientWidth;
    std::function<void()> updateScaleButtons;
    // The window closed: the main window clears its manual-window flag,
    // enables its new-measurement items and updates its menus.
    std::function<void()> closed;
};

ManualWindowHooks& manualWindowHooks();

} // namespace vexa
