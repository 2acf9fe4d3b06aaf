// The lifetime status window: the card-status line and progress from the
// status record, the scans counter, run-information texts, durations and
// layouts.

#include "cardlib/LifetimeQazPCI.h"
#include "acquisition/MeasurementAbort.h"
#include "ScriptedUi.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/TLTStatusForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The tests drive the status form through its public calls and read the result back from its child
// widgets, so they check what the operator sees. The helper below builds the card record that
// ShowAcqStatus takes, and text() fetches a label by its object name. What a form shows depends on
// earlier calls, so a total and the advances come before a status. The tests that involve the
// abort button put a display of their own in a global slot and empty the slot before that display
// goes out of scope.
TLifetimeAcqStatus status(const char* condition, uint32_t peak, float preset, float elapsed,
                          float sweeps = 0.0f)
{
    TLifetimeAcqStatus s{};
    // strncpy adds no terminator when the text fills the field, so a condition has to be shorter
    // than StopCondition; the zeroed record then ends the string.
    std::strncpy(s.StopCondition, condition, sizeof s.StopCondition);
    s.PeakCounts = peak;
    s.StopValue = preset;
    s.ElapsedSeconds = elapsed;
    s.Counts = sweeps;
    return s;
}

// The name must be that of an existing QLabel in the form: findChild returns null for an unknown
// name, and the result is used unchecked.
QString text(const TLTStatusForm& f, const char* name)
{
    return f.findChild<QLabel*>(name)->text();
}

TEST(StatusFormTest, StatusLineAndProgressFromTheCardRecord)
{
    struct Case {
        const char* condition;
        uint32_t peak;
        float preset, elapsed, sweeps;
        int total, scan; // scan of the run (1-based)
        const char* line;
        int percent;
    };
    // Percent is (finished scans + fraction of this scan) / total. At 4 of 10 s with two scans,
    // the first gives (0 + 0.4) / 2 = 20 and the second (1 + 0.4) / 2 = 70. The fraction comes
    // from peak counts, sweeps or elapsed time, depending on the condition. A zero peak drops the
    // "Peak:" part.
    const Case cases[] = {
        {"Time (s)", 1234, 10, 4, 0, 2, 1, "Time (s): 4/10     Peak: 1234", 20},
        {"Peak Counts", 5000, 10000, 75, 0, 1, 1, "Peak: 5000/10000     AcqTime: 01:15 mins", 50},
        {"Time (s)", 0, 10, 4, 0, 2, 2, "Time (s): 4/10", 70},
        {"Sweeps", 7, 40, 3, 10, 1, 1, "Sweeps: 10/40     Peak: 7", 25},
        {"External", 0, 5, 9, 0, 1, 1, "External: 9/5", 100}, // clamped
        {"Time (s)", 0, 10, 1, 0, 0, 0, "Time (s): 1/10", 0},    // no total
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new form for each case, since the scan counter carries over from one status to the
        // next.
        TLTStatusForm form;
        form.SetTotalScans(c.total);
        // The run's own advance, then one for each acquisition so far.
        for (int i = 0; i <= c.scan; ++i)
            form.NextScan();
        form.ShowAcqStatus(status(c.condition, c.peak, c.preset, c.elapsed, c.sweeps));
        EXPECT_EQ(text(form, "MCAStatusLbl"), c.line);
        EXPECT_EQ(form.findChild<QProgressBar*>("ProgressBar")->value(), c.percent);
        EXPECT_EQ(text(form, "PercentageLbl"), QString::number(c.percent) + " %");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), "Current Status");
    }
}

TEST(StatusFormTest, NoPresetHidesTheWindowAndChangesNothingElse)
{
    TLTStatusForm form;
    form.SetTotalScans(1);
    form.NextScan();
    form.NextScan();
    form.ShowAcqStatus(status("Time (s)", 10, 10, 5));
    ASSERT_TRUE(form.isVisible());
    // Peak and time differ from the first record, so a label rewritten before the window hides
    // would show up below.
    form.ShowAcqStatus(status("Manual", 99, 0, 8));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(text(form, "MCAStatusLbl"), "Time (s): 5/10     Peak: 10");
    EXPECT_EQ(text(form, "PercentageLbl"), "50 %");
}

TEST(StatusFormTest, ScansCounterStartsAtZeroAndStopsPastTheTotal)
{
    TLTStatusForm form;
    form.SetTotalScans(1);
    form.NextScan(); // the run's own advance
    EXPECT_EQ(text(form, "NmScansDoneLbl"), "Scans 0 / 1");
    form.NextScan();
    EXPECT_EQ(text(form, "NmScansDoneLbl"), "Scans 1 / 1");
    form.NextScan();
    EXPECT_EQ(text(form, "NmScansDoneLbl"), "Scans 2 / 1");
    // The counter stops at total + 1, here 2.
    form.NextScan(); // past the total: stays
    EXPECT_EQ(form.ScansDone(), 2);
    // No status has been shown yet, so the label is still empty; ClearStatus below writes a single
    // space instead.
    EXPECT_EQ(text(form, "MCAStatusLbl"), "");

    // Shown first, so that the last check proves ClearStatus hides the form.
    form.show();
    form.ClearStatus();
    EXPECT_EQ(form.ScansDone(), -1);
    EXPECT_EQ(text(form, "NmScansDoneLbl"), " ");
    EXPECT_EQ(text(form, "MCAStatusLbl"), " ");
    EXPECT_FALSE(form.isVisible());
}

TEST(StatusFormTest, DurationsAndRanges)
{
    // Below a minute seconds are rounded, so 59.6 gives "60 s"; from a minute up the fraction is
    // dropped, so 3599.9 stays at 59:59. 3725 is 3600 + 2 x 60 + 5.
    const std::pair<float, const char*> durations[] = {
        {0, "0 s"}, {12.4f, "12 s"}, {59.6f, "60 s"}, {60, "01:00 mins"},
        {75, "01:15 mins"}, {3599.9f, "59:59 mins"}, {3725, "1:02:05 hrs"}, {36000, "10:00:00 hrs"}};
    for (const auto& [seconds, expected] : durations)
        EXPECT_EQ(TLTStatusForm::FormatDuration(seconds), expected) << seconds;

    EXPECT_EQ(TLTStatusForm::FormatRange("nm", false, 400, 500, 10), "400.00 to 500.00 step 10.00 nm");
    // Scans are whole steps plus one: 100 / 10 + 1 = 11. A range of half a step counts as one
    // scan, and so does a zero step, which must not be divided by.
    EXPECT_EQ(TLTStatusForm::FormatRange("nm", true, 400, 500, 10), "11 scans");
    EXPECT_EQ(TLTStatusForm::FormatRange("nm", true, 400, 405, 10), "1 scans");
    EXPECT_EQ(TLTStatusForm::FormatRange("nm", true, 400, 400, 0), "1 scans");

    // One form throughout: the range, Em1 and cycle texts overwrite each other in RangeLbl, the
    // settling, waiting and signal texts in MCAStatusLbl. Only Em2 has a label of its own.
    TLTStatusForm form;
    form.ShowRange("K", false, 280, 300, 5);
    EXPECT_EQ(text(form, "RangeLbl"), "Range : 280.00 to 300.00 step 5.00 K");
    form.ShowEm1Range("nm", true, 1, 3, 1);
    EXPECT_EQ(text(form, "RangeLbl"), "Em1 IR - will complete 3 scans");
    form.ShowEm2Range("nm", false, 500, 600, 20);
    EXPECT_EQ(text(form, "Range2Lbl"), "Em2 Range : 500.00 to 600.00 step 20.00 nm");
    form.ShowCycle(2, 5);
    EXPECT_EQ(text(form, "RangeLbl"), "Currently on cycle 2 / 5");
    form.ShowSettleText("25.0 K");
    EXPECT_EQ(text(form, "MCAStatusLbl"), "Waiting to settle at 25.0 K");
    form.ShowWaitTime(90);
    EXPECT_EQ(text(form, "MCAStatusLbl"), "Wait time is approximately 01:30 mins");
    form.ShowSignalTime(5);
    EXPECT_EQ(text(form, "MCAStatusLbl"), "Acquiring detector signal :5 s remain");
}

TEST(StatusFormTest, LayoutsSetHeightAndVisibleParts)
{
    TLTStatusForm form;
    // A child counts as visible only while its window is shown, so the checks below need this.
    form.show();
    auto visible = [&form](const char* name) { return form.findChild<QWidget*>(name)->isVisible(); };
    EXPECT_EQ(form.height(), 80);
    EXPECT_TRUE(visible("RangeLbl"));
    EXPECT_FALSE(visible("Range2Lbl"));

    form.SetTwoRangeLayout();
    EXPECT_EQ(form.height(), 101);
    EXPECT_TRUE(visible("Range2Lbl"));

    form.SetCompactLayout();
    EXPECT_EQ(form.height(), 54);
    EXPECT_FALSE(visible("RangeLbl") || visible("Range2Lbl") || visible("NmScansDoneLbl"));
    const QWidget* bar = form.findChild<QWidget*>("ProgressBar");
    EXPECT_EQ(bar->x(), 8);
    // QRect::right() is the last pixel inside the bar, hence the + 1; the gap to the percentage is
    // 5 pixels.
    EXPECT_EQ(bar->geometry().right() + 1 + 5, form.findChild<QWidget*>("PercentageLbl")->x());

    form.SetMinimalLayout(true);
    EXPECT_EQ(form.height(), 36);
    EXPECT_FALSE(visible("ProgressBar") || visible("PercentageLbl"));
    EXPECT_EQ(form.findChild<QWidget*>("MCAStatusLbl")->y(), form.findChild<QWidget*>("NmScansDoneLbl")->y());
    // A status switches the minimal layout off.
    form.ShowAcqStatus(status("Time (s)", 0, 10, 1));
    EXPECT_FALSE(form.MinimalLayout());
    // Back to the compact height, not the initial 80: the minimal layout was laid over the compact
    // one.
    EXPECT_EQ(form.height(), 54);
    EXPECT_EQ(form.findChild<QWidget*>("MCAStatusLbl")->y(), 36);
    EXPECT_TRUE(visible("ProgressBar"));
    // Placed at the left edge, 3 pixels above the bottom of the main window
    // (here the screen).
    EXPECT_EQ(form.x(), 0);
}

TEST(StatusFormTest, CloseMinimisesAndEscapePressesAbortOnlyWhileEnabled)
{
    vexa::StatusTexts display;
    vexa::installStatusDisplay(&display);
    TLTStatusForm form;
    form.SetTotalScans(1);
    form.NextScan();
    form.NextScan();
    form.ShowAcqStatus(status("Time (s)", 0, 10, 4));
    // The form stays alive when closed, and its title takes over the progress: 4 of 10 s in a
    // single scan is 40 %.
    form.close();
    EXPECT_TRUE(form.isMinimized());
    EXPECT_EQ(form.windowTitle(), "40 % Done");

    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(display.abortRequested());
    // Starting a measurement enables the abort button; the same key press had no effect before.
    display.beginMeasurement();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(display.abortRequested());
    vexa::installStatusDisplay(nullptr);
}

TEST(StopQuestionTest, YesStopsAndNoRearmsTheAbortButton)
{
    vexa::StatusTexts display;
    vexa::installStatusDisplay(&display);
    vexa::test::ScriptedUi ui;
    display.beginMeasurement();
    display.pressAbort();

    // The answer is queued beforehand, because ConfirmStopMeasurement returns only once its
    // question is answered.
    ui.answerMessage(vexa::MrNo);
    EXPECT_EQ(ConfirmStopMeasurement(), 0);
    const vexa::MessageBoxCall& asked = ui.messages().back();
    EXPECT_EQ(asked.text, "Stop measurement ?");
    EXPECT_EQ(asked.caption, "Confirm scan termination");
    EXPECT_EQ(asked.buttons, vexa::MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, vexa::MsgIcon::Question);
    EXPECT_FALSE(display.abortRequested());
    EXPECT_TRUE(display.abortEnabled());

    // This second press registers only because No withdrew the first request and left the button
    // enabled.
    display.pressAbort();
    ui.answerMessage(vexa::MrYes);
    // Yes returns 3 and leaves the abort request standing, where No returned 0 and cleared it.
    EXPECT_EQ(ConfirmStopMeasurement(), 3);
    EXPECT_TRUE(display.abortRequested());
    vexa::installStatusDisplay(nullptr);
}

} // namespace
