// The values the plot windows draw: each scan's corrected data, as its
// correction flags, arrays and factors and the "Autocorrect old files on
// open" option give them; and an old excitation scan that is saved keeps
// the values it was drawn with.
#include "FixedModelOptions.h"
#include "PlotTestSupport.h"
#include "TestSupport.h"
#include "core/TFixedWaveScan.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <functional>

using namespace vexa;
using namespace vexa::test;

namespace {

const std::vector<float> kData{8, 6, 4};

// An excitation scan as read from an old file (record version 100), whose
// data were stored uncorrected.
class OldExcitationScan : public TExEmSpectralScan {
public:
    OldExcitationScan() : TExEmSpectralScan("old", 200, "Excitation Scan") { FExEmVersion = 100; }
};

template <class S>
void fillSpectral(S& s)
{
    s.SetScanParameters(300, 302, 1, 0.25f, 1);
    s.SetAxisTitles("Wavelength", "nm", "Counts");
    s.Data() = kData;
    s.UpdateYRange();
}

// Scan correction {2, 2, 4} and fixed value 2.
std::unique_ptr<TExEmSpectralScan> excitation(std::unique_ptr<TExEmSpectralScan> s)
{
    fillSpectral(*s);
    s->ScanCorrection() = std::vector<float>{2, 2, 4};
    s->SetFixedCorrection(2);
    s->SetCorrectionFlags(true, true, false);
    return s;
}

std::vector<float> traceValues(const TPlot2DDlg& w, int index)
{
    const TPlotData* t = w.GetTrace(index);
    if (!t)
        return {};
    return std::vector<float>(t->Data.begin(), t->Data.begin() + t->Count);
}

class CorrectedTracesTest : public PlotWindowFixture {
protected:
    FixedModelOptions options;
};

TEST_F(CorrectedTracesTest, WindowsDrawTheCorrectedData)
{
    struct Case {
        const char* name;
        bool spectral;
        bool option; // "Autocorrect old files on open"
        std::function<std::unique_ptr<TScan>()> make;
        std::vector<float> drawn;
    };
    const std::vector<Case> cases{
        {"synchronous scan: scan and offset corrections", true, false,
         [] {
             auto s = std::make_unique<TSynSpectralScan>("syn", 300, "Synchronous Scan");
             fillSpectral(*s);
             s->ScanCorrection() = std::vector<float>{2, 2, 4};
             s->OffsetCorrection() = std::vector<float>{2, 1, 0.5f};
             s->SetCorrectionFlags(true, true, false);
             return s;
         },
         {2, 3, 2}},
        {"old excitation scan, option checked", true, true,
         [] { return excitation(std::make_unique<OldExcitationScan>()); }, {2, 1.5f, 0.5f}},
        {"old excitation scan, option clear", true, false,
         [] { return excitation(std::make_unique<OldExcitationScan>()); }, kData},
        {"measured excitation scan: drawn as stored", true, true,
         [] {
             return excitation(
                 std::make_unique<TExEmSpectralScan>("ex", 200, "Excitation Scan"));
         },
         kData},
        {"temperature scan: excitation and emission factors", true, false,
         [] {
             auto s = std::make_unique<TTemperatureScan>("t", 400, "Temperature Scan");
             s->SetRange(10, 12, 1);
             s->SetAxisTitles("Temperature", "\xB0" "C", "Counts");
             s->Data() = kData;
             s->SetExFactor(2);
             s->SetEmFactor(4);
             s->SetCorrectionFlags(true, true, false);
             s->SetAppliedFlags({false, true, true});
             return s;
         },
         {1, 0.75f, 0.5f}},
        {"decay: excitation factor, emission factor 0 skipped", false, false,
         [] {
             auto s = std::make_unique<TTimeScan>("d", 5000, "Time Scan");
             s->SetRange(0, 0.1f, 0.05f);
             s->SetAxisTitles("Time", "ns", "Counts");
             s->Data() = kData;
             s->SetExFactor(4);
             s->SetCorrectionFlags(true, true, false);
             s->SetAppliedFlags({false, true, true});
             return s;
         },
         {2, 1.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.correctOnOpen = c.option;
        auto container = c.spectral
                             ? std::make_unique<TMeasContainer>("Spectra", 1000, "Multiple Scans")
                             : std::make_unique<TMeasContainer>("Decays", 1500, "Time Scan");
        container->AddScan(c.make());
        TPlot2DDlg* w = open(std::move(container));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(traceValues(*w, 0), c.drawn);
        if (c.spectral) {
            // The plotted range reaches the largest drawn value.
            EXPECT_FLOAT_EQ(float(w->engine().dataYMax()),
                            *std::max_element(c.drawn.begin(), c.drawn.end()));
        } else {
            // On the decay's log axis the drawn 1 .. 2 holds one labelled
            // decade and opens to 10^-1 .. 10^1; the stored 4 .. 8 would
            // start at 10^0.
            EXPECT_NEAR(w->engine().dataYMin(), 0.1, 1e-3);
            EXPECT_NEAR(w->engine().dataYMax(), 10, 1e-2);
        }
        closeAll();
    }
}

TEST_F(CorrectedTracesTest, SavedOldExcitationScanReopensDrawnAsBefore)
{
    for (bool option : {true, false}) {
        SCOPED_TRACE(option);
        options.correctOnOpen = option;
        auto container = std::make_unique<TMeasContainer>("Old", 1000, "Multiple Scans");
        container->AddScan(excitation(std::make_unique<OldExcitationScan>()));
        container->AddScan(excitation(std::make_unique<OldExcitationScan>()));
        TPlot2DDlg* w = open(std::move(container));
        const std::vector<float> before = traceValues(*w, 0);
        EXPECT_EQ(before, option ? std::vector<float>({2, 1.5f, 0.5f}) : kData);
        // Drawing an old scan marks its measurement not saved.
        EXPECT_FALSE(w->container().Saved);

        const std::string path =
            (processTempDir().path() + (option ? "/old-on.fs" : "/old-off.fs")).toStdString();
        w->container().SaveAs(path);
        ASSERT_TRUE(w->container().Saved);
        // In memory too the scan now is what it was drawn as.
        w->ReloadTraces();
        EXPECT_EQ(traceValues(*w, 0), before);
        EXPECT_TRUE(w->container().Saved);

        auto reopened = std::make_unique<TMeasContainer>("", 1000, "");
        reopened->LoadFromFile(path);
        TPlot2DDlg* again = open(std::move(reopened));
        EXPECT_EQ(traceValues(*again, 0), before);
        EXPECT_EQ(traceValues(*again, 1), before);
        EXPECT_TRUE(again->container().Saved);
        auto& scan = dynamic_cast<TExEmSpectralScan&>(again->container().GetScan(0));
        EXPECT_EQ(scan.GetExEmVersion(), 200);
        // The corrections stay with the scan.
        EXPECT_EQ(scan.ScanCorrection(), (std::vector<float>{2, 2, 4}));
        EXPECT_EQ(scan.GetFixedCorrection(), 2);
        closeAll();
    }
}

} // namespace
