#include "PlotTestSupport.h"

#include <QImage>

#include <cmath>
#include <cstdlib>

namespace vexa::test {

namespace {
const ScanClassRegistration<TPlotTestScan> registration(TPlotTestScan::kCode);
}

std::vector<float> decayCounts(int n, float peak)
{
    std::vector<float> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        d[size_t(i)] = i < 100 ? 10.0f + (peak - 10.0f) * float(i) / 100.0f
                               : 10.0f + (peak - 10.0f) * std::exp(-(i - 100) * 0.05f / 2.5f);
    return d;
}

void PlotWindowFixture::SetUp()
{
    installPlotWindowFactory(&factory);
    plotWindowHooks().showWindow = [](QWidget* w) { w->resize(800, 600); };
}

void PlotWindowFixture::closeAll()
{
    for (TPlot2DDlg* w : std::vector<TPlot2DDlg*>(TPlot2DDlg::openWindows())) {
        w->SuppressSavePrompt();
        w->ClearLiveMode();
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PlotWindowFixture::TearDown()
{
    closeAll();
    installPlotWindowFactory(nullptr);
    plotWindowHooks() = PlotWindowHooks{};
}

void PlotWindowFixture::savePicture(const QImage& image, const char* name)
{
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        image.save(QString::fromLocal8Bit(dir) + "/" + name);
}

} // namespace vexa::test
