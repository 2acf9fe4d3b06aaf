#pragma once
// The views a plot window shows besides its 2-D plots: the contour map
// (mode 1), the 3-D surface (mode 3) and the text view (mode 4).
//
// A WindowViewFactory, installed by the program object, says which of those
// modes the program carries and makes a view for a window; the window owns
// the view it switched to and frees it when it leaves that mode. The window
// passes its pop-up commands to the view it shows. A mode the installed
// factory does not offer (or every mode, with no factory) is not offered by
// the window.
//
// GUI thread only.

#include <cstdint>
#include <memory>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPrinter;
class QSize;
class TPlot2DDlg;

namespace vexa {

// A view shown in a window. The window has already set its items' checks
// and the tool-bar buttons when it calls these; a view without such a
// command keeps the default, which does nothing.
class WindowView {
public:
    virtual ~WindowView() = default;
    // The data cursor was switched (the contour view's cross-sections).
    virtual void CursorToggled() {}
    // The grid was switched.
    virtual void GridToggled() {}
    // "Normalise" was switched (the contour view's normalised levels).
    virtual void NormaliseToggled() {}
    // The plot was zoomed out to its whole range.
    virtual void ZoomedOut() {}
    // "&Print..." in this view: the view's own page on the printer.
    virtual void Print(QPrinter& printer) { (void)printer; }

    // Draws the whole view on the window's back buffer (size in pixels);
    // the window calls it whenever the buffer is invalid (resize, options,
    // zoom, keys, log/linear, view switch). Paint events only copy the
    // buffer.
    virtual void Render(QPainter& painter, const QSize& size) { (void)painter, (void)size; }
    // The window's client area changed size (before the next Render).
    virtual void Resized() {}
    // Mouse and keys in the window: true when the view took the event.
    virtual bool MousePress(QMouseEvent& e) { (void)e; return false; }
    virtual bool MouseMove(QMouseEvent& e) { (void)e; return false; }
    virtual bool MouseRelease(QMouseEvent& e) { (void)e; return false; }
    virtual bool KeyPress(QKeyEvent& e) { (void)e; return false; }
    // The main window's Linear / Logarithmic buttons (the window redraws).
    virtual void SetLogarithmic(bool on) { (void)on; }
    // The view on a picture (SVG) painter of that size; false when the view
    // makes no picture.
    virtual bool DrawPicture(QPainter& painter, const QSize& size) { (void)painter, (void)size; return false; }
    // "&Options..." of the pop-up menu in this view; false leaves the
    // window's 2-D plot options.
    virtual bool ShowOptions() { return false; }
};

class WindowViewFactory {
public:
    virtual ~WindowViewFactory() = default;
    // Whether the program carries the view of that mode.
    virtual bool Offers(uint8_t mode) const = 0;
    // The view of an offered mode for the window (which outlives it); throws
    // when the view cannot be made.
    virtual std::unique_ptr<WindowView> CreateView(uint8_t mode, TPlot2DDlg& window) = 0;
    // The text view's choice of the scan it shows, for a window of several
    // scans (TDatalistSelectDlg): sets the window's text-view scan, or
    // leaves it unset when the choice is cancelled.
    virtual void ChooseTextViewScan(TPlot2DDlg& window) = 0;
};

// Installs the factory (nullptr uninstalls it); the caller keeps it alive
// while it is installed and while a window holds one of its views.
void installWindowViewFactory(WindowViewFactory* factory);
WindowViewFactory* windowViewFactory();

} // namespace vexa
