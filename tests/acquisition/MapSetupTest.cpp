// The emission and synchronous maps on the shipped instrument (two
// emission arms, monochromators of 200 to 900 nm at 0.05 nm resolution,
// sample holder): the map checks, the first use's excitation range, the
// rows a run measures into its map and what becomes of the map's window
// when a row cannot be measured.

#include "SteadyStateSupport.h"
#include "acquisition/ScanMapRun.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "core/TMapContainer.h"
#include "hardware/DeviceTexts.h"
#include "platform/TRegIniQAZ.h"
#include "plots/TPlot2DContourObject.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>

namespace vexa::test {
namespace {

const std::string EmMapKey = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\ExEmMapSetup";

class MapTest : public SteadyStateProgram {
protected:
    // Types the emission range, the excitation range and a short dwell.
    void typeEmMap(TSetupEmMapDlg& dlg, const char* const* em, const char* const* ex)
    {
        type(dlg.StartVal, em[0]);
        type(dlg.StopVal, em[1]);
        type(dlg.StepVal, em[2]);
        type(dlg.ExStartVal, ex[0]);
        type(dlg.ExStopVal, ex[1]);
        type(dlg.ExStepVal, ex[2]);
        type(dlg.DwellVal, "0.1");
    }

    // Shows a dialog, types a map on the steady-state photomultiplier of
    // arm 1 (with `more` typed too) and starts it: the dialog closes with OK.
    void startEmMap(TSetupEmMapDlg& dlg, std::array<const char*, 3> em, std::array<const char*, 3> ex,
                    const std::function<void()>& more = {})
    {
        dlg.FormShow();
        dlg.Detector[1][1]->click();
        typeEmMap(dlg, em.data(), ex.data());
        if (more)
            more();
        dlg.StartBtnClick();
        ASSERT_EQ(dlg.result(), 1) << firstMessage();
    }

    // The window of the last map: the active spectral window's map.
    TMapContainer* activeMap() const
    {
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        return plot ? dynamic_cast<TMapContainer*>(&plot->container()) : nullptr;
    }

    std::string firstMessage() const
    {
        return ui.messages().empty() ? std::string() : ui.messages()[0].text.toStdString();
    }
};

TEST_F(MapTest, EmissionMapFormOffersOnlyOneArmModesAndTheStartOffsets)
{
    // First use: no stored settings, not even the shipped ones.
    Registry::instance().deleteKey(Hive::CurrentUser, EmMapKey);
    TSetupEmMapDlg dlg(main);
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Emission Map Setup");
    EXPECT_EQ(dlg.ScanGroup->title(), "Emission Map Parameters");
    EXPECT_TRUE(dlg.modeButtons->button(2)->isHidden());
    EXPECT_TRUE(dlg.MonoGroup[0]->isHidden());
    // Whatever mode is clicked, both emission arms keep their offsets.
    dlg.modeButtons->button(1)->click();
    dlg.modeButtons->button(0)->click();
    for (int arm = 1; arm <= 2; ++arm) {
        SCOPED_TRACE(arm);
        EXPECT_FALSE(dlg.MonoGroup[size_t(arm)]->isHidden());
        EXPECT_EQ(dlg.WaveLbl[size_t(arm)]->text(), "Start offset (nm)");
    }
    EXPECT_EQ(dlg.Em1Adjust->text(), "Em1 start > Ex");
    EXPECT_EQ(dlg.Em2Adjust->text(), "Em2 start > Ex");
    // First use: an empty excitation range becomes the monochromator's
    // first hundred nanometres.
    EXPECT_EQ(dlg.ExStartVal->text(), "200.00");
    EXPECT_EQ(dlg.ExStopVal->text(), "300.00");
    EXPECT_EQ(dlg.ExStepVal->text(), "1.00");
}

TEST_F(MapTest, StoredExcitationRangeIsKeptInsideTheMonochromator)
{
    // stored start, stop -> shown start, stop
    const float cases[][4] = {
        {500, 450, 400, 450}, // start - 100
        {250, 220, 200, 220}, // start - 100 is below the range: its lower limit
        {200, 200, 200, 300}, // still empty: stop + 100
        {150, 950, 200, 900}, // clamped at both ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]));
        TRegIniQAZ key(EmMapKey + "\\Sample1");
        key.WriteFloat("", "ExStart", c[0]);
        key.WriteFloat("", "ExStop", c[1]);
        TSetupEmMapDlg dlg(main);
        dlg.FormShow();
        EXPECT_EQ(dlg.ExStartVal->text().toFloat(), c[2]);
        EXPECT_EQ(dlg.ExStopVal->text().toFloat(), c[3]);
    }
}

// Each case: emission range, excitation range, the adjust box and start
// offset of the emission arm measured (mode L1: arm 1, L2: arm 2); the
// message of Apply ("" passes).
struct EmMapCheckCase {
    const char* em[3];
    const char* ex[3];
    bool adjust;
    const char* offset;
    const char* message;
    int arm = 1;
};

TEST_F(MapTest, EmissionMapChecksRefuseBadRangesAndOffsets)
{
    const char* multiple = "Em1 start offset value must be a multiple of the emission scan step size.";
    const EmMapCheckCase cases[] = {
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "10", ""},
        {{"250", "600", "5"}, {"300", "400", "10"}, false, "7", ""},
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "0", multiple},
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "7", multiple},
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "2.5", multiple},
        // Snapped to 0.05 nm first: 10.02 is 10.
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "10.02", ""},
        {{"250", "600", "5"}, {"300", "595", "5"}, true, "10",
         "Em1 start offset value + Ex stop value is greater than emission scan stop."},
        {{"250", "600", "5"}, {"400", "400", "10"}, false, "0",
         "Ex Scan start wavelength must be less than stop wavelength."},
        {{"250", "600", "5"}, {"300", "950", "10"}, false, "0",
         "Ex Scan stop wavelength (950.00) out of range 200.00nm to 900.00nm"},
        {{"250", "600", "5"}, {"300", "400", "200"}, false, "0",
         "Step wavelength out of range 0.05nm to 100.00nm"},
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "7",
         "Em2 start offset value must be a multiple of the emission scan step size.", 2},
        {{"250", "600", "5"}, {"300", "400", "10"}, true, "15", "", 2},
    };
    for (const EmMapCheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.ex[0]) + "-" + c.ex[1] + " by " + c.ex[2] + " offset " + c.offset);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TSetupEmMapDlg dlg(main);
        dlg.FormShow();
        typeEmMap(dlg, c.em, c.ex);
        dlg.modeButtons->button(c.arm - 1)->click();
        (c.arm == 1 ? dlg.Em1Adjust : dlg.Em2Adjust)->setChecked(c.adjust);
        type(dlg.Wave[size_t(c.arm)], c.offset);
        const bool passed = dlg.ApplyBtnClick();
        EXPECT_EQ(passed, *c.message == 0);
        EXPECT_EQ(firstMessage(), c.message);
    }
    // The passing offsets were stored (snapped).
    TRegIniQAZ key(EmMapKey + "\\Sample1");
    EXPECT_DOUBLE_EQ(key.ReadFloat("", "Em1StartOffset", -1), 10.0);
    EXPECT_DOUBLE_EQ(key.ReadFloat("", "Em2StartOffset", -1), 15.0);
    EXPECT_EQ(key.ReadInteger("", "Mode", -1), 1);
}

TEST_F(MapTest, EmissionMapMeasuresOneRowPerExcitationWavelength)
{
    TSetupEmMapDlg dlg(main);
    // A long dwell: the rows' ratios below hold to a few per cent.
    startEmMap(dlg, {"440", "460", "10"}, {"300", "400", "10"}, [&] { type(dlg.DwellVal, "1"); });
    const int n = TSetupEmMapDlg::Counter();
    const int emScans = TSetupEmScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupEmMapDlg::Counter(), n + 1);
    EXPECT_EQ(TSetupEmScanDlg::Counter(), emScans);
    TMapContainer* map = activeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDescription(), "EmMap" + std::to_string(n));
    EXPECT_EQ(map->GetTypeName(), "Excitation Emission Map");
    EXPECT_EQ(map->GetTypeCode(), 1300);
    EXPECT_EQ(map->GetMapAxisTitle(), "Ex Wavelength");
    EXPECT_EQ(map->GetMapAxisUnit(), "nm");
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 300);
    EXPECT_FLOAT_EQ(stop, 400);
    EXPECT_FLOAT_EQ(step, 10);
    ASSERT_EQ(map->ScanCount(), 11);
    std::vector<double> at450;
    for (int j = 0; j < 11; ++j) {
        SCOPED_TRACE(j);
        const auto& scan = dynamic_cast<const TExEmSpectralScan&>(map->GetScan(j));
        EXPECT_EQ(scan.GetDescription(), vexa::format("Ex1 %.2fnm", 300.0 + 10 * j));
        EXPECT_EQ(scan.GetTypeName(), "Emission Scan");
        EXPECT_FLOAT_EQ(scan.GetFixedWavelength(), 300.0f + 10.0f * float(j));
        ASSERT_EQ(scan.GetPointCount(), 3);
        at450.push_back(scan.Data()[1]);
    }
    // The emission at 450 nm follows the excitation: the sample's
    // absorption band (350 nm, sd 30 nm) lit by the lamp, a 6000 K black
    // body (hc/k = 1.4388e7 nm K).
    auto lamp = [](double nm) { return std::pow(nm, -5) / std::expm1(1.4388e7 / (nm * 6000)); };
    for (size_t j = 0; j < at450.size(); ++j) {
        SCOPED_TRACE(300 + 10 * j);
        const double ex = 300 + 10.0 * double(j);
        EXPECT_NEAR(at450[j] / at450[5], gauss(ex, 350, 30) * lamp(ex) / lamp(350), 0.03);
    }
    EXPECT_NEAR(instrument::World::instance().bench().wavelengthNm[0], 400, 0.01);
}

TEST_F(MapTest, EmissionStartFollowsTheExcitationInWholeSteps)
{
    TSetupEmMapDlg dlg(main);
    startEmMap(dlg, {"250", "330", "5"}, {"300", "310", "5"}, [&] {
        dlg.Em1Adjust->setChecked(true);
        type(dlg.Wave[1], "10");
    });
    EXPECT_EQ(dlg.RunScans(), 0);
    TMapContainer* map = activeMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ScanCount(), 3);
    // Excitation 300, 305, 310 with offset 10: the first 5 nm step from 250
    // at or above 310, 315, 320; each row starts again from 250.
    const float starts[] = {310, 315, 320};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const auto& scan = dynamic_cast<const TScan&>(map->GetScan(j));
        EXPECT_FLOAT_EQ(scan.GetXMin(), starts[j]);
        EXPECT_FLOAT_EQ(scan.GetXMax(), 330);
        EXPECT_EQ(scan.GetPointCount(), int((330 - starts[j]) / 5) + 1);
    }
    // The dialog's emission start is what the next run starts from.
    EXPECT_FLOAT_EQ(TSetupEmMapDlg::Sample(0).start, 250);
}

TEST_F(MapTest, AbortInTheFirstRowEndsTheMapAndClosesItsWindow)
{
    TSetupEmMapDlg dlg(main);
    startEmMap(dlg, {"440", "460", "10"}, {"300", "400", "10"});
    const int n = TSetupEmMapDlg::Counter();
    const int windows = windowCount();
    QTimer::singleShot(0, [] { statusDisplay().pressAbort(); });
    EXPECT_EQ(dlg.RunScans(), 4);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(windowCount(), windows);
    EXPECT_EQ(TSetupEmMapDlg::Counter(), n);
    EXPECT_FALSE(main->Measuring());
}

// A stop in a later row keeps the map's window with the rows measured and
// the points of the row it stopped in, unsaved and no longer live; the kept
// map holds its name, so the counter moves on.
TEST_F(MapTest, StopInALaterRowKeepsWhatTheMapMeasured)
{
    TSetupEmMapDlg dlg(main);
    startEmMap(dlg, {"440", "460", "10"}, {"300", "320", "10"});
    const int n = TSetupEmMapDlg::Counter();
    // The photomultiplier's supply trips at row 2's second reading (the
    // controller's time-out passes in a few hundred reads of the clock).
    instrument::World::instance().setRateReadingFault(1, 4, 1);
    clock.setStepPerRead(50);
    ui.answerMessage(MrOk);  // the controller's error
    ui.answerMessage(MrYes); // "Stop measurement ?"
    const int windows = windowCount();
    EXPECT_EQ(dlg.RunScans(), 4);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "Stop measurement ?");
    EXPECT_EQ(windowCount(), windows + 1);
    TMapContainer* map = activeMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ScanCount(), 2);
    const auto& first = dynamic_cast<const TScan&>(map->GetScan(0));
    const auto& second = dynamic_cast<const TScan&>(map->GetScan(1));
    for (float v : first.Data())
        EXPECT_GT(v, 0);
    // Row 2 ends at the point it measured; the map axis at row 2.
    ASSERT_EQ(second.GetPointCount(), 1);
    ASSERT_EQ(second.Data().size(), 1u);
    EXPECT_GT(second.Data()[0], 0);
    EXPECT_FLOAT_EQ(second.GetXMax(), 440);
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(stop, 310);
    EXPECT_FALSE(map->Saved);
    EXPECT_EQ(map->GetDescription(), "EmMap" + std::to_string(n));
    EXPECT_EQ(TSetupEmMapDlg::Counter(), n + 1);
    EXPECT_FALSE(activeSpectralWindow()->live());
    EXPECT_FALSE(main->Measuring());
}

// The row loop with scripted results in place of the instrument.
class MapRowTest : public MapTest {
protected:
    // Runs a map of `rows` rows whose measurements answer `results` in
    // turn (0 once they run out); counts the calls per row.
    // waits: what the preparation of each row answers (none: no
    // preparation); rows whose measurement ended with 0 are recorded in
    // `finished`.
    int run(int rows, std::vector<int> results, std::vector<int> waits = {})
    {
        calls.assign(size_t(rows), 0);
        finished.clear();
        scans.assign(size_t(rows), nullptr);
        ScanMapPlan plan;
        plan.name = "Map";
        plan.typeName = "Excitation Emission Map";
        plan.axisStart = 300;
        plan.axisStop = 300 + 10.0f * float(rows - 1);
        plan.axisStep = 10;
        plan.rows = rows;
        plan.makeRow = [](int row, float& axis, TBaseLamp*& lamp) {
            auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Emission Scan");
            scan->SetScanParameters(400, 420, 10, 0.1f, 1);
            axis = 300 + 10.0f * float(row);
            lamp = nullptr;
            return scan;
        };
        size_t next = 0;
        plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, SwitchableLamp&) {
            ++calls[size_t(row)];
            EXPECT_TRUE(scans[size_t(row)] == nullptr || scans[size_t(row)] == &scan);
            scans[size_t(row)] = &scan;
            EXPECT_EQ(plot->TraceCount(), row + 1);
            lastPlot = plot;
            const int result = next < results.size() ? results[next++] : 0;
            // Rows hold what a measured row holds: every point when done,
            // the first point when ended during its passes, none when it
            // could not start.
            if (result == 0)
                scan.Data().resize(size_t(scan.GetPointCount()), 1.0f);
            else if (result <= 8) {
                scan.Data().resize(1, 1.0f);
                scan.KeepLeadingPoints(1);
            }
            return result;
        };
        if (!waits.empty())
            plan.beforeRow = [waits](int row) { return size_t(row) < waits.size() ? waits[size_t(row)] : 0; };
        plan.afterRow = [&](TSpectralScan&, int row) { finished.push_back(row); };
        runWindow().BeginMeasurement();
        const int result = RunScanMap(plan);
        runWindow().EndMeasurement();
        return result;
    }

    std::vector<int> calls;
    std::vector<int> finished;
    std::vector<TSpectralScan*> scans;
    QPointer<TPlot2dSpectralDlg> lastPlot;
};

TEST_F(MapRowTest, LaterRowThatCouldNotStartIsMeasuredAgainAfterNo)
{
    // Row 1's positioning fails (10) and is aborted (9); No twice.
    ui.answerMessage(MrNo);
    ui.answerMessage(MrNo);
    EXPECT_EQ(run(3, {0, 10, 9, 0, 0}), 0);
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 1}));
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
    ASSERT_TRUE(lastPlot);
    auto& map = dynamic_cast<TMapContainer&>(lastPlot->container());
    // No second row: three scans for three rows.
    EXPECT_EQ(map.ScanCount(), 3);
    float start = 0, stop = 0, step = 0;
    map.GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(stop, 320);
}

TEST_F(MapRowTest, HowAFailedRowEndsTheMap)
{
    struct Case {
        std::vector<int> results;
        std::vector<int> answers; // to "Stop measurement ?"
        int result;
        std::vector<int> calls;
        bool windowKept;
        float axisStop;
        int rowsKept;
    };
    const Case cases[] = {
        // The first row never asks: its window goes.
        {{9}, {}, 3, {1, 0, 0}, false, 0, 0},
        {{10}, {}, 3, {1, 0, 0}, false, 0, 0},
        // A later row asks; Yes stops, and the map keeps what it has: the
        // row that never started leaves it, the axis ending at the row
        // before.
        {{0, 10}, {MrYes}, 3, {1, 1, 0}, true, 300, 1},
        // A stop during the passes (the loop's own question) ends it too.
        {{0, 3}, {}, 3, {1, 1, 0}, true, 310, 2},
        // Any other failure ends the map and keeps what it has.
        {{0, 1}, {}, 1, {1, 1, 0}, true, 310, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results.back());
        ui.clear();
        for (int a : c.answers)
            ui.answerMessage(a);
        const int windows = windowCount();
        EXPECT_EQ(run(3, c.results), c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(ui.messages().size(), c.answers.size());
        EXPECT_EQ(windowCount(), windows + (c.windowKept ? 1 : 0));
        if (c.windowKept && lastPlot) {
            float start = 0, stop = 0, step = 0;
            dynamic_cast<TMapContainer&>(lastPlot->container()).GetMapAxis(start, stop, step);
            EXPECT_FLOAT_EQ(stop, c.axisStop);
            EXPECT_EQ(lastPlot->container().ScanCount(), c.rowsKept);
        }
    }
}

TEST_F(MapRowTest, FailedPreparationStopsTheFirstRowAndAsksInLaterOnes)
{
    struct Case {
        std::vector<int> waits;
        std::vector<int> answers;
        int result;
        std::vector<int> calls;
        std::vector<int> finished;
    };
    const Case cases[] = {
        // The first row's wait failed: no question, nothing measured.
        {{3}, {}, 3, {0, 0, 0}, {}},
        // A later wait failed: No measures the row all the same.
        {{0, 3}, {MrNo}, 0, {1, 1, 1}, {0, 1, 2}},
        // Yes stops before the row is measured.
        {{0, 0, 3}, {MrYes}, 3, {1, 1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waits.size());
        ui.clear();
        for (int a : c.answers)
            ui.answerMessage(a);
        EXPECT_EQ(run(3, {}, c.waits), c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(ui.messages().size(), c.answers.size());
    }
}

TEST(MapRowCount, WavelengthMapsRoundAndTemperatureMapsTruncate)
{
    struct Case {
        float start, stop, step;
        int rounded, truncated;
    };
    const Case cases[] = {
        {300, 400, 10, 11, 11},
        // 100 / 30 + 1 = 4.33: four rows, the last at 390.
        {300, 400, 30, 4, 4},
        // 100 / 40 + 1 = 3.5: halves to even, or the whole three rows.
        {300, 400, 40, 4, 3},
        // 223 / 10 + 1 = 23.3: 77 to 297 K.
        {77, 300, 10, 23, 23},
        {77, 296.9f, 10, 23, 22},
        // 1 / 0.1 + 1 = 11, however single precision rounds the quotient.
        {77, 78, 0.1f, 11, 11},
        {77, 77, 10, 1, 1},
        {300, 400, 0, 0, 0},
        {400, 300, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.stop) + " " + std::to_string(c.step));
        EXPECT_EQ(RoundedRowCount(c.start, c.stop, c.step), c.rounded);
        EXPECT_EQ(TruncatedRowCount(c.start, c.stop, c.step), c.truncated);
    }
}

// ---- the synchronous map

TEST_F(MapTest, SynchronousMapStepsTheOffsetRowByRow)
{
    TSetupSynMapDlg dlg(main);
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Synchronous Map Setup");
    EXPECT_EQ(dlg.ScanGroup->title(), "Synchronous Map Parameters");
    EXPECT_TRUE(dlg.MonoGroup[1]->isHidden());
    EXPECT_TRUE(dlg.MonoGroup[2]->isHidden());
    EXPECT_TRUE(dlg.modeButtons->button(2)->isHidden());
    dlg.Detector[1][1]->click();
    type(dlg.StartVal, "330");
    type(dlg.StopVal, "350");
    type(dlg.StepVal, "10");
    type(dlg.DwellVal, "0.1");
    type(dlg.EmStartVal, "20");
    type(dlg.EmStopVal, "60");
    type(dlg.EmStepVal, "20");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1) << firstMessage();
    const int n = TSetupSynMapDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupSynMapDlg::Counter(), n + 1);
    TMapContainer* map = activeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDescription(), "SynMap" + std::to_string(n));
    EXPECT_EQ(map->GetTypeName(), "Offset Synchronous Map");
    EXPECT_EQ(map->GetMapAxisTitle(), "Em Offset");
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 20);
    EXPECT_FLOAT_EQ(stop, 60);
    ASSERT_EQ(map->ScanCount(), 3);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const auto& scan = dynamic_cast<const TSynSpectralScan&>(map->GetScan(j));
        EXPECT_EQ(scan.GetDescription(), vexa::format("Em1 offset %.2fnm", 20.0 + 20 * j));
        EXPECT_EQ(scan.GetTypeCode(), 300);
        EXPECT_FLOAT_EQ(scan.GetOffset(), 20.0f + 20.0f * float(j));
        ASSERT_EQ(scan.GetPointCount(), 3);
        EXPECT_GT(scan.Data()[2], 0.0f);
    }
    // The last point: excitation 350, emission 350 + 60.
    const instrument::Bench bench = instrument::World::instance().bench();
    EXPECT_NEAR(bench.wavelengthNm[0], 350, 0.01);
    EXPECT_NEAR(bench.wavelengthNm[1], 410, 0.01);
}

TEST_F(MapTest, SynchronousMapChecksTheOffsets)
{
    struct Case {
        const char* from;
        const char* to;
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"20", "60", "20", ""},
        {"60", "60", "20", "Em offset start wavelength must be less than stop wavelength."},
        {"-5", "60", "20", "Scan start + Emission1 Map wavelength out of range (200.00 nm to 900.00 nm)"},
        // 350 + 600 lies past 900 nm.
        {"20", "600", "20", "Scan stop + Emission1 Map wavelength out of range (200.00 nm to 900.00 nm)"},
        {"20", "60", "50", "Step wavelength out of range 0.05nm to 40.00nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.step);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TSetupSynMapDlg dlg(main);
        dlg.FormShow();
        type(dlg.StartVal, "330");
        type(dlg.StopVal, "350");
        type(dlg.StepVal, "10");
        type(dlg.EmStartVal, c.from);
        type(dlg.EmStopVal, c.to);
        type(dlg.EmStepVal, c.step);
        EXPECT_EQ(dlg.ApplyBtnClick(), *c.message == 0);
        EXPECT_EQ(firstMessage(), c.message);
    }
}

// The shipped emission map of sample 1 (emission 370 to 650 nm by 4,
// excitation 300 to 440 nm by 20, each row's start kept 20 nm above its
// excitation), run from the menu and stopped by the operator in a row:
// Esc in the map's window or in the main window, "Stop measurement ?"
// answered Yes. Saved, closed, opened again and shown As Contour Plot,
// each row stands at its own wavelengths: where a row starts later or
// ends at the stop, the map holds no data there and no contour line.
TEST_F(MapTest, AStoppedMapShowsEachRowAtItsOwnWavelengthsInTheContourView)
{
    // The first wavelength of the row at an excitation wavelength: the
    // emission start, raised by whole steps of 4 nm to 20 nm above it.
    const auto rowStart = [](double ex) {
        return ex + 20 > 370 ? 370 + 4 * std::ceil((ex + 20 - 370) / 4) : 370.0;
    };
    struct Case {
        const char* name;
        bool escInMainWindow;
        int stopRow;     // 1-based
        int stopPoints;  // points of that row in when Esc is pressed
    };
    const Case cases[] = {
        // Row 3 measured from 370 to 410 nm.
        {"row 3 stopped at 410 nm, Esc in the map's window", false, 3, 11},
        // Rows 4 and 5 start at 382 and 402 nm, row 6 at 422 nm.
        {"row 6 stopped after 5 points, Esc in the main window", true, 6, 5},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        int shows = 0;
        bool pressed = false;
        QPointer<TPlot2dSpectralDlg> live;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (auto* dlg = qobject_cast<TSetupEmMapDlg*>(QApplication::activeModalWidget())) {
                // Start as shipped; Cancel when the dialog comes back.
                (++shows == 1 ? dlg->StartBtn : dlg->CancelBtn)->click();
                return;
            }
            if (!live)
                live = activeSpectralWindow();
            if (pressed || !live || live->TraceCount() < c.stopRow
                || live->GetTrace(c.stopRow - 1)->points() < c.stopPoints)
                return;
            pressed = true;
            ui.answerMessage(MrYes);
            if (c.escInMainWindow)
                main->findChild<QAction*>("AbortShortcut")->trigger();
            else
                QTest::keyClick(live, Qt::Key_Escape);
        });
        hand.start();
        main->mdiArea()->setActiveSubWindow(nullptr);
        main->Item("EmMapItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        hand.stop();
        EXPECT_EQ(shows, 2);
        ASSERT_TRUE(pressed);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text, "Stop measurement ?");
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        ASSERT_NE(plot, nullptr);
        TPlot2dSpectralDlg* reopened =
            saveCloseAndReopen(plot, dir.filePath(QStringLiteral("map%1.fs").arg(c.stopRow)));
        ASSERT_NE(reopened, nullptr);
        const TMeasContainer& map = reopened->container();
        ASSERT_EQ(map.ScanCount(), c.stopRow);

        // Each row as the file holds it, against its wavelengths as the
        // set-up gives them; the last row ends where it was stopped.
        struct Row {
            double start, stop;
            const TScan* scan;
        };
        std::vector<Row> rows;
        for (int k = 0; k < c.stopRow; ++k) {
            const auto& scan = dynamic_cast<const TScan&>(map.GetScan(k));
            const double start = rowStart(300 + 20.0 * k);
            const double stop = k == c.stopRow - 1 ? start + 4.0 * (c.stopPoints - 1) : 650;
            SCOPED_TRACE("row " + std::to_string(k + 1));
            EXPECT_NEAR(scan.GetXMin(), start, 1e-3);
            EXPECT_NEAR(scan.GetXMax(), stop, 1e-3);
            EXPECT_FLOAT_EQ(scan.GetStep(), 4);
            rows.push_back({start, stop, &scan});
        }

        reopened->resize(800, 600);
        reopened->item("AsContourPlot1")->trigger();
        auto* view = dynamic_cast<TPlot2DContourObject*>(reopened->view());
        ASSERT_NE(view, nullptr);
        reopened->grab();
        const ContourMapModel& m = view->model();
        const PaneRect& pane = view->mapPane().Rect();
        ASSERT_EQ(m.Nx(), 71);
        ASSERT_EQ(m.Ny(), c.stopRow);
        const auto nmAt = [&](double px) { return m.CurXStart() + (px - pane.left) / m.PixelsPerX(); };
        // Grid row 0 is the last row measured, at the top.
        for (int r = 0; r < m.Ny(); ++r) {
            const Row& row = rows[size_t(m.Ny() - 1 - r)];
            for (int j = 0; j < m.Nx(); ++j) {
                const double nm = nmAt(m.ColumnX()[size_t(j)]);
                ASSERT_NEAR(nm, 370 + 4.0 * j, 0.5) << j;
                const float cell = m.Grid()[size_t(j)][size_t(r)];
                const bool measured = nm > row.start - 1 && nm < row.stop + 1;
                if (!measured) {
                    EXPECT_TRUE(std::isnan(cell)) << "row " << r << " at " << nm << " nm: " << cell;
                    continue;
                }
                const auto point = size_t(std::lround((nm - row.start) / 4));
                ASSERT_LT(point, row.scan->Data().size());
                EXPECT_FLOAT_EQ(cell, row.scan->Data()[point]) << "row " << r << " at " << nm << " nm";
            }
        }
        // Every contour line lies where both rows around it were measured.
        ASSERT_FALSE(m.Contours().empty());
        const double pitch = m.RowY()[1] - m.RowY()[0];
        int outside = 0;
        for (const TContour& s : m.Contours())
            for (auto [px, py] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
                const double fromTop = (py - m.RowY()[0]) / pitch;
                const int above = std::clamp(int(std::floor(fromTop + 1e-6)), 0, m.Ny() - 1);
                const int below = std::clamp(int(std::ceil(fromTop - 1e-6)), 0, m.Ny() - 1);
                const Row& a = rows[size_t(m.Ny() - 1 - above)];
                const Row& b = rows[size_t(m.Ny() - 1 - below)];
                const double nm = nmAt(px);
                if (nm < std::max(a.start, b.start) - 0.5 || nm > std::min(a.stop, b.stop) + 0.5)
                    ++outside;
            }
        EXPECT_EQ(outside, 0) << "of " << m.Contours().size() << " segments";
        // The operator points at the last row past its stop and puts a
        // cross-section there: the readout has no value to show, and the
        // row's profile is drawn over the wavelengths it holds.
        const QPoint unmeasured(int(std::nearbyint(m.ColumnX()[size_t(m.Nx() - 3)])),
                                int(std::nearbyint(m.RowY()[0])) + 2);
        QTest::mouseMove(reopened, unmeasured);
        const std::vector<std::string> readout = view->ReadoutLines(unmeasured.x(), unmeasured.y());
        ASSERT_EQ(readout.size(), 3u);
        EXPECT_EQ(readout[2].substr(0, 12), "Z = no data ") << readout[2];
        QTest::mouseClick(reopened, Qt::LeftButton, Qt::ControlModifier, unmeasured);
        ASSERT_EQ(view->crossSections().size(), 1u);
        const TDoubleArray& profile = view->crossSections()[0].Row;
        EXPECT_EQ(std::count_if(profile.begin(), profile.end(), [](float v) { return !std::isnan(v); }),
                  c.stopPoints);
        reopened->grab();
        reopened->close();
        windowCount();
    }
}

TEST_F(MapTest, MenuCommandsOpenTheMapDialogs)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = main->findChild<TSetupEmMapDlg*>();
        if (!dlg || !dlg->isVisible() || seen)
            return;
        seen = true;
        dlg->CancelBtn->click();
    });
    poll.start();
    ASSERT_TRUE(main->Item("EmMapItem")->isVisible());
    main->Item("EmMapItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_TRUE(seen);
    seen = false;
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = main->findChild<TSetupSynMapDlg*>();
        if (!dlg || !dlg->isVisible() || seen)
            return;
        seen = true;
        dlg->CancelBtn->click();
    });
    main->Item("SynMapItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace vexa::test
