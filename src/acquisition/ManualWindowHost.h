#pragma once
// What the manual-measurement window needs of the main window that opened
// it. The program implements it over its main window and gives it to the
// window when it creates it; the main window outlives the window.

class QWidget;
class TPlot2DDlg;

namespace vexa {

class ManualWindowHost {
public:
    virtual ~ManualWindowHost() = default;
    // The main window's active MDI child as a plot window; nullptr: none.
    virtual TPlot2DDlg* ActivePlotWindow() const = 0;
    // Screen y of the top of the main window's client area.
    virtual int ClientTop() const = 0;
    // Width of the main window's client area; 0: new plot windows keep
    // their size.
    virtual int ClientWidth() const = 0;
    virtual void UpdateScaleButtons() = 0;
    // Puts a measurement window (the time-tag window) on the MDI area.
    virtual void ShowWindow(QWidget* window) = 0;
    // The window closed: the main window clears its manual-window flag,
    // enables its new-measurement items and updates its menus.
    virtual void Closed() = 0;
    // Another measurement of the main window is open (a set-up or its run):
    // the window starts none of its own meanwhile.
    virtual bool OtherMeasurementOpen() const { return false; }
};

} // namespace vexa
