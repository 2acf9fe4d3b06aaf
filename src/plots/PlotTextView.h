#pragma once
// The text view of a plot window (mode 4): the report header of the
// window's text-view scan drawn on the back buffer, its values in the
// window's grid, and the report with its data pages on the printer.

#include "plots/TDatalistDlg.h"
#include "plots/WindowView.h"

class TScan;

namespace vexa {

class PlotTextView : public WindowView {
public:
    explicit PlotTextView(TPlot2DDlg& window);

    void Render(QPainter& painter, const QSize& size) override;
    void Resized() override;
    void Print(QPrinter& printer) override;

private:
    const TScan* scan() const;
    DatalistWindowInfo windowInfo() const;

    TPlot2DDlg& window_;
};

} // namespace vexa
