// The run guard with the program's own plot windows: a window the operator
// closed is gone for the run at once, although Qt frees it (and its
// container) only when a later turn of the event loop reaches its deferred
// delete, which the next acquisition's message pumping may do at any moment.

#include "LifetimeRunSupport.h"
#include "acquisition/RunContainer.h"
#include "core/DecayPlot.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "plots/TPlot2DDlg.h"

#include <QCoreApplication>
#include <QEvent>

namespace vexa::test {
namespace {

class RunGuardTest : public LifetimeRunTest {};

TEST_F(RunGuardTest, LetsGoOfTheWindowWhenItClosesNotWhenQtFreesIt)
{
    start();
    RunContainer guard(std::make_unique<TMultiContainer>("Sample1", 1520, "Multiple Time Scan", 1000.0f));
    TMeasurement* decay = guard.Add(std::make_unique<TTimeScan>("", 5000, "Time Scan"));
    ASSERT_NE(decay, nullptr);
    auto* window = dynamic_cast<TPlot2DDlg*>(guard.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(guard.Lost());

    // A new scan opens its window live, for the acquisition into it; after
    // the acquisition the operator may close it.
    ASSERT_NE(guard.Plot(), nullptr);
    guard.Plot()->ClearLiveMode();
    guard.Get()->Saved = true; // nothing to ask
    QPointer<QWidget> frame = window->parentWidget();
    ASSERT_TRUE(frame);
    frame->close();
    ASSERT_TRUE(frame) << "the frame is freed by a deferred delete";

    EXPECT_TRUE(guard.Lost());
    EXPECT_EQ(guard.Get(), nullptr);
    EXPECT_EQ(guard.Window(), nullptr);
    EXPECT_FALSE(guard.Holds(decay));
    EXPECT_EQ(guard.Add(std::make_unique<TTimeScan>("", 5000, "Time Scan")), nullptr);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame);
    EXPECT_TRUE(guard.Lost());
    EXPECT_EQ(guard.Get(), nullptr);
}

} // namespace
} // namespace vexa::test
