// A processing dialog opened from the run's window in the wait between two
// cycles of a multiple run (Data > Crop Range): the dialog's own message
// loop holds the run's wait. The countdown goes on under the dialog, and
// once it has run out the main window's panel says that the next cycle
// waits for the dialog; the cycle comes once the dialog has closed.

#include "LifetimeRunSupport.h"
#include "acquisition/TLTStatusForm.h"
#include "platform/RunScope.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

class WaitUnderDialog : public LifetimeRunTest {
protected:
    ~WaitUnderDialog() override { RunScope::setPumpHook({}); }

    // What the main window's operation panel says.
    static QString panel(TQAZAppForm& f)
    {
        auto* label = f.findChild<QLabel*>("OperationPanel");
        return label ? label->text() : QString();
    }

    // The countdown the status window shows.
    static QString countdown(TQAZAppForm& f)
    {
        for (TLTStatusForm* status : f.findChildren<TLTStatusForm*>())
            if (auto* l = status->findChild<QLabel*>("MCAStatusLbl"); l && l->text().startsWith("Wait time"))
                return l->text();
        return {};
    }
};

TEST_F(WaitUnderDialog, TheCountdownGoesOnAndThePanelSaysWhatTheCycleWaitsFor)
{
    saveStopsAfter("0.05");
    multipleOfSampleOne(2);
    // A wait of 6 s (the dialog shows a tenth of a minute at least).
    writeFloat("\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Multiple", "DelayMins", 0.1);
    TQAZAppForm& f = start();

    bool posted = false;
    RunScope::setPumpHook([&](int) {
        if (posted || !panel(f).contains("Waiting to acquire"))
            return;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            if (w->container().GetDescription() == "Sample1") {
                // The operator's choice, handled where the wait pumps.
                QMetaObject::invokeMethod(w->item("CropRangeItem"), "trigger", Qt::QueuedConnection);
                posted = true;
            }
    });
    // In the dialog: the clock runs on (a second each reading) until
    // the panel says the cycle waits for the dialog, or for at most 10 s.
    QDialog* dialog = nullptr;
    QElapsedTimer open;
    std::vector<QString> countdowns;
    bool told = false;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || qobject_cast<TLTSetupScanDlg*>(modal) || !posted)
            return;
        if (modal != dialog) {
            dialog = modal;
            open.start();
            clock.setStepPerRead(1000);
        }
        const QString shown = countdown(f);
        if (countdowns.empty() || countdowns.back() != shown)
            countdowns.push_back(shown);
        told = panel(f) == "  Waiting for the open dialog to close...";
        if (told || open.elapsed() > 10000) {
            clock.setStepPerRead(1);
            modal->reject();
        }
    });
    hand.start();
    runFromMenu(f, "LTMultipleItem");
    hand.stop();
    RunScope::setPumpHook({});

    ASSERT_TRUE(posted);
    ASSERT_NE(dialog, nullptr) << "Crop Range did not open";
    EXPECT_TRUE(told) << "the panel never said the cycle waits for the dialog";
    EXPECT_GE(countdowns.size(), 2u) << "the countdown stood still under the dialog";
    // The second cycle came after the dialog.
    const TMeasContainer* samples = nullptr;
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->container().GetDescription() == "Sample1")
            samples = &w->container();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->ScanCount(), 2);
    EXPECT_FALSE(panel(f).contains("Waiting"));
}

} // namespace
} // namespace vexa::test
