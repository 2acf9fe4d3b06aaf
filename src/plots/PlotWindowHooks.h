#pragma once
// What a plot window needs of the main window and the shell, as hooks that
// the program fills when it puts the subsystems together. An empty hook
// means the least that keeps a window working on its own (documented per
// hook); tests fill them with fakes.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TMeasContainer;
class TPlot2DDlg;
class TScan;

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
    // Esc in a live window presses the main window's Abort button (when it
    // is enabled).
    std::function<void()> abortMeasurement;

    // A menu item of the plot window that passes to the main window: the
    // main window's handler of that name ("VexaNewMeasurementClick",
    // "OpenItemClick", ...) runs. Empty: the item does nothing.
    std::function<void(const std::string& handler)> mainWindowCommand;
    // The state of a main-menu item by object name (CopyMainMenuState).
    // Empty: the window's items keep their state.
    struct MenuItemState {
        bool visible = true;
        bool enabled = true;
        bool checked = false;
    };
    std::function<bool(const std::string& name, MenuItemState& state)> mainMenuItem;
    // A main-window tool-bar button follows the active window: enabled and
    // down are 1 / 0, or -1 to leave as is; hint empty to leave as is.
    // Names: "ZoomIn", "ZoomOut", "Cursor", "Grid", "Peaks", "Join", "Split",
    // "Extract", "View2D", "View3D", "ViewContour", "ViewText",
    // "PlotOptions", "Normalise", "Logarithmic", "Linear", "Data".
    std::function<void(const std::string& button, int enabled, int down, const QString& hint)>
        setMainButton;
    // The close question's close-all flag (Close All). Empty: no flag.
    std::function<void(bool)> setCloseAll;
    // Turns a joined container into a map container when its scans form
    // one; nullptr otherwise. Empty: no conversion.
    std::function<std::unique_ptr<TMeasContainer>(const TMeasContainer&)> convertToMap;
    // The peak marks of a scan (one entry per point and one more: entry i
    // marks point i - 1; 0 none, 1 peak, 2 trough). Empty (or false): none.
    std::function<bool(const TScan& scan, std::vector<int32_t>& marks)> scanPeakMarks;
    // The text view's display factor of the data (values shown = stored x
    // factor). Empty: 1.
    std::function<double(const TPlot2DDlg& window)> textDisplayFactor;
    // The main window's recent-file list takes a saved file.
    std::function<void(const std::string& path)> addRecentFile;
    // The folder of measurement files, where the main window's Open dialog
    // starts (kept in the registry between runs): Save As starts there and
    // a measurement saved elsewhere moves it. Empty: the dialog's own
    // start, and nothing is kept.
    std::function<QString()> dataFolder;
    std::function<void(const QString& folder)> setDataFolder;
    // The main window's client area less its status and speed-button
    // panels, in the coordinates of the MDI children (PlaceChildWindow).
    // Empty: the form's parent's rectangle.
    std::function<QRect()> mdiClientArea;
    // Brings the file-information browser to the front when it exists.
    std::function<void()> showFileBrowser;
    // The main window's logo picture, printed above the date in the
    // printed header. Empty (or a null image): the header has no picture.
    std::function<QImage()> mainWindowLogo;
};

PlotWindowHooks& plotWindowHooks();

} // namespace vexa
