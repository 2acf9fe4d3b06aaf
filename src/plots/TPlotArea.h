#pragma once
// TPlotArea: one pane of the contour view (the map, the X cross-section
// pane below it, the Y cross-section pane to its right), placed as
// percentages of the drawing area. It draws its frame, tick labels, grid,
// the cross-section profiles and its part of the inverting crosshair on
// the painter it is given; the contour view owns the panes.
//
// TCrossSection is one marker the operator put on the map: the grid column
// and row through it, copied when it was placed.

#include "plots/ContourMapModel.h"

#include <string>
#include <vector>

class QPainter;

struct TCrossSection {
    int X = 0, Y = 0;          // the marker in pixels of the screen layout
    TDoubleArray Column;       // grid column under X, row 0 at the top
    TDoubleArray Row;          // grid row under Y, column 0 at the left
    int ColumnIndex = 0;
    int RowIndex = 0;          // counted from the bottom
    uint32_t Colour = 0;       // 0x00BBGGRR
    int32_t Width = 1;
    bool Visible = true;
    bool Selected = false;
};

class TPlotArea {
public:
    enum Kind { XPane = 1, YPane = 2, MapPane = 3 };
    enum LabelSides { NoLabels = 0, RightLabels = 2, BottomLabels = 8 };
    enum Orientation { Vertical = 1, Horizontal = 2 };

    TPlotArea(int kind, int labelSides, int orientation, double leftPct, double widthPct, double topPct,
              double heightPct);

    // The pixel rectangle in a drawing area of width x height; a zero
    // width or height keeps the previous rectangle.
    void Layout(int width, int height);
    const vexa::PaneRect& Rect() const { return rect_; }
    // Strictly inside the rectangle.
    bool Contains(int x, int y) const;
    int kind() const { return kind_; }
    int labelSides() const { return labelSides_; }
    bool visible = true;

    // The map pane without the cross-section panes: 90 % x 85 % with labels
    // at the bottom and right; Restore puts the saved size back.
    void Enlarge();
    void Restore();

    void DrawFrame(QPainter& p, const TPlotContourOptions& o) const;
    // Labels centred on the pixel columns, ticks below the bottom edge,
    // the title under them.
    void DrawXLabels(QPainter& p, const TPlotContourOptions& o, const std::string& title,
                     const std::vector<std::string>& labels, const std::vector<int>& columns) const;
    // Labels right of the pane at the pixel rows, the title turned to read
    // upwards beyond them.
    void DrawYLabels(QPainter& p, const TPlotContourOptions& o, const std::string& title,
                     const std::vector<std::string>& labels, const std::vector<int>& rows) const;
    void DrawGrid(QPainter& p, const TPlotContourOptions& o, const std::vector<int>& columns,
                  const std::vector<int>& rows) const;
    // The profiles of the sections (columns in a vertical pane, rows in a
    // horizontal one) over the pane's z range, then the live profile with
    // an inverting pen when one is given.
    void DrawProfiles(QPainter& p, const TPlotContourOptions& o, const std::vector<TCrossSection>& sections,
                      const TDoubleArray* live) const;
    void SetZRange(double max, double min)
    {
        zMax_ = max;
        zMin_ = min;
    }

    // The crosshair with an inverting pen: the map pane both lines, the X
    // pane the vertical one, the Y pane the horizontal one. Drawing again
    // at a new place first removes the old one.
    void DrawCrosshair(QPainter& p, int x, int y);
    void EraseCrosshair(QPainter& p);
    // Forgets a crosshair the pane's redraw has painted over.
    void ForgetCrosshair() { crosshair_ = false; }
    bool hasCrosshair() const { return crosshair_; }

    // The pixel offset of value v across a profile of the pane (exposed
    // for tests): min/max from the profile with Normalise, else the pane's.
    int ValueOffset(const TPlotContourOptions& o, const TDoubleArray& profile, float v) const;

private:
    void crosshairLines(QPainter& p, int x, int y) const;

    int kind_, labelSides_, orientation_;
    double left_, width_, top_, height_;
    double savedWidth_ = -1, savedHeight_ = -1;
    vexa::PaneRect rect_;
    double zMax_ = 1, zMin_ = 0;
    int cx_ = 0, cy_ = 0;
    bool crosshair_ = false;
};
