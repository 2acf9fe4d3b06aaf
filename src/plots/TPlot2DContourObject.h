#pragma once
// The contour view of a plot window (mode 1): the traces binned into a grid
// and traced at evenly spaced levels (ContourMapModel), drawn in the map
// pane with the X and Y cross-section panes beside it, cross-section
// markers, an inverting crosshair with live profiles and a three-line
// readout, zoom by a dragged rectangle, and printing.
//
// Every draw re-bins and re-traces into the window's back buffer; cursor
// moves draw only the crosshair, profiles and readout on that buffer. The
// crosshair is screen only; a full draw starts without it and puts it back
// at its last position.

#include "plots/ContourMapModel.h"
#include "plots/TPlotArea.h"
#include "plots/WindowView.h"

#include <QFont>
#include <QPoint>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace vexa {

class TPlot2DContourObject : public WindowView {
public:
    // The window's traces, ranges and titles and a copy of the global
    // contour options (LinLog from the window's scale, 1 for a map with
    // negative values).
    explicit TPlot2DContourObject(TPlot2DDlg& window);
    ~TPlot2DContourObject() override;

    void Render(QPainter& painter, const QSize& size) override;
    bool MousePress(QMouseEvent& e) override;
    bool MouseMove(QMouseEvent& e) override;
    bool MouseRelease(QMouseEvent& e) override;
    bool KeyPress(QKeyEvent& e) override;
    void SetLogarithmic(bool on) override;
    void CursorToggled() override;
    void GridToggled() override;
    void NormaliseToggled() override;
    void ZoomedOut() override;
    void Print(QPrinter& printer) override;
    bool DrawPicture(QPainter& painter, const QSize& size) override;
    // The "Current Contour Plot Options" form on the view's options; the
    // window's cursor, grid and normalise items follow them afterwards.
    bool ShowOptions() override;
    // The options were changed from outside (the form): draw again.
    void OptionsApplied() { repaint(); }

    TPlotContourOptions& options() { return options_; }
    const ContourMapModel& model() const { return *model_; }
    const TPlotArea& mapPane() const { return map_; }
    const TPlotArea& xPane() const { return xPane_; }
    const TPlotArea& yPane() const { return yPane_; }
    const std::vector<TCrossSection>& crossSections() const { return sections_; }
    // The crosshair's last position ((-1, -1) when none is drawn).
    QPoint cursorPosition() const { return cursor_; }

    // The view's operations on its own (the window's events call them).
    void MoveCursor(QPainter& p, int x, int y);
    void EraseCursor(QPainter& p);
    void KeyMove(int key, Qt::KeyboardModifiers modifiers);
    bool AddCrossSection(int x, int y);
    bool RemoveCrossSection(int x, int y);
    void AddContourLevel();
    void RemoveContourLevel();
    void IncResolution();
    void DecResolution();
    void ShowCrossSections(bool on);
    // Draws the whole view over width x height on the painter (screen or
    // another target).
    void Paint(QPainter& p, int width, int height, bool screen);
    // The readout's three lines at a map position.
    std::vector<std::string> ReadoutLines(int x, int y) const;

private:
    // The window's traces, ranges and titles into a new model.
    void TakeWindowData();
    // A new model when the window's traces changed since they were taken.
    void FollowTraces();
    void LayoutPanes(int width, int height);
    void Recalculate();
    void ClearCrossSections();
    // The readout's font, fitted to its band once per layout.
    QFont ReadoutFont();
    void DrawReadout(QPainter& p, int x, int y);
    void ClearReadout(QPainter& p);
    void RedrawPanes(QPainter& p, int x, int y, bool live);
    void DrawMarkers(QPainter& p) const;
    void xTicks(std::vector<std::string>& labels, std::vector<int>& columns) const;
    void yTicks(std::vector<std::string>& labels, std::vector<int>& rows) const;
    void repaint();

    TPlot2DDlg& window_;
    TPlotContourOptions options_;
    std::unique_ptr<ContourMapModel> model_;
    uint64_t traceGeneration_ = 0;  // of the window's traces the model holds
    TPlotArea map_, xPane_, yPane_;
    std::vector<TCrossSection> sections_;
    std::string header_, xTitle_, yTitle_, zTitle_;
    int xAxisMode_ = 1;
    bool mapContainer_ = false;
    QSize size_;
    QPoint cursor_{-1, -1};
    int readoutPx_ = 0;  // the readout's font height, 0 until fitted
    // The Shift lock of cursor moves to one axis.
    enum class AxisLock { Off, Anchored, Row, Column } lock_ = AxisLock::Off;
    QPoint anchor_;
    bool cursorShown_ = false;
    // The zoom drag: its corners, and ShowCursor as it was before.
    bool dragging_ = false;
    QPoint dragStart_, dragEnd_;
    uint8_t cursorBeforeDrag_ = 0;
};

} // namespace vexa
