/*
 * Draws and prints the window's scan through one shared TDatalistDlg instance. Both paths set it
 * up afresh in the same order: SetWindow, SetPage, the report, then the values. The screen path
 * puts the values in the window's grid, the printer path on pages of its own. Without a TScan to
 * show, neither does anything.
 */
#include "plots/PlotTextView.h"

#include "core/TScan.h"
#include <cmath>
#include "plots/TPlot2DDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"

#include <QPainter>
#include <QPrinter>

namespace vexa {

PlotTextView::PlotTextView(TPlot2DDlg& window) : window_(window)
{
    window_.LayoutTextGrid();
}

const TScan* PlotTextView::scan() const
{
    // Gives null when the window's scan is of another type, so callers test the result before use.
    return dynamic_cast<const TScan*>(window_.textViewScan());
}

DatalistWindowInfo PlotTextView::windowInfo() const
{
    DatalistWindowInfo info;
    info.fontName = window_.plotOptions().FontName;
    info.xScale = window_.XScaleOption();
    // Other windows leave the time divisor and exponent as DatalistWindowInfo sets them up.
    if (const auto* decay = dynamic_cast<const TPlot2dLifetimeDlg*>(&window_)) {
        info.timeDivisor = decay->timeDivisor();
        info.timeExponent = decay->timeExponent();
    }
    info.xUnitText = window_.engine().xUnit;
    info.logo = window_.mainWindow().Logo();
    return info;
}

void PlotTextView::Render(QPainter& painter, const QSize& size)
{
    const TScan* shown = scan();
    if (!shown)
        return;
    TDatalistDlg& report = TDatalistDlg::instance();
    report.SetWindow(windowInfo());
    // The floor of 90 keeps the margins, a thirtieth of the page, at 3 pixels or more; 600 gives
    // 20.
    const int W = std::max(size.width(), 90), H = std::max(size.height(), 90);
    report.SetPage(W, H, int(std::lrint(W / 30.0)), int(std::lrint(H / 30.0)), false);
    report.Report(painter, *shown, window_.container());
    report.FillDataGrid(painter, *window_.stringGrid(), window_.container(), shown);
}

void PlotTextView::Resized()
{
    window_.LayoutTextGrid();
}

void PlotTextView::Print(QPrinter& printer)
{
    const TScan* shown = scan();
    if (!shown)
        return;
    QPainter p;
    if (!p.begin(&printer))
        return;
    TDatalistDlg& report = TDatalistDlg::instance();
    report.SetWindow(windowInfo());
    const int W = printer.width(), H = printer.height();
    report.SetPage(W, H, int(std::lrint(W / 30.0)), int(std::lrint(H / 30.0)), true);
    report.Report(p, *shown, window_.container());
    report.PrintDataTable(p, *shown, window_.container());
    p.end();
    window_.LayoutTextGrid();
}

} // namespace vexa
