// The lifetime window: time-unit labels, channel axes, live decay plotting
// (growth, limits and bad calls) and the placing of child windows.
#include "PlotTestSupport.h"
#include "core/TFitScan.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "plots/TPlot2dLifetimeDlg.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

class LifetimeWindowTest : public PlotWindowFixture {
protected:
    // A window on one decay of n channels of 0.05 ns.
    TPlot2dLifetimeDlg* openDecay(int n = 4096, const std::string& xTitle = "Time")
    {
        auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
        auto s = TPlotTestScan::make("Decay", 0, 0.05f, decayCounts(n, 10000));
        s->SetAxisTitles(xTitle, "ns", "Counts");
        c->AddScan(std::move(s));
        return open<TPlot2dLifetimeDlg>(std::move(c));
    }
    // A live window as the acquisition makes it: axes from a container that
    // holds one scan of n channels, and an empty trace set up for `room`
    // points.
    TPlot2dLifetimeDlg* openLive(int n, int room)
    {
        auto c = std::make_unique<TMeasContainer>("Live", 1500, "Time Scan");
        c->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, std::vector<float>(size_t(n), 0.0f)));
        TMeasContainer& k = *c.release();
        auto* w = dynamic_cast<TPlot2dLifetimeDlg*>(
            factory.CreatePlotWindow(PlotWindowKind::Lifetime, k, "Live", true));
        windows_.push_back(w);
        w->SetupAxes();
        w->InitTrace(0, "Decay", room, 0.05f, 0);
        return w;
    }
};

TEST_F(LifetimeWindowTest, TimeAxisTakesItsUnitFromTheTickSpan)
{
    struct Case {
        float span;
        const char* unit;
        float divisor;
        const char* firstLabel;
        const char* lastLabel;
    };
    // d = trunc(log10(span)); f = round((d - 1.5) / 3), halves to even.
    const Case cases[] = {
        {50, "ns", 1, "0", "50"},          // d 1 -> f 0
        {5000, "ns", 1, "0", "5000"},      // d 3 -> 0.5 rounds to 0
        {50000, "us", 1000, "0", "50"},    // d 4 -> f 1
        {500000, "us", 1000, "0", "500"},  // d 5 -> f 1
        {5e6f, "ms", 1e6f, "0.0", "5.0"},  // d 6 -> 1.5 rounds to 2; step 0.5 ms
    };
    TPlot2dLifetimeDlg* w = openDecay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        w->SetXRange(c.span, 0);
        w->Redraw();
        EXPECT_EQ(w->engine().xUnit, c.unit);
        EXPECT_FLOAT_EQ(w->timeDivisor(), c.divisor);
        const auto& labels = w->engine().xTicks().labels;
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), c.firstLabel);
        EXPECT_EQ(labels.back(), c.lastLabel);
        // The unit shown is the unit the data carry.
        EXPECT_EQ(w->container().GetXUnit(), c.unit);
        EXPECT_EQ(w->container().GetScan(0).GetXUnit(), c.unit);
    }
}

TEST_F(LifetimeWindowTest, DivisorIsOneBeforeAnyLabelsAndReadoutIsRelativeTime)
{
    auto c = std::make_unique<TMeasContainer>("Empty", 1500, "Time Scan");
    auto* empty = open<TPlot2dLifetimeDlg>(std::move(c));
    EXPECT_FLOAT_EQ(empty->timeDivisor(), 1);

    TPlot2dLifetimeDlg* w = openDecay();
    w->SetXRange(150, 50);
    w->Redraw();
    auto& e = static_cast<LifetimePlotEngine&>(w->engine());
    // 100 ns of span in ns; the readout counts from the left edge.
    EXPECT_EQ(e.readoutFor(0, 75), "25.000 ns");
    EXPECT_EQ(e.readoutFor(100, 75), "25.000 ns to 50.000 ns");
}

TEST_F(LifetimeWindowTest, ChannelTitleGivesAChannelAxis)
{
    TPlot2dLifetimeDlg* w = openDecay(4096, "Channels");
    const Plot2DEngine& e = w->engine();
    EXPECT_EQ(w->XScaleOption(), 1);
    EXPECT_FLOAT_EQ(e.visibleXMin(), 0);
    EXPECT_FLOAT_EQ(e.visibleXMax(), 4095);
    EXPECT_FLOAT_EQ(e.xStep(), 1);
    const TPlotData* t = w->GetTrace(0);
    EXPECT_FLOAT_EQ(t->Step, 1);
    EXPECT_FLOAT_EQ(t->XStart, 0);
    w->PopUpYCursorClick();  // cursor on, at the left edge
    EXPECT_EQ(e.readoutText(), "0 ch");
}

TEST_F(LifetimeWindowTest, LivePointsGrowTheTraceBeyondItsSetUp)
{
    // The acquisition set the trace up for 100 points and sends 10000: the
    // trace grows (under AddressSanitizer any write past it would fail).
    TPlot2dLifetimeDlg* w = openLive(10000, 100);
    const std::vector<float> d = decayCounts(10000, 5000);
    for (int i = 0; i < 10000; ++i)
        AddLifetimePoint(w, 0, d[size_t(i)]);
    const TPlotData* t = w->GetTrace(0);
    ASSERT_EQ(t->Count, 10000);
    ASSERT_GE(t->Data.size(), 10000u);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), t->Data.begin()));
    EXPECT_FLOAT_EQ(t->XEnd, 9999 * 0.05f);
    EXPECT_FLOAT_EQ(t->YMax, 5000);
    EXPECT_GE(w->engine().dataYMax(), 5000);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(LifetimeWindowTest, TraceLimitAndBadTraceNumbers)
{
    TPlot2dLifetimeDlg* w = openLive(100, 100);
    // 20000 values: the first 16384 are kept, silently.
    std::vector<float> many(20000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i % 500);
    EXPECT_EQ(AddLifetimeLine(w, 0, many.data(), 20000), 0);
    EXPECT_EQ(w->GetTrace(0)->Count, 16384);
    EXPECT_TRUE(ui.messages().empty());
    // A further point is refused.
    ui.setAutoAnswerMessages(true);
    AddLifetimePoint(w, 0, 1);
    EXPECT_EQ(w->GetTrace(0)->Count, 16384);
    // Unknown traces.
    AddLifetimePoint(w, 3, 1);
    AddLifetimeLine(w, 3, many.data(), 10);
    ReplaceLifetimeLine(w, 3, many.data(), 10);
    const std::vector<std::string> expected = {"Cannot add point. Array limit reached",
                                               "Cannot add point. Plot number 3 does not exist",
                                               "Cannot add line. Plot number 3 does not exist",
                                               "Cannot add point. Plot number 3 does not exist"};
    ASSERT_EQ(ui.messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ui.messages()[i].text.toStdString(), expected[i]);
        EXPECT_EQ(ui.messages()[i].caption, "Plot Error");
    }
    EXPECT_EQ(w->TraceCount(), 1);
}

TEST_F(LifetimeWindowTest, PointsOutsideTheRangeWidenIt)
{
    TPlot2dLifetimeDlg* w = openLive(100, 100);
    w->SetLogarithmic(false);
    AddLifetimePoint(w, 0, 50);
    w->SetYRange(100, 0);
    AddLifetimePoint(w, 0, 120);  // above: 0 + 1.3 x 100
    EXPECT_FLOAT_EQ(float(w->engine().dataYMax()), 130);
    EXPECT_FLOAT_EQ(float(w->engine().dataYMin()), 0);
    AddLifetimePoint(w, 0, -20);  // below: the new minimum
    EXPECT_FLOAT_EQ(float(w->engine().dataYMin()), -20);
    EXPECT_FLOAT_EQ(float(w->engine().dataYMax()), 130);
    EXPECT_EQ(w->GetTrace(0)->RedrawPending, 1);
}

TEST_F(LifetimeWindowTest, ReplacedBlocksStayInsideTheTrace)
{
    TPlot2dLifetimeDlg* w = openLive(100, 100);
    std::vector<float> block(300, 7.0f);
    // No data yet: nothing happens.
    ReplaceLifetimeLine(w, 0, block.data(), 300);
    EXPECT_EQ(w->GetTrace(0)->Count, 0);
    EXPECT_FLOAT_EQ(w->GetTrace(0)->Data[0], 0);
    std::vector<float> first(50, 5.0f);
    AddLifetimeLine(w, 0, first.data(), 50);
    // A longer block replaces only the 50 points the trace holds.
    ReplaceLifetimeLine(w, 0, block.data(), 300);
    const TPlotData* t = w->GetTrace(0);
    EXPECT_EQ(t->Count, 50);
    EXPECT_FLOAT_EQ(t->Data[49], 7);
    EXPECT_FLOAT_EQ(t->Data[50], 0);
    EXPECT_FLOAT_EQ(t->YMax, 7);
    EXPECT_FLOAT_EQ(t->YMin, 5);  // minima are kept, never reset
    // A block above the visible range: the range grows to 1.3 x the maximum.
    std::vector<float> high(50, 1000.0f);
    ReplaceLifetimeLine(w, 0, high.data(), 50);
    EXPECT_FLOAT_EQ(float(w->engine().dataYMax()), 1300);
    EXPECT_FLOAT_EQ(w->GetTrace(0)->Data[0], 1000);
}

TEST_F(LifetimeWindowTest, LiveDecayPicture)
{
    TPlot2dLifetimeDlg* w = openLive(4096, 4096);
    const std::vector<float> d = decayCounts(4096, 8000);
    // The first block, then blocks in which the counts keep growing.
    std::vector<float> block(d.size());
    for (int pass = 1; pass <= 4; ++pass) {
        for (size_t i = 0; i < d.size(); ++i)
            block[i] = d[i] * float(pass) / 4;
        if (pass == 1)
            AddLifetimeLine(w, 0, block.data(), 4096);
        else
            ReplaceLifetimeLine(w, 0, block.data(), 4096);
    }
    const QImage img = w->grab().toImage();
    savePicture(img, "lifetime-live.png");
    const Plot2DEngine& e = w->engine();
    EXPECT_TRUE(e.logY());
    // The peak (8000 counts at 5 ns) is drawn as a dot in plot colour 1.
    const PlotMapping m = e.mapping();
    const QPoint peak(m.column(5.0f), m.row(toPlotY(true, 8000)));
    EXPECT_EQ(img.pixel(peak), qRgb(128, 128, 128));
    // Live: no range markers below the axis.
    EXPECT_TRUE(e.live);
}

TEST_F(LifetimeWindowTest, LeavingLiveModeRedrawsTheWholePlot)
{
    TPlot2dLifetimeDlg* w = openLive(400, 400);
    const std::vector<float> d = decayCounts(400, 8000);
    AddLifetimeLine(w, 0, d.data(), 400);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->repaint();
    const QImage live = w->backBuffer().copy();
    // The end of a run: the next paint shows a finished decay (lines and
    // range marks in place of the live dots), without a resize or zoom.
    w->ClearLiveMode();
    w->repaint();
    const QImage ended = w->backBuffer().copy();
    EXPECT_TRUE(ended != live);
    w->Redraw();
    EXPECT_TRUE(w->backBuffer() == ended);
}

TEST_F(LifetimeWindowTest, AnnotationShowsFitResultsWhileOneFitIsVisible)
{
    auto c = std::make_unique<TMeasContainer>("Fit", 1500, "Time Scan");
    const std::vector<float> decay = decayCounts(400, 10000);
    c->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decay));
    auto fit = std::make_unique<TFitExponentialScan>("Fit", 6100, "Exponential Fit Time Scan");
    fit->SetRange(5.0f, 5.0f + 0.05f * 299, 0.05f);
    fit->Data() = std::vector<float>(decay.begin() + 100, decay.end());
    fit->SetAxisTitles("Time", "ns", "Counts");
    fit->UpdateYRange();
    fit->SetExponentialCount(1);
    fit->Lifetimes()[0].Value = 50;
    fit->SetParamB(1.1f);
    c->AddScan(std::move(fit));
    TPlot2dLifetimeDlg* w = open<TPlot2dLifetimeDlg>(std::move(c));
    w->Redraw();
    const InfoBlock& info = w->engine().info;
    EXPECT_EQ(info.heading, "Fit Results");
    EXPECT_TRUE(info.greekNames);
    ASSERT_EQ(info.rows.size(), 2u);
    EXPECT_EQ(info.rows[0].first, "t1  ");
    EXPECT_EQ(info.rows[1].first, "c2  ");
    // With the fit hidden two traces remain in the window: no block.
    w->GetTrace(1)->Visible = 0;
    w->Redraw();
    EXPECT_TRUE(w->engine().info.rows.empty());
}

TEST_F(LifetimeWindowTest, PlaceChildWindowHalves)
{
    const QRect area(0, 0, 800, 601);
    QWidget form;
    form.setGeometry(10, 20, 30, 40);
    const struct {
        int position;
        QRect expected;
    } cases[] = {{1, QRect(0, 0, 800, 300)}, {2, QRect(0, 300, 800, 301)},
                 {3, QRect(0, 0, 400, 601)}, {4, QRect(400, 0, 400, 601)},
                 {5, QRect(400, 0, 400, 601)}};  // 5 leaves the form where it is
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        PlaceChildWindow(&form, c.position, area);
        EXPECT_EQ(form.geometry(), c.expected);
    }
}

} // namespace
