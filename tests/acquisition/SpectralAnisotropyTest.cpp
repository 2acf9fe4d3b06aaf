// The spectral anisotropy set-ups on the shipped instrument, measuring
// sample 2 (position 2): one emitter at 480 nm (sd 35 nm) absorbing at
// 400 nm, lifetime 4 ns, fundamental anisotropy 0.35 depolarised by a 1 ns
// rotation, seen through emission arms whose horizontal-to-vertical
// sensitivity is 0.8 (arm 1) and 1.1 (arm 2). What a run must give is
// worked out here from those settings of the emulated world:
//   steady-state r = r0 θ / (τ + θ)            (Perrin)
//   VV ∝ (1 + 2r) / 3,  VH ∝ g (1 − r) / 3,  HH / HV = g.

#include "FastAcquisition.h"
#include "ScanFixtures.h"
#include "SteadyStateSupport.h"
#include "acquisition/AnisotropyScanRun.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TSetupEmAnisoScanDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "core/TAnisoContainer.h"
#include "hardware/StatusDisplay.h"
#include "instrument/InstrumentSettings.h"
#include "platform/TRegIniQAZ.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <deque>
#include <functional>

namespace vexa::test {
namespace {

using instrument::Setting;

const std::string EmAnisoKey = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\EmAnisoSetup";

// The world's sample 2 and arm sensitivities, from its settings.
struct Model {
    double r = 0;      // steady-state anisotropy
    double gArm1 = 0;  // HH / HV on emission arm 1
    double gArm2 = 0;

    Model()
    {
        const instrument::InstrumentSettings s = instrument::InstrumentSettings::load();
        const double tau = s.get(Setting::S2LifetimeNs), theta = s.get(Setting::S2RotationNs);
        r = s.get(Setting::S2Anisotropy) * theta / (tau + theta);
        gArm1 = s.get(Setting::GFactorArm1);
        gArm2 = s.get(Setting::GFactorArm2);
    }
    // What an arm of sensitivity g sees with the excitation polariser
    // vertical and its own at `deg`, relative to VV on a g = 1 arm.
    double relativeToVV(double deg, double g) const
    {
        const double c = std::cos(deg * M_PI / 180), vertical = c * c;
        const double wz = vertical, wx = g * (1 - vertical);
        return ((wz + wx) + r * (2 * wz - wx)) / (1 + 2 * r);
    }
    // What (G VV − VH) / (G VV + 2 VH) gives with a G of `assumed` on an arm
    // of sensitivity g.
    double anisotropyWith(double assumed, double g) const
    {
        const double vv = (1 + 2 * r) / 3, vh = g * (1 - r) / 3;
        return (assumed * vv - vh) / (assumed * vv + 2 * vh);
    }
};

TMeasContainer* openContainer(const std::string& description)
{
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->container().GetDescription() == description)
            return &w->container();
    return nullptr;
}

const TScan* scanTyped(const TMeasContainer& c, const std::string& typeName)
{
    for (int i = 0; i < c.ScanCount(); ++i)
        if (c.GetScan(i).GetTypeName() == typeName)
            return dynamic_cast<const TScan*>(&c.GetScan(i));
    return nullptr;
}

std::vector<std::string> descriptions(const TMeasContainer& c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c.ScanCount(); ++i)
        out.push_back(c.GetScan(i).GetDescription());
    return out;
}

void expectEveryPointNear(const TScan& scan, double expected, double tolerance)
{
    ASSERT_GT(scan.GetPointCount(), 0);
    for (int i = 0; i < scan.GetPointCount(); ++i) {
        SCOPED_TRACE(scan.GetXMin() + float(i) * scan.GetStep());
        EXPECT_NEAR(scan.Data()[size_t(i)], expected, tolerance);
    }
}

class SpectralAnisotropy : public SteadyStateProgram {
protected:
    SpectralAnisotropy()
    {
        for (const char* sample : {"Sample1", "Sample2"}) {
            TRegIniQAZ key(std::string("\\Software\\Qorv\\Vexa\\6.10\\SigRate\\") + sample);
            key.WriteFloat("", "ExSlitSetting", 1.35f);
            key.WriteFloat("", "Em1SlitSetting", 1.35f);
            key.WriteFloat("", "Em2SlitSetting", 1.35f);
        }
    }

    // Shows the dialog on sample position 2 with the photomultiplier of arm
    // 1 and the photon counter of arm 2, mode `mode`, and the range typed.
    template <class Dialog>
    void prepare(Dialog& dlg, int mode, const char* fixedNm, const char* from, const char* to,
                 const char* step)
    {
        dlg.FormShow();
        dlg.positionButtons->button(1)->click();
        ASSERT_EQ(dlg.CurrentSample(), 1);
        dlg.Measure[0]->setChecked(false);
        dlg.Measure[1]->setChecked(true);
        dlg.Detector[1][1]->click();
        dlg.Detector[2][1]->click();
        dlg.modeButtons->button(mode)->click();
        type(dlg.StartVal, from);
        type(dlg.StopVal, to);
        type(dlg.StepVal, step);
        type(dlg.DwellVal, "0.5");
        type(dlg.Wave[std::is_same_v<Dialog, TSetupEmAnisoScanDlg> ? 0 : 1], fixedNm);
        if constexpr (std::is_same_v<Dialog, TSetupExAnisoScanDlg>)
            type(dlg.Wave[2], fixedNm);
        // The cases choose their G; the rest take it as 1 (the shipped
        // configuration measures it).
        dlg.aniso.GFactor->setChecked(false);
        dlg.GFactorClick();
    }

    template <class Dialog>
    void start(Dialog& dlg)
    {
        dlg.StartBtnClick();
        ASSERT_EQ(dlg.result(), 1) << (ui.messages().empty() ? "" : ui.messages()[0].text.toStdString());
    }

    // Runs a started emission set-up, Abort Scan pressed at the first turn
    // of the event loop at which `when` holds and "Stop measurement ?"
    // answered Yes; the operator is told that no anisotropy is calculated.
    // The run's measurement container, once closed windows are gone.
    TMeasContainer* runStoppedWhen(TSetupEmAnisoScanDlg& dlg, const std::function<bool()>& when)
    {
        const std::string name = "EmAnisoMeas" + std::to_string(TSetupEmAnisoScanDlg::Counter());
        bool pressed = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!pressed && when()) {
                pressed = true;
                statusDisplay().pressAbort();
            }
        });
        poll.start();
        ui.answerMessage(MrYes);
        ui.answerMessage(MrOk);
        EXPECT_EQ(dlg.RunScans(), 4);
        poll.stop();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(ui.messages().size(), 2u);
        if (ui.messages().size() == 2) {
            EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
            EXPECT_EQ(ui.messages()[1].text, "The measurement was stopped: its scans are kept, but no anisotropy "
                                             "is calculated from incomplete scans.");
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return openContainer(name);
    }

    Model model;
};

// ---- emission

struct KindCase {
    bool exVertical, gFactor, measureCurves;
    int kind;
    std::vector<std::string> scans; // of the measurement container, in order
    double gUsed;                   // the G r is computed with: 0 none made, -1 the measured curve
};

TEST_F(SpectralAnisotropy, EmissionModeL1GivesEachResultKind)
{
    const KindCase cases[] = {
        {false, true, true, 2, {"Em1 H-H", "Em1 H-V", "Em1 G Factor"}, 0},
        {true, false, true, 3, {"Em1 V-V", "Em1 V-H", "Em1 Aniso"}, 1.0},
        {true, true, false, 4, {"Em1 V-V", "Em1 V-H"}, 0},
        {true, true, true, 5, {"Em1 V-V", "Em1 V-H", "Em1 H-H", "Em1 H-V", "Em1 G Factor", "Em1 Aniso"}, -1},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        ui.clear();
        TSetupEmAnisoScanDlg dlg(main);
        prepare(dlg, 0, "400", "450", "520", "10");
        // Two passes of 1 s: the shot noise of each G point stays below 0.5 %.
        type(dlg.DwellVal, "1");
        type(dlg.RepeatVal, "2");
        dlg.aniso.ExVertical->setChecked(c.exVertical);
        dlg.aniso.GFactor->setChecked(c.gFactor);
        dlg.GFactorClick();
        (c.measureCurves ? dlg.MeasureG : dlg.UseGFile)->setChecked(true);
        start(dlg);
        ASSERT_EQ(TSetupEmAnisoScanDlg::ResultKind(TSetupEmAnisoScanDlg::AnisoSample(1)), c.kind);

        // Kind 4 ends in the processing dialog, where the operator picks a
        // G-factor curve measured before.
        QString dialogShown;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = QString::fromLatin1(modal->metaObject()->className());
                static_cast<QDialog*>(modal)->reject();
            }
        });
        closer.start();
        const int n = TSetupEmAnisoScanDlg::Counter();
        EXPECT_EQ(dlg.RunScans(), 0);
        closer.stop();
        EXPECT_EQ(TSetupEmAnisoScanDlg::Counter(), n + 1);
        EXPECT_EQ(dialogShown, c.kind == 4 ? "TDataEmAnisotropyDlg" : "");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();

        TMeasContainer* meas = openContainer("EmAnisoMeas" + std::to_string(n));
        ASSERT_NE(meas, nullptr);
        EXPECT_NE(dynamic_cast<TAnisoEmContainer*>(meas), nullptr);
        EXPECT_EQ(meas->GetTypeName(), "Anisotropy Emission Measurement");
        EXPECT_EQ(descriptions(*meas), c.scans);
        if (const TScan* g = scanTyped(*meas, "Emission Scan G Factor"))
            expectEveryPointNear(*g, model.gArm1, 0.02 * model.gArm1);

        TMeasContainer* result = openContainer("EmAniso" + std::to_string(n));
        ASSERT_EQ(result != nullptr, c.gUsed != 0);
        if (!result)
            continue;
        EXPECT_EQ(result->GetTypeName(), "Anisotropy Emission Scan");
        ASSERT_EQ(result->ScanCount(), 1);
        const double expected = c.gUsed < 0 ? model.r : model.anisotropyWith(c.gUsed, model.gArm1);
        expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), expected, 0.02);
        // Each container holds its own copy.
        EXPECT_NE(&result->GetScan(0), &meas->GetScan(meas->ScanCount() - 1));
    }
}

TEST_F(SpectralAnisotropy, EmissionSplitSchemeFillsTwoContainersOneForEachArm)
{
    TSetupEmAnisoScanDlg dlg(main);
    prepare(dlg, 2, "400", "450", "500", "10");
    type(dlg.Wave[2], "10"); // Emission 2 scans 460-510
    dlg.aniso.EmSplitBtn->click();
    start(dlg);
    EXPECT_EQ(TSetupEmAnisoScanDlg::AnisoSample(1).emPol, 2);
    const int n = TSetupEmAnisoScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupEmAnisoScanDlg::Counter(), n + 2);

    const struct {
        int number;
        const char* arm;
        float start;
        double g;
    } arms[] = {{n, "Em1", 450, model.gArm1}, {n + 1, "Em2", 460, model.gArm2}};
    for (const auto& a : arms) {
        SCOPED_TRACE(a.arm);
        TMeasContainer* meas = openContainer("EmAnisoMeas" + std::to_string(a.number));
        ASSERT_NE(meas, nullptr);
        const std::string arm = a.arm;
        EXPECT_EQ(descriptions(*meas), (std::vector<std::string>{arm + " V-V", arm + " V-H", arm + " Aniso"}));
        EXPECT_FLOAT_EQ(dynamic_cast<const TScan&>(meas->GetScan(0)).GetXMin(), a.start);
        TMeasContainer* result = openContainer("EmAniso" + std::to_string(a.number));
        ASSERT_NE(result, nullptr);
        // G = 1 on an arm of its own sensitivity: the arm really measured.
        expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), model.anisotropyWith(1.0, a.g), 0.02);
    }
}

TEST_F(SpectralAnisotropy, AbortWhilePositioningEndsTheFirstScanButAsksLater)
{
    // At the very first scan: the run ends unasked and leaves no window.
    {
        TSetupEmAnisoScanDlg dlg(main);
        prepare(dlg, 0, "400", "460", "480", "10");
        start(dlg);
        const int n = TSetupEmAnisoScanDlg::Counter();
        QTimer::singleShot(0, [] { statusDisplay().pressAbort(); });
        EXPECT_EQ(dlg.RunScans(), 4);
        EXPECT_TRUE(ui.messages().empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(openContainer("EmAnisoMeas" + std::to_string(n)), nullptr);
        EXPECT_EQ(TSetupEmAnisoScanDlg::Counter(), n);
        EXPECT_FALSE(main->Measuring());
    }
    // At the second scan: "Stop measurement ?", and No measures it again.
    TSetupEmAnisoScanDlg dlg(main);
    prepare(dlg, 0, "400", "460", "480", "10");
    start(dlg);
    const int n = TSetupEmAnisoScanDlg::Counter();
    bool pressed = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TMeasContainer* c = openContainer("EmAnisoMeas" + std::to_string(n));
        if (!pressed && c && c->ScanCount() == 2) {
            pressed = true;
            statusDisplay().pressAbort();
        }
    });
    poll.start();
    ui.answerMessage(MrNo);
    EXPECT_EQ(dlg.RunScans(), 0);
    poll.stop();
    ASSERT_TRUE(pressed);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
    // The scan measured again holds one pass, not a pass and a part.
    TMeasContainer* result = openContainer("EmAniso" + std::to_string(n));
    ASSERT_NE(result, nullptr);
    expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), model.anisotropyWith(1.0, model.gArm1),
                         0.02);
}

// A stop during a later scan keeps the run's window with every scan it
// measured, unsaved and no longer live, and computes no anisotropy from
// the incomplete pair; the operator is told, and the counter moves past the
// kept window's name.
TEST_F(SpectralAnisotropy, AStopKeepsTheScansAndCalculatesNoAnisotropy)
{
    TSetupEmAnisoScanDlg dlg(main);
    prepare(dlg, 0, "400", "460", "500", "10");
    start(dlg);
    const int n = TSetupEmAnisoScanDlg::Counter();
    const std::string name = "EmAnisoMeas" + std::to_string(n);
    // Abort Scan once the second scan (VH) has its first points.
    TMeasContainer* meas = runStoppedWhen(dlg, [&] {
        TMeasContainer* c = openContainer(name);
        auto* plot = c ? dynamic_cast<TPlot2dSpectralDlg*>(c->GetPlotWindow()) : nullptr;
        return plot && plot->TraceCount() == 2 && plot->GetTrace(1)->points() >= 2;
    });
    ASSERT_NE(meas, nullptr);
    // The scan the stop cut off says so.
    EXPECT_EQ(descriptions(*meas), (std::vector<std::string>{"Em1 V-V", "Em1 V-H (partial)"}));
    for (float v : dynamic_cast<const TScan&>(meas->GetScan(0)).Data())
        EXPECT_GT(v, 0);
    // V-H ends at the last point it measured.
    const auto& vh = dynamic_cast<const TScan&>(meas->GetScan(1));
    ASSERT_GE(vh.GetPointCount(), 2);
    ASSERT_LT(vh.GetPointCount(), 5);
    ASSERT_EQ(vh.Data().size(), size_t(vh.GetPointCount()));
    for (float v : vh.Data())
        EXPECT_GT(v, 0);
    EXPECT_FLOAT_EQ(vh.GetXMax(), 460 + 10.0f * float(vh.GetPointCount() - 1));
    EXPECT_FALSE(meas->Saved);
    auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(meas->GetPlotWindow());
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->live());
    EXPECT_EQ(openContainer("EmAniso" + std::to_string(n)), nullptr);
    EXPECT_EQ(TSetupEmAnisoScanDlg::Counter(), n + 1);
    EXPECT_FALSE(main->Measuring());
}

// A spectral anisotropy scan stopped in its V-H scan leaves emission 1's
// polariser horizontal. The decay run after it turns the polarisers to the
// angles its sample stores (sample 1 as shipped: 0°) before it measures,
// whatever the stopped run left; in or out of the beam stays as the
// operator's hand left it.
TEST_F(SpectralAnisotropy, TheDecayRunAfterAStoppedScanSetsItsSamplesPolarisers)
{
    TSetupEmAnisoScanDlg dlg(main);
    prepare(dlg, 0, "400", "460", "500", "10");
    start(dlg);
    const std::string name = "EmAnisoMeas" + std::to_string(TSetupEmAnisoScanDlg::Counter());
    runStoppedWhen(dlg, [&] {
        TMeasContainer* c = openContainer(name);
        auto* plot = c ? dynamic_cast<TPlot2dSpectralDlg*>(c->GetPlotWindow()) : nullptr;
        return plot && plot->TraceCount() == 2 && plot->GetTrace(1)->points() >= 2;
    });
    ASSERT_DOUBLE_EQ(instrument::World::instance().bench().polariserDeg[1], 90);

    // The operator switches the flash lamp on and starts the shipped
    // multiple measurement of sample 1.
    ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    FastAcquisition fast(clock);
    ui.clear();
    ui.setAutoAnswerMessages(true);
    TLTMultiSetupScanDlg multi(main);
    multi.show();
    multi.StartBtnClick();
    ASSERT_EQ(multi.result(), QDialog::Accepted);
    EXPECT_EQ(multi.RunMeasurement(), 0);
    for (const auto& m : ui.messages())
        ADD_FAILURE() << m.text.toStdString();
    ASSERT_NE(multi.FirstContainer(0), nullptr);
    const instrument::Bench bench = instrument::World::instance().bench();
    EXPECT_DOUBLE_EQ(bench.polariserDeg[0], 0);
    EXPECT_DOUBLE_EQ(bench.polariserDeg[1], 0);
    const TPolariserDevice& em1 = *devices().Arms[1]->Polariser;
    EXPECT_FLOAT_EQ(em1.Position, 0);
    EXPECT_TRUE(em1.InBeam);
}

// A stop in the second pass, once V-H has begun it: V-V holds two passes
// then and V-H one. Every scan goes back to the pass all of them completed,
// so that V-H / V-V is the sample's at each point; saved and opened again,
// each says one pass.
TEST_F(SpectralAnisotropy, AStopInTheSecondPassKeepsThePassEveryScanCompleted)
{
    TSetupEmAnisoScanDlg dlg(main);
    prepare(dlg, 0, "400", "460", "500", "10");
    type(dlg.DwellVal, "1");
    type(dlg.RepeatVal, "2");
    start(dlg);
    // Pass 2 with emission arm 1's polariser horizontal: V-H's turn.
    TMeasContainer* meas = runStoppedWhen(dlg, [] {
        return statusDisplay().text("ValueRepeat") == "  2/2  "
               && instrument::World::instance().bench().polariserDeg[1] == 90;
    });
    ASSERT_NE(meas, nullptr);
    ASSERT_EQ(descriptions(*meas), (std::vector<std::string>{"Em1 V-V", "Em1 V-H (partial)"}));
    auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(meas->GetPlotWindow());
    ASSERT_NE(plot, nullptr);

    QTemporaryDir dir;
    TPlot2dSpectralDlg* reopened = saveCloseAndReopen(plot, dir.filePath("aniso.fs"));
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->container().ScanCount(), 2);
    const auto& vv = dynamic_cast<const TSpectralScan&>(reopened->container().GetScan(0));
    const auto& vh = dynamic_cast<const TSpectralScan&>(reopened->container().GetScan(1));
    for (const TSpectralScan* scan : {&vv, &vh}) {
        SCOPED_TRACE(scan->GetDescription());
        EXPECT_EQ(scan->GetPointCount(), 5);
        EXPECT_EQ(rangeRow(*scan, "Stop "), "500.00");
        EXPECT_EQ(rangeRow(*scan, "Repeats "), "1");
    }
    const double expected = model.relativeToVV(90, model.gArm1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(460 + 10 * i);
        EXPECT_NEAR(vh.Data()[size_t(i)] / vv.Data()[size_t(i)], expected, 0.1 * expected);
    }
    reopened->close();
    windowCount();
}

TEST_F(SpectralAnisotropy, EmissionModeTMeasuresTheSecondPolarisationOnEmission2)
{
    // Scheme 0: VH on Emission 2 at the same wavelengths; scheme 1: VV and
    // VH on Emission 1, Emission 2 at the fixed angle beside VV.
    const struct {
        const char* angle;
        std::vector<std::string> scans;
        double r; // from VV and the second scan with G = 1
    } cases[] = {
        {"0.0", {"Em1 V-V", "Em2 V-H", "Em1 Aniso"}, Model().anisotropyWith(1.0, Model().gArm2)},
        {"55.0", {"Em1 V-V", "Em2 V-55.0\xB0", "Em1 V-H", "Em1 Aniso"},
         Model().anisotropyWith(1.0, Model().gArm1)},
    };
    for (int scheme = 0; scheme < 2; ++scheme) {
        const auto& c = cases[scheme];
        SCOPED_TRACE(scheme);
        TSetupEmAnisoScanDlg dlg(main);
        prepare(dlg, 2, "400", "460", "500", "10");
        type(dlg.Wave[2], "20"); // an offset the scans of these schemes do not take
        (scheme == 0 ? dlg.aniso.EmVHBtn : dlg.aniso.Em2AngleBtn)->click();
        dlg.aniso.Em2AnisoPolAngle->setEditText(QString::fromLatin1(c.angle));
        start(dlg);
        const int n = TSetupEmAnisoScanDlg::Counter();
        EXPECT_EQ(dlg.RunScans(), 0);
        EXPECT_EQ(TSetupEmAnisoScanDlg::Counter(), n + 1);
        TMeasContainer* meas = openContainer("EmAnisoMeas" + std::to_string(n));
        ASSERT_NE(meas, nullptr);
        EXPECT_EQ(descriptions(*meas), c.scans);
        const auto& vv = dynamic_cast<const TScan&>(meas->GetScan(0));
        const auto& second = dynamic_cast<const TScan&>(meas->GetScan(1));
        EXPECT_FLOAT_EQ(second.GetXMin(), 460);
        TMeasContainer* result = openContainer("EmAniso" + std::to_string(n));
        ASSERT_NE(result, nullptr);
        expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), c.r, 0.02);
        if (scheme == 1) {
            // Emission 2 behind its polariser at 55°, against VV on Emission 1.
            const double expected = model.relativeToVV(55, model.gArm2);
            for (int i = 0; i < vv.GetPointCount(); ++i)
                EXPECT_NEAR(second.Data()[size_t(i)] / vv.Data()[size_t(i)], expected, 0.03 * expected);
        }
    }
}

struct RefusalCase {
    bool exVertical, gFactor, measureCurves;
    const char* message;
};

TEST_F(SpectralAnisotropy, StartRefusesEmissionSettingsThatMeasureNothing)
{
    const RefusalCase cases[] = {
        {false, false, true, "Either (or both) 'Ex Vertical' or 'G-Factor' must be selected."},
        {false, true, false, "'Measure curves HH and HV and ratio' must be selected when 'Ex Vertical' is not."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.message);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TSetupEmAnisoScanDlg dlg(main);
        dlg.FormShow();
        dlg.aniso.ExVertical->setChecked(c.exVertical);
        dlg.aniso.GFactor->setChecked(c.gFactor);
        dlg.GFactorClick();
        (c.measureCurves ? dlg.MeasureG : dlg.UseGFile)->setChecked(true);
        dlg.StartBtnClick();
        EXPECT_NE(dlg.result(), 1);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        EXPECT_EQ(ui.messages()[0].caption, "Em Aniso Setup");
        EXPECT_EQ(dlg.PageControl->currentWidget(), dlg.aniso.Page);
        // Nothing reached the registry.
        EXPECT_TRUE(TRegIniQAZ(EmAnisoKey + "\\Sample1").ReadBool("", "ExPol", true));
    }
}

TEST_F(SpectralAnisotropy, ExVerticalChoosesBetweenThePairAndTheGCurves)
{
    TSetupEmAnisoScanDlg dlg(main);
    dlg.FormShow();
    ASSERT_TRUE(dlg.aniso.ExVertical->isChecked());
    dlg.aniso.ExVertical->click(); // unticked: only the G curves are left to measure
    EXPECT_TRUE(dlg.aniso.GFactor->isChecked());
    EXPECT_TRUE(dlg.MeasureG->isChecked());
    EXPECT_TRUE(dlg.MeasureG->isEnabled());
    EXPECT_FALSE(dlg.UseGFile->isEnabled());
    dlg.aniso.ExVertical->click();
    EXPECT_FALSE(dlg.aniso.GFactor->isChecked());
    EXPECT_TRUE(dlg.UseGFile->isChecked());
}

TEST_F(SpectralAnisotropy, TheSchemeOfModeTIsKeptThroughTheRegistry)
{
    TSetupEmAnisoScanDlg dlg(main);
    dlg.FormShow();
    dlg.modeButtons->button(2)->click();
    EXPECT_TRUE(dlg.aniso.EmVHBtn->isEnabled());
    dlg.aniso.Em2AngleBtn->click();
    dlg.aniso.Em2AnisoPolAngle->setEditText("55");
    dlg.PageControl->setCurrentWidget(dlg.aniso.Page);
    ASSERT_TRUE(dlg.ApplyBtnClick());
    TRegIniQAZ key(EmAnisoKey + "\\Sample1");
    EXPECT_EQ(key.ReadInteger("", "EmPol", -1), 1);
    EXPECT_DOUBLE_EQ(key.ReadFloat("", "Em2PolAngle", -1), 55.0);
    // Shown again, Apply must not turn the stored scheme into another.
    TSetupEmAnisoScanDlg again(main);
    again.FormShow();
    EXPECT_EQ(again.PageControl->currentWidget(), again.aniso.Page);
    EXPECT_TRUE(again.aniso.Em2AngleBtn->isChecked());
    EXPECT_EQ(again.aniso.Em2AnisoPolAngle->currentText(), "55.0");
    ASSERT_TRUE(again.ApplyBtnClick());
    EXPECT_EQ(key.ReadInteger("", "EmPol", -1), 1);
    // Mode L1 uses scheme 2 on its arm and keeps the stored one for mode T.
    again.modeButtons->button(0)->click();
    EXPECT_TRUE(again.aniso.EmSplitBtn->isChecked());
    EXPECT_FALSE(again.aniso.Em2AngleBtn->isEnabled());
    EXPECT_FALSE(again.aniso.Em2VHLbl->isEnabled());
    again.modeButtons->button(2)->click();
    EXPECT_TRUE(again.aniso.Em2AngleBtn->isChecked());
}

// ---- the records of the scans they extend

// The fixed wavelength the temperature map's base scan stands at: it
// builds the scan from the scan dialog's record of position 1.
double baseScanFixedNm(bool emission)
{
    TBaseLamp* lamp = nullptr;
    TExEmSpectralScan scan("", 200, emission ? "Emission Scan" : "Excitation Scan");
    if (emission)
        TSetupEmScanDlg::SetupScan(TSetupEmScanDlg::Sample(0), scan, lamp, false, TSetupBaseScanDlg::Emission1);
    else
        TSetupExScanDlg::SetupScan(TSetupExScanDlg::Sample(0), scan, lamp, TSetupBaseScanDlg::Emission1);
    return scan.GetFixedWavelength();
}

TEST_F(SpectralAnisotropy, OpeningTheAnisotropySetupLeavesTheScansOwnSettings)
{
    struct Case {
        bool emission;
        const char *anisoKey, *scanKey, *wavelength;
        int wave; // the fixed arm's edit
    };
    const Case cases[] = {
        {true, "EmAnisoSetup", "EmSetup", "FixedWavelength", 0},
        {false, "ExAnisoSetup", "ExSetup", "Fixed1Wavelength", 1},
    };
    const std::string spectral = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anisoKey);
        const std::string scanKey = spectral + c.scanKey + "\\Sample";
        // Each position's own wavelength (position 2 stands on its own bands).
        double ownAt[4] = {};
        for (int n = 1; n <= 3; ++n) {
            ownAt[n] = TRegIniQAZ(scanKey + std::to_string(n)).ReadFloat("", c.wavelength, 0);
            ASSERT_GT(ownAt[n], 0);
            TRegIniQAZ(spectral + c.anisoKey + "\\Sample" + std::to_string(n)).WriteFloat("", c.wavelength, ownAt[n] + 40);
        }
        const double own = ownAt[1];

        std::unique_ptr<TSetupBaseScanDlg> scanDlg;
        if (c.emission)
            scanDlg = std::make_unique<TSetupEmScanDlg>(main);
        else
            scanDlg = std::make_unique<TSetupExScanDlg>(main);
        scanDlg->FormShow();
        {
            std::unique_ptr<TSetupBaseScanDlg> aniso;
            if (c.emission)
                aniso = std::make_unique<TSetupEmAnisoScanDlg>(main);
            else
                aniso = std::make_unique<TSetupExAnisoScanDlg>(main);
            aniso->FormShow();
            EXPECT_EQ(aniso->Wave[size_t(c.wave)]->text().toDouble(), own + 40);
            ASSERT_TRUE(aniso->ApplyBtnClick());
        }
        // The temperature map, its base scan loaded, measures the scan's own.
        EXPECT_EQ(baseScanFixedNm(c.emission), own);
        // The scan dialog still shows and saves its own at every position.
        scanDlg->positionButtons->button(1)->click();
        EXPECT_EQ(scanDlg->Wave[size_t(c.wave)]->text().toDouble(), ownAt[2]);
        ASSERT_TRUE(scanDlg->ApplyBtnClick());
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(TRegIniQAZ(scanKey + std::to_string(n)).ReadFloat("", c.wavelength, 0), ownAt[n]) << n;
    }
    EXPECT_TRUE(ui.messages().empty());
}

// ---- excitation

TEST_F(SpectralAnisotropy, ExcitationSchemeZeroMeasuresTheArmsGFactor)
{
    TSetupExAnisoScanDlg dlg(main);
    prepare(dlg, 2, "480", "370", "430", "10");
    dlg.aniso.EmVHBtn->click();
    dlg.aniso.GFactor->click();
    dlg.MeasGFactorBtn->click();
    start(dlg);
    const int n = TSetupExAnisoScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupExAnisoScanDlg::Counter(), n + 1);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    auto* meas = dynamic_cast<TAnisoExContainer*>(openContainer("ExAnisoMeas" + std::to_string(n)));
    ASSERT_NE(meas, nullptr);
    EXPECT_EQ(descriptions(*meas), (std::vector<std::string>{"Ex1 V-V", "Ex2 V-H", "Ex1 Aniso"}));
    // HH / HV on emission arm 1, read at the excitation peak: the arm's G,
    // not the 1 that reading HV twice would give.
    EXPECT_NEAR(meas->GetGFactor(), model.gArm1, 0.02 * model.gArm1);
    ASSERT_NE(openContainer("ExAniso" + std::to_string(n)), nullptr);
    // The G reading left the lamp dark.
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);
}

TEST_F(SpectralAnisotropy, ExcitationModeTSchemesOneAndTwo)
{
    // Scheme 2: each arm's own pair in a container of its own, each G read
    // on its own arm; scheme 1: Emission 2 at the fixed angle beside VV.
    const struct {
        int scheme;
        std::vector<std::vector<std::string>> containers;
        std::vector<double> g;
    } cases[] = {
        {2,
         {{"Ex1 V-V", "Ex1 V-H", "Ex1 Aniso"}, {"Ex2 V-V", "Ex2 V-H", "Ex2 Aniso"}},
         {Model().gArm1, Model().gArm2}},
        {1, {{"Ex1 V-V", "Em2 V-35.0\xB0", "Ex1 V-H", "Ex1 Aniso"}}, {Model().gArm1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        TSetupExAnisoScanDlg dlg(main);
        prepare(dlg, 2, "480", "380", "420", "10");
        (c.scheme == 2 ? dlg.aniso.EmSplitBtn : dlg.aniso.Em2AngleBtn)->click();
        dlg.aniso.Em2AnisoPolAngle->setEditText("35");
        if (!dlg.aniso.GFactor->isChecked())
            dlg.aniso.GFactor->click();
        dlg.MeasGFactorBtn->click();
        start(dlg);
        const int n = TSetupExAnisoScanDlg::Counter();
        EXPECT_EQ(dlg.RunScans(), 0);
        EXPECT_EQ(TSetupExAnisoScanDlg::Counter(), n + int(c.containers.size()));
        for (size_t k = 0; k < c.containers.size(); ++k) {
            SCOPED_TRACE(k);
            auto* meas = dynamic_cast<TAnisoExContainer*>(openContainer("ExAnisoMeas" + std::to_string(n + int(k))));
            ASSERT_NE(meas, nullptr);
            EXPECT_EQ(descriptions(*meas), c.containers[k]);
            EXPECT_NEAR(meas->GetGFactor(), c.g[k], 0.02 * c.g[k]);
            TMeasContainer* result = openContainer("ExAniso" + std::to_string(n + int(k)));
            ASSERT_NE(result, nullptr);
            // Each arm's r with its own G is the sample's.
            expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), model.r, 0.02);
        }
    }
}

TEST_F(SpectralAnisotropy, ExcitationModeL1TakesItsGFromTheChoiceMade)
{
    const struct {
        const char* name;
        bool gFactor, measure;
        const char* typed;
        double g; // expected in the container
        double r;
    } cases[] = {
        {"G = 1", false, false, nullptr, 1.0, Model().anisotropyWith(1.0, Model().gArm1)},
        {"typed", true, false, "0.8000", 0.8, Model().r},
        {"measured", true, true, nullptr, Model().gArm1, Model().r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupExAnisoScanDlg dlg(main);
        prepare(dlg, 0, "480", "380", "420", "10");
        type(dlg.DwellVal, "1");
        // The choice of the case before is stored: click only what differs.
        if (dlg.aniso.GFactor->isChecked() != c.gFactor)
            dlg.aniso.GFactor->click();
        if (c.gFactor)
            (c.measure ? dlg.MeasGFactorBtn : dlg.UseGFactorBtn)->click();
        if (c.typed)
            type(dlg.GFactorValue, c.typed);
        start(dlg);
        const int n = TSetupExAnisoScanDlg::Counter();
        EXPECT_EQ(dlg.RunScans(), 0);
        auto* meas = dynamic_cast<TAnisoExContainer*>(openContainer("ExAnisoMeas" + std::to_string(n)));
        ASSERT_NE(meas, nullptr);
        EXPECT_EQ(descriptions(*meas), (std::vector<std::string>{"Ex1 V-V", "Ex1 V-H", "Ex1 Aniso"}));
        EXPECT_NEAR(meas->GetGFactor(), c.g, 0.02 * c.g);
        TMeasContainer* result = openContainer("ExAniso" + std::to_string(n));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetTypeName(), "Anisotropy Excitation Measurement");
        expectEveryPointNear(dynamic_cast<const TScan&>(result->GetScan(0)), c.r, 0.02);
    }
}

TEST_F(SpectralAnisotropy, ExcitationStartRefusesAGValueThatIsZeroOrNoNumber)
{
    const struct {
        const char* typed;
        int result;
        const char* message;
        const char* caption;
    } cases[] = {
        {"0", 4, "Zero is not a valid GFactor value", "Anisotropy Scan"},
        {"0.0000", 4, "Zero is not a valid GFactor value", "Anisotropy Scan"},
        {"x", 0, "GFactor: 'x' is not a valid floating point value", "Fault in entering parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TSetupExAnisoScanDlg dlg(main);
        dlg.FormShow();
        dlg.aniso.GFactor->click();
        dlg.UseGFactorBtn->click();
        type(dlg.GFactorValue, c.typed);
        dlg.StartBtnClick();
        EXPECT_EQ(dlg.result(), c.result);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        EXPECT_EQ(ui.messages()[0].caption.toStdString(), c.caption);
    }
}

TEST_F(SpectralAnisotropy, TheMenuCommandShowsTheExcitationDialogAgainAfterAZeroG)
{
    int shown = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TSetupExAnisoScanDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        ++shown;
        if (shown == 1) {
            dlg->aniso.GFactor->click();
            dlg->UseGFactorBtn->click();
            type(dlg->GFactorValue, "0");
            dlg->StartBtn->click();
        } else {
            dlg->CancelBtn->click();
        }
    });
    poll.start();
    ui.setAutoAnswerMessages(true);
    ASSERT_TRUE(main->Item("ExAnisoScanItem")->isVisible());
    main->Item("ExAnisoScanItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_EQ(shown, 2);
}

// ---- the G factor at the excitation peak, on a scripted instrument

// Device steps as FakeInstrument records them; each reading answers the
// next scripted value, or fails with its code.
class GReadings : public FakeInstrument {
public:
    int ReadDetector(int arm, int index, float, float& value) override
    {
        calls.push_back("read" + std::to_string(arm) + " " + std::to_string(index));
        const auto [reading, answer] = script.front();
        script.pop_front();
        value = reading;
        return answer;
    }
    std::deque<std::pair<float, int>> script;
};

class SwitchLog : public SwitchableLamp {
public:
    int SwitchOn() override { return log("on"); }
    int SwitchOff() override { return log("off"); }
    std::vector<std::string> calls;

private:
    int log(const char* what)
    {
        calls.emplace_back(what);
        return 0;
    }
};

class GFactorReading : public SteadyStateProgram {
protected:
    GFactorReading() : programInstrument_(&runInstrument())
    {
        // Excitation 380-420 nm, its largest value at 400 nm; two readings
        // of each polarisation with detector B of the detecting arm.
        scan.SetScanParameters(380, 420, 10, 0.5f, 2);
        const float values[] = {1, 3, 9, 4, 2};
        scan.Data().assign(std::begin(values), std::end(values));
        TWaveArmSettings fixed;
        fixed.DetIndex = 1;
        scan.SetFixedArmSettings(fixed);
    }
    ~GFactorReading() override
    {
        readings.reset();
        installRunInstrument(programInstrument_);
    }

    RunInstrument* programInstrument_;
    std::unique_ptr<GReadings> readings = std::make_unique<GReadings>();
    TExEmSpectralScan scan{"VV", 200, "VV Excitation Scan"};
    SwitchLog lamp;
};

TEST_F(GFactorReading, ReadsHHThenHVAtThePeakWithTheDetectingArmTurned)
{
    readings->script = {{30, 0}, {34, 0}, {40, 0}, {40, 0}};
    float g = 1.5f;
    EXPECT_EQ(RunGFactorMeasurement(scan, nullptr, 2, lamp, g), RunDone);
    EXPECT_FLOAT_EQ(g, 64.0f / 80.0f);
    const std::vector<std::string> expected{"mono0 400", "pol0 in 90", "pol2 in 90", "read2 1", "read2 1",
                                            "pol2 in 0", "read2 1", "read2 1"};
    EXPECT_EQ(readings->calls, expected);
    EXPECT_EQ(lamp.calls, (std::vector<std::string>{"on", "off", "on", "off"}));
    EXPECT_EQ(statusDisplay().text(OperationPanel), "");
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(GFactorReading, ZeroHVOrAFailedReadingKeepsTheGFactor)
{
    const struct {
        const char* name;
        std::deque<std::pair<float, int>> script;
        int result;
        const char* message;
        std::vector<std::string> lamp;
    } cases[] = {
        {"HV zero", {{5, 0}, {5, 0}, {0, 0}, {0, 0}}, RunDone,
         "G factor curve cannot be produced as a HV or HH data value is zero", {"on", "off", "on", "off"}},
        // The sample is not left in the light after the failure.
        {"reading failed", {{5, 0}, {-3, 1}}, RunStopped, nullptr, {"on", "off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        readings->script = c.script;
        lamp.calls.clear();
        float g = 1.5f;
        EXPECT_EQ(RunGFactorMeasurement(scan, nullptr, 1, lamp, g), c.result);
        EXPECT_FLOAT_EQ(g, 1.5f);
        EXPECT_EQ(lamp.calls, c.lamp);
        ASSERT_EQ(ui.messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        }
        EXPECT_EQ(statusDisplay().text(OperationPanel), "");
    }
}

} // namespace
} // namespace vexa::test
