// The slicing dialogs on real plot windows: what they show of a map, the
// sliced map OK opens (channel and time maps whose slice sums are counted
// by hand), single slices narrowed in the advanced dialog, and a map
// whose time unit gives no numbers.
#include "DialogTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/TDataSlicingDlg.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace vexa;
using namespace vexa::test;

namespace {

class SlicingDialogTest : public ProcessingDialogFixture {
protected:
    // A TRES map of decays at 500, 510, ... nm: row r holds value(r, i) at
    // point i of n, on an x axis from 0 by `step`; plus an instrument
    // response of 1000s that no slice may see.
    TPlot2DDlg* openMap(int rows, int n, float step, const std::string& xTitle, const std::string& xUnit,
                        float (*value)(int r, int i))
    {
        auto map = std::make_unique<TTRESContainer>("T", 1501, "Emission Time Map");
        map->SetMapAxis(500, 500 + 10.0f * static_cast<float>(rows - 1), 10);
        map->SetMapAxisTitles("Em Wavelength", "nm");
        for (int r = 0; r < rows; ++r) {
            auto d = std::make_unique<TTimeScan>("D" + std::to_string(r), 5000, "Time Scan");
            d->SetRange(0, step * static_cast<float>(n - 1), step);
            std::vector<float> v(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                v[static_cast<size_t>(i)] = value(r, i);
            d->Data() = v;
            d->UpdateYRange();
            map->AddScan(std::move(d));
        }
        auto irf = std::make_unique<TTimeScan>("IRF", 5000, "Instrument Response Time Scan");
        irf->SetRange(0, step * static_cast<float>(n - 1), step);
        irf->Data() = std::vector<float>(static_cast<size_t>(n), 1000);
        map->AddScan(std::move(irf));
        map->UpdateXRange();
        map->SetAxisTitles(xTitle, xUnit, "Counts");
        return open(std::move(map));
    }

    static TFloSpEdit* edit(QWidget& d, const char* name) { return child<TFloSpEdit>(d, name); }

    // "Advanced...": the advanced dialog gets `drive` while it is shown.
    static void advanced(TDataSlicingDlg& d, const std::function<void(QDialog&)>& drive)
    {
        EXPECT_EQ(withModal([&] { click(d, "btnDataSliceAdvanced"); }, drive), "TDataSlicingAdvDlg");
    }
};

TEST_F(SlicingDialogTest, TresMapOfEightDecaysGivesOneHundredSpectraFromTheMenu)
{
    TPlot2DDlg* w = openMap(8, 1024, 1, "Channels", "", [](int r, int) { return float(r + 1); });
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    QString summary, width, count;
    const QString shown = withModal([&] { w->item("ItemDataSlicing")->trigger(); }, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Data Slicing");
        summary = text(d, "lblDataSliceRange");
        width = text(d, "lblDataSliceWidth2");
        count = edit(d, "flspDataSliceNumSlice")->text();
        savePictureOf(d, "slicing_dialog.png");
        click(d, "btnDataSliceOK");
    });
    EXPECT_EQ(shown, "TDataSlicingDlg");
    EXPECT_EQ(summary, "Scan range from channel 0 to channel 1023");
    EXPECT_EQ(width, "10.23 channels");
    EXPECT_EQ(count, "100");

    ASSERT_EQ(windowCount(), 2u);
    const auto* sliced = dynamic_cast<const TMapContainer*>(&newest());
    ASSERT_NE(sliced, nullptr);
    EXPECT_EQ(sliced->GetDescription(), "Sliced T");
    ASSERT_EQ(sliced->ScanCount(), 100);
    float start, stop, step;
    sliced->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 0);
    EXPECT_FLOAT_EQ(step, 10.23f);
    EXPECT_NEAR(stop, 99 * 10.23, 1e-3); // 100 positions
    const TMeasurement& first = sliced->GetScan(0);
    EXPECT_EQ(first.GetDescription(), "Channel = 0.00");
    EXPECT_EQ(sliced->GetScan(99).GetDescription(), "Channel = 1012.77");
    // Eight points, the response left out; row r is r + 1 throughout, so a
    // slice of 10.23 channels sums 10.23 (r + 1).
    const std::vector<float> v = values(first);
    ASSERT_EQ(v.size(), 8u);
    for (int r = 0; r < 8; ++r)
        EXPECT_NEAR(v[static_cast<size_t>(r)], 10.23 * (r + 1), 1e-3) << r;
    savePictureOf(*TPlot2DDlg::openWindows().back(), "sliced_map_window.png");
    // With pictures asked for, the map as a file to open in the program too.
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        w->container().SaveAs(std::string(dir) + "/tres-map.fl");
}

TEST_F(SlicingDialogTest, ChannelRangeNarrowedAndOneSliceSetInTheAdvancedDialog)
{
    // v(r, i) = (r + 1)(i + 1)
    TPlot2DDlg* w = openMap(3, 10, 1, "Channels", "", [](int r, int i) { return float((r + 1) * (i + 1)); });
    TDataSlicingDlg d(*w);
    d.show();
    EXPECT_EQ(text(d, "lblDataSliceStartChan"), "Start channel");
    // Channels 2 to 8 in three slices of two.
    edit(d, "flspDataSliceStartChan")->setText("2");
    edit(d, "flspDataSliceStopChan")->setText("8");
    edit(d, "flspDataSliceNumSlice")->setText("3");
    click(d, "btnDataSliceApply");
    EXPECT_EQ(text(d, "lblDataSliceWidth2"), "2.00 channels");
    // The edits can only narrow the range from here.
    EXPECT_DOUBLE_EQ(edit(d, "flspDataSliceStartChan")->MinValue(), 2);
    EXPECT_DOUBLE_EQ(edit(d, "flspDataSliceStopChan")->MaxValue(), 8);

    // A slice may only narrow: the first becomes [2, 3], the second, [4, 6],
    // becomes [5, 6]; the third stays [6, 8].
    advanced(d, [&](QDialog& adv) {
        EXPECT_EQ(text(adv, "lblDataSliceAdvInfo"), "Current setting from channel 2.00 to channel 4.00");
        edit(adv, "flspDataSliceAdvStartChan")->setText("2");
        edit(adv, "flspDataSliceAdvWidth")->setText("1");
        click(adv, "btnDataSliceAdvApply");
        EXPECT_EQ(text(adv, "lblDataSliceAdvInfo"), "Current setting from channel 2.00 to channel 3.00");
        edit(adv, "flspDataSliceAdvSelSlice")->setText("2");
        edit(adv, "flspDataSliceAdvSelSlice")->GetValue();
        EXPECT_EQ(text(adv, "lblDataSliceAdvInfo"), "Current setting from channel 4.00 to channel 6.00");
        edit(adv, "flspDataSliceAdvStartChan")->setText("5");
        edit(adv, "flspDataSliceAdvWidth")->setText("1");
        click(adv, "btnDataSliceAdvOK");
    });
    EXPECT_TRUE(d.AdvancedApplied);
    click(d, "btnDataSliceOK"); // keeps the edited slices

    ASSERT_EQ(windowCount(), 2u);
    const auto& sliced = dynamic_cast<const TMapContainer&>(newest());
    ASSERT_EQ(sliced.ScanCount(), 3);
    float start, stop, step;
    sliced.GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 2); // the chosen range's own positions
    EXPECT_FLOAT_EQ(step, 2);
    EXPECT_FLOAT_EQ(stop, 6);
    struct Case {
        int slice;
        const char* name;
        std::vector<float> sums; // per row r: (r + 1) times the summed i + 1
    } cases[] = {
        {0, "Channel = 2.00", {3, 6, 9}},         // point 2
        {1, "Channel = 5.00", {6, 12, 18}},       // point 5
        {2, "Channel = 6.00", {7 + 8, 30, 45}},   // points 6 and 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice);
        EXPECT_EQ(sliced.GetScan(c.slice).GetDescription(), c.name);
        EXPECT_EQ(values(sliced.GetScan(c.slice)), c.sums);
    }
}

TEST_F(SlicingDialogTest, TimeSliceWithFractionalBoundsSummedOrAveraged)
{
    // 10 points 1 ns apart, v(r, i) = (r + 1)(i + 1).
    TPlot2DDlg* w = openMap(3, 10, 1, "Time", "ns", [](int r, int i) { return float((r + 1) * (i + 1)); });
    for (const bool average : {false, true}) {
        SCOPED_TRACE(average);
        TDataSlicingDlg d(*w);
        d.show();
        EXPECT_EQ(text(d, "lblDataSliceRange"), "Scan range from 0.000 to 9.000 ns step 1.0000 ns");
        EXPECT_EQ(text(d, "lblDataSliceWidth2"), "1.1111 ns");
        EXPECT_EQ(text(d, "lblDataSliceStartTime"), "ns");
        edit(d, "flspDataSliceNumSlice")->setText("1");
        click(d, "btnDataSliceApply");
        EXPECT_EQ(text(d, "lblDataSliceWidth2"), "10.0000 ns");
        advanced(d, [&](QDialog& adv) {
            EXPECT_EQ(text(adv, "lblDataSliceAdvInfo"), "Current setting from 0.000 ns to 9.000 ns.");
            edit(adv, "flspDataSliceAdvStartChan")->setText("2.5");
            edit(adv, "flspDataSliceAdvWidth")->setText("2.75");
            for (QRadioButton* item : adv.findChildren<QRadioButton*>())
                if (average && item->text() == "Average")
                    item->click();
            click(adv, "btnDataSliceAdvApply");
            EXPECT_EQ(text(adv, "lblDataSliceAdvInfo"), "Current setting from 2.500 ns to 5.250 ns.");
            savePictureOf(adv, "slicing_advanced_dialog.png");
            click(adv, "btnDataSliceAdvOK");
        });
        const size_t before = windowCount();
        click(d, "btnDataSliceOK");
        ASSERT_EQ(windowCount(), before + 1);
        const TMeasContainer& sliced = newest();
        ASSERT_EQ(sliced.ScanCount(), 1);
        EXPECT_EQ(sliced.GetScan(0).GetDescription(), "Time = 2.500 ns");
        // [2.5, 5.25]: 0.5 v[2] + v[3] + v[4] + 0.25 v[5] = (r + 1)(1.5 + 4 + 5 + 1.5)
        const std::vector<float> v = values(sliced.GetScan(0));
        ASSERT_EQ(v.size(), 3u);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(v[static_cast<size_t>(r)], 12.0 * (r + 1) / (average ? 2.75 : 1), 1e-4) << r;
    }
}

TEST_F(SlicingDialogTest, SpectraCutIntoWavelengthBands)
{
    // Three emission spectra at 300, 310, 320 nm excitation, 400 to 409 nm:
    // v(r, i) = (r + 1)(i + 1).
    auto map = std::make_unique<TMapContainer>("Ex", 1300, "Excitation Emission Map");
    map->SetMapAxis(300, 320, 10);
    map->SetMapAxisTitles("Fixed Wavelength", "nm");
    for (int r = 0; r < 3; ++r) {
        auto s = std::make_unique<TExEmSpectralScan>("E" + std::to_string(r), 200, "Emission Scan");
        s->SetRange(400, 409, 1);
        std::vector<float> v;
        for (int i = 0; i < 10; ++i)
            v.push_back(float((r + 1) * (i + 1)));
        s->Data() = v;
        s->UpdateYRange();
        map->AddScan(std::move(s));
    }
    map->UpdateXRange();
    map->SetAxisTitles("Wavelength", "nm", "Counts");
    TPlot2DDlg* w = open(std::move(map));

    TDataSlicingDlg d(*w);
    d.show();
    EXPECT_EQ(text(d, "lblDataSliceRange"), "Scan range from 400.00 nm to 409.00 nm");
    EXPECT_EQ(text(d, "lblDataSliceStartChan"), "Start Wavelength");
    EXPECT_EQ(text(d, "lblDataSliceStopTime"), "nm");
    EXPECT_EQ(text(d, "lblDataSliceWidth2"), "1.11 nm"); // (409 - 400 + 1) / 9
    // 402 to 408 nm in three bands of 2 nm.
    edit(d, "flspDataSliceStartChan")->setText("402");
    edit(d, "flspDataSliceStopChan")->setText("408");
    edit(d, "flspDataSliceNumSlice")->setText("3");
    click(d, "btnDataSliceOK");

    ASSERT_EQ(windowCount(), 2u);
    const auto& sliced = dynamic_cast<const TMapContainer&>(newest());
    EXPECT_EQ(sliced.GetTypeName(), "Time Scan");
    float start, stop, step;
    sliced.GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 402);
    EXPECT_FLOAT_EQ(step, 2);
    EXPECT_FLOAT_EQ(stop, 406);
    ASSERT_EQ(sliced.ScanCount(), 3);
    EXPECT_EQ(sliced.GetScan(1).GetDescription(), "Wavelength = 404.00 nm");
    // Points 4 and 5 of each row: (r + 1)(5 + 6).
    EXPECT_EQ(values(sliced.GetScan(1)), (std::vector<float>{11, 22, 33}));
}

TEST_F(SlicingDialogTest, UnknownTimeUnitShowsNoNumbersAndOkDoesNothing)
{
    TPlot2DDlg* w = openMap(3, 10, 1, "Time", "furlongs", [](int, int i) { return float(i); });
    TDataSlicingDlg d(*w);
    d.show();
    EXPECT_EQ(text(d, "lblDataSliceRange"), "");
    EXPECT_EQ(text(d, "lblDataSliceWidth2"), "");
    EXPECT_EQ(edit(d, "flspDataSliceStartChan")->text(), "");
    click(d, "btnDataSliceApply");
    click(d, "btnDataSliceOK");
    EXPECT_EQ(windowCount(), 1u);
    EXPECT_TRUE(d.isVisible());
}

} // namespace
