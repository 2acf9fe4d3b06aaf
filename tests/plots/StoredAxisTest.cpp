// A stored scan's axis as the file gives it: a rising axis opens as stored;
// a falling one (negative step, as files saved before every axis was kept
// rising hold) opens rising with each value, variance and correction at its
// x, and says so; a step of 0 places no point and the file is refused by
// that reason. Whatever opens is drawn, and saves into a file that reopens
// the same, without a word. Files written byte by byte from the layout.
#include "PlotTestSupport.h"
#include "ScanFixtures.h"
#include "core/MeasurementFiles.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace vexa;
using namespace vexa::test;

namespace {

const std::vector<float> kCounts{100, 400, 250, 90};
const std::vector<float> kVariances{101, 401, 251, 91};
const std::vector<float> kSpectrum{5, 9, 7, 3};
const std::vector<float> kScanCorr{1.5f, 2, 2.5f, 3};
const std::vector<float> kReference{10, 20, 30, 40};

// A decay with variances (statistics 2): the fixed-wavelength part (source,
// excitation and emission arms with their wavelengths, emission arm 1, no
// flags, factors 1), then the decay's own (repeats 1, 60 s, 20 C, no lamp
// part, no TCSPC texts).
std::string decayRecord(float xMin, float xMax, float step)
{
    const std::string tail = Bytes()
                                 .i32(100).nul("nF")
                                 .append(armRecord(0, 0, 2, 0, "", 300.0f))
                                 .append(armRecord(0, 0, 4, 1, "PMT", 450.0f))
                                 .i32(1).byte(0).byte(0).byte(0).f32(1).f32(1).i32(0)
                                 .i32(100).i32(1).f32(60).byte(2).f32(20).nul("C")
                                 .byte(0).byte(2).nul("").nul("")
                                 .str();
    const MeasFields f{"Time Scan", 5000, "", xMin, xMax, "Time", "ns", 90, 400, "Counts"};
    return containerFile({"Multiple Scans", 1500, "", xMin, xMax, "Time", "ns", 90, 400, "Counts"}, 1,
                         {scanRecord(f, "d", 4, step, tail, {kCounts, kVariances})});
}

// An emission scan storing its scan correction and reference (written
// after the data in that order), excitation fixed at 350 nm.
std::string emissionRecord(float xMin, float xMax, float step)
{
    const std::string tail = Bytes()
                                 .i32(110).f32(0.1f).i32(1).nul("Xe")
                                 .append(armRecord(0, 0, 1, 0, "PMT", std::nullopt))
                                 .f32(20).nul("C")
                                 .i32(110).byte(1).byte(1).byte(0).i32(1)
                                 .i32(200).append(armRecord(0, 0, 2, 0, "", 350.0f))
                                 .str();
    const MeasFields f{"Emission Scan", 200, "", xMin, xMax, "Em Wavelength", "nm", 3, 9, "Counts"};
    return containerFile({"Emission Scan", 1000, "", xMin, xMax, "Em Wavelength", "nm", 3, 9, "Counts"}, 1,
                         {scanRecord(f, "e", 4, step, tail, {kSpectrum, kScanCorr, kReference})});
}

// The arrays of a scan that follow its points, the data first.
std::vector<std::vector<float>> pointArrays(const TScan& s)
{
    std::vector<std::vector<float>> out{{s.Data().begin(), s.Data().end()}};
    if (const auto* decay = dynamic_cast<const TTimeScan*>(&s))
        out.emplace_back(decay->SecondData().begin(), decay->SecondData().end());
    if (const auto* spectrum = dynamic_cast<const TCorrSpectralScan*>(&s)) {
        out.emplace_back(spectrum->ScanCorrection().begin(), spectrum->ScanCorrection().end());
        out.emplace_back(spectrum->Reference().begin(), spectrum->Reference().end());
    }
    return out;
}

class StoredAxisTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        ui.setAutoAnswerMessages(true);
    }

    std::vector<TMeasContainer*> openFile(const std::string& path)
    {
        std::vector<std::string> paths{path};
        std::vector<TMeasContainer*> shown = OpenMeasurementFiles(paths, false);
        for (TMeasContainer* c : shown)
            windows_.push_back(dynamic_cast<TPlot2DDlg*>(c->GetPlotWindow()));
        return shown;
    }

    // The pixels of the first trace's colour in the plot area from x0 to x1.
    static int tracePixels(TPlot2DDlg& w, float x0, float x1)
    {
        w.SetGrid(false);
        const QImage img = w.grab().toImage();
        const Plot2DEngine& e = w.engine();
        const PlotLayout& l = e.layout();
        const QRgb colour = toQColor(w.GetTrace(0)->Colour).rgb();
        int found = 0;
        for (int x = std::max(e.mapping().column(x0), l.plotLeft); x <= std::min(e.mapping().column(x1), l.plotRight);
             ++x)
            for (int y = l.plotTop; y <= l.plotBottom; ++y)
                found += img.pixel(x, y) == colour;
        return found;
    }

    QTemporaryDir dir;
};

TEST_F(StoredAxisTest, StepsOfDecaysAndSpectraOpenDrawnAndSurviveSaveAndReopen)
{
    struct Case {
        const char* name;
        std::string (*record)(float, float, float);
        float xMin, step;
        std::vector<std::vector<float>> stored; // the arrays as the file holds them
        const char* told;                       // the line that names a falling scan
    };
    const Case cases[] = {
        {"rising decay", decayRecord, 0, 0.05f, {kCounts, kVariances}, ""},
        {"falling decay", decayRecord, 0, -0.05f, {kCounts, kVariances}, "\nScan 'd': step -0.05."},
        {"decay without a step", decayRecord, 0, 0, {kCounts, kVariances}, ""},
        {"rising emission", emissionRecord, 300, 1, {kSpectrum, kScanCorr, kReference}, ""},
        {"falling emission", emissionRecord, 302, -1, {kSpectrum, kScanCorr, kReference}, "\nScan 'e': step -1."},
        {"emission without a step", emissionRecord, 300, 0, {kSpectrum, kScanCorr, kReference}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const std::string path = (dir.path() + "/stored" + QString::number(n++) + ".fl").toStdString();
        writeFile(path, c.record(c.xMin, c.xMin + 3 * c.step, c.step));
        const std::vector<TMeasContainer*> shown = openFile(path);
        if (c.step == 0) {
            EXPECT_TRUE(shown.empty());
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.contains(" failed to load."));
            EXPECT_TRUE(ui.messages()[0].text.contains("Damaged record: scan '")) << ui.messages()[0].text.toStdString();
            EXPECT_TRUE(ui.messages()[0].text.endsWith("' has the step 0")) << ui.messages()[0].text.toStdString();
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(shown[0]->ScanCount(), 1);
        const bool falling = c.step < 0;
        if (falling) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.contains("holds scans whose axis falls"));
            EXPECT_TRUE(ui.messages()[0].text.endsWith(QString::fromLatin1(c.told)))
                << ui.messages()[0].text.toStdString();
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        // Each stored value keeps its x: point i of the file stood at
        // xMin + i * step.
        const auto& scan = dynamic_cast<const TScan&>(shown[0]->GetScan(0));
        EXPECT_EQ(scan.GetStep(), std::abs(c.step));
        EXPECT_FLOAT_EQ(scan.GetXMin(), falling ? c.xMin + 3 * c.step : c.xMin);
        EXPECT_FLOAT_EQ(scan.GetXMax(), falling ? c.xMin : c.xMin + 3 * c.step);
        std::vector<std::vector<float>> atX = c.stored;
        if (falling)
            for (auto& a : atX)
                std::reverse(a.begin(), a.end());
        EXPECT_EQ(pointArrays(scan), atX);

        auto* w = dynamic_cast<TPlot2DDlg*>(shown[0]->GetPlotWindow());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->TraceCount(), 1);
        EXPECT_EQ(w->GetTrace(0)->Step, scan.GetStep());
        EXPECT_EQ(w->GetTrace(0)->XStart, scan.GetXMin());
        EXPECT_EQ(drawnTraces(*w), (std::vector<DrawnTrace>{{scan.GetDescription(), true, atX[0]}}));
        EXPECT_GT(tracePixels(*w, scan.GetXMin(), scan.GetXMax()), 0) << "nothing drawn";

        // Saved and reopened: the same scan, nothing told, the same bytes.
        const std::string saved = (dir.path() + "/saved" + QString::number(n) + ".fl").toStdString();
        ASSERT_TRUE(shown[0]->SaveAs(saved));
        const std::string first = readFile(saved);
        ui.clear();
        const std::vector<TMeasContainer*> again = openFile(saved);
        EXPECT_TRUE(ui.messages().empty());
        ASSERT_EQ(again.size(), 1u);
        ASSERT_EQ(again[0]->ScanCount(), 1);
        const auto& back = dynamic_cast<const TScan&>(again[0]->GetScan(0));
        EXPECT_EQ(back.GetStep(), scan.GetStep());
        EXPECT_EQ(back.GetXMin(), scan.GetXMin());
        EXPECT_EQ(back.GetXMax(), scan.GetXMax());
        EXPECT_EQ(pointArrays(back), atX);
        auto* reopened = dynamic_cast<TPlot2DDlg*>(again[0]->GetPlotWindow());
        ASSERT_NE(reopened, nullptr);
        EXPECT_GT(tracePixels(*reopened, back.GetXMin(), back.GetXMax()), 0) << "nothing drawn after reopening";
        ASSERT_TRUE(again[0]->SaveAs(saved));
        EXPECT_EQ(readFile(saved), first);
        closeAll();
        windows_.clear();
    }
}

} // namespace
