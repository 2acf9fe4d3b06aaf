// The instrument response as an operator makes and uses it, through the
// whole program on the emulated card: a decay measured at the response
// alone ("New Measurement...", New) is marked "Is Instrument Response" in
// its Properties; a decay of two lifetimes added to the same window is
// fitted by reconvolution with that response; the mark survives a save and
// a reload.
#include "acquisition/TFormCardOnlyControl.h"
#include "analysis/TDataFitReconvolDlg.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "core/TFitScan.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/TnFLamp.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropTimeScanDlg.h"
#include "ScriptedUi.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace vexa::test {
namespace {

using namespace vexa::emu;

const std::string SetKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";

// The emulated card's light: the given lifetimes (ns) and amplitudes, or the
// response alone without any.
void emulatorLight(const std::vector<double>& lifetimes, const std::vector<double>& amplitudes)
{
    EmulatorSettings s = EmulatorSettings::fromRegistry();
    for (int i = 0; i < 4; ++i) {
        s.set(Setting(int(Setting::Lifetime1) + i), i < int(lifetimes.size()) ? lifetimes[size_t(i)] : 0.0);
        s.set(Setting(int(Setting::Amplitude1) + i), i < int(amplitudes.size()) ? amplitudes[size_t(i)] : 0.0);
    }
    s.saveToRegistry();
}

class ResponseWorkflowTest : public ::testing::Test {
protected:
    ResponseWorkflowTest()
    {
        Registry& r = Registry::instance();
        r.deleteKey(Hive::CurrentUser, "\\Software");
        r.deleteKey(Hive::LocalMachine, "\\Software");
        r.importRegFile(fixturePath("../../data/Vexa.reg"));
        // The "50ns" range over 1024 channels, stopped after 5 s.
        r.writeDWord(Hive::LocalMachine, SetKey, "TimeRangeIndex", 4);
        r.writeDWord(Hive::LocalMachine, SetKey, "NumChansDivIndex", 2);
        r.writeDWord(Hive::LocalMachine, SetKey, "StopConditionIndex", 1);
        r.writeString(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1", "5");
    }
    ~ResponseWorkflowTest() override
    {
        ui.setAutoAnswerMessages(true);
        program.Close();
    }
    TPlot2DDlg* activePlot(TQAZAppForm& f) const
    {
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }

    ManualClock clock{0, 1};
    ScopedClock clockScope{clock};
    ScriptedUi ui;
    QTemporaryDir dir;
    VexaProgram program;
};

TEST_F(ResponseWorkflowTest, MarkedResponseServesTheReconvolutionFitAndIsSaved)
{
    emulatorLight({}, {});
    TQAZAppForm& f = program.Start({});
    // The card's own light, not the sample the emulated controller puts in
    // the world's light path. The operator switches the flash lamp on, as
    // before any decay (the start-up leaves it off).
    instrument::World::instance().setAttached(false);
    ASSERT_NE(devices().nsLamp, nullptr);
    ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    f.Item("VexaNewMeasurement")->trigger();
    auto* manual = f.findChild<TFormCardOnlyControl*>();
    ASSERT_NE(manual, nullptr);
    manual->StartButton()->click();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    ASSERT_EQ(c.ScanCount(), 1);
    auto& response = dynamic_cast<TTimeScan&>(c.GetScan(0));
    const std::string source = response.GetSourceName();
    const uint8_t lampKind = response.GetLampKind();
    c.Saved = true;

    // Properties of a one-decay window: the decay dialog itself.
    std::string shown;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TPropTimeScanDecayDlg*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = d->objectName().toStdString();
        d->findChild<QCheckBox*>("chkTimeScanDecayResponse")->click();
        d->findChild<QPushButton*>("btnGenScanOK")->click();
    });
    plot->PropertiesClick();
    ASSERT_EQ(shown, "TPropTimeScanDecayDlg") << "no decay dialog";
    EXPECT_EQ(response.GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(response.GetSourceName(), source);
    EXPECT_EQ(response.GetLampKind(), lampKind);
    EXPECT_FALSE(c.Saved);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().back().text.toStdString();

    // Two lifetimes, added to the same window, fitted with that response.
    emulatorLight({2, 8}, {0.7, 0.3});
    manual->PauseButton()->setEnabled(true);
    manual->PauseButton()->click();
    ASSERT_EQ(c.ScanCount(), 2);
    {
        TDataFitReconvolDlg d(*plot);
        d.show();
        EXPECT_EQ(d.Response(), &c.GetScan(0));
        d.SetResultItemIndex(0);
        d.LifetimeEdit(0)->setText("1.5");
        d.LifetimeEdit(1)->setText("6");
        d.ButtonApplyClick();
        ASSERT_TRUE(ui.messages().empty()) << ui.messages().back().text.toStdString();
    }
    const TFitExponentialScan* fit = nullptr;
    for (int i = 0; i < c.ScanCount(); ++i)
        if (auto* s = dynamic_cast<const TFitExponentialScan*>(&c.GetScan(i)))
            fit = s;
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->GetExponentialCount(), 2);
    const double channelNs = dynamic_cast<const TTimeScan&>(c.GetScan(1)).GetStep();
    const double truth[] = {2, 8};
    for (size_t k = 0; k < 2; ++k) {
        const TFitParameter& tau = fit->Lifetimes()[k];
        EXPECT_LT(std::fabs(tau.Value * channelNs - truth[k]), 3 * tau.StdDev * channelNs)
            << "lifetime " << k << ": " << tau.Value * channelNs << " ns +- " << tau.StdDev * channelNs;
    }

    // Saved as a lifetime file and read back, the mark stays.
    const std::string path = (dir.path() + "/response.fl").toStdString();
    c.SaveAs(path);
    EXPECT_TRUE(c.Saved);
    TMeasContainer back("", 0, "");
    back.LoadFromFile(path);
    ASSERT_GE(back.ScanCount(), 2);
    EXPECT_EQ(back.GetScan(0).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(back.GetScan(1).GetTypeName(), "Time Scan");
}

} // namespace
} // namespace vexa::test
