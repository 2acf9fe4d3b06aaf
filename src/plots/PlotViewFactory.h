#pragma once
// The program's WindowViewFactory: the contour map, the 3-D surface and the
// text view of the plot windows, and the text view's "Scan Select".

#include "plots/WindowView.h"

namespace vexa {

class PlotViewFactory : public WindowViewFactory {
public:
    bool Offers(uint8_t mode) const override;
    std::unique_ptr<WindowView> CreateView(uint8_t mode, TPlot2DDlg& window) override;
    void ChooseTextViewScan(TPlot2DDlg& window) override;
};

} // namespace vexa
