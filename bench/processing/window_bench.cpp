// Figures of two processing dialogs as the operator sees them, on a shown
// spectral window of 1000 spectra of 4096 points:
//   smooth9_dialog_results_1000x4096      Smooth "9": OK to the last result scan
//   smooth9_dialog_painted_1000x4096      ... to the new window painted
//   subtract_dialog_results_1000x4096     Subtract one spectrum: OK to the last result scan
//   subtract_dialog_painted_1000x4096     ... to the new window painted
// Goals: 100 ms to the last result scan, 2 s to the painted window. Each
// figure is the best of 3 runs; each run's window is closed again.
#include "BenchMainWindow.h"
#include "BenchSpectra.h"
#include "analysis/OneOperandDialogs.h"
#include "analysis/TDataSubtractDlg.h"
#include "core/TMeasContainer.h"
#include "plots/Plot2DWindowFactory.h"
#include "plots/TPlot2DDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScans = 1000;

TPlot2DDlg* openWindow(std::unique_ptr<TMeasContainer> c)
{
    c->UpdateXRange();
    TMeasContainer* raw = c.release();
    raw->CreatePlotWindow();
    return dynamic_cast<TPlot2DDlg*>(raw->GetPlotWindow());
}

// Notes when each result scan was handed on.
template <class Dialog>
class Timed : public Dialog {
public:
    using Dialog::Dialog;
    void AddResultScan(std::unique_ptr<TMeasurement> scan) override
    {
        Dialog::AddResultScan(std::move(scan));
        lastResult = Clock::now();
    }
    Clock::time_point lastResult;
    // The operand list's row of `item` selected (the subtract dialog).
    void select(TMeasurement* item)
    {
        const auto& rows = this->ListItems();
        const auto at = std::find(rows.begin(), rows.end(), item);
        auto* list = this->template findChild<QTreeWidget*>(QStringLiteral("ListViewMeas"));
        list->setCurrentItem(list->topLevelItem(static_cast<int>(at - rows.begin())));
    }
};

// Notes when a plot window (or a widget inside one) that was not open when
// the watch began, the run's new window, is first painted.
class PaintWatch : public QObject {
public:
    PaintWatch() : before_(TPlot2DDlg::openWindows()) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && watched->isWidgetType()) {
            auto* window = qobject_cast<TPlot2DDlg*>(static_cast<QWidget*>(watched)->window());
            if (window && std::find(before_.begin(), before_.end(), window) == before_.end())
                painted = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }
    std::optional<Clock::time_point> painted;

private:
    std::vector<TPlot2DDlg*> before_;
};

struct Figures {
    double resultsMs = 1e300;
    double paintedMs = 1e300;
};

template <class Dialog>
void runOnce(TPlot2DDlg& source, Figures& best, const std::function<void(Timed<Dialog>&)>& prepare)
{
    const size_t before = TPlot2DDlg::openWindows().size();
    Timed<Dialog> dialog(source);
    dialog.show();
    prepare(dialog);
    auto* ok = dialog.template findChild<QPushButton*>(QStringLiteral("OKBtn"));
    // The new window may paint before the click returns.
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    const auto t0 = Clock::now();
    ok->click();
    TPlot2DDlg* made = TPlot2DDlg::openWindows().size() > before ? TPlot2DDlg::openWindows().back() : nullptr;
    if (!made) {
        qApp->removeEventFilter(&watch);
        std::fprintf(stderr, "no window was opened\n");
        std::exit(1);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!watch.painted && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The pass that began the paint has painted the whole window now.
    const auto painted = Clock::now();
    qApp->removeEventFilter(&watch);
    if (!watch.painted) {
        std::fprintf(stderr, "the new window was not painted\n");
        std::exit(1);
    }
    auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - t0).count(); };
    best.resultsMs = std::min(best.resultsMs, ms(dialog.lastResult));
    best.paintedMs = std::min(best.paintedMs, ms(painted));
    made->SuppressSavePrompt();
    delete made;
}

} // namespace

int main(int argc, char** argv)
{
    vexa::bench::useBenchEnvironment();
    QApplication app(argc, argv);

    vexa::bench::BenchMainWindow main(QSize(1024, 768), true);
    vexa::Plot2DWindowFactory factory(main);
    vexa::installPlotWindowFactory(&factory);

    auto spectra = std::make_unique<TMeasContainer>("Spectra", 1000, "Multiple Scans");
    for (int i = 0; i < kScans; ++i)
        spectra->AddScan(vexa::bench::benchSpectrum(i));
    TPlot2DDlg* source = openWindow(std::move(spectra));
    auto single = std::make_unique<TMeasContainer>("Operand", 1000, "Emission Scan");
    single->AddScan(vexa::bench::benchSpectrum(7));
    TPlot2DDlg* operandWindow = openWindow(std::move(single));
    TMeasurement* operand = &operandWindow->container().GetScan(0);
    QCoreApplication::processEvents();

    Figures smooth, subtract;
    for (int run = 0; run < 3; ++run) {
        runOnce<TDataSmoothDlg>(*source, smooth, [](Timed<TDataSmoothDlg>& d) {
            d.template findChild<QComboBox*>(QStringLiteral("ComboBoxPoints"))->setCurrentText(QStringLiteral("9"));
        });
        runOnce<TDataSubtractDlg>(*source, subtract, [&](Timed<TDataSubtractDlg>& d) { d.select(operand); });
    }
    std::printf("smooth9_dialog_results_1000x4096 %.1f ms\n", smooth.resultsMs);
    std::printf("smooth9_dialog_painted_1000x4096 %.1f ms\n", smooth.paintedMs);
    std::printf("subtract_dialog_results_1000x4096 %.1f ms\n", subtract.resultsMs);
    std::printf("subtract_dialog_painted_1000x4096 %.1f ms\n", subtract.paintedMs);

    for (TPlot2DDlg* w : std::vector<TPlot2DDlg*>(TPlot2DDlg::openWindows())) {
        w->SuppressSavePrompt();
        delete w;
    }
    vexa::installPlotWindowFactory(nullptr);
    return 0;
}
