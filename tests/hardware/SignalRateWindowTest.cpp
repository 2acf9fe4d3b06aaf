// The signal-rate window offscreen. On the shipped configuration over the
// emulated instrument: the rates come through the card and counter
// libraries and follow the bench (the emission signal is proportional to
// the emission bandpass). Over a scripted controller: the window's rules
// (rows, tabs, gauge scale, lamp ports, busy controller, polariser
// answers, stored settings).

#include "DeviceTestSupport.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/Devices.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TSignalRate.h"
#include "hardware/TWembDLL.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace vexa::test {
namespace {

const std::string ShippedConfiguration = std::string(VEXA_TEST_DATA_DIR) + "/../../data/Vexa.reg";
const std::string SigRateKey = "\\Software\\Qorv\\Vexa\\6.10\\SigRate";

class SignalRateWindowBase : public DeviceTest {
protected:
    void TearDown() override
    {
        dlg.reset();
        FreeDevices();
        DeviceTest::TearDown();
    }
    template <class T>
    T* child(const char* name) const
    {
        T* w = dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    TSignalRate& open()
    {
        dlg = std::make_unique<TSignalRate>(nullptr);
        dlg->show();
        return *dlg;
    }

    std::unique_ptr<TSignalRate> dlg;
    // The card's 100 ms rate readings wait on this clock: each read moves it.
    ManualClock clock{1000, 1};
    ScopedClock scopedClock{clock};
};

// ---------------------------------------------------------------------------
// The emulated instrument

class SignalRateOnInstrument : public SignalRateWindowBase {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        reg().importRegFile(ShippedConfiguration);
        setInt(instrument::InstrumentKey, "SampleInBath", 1);
        ui.setAutoAnswerMessages(true);
        instrument::World::instance().reset();
        installController(nullptr);
        ASSERT_EQ(CreateDevices(controller().VorbInitialiseController(nullptr),
                                controller().VorbInitialiseAll(nullptr, 0, 1)),
                  0);
        // The flash lamp fires once the operator has switched it on (its own
        // dialog; the signal-rate window leaves it alone).
        ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    }
    void TearDown() override
    {
        SignalRateWindowBase::TearDown();
        instrument::World::instance().reset();
    }
    double em1Rate() const { return text("Em1Rate").toDouble(); }
};

TEST_F(SignalRateOnInstrument, OpensWithBothBindingsAndShowsTheRates)
{
    open();
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
    EXPECT_NE(TLifetimeDLL::Current(), nullptr);
    EXPECT_NE(TWembDLL::Current(), nullptr);
    EXPECT_TRUE(dlg->Ready());
    EXPECT_TRUE(child<QTimer>("RefreshTimer")->isActive());
    // Emission arm 1 reads its TCSPC detector through the card library: the
    // shipped sample gives about 800 counts/s over 50 dark counts/s.
    EXPECT_GT(em1Rate(), 400.0);
    // The second emission arm's photon counter is read through the counter
    // library.
    auto* em2 = child<QComboBox>("cbEm2Detector");
    ASSERT_GE(em2->count(), 2);
    em2->setCurrentIndex(1);
    dlg->cbEm2DetectorChange();
    dlg->ApplyBtnClick();
    EXPECT_GT(text("Em2Rate").toDouble(), 400.0);
    EXPECT_TRUE(text("Em2Rate") != "Error");

    dlg->CloseBtnClick();
    EXPECT_EQ(TLifetimeDLL::Current(), nullptr);
    EXPECT_EQ(TWembDLL::Current(), nullptr);
}

TEST_F(SignalRateOnInstrument, DoublingTheEmissionSlitDoublesTheRate)
{
    open();
    auto* slit = child<TFloSpEdit>("Em1SlitSize");
    ASSERT_TRUE(slit->isVisible());
    slit->SetValue(2.0);
    dlg->ApplyBtnClick();
    const double narrow = em1Rate();
    slit->SetValue(4.0);
    dlg->ApplyBtnClick();
    const double wide = em1Rate();
    ASSERT_GT(narrow, 500.0);
    // Counts in 0.1 s are Poisson: five standard deviations of the ratio.
    const double n1 = narrow / 10, n2 = wide / 10;
    const double sigma = 2.0 * std::sqrt(1.0 / n1 + 1.0 / n2);
    EXPECT_NEAR(wide / narrow, 2.0, 5 * sigma);
    EXPECT_NEAR(devices().Arms[1]->Slit->Bandpass, 4.0, devices().Arms[1]->Slit->BandpassPerStep);
}

TEST_F(SignalRateOnInstrument, EachShippedSampleOpensAtItsSlitsAndIrisAtSinglePhotonRates)
{
    // Without the shipped slit gaps and iris the window set every slit to
    // 7 nm and the iris to 100: deep pile-up against the 40 kHz flashes.
    open();
    auto* tabs = child<QTabBar>("TabControlSamples");
    ASSERT_EQ(tabs->count(), 3);
    const double flashesPerSecond = instrument::World::instance().pulseRateHz();
    ASSERT_NEAR(flashesPerSecond, 40000, 1);
    for (int sample = 0; sample < 3; ++sample) {
        SCOPED_TRACE(sample + 1);
        tabs->setCurrentIndex(sample);
        dlg->ApplyBtnClick();
        // What the instrument now stands at, not what the window shows.
        const instrument::Bench bench = instrument::World::instance().bench();
        EXPECT_EQ(bench.sample, sample + 1);
        for (int arm = 0; arm < 3; ++arm)
            EXPECT_NEAR(bench.bandpassNm[size_t(arm)], 1.35, devices().Arms[size_t(arm)]->Slit->BandpassPerStep)
                << "arm " << arm;
        EXPECT_NEAR(bench.irisPercent, 20, 1);
        // Emission arm 1's TCSPC detector below 5 % of the flashes, where
        // pile-up distorts a decay; the emitters of positions 1 and 2 well
        // above its 50 dark counts/s (the scatterer at 3 gives light only at
        // the excitation wavelength).
        const double rate = em1Rate();
        EXPECT_LT(rate, 0.05 * flashesPerSecond);
        if (sample < 2) {
            EXPECT_GT(rate, 200.0);
        }
        // Arm 2's TCSPC detector sits on the card's second stop input, which
        // the card does not count: its row shows no rate, never arm 1's.
        EXPECT_EQ(text("Em2Rate"), "");
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

// ---------------------------------------------------------------------------
// A scripted controller

class SignalRateWindow : public SignalRateWindowBase {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        reg().importRegFile(ShippedConfiguration);
        // Emission arm 1's first detector on the controller's slow counter,
        // so that the test sets its counts.
        setInt(hw("Emission1\\Detector1"), "MuxChan", 0);
        ui.setAutoAnswerMessages(true);
    }
    void start()
    {
        ASSERT_EQ(CreateDevices(0, 0), 0);
        ctl.calls.clear();
    }
    void useXenonLamp()
    {
        for (int n = 1; n <= 3; ++n)
            reg().writeDWord(Hive::CurrentUser, SigRateKey + "\\Sample" + std::to_string(n), "LampIndex", 2);
    }
    bool called(const std::string& what) const
    {
        return std::find(ctl.calls.begin(), ctl.calls.end(), what) != ctl.calls.end();
    }
};

TEST_F(SignalRateWindow, GaugeFollowsTheDecadeOfTheRate)
{
    struct Case {
        int32_t counts; // in 0.1 s
        const char* rate;
        const char* maximum;
    };
    const Case cases[] = {{0, "0", "100"},         {9, "90", "100"},         {10, "100", "1000"},
                          {123, "1230", "10000"}, {99999, "999990", "1000000"}, {100000, "1000000", "10000000"}};
    start();
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        ctl.slowRateCounts = c.counts;
        dlg->ApplyBtnClick();
        EXPECT_EQ(text("Em1Rate"), c.rate);
        EXPECT_EQ(text("Em1MaxLbl"), c.maximum);
        EXPECT_EQ(child<QProgressBar>("Em1Gauge")->maximum(), QString(c.maximum).toInt());
        EXPECT_EQ(display.text("ValueEm1Count"), c.rate);
    }
}

TEST_F(SignalRateWindow, WithoutSampleHolderOnlySampleOneAndClosingStoresIntoIt)
{
    reg().deleteKey(Hive::LocalMachine, hw("Sample\\Holder"));
    start();
    open();
    auto* tabs = child<QTabBar>("TabControlSamples");
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Sample 1");
    child<TFloSpEdit>("Em1Wave")->SetValue(512.0);
    dlg->ApplyBtnClick();
    dlg->CloseBtnClick();
    TRegIniQAZ key(Hive::CurrentUser, SigRateKey + "\\Sample1\\Emission1");
    EXPECT_FLOAT_EQ(float(key.ReadFloat("", "Wavelength", 0)), 512.0f);
}

TEST_F(SignalRateWindow, SampleTabsKeepEachPositionsSettingsAndABusyControllerRefusesTheChange)
{
    start();
    open();
    auto* tabs = child<QTabBar>("TabControlSamples");
    auto* wave = child<TFloSpEdit>("Em1Wave");
    ASSERT_EQ(tabs->count(), 3);
    wave->SetValue(500.0);
    tabs->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(devices().SampleHolder->Position, 2.0f);
    EXPECT_EQ(wave->text(), "480.00"); // sample 2's stored wavelength, on its emission band
    EXPECT_FLOAT_EQ(dlg->Sample(1).Em1Settings->Wavelength, 500.0f);
    tabs->setCurrentIndex(0);
    EXPECT_EQ(wave->text(), "500.00");

    ctl.busyAnswer = 1;
    tabs->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FLOAT_EQ(devices().SampleHolder->Position, 1.0f);
}

TEST_F(SignalRateWindow, WithoutSecondEmissionArmTheEm2ControlsAreHidden)
{
    start();
    open();
    const QSize withArm = dlg->size();
    const int irisY = child<TFloSpEdit>("IrisSizeEdit")->y();
    dlg->CloseBtnClick();
    dlg.reset();
    FreeDevices();
    reg().deleteValue(Hive::CurrentUser, SigRateKey, "Em2Step");

    setInt(hw(""), "Geometry", 0);
    start();
    open();
    EXPECT_FALSE(child<QGroupBox>("GroupEm2Mono")->isVisible());
    EXPECT_FALSE(child<QGroupBox>("GroupEm2Pol")->isVisible());
    EXPECT_FALSE(child<QGroupBox>("gbEm2Detector")->isVisible());
    EXPECT_FALSE(child<QProgressBar>("Em2Gauge")->isVisible());
    EXPECT_EQ(child<TFloSpEdit>("IrisSizeEdit")->y(), irisY - TSignalRate::IrisShift);
    EXPECT_EQ(dlg->height(), withArm.height() - TSignalRate::RowPitch);
    dlg->CloseBtnClick();
    EXPECT_FALSE(TRegIniQAZ(Hive::CurrentUser, SigRateKey).ValueExists("", "Em2Step"));
}

TEST_F(SignalRateWindow, FirstUseShowsTheDefaults)
{
    reg().deleteKey(Hive::CurrentUser, SigRateKey);
    start();
    open();
    EXPECT_EQ(child<TFloSpEdit>("ExWave")->text(), "900.00");
    EXPECT_EQ(child<TFloSpEdit>("Em1SlitSize")->text(), "7.00");
    EXPECT_FALSE(child<QCheckBox>("CheckEm1PolIn")->isChecked());
    EXPECT_EQ(child<QComboBox>("ComboEm1PolAngle")->currentText(), "0.0");
    EXPECT_EQ(child<QComboBox>("cbEm1Detector")->currentIndex(), 0);
    EXPECT_EQ(child<TFloSpEdit>("IrisSizeEdit")->GetValueInt(), 100);
}

TEST_F(SignalRateWindow, NanosecondLampTakesTheReferenceRow)
{
    // The shipped samples use port 0, the nanosecond lamp.
    start();
    open();
    EXPECT_TRUE(dlg->nFLampMode());
    EXPECT_TRUE(child<QProgressBar>("QcGauge")->isVisible());
    EXPECT_EQ(text("QcLabel"), "nF Lamp");
    EXPECT_EQ(text("QcCps"), "Hz");
    EXPECT_FALSE(child<QCheckBox>("DisplayQc")->isEnabled());
    EXPECT_EQ(display.text("LabelQcCounts"), " Hz");
    dlg->CloseBtnClick();
    for (const auto& c : ctl.calls)
        EXPECT_EQ(c.rfind("SetnFFreq", 0), std::string::npos) << c;
}

TEST_F(SignalRateWindow, ReferenceRowFollowsTheCheckBoxAndShowQcIsWrittenOnlyWhenEnabled)
{
    useXenonLamp();
    start();
    open();
    const int h = dlg->height();
    auto* qc = child<QCheckBox>("DisplayQc");
    ASSERT_TRUE(qc->isEnabled());
    EXPECT_FALSE(child<QProgressBar>("QcGauge")->isVisible());
    qc->click();
    EXPECT_TRUE(child<QProgressBar>("QcGauge")->isVisible());
    EXPECT_EQ(dlg->height(), h + TSignalRate::RowPitch);
    dlg->CloseBtnClick();
    EXPECT_TRUE(TRegIniQAZ(Hive::CurrentUser, SigRateKey).ReadBool("", "ShowQC", false));

    // Without the reference detector the box is disabled and nothing is written.
    dlg.reset();
    FreeDevices();
    reg().deleteValue(Hive::CurrentUser, SigRateKey, "ShowQC");
    setInt(hw("Excitation\\QC Detector"), "Present", 0);
    useXenonLamp();
    start();
    open();
    EXPECT_FALSE(child<QCheckBox>("DisplayQc")->isEnabled());
    dlg->CloseBtnClick();
    EXPECT_FALSE(TRegIniQAZ(Hive::CurrentUser, SigRateKey).ValueExists("", "ShowQC"));
}

TEST_F(SignalRateWindow, BusyControllerTakesTheWavelengthStepBackAndQueuesApply)
{
    start();
    open();
    auto* wave = child<TFloSpEdit>("Em1Wave");
    const QString before = wave->text();
    ctl.waitAnswers = {1};
    ctl.calls.clear();
    wave->UpClick();
    EXPECT_EQ(wave->text(), before);
    ASSERT_FALSE(ui.beeps().empty());
    EXPECT_EQ(ui.beeps().back(), BeepType::Exclamation);
    EXPECT_TRUE(ctl.deviceCalls().empty());

    ctl.busyAnswer = 1;
    dlg->ApplyBtnClick();
    EXPECT_EQ(dlg->PendingAction(), TSignalRate::ApplyAction);
    EXPECT_TRUE(ctl.deviceCalls().empty());
    ctl.busyAnswer = 0;
    dlg->RefreshTimerExpired();
    EXPECT_EQ(dlg->PendingAction(), TSignalRate::NoAction);
    EXPECT_FALSE(ctl.deviceCalls().empty());
}

TEST_F(SignalRateWindow, AnAngleAppliesAtOnceOnlyFromTheOpenedListWithThePolariserIn)
{
    start();
    open();
    auto* in = child<QCheckBox>("CheckEm1PolIn");
    auto* angle = child<QComboBox>("ComboEm1PolAngle");
    auto polariserCalls = [&] {
        int n = 0;
        for (const auto& c : ctl.calls)
            n += c.rfind("SetPolariser", 0) == 0;
        return n;
    };
    // Typed: nothing until Apply.
    ctl.calls.clear();
    angle->setCurrentText("55.0");
    dlg->PolAngleChange(1);
    EXPECT_EQ(polariserCalls(), 0);
    // Chosen from the opened list while the polariser is out: nothing.
    dlg->PolAngleDropDown(1);
    dlg->PolAngleChange(1);
    EXPECT_EQ(polariserCalls(), 0);
    // Polariser in: the choice applies at once.
    in->click();
    ctl.calls.clear();
    dlg->PolAngleDropDown(1);
    angle->setCurrentText("90.0");
    dlg->PolAngleChange(1);
    EXPECT_EQ(polariserCalls(), 1);
}

TEST_F(SignalRateWindow, PolariserAnsweringTwoShowsWhatItReports)
{
    start();
    open();
    auto* in = child<QCheckBox>("CheckEm1PolIn");
    const int device = devices().Arms[1]->Polariser->DeviceNum;
    ctl.failDevice[device] = 2;
    in->click(); // asks for "in"; the polariser stays out
    EXPECT_FALSE(in->isChecked());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(SignalRateWindow, StoredLampPortWithoutLampFallsBack)
{
    // The shipped instrument: nanosecond lamp on port 0, microsecond lamp
    // on port 1, xenon lamp on port 2.
    struct Case {
        std::vector<const char*> removed;
        int32_t stored;
        int32_t expected;
    };
    const Case cases[] = {{{"Xe"}, 2, 1}, {{"us"}, 1, 0}, {{}, 2, 2}, {{"ns", "us"}, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        for (const char* lamp : {"ns", "us", "Xe"})
            setInt(hw(std::string("Lamps\\") + lamp), "Present", 1);
        for (const char* lamp : c.removed)
            setInt(hw(std::string("Lamps\\") + lamp), "Present", 0);
        for (int n = 1; n <= 3; ++n)
            reg().writeDWord(Hive::CurrentUser, SigRateKey + "\\Sample" + std::to_string(n), "LampIndex",
                             static_cast<uint32_t>(c.stored));
        start();
        open();
        EXPECT_EQ(dlg->Sample(1).LampIndex, c.expected);
        ASSERT_NE(dlg->Sample(1).Lamp, nullptr);
        EXPECT_EQ(dlg->Sample(1).Lamp->Port, c.expected);
        // The source list shows the lamp of that port.
        auto* lamps = child<QComboBox>("cbExLamps");
        EXPECT_EQ(lamps->currentData().toInt(), c.expected);
        EXPECT_TRUE(ui.messages().empty());
        dlg.reset();
        FreeDevices();
    }
}

TEST_F(SignalRateWindow, HardwareFailureClosesWithItsMessageAndStillStores)
{
    start();
    open();
    const int mono = devices().Arms[1]->Mono->DeviceNum;
    ctl.failDevice[mono] = 5;
    child<TFloSpEdit>("Em1Wave")->UpClick();
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "Monochromator error");
    EXPECT_EQ(ui.messages().back().caption, "Error");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(TRegIniQAZ(Hive::CurrentUser, SigRateKey).ValueExists("", "FSIrisSetting1"));
}

} // namespace
} // namespace vexa::test
