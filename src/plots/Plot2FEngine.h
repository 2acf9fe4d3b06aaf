#pragma once
// The decay-and-residuals view ("2F", view mode 2) of a lifetime window: the
// decay and its fit in the main plot and, below it, a smaller panel with the
// weighted residuals (or their autocorrelation) on a y range symmetric about
// zero. In every other view mode this engine draws as LifetimePlotEngine.
//
// Panel traces are the traces with IsResidual set; the main plot skips them
// in this view.

#include "plots/LifetimePlotEngine.h"

namespace vexa {

class Plot2FEngine : public LifetimePlotEngine {
public:
    // The panel's y range (always minimum = -maximum); -10000..10000 when
    // there are no panel data.
    float panelYMax = 10000;
    float panelYMin = -10000;
    // The panel rectangle (rows panelTop .. panelBottom), valid in view 2.
    int panelTop = 0, panelHeight = 0, panelBottom = 0;
    // y titles of the residual scans by trace position (empty for others);
    // the panel shows the first whose trace is visible.
    std::vector<std::string> residualTitles;

    // Panel range from the visible panel traces over [xMin, xMax]: each
    // point i counts when the x of the point after it lies in the range.
    // All-zero residuals get the tiny range a flat y axis gets (1e-5).
    void CalcResidualRange(float xMax, float xMin);
    // Rows of the panel's ticks at its maximum, zero and minimum.
    const std::vector<int>& panelTickRows() const { return panelTickRows_; }
    // The panel's y title as drawn.
    std::string panelTitle() const;

    void SetDefaultLayout() override;
    void CalcLayout() override;
    void ResetXRange() override;
    bool UnZoom() override;
    void ZoomYPixels(int topRow, int bottomRow) override;
    void ClampToPlotArea(int& x, int& y, int anchorRow) const override;
    void MoveCursor(QPainter& p, float x) override;
    void EraseCursor(QPainter& p) override;

protected:
    void DrawAxes(QPainter& p) override;
    void DrawGrid(QPainter& p) override;
    void DrawZeroLine(QPainter& p) override;
    void DrawTraces(QPainter& p) override;
    void DrawYAxisTitle(QPainter& p) override;

private:
    bool panelShown() const { return viewMode == View2F; }
    float panelPixelsPerUnit() const;
    int panelRow(float value) const;

    std::vector<int> panelTickRows_;
};

} // namespace vexa
