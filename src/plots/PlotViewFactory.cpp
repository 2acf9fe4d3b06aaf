/*
 * Turns a view mode into a new view object bound to the window and owned by the caller. Offers and
 * CreateView must list the same modes: one offered but not built would give null.
 */
#include "plots/PlotViewFactory.h"

#include "core/TMeasContainer.h"
#include "plots/Plot2DEngine.h"
#include "plots/Plot3DView.h"
#include "plots/PlotTextView.h"
#include "plots/TDatalistSelectDlg.h"
#include "plots/TPlot2DContourObject.h"
#include "plots/TPlot2DDlg.h"

namespace vexa {

bool PlotViewFactory::Offers(uint8_t mode) const
{
    return mode == ViewText || mode == View3D || mode == ViewContour;
}

std::unique_ptr<WindowView> PlotViewFactory::CreateView(uint8_t mode, TPlot2DDlg& window)
{
    switch (mode) {
    case ViewText:
        return std::make_unique<PlotTextView>(window);
    case View3D:
        return std::make_unique<Plot3DView>(window);
    case ViewContour:
        return std::make_unique<TPlot2DContourObject>(window);
    default:
        return nullptr;
    }
}

void PlotViewFactory::ChooseTextViewScan(TPlot2DDlg& window)
{
    TDatalistSelectDlg form(&window, window.container());
    form.exec();
    // The form's own accepted() decides, not the result of exec; otherwise the window keeps its
    // scan.
    if (form.accepted())
        window.SetTextViewScan(&window.container(), form.chosenScan());
}

} // namespace vexa
