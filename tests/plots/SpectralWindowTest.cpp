// The spectral window: live points and replaced points of repeated scans,
// their range growth and errors, closing a run without data, the Append
// item, and the peak marks.
#include "FakePlotParts.h"
#include "plots/PlotActions.h"
#include "PlotTestSupport.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QAction>

using namespace vexa;
using namespace vexa::test;

namespace {

// Checks the window for emission scans, both while points arrive and with finished scans. The live
// tests start from openLive, which has the factory create a window on a one-scan container and
// prepares trace 0. Points then enter by appending or by replacing a position, and the tests read
// back the trace's data, the y range and the messages. The other tests open finished containers
// and look at menu items and peak marks. Where a message is expected, its answer is set before the
// call that shows it.
class SpectralWindowTest : public PlotWindowFixture {
protected:
    // Scan i has 101 points at 300 to 400 nm, all of height 10 x (i + 1): scan 0 is flat at 10,
    // scan 1 at 20.
    std::unique_ptr<TMeasContainer> spectra(int scans)
    {
        auto c = std::make_unique<TMeasContainer>("Spectra", 1000, "Emission Scan");
        for (int i = 0; i < scans; ++i) {
            auto s = TPlotTestScan::make("Scan " + std::to_string(i), 300, 1,
                                         std::vector<float>(101, 10.0f * float(i + 1)),
                                         ScanFamily::Other, "Emission Scan");
            s->SetAxisTitles("Wavelength", "nm", "Counts");
            c->AddScan(std::move(s));
        }
        return c;
    }
    // A live window with one trace set up for `room` points, y range 0..100.
    TPlot2dSpectralDlg* openLive(int room)
    {
        // The factory takes a reference, so the container is released first; left in the temporary
        // unique_ptr, it would be destroyed at the end of this statement.
        TMeasContainer& c = *spectra(1).release();
        auto* w = dynamic_cast<TPlot2dSpectralDlg*>(
            factory.CreatePlotWindow(PlotWindowKind::Spectral, c, "Live", true));
        windows_.push_back(w);
        w->SetupAxes();
        w->InitTrace(0, "Scan", room, 1, 300);
        // The maximum comes first, the minimum second.
        w->SetYRange(100, 0);
        return w;
    }
};

TEST_F(SpectralWindowTest, LivePointsWidenTheRangeByFourTenths)
{
    struct Case {
        float value;
        float max;
    };
    // 0 + 1.4 x 100 = 140; 200 is above that: 1.4 x 200 = 280.
    for (const Case c : {Case{120, 140}, Case{200, 280}}) {
        SCOPED_TRACE(c.value);
        TPlot2dSpectralDlg* w = openLive(10);
        AddSpectralPoint(w, 0, 50);
        // The first point may have moved the range, so it is put back to 0..100 before the value
        // under test.
        w->SetYRange(100, 0);
        AddSpectralPoint(w, 0, c.value);
        EXPECT_FLOAT_EQ(float(w->engine().dataYMax()), c.max);
        EXPECT_FLOAT_EQ(float(w->engine().dataYMin()), 0);
        closeAll();
    }
}

TEST_F(SpectralWindowTest, LiveTraceGrowsAndStopsAtTheLimit)
{
    TPlot2dSpectralDlg* w = openLive(5);
    // Far more points than the 5 prepared, so the trace has to grow; the values stay within 0..89,
    // inside the y range.
    for (int i = 0; i < TPlot2dSpectralDlg::kMaxPoints; ++i)
        w->AddSpectralPoint(0, float(i % 90));
    const TPlotData* t = w->GetTrace(0);
    EXPECT_EQ(t->Count, 16384);
    // 16383 = 182 x 90 + 3, so the last slot holds 3.
    EXPECT_FLOAT_EQ(t->Data[16383], float(16383 % 90));
    ui.answerMessage(MrOk);
    w->AddSpectralPoint(0, 1);
    EXPECT_EQ(t->Count, 16384);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot add point. Array limit reached");
}

TEST_F(SpectralWindowTest, ReplacedPointsOfLaterPasses)
{
    TPlot2dSpectralDlg* w = openLive(3);
    // Before any data nothing happens.
    ReplaceXYPoint(w, 0, 1, 5);
    EXPECT_TRUE(ui.messages().empty());
    for (float v : {10.0f, 20.0f, 30.0f})
        AddSpectralPoint(w, 0, v);
    // Positions count from 1, so position 2 is Data[1].
    ReplaceXYPoint(w, 0, 2, 45);
    EXPECT_FLOAT_EQ(w->GetTrace(0)->Data[1], 45);
    ui.setAutoAnswerMessages(true);
    // With three points, 0 and 4 are the nearest positions outside the valid 1..3.
    for (int p : {0, 4})
        ReplaceXYPoint(w, 0, p, 99);
    ReplaceXYPoint(w, 2, 1, 99);
    ASSERT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(ui.messages()[0].text, "ReplaceXYPoint fails: position 0 is invalid");
    EXPECT_EQ(ui.messages()[1].text, "ReplaceXYPoint fails: position 4 is invalid");
    EXPECT_EQ(ui.messages()[2].text, "Cannot add point. Plot number 2 does not exist");
    // The refused calls must leave no 99 behind.
    const std::vector<float> kept(w->GetTrace(0)->Data.begin(), w->GetTrace(0)->Data.begin() + 3);
    EXPECT_EQ(kept, (std::vector<float>{10, 45, 30}));
    // A summed value above the range widens it from its minimum.
    ReplaceXYPoint(w, 0, 3, 150);
    EXPECT_FLOAT_EQ(float(w->engine().dataYMax()), 140);
}

TEST_F(SpectralWindowTest, PassesProjectTheNextRange)
{
    TPlot2dSpectralDlg* w = openLive(3);
    w->InitTrace(1, "Scan B", 3, 1, 300);
    // Lets the range start above zero, which the minimum of 100 expected below needs.
    w->engine().kindDetails().ScaleFromZero = false;
    for (float v : {100.0f, 500.0f, 200.0f})
        AddSpectralPoint(w, 0, v);
    for (float v : {50.0f, 100.0f, 80.0f})
        AddSpectralPoint(w, 1, v);
    // The smaller second trace keeps the first one's projection.
    w->PrepareScanPass(0, 1, 3);
    // Alone, this trace would project 2 x 100 / 1 x 1.1 = 220, below the 1100 of trace 0.
    w->PrepareScanPass(1, 1, 3);
    EXPECT_FLOAT_EQ(w->engine().runYMax(), 1100);  // 2 x 500 / 1 x 1.1
    w->EndScanPass(1, 3);
    EXPECT_TRUE(w->live());
    // The second pass's sums give its range's minimum.
    const float sums[2][3] = {{200, 1000, 400}, {100, 200, 160}};
    for (int p = 1; p <= 3; ++p)
        for (int n = 0; n < 2; ++n)
            ReplaceXYPoint(w, n, p, sums[n][p - 1]);
    w->PrepareScanPass(0, 2, 3);
    w->PrepareScanPass(1, 2, 3);
    w->EndScanPass(2, 3);
    EXPECT_FLOAT_EQ(float(w->engine().dataYMin()), 100);
    w->PrepareScanPass(0, 3, 3);
    // Pass 3 of 3 is the last, so the window stops being live, which it did not after pass 1.
    w->EndScanPass(3, 3);
    EXPECT_FALSE(w->live());
}

TEST_F(SpectralWindowTest, RunWithoutDataClosesWithoutAQuestion)
{
    QPointer<TPlot2dSpectralDlg> w = openLive(3);
    w->CloseWithoutQuery();
    // Deletions that Qt defers wait for an event loop, and none runs here, so they are delivered
    // by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(SpectralWindowTest, AppendOnlyForASingleScan)
{
    auto* one = open<TPlot2dSpectralDlg>(spectra(1));
    auto* two = open<TPlot2dSpectralDlg>(spectra(2));
    EXPECT_TRUE(one->item("CombineAppendItem")->isVisible());
    EXPECT_FALSE(two->item("CombineAppendItem")->isVisible());
    EXPECT_TRUE(one->item("ViewPeaksItem")->isVisible());
}

TEST_F(SpectralWindowTest, PeaksAreSearchedOnceAndThenToggled)
{
    FakeDialogs dialogs;
    int& searches = dialogs.searches;
    // The search marks point 50 of every scan.
    dialogs.onFindPeaks = [](TPlot2DDlg& w) {
        for (int i = 0; i < w.container().ScanCount(); ++i) {
            auto& scan = dynamic_cast<TScan&>(w.container().GetScan(i));
            // Marks are shifted by one: 101 points get 102 entries, and point 50, counted from 0,
            // is entry 51.
            scan.PeakMarks().assign(size_t(scan.GetPointCount()) + 1, 0);
            scan.PeakMarks()[51] = 1;
        }
        dynamic_cast<TPlot2dSpectralDlg&>(w).UpdatePeakMarks();
    };
    auto* w = open<TPlot2dSpectralDlg>(spectra(2));
    // Starting with the marks hidden makes the first click turn them on, which needs a search.
    w->engine().options.ShowPeaks = false;
    w->PopUpPeaksClick();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(w->GetTrace(1)->ShowPeakMarks, 1);
    EXPECT_EQ(w->GetTrace(1)->PeakMarks[51], 1);
    EXPECT_TRUE(w->item("ViewPeaksItem")->isChecked());
    w->PopUpPeaksClick();  // off: no new search
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(w->GetTrace(1)->ShowPeakMarks, 0);
    // A redo searches even though marks exist, and shows them again after the click above hid
    // them.
    w->RedoPeakSearch();
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(w->GetTrace(0)->ShowPeakMarks, 1);
}

} // namespace
