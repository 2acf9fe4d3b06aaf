// The decay-and-residuals view: first view of a fit set, the symmetric
// panel range, zooming inside the panel, where presses land, the panel's
// title, and a picture of the view.
#include "PlotTestSupport.h"
#include "plots/PlotPrinter.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMouseEvent>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr int kChannels = 1000;

class ResidualsViewTest : public PlotWindowFixture {
protected:
    // Decay, its fit from channel 100 and residuals of the fit; the
    // residuals swing between low and high.
    TPlot2FLifetimeDlg* openFitSet(float low, float high)
    {
        auto c = std::make_unique<TMeasContainer>("Fit", 1500, "Time Scan");
        const std::vector<float> decay = decayCounts(kChannels, 10000);
        c->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decay));
        std::vector<float> fit(decay.begin() + 100, decay.end());
        c->AddScan(TPlotTestScan::make("Fit", 5.0f, 0.05f, fit, ScanFamily::FitCurve,
                                       "Exponential Fit Time Scan"));
        std::vector<float> res(fit.size());
        for (size_t i = 0; i < res.size(); ++i)
            res[i] = low + (high - low) * float(0.5 + 0.5 * std::sin(double(i) * 0.37));
        if (!res.empty() && high != low) {
            res[10] = low;
            res[20] = high;
        }
        c->AddScan(TPlotTestScan::make("Residuals", 5.0f, 0.05f, res, ScanFamily::FitResiduals,
                                       "Weighted Residuals Time Scan"));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }
};

TEST_F(ResidualsViewTest, FitSetOpensInTheViewWithASymmetricPanel)
{
    TPlot2FLifetimeDlg* w = openFitSet(-3.2f, 5.0f);
    EXPECT_EQ(w->viewMode(), View2F);
    EXPECT_TRUE(w->item("As2FPlot1")->isVisible());
    EXPECT_TRUE(w->item("As2FPlot1")->isChecked());
    const Plot2FEngine& e = w->panelEngine();
    EXPECT_FLOAT_EQ(e.panelYMax, 5.0f);
    EXPECT_FLOAT_EQ(e.panelYMin, -5.0f);
    EXPECT_EQ(w->GetTrace(2)->IsResidual, 1);
    EXPECT_EQ(w->GetTrace(1)->IsResidual, 0);
    w->Redraw();
    // The panel lies below the readout row of the main plot; its ticks at
    // 5, 0, -5 run from its top to its bottom, zero in the middle.
    const PlotLayout& l = e.layout();
    EXPECT_GT(e.panelTop, l.xTitle.bottom());
    EXPECT_EQ(e.panelHeight, int(std::nearbyint(l.plotHeight / 4.0)));
    ASSERT_EQ(e.panelTickRows().size(), 3u);
    EXPECT_EQ(e.panelTickRows()[0], e.panelTop);
    EXPECT_EQ(e.panelTickRows()[1], e.panelTop + e.panelHeight / 2);
    EXPECT_EQ(e.panelTickRows()[2], e.panelBottom);
    EXPECT_GT(l.readout.top, e.panelBottom);
    // The main plot's range ignores the negative residuals.
    EXPECT_GE(e.dataYMin(), 0.0);
}

TEST_F(ResidualsViewTest, ZeroResidualsGetAWidenedPanel)
{
    TPlot2FLifetimeDlg* w = openFitSet(0, 0);
    EXPECT_GT(w->panelEngine().panelYMax, 0);
    EXPECT_FLOAT_EQ(w->panelEngine().panelYMin, -w->panelEngine().panelYMax);
    w->Redraw();
    const auto& rows = w->panelEngine().panelTickRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_LT(rows[0], rows[2]);
}

TEST_F(ResidualsViewTest, ZoomInsideThePanelChangesOnlyThePanel)
{
    TPlot2FLifetimeDlg* w = openFitSet(-3.2f, 5.0f);
    w->Redraw();
    const Plot2FEngine& e = w->panelEngine();
    const double mainMax = e.dataYMax(), mainMin = e.dataYMin();
    const PlotLayout& l = e.layout();
    // A band from 1/4 to 1/2 of the panel's height (rows of +2.5 and 0).
    const QPoint a(l.plotLeft + 100, e.panelTop + e.panelHeight / 4);
    const QPoint b(l.plotLeft + 300, e.panelTop + e.panelHeight / 2);
    w->PopUpZoomInClick();
    QTest::mousePress(w, Qt::LeftButton, {}, a);
    QMouseEvent move(QEvent::MouseMove, b, w->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, b);
    EXPECT_TRUE(w->zoomed());
    EXPECT_NEAR(e.panelYMax, 2.5f, 0.2f);
    EXPECT_FLOAT_EQ(e.panelYMin, -e.panelYMax);
    EXPECT_EQ(e.dataYMax(), mainMax);
    EXPECT_EQ(e.dataYMin(), mainMin);
    // Zoom out: the panel returns to the full range.
    w->PopUpZoomOutClick();
    EXPECT_FLOAT_EQ(e.panelYMax, 5.0f);
}

TEST_F(ResidualsViewTest, PressesSnapToThePlotOrThePanel)
{
    TPlot2FLifetimeDlg* w = openFitSet(-1, 1);
    w->Redraw();
    const Plot2FEngine& e = w->panelEngine();
    const PlotLayout& l = e.layout();
    struct Case {
        int y;
        int expected;
    };
    const Case cases[] = {
        {l.plotTop - 5, l.plotTop},
        {l.plotBottom + 2, l.plotBottom},          // above the x-title band
        {e.panelTop - 2, e.panelTop},              // below it
        {e.panelTop + 3, e.panelTop + 3},          // inside the panel
        {e.panelBottom + 20, e.panelBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int x = l.plotLeft - 10, y = c.y;
        e.ClampToPlotArea(x, y, y);
        EXPECT_EQ(x, l.plotLeft);
        EXPECT_EQ(y, c.expected);
    }
    // A drag that started in the panel stays in it.
    int x = l.plotLeft + 5, y = l.plotTop;
    e.ClampToPlotArea(x, y, e.panelTop + 1);
    EXPECT_EQ(y, e.panelTop);
}

TEST_F(ResidualsViewTest, HiddenResidualsLeaveThePanelTitleEmpty)
{
    TPlot2FLifetimeDlg* w = openFitSet(-1, 1);
    EXPECT_EQ(w->panelEngine().panelTitle(), "Residuals");
    w->GetTrace(2)->Visible = 0;
    EXPECT_EQ(w->panelEngine().panelTitle(), "");
    w->Redraw();
}

TEST_F(ResidualsViewTest, ContainerWithoutFitNeverShowsThePanel)
{
    auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
    c->AddScan(TPlotTestScan::make("Decay", 0, 0.05f, decayCounts(500, 1000)));
    auto* w = open<TPlot2FLifetimeDlg>(std::move(c));
    EXPECT_EQ(w->viewMode(), ViewPlot2D);
    EXPECT_FALSE(w->item("As2FPlot1")->isVisible());
    w->As2FPlot1Click();
    EXPECT_EQ(w->viewMode(), ViewPlot2D);
    EXPECT_FLOAT_EQ(w->engine().fractions.plotBottom, 0.82f);
}

TEST_F(ResidualsViewTest, CursorRunsThroughThePanel)
{
    TPlot2FLifetimeDlg* w = openFitSet(-1, 1);
    w->Redraw();
    const Plot2FEngine& e = w->panelEngine();
    w->PopUpYCursorClick();
    ASSERT_TRUE(w->cursorShown());
    // Drag the cursor to 20 ns; the line inverts every pixel it crosses,
    // in the panel as in the main plot.
    const int c = e.mapping().column(20.0f);
    const QPoint at(c, e.layout().plotTop + 10);
    const int rows[] = {e.panelTop + e.panelHeight / 4, e.layout().plotTop + 5};
    std::vector<QRgb> before;
    for (int r : rows)
        before.push_back(w->backBuffer().pixel(c, r));
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    ASSERT_EQ(e.mapping().column(w->cursorX()), c);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(w->backBuffer().pixel(c, rows[i]) & 0xFFFFFF, ~before[i] & 0xFFFFFF) << i;
    w->PopUpYCursorClick();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(w->backBuffer().pixel(c, rows[i]), before[i]) << i;
}

TEST_F(ResidualsViewTest, PrintAsksForAPortraitPage)
{
    TPlot2FLifetimeDlg* w = openFitSet(-1, 1);
    QPrinter& printer = plotPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(processTempDir().path() + "/fit.pdf");
    printer.setPageOrientation(QPageLayout::Landscape);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->accept();
    });
    ui.answerMessage(MrNo);
    w->Print1Click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The printer's page orientation is set to Landscape,\ndo you want to change it to Portrait?");
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(QFile(processTempDir().path() + "/fit.pdf").size(), 1000);
    printer.setOutputFileName(QString());
}

TEST_F(ResidualsViewTest, DecayAndResidualsPicture)
{
    TPlot2FLifetimeDlg* w = openFitSet(-3.2f, 5.0f);
    const QImage img = w->grab().toImage();
    savePicture(img, "decay-residuals.png");
    const Plot2FEngine& e = w->panelEngine();
    const PlotLayout& l = e.layout();
    // The panel's box in the axes colour: its left edge one axis offset
    // left of the plot, from above the panel's top to below its bottom.
    for (int y : {e.panelTop, (e.panelTop + e.panelBottom) / 2, e.panelBottom})
        EXPECT_EQ(img.pixel(l.plotLeft - l.gapX, y), qRgb(0, 0, 0)) << y;
    // Residual trace (plot colour 3, red) somewhere inside the panel.
    bool red = false;
    for (int y = e.panelTop; y <= e.panelBottom && !red; ++y)
        for (int x = l.plotLeft; x <= l.plotRight && !red; ++x)
            red = img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(red);
}

} // namespace
