#pragma once
// What a plot window needs of the main window it lives in: the main
// window's commands that its menus pass on, the state of the main menu's
// items it copies, the tool-bar buttons that follow it, the close question
// shared by all windows and the MDI area. The program implements it over
// its main window and gives it to the plot-window factory, which hands it
// to every window it makes. Everything runs on the GUI thread.

#include "plots/MainWindowItems.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace vexa {

struct MainItemState {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // ---- the main menu
    // Runs the main window's command of the item as if it were chosen in
    // the main menu: a disabled item does nothing, an item without a
    // command of its own is empty.
    virtual void RunItem(MainItem item) = 0;
    // The state of the main menu's item; nullopt when the main menu has no
    // such item.
    virtual std::optional<MainItemState> ItemState(MainItem item) const = 0;
    // The configuration switch that shows the items the menu rule hides
    // (an instrument with every device).
    virtual bool ShowAllMeasurements() const = 0;

    // ---- the tool bar
    virtual void EnableButton(PlotButton button, bool enabled) = 0;
    // The down state of a toggle button (other buttons keep theirs); a
    // hint that is not empty becomes its tooltip (the text before '|').
    virtual void SetButtonDown(PlotButton button, bool down, const QString& hint = {}) = 0;
    // The buttons that need a plot window, all at once.
    virtual void EnableDataButtons(bool enabled) = 0;
    // The linear/logarithmic buttons follow the active window.
    virtual void UpdateScaleButtons() = 0;
    // Esc in a live window: the main window's Abort button is pressed when
    // it is enabled.
    virtual void AbortMeasurement() = 0;

    // ---- the windows
    // Puts a new window (a plot window or another measurement window) on
    // the MDI area.
    virtual void ShowWindow(QWidget* window) = 0;
    // The application title ("Vexa - " + caption, or "Vexa").
    virtual void SetApplicationTitle(const QString& title) = 0;
    // The open plot windows changed (a window was created or closed).
    virtual void WindowListChanged() = 0;
    // The MDI client area in the coordinates of the MDI children.
    virtual QRect ClientArea() const = 0;
    // Brings the file-information browser to the front when it exists.
    virtual void ShowFileBrowser() = 0;
    // The logo printed above the date in the printed header (null: none).
    virtual QImage Logo() const = 0;
    // A saved file joins the recent-files lists.
    virtual void AddRecentFile(const std::string& path) = 0;
    // The folder of measurement files, where the main window's Open dialog
    // starts (kept in the registry between runs): Save As starts there and
    // a measurement saved elsewhere moves it.
    virtual QString DataFolder() const = 0;
    virtual void SetDataFolder(const QString& folder) = 0;

    // ---- closing
    // The "Confirm Close" question (kind text, name text): 6 Yes, 7 No,
    // 5 No All, 2 Cancel.
    virtual int CloseQuery(const std::string& kind, const std::string& name) = 0;
    // Whether closing windows ask the question (No All turns it off).
    virtual bool AskToSave() const = 0;
    virtual void SetAskToSave(bool on) = 0;
    // Close All is closing the windows.
    virtual void SetCloseAll(bool on) = 0;
};

} // namespace vexa
