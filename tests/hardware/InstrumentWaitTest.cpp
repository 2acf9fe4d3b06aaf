// The waits on instruments through the installed status display: the
// window's timers run in every wait, the operator's abort in a measurement
// ends it, and without a display a wait only waits.

#include "hardware/StatusDisplay.h"
#include "platform/InstrumentWait.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace vexa {
namespace {

TEST(InstrumentWaitThroughTheDisplay, RunsTheWindowsTimersAndEndsOnTheAbort)
{
    StatusTexts display;
    installStatusDisplay(&display);
    struct Uninstall {
        ~Uninstall() { installStatusDisplay(nullptr); }
    } uninstall;

    int timers = 0;
    QTimer::singleShot(0, [&timers] { ++timers; });
    EXPECT_FALSE(instrumentWaitTurn());
    EXPECT_EQ(timers, 1);

    display.beginMeasurement();
    QTimer::singleShot(0, [&display] { display.pressAbort(); });
    EXPECT_FALSE(instrumentAbortRequested());
    EXPECT_TRUE(instrumentWaitTurn());

    installStatusDisplay(nullptr);
    EXPECT_FALSE(instrumentAbortRequested());
    EXPECT_FALSE(instrumentWaitTurn());
}

} // namespace
} // namespace vexa
