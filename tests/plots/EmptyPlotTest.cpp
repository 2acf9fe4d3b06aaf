// A plot window without points to draw: a run's window before its first
// reading, a window whose decays were all taken out, a scan of one point.
// Each shows its frame, ticks, distinct x labels and axis titles, on the
// scan's planned x range where it has one.
#include "PlotTestSupport.h"
#include "plots/TPlot2dLifetimeDlg.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vexa;
using namespace vexa::test;

namespace {

class EmptyPlotTest : public PlotWindowFixture {
protected:
    // The window a run makes: the container shows its first scan live.
    TPlot2DDlg* showLive(std::unique_ptr<TMeasContainer> c, std::unique_ptr<TScan> scan)
    {
        TMeasContainer* raw = c.release();
        raw->AddScanAndShow(std::move(scan));
        auto* w = dynamic_cast<TPlot2DDlg*>(raw->GetPlotWindow());
        windows_.push_back(w);
        return w;
    }
};

// A scan of `points` points from `start` by `step`, nothing measured yet.
std::unique_ptr<TScan> planned(ScanFamily family, float start, float step, int points)
{
    const bool decay = family == ScanFamily::TimeScan;
    auto s = TPlotTestScan::make(decay ? "Decay1" : "Em1", start, step,
                                 std::vector<float>(size_t(points), 0.0f), family,
                                 decay ? "Time Scan" : "Emission Scan");
    if (!decay)
        s->SetAxisTitles("Wavelength", "nm", "Counts");
    return s;
}

TEST_F(EmptyPlotTest, AxesAreDrawnWithoutPoints)
{
    struct Case {
        const char* name;
        std::function<TPlot2DDlg*()> open;
        float xMin, xMax;  // the visible x range; max < min: any
    };
    const Case cases[] = {
        {"emission scan waiting for its first reading",
         [&] {
             return showLive(std::make_unique<TMeasContainer>("Scan", 1000, "Emission Scan"),
                             planned(ScanFamily::Other, 300, 2, 201));
         },
         300, 700},
        {"decay waiting for the card's first transfer",
         [&] {
             return showLive(std::make_unique<TMeasContainer>("Decay", 1500, "Multiple Scans"),
                             planned(ScanFamily::TimeScan, 0, 0.05f, 1024));
         },
         0, 51.15f},
        {"decay window whose decays were all taken out",
         [&] {
             auto c = std::make_unique<TMeasContainer>("Aniso", 1510, "Time Scan");
             c->AddScan(TPlotTestScan::make("VV", 0, 0.05f, decayCounts(1024, 1000)));
             TPlot2DDlg* w = open(std::move(c));
             w->container().DeleteScan(0);
             w->ReloadTraces();
             return w;
         },
         1, 0},
        {"spectral window of an empty container",
         [&] {
             auto c = std::make_unique<TMeasContainer>("Empty", 1000, "Emission Scan");
             c->SetAxisTitles("Wavelength", "nm", "Counts");
             return open(std::move(c));
         },
         1, 0},
        {"scan of a single point",
         [&] {
             auto c = std::make_unique<TMeasContainer>("Point", 1000, "Emission Scan");
             auto s = planned(ScanFamily::Other, 500, 2, 1);
             s->Data()[0] = 100;
             c->AddScan(std::move(s));
             return open(std::move(c));
         },
         450, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlot2DDlg* w = c.open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(unreadableAxes(*w), "");
        if (c.xMax > c.xMin) {
            EXPECT_FLOAT_EQ(w->engine().visibleXMin(), c.xMin);
            EXPECT_FLOAT_EQ(w->engine().visibleXMax(), c.xMax);
        }
        savePicture(w->grab().toImage(), (std::string(c.name) + ".png").c_str());
        closeAll();
    }
}

} // namespace
