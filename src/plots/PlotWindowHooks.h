#pragma once
// What a plot window needs of the main window and the shell, as hooks that
// the program fills when it puts the subsystems together. An empty hook
// means the least that keeps a window working on its own (documented per
// hook); tests fill them with fakes.

#include <QString>

#include <functional>
#include <string>

class QWidget;
class TPlot2DDlg;

namespace vexa {

struct PlotWindowHooks {
    // The "Confirm Close" question (kind text, name text) -> 6 Yes, 7 No,
    // 5 No All, 2 Cancel. Empty: a Yes/No/Cancel message box through the
    // UI service.
    std::function<int(const std::string& kind, const std::string& name)> closeQuery;
    // The close question's process-wide ask-to-save flag. Empty: a flag of
    // this library's own.
    std::function<bool()> askToSave;
    std::function<void(bool)> setAskToSave;
    // Puts a new window on the main window's MDI area. Empty: the window is
    // shown as a top-level window.
    std::function<void(QWidget* window)> showWindow;
    // The application title ("Vexa - " + caption, or "Vexa").
    std::function<void(const QString& title)> setApplicationTitle;
    // The open plot windows changed (a window was created or closed).
    std::function<void()> windowListChanged;
    // The main window's linear/logarithmic buttons follow the active window.
    std::function<void()> updateScaleButtons;
    // A zoom band ended: the main window releases its Zoom In button and
    // enables Zoom Out when zoomed.
    std::function<void(bool zoomed)> zoomChanged;
    // The window's Properties command: the container's property dialog
    // (modal). Empty: the command does nothing.
    std::function<void(TPlot2DDlg& window)> showProperties;
    // Esc in a live window presses the main window's Abort button (when it
    // is enabled).
    std::function<void()> abortMeasurement;
};

PlotWindowHooks& plotWindowHooks();

} // namespace vexa
