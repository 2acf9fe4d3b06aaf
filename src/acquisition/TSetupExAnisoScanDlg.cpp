/*
 * Sets up and runs polarised excitation scans for up to three sample positions and derives an
 * anisotropy from each. Every handler works on the ExAnisoSample of one position. Its ExScanSample
 * part is filled by the inherited code through the overridden record(), and the G factor and
 * polariser scheme are added here. A run goes from RunScans to runSample for a position, which
 * takes its scans from buildScanList, arranges them as steps by their place in that list, and
 * passes each finished container to CalcResults. The order of the list and the step numbers in
 * runSample therefore have to change together.
 */
#include "acquisition/TSetupExAnisoScanDlg.h"

#include "acquisition/AnisotropyScanRun.h"
#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "core/TypedValueError.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using vexa::named;

namespace {

QString fourDecimals(float value)
{
    return QString::fromLatin1(vexa::format("%.4f", double(value)));
}

} // namespace

// The page object aniso adds its controls to the inherited PageControl, so it can only be built
// once the base constructor has finished.
TSetupExAnisoScanDlg::TSetupExAnisoScanDlg(QWidget* parent) : TSetupExScanDlg(parent), aniso(PageControl)
{
    setWindowTitle(QStringLiteral("Excitation Anisotropy Scan Setup"));
    // Replaces the key the base constructor has just set; without this line both dialogs would
    // load and save under the same settings.
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\ExAnisoSetup";
    vexa::AnisotropySetupPage::HideArmPolarisers(this);
    // The excitation polariser is always vertical here.
    aniso.ExVertical->setChecked(true);
    aniso.ExVertical->setEnabled(false);

    // The button group makes the two choices exclusive: ticking one unticks the other, which
    // GFactorClick and SampleToControls rely on.
    auto* choice = new QButtonGroup(aniso.GFactorGroup);
    MeasGFactorBtn = named(new QRadioButton(QStringLiteral("Measure at peak"), aniso.GFactorGroup), "MeasGFactorBtn");
    UseGFactorBtn = named(new QRadioButton(QStringLiteral("Use value"), aniso.GFactorGroup), "UseGFactorBtn");
    GFactorValue = named(new QLineEdit(QStringLiteral("1.000"), aniso.GFactorGroup), "GFactorValue");
    GFactorValue->setReadOnly(true);
    choice->addButton(MeasGFactorBtn);
    choice->addButton(UseGFactorBtn);
    UseGFactorBtn->setChecked(true);
    // The G choices start locked. GFactorClick and SampleToControls are the two places that unlock
    // them.
    MeasGFactorBtn->setEnabled(false);
    UseGFactorBtn->setEnabled(false);
    aniso.GFactorLayout->addWidget(MeasGFactorBtn);
    aniso.GFactorLayout->addWidget(UseGFactorBtn);
    aniso.GFactorLayout->addWidget(GFactorValue);
    vexa::SetHelpContext(aniso.GFactor, 140);
    vexa::SetHelpContext(MeasGFactorBtn, 141);
    vexa::SetHelpContext(UseGFactorBtn, 142);
    vexa::SetHelpContext(GFactorValue, 142);

    connect(aniso.GFactor, &QCheckBox::clicked, this, [this] { GFactorClick(); });
    // Passes the record of the position on display, looked up at the moment of the click, so the
    // handler follows a change of current_.
    connect(modeButtons, &QButtonGroup::idClicked, this,
            [this] { aniso.ModeClicked(selectedMode(), AnisoSample(current_)); });
}

void TSetupExAnisoScanDlg::FormShow()
{
    TSetupExScanDlg::FormShow();
    aniso.RestorePage(setupKey_);
}

// The number is seeded with the stored G, and the record changes only after the text was accepted.
// The field is then rewritten from the record, so "1.5" reads "1.5000".
bool TSetupExAnisoScanDlg::readGValue(ExAnisoSample& a)
{
    double typed = a.userGFactor;
    if (!vexa::readTypedNumber(GFactorValue->text().toStdString(), "GFactor", typed)) {
        FocusOnPage(GFactorValue);
        return false;
    }
    a.userGFactor = float(typed);
    GFactorValue->setText(fourDecimals(a.userGFactor));
    return true;
}

// Switching on unlocks the controls and brings back the choice and number kept in the record.
// Switching off saves both to the record first and then shows a plain 1.
void TSetupExAnisoScanDlg::GFactorClick()
{
    ExAnisoSample& a = AnisoSample(current_);
    const bool on = aniso.GFactor->isChecked();
    if (on) {
        MeasGFactorBtn->setEnabled(true);
        UseGFactorBtn->setEnabled(true);
        GFactorValue->setReadOnly(false);
        if (a.measuredGFactor)
            MeasGFactorBtn->setChecked(true);
        GFactorValue->setText(fourDecimals(a.userGFactor));
        return;
    }
    // Has to be read before UseGFactorBtn is checked below, since that unticks MeasGFactorBtn and
    // the operator's choice would be lost.
    a.measuredGFactor = MeasGFactorBtn->isChecked();
    // Switched off, the field goes back to 1: a number typed there is kept
    // for when it is switched on again, anything else is dropped with it.
    double typed = 0;
    if (vexa::parseTypedNumber(GFactorValue->text().toStdString(), typed))
        a.userGFactor = float(typed);
    MeasGFactorBtn->setEnabled(false);
    UseGFactorBtn->setEnabled(false);
    GFactorValue->setReadOnly(true);
    UseGFactorBtn->setChecked(true);
    GFactorValue->setText(QStringLiteral("1.0000"));
}

// The inherited part fills the scan fields of the same record, because its record() call lands in
// this class; only the additional fields are read here. Where nothing is stored, G is off with a
// value of 1.
void TSetupExAnisoScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    TSetupExScanDlg::LoadSample(sample, key);
    ExAnisoSample& a = AnisoSample(sample);
    a.useGFactor = key.ReadBool("", "UseGFactor", false);
    a.measuredGFactor = key.ReadBool("", "MeasuredGFactor", false);
    a.userGFactor = float(vexa::ReadFloatSetting(key, "", "UserGFactor", 1.0));
    vexa::AnisotropySetupPage::LoadScheme(key, a);
}

void TSetupExAnisoScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    TSetupExScanDlg::SaveSample(sample, key);
    const ExAnisoSample& a = AnisoSample(sample);
    key.WriteBool("", "UseGFactor", a.useGFactor);
    key.WriteBool("", "MeasuredGFactor", a.measuredGFactor);
    key.WriteFloat("", "UserGFactor", a.userGFactor);
    vexa::AnisotropySetupPage::SaveScheme(key, a);
}

// Fills the controls from the record without changing it.
void TSetupExAnisoScanDlg::SampleToControls(int sample)
{
    TSetupExScanDlg::SampleToControls(sample);
    const ExAnisoSample& a = AnisoSample(sample);
    // setChecked does not emit clicked, so GFactorClick stays out of it and cannot write
    // half-updated controls back into the record.
    aniso.GFactor->setChecked(a.useGFactor);
    (a.measuredGFactor ? MeasGFactorBtn : UseGFactorBtn)->setChecked(true);
    GFactorValue->setText(fourDecimals(a.userGFactor));
    // The G choices are offered exactly while "G Factor" is ticked.
    MeasGFactorBtn->setEnabled(a.useGFactor);
    UseGFactorBtn->setEnabled(a.useGFactor);
    GFactorValue->setReadOnly(!a.useGFactor);
    aniso.ShowScheme(Sample(sample).mode, a);
}

// Stops at the first refused field, with the inherited scan fields checked before the G factor and
// the polariser scheme.
bool TSetupExAnisoScanDlg::ControlsToSample(int sample)
{
    if (!TSetupExScanDlg::ControlsToSample(sample))
        return false;
    ExAnisoSample& a = AnisoSample(sample);
    a.useGFactor = aniso.GFactor->isChecked();
    a.measuredGFactor = MeasGFactorBtn->isChecked();
    if (a.useGFactor && !readGValue(a))
        return false;
    return aniso.ReadScheme(Sample(sample).mode, a);
}

void TSetupExAnisoScanDlg::StartBtnClick()
{
    double g = 0;
    if (!vexa::readTypedNumber(GFactorValue->text().toStdString(), "GFactor", g)) {
        FocusOnPage(GFactorValue);
        return;
    }
    if (g == 0) {
        vexa::messageBox(QStringLiteral("Zero is not a valid GFactor value"), QStringLiteral("Anisotropy Scan"),
                         vexa::MsgIcon::Error);
        done(4);
        return;
    }
    TSetupExScanDlg::StartBtnClick();
}

// Builds the scans in the order runSample counts on: VV then VH for each arm used, then the angle
// scan of scheme 1. Modes 0 and 1 give two scans, mode 2 gives two with scheme 0, three with
// scheme 1 and four with scheme 2.
std::vector<std::unique_ptr<TExEmSpectralScan>> TSetupExAnisoScanDlg::buildScanList(int sample, TBaseLamp*& lamp)
{
    // A reference on purpose: SetupScan fetches the settings through record(sample) itself, so
    // polariser angles set on a copy would never reach the scans.
    ExScanSample& s = Sample(sample);
    const ExAnisoSample& a = AnisoSample(sample);
    // The polariser scheme counts in mode 2 alone; single-arm modes are treated as scheme 2, a
    // plain VV and VH pair on their own arm.
    const int scheme = s.mode == 2 ? a.emPol : 2;
    const bool onArm1 = s.mode == 0 || s.mode == 2;
    const bool onArm2 = s.mode == 1 || (s.mode == 2 && scheme == 2);

    std::vector<std::unique_ptr<TExEmSpectralScan>> list;
    auto add = [&](const char* typeName, int arm, const std::string& description) {
        auto scan = std::make_unique<TExEmSpectralScan>("", 200, typeName);
        SetupScan(*scan, sample, lamp, arm);
        scan->SetDescription(description);
        list.push_back(std::move(scan));
    };
    // Has to run before add for the scan concerned, as add hands over the settings as they stand
    // at that moment.
    auto polarise = [](TArmSettings& arm, float angle) {
        arm.PolIn = 1;
        arm.PolAngle = angle;
    };
    polarise(s.scan, 0);
    for (int arm = Emission1; arm <= Emission2; ++arm) {
        if (!(arm == Emission1 ? onArm1 : onArm2))
            continue;
        TArmSettings& em = s.fixed[size_t(arm - 1)];
        const std::string name = arm == Emission1 ? "Ex1" : "Ex2";
        // Scheme 0 measures VH on Emission 2.
        const std::string second = arm == Emission1 && s.mode == 2 && scheme == 0 ? "Ex2" : name;
        polarise(em, 0);
        add("VV Excitation Scan", arm, name + " V-V");
        em.PolAngle = 90;
        add("VH Excitation Scan", arm, second + " V-H");
    }
    // Lands at index 2, where the first step of scheme 1 in runSample expects it.
    if (s.mode == 2 && scheme == 1) {
        polarise(s.fixed[0], a.em2PolAngle);
        add("Excitation Scan", Emission1, vexa::AngleScanDescription(true, a.em2PolAngle));
    }
    return list;
}

// Measures one position and returns the run's result; containers tells the caller how many
// container numbers were used.
int TSetupExAnisoScanDlg::runSample(int sample, int& containers)
{
    const int mode = Sample(sample).mode;
    const ExAnisoSample& a = AnisoSample(sample);
    const int scheme = mode == 2 ? a.emPol : 2;
    const bool measureG = a.useGFactor && a.measuredGFactor;
    // Holds the typed G if that was chosen. In the other cases it is 1, either as the final value
    // or until a measurement replaces it.
    float g = a.useGFactor && !a.measuredGFactor ? a.userGFactor : 1.0f;
    const int n = Counter();
    TBaseLamp* lampObject = nullptr;
    std::vector<std::unique_ptr<TExEmSpectralScan>> list = buildScanList(sample, lampObject);

    // Needs the lamp that buildScanList has just put into lampObject, so the list must be built
    // first.
    vexa::LampSwitch lamp(lampObject);
    vexa::AnisotropyScanRun run(true, sample, lamp);
    // Scheme 2 in mode 2 yields a complete VV/VH pair per emission arm, hence two containers:
    // scans 0 and 1 go into the first, 2 and 3 into the second. With n = 5 they are named
    // ExAnisoMeas5 and ExAnisoMeas6.
    const bool split = mode == 2 && scheme == 2;
    containers = split ? 2 : 1;
    for (int c = 0; c < containers; ++c)
        run.AddContainer(std::make_unique<TAnisoExContainer>("ExAnisoMeas" + std::to_string(n + c), 1100,
                                                             "Anisotropy Excitation Measurement"));
    const int count = int(list.size());
    for (int i = 0; i < count; ++i)
        run.AddScan(std::move(list[size_t(i)]), split && i >= 2 ? 1 : 0);

    int result = vexa::RunDone;
    try {
        if (mode != 2) {
            // The emission arm is mode + 1: mode 0 measures on arm 1, mode 1 on arm 2.
            run.AddStep({0, -1, mode + 1});
            run.AddStep({1, -1, mode + 1});
        } else if (scheme == 1) {
            // VV with the angle scan on Emission 2, then VH on Emission 1.
            run.AddStep({0, 2, 1, vexa::StartFailure::EndInFirstPass});
            run.AddStep({1, -1, Emission1, vexa::StartFailure::EndInFirstPass});
        } else if (scheme == 2) {
            // Pairs equal polarisations of the two arms: VV with VV (0 and 2), then VH with VH (1
            // and 3).
            run.AddStep({0, 2});
            run.AddStep({1, 3});
        }
        const bool allAtOnce = mode == 2 && scheme == 0;
        result = allAtOnce ? run.RunAllPassesAtOnce() : run.RunPasses();
        // The one two-arm run has no passes of its own to repeat a step in:
        // a measurement that did not start is discarded.
        if (!run.EndRun(result) && result == vexa::RunStopped)
            containers = 0;
        for (int c = 0; c < containers && result == vexa::RunDone; ++c) {
            auto* container = static_cast<TAnisoExContainer*>(run.Container(c));
            if (!container)
                continue;
            // With two containers each gets its own G, measured just before its result is
            // calculated. A measurement that does not finish ends the loop, so neither this
            // container nor a later one gets an anisotropy.
            if (measureG) {
                // The second container of scheme 2 has its own VV, on Emission 2.
                const int arm = c == 1 ? Emission2 : (mode == 1 ? Emission2 : Emission1);
                result = vexa::RunGFactorMeasurement(run.Scan(c == 1 ? 2 : 0), run.Plot(c), arm, lamp, g);
                if (result != vexa::RunDone)
                    break;
            }
            // The window may have gone while the G factor was read.
            if ((container = static_cast<TAnisoExContainer*>(run.Container(c))))
                CalcResults(*container, n + c, g);
        }
    } catch (...) {
        // Closes the run's windows before the exception travels on to the caller.
        run.CloseWindows();
        throw;
    }
    return result;
}

int TSetupExAnisoScanDlg::RunScans()
{
    return vexa::RunAnisotropyPositions([this](int p) { return MeasureFlag(p); },
                                        [this](int p, int& containers) { return runSample(p, containers); },
                                        Counter());
}

// The counter is the number in the measurement container's name, so ExAnisoMeas5 and ExAniso5
// belong together.
void TSetupExAnisoScanDlg::CalcResults(TAnisoExContainer& container, int counter, float g)
{
    std::unique_ptr<TScan> r = container.CalcAnisotropy(g);
    container.SetGFactor(g);
    vexa::ShowAnisotropyResult(container, std::move(r), "ExAniso" + std::to_string(counter),
                               "Anisotropy Excitation Measurement");
}
