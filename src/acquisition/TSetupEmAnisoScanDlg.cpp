/*
 * Measures emission scans at set polariser angles for each sample position and turns them into a
 * G-factor curve, an anisotropy curve or both. The dialog keeps the polarisation choices in a
 * second record beside the emission dialog's, and each per-sample operation does the base part
 * first. RunScans goes through the positions with runSample, which gets its scans from
 * buildScanList and, after a complete run, hands the containers to CalcResults. The order of that
 * list matters: runSample pairs and divides the scans by index.
 */
#include "acquisition/TSetupEmAnisoScanDlg.h"

#include "acquisition/AnisotropyScanRun.h"
#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using vexa::named;

namespace {

const char* const EmAnisoCaption = "Em Aniso Setup";

// Settings that measure nothing: no VV/VH pair without "Ex Vertical", no
// HH/HV pair with the prompt for a curve.
bool givesNoScans(const EmAnisoSample& a)
{
    // Also true when neither box is ticked, which ControlsToSample reports with a message of its
    // own before asking this.
    return !a.exPol && !(a.useGFactor && a.measuredGFactor);
}

} // namespace

TSetupEmAnisoScanDlg::TSetupEmAnisoScanDlg(QWidget* parent) : TSetupEmScanDlg(parent), aniso(PageControl)
{
    setWindowTitle(QStringLiteral("Emission Anisotropy Scan Setup"));
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\EmAnisoSetup";
    // buildScanList sets the polarisers for its scans itself, so the arm pages offer no choice of
    // them.
    vexa::AnisotropySetupPage::HideArmPolarisers(this);

    auto* choice = new QButtonGroup(aniso.GFactorGroup);
    MeasureG = named(new QRadioButton(QStringLiteral("Measure curves HH and HV and ratio"), aniso.GFactorGroup),
                     "MeasureG");
    UseGFile = named(new QRadioButton(QStringLiteral("Prompt for previously measured G Factor curve on completion"),
                                      aniso.GFactorGroup),
                     "UseGFile");
    choice->addButton(MeasureG);
    choice->addButton(UseGFile);
    aniso.GFactorLayout->addWidget(MeasureG);
    aniso.GFactorLayout->addWidget(UseGFile);
    MeasureG->setChecked(true);
    vexa::SetHelpContext(aniso.GFactor, 136);
    vexa::SetHelpContext(MeasureG, 137);
    vexa::SetHelpContext(UseGFile, 138);

    connect(aniso.ExVertical, &QCheckBox::clicked, this, [this] { ExVerticalClick(); });
    connect(aniso.GFactor, &QCheckBox::clicked, this, [this] { GFactorClick(); });
    connect(modeButtons, &QButtonGroup::idClicked, this,
            [this] { aniso.ModeClicked(selectedMode(), AnisoSample(current_)); });
}

void TSetupEmAnisoScanDlg::FormShow()
{
    TSetupEmScanDlg::FormShow();
    aniso.RestorePage(setupKey_);
}

// 'Ex Vertical' adds 3, the G factor 1, and measuring its curves 1 more. 'Ex Vertical' alone is 3,
// with the prompt 4, with measured curves 5; measured curves alone are 2. The remaining 0 and 1
// are what givesNoScans refuses. CalcResults branches on these numbers.
int TSetupEmAnisoScanDlg::ResultKind(const EmAnisoSample& s)
{
    return 3 * int(s.exPol) + int(s.useGFactor) + int(s.useGFactor && s.measuredGFactor);
}

// Unticking 'Ex Vertical' forces the G factor with measured curves, the one choice left that
// measures anything. Ticking it clears the G factor and preselects the prompt.
void TSetupEmAnisoScanDlg::ExVerticalClick()
{
    const bool vertical = aniso.ExVertical->isChecked();
    aniso.GFactor->setChecked(!vertical);
    GFactorClick();
    // Has to follow GFactorClick, which goes by the G-Factor box alone and would offer the prompt
    // without 'Ex Vertical'.
    UseGFile->setEnabled(vertical);
    (vertical ? UseGFile : MeasureG)->setChecked(true);
}

void TSetupEmAnisoScanDlg::GFactorClick()
{
    const bool on = aniso.GFactor->isChecked();
    MeasureG->setEnabled(on);
    UseGFile->setEnabled(on);
}

void TSetupEmAnisoScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    TSetupEmScanDlg::LoadSample(sample, key);
    EmAnisoSample& a = AnisoSample(sample);
    // A key without values gives 'Ex Vertical' alone, kind 3: VV and VH scans and a G factor of 1.
    a.exPol = key.ReadBool("", "ExPol", true);
    a.useGFactor = key.ReadBool("", "UseGFactor", false);
    a.measuredGFactor = key.ReadBool("", "MeasuredGFactor", true);
    vexa::AnisotropySetupPage::LoadScheme(key, a);
}

void TSetupEmAnisoScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    TSetupEmScanDlg::SaveSample(sample, key);
    const EmAnisoSample& a = AnisoSample(sample);
    key.WriteBool("", "ExPol", a.exPol);
    key.WriteBool("", "UseGFactor", a.useGFactor);
    key.WriteBool("", "MeasuredGFactor", a.measuredGFactor);
    vexa::AnisotropySetupPage::SaveScheme(key, a);
}

void TSetupEmAnisoScanDlg::SampleToControls(int sample)
{
    TSetupEmScanDlg::SampleToControls(sample);
    const EmAnisoSample& a = AnisoSample(sample);
    aniso.ExVertical->setChecked(a.exPol);
    aniso.GFactor->setChecked(a.useGFactor);
    (a.measuredGFactor ? MeasureG : UseGFile)->setChecked(true);
    // setChecked does not emit clicked, so the enabled state of the two choices is brought up to
    // date by hand.
    GFactorClick();
    // The sample's scheme shows with its mode, so that reading the controls
    // back keeps it.
    aniso.ShowScheme(Sample(sample).mode, a);
}

bool TSetupEmAnisoScanDlg::ControlsToSample(int sample)
{
    if (!TSetupEmScanDlg::ControlsToSample(sample))
        return false;
    EmAnisoSample& a = AnisoSample(sample);
    a.exPol = aniso.ExVertical->isChecked();
    a.useGFactor = aniso.GFactor->isChecked();
    if (!a.exPol && !a.useGFactor) {
        vexa::messageBox(QStringLiteral("Either (or both) 'Ex Vertical' or 'G-Factor' must be selected."),
                         QString::fromLatin1(EmAnisoCaption));
        aniso.Focus(aniso.ExVertical);
        return false;
    }
    a.measuredGFactor = MeasureG->isChecked();
    // After the test above, this can only be the G factor with the prompt and no 'Ex Vertical'.
    if (givesNoScans(a)) {
        vexa::messageBox(QStringLiteral("'Measure curves HH and HV and ratio' must be selected when 'Ex Vertical' is not."),
                         QString::fromLatin1(EmAnisoCaption));
        aniso.Focus(MeasureG);
        return false;
    }
    return aniso.ReadScheme(Sample(sample).mode, a);
}

void TSetupEmAnisoScanDlg::StartBtnClick()
{
    if (!ApplyBtnClick())
        return;
    // A position not shown may hold stored settings that measure nothing.
    for (int p = 0; p < 3; ++p) {
        // The boxes are read directly, because the Measure flags are taken over only after all
        // positions have passed.
        if (Measure[size_t(p)]->isChecked() && givesNoScans(AnisoSample(p))) {
            vexa::messageBox(QString::fromLatin1("Sample position %1: 'Measure curves HH and HV and ratio' must be "
                                                 "selected when 'Ex Vertical' is not.")
                                 .arg(p + 1),
                             QString::fromLatin1(EmAnisoCaption));
            return;
        }
    }
    ReadMeasureFlags();
    done(1);
}

// Lists the scans by arm, per arm VV, VH, HH, HV as far as chosen, then the angle scan of scheme
// 1. With both pairs chosen, L1 and L2 give 4 scans, and mode T gives 4, 5 or 8 under scheme 0, 1
// or 2. The angles are written into the sample's own record and remain there afterwards.
std::vector<std::unique_ptr<TExEmSpectralScan>> TSetupEmAnisoScanDlg::buildScanList(int sample, TBaseLamp*& lamp)
{
    EmScanSample& s = Sample(sample);
    const EmAnisoSample& a = AnisoSample(sample);
    // The scheme counts in mode T only; the 2 given to L1 and L2 has no effect, as the tests below
    // also ask for the mode.
    const int scheme = s.mode == 2 ? a.emPol : 2;
    const bool t0 = s.mode == 2 && scheme == 0;
    const bool onArm1 = s.mode == 0 || s.mode == 2;
    const bool onArm2 = s.mode == 1 || (s.mode == 2 && scheme == 2);
    const bool gCurves = a.useGFactor && a.measuredGFactor;

    std::vector<std::unique_ptr<TExEmSpectralScan>> list;
    // SetupScan is handed the sample's number, not its settings, so the angles must be in the
    // record before each add.
    auto add = [&](const char* typeName, int arm, const std::string& description) {
        auto scan = std::make_unique<TExEmSpectralScan>("", 200, typeName);
        // Emission 2 of mode T scans at the sample's offset from Emission 1.
        SetupScan(*scan, sample, lamp, s.mode == 2 && arm == Emission2, arm);
        scan->SetDescription(description);
        list.push_back(std::move(scan));
    };
    auto polarise = [](TArmSettings& arm, float angle) {
        arm.PolIn = 1;
        arm.PolAngle = angle;
    };
    for (int arm = Emission1; arm <= Emission2; ++arm) {
        if (!(arm == Emission1 ? onArm1 : onArm2))
            continue;
        TArmSettings& em = arm == Emission1 ? s.em1 : s.em2;
        const std::string name = arm == Emission1 ? "Em1" : "Em2";
        // Scheme 0 measures the second of each pair on Emission 2.
        const std::string second = arm == Emission1 && t0 ? "Em2" : name;
        if (a.exPol) {
            polarise(s.fixed, 0);
            polarise(em, 0);
            add("VV Emission Scan", arm, name + " V-V");
            em.PolAngle = 90;
            add("VH Emission Scan", arm, second + " V-H");
        }
        if (gCurves) {
            polarise(s.fixed, 90);
            polarise(em, 90);
            add("HH Emission Scan", arm, name + " H-H");
            em.PolAngle = 0;
            add("HV Emission Scan", arm, second + " H-V");
        }
    }
    if (s.mode == 2 && scheme == 1) {
        polarise(s.em1, a.em2PolAngle);
        // The loop may have left the excitation polariser at 90 for HH and HV; it returns to 0
        // when 'Ex Vertical' is chosen.
        s.fixed.PolAngle = a.exPol ? 0.0f : 90.0f;
        add("Emission Scan", Emission1, vexa::AngleScanDescription(a.exPol, a.em2PolAngle));
    }
    return list;
}

int TSetupEmAnisoScanDlg::runSample(int sample, int& containers)
{
    const int mode = Sample(sample).mode;
    const int scheme = mode == 2 ? AnisoSample(sample).emPol : 2;
    const int kind = ResultKind(AnisoSample(sample));
    const int n = Counter();
    TBaseLamp* lampObject = nullptr;
    std::vector<std::unique_ptr<TExEmSpectralScan>> list = buildScanList(sample, lampObject);
    containers = 0;
    if (list.empty())
        return vexa::RunStopped;

    // Made after buildScanList, which supplies lampObject, and before the run, which is therefore
    // destroyed first.
    vexa::LampSwitch lamp(lampObject);
    vexa::AnisotropyScanRun run(false, sample, lamp);
    // Here both arms measure the full set, so each gets a container and a result of its own,
    // numbered n and n + 1.
    const bool split = mode == 2 && scheme == 2;
    containers = split ? 2 : 1;
    for (int c = 0; c < containers; ++c)
        run.AddContainer(std::make_unique<TAnisoEmContainer>("EmAnisoMeas" + std::to_string(n + c), 1200,
                                                             "Anisotropy Emission Measurement"));
    const int count = int(list.size());
    // The list holds Emission 1 before Emission 2: of 8 scans, 0 to 3 go to container 0 and 4 to 7
    // to container 1.
    for (int i = 0; i < count; ++i)
        run.AddScan(std::move(list[size_t(i)]), split && i >= count / 2 ? 1 : 0);
    if (mode != 2) {
        // Modes count from 0 and arms from 1, so L1 (0) measures on Emission 1 and L2 (1) on
        // Emission 2.
        for (int i = 0; i < count; ++i)
            run.AddStep({i, -1, mode + 1});
    } else if (scheme == 0) {
        // VV goes with VH and HH with HV: steps (0, 1) and (2, 3).
        for (int i = 0; i + 1 < count; i += 2)
            run.AddStep({i, i + 1});
    } else if (scheme == 1) {
        // The angle scan, last in the list, goes with the first on Emission 2.
        run.AddStep({0, count - 1});
        // Stops before the last scan, which the first step has taken. Of 5 scans, 0 goes with 4,
        // then 1, 2 and 3 run alone.
        for (int i = 1; i < count - 1; ++i)
            run.AddStep({i, -1, Emission1, vexa::StartFailure::AlwaysAsk});
    } else {
        // Pairs equal polarisations on the two arms: 8 scans give (0, 4), (1, 5), (2, 6) and (3,
        // 7).
        for (int i = 0; i < count / 2; ++i)
            run.AddStep({i, count / 2 + i});
    }

    int result = vexa::RunDone;
    try {
        result = run.RunPasses();
        // EndRun stands first in the condition so that it is called for every result, not just for
        // a stopped run.
        if (!run.EndRun(result) && result == vexa::RunStopped)
            containers = 0;
        if (result == vexa::RunDone) {
            for (int c = 0; c < containers; ++c) {
                TAnisoContainer* container = run.Container(c);
                if (!container)
                    continue;
                vexa::BringToFront(run.Plot(c));
                // The cast holds because the containers of this run were all made as
                // TAnisoEmContainer above. n + c repeats the number in the container's name.
                CalcResults(static_cast<TAnisoEmContainer&>(*container), kind, n + c);
            }
        }
    } catch (...) {
        run.CloseWindows();
        throw;
    }
    return result;
}

int TSetupEmAnisoScanDlg::RunScans()
{
    // runSample reads Counter without changing it; the loop over the positions receives the
    // counter and each position's container count.
    return vexa::RunAnisotropyPositions([this](int p) { return MeasureFlag(p); },
                                        [this](int p, int& containers) { return runSample(p, containers); },
                                        Counter());
}

void TSetupEmAnisoScanDlg::CalcResults(TAnisoEmContainer& container, int kind, int counter)
{
    auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(container.GetPlotWindow());
    if (!plot)
        return;
    // The prompt for a measured curve is left to the analysis dialog, so nothing is calculated
    // here.
    if (kind == 4) {
        vexa::showAnalysisDialog(vexa::AnalysisDialog::EmAnisotropy, *plot);
        return;
    }
    std::unique_ptr<TScan> r;
    if (kind == 2 || kind == 5) {
        if (std::unique_ptr<TScan> g = container.CalcGFactorCurve()) {
            g->UpdateYRange();
            container.AddScan(std::move(g));
        }
    }
    if (kind == 3)
        r = container.CalcAnisotropy(1.0f);
    if (kind == 5) {
        const TScan* g = nullptr;
        // The curve now belongs to the container, so it is found again by its type name. g stays
        // null when no curve was calculated.
        for (int i = 0; i < container.ScanCount() && !g; ++i)
            if (container.GetScan(i).GetTypeName().find("G Factor") != std::string::npos)
                g = dynamic_cast<const TScan*>(&container.GetScan(i));
        r = container.CalcAnisotropy(g);
    }
    // For kind 2 r is still null, as only the G-factor curve was asked for.
    vexa::ShowAnisotropyResult(container, std::move(r), "EmAniso" + std::to_string(counter), "Anisotropy Emission Scan");
}
