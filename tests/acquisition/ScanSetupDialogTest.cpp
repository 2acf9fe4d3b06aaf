// The emission and excitation set-ups on the shipped instrument (two
// emission arms, monochromators of 200 to 900 nm at 0.05 nm resolution,
// sample holder): the range checks, the first use's range, the registry,
// the correction choices, and runs from Start to the spectrum in its
// window: emission (mode L1 and T), excitation, synchronous (L1 and T) and
// the menu command.

#include "SteadyStateSupport.h"
#include "acquisition/TSetupEmAnisoScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "acquisition/TwoArmScans.h"
#include "core/TCorrFiles.h"
#include "core/TMapContainer.h"
#include "platform/TRegIniQAZ.h"
#include "shell/TCloseQueryDlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace vexa::test {
namespace {

const std::string EmSetupKey = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\EmSetup";

void setSigRateSlits(float ex, float em1, float em2)
{
    TRegIniQAZ key("\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1");
    key.WriteFloat("", "ExSlitSetting", ex);
    key.WriteFloat("", "Em1SlitSetting", em1);
    key.WriteFloat("", "Em2SlitSetting", em2);
}

class ScanSetupTest : public SteadyStateProgram {
protected:
    ScanSetupTest() { setSigRateSlits(1.35f, 1.35f, 1.35f); }

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> out;
        for (const auto& m : ui.messages())
            out.push_back(m.text.toStdString());
        return out;
    }
};

class ShippedSetup : public SteadyStateProgram {};

// A sample position's wavelength from its signal-rate settings.
double positionNm(int sample, const std::string& arm)
{
    return TRegIniQAZ("\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample" + std::to_string(sample) + "\\" + arm)
        .ReadFloat("", "Wavelength", 0);
}

double shown(const QLineEdit* edit)
{
    return edit->text().toDouble();
}

TEST_F(ShippedSetup, StartsWithTheShippedSlitBandwidths)
{
    // The bandwidths are read-only here: without the signal-rate values the
    // slit check could never pass.
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    EXPECT_EQ(dlg.BandwidthValue[0]->text(), "1.35");
    type(dlg.Wave[0], "350");
    dlg.StartBtnClick();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ShippedSetup, ScanSetupsStartAtEachSamplePositionsWavelengths)
{
    // Without these the emission set-up excited at the monochromator's
    // 200 nm and the first scan recorded dark counts.
    TSetupEmScanDlg em(main);
    em.FormShow();
    TSetupExScanDlg ex(main);
    ex.FormShow();
    TSetupSynScanDlg syn(main);
    syn.FormShow();
    for (int sample = 1; sample <= 3; ++sample) {
        SCOPED_TRACE(sample);
        for (TSetupBaseScanDlg* d : std::initializer_list<TSetupBaseScanDlg*>{&em, &ex, &syn})
            d->positionButtons->button(sample - 1)->click();
        const double exNm = positionNm(sample, "Excitation");
        const double emNm = positionNm(sample, "Emission1");
        EXPECT_EQ(em.Wave[0]->text().toDouble(), exNm);
        EXPECT_EQ(ex.Wave[1]->text().toDouble(), emNm);
        EXPECT_EQ(ex.Wave[2]->text().toDouble(), positionNm(sample, "Emission2"));
        EXPECT_EQ(syn.Wave[1]->text().toDouble(), emNm - exNm);
        // The emission scan stays off the scatter line at the excitation,
        // and the excitation scan off the one at the emission, except at
        // the scatterer, position 3, where both cross it.
        const bool scatterer = sample == 3;
        EXPECT_EQ(em.StartVal->text().toDouble() < exNm && exNm < em.StopVal->text().toDouble(), scatterer);
        EXPECT_EQ(ex.StartVal->text().toDouble() < emNm && emNm < ex.StopVal->text().toDouble(), scatterer);
    }
    EXPECT_TRUE(ui.messages().empty());
}

// The set-ups added beside the scans: without shipped settings their first
// use counted with the TCSPC photomultiplier (dark counts under the xenon
// lamp) or excited at the monochromator's 200 nm.
struct NewSetup {
    const char* name;
    std::unique_ptr<TSetupBaseScanDlg> (*make)(QWidget* parent);
    // What the set-up shows at a position exciting at ex and watching
    // emission arm 1 at em1 and arm 2 at em2 (nm).
    void (*expectWavelengths)(TSetupBaseScanDlg& dlg, double ex, double em1, double em2);
};

template <class Dialog>
std::unique_ptr<TSetupBaseScanDlg> make(QWidget* parent)
{
    return std::make_unique<Dialog>(parent);
}

// The temperature scans stand every arm at its wavelength.
void expectEveryArm(TSetupBaseScanDlg& d, double ex, double em1, double em2)
{
    EXPECT_EQ(shown(d.Wave[0]), ex);
    EXPECT_EQ(shown(d.Wave[1]), em1);
    EXPECT_EQ(shown(d.Wave[2]), em2);
}

const NewSetup NewSetups[] = {
    {"emission anisotropy", make<TSetupEmAnisoScanDlg>,
     [](TSetupBaseScanDlg& d, double ex, double, double) { EXPECT_EQ(shown(d.Wave[0]), ex); }},
    {"excitation anisotropy", make<TSetupExAnisoScanDlg>,
     [](TSetupBaseScanDlg& d, double, double em1, double em2) {
         EXPECT_EQ(shown(d.Wave[1]), em1);
         EXPECT_EQ(shown(d.Wave[2]), em2);
     }},
    {"emission map", make<TSetupEmMapDlg>,
     [](TSetupBaseScanDlg& base, double ex, double, double) {
         // Its rows' excitation steps across the position's.
         auto& d = dynamic_cast<TSetupEmMapDlg&>(base);
         EXPECT_LT(shown(d.ExStartVal), ex);
         EXPECT_GT(shown(d.ExStopVal), ex);
     }},
    {"synchronous map", make<TSetupSynMapDlg>,
     [](TSetupBaseScanDlg& base, double ex, double em1, double) {
         auto& d = dynamic_cast<TSetupSynMapDlg&>(base);
         EXPECT_EQ(shown(d.Wave[1]), em1 - ex);
         EXPECT_LT(shown(d.EmStartVal), em1 - ex);
         EXPECT_GT(shown(d.EmStopVal), em1 - ex);
     }},
    {"temperature scan", make<TSetupTempScanDlg>, expectEveryArm},
    {"cryostat temperature scan", make<TSetupTempCryostatScanDlg>, expectEveryArm},
};

TEST_F(ShippedSetup, NewerSetupsStartAtEachPositionsWavelengthsWithTheSteadyStateDetectors)
{
    for (const NewSetup& setup : NewSetups) {
        SCOPED_TRACE(setup.name);
        std::unique_ptr<TSetupBaseScanDlg> dlg = setup.make(main);
        dlg->FormShow();
        for (int sample = 1; sample <= 3; ++sample) {
            SCOPED_TRACE(sample);
            dlg->positionButtons->button(sample - 1)->click();
            ASSERT_EQ(dlg->CurrentSample(), sample - 1);
            setup.expectWavelengths(*dlg, positionNm(sample, "Excitation"), positionNm(sample, "Emission1"),
                                    positionNm(sample, "Emission2"));
            // The second detector of each emission arm counts steady light.
            EXPECT_TRUE(dlg->Detector[1][1]->isChecked());
            EXPECT_TRUE(dlg->Detector[2][1]->isChecked());
        }
        // The shipped values pass the set-up's own checks.
        EXPECT_TRUE(dlg->ApplyBtnClick());
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
        ui.clear();
    }
}

TEST_F(ShippedSetup, AnisotropySetupsMeasureTheArmsGFactor)
{
    // The emission arms see horizontal light 0.8 and 1.1 times as well as
    // vertical: an anisotropy worked out with G taken as 1 would be wrong by
    // about 0.08, so the shipped set-ups measure G at every position.
    TSetupEmAnisoScanDlg em(main);
    em.FormShow();
    TSetupExAnisoScanDlg ex(main);
    ex.FormShow();
    for (int sample = 0; sample < 3; ++sample) {
        SCOPED_TRACE(sample + 1);
        EXPECT_EQ(TSetupEmAnisoScanDlg::ResultKind(TSetupEmAnisoScanDlg::AnisoSample(sample)), 5);
        EXPECT_TRUE(TSetupExAnisoScanDlg::AnisoSample(sample).useGFactor);
        EXPECT_TRUE(TSetupExAnisoScanDlg::AnisoSample(sample).measuredGFactor);
    }
}

TEST_F(ShippedSetup, TemperatureMapMeasuresTheEmissionScan)
{
    // The base scan's own set-up, loaded once, is what the map measures.
    TSetupEmScanDlg em(main);
    em.FormShow();
    TSetupTempMapDlg dlg({true, true, true}, devices().Cryostat.get(), main);
    dlg.FormShow();
    EXPECT_EQ(dlg.Settings().scanType, 1);
    EXPECT_TRUE(dlg.EmScanBtn->isChecked());
}

TEST_F(ShippedSetup, FirstEmissionMapRowSeesSample1)
{
    TSetupEmMapDlg dlg(main);
    dlg.FormShow();
    // The shipped set-up; only two rows, and the steps coarser, for time.
    type(dlg.ExStartVal, "350");
    type(dlg.ExStopVal, "360");
    type(dlg.ExStepVal, "10");
    type(dlg.StepVal, "10");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1) << (ui.messages().empty() ? "" : ui.messages()[0].text.toStdString());
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    auto* map = dynamic_cast<TMapContainer*>(&plot->container());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ScanCount(), 2);
    const auto& row = dynamic_cast<const TExEmSpectralScan&>(map->GetScan(0));
    EXPECT_FLOAT_EQ(row.GetFixedWavelength(), 350);
    // Each row starts 20 nm above its excitation, off the scatter line.
    EXPECT_FLOAT_EQ(row.GetXMin(), 370);
    const std::vector<double> got = values(row);
    // Dark counts are 50 per second over the 0.1 s dwell.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 100 * 50 * 0.1);
}

TEST_F(ShippedSetup, FirstEmissionAnisotropyScanSeesSample1)
{
    TSetupEmAnisoScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.StepVal, "10");
    const int n = TSetupEmAnisoScanDlg::Counter();
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1) << (ui.messages().empty() ? "" : ui.messages()[0].text.toStdString());
    EXPECT_EQ(dlg.RunScans(), 0);
    const TMeasContainer* measured = nullptr;
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->container().GetDescription() == "EmAnisoMeas" + std::to_string(n))
            measured = &w->container();
    ASSERT_NE(measured, nullptr);
    ASSERT_GT(measured->ScanCount(), 0);
    const auto& vv = dynamic_cast<const TExEmSpectralScan&>(measured->GetScan(0));
    EXPECT_EQ(vv.GetTypeName(), "VV Emission Scan");
    EXPECT_FLOAT_EQ(vv.GetFixedWavelength(), 350);
    const std::vector<double> got = values(vv);
    // Through the polarisers still far above the 50 dark counts per second.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 100 * 50 * 0.1);
}

TEST_F(ShippedSetup, FirstEmissionScanSeesSample1)
{
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    // The shipped set-up; only the step coarser, for time.
    type(dlg.StepVal, "10");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const auto& scan = dynamic_cast<const TExEmSpectralScan&>(plot->container().GetScan(0));
    EXPECT_FLOAT_EQ(scan.GetFixedWavelength(), 350);
    const std::vector<double> got = values(scan);
    ASSERT_EQ(got.size(), 29u); // 370 to 650 nm
    // Sample 1's emission rises far above the dark counts (50 per second)
    // that an excitation outside its absorption leaves, or the TCSPC
    // photomultiplier, which sees no xenon light.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 100 * 50 * 0.1);
}

TEST_F(ScanSetupTest, FirstUseOffersTheMonochromatorsFirstHundredNanometres)
{
    Registry::instance().deleteKey(Hive::CurrentUser, EmSetupKey);
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    EXPECT_EQ(dlg.StartVal->text(), "200.00");
    EXPECT_EQ(dlg.StopVal->text(), "300.00");
    EXPECT_EQ(dlg.StepVal->text(), "1.00");
    EXPECT_EQ(dlg.DwellVal->text(), "0.10");
    EXPECT_EQ(dlg.RepeatVal->text(), "1");
    EXPECT_EQ(dlg.windowTitle(), "Emission Scan Setup");
    EXPECT_EQ(dlg.ScanGroup->title(), "Emission Scan Parameters");
    // The sample holder at position 1: Measure 1 ticked, the group shown.
    EXPECT_TRUE(dlg.Measure[0]->isChecked());
    EXPECT_FALSE(dlg.MeasureGroup->isHidden());
    EXPECT_EQ(dlg.BandwidthValue[1]->text(), "1.35");
}

// Each case: the texts typed (start, stop, step, dwell, repeats), whether
// Apply passes, the message and what the edits show afterwards.
struct CheckCase {
    const char* start;
    const char* stop;
    const char* step;
    const char* dwell;
    const char* repeats;
    bool passes;
    const char* message;
    const char* dwellShown;
    const char* repeatsShown;
};

TEST_F(ScanSetupTest, RangeChecksTakeAsTypedOrRefuseAndTell)
{
    const CheckCase cases[] = {
        // Taken as typed or refused naming the field and its limits: never
        // rounded to a tenth, raised to 1 or cut to three digits.
        {"400", "500", "1", "0.04", "1", false, "Dwell Time (s) (0.04) out of range 0.1 to 100.0", "0.04", "1"},
        {"400", "500", "1", "0.16", "1", false, "Dwell Time (s) (0.16) must be a whole number of tenths of a second",
         "0.16", "1"},
        {"400", "500", "1", "150", "1", false, "Dwell Time (s) (150) out of range 0.1 to 100.0", "150", "1"},
        {"400", "500", "1", "0.3", "1", true, "", "0.3", "1"},
        {"400", "500", "1", "0.1", "0", false, "Number of Scans (0) out of range 1 to 999", "0.1", "0"},
        {"400", "500", "1", "0.1", "999", true, "", "0.1", "999"},
        {"400", "500", "1", "0.1", "1000", false, "Number of Scans (1000) out of range 1 to 999", "0.1", "1000"},
        {"450", "450", "1", "0.1", "1", false, "Scan start wavelength must less than stop wavelength.", "0.1", "1"},
        {"400", "500", "101", "0.1", "1", false, "Step wavelength out of range 0.05nm to 100.00nm", "0.1", "1"},
        {"400", "950", "1", "0.1", "1", false,
         "Scan stop wavelength (950.00) out of range 200.00nm to 900.00nm", "0.1", "1"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.stop + " " + c.step + " " + c.dwell + " " + c.repeats);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TSetupEmScanDlg dlg(main);
        dlg.FormShow();
        type(dlg.StartVal, c.start);
        type(dlg.StopVal, c.stop);
        type(dlg.StepVal, c.step);
        type(dlg.DwellVal, c.dwell);
        type(dlg.RepeatVal, c.repeats);
        EXPECT_EQ(dlg.ApplyBtnClick(), c.passes);
        if (c.passes) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        }
        EXPECT_EQ(dlg.DwellVal->text().toStdString(), c.dwellShown);
        EXPECT_EQ(dlg.RepeatVal->text().toStdString(), c.repeatsShown);
    }
    // A failed check saves nothing: the last passing Apply's repeats stay.
    TRegIniQAZ key(EmSetupKey + "\\Sample1");
    EXPECT_EQ(key.ReadInteger("", "ScanRepeats", -1), 999);
}

TEST_F(ScanSetupTest, ModeTRefusesANegativeOffsetAndSavesAValidOne)
{
    ui.setAutoAnswerMessages(true);
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.StartVal, "400");
    type(dlg.StopVal, "500");
    dlg.modeButtons->button(2)->click();
    EXPECT_FALSE(dlg.MonoGroup[2]->isHidden());
    EXPECT_EQ(dlg.WaveLbl[2]->text(), "Em1 to Em2 offset (nm)");
    type(dlg.Wave[2], "-5");
    EXPECT_FALSE(dlg.ApplyBtnClick());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Scan start + Emission2 offset wavelength out of range (200.00 nm to 900.00 nm)");
    // Past the monochromator's end at the stop.
    ui.clear();
    type(dlg.Wave[2], "450");
    EXPECT_FALSE(dlg.ApplyBtnClick());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Scan stop + Emission2 offset wavelength out of range (200.00 nm to 900.00 nm)");
    ui.clear();
    type(dlg.Wave[2], "20");
    EXPECT_TRUE(dlg.ApplyBtnClick());
    TRegIniQAZ key(EmSetupKey + "\\Sample1");
    EXPECT_EQ(key.ReadInteger("", "Mode", -1), 2);
    EXPECT_DOUBLE_EQ(key.ReadFloat("", "OffsetWavelength2", -1), 20.0);
    // The page the failed offset check showed is the page remembered.
    EXPECT_EQ(TRegIniQAZ(EmSetupKey).ReadString("", "pageID", ""), "Emission2");
    // Shown again: the values come back from the registry.
    TSetupEmScanDlg again(main);
    again.FormShow();
    EXPECT_EQ(again.StartVal->text(), "400.00");
    EXPECT_EQ(again.Wave[2]->text(), "20.00");
    EXPECT_TRUE(again.modeButtons->button(2)->isChecked());
    EXPECT_EQ(again.PageControl->currentWidget(), again.ArmPage[2]);
}

TEST_F(ScanSetupTest, PositionChangeIsRefusedWhileTheShownSampleFailsItsChecks)
{
    ui.setAutoAnswerMessages(true);
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.Wave[0], "950");
    dlg.positionButtons->button(1)->click();
    EXPECT_EQ(dlg.CurrentSample(), 0);
    EXPECT_TRUE(dlg.positionButtons->button(0)->isChecked());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Excitation wavelength (950.00) out of range 200.00nm to 900.00nm");
    EXPECT_EQ(dlg.PageControl->currentWidget(), dlg.ArmPage[0]);
    type(dlg.Wave[0], "350");
    dlg.positionButtons->button(1)->click();
    EXPECT_EQ(dlg.CurrentSample(), 1);
}

TEST_F(ScanSetupTest, CorrectionChoicesFollowTheFilesOfTheChosenDetector)
{
    // Only the emission-1 B file exists.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/em1b.cor").toStdString();
    writeCorrectionFile(path, 250, 850, 10, [](float) { return 1.0f; });
    ASSERT_TRUE(CorrFiles().ChoosePath(TCorrFiles::Em1B, path));
    // A sample stored with detector A, whose file is missing.
    TRegIniQAZ(EmSetupKey + "\\Sample1").WriteInteger("", "Scan1Detector", 0);
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    EXPECT_FALSE(dlg.Em1Correction->isEnabled());
    dlg.Detector[1][1]->click();
    EXPECT_TRUE(dlg.Em1Correction->isEnabled());
    dlg.Detector[1][0]->click();
    EXPECT_FALSE(dlg.Em1Correction->isEnabled());
    // The reference detector is fitted: the simultaneous reference is offered.
    EXPECT_TRUE(dlg.QcCorrection->isEnabled());
    // A sample stored with detector B offers its file as soon as it shows.
    TRegIniQAZ(EmSetupKey + "\\Sample1").WriteInteger("", "Scan1Detector", 1);
    TSetupEmScanDlg stored(main);
    stored.FormShow();
    EXPECT_TRUE(stored.Detector[1][1]->isChecked());
    EXPECT_TRUE(stored.Em1Correction->isEnabled());
    CorrFiles().ChoosePath(TCorrFiles::Em1B, "");
}

TEST_F(ScanSetupTest, ExcitationCorrectionFileAndReferenceExcludeEachOther)
{
    TSetupExScanDlg dlg(main);
    dlg.FormShow();
    dlg.ExCorrection->setEnabled(true); // as with an excitation file chosen
    dlg.ExCorrection->click();
    EXPECT_FALSE(dlg.QcCorrection->isEnabled());
    EXPECT_FALSE(dlg.QcCorrection->isChecked());
    dlg.ExCorrection->click();
    EXPECT_TRUE(dlg.QcCorrection->isEnabled());
    dlg.QcCorrection->click();
    EXPECT_FALSE(dlg.ExCorrection->isEnabled());
    dlg.QcCorrection->click();
    // Offered again only where its file exists (none here).
    EXPECT_FALSE(dlg.ExCorrection->isEnabled());
}

// ---- runs from Start

class ScanRunTest : public ScanSetupTest {
protected:
    // Types a range and starts: the dialog closes with OK.
    template <class Dialog>
    void start(Dialog& dlg, const char* from, const char* to, const char* step, const char* dwell)
    {
        type(dlg.StartVal, from);
        type(dlg.StopVal, to);
        type(dlg.StepVal, step);
        type(dlg.DwellVal, dwell);
        dlg.StartBtnClick();
        ASSERT_EQ(dlg.result(), 1) << (ui.messages().empty() ? "" : ui.messages()[0].text.toStdString());
    }

    // An emission scan of sample 1 excited at 350 nm on emission arm 1's
    // steady-state photomultiplier (counted by the controller), started.
    void startOnTheSteadyStatePmt(TSetupEmScanDlg& dlg, const char* from, const char* to, const char* step,
                                  const char* dwell)
    {
        dlg.FormShow();
        type(dlg.Wave[0], "350");
        dlg.Detector[1][1]->click();
        start(dlg, from, to, step, dwell);
    }
};

TEST_F(ScanRunTest, EmissionScanOnArm1GivesSample1sSpectrum)
{
    TSetupEmScanDlg dlg(main);
    startOnTheSteadyStatePmt(dlg, "380", "650", "10", "1");
    const int n = TSetupEmScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupEmScanDlg::Counter(), n + 1);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    ASSERT_EQ(c.ScanCount(), 1);
    const std::string name = "EmScan" + std::to_string(n) + "(Arm1)";
    EXPECT_EQ(c.GetDescription(), name);
    const auto& scan = dynamic_cast<const TExEmSpectralScan&>(c.GetScan(0));
    EXPECT_EQ(scan.GetDescription(), name);
    EXPECT_EQ(scan.GetDetectorIndex(), 1);
    EXPECT_EQ(scan.GetArmSettings().DetName, "Steady State PMT");
    EXPECT_FLOAT_EQ(scan.GetFixedWavelength(), 350);
    EXPECT_EQ(scan.GetLampSource(), "Xe Lamp");
    const std::vector<double> got = values(scan);
    ASSERT_EQ(got.size(), 28u);
    std::vector<double> expected;
    for (size_t i = 0; i < got.size(); ++i)
        expected.push_back(sample1Emission(380 + 10.0 * double(i)) * detectorResponse(380 + 10.0 * double(i)));
    EXPECT_NEAR(double(peakIndex(got, 0, got.size())), double(peakIndex(expected, 0, expected.size())), 2);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(380 + 10 * i);
        EXPECT_NEAR(got[i] / got[7], expected[i] / expected[7], 0.05);
    }
    EXPECT_FALSE(plot->live());
    // The sample temperature (the water bath) is stamped.
    float temperature = 0;
    std::string unit;
    scan.GetTemperature(temperature, unit);
    EXPECT_FALSE(unit.empty());
}

TEST_F(ScanRunTest, ModeTMeasuresBothArmsWithTheOffsetAndEachArmsBandwidth)
{
    setSigRateSlits(1.35f, 2.0f, 4.0f);
    TSetupEmScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.Wave[0], "350");
    dlg.Detector[1][1]->click();
    dlg.Detector[2][1]->click(); // the photon counter of arm 2
    dlg.modeButtons->button(2)->click();
    type(dlg.Wave[2], "20");
    start(dlg, "400", "500", "20", "0.5");
    const int n = TSetupEmScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    EXPECT_NE(dynamic_cast<TExEmTSpectralScan*>(&c), nullptr);
    const std::string name = "EmTScan" + std::to_string(n);
    EXPECT_EQ(c.GetDescription(), name);
    EXPECT_EQ(c.GetTypeName(), "Emission T Scan");
    ASSERT_EQ(c.ScanCount(), 2);
    const auto& s1 = dynamic_cast<const TExEmSpectralScan&>(c.GetScan(0));
    const auto& s2 = dynamic_cast<const TExEmSpectralScan&>(c.GetScan(1));
    EXPECT_EQ(s1.GetDescription(), name + "(Arm1)");
    EXPECT_EQ(s2.GetDescription(), name + "(Arm2)");
    EXPECT_FLOAT_EQ(s1.GetXMin(), 400);
    EXPECT_FLOAT_EQ(s1.GetXMax(), 500);
    EXPECT_FLOAT_EQ(s2.GetXMin(), 420);
    EXPECT_FLOAT_EQ(s2.GetXMax(), 520);
    EXPECT_EQ(s1.GetPointCount(), 6);
    EXPECT_EQ(s2.GetPointCount(), 6);
    EXPECT_EQ(plot->TraceCount(), 2);
    // Both arms saw the sample: arm 2's counts follow the spectrum at 420-520.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_GT(s1.Data()[i], 0.0f);
        EXPECT_GT(s2.Data()[i], 0.0f);
    }
    const double ratio2 = s2.Data()[5] / s2.Data()[0];
    EXPECT_NEAR(ratio2, sample1Emission(520) * detectorResponse(520) / (sample1Emission(420) * detectorResponse(420)), 0.05);
    // Each emission slit at its own arm's bandwidth.
    const instrument::Bench bench = instrument::World::instance().bench();
    EXPECT_NEAR(bench.bandpassNm[1], 2.0, 0.05);
    EXPECT_NEAR(bench.bandpassNm[2], 4.0, 0.05);
    EXPECT_NEAR(bench.wavelengthNm[1], 500, 0.01);
    EXPECT_NEAR(bench.wavelengthNm[2], 520, 0.01);
}

TEST_F(ScanRunTest, ExcitationScanReferencedPeaksAtTheAbsorptionBand)
{
    TSetupExScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.Wave[1], "450");
    dlg.Detector[1][1]->click();
    dlg.QcCorrection->click();
    ASSERT_TRUE(dlg.QcCorrection->isChecked());
    start(dlg, "280", "420", "5", "1");
    const int n = TSetupExScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const auto& scan = dynamic_cast<const TExEmSpectralScan&>(plot->container().GetScan(0));
    EXPECT_EQ(scan.GetDescription(), "ExScan" + std::to_string(n) + "(Arm1)");
    const std::vector<double> got = values(scan);
    ASSERT_EQ(got.size(), 29u);
    EXPECT_NEAR(280 + 5.0 * double(peakIndex(got, 0, got.size())), 350, 10);
}

TEST_F(ScanRunTest, AbortWhilePositioningClosesTheWindowWithoutAQuestion)
{
    TSetupEmScanDlg dlg(main);
    startOnTheSteadyStatePmt(dlg, "400", "420", "10", "0.1");
    const int n = TSetupEmScanDlg::Counter();
    const int windows = int(main->mdiArea()->subWindowList().size());
    // The operator presses Abort Scan while the monochromators move: the
    // position ends with 9 before any point, its window goes unasked, and
    // the counter moves on (only an operator's stop keeps it).
    QTimer::singleShot(0, [] { statusDisplay().pressAbort(); });
    EXPECT_EQ(dlg.RunScans(), 4);
    EXPECT_TRUE(ui.messages().empty());
    // The window goes, then its frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(int(main->mdiArea()->subWindowList().size()), windows);
    EXPECT_EQ(TSetupEmScanDlg::Counter(), n + 1);
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);
    EXPECT_FALSE(main->Measuring());
}

// A reading that fails asks "Stop measurement ?". Yes keeps the window
// with the points measured before it, its container unsaved, so that
// closing the window asks; No measures the point again, so that no failed
// reading is stored as a count.
TEST_F(ScanRunTest, AFailedReadingKeepsWhatWasMeasuredAndStoresNoFailedValue)
{
    struct Case {
        const char* name;
        int answer, result;
        int measured; // of 6 points
    };
    const Case cases[] = {{"Yes", MrYes, 4, 3}, {"No", MrNo, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupEmScanDlg dlg(main);
        startOnTheSteadyStatePmt(dlg, "400", "450", "10", "0.1");
        const int n = TSetupEmScanDlg::Counter();
        ASSERT_EQ(devices().Arms[1]->Detectors[1]->MuxChan, 1);
        // The detector's supply trips at the fourth point's reading: the
        // controller's reply never comes (its time-out passes in a few hundred
        // reads of the clock), which the operator is told.
        instrument::World::instance().setRateReadingFault(1, 3, 1);
        clock.setStepPerRead(50);
        ui.clear();
        ui.answerMessage(MrOk);
        ui.answerMessage(c.answer);
        EXPECT_EQ(dlg.RunScans(), c.result);
        clock.setStepPerRead(1);
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_EQ(ui.messages()[1].text, "Stop measurement ?");
        EXPECT_EQ(TSetupEmScanDlg::Counter(), n + 1);
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        ASSERT_NE(plot, nullptr);
        TMeasContainer& container = plot->container();
        EXPECT_EQ(container.GetDescription(), "EmScan" + std::to_string(n) + "(Arm1)");
        // The scan ends at the last point measured.
        const std::vector<double> got = values(dynamic_cast<const TScan&>(container.GetScan(0)));
        ASSERT_EQ(got.size(), size_t(c.measured));
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_GT(got[i], 100) << i; // lit by the xenon lamp
        EXPECT_EQ(plot->GetTrace(0)->points(), c.measured);
        EXPECT_FALSE(main->Measuring());
        // Closing asks whether to save; Cancel keeps the window.
        EXPECT_FALSE(container.Saved);
        bool asked = false;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* q = qobject_cast<TCloseQueryDlg*>(w); q && q->isVisible()) {
                    asked = true;
                    q->reject();
                }
        });
        answer.start();
        EXPECT_FALSE(plot->close());
        EXPECT_TRUE(asked);
        ui.setAutoAnswerMessages(true);
        plot->CloseWithoutQuery();
        ui.setAutoAnswerMessages(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A stopped emission scan saved and opened again says what it holds: the
// detector's supply trips at a reading, "Stop measurement ?" is answered
// Yes. The passes sum, so a stop in pass 2 keeps pass 1 over the whole
// range (one pass); a stop in pass 1 keeps the points read, the scan ending
// at the last of them. Either way the spectrum has sample 1's shape: no
// point holds more passes than another.
TEST_F(ScanRunTest, AStoppedScanIsSavedAsWhatItMeasured)
{
    struct Case {
        const char* name;
        const char* repeats;
        int goodReadings; // of 6 points a pass
        int points;
        const char* stopRow;
        const char* repeatsRow;
    };
    const Case cases[] = {
        {"pass 1 of 1", "1", 3, 3, "420.00", "1"},
        {"pass 2 of 2", "2", 8, 6, "450.00", "1"},
        {"pass 3 of 3", "3", 14, 6, "450.00", "2"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupEmScanDlg dlg(main);
        dlg.FormShow();
        type(dlg.Wave[0], "350");
        dlg.Detector[1][1]->click();
        type(dlg.RepeatVal, c.repeats);
        start(dlg, "400", "450", "10", "1");
        instrument::World::instance().setRateReadingFault(1, c.goodReadings, 1);
        clock.setStepPerRead(50);
        ui.clear();
        ui.answerMessage(MrOk);  // the controller's error
        ui.answerMessage(MrYes); // "Stop measurement ?"
        EXPECT_EQ(dlg.RunScans(), 4);
        clock.setStepPerRead(1);
        ASSERT_EQ(ui.messages().size(), 2u);
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        ASSERT_NE(plot, nullptr);
        const std::vector<double> kept = values(dynamic_cast<const TScan&>(plot->container().GetScan(0)));

        const QString path = dir.filePath(QString::fromLatin1(c.repeats) + ".fs");
        TPlot2dSpectralDlg* reopened = saveCloseAndReopen(plot, path);
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(reopened->container().ScanCount(), 1);
        const auto& scan = dynamic_cast<const TSpectralScan&>(reopened->container().GetScan(0));
        EXPECT_EQ(scan.GetPointCount(), c.points);
        EXPECT_FLOAT_EQ(scan.GetXMin(), 400);
        EXPECT_FLOAT_EQ(scan.GetXMax(), 400 + 10.0f * float(c.points - 1));
        EXPECT_EQ(rangeRow(scan, "Stop "), c.stopRow);
        EXPECT_EQ(rangeRow(scan, "Repeats "), c.repeatsRow);
        const std::vector<double> got = values(scan);
        ASSERT_EQ(got.size(), size_t(c.points));
        EXPECT_EQ(got, kept);
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(400 + 10 * i);
            const double nm = 400 + 10.0 * double(i);
            const double expected = sample1Emission(nm) * detectorResponse(nm)
                                    / (sample1Emission(400) * detectorResponse(400));
            EXPECT_NEAR(got[i] / got[0], expected, 0.1 * expected);
        }
        EXPECT_EQ(reopened->GetTrace(0)->points(), c.points);
        reopened->close();
        windowCount();
    }
}

TEST_F(ScanRunTest, TheMenuCommandOpensTheDialogAndRunsIt)
{
    const int n = TSetupEmScanDlg::Counter();
    bool seen = false;
    // Fills the dialog in once it shows.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = main->findChild<TSetupEmScanDlg*>();
        if (!dlg || !dlg->isVisible() || seen)
            return;
        seen = true;
        type(dlg->Wave[0], "350");
        type(dlg->StartVal, "440");
        type(dlg->StopVal, "460");
        type(dlg->StepVal, "10");
        dlg->Detector[1][1]->click();
        dlg->StartBtn->click();
    });
    poll.start();
    ASSERT_TRUE(main->Item("EmScanItem")->isVisible());
    main->Item("EmScanItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_TRUE(seen);
    EXPECT_EQ(TSetupEmScanDlg::Counter(), n + 1);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->container().GetDescription(), "EmScan" + std::to_string(n) + "(Arm1)");
    EXPECT_EQ(dynamic_cast<const TScan&>(plot->container().GetScan(0)).GetPointCount(), 3);
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

const std::string SynSetupKey = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\SynSetup";

TEST_F(ScanSetupTest, SynchronousOffsetIsClampedSoTheEmissionStopStaysInRange)
{
    TRegIniQAZ key(SynSetupKey + "\\Sample1");
    key.WriteFloat("", "ScanStart", 500);
    key.WriteFloat("", "ScanStop", 650);
    key.WriteFloat("", "Offset1Wavelength", 300);
    TSetupSynScanDlg dlg(main);
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Synchronous Scan Setup");
    EXPECT_EQ(dlg.WaveLbl[1]->text(), "Ex to Em1 offset (nm)");
    EXPECT_TRUE(dlg.MonoGroup[0]->isHidden());
    // 650 + 300 lies past 900 nm: the offset becomes 250.
    EXPECT_EQ(dlg.Wave[1]->text(), "250.00");
    EXPECT_EQ(dlg.StopVal->text(), "650.00");
    // A negative offset is refused in mode L1.
    ui.setAutoAnswerMessages(true);
    type(dlg.Wave[1], "-5");
    EXPECT_FALSE(dlg.ApplyBtnClick());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Scan start + Emission1 offset wavelength out of range (200.00 nm to 900.00 nm)");
}

TEST_F(ScanRunTest, SynchronousScansInModesL1AndT)
{
    {
        TSetupSynScanDlg dlg(main);
        dlg.FormShow();
        dlg.Detector[1][1]->click();
        type(dlg.Wave[1], "50");
        start(dlg, "330", "380", "10", "0.5");
        const int n = TSetupSynScanDlg::Counter();
        EXPECT_EQ(dlg.RunScans(), 0);
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        ASSERT_NE(plot, nullptr);
        const auto& scan = dynamic_cast<const TSynSpectralScan&>(plot->container().GetScan(0));
        EXPECT_EQ(scan.GetDescription(), "SyncScan" + std::to_string(n) + "(Arm1)");
        EXPECT_FLOAT_EQ(scan.GetOffset(), 50);
        ASSERT_EQ(scan.GetPointCount(), 6);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_GT(scan.Data()[i], 0.0f);
        // The last point: excitation at 380, emission at 430.
        const instrument::Bench bench = instrument::World::instance().bench();
        EXPECT_NEAR(bench.wavelengthNm[0], 380, 0.01);
        EXPECT_NEAR(bench.wavelengthNm[1], 430, 0.01);
    }
    TSetupSynScanDlg dlg(main);
    dlg.FormShow();
    dlg.modeButtons->button(2)->click();
    dlg.Detector[1][1]->click();
    dlg.Detector[2][1]->click();
    type(dlg.Wave[1], "50");
    type(dlg.Wave[2], "80");
    start(dlg, "330", "350", "10", "0.2");
    const int n = TSetupSynScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    EXPECT_NE(dynamic_cast<TSynTSpectralScan*>(&c), nullptr);
    EXPECT_EQ(c.GetDescription(), "SyncTScan" + std::to_string(n));
    ASSERT_EQ(c.ScanCount(), 2);
    EXPECT_EQ(c.GetScan(1).GetDescription(), "SyncTScan" + std::to_string(n) + "(Arm2)");
    const instrument::Bench bench = instrument::World::instance().bench();
    EXPECT_NEAR(bench.wavelengthNm[1], 400, 0.01);
    EXPECT_NEAR(bench.wavelengthNm[2], 430, 0.01);
}

} // namespace
} // namespace vexa::test
