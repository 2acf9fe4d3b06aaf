// The anisotropy decay r(t) in its window, made as the run makes it: a
// channel between counted ones where VV and VH have no counts has no
// anisotropy and is a gap in the curve, neither a point at r = 1 nor a line
// across; a counted channel at r = 1 is drawn. The file keeps the values it
// always held and reopens with the same gap.
#include "PlotTestSupport.h"
#include "core/MeasurementFiles.h"
#include "core/TAnisoContainer.h"
#include "core/TTimeScan.h"
#include "plots/TPlot2dLifetimeDlg.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr int kChannels = 60;
constexpr float kNsPerChannel = 0.1f;

// VV (scale 1) or VH (scale 0.5) of 60 channels: a decay without counts in
// channels 20 to 24; VH also none in channel 40.
std::unique_ptr<TTimeScan> decay(const std::string& typeName, float scale)
{
    auto s = std::make_unique<TTimeScan>(typeName.substr(0, 2), 5000, typeName);
    s->SetTimeAxis(kChannels, 1, kNsPerChannel, 1, 0);
    s->Data().assign(size_t(kChannels), 0.0f);
    for (int i = 0; i < kChannels; ++i)
        if (i < 20 || i > 24)
            s->Data()[size_t(i)] = std::round(scale * (1000 * std::exp(-i / 20.0f) + 5));
    if (scale != 1)
        s->Data()[40] = 0;
    s->SetAxisTitles("Time", "ns", "Counts");
    return s;
}

class AnisotropyGapTest : public PlotWindowFixture {
protected:
    // The pixels of the trace's colour in the plot area between two times.
    static int tracePixels(TPlot2DDlg& w, float fromNs, float toNs)
    {
        const QImage img = w.grab().toImage();
        const Plot2DEngine& e = w.engine();
        const PlotLayout& l = e.layout();
        const QRgb colour = toQColor(w.GetTrace(0)->Colour).rgb();
        int found = 0;
        for (int x = e.mapping().column(fromNs); x <= e.mapping().column(toNs); ++x)
            for (int y = l.plotTop; y <= l.plotBottom; ++y)
                found += img.pixel(x, y) == colour;
        return found;
    }
    static void expectGap(TPlot2DDlg& w)
    {
        w.SetGrid(false);
        // Between channel 19 (1.9 ns) and channel 25 (2.5 ns), away from the
        // markers of both.
        EXPECT_EQ(tracePixels(w, 1.97f, 2.43f), 0);
        // Counted channels are drawn, channel 40 (r = 1, no VH) too.
        EXPECT_GT(tracePixels(w, 0.5f, 1.5f), 0);
        EXPECT_GT(tracePixels(w, 3.98f, 4.02f), 0);
    }
};

TEST_F(AnisotropyGapTest, ChannelsWithoutCountsAreAGapThatSurvivesSaveAndReopen)
{
    TAnisoTimeContainer decays("set", 1510, "Time Scan");
    decays.AddScan(decay("VV Time Scan", 1));
    decays.AddScan(decay("VH Time Scan", 0.5f));
    std::unique_ptr<TTimeAnisoScan> r = decays.CalcAnisotropy(1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetPointCount(), kChannels);
    // Stored as before: r = 1 where there are no counts, and at channel 40.
    EXPECT_FLOAT_EQ(r->Data()[22], 1);
    EXPECT_FLOAT_EQ(r->Data()[40], 1);
    EXPECT_FLOAT_EQ(r->Data()[10], 0.25f);

    auto c = std::make_unique<TMeasContainer>("Anisotropy Measurement S2M1", 1510, "Anisotropy Time Scan");
    c->AddScan(std::move(r));
    TPlot2DDlg* w = open(std::move(c));
    ASSERT_NE(w, nullptr);
    savePicture(w->grab().toImage(), "anisotropy-gap.png");
    expectGap(*w);

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/r.fl").toStdString();
    w->container().SaveAs(path);
    std::vector<std::string> paths{path};
    const std::vector<TMeasContainer*> shown = OpenMeasurementFiles(paths, false);
    ASSERT_EQ(shown.size(), 1u);
    auto* reopened = dynamic_cast<TPlot2DDlg*>(shown[0]->GetPlotWindow());
    ASSERT_NE(reopened, nullptr);
    windows_.push_back(reopened);
    ASSERT_EQ(shown[0]->ScanCount(), 1);
    const auto* read = dynamic_cast<const TTimeAnisoScan*>(&shown[0]->GetScan(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Data(), dynamic_cast<const TTimeAnisoScan&>(w->container().GetScan(0)).Data());
    expectGap(*reopened);
}

} // namespace
