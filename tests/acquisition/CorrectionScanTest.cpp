// The correction scans: the emission one records the standard lamp's
// spectrum times the detector's response (a 3000 K black body, written out
// here), leaving the lamp alone but turning the arm to the chosen detector;
// the excitation one opens and closes it and divides each reading by the
// reference detector's correction file.
// The set-up's first use, its registry values and the menu commands.

#include "SteadyStateSupport.h"
#include "TypeText.h"
#include "ScanFixtures.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TSetupCorrScanDlg.h"
#include "core/TCorrFiles.h"
#include "hardware/StatusDisplay.h"
#include "platform/TRegIniQAZ.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vexa::test {
namespace {

// Planck's law relative to 450 nm (c2 = hc/k in nm K).
double planckRelative(double nm, double kelvin)
{
    constexpr double c2 = 1.438776877e7;
    auto b = [&](double l) { return std::pow(l, -5) / std::expm1(c2 / (l * kelvin)); };
    return b(nm) / b(450);
}

class CorrectionScanTest : public SteadyStateProgram {
protected:
    CorrectionScanTest() : SteadyStateProgram(true) {}

    // Emission 1's scan of the standard lamp on the steady-state
    // photomultiplier, polariser out, started: the dialog closes with OK.
    void startOnTheSteadyStatePmt(TSetupCorrEmScanDlg& dlg, const char* from, const char* to, const char* step,
                                  const char* dwell)
    {
        dlg.SetArm(1, "Emission1");
        dlg.FormShow();
        type(dlg.StartVal, from);
        type(dlg.StopVal, to);
        type(dlg.StepVal, step);
        type(dlg.DwellVal, dwell);
        type(dlg.LampEdit, "Standard 3000K");
        dlg.DetectorB->click();
        dlg.PolIn->setChecked(false);
        dlg.StartBtnClick();
        ASSERT_EQ(dlg.result(), 1);
    }
};

TEST_F(CorrectionScanTest, FirstUseOffersTheArmsFirstHundredNanometresAndItsSlit)
{
    // No stored settings, not even the shipped ones.
    Registry::instance().deleteKey(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\Em1CorrSetup");
    TSetupCorrEmScanDlg dlg(main);
    dlg.SetArm(1, "Emission1");
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Emission1 Correction Scan Setup");
    EXPECT_EQ(dlg.ArmGroup->title(), "Emission1");
    EXPECT_EQ(dlg.StartVal->text(), "200.00");
    EXPECT_EQ(dlg.StopVal->text(), "300.00");
    EXPECT_TRUE(dlg.MeasureGroup->isHidden());
    EXPECT_EQ(dlg.DetectorA->text(), "TCSPC PMT");
    EXPECT_EQ(dlg.DetectorB->text(), "Steady State PMT");
    // The slit as it stands (the instrument's start-up bandwidth), whatever
    // was saved.
    TRegIniQAZ("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\Em1CorrSetup").WriteFloat("", "ScanSlitGap", 9);
    dlg.FormShow();
    EXPECT_EQ(dlg.CorrBandwidthValue->text(),
              QString::asprintf("%.2f", double(devices().Arms[1]->Slit->Bandpass)));
}

// The lamp source is kept with the measurement and in the registry, both
// Latin-1: a name typed beyond it is refused by name on Start, and nothing
// is stored; a Latin-1 name ("\xB0") is stored as typed.
TEST_F(CorrectionScanTest, ALampSourceLatin1CannotHoldIsRefusedByName)
{
    const char* const key = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\Em1CorrSetup";
    const std::string before = TRegIniQAZ(key).ReadString("", "LampSource", "none");
    const struct {
        QString typed;
        bool refused;
    } cases[] = {{QString::fromUtf8("Standard \u03a9\u20ac"), true}, {QString::fromUtf8("Standard 3000\u00b0K"), false}};
    ui.setAutoAnswerMessages(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TSetupCorrEmScanDlg dlg(main);
        dlg.SetArm(1, "Emission1");
        dlg.FormShow();
        dlg.show();
        QTest::mouseClick(dlg.LampEdit, Qt::LeftButton);
        dlg.LampEdit->selectAll();
        typeText(dlg.LampEdit, c.typed);
        dlg.PolIn->setChecked(false);
        ui.clear();
        QTest::mouseClick(dlg.StartBtn, Qt::LeftButton);
        if (c.refused) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.startsWith(
                QString::fromUtf8("The Lamp Source cannot store these characters: \u03a9\u20ac")))
                << ui.messages()[0].text.toStdString();
            EXPECT_NE(dlg.result(), 1);
            EXPECT_EQ(TRegIniQAZ(key).ReadString("", "LampSource", "none"), before);
        } else {
            EXPECT_EQ(dlg.result(), 1);
            EXPECT_EQ(TRegIniQAZ(key).ReadString("", "LampSource", "none"), "Standard 3000\xB0K");
        }
    }
}

TEST_F(CorrectionScanTest, EmissionScanRecordsTheStandardLampTimesTheResponse)
{
    // The arm's mirrors face the other detector, as an earlier run left
    // them: the scan turns them to the detector it reads.
    TArmDevice& arm = *devices().Arms[1];
    ASSERT_NE(arm.Detectors[0]->Port, arm.Detectors[1]->Port);
    ASSERT_EQ(arm.Detectors[0]->SelectPort(*arm.Mirrors), 0);
    TSetupCorrEmScanDlg dlg(main);
    startOnTheSteadyStatePmt(dlg, "350", "800", "50", "1");
    const bool shutterBefore = instrument::World::instance().bench().xenonShutterOpen;
    const int n = TSetupCorrEmScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupCorrEmScanDlg::Counter(), n + 1);
    EXPECT_EQ(instrument::World::instance().bench().xenonShutterOpen, shutterBefore);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->windowTitle().toStdString().rfind("EmCorrScan" + std::to_string(n), 0), 0u);
    TMeasContainer& c = plot->container();
    EXPECT_EQ(c.GetTypeName(), "Correction Emission Scan");
    const auto& scan = dynamic_cast<const TSpectralScan&>(c.GetScan(0));
    EXPECT_EQ(scan.GetDescription(), "Em1");
    EXPECT_EQ(scan.GetTypeCode(), 100);
    EXPECT_EQ(scan.GetLampSource(), "Standard 3000K");
    EXPECT_EQ(scan.GetArmSettings().DetName, "Steady State PMT");
    const std::vector<double> got = values(scan);
    ASSERT_EQ(got.size(), 10u);
    for (size_t i = 0; i < got.size(); ++i) {
        const double nm = 350 + 50.0 * double(i);
        SCOPED_TRACE(nm);
        const double expected = planckRelative(nm, 3000) * detectorResponse(nm)
                                / (planckRelative(450, 3000) * detectorResponse(450));
        EXPECT_NEAR(got[i] / got[2], expected, 0.03 * expected + 0.01);
    }
    // Saved under the arm's key.
    TRegIniQAZ key("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\Em1CorrSetup");
    EXPECT_EQ(key.ReadString("", "LampSource", ""), "Standard 3000K");
    EXPECT_EQ(key.ReadInteger("", "ScanDetector", -1), 1);
    EXPECT_DOUBLE_EQ(key.ReadFloat("", "ScanStart", 0), 350.0);
}

// "Stop measurement ?" answered Yes after a failed reading: the window
// stays with the points measured before it, unsaved, the scan ending at the
// last of them. Saved and chosen as a correction file, it corrects over the
// range it measured, with the factors it measured, and the set-ups refuse a
// wavelength beyond it: no zero factor stands for the points never read.
TEST_F(CorrectionScanTest, AStoppedScanKeepsItsWindowAndThePointsMeasured)
{
    TSetupCorrEmScanDlg dlg(main);
    startOnTheSteadyStatePmt(dlg, "400", "500", "20", "0.1");
    ASSERT_EQ(devices().Arms[1]->Detectors[1]->MuxChan, 1);
    // The controller's time-out passes in a few hundred reads of the clock.
    instrument::World::instance().setRateReadingFault(1, 3, 1);
    clock.setStepPerRead(50);
    ui.answerMessage(MrOk);  // the controller's error
    ui.answerMessage(MrYes); // "Stop measurement ?"
    const int n = TSetupCorrEmScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 4);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "Stop measurement ?");
    EXPECT_EQ(TSetupCorrEmScanDlg::Counter(), n + 1);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const auto& kept = dynamic_cast<const TSpectralScan&>(plot->container().GetScan(0));
    const std::vector<double> got = values(kept);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_GT(got[i], 0) << i;
    EXPECT_FLOAT_EQ(kept.GetXMax(), 440);
    EXPECT_EQ(plot->GetTrace(0)->points(), 3);
    EXPECT_FALSE(plot->live());
    EXPECT_FALSE(plot->container().Saved);

    QTemporaryDir dir;
    const QString path = dir.filePath("em1.fs");
    TPlot2dSpectralDlg* reopened = saveCloseAndReopen(plot, path);
    ASSERT_NE(reopened, nullptr);
    const auto& scan = dynamic_cast<const TSpectralScan&>(reopened->container().GetScan(0));
    EXPECT_EQ(scan.GetPointCount(), 3);
    EXPECT_EQ(rangeRow(scan, "Stop "), "440.00");
    EXPECT_EQ(values(scan), got);

    ASSERT_TRUE(CorrFiles().ChoosePath(TCorrFiles::Em1B, path.toStdString()));
    TCorrFile& file = CorrFiles().File(TCorrFiles::Em1B);
    ASSERT_TRUE(file.Reload());
    EXPECT_EQ(file.FormatXRangeNm(), "400.00nm to 440.00nm");
    const double peak = *std::max_element(got.begin(), got.end());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(file.NormalisedValueAt(400 + 20.0f * float(i)), got[i] / peak, 1e-6) << i;
    file.FreeData();
    ui.clear();
    ui.setAutoAnswerMessages(true);
    EXPECT_EQ(file.CheckRange("Scan stop ", 460), 1);
    ui.setAutoAnswerMessages(false);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Scan stop  wavelength (460.00nm) is outside correction file range (400.00nm to 440.00nm)");
    CorrFiles().ChoosePath(TCorrFiles::Em1B, "");
}

// A correction scan whose light path cannot give light is told before it
// measures, in the light-path question the decay runs ask: No brings the
// set-up back (4) with nothing measured, Yes measures anyway.
TEST_F(CorrectionScanTest, APathThatCannotGiveLightIsToldBeforeTheScan)
{
    struct Case {
        const char* what;
        int arm;
        std::function<void()> spoil, mend;
        const char* fault;
        bool detectorA = false; // else detector B
        bool readable = true;
    };
    const Case cases[] = {
        {"emission arm with no source named", 2, [] {}, [] {},
         "no lamp source is named in front of Emission 2"},
        {"emission detector not fitted", 1, [] { devices().Arms[1]->Detectors[1]->Present = false; },
         [] { devices().Arms[1]->Detectors[1]->Present = true; }, "Emission 1 has no detector", false, false},
        {"excitation lamp not fitted", 0, [] { devices().XeLamp->Present = false; },
         [] { devices().XeLamp->Present = true; }, "the Xe Lamp is not fitted", false, false},
        {"emission detector on the card's second stop input", 2, [] {}, [] {},
         "Emission 2's TCSPC PMT cannot be read: the card counts no rate on its second stop input", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Yes is tried where the arm still reads something (a detector that
        // is not fitted reads nothing at all).
        for (const int answer : {MrNo, MrYes}) {
            if (answer == MrYes && !c.readable)
                continue;
            std::unique_ptr<TSetupCorrScanDlg> dlg;
            if (c.arm == 0)
                dlg = std::make_unique<TSetupCorrExScanDlg>(main);
            else
                dlg = std::make_unique<TSetupCorrEmScanDlg>(main);
            dlg->SetArm(c.arm, c.arm == 0 ? "Excitation (Ref.)" : QString("Emission%1").arg(c.arm));
            dlg->FormShow();
            type(dlg->StartVal, "400");
            type(dlg->StopVal, "420");
            type(dlg->StepVal, "10");
            type(dlg->DwellVal, "0.1");
            if (auto* em = dynamic_cast<TSetupCorrEmScanDlg*>(dlg.get())) {
                type(em->LampEdit, c.arm == 2 && c.readable ? " " : "Standard 3000K");
                (c.detectorA ? em->DetectorA : em->DetectorB)->click();
            } else {
                dynamic_cast<TSetupCorrExScanDlg&>(*dlg).ExtLampBtn->click();
            }
            dlg->StartBtnClick();
            ASSERT_EQ(dlg->result(), 1);
            c.spoil();
            const int windows = windowCount();
            ui.clear();
            ui.answerMessage(answer);
            const int result = dlg->RunScans();
            c.mend();
            ASSERT_FALSE(ui.messages().empty());
            EXPECT_EQ(ui.messages()[0].caption, "Light Path");
            EXPECT_EQ(ui.messages()[0].text, QString("The light path cannot give light:\n%1\n\nMeasure anyway?").arg(c.fault));
            if (answer == MrNo) {
                EXPECT_EQ(result, 4);
                EXPECT_EQ(ui.messages().size(), 1u);
                EXPECT_EQ(windowCount(), windows);
            } else {
                EXPECT_EQ(windowCount(), windows + 1);
            }
        }
    }
}

// Measured anyway, a correction scan on a detector no count rate can be
// read from says at its point why the point failed, before "Stop
// measurement ?"; No reads the point again and asks again, Yes stops the
// scan with nothing measured.
TEST_F(CorrectionScanTest, APointThatCannotBeReadSaysWhy)
{
    TSetupCorrEmScanDlg dlg(main);
    dlg.SetArm(2, "Emission2");
    dlg.FormShow();
    type(dlg.StartVal, "400");
    type(dlg.StopVal, "420");
    type(dlg.StepVal, "10");
    type(dlg.DwellVal, "0.1");
    type(dlg.LampEdit, "Standard 3000K");
    dlg.DetectorA->click();
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1);
    ui.clear();
    ui.answerMessage(MrYes); // the light path: measure anyway
    ui.answerMessage(MrNo);  // the first point: go on
    ui.answerMessage(MrYes); // asked again: stop
    EXPECT_EQ(dlg.RunScans(), 4);
    ASSERT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(ui.messages()[0].caption, "Light Path");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(ui.messages()[i].caption, "Confirm scan termination");
        EXPECT_EQ(ui.messages()[i].text, "Emission 2's detector was not read: the card counts no rate on its "
                                         "second stop input.\n\nStop measurement ?");
    }
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->live());
}

// ---- the excitation run with readings the test chooses

class ExcitationCorrectionScripted : public SteadyStateProgram {
protected:
    ExcitationCorrectionScripted() : programInstrument(&runInstrument()) {}
    ~ExcitationCorrectionScripted() override
    {
        scripted.reset();
        installRunInstrument(programInstrument);
        CorrFiles().ChoosePath(TCorrFiles::RefDetector, "");
    }

    class Readings : public FakeInstrument {
    public:
        int DetectorChannel(int, int) const override { return -1; }
        int ReadDetector(int arm, int index, float, float& value) override
        {
            calls.push_back("read" + std::to_string(arm) + " " + std::to_string(index));
            value = 1000;
            return 0;
        }
    };
    RunInstrument* programInstrument;
    std::unique_ptr<Readings> scripted = std::make_unique<Readings>();
};

TEST_F(ExcitationCorrectionScripted, ReadingsAreDividedByTheReferenceDetectorsCorrection)
{
    // The reference detector's file: 1 at 300 nm rising to 2 at 400 nm, so
    // its normalised values are 0.5 .. 1.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/ref.cor").toStdString();
    writeCorrectionFile(path, 300, 400, 10, [](float nm) { return 1 + (nm - 300) / 100; });
    ASSERT_TRUE(CorrFiles().ChoosePath(TCorrFiles::RefDetector, path));

    TSetupCorrExScanDlg dlg(main);
    dlg.SetArm(0, "Excitation (Ref.)");
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Excitation (Ref.) Correction Scan Setup");
    EXPECT_EQ(dlg.ExtLampBtn->text(), "Xe Lamp");
    type(dlg.StartVal, "300");
    type(dlg.StopVal, "400");
    type(dlg.StepVal, "50");
    dlg.PolIn->setChecked(true);
    dlg.PolAngle->setEditText("90");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1);
    const int n = TSetupCorrExScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupCorrExScanDlg::Counter(), n + 1);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const auto& scan = dynamic_cast<const TSpectralScan&>(plot->container().GetScan(0));
    EXPECT_EQ(scan.GetDescription(), "Ref.");
    // Named as its window, by the run's number.
    EXPECT_EQ(plot->container().GetDescription(), "Ref.Scan" + std::to_string(n));
    EXPECT_EQ(scan.GetLampSource(), "Xe Lamp");
    const std::vector<double> expectedValues{1000 / 0.5, 1000 / 0.75, 1000 / 1.0};
    ASSERT_EQ(values(scan).size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(values(scan)[i], expectedValues[i], 1e-3);
    // The accepted angle is the one the run used and the one saved.
    const std::vector<std::string> expected{"show count0", "mono0 300", "pol0 in 90", "slit0 1.35",
                                            "mono0 300",   "read0 0",   "mono0 350", "read0 0",
                                            "mono0 400",   "read0 0",   "hide count0"};
    EXPECT_EQ(scripted->calls, expected);
    EXPECT_DOUBLE_EQ(TRegIniQAZ("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\QcCorrSetup").ReadFloat("", "ScanPolAngle", 0), 90.0);
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);
}

TEST_F(CorrectionScanTest, TheMenuCommandsSetTheArm)
{
    struct Case {
        const char* item;
        const char* title;
    };
    for (const Case& c : {Case{"Em2CorrScanItem", "Emission2 Correction Scan Setup"},
                          Case{"ExCorrScanItem", "Excitation (Ref.) Correction Scan Setup"}}) {
        SCOPED_TRACE(c.item);
        QString title;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = main->findChild<TSetupCorrScanDlg*>();
            if (!dlg || !dlg->isVisible() || !title.isEmpty())
                return;
            title = dlg->windowTitle();
            dlg->CancelBtn->click();
        });
        poll.start();
        main->Item(c.item)->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        EXPECT_EQ(title, c.title);
    }
}

} // namespace
} // namespace vexa::test
