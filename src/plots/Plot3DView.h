#pragma once
// The 3-D surface view of a plot window (mode 3): the window's traces as a
// TPlot3D scene rendered off screen and copied into the back buffer, with
// the window's header title over it; printing stretches a new rendering at
// the print resolution over the page.

#include "plots/TPlot3D.h"
#include "plots/WindowView.h"

#include <memory>

class TFormPlot3DWait;

namespace vexa {

class Plot3DView : public WindowView {
public:
    // Builds the scene and the canvas (E3DCanvasException when the canvas
    // cannot be made).
    explicit Plot3DView(TPlot2DDlg& window);
    ~Plot3DView() override;

    void Render(QPainter& painter, const QSize& size) override;
    void Resized() override { dirty_ = true; }
    void SetLogarithmic(bool on) override;
    void Print(QPrinter& printer) override;
    bool ShowOptions() override;

    // The options were applied: the scene is rendered again on the next
    // draw, with new outline lists when the font changed.
    void OptionsChanged(bool fontChanged);
    const TPlot3D& scene() const { return *plot_; }
    const TPlot3DCanvas& canvas() const { return *canvas_; }

    const Plot3DScene& sceneData() const { return scene_; }

private:
    // Ranges, captions and rows from the window's current traces.
    void TakeWindowData();
    // The window's data again when its traces changed since they were taken.
    void FollowTraces();
    // SelectRows, falling back to all data (with a message) when fewer
    // than two rows of the chosen kind exist.
    void PrepareRows();
    void SelectRows();
    void RenderScene(int width, int height);
    void DrawTitle(QPainter& p, int width, int height, const std::string& text, int y) const;

    TPlot2DDlg& window_;
    Plot3DScene scene_;
    std::unique_ptr<TFormPlot3DWait> wait_;
    std::unique_ptr<TPlot3DCanvas> canvas_;
    std::unique_ptr<TPlot3D> plot_;
    QSize rendered_;
    bool dirty_ = true;
    uint64_t traceGeneration_ = 0;  // of the window's traces the rows point to
};

} // namespace vexa
