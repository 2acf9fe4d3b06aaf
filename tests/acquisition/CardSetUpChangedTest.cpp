// The card set up again between two cycles of a multiple run, by the card
// library's own form beside the manual window: the decay that collects the
// cycles was made for 1024 channels, the card would now write 4096. The
// next cycle must not let the card write past the decay's buffers (the
// sanitizer build aborts on it) and refuses, saying why; the decay keeps
// the counts of the cycles before.

#include "LifetimeRunSupport.h"
#include "RunSettings.h"
#include "core/TTimeScan.h"
#include "hardware/StatusDisplay.h"
#include "platform/RunScope.h"
#include "plots/MainWindowItems.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <numeric>

namespace vexa::test {
namespace {

class CardSetUpChanged : public LifetimeRunTest {
protected:
    ~CardSetUpChanged() override { RunScope::setPumpHook({}); }

    // The card library's live set-up form, as the manual window opened it.
    static QWidget* cardForm()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormLifetimeLive" && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(CardSetUpChanged, TheNextCycleRefusesACardSetUpForOtherDecays)
{
    saveStopsAfter("0.05");
    multipleOfSampleOne(3);
    const std::string key = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Multiple";
    Registry::instance().writeDWord(Hive::CurrentUser, key + "\\Sample1", "SaveEach", 0);
    writeFloat(key, "DelayMins", 0.3);
    TQAZAppForm& f = start();
    f.Item(MainItem::NewMeasurement)->trigger();
    QWidget* form = cardForm();
    ASSERT_NE(form, nullptr);
    auto* channels = form->findChild<QComboBox*>("ComboBoxChannels");
    ASSERT_NE(channels, nullptr);
    const int to4096 = channels->findText("4096");
    ASSERT_GE(to4096, 0);
    ASSERT_NE(channels->currentText(), "4096");

    bool changed = false;
    RunScope::setPumpHook([&](int) {
        // In the wait after the first cycle, whichever way the set-up
        // reaches the card: the form's own handler here.
        if (!changed && statusDisplay().text(OperationPanel).find("Waiting") != std::string::npos) {
            channels->setCurrentIndex(to4096);
            changed = true;
        }
    });
    ui.clear();
    runFromMenu(f, "LTMultipleItem");
    RunScope::setPumpHook({});
    ASSERT_TRUE(changed);

    std::vector<QString> refused;
    for (const auto& m : ui.messages())
        if (m.text.startsWith("The card's set-up no longer matches"))
            refused.push_back(m.text);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].contains("4096 channels")) << refused[0].toStdString();
    EXPECT_TRUE(refused[0].contains("1024 channels")) << refused[0].toStdString();

    // The decay holds the first cycle's counts on its own time axis.
    const TMeasContainer* samples = nullptr;
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->container().GetDescription() == "Sample1")
            samples = &w->container();
    ASSERT_NE(samples, nullptr);
    ASSERT_EQ(samples->ScanCount(), 1);
    const auto& decay = dynamic_cast<const TTimeScan&>(samples->GetScan(0));
    EXPECT_EQ(decay.GetPointCount(), 1024);
    EXPECT_EQ(decay.Data().size(), 1024u);
    EXPECT_GT(std::accumulate(decay.Data().begin(), decay.Data().end(), 0.0), 0.0);
}

} // namespace
} // namespace vexa::test
