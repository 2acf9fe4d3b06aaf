/*
 * Builds test data for plot windows and checks what those windows draw. The checks come at a
 * window from two sides: the traces it holds are compared by value with the scans in its
 * container, and its grabbed picture is compared pixel by pixel with the engine's layout and
 * background colour. The fixture installs the factory before a test opens windows, and destroys
 * the windows before the factory is uninstalled.
 */
#include "PlotTestSupport.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include "platform/UiService.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <set>

namespace vexa::test {

namespace {
// Constructed at program start, so the test's type code is registered before any test runs.
const ScanClassRegistration<TPlotTestScan> registration(TPlotTestScan::kCode);
}

std::vector<float> decayCounts(int n, float peak)
{
    std::vector<float> d(static_cast<size_t>(n));
    // Both branches meet at the peak: with peak 10000, channel 50 gives 5005, channel 100 gives
    // 10000, and channel 150, one decay time later, about 3685. An n of 100 or less gives only the
    // rise.
    for (int i = 0; i < n; ++i)
        d[size_t(i)] = i < 100 ? 10.0f + (peak - 10.0f) * float(i) / 100.0f
                               : 10.0f + (peak - 10.0f) * std::exp(-(i - 100) * 0.05f / 2.5f);
    return d;
}

std::vector<DrawnTrace> drawnTraces(const TPlot2DDlg& window)
{
    std::vector<DrawnTrace> out;
    for (int i = 0; i < window.TraceCount(); ++i) {
        const TPlotData& t = *window.GetTrace(i);
        // Only the first points() values are copied, so anything Data holds beyond them stays out
        // of comparisons.
        out.push_back({t.Label, t.Visible != 0, std::vector<float>(t.Data.begin(), t.Data.begin() + t.points())});
    }
    return out;
}

void PrintTo(const DrawnTrace& trace, std::ostream* out)
{
    *out << "\"" << trace.label << "\"" << (trace.visible ? "" : " (hidden)") << ", " << trace.values.size()
         << " points";
}

void expectDrawsItsContainer(TPlot2DDlg& window)
{
    const TMeasContainer& c = window.container();
    std::vector<DrawnTrace> held;
    for (int i = 0; i < c.ScanCount(); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        // A failed ASSERT returns from this function only; the calling test runs on.
        ASSERT_NE(scan, nullptr);
        held.push_back({scan->GetDescription(), true, std::vector<float>(scan->Data().begin(), scan->Data().end())});
    }
    EXPECT_EQ(drawnTraces(window), held);
    // This grab must come before InvalidateView(), since a stale picture shows up only as a
    // difference from the freshly drawn one.
    const QImage shown = window.grab().toImage();
    window.InvalidateView();
    EXPECT_TRUE(window.grab().toImage() == shown) << "the window shows a picture of traces it no longer holds";
}

std::string unreadableAxes(TPlot2DDlg& window)
{
    const QImage img = window.grab().toImage();
    const Plot2DEngine& e = window.engine();
    const PlotLayout& l = e.layout();
    const QRgb background = toQColor(e.options.Colours[kEntryBackground].Colour).rgb();
    std::string wrong;
    // The frame's left edge runs from the plot's top to its bottom.
    const int frameColumn = l.plotLeft - l.gapX;
    int framed = 0, rows = 0;
    for (int y = l.plotTop; y <= l.plotBottom; ++y, ++rows)
        framed += img.pixel(frameColumn, y) != background;
    // Nine tenths of the rows are enough: of 400 rows, 360 must differ from the background. A plot
    // area without rows also fails.
    if (rows == 0 || framed < rows * 9 / 10)
        wrong += "no frame; ";
    const auto& columns = e.xTickColumns();
    // Columns must strictly increase, so ticks running backwards are reported too.
    for (size_t i = 1; i < columns.size(); ++i)
        if (columns[i] <= columns[i - 1])
            wrong += "x ticks " + std::to_string(i - 1) + " and " + std::to_string(i) + " share column "
                     + std::to_string(columns[i]) + "; ";
    std::set<std::string> labels;
    int labelled = 0;
    for (const std::string& text : e.xTicks().labels) {
        if (text.empty())
            continue;
        // Repeated labels count here as well, so two equal labels give the repeat message but not
        // the "fewer than two" one.
        ++labelled;
        if (!labels.insert(text).second)
            wrong += "x label " + text + " repeats; ";
    }
    if (labelled < 2)
        wrong += "fewer than two x labels; ";
    if (e.yTickRows().size() < 2)
        wrong += "fewer than two y ticks; ";
    // Something drawn in the x-title band.
    const PlotBand& title = l.xTitle;
    bool titled = false;
    // Stops at the first differing pixel; parts of the band outside the image count as blank.
    for (int y = title.top; y < title.top + title.height && !titled; ++y)
        for (int x = title.left; x < title.left + title.width && !titled; ++x)
            titled = img.valid(x, y) && img.pixel(x, y) != background;
    if (!titled)
        wrong += "no x title; ";
    return wrong;
}

int FakeMainWindow::CloseQuery(const std::string& kind, const std::string& name)
{
    return messageBox(QString::fromLatin1("Do you want to save " + kind + ":\n'" + name + "'?"),
                      QStringLiteral("Confirm Close"), MsgIcon::Question, MsgButtons::YesNoCancel);
}

void FakeMainWindow::EnableDataButtons(bool on)
{
    dataButtons.push_back(on);
    // Normalise keeps the state it had.
    for (int b = 0; b <= int(PlotButton::Linear); ++b)
        if (PlotButton(b) != PlotButton::Normalise)
            enabled[PlotButton(b)] = on;
}

void PlotWindowFixture::SetUp()
{
    installPlotWindowFactory(&factory);
}

void PlotWindowFixture::closeAll()
{
    // Iterates over a copy because the list of open windows changes as they are destroyed.
    for (TPlot2DDlg* w : std::vector<TPlot2DDlg*>(TPlot2DDlg::openWindows())) {
        w->SuppressSavePrompt();
        w->ClearLiveMode();
        delete w;
    }
    // Delivers pending deleteLater() calls now, so windows closed earlier in the test are gone
    // too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PlotWindowFixture::TearDown()
{
    closeAll();
    installPlotWindowFactory(nullptr);
}

void PlotWindowFixture::savePicture(const QImage& image, const char* name)
{
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        image.save(QString::fromLocal8Bit(dir) + "/" + name);
}

int PlotWindowFixture::printViewToPdf(TPlot2DDlg& window, const QString& path)
{
    if (!window.view())
        return -1;
    {
        // The block destroys the printer before pdfinfo reads the file.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        window.view()->Print(printer);
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // Also false when pdfinfo cannot be started or runs longer than 20 seconds.
    if (!info.waitForFinished(20000))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n")).match(QString::fromLatin1(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace vexa::test
