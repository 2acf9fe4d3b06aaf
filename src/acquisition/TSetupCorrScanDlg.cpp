/*
 * Takes one arm's values from the registry through the dialog into one shared record, then
 * measures a spectral scan from that record. SetArm has to come before FormShow, because the arm
 * decides the registry key, the devices and the controls offered. The descendants' FormShow loads
 * the record and lets the base class clamp and show it; their ApplyBtnClick saves it only when the
 * base class's checks passed. RunScans then hands names, lamp and its class's counter to measure,
 * which takes the scan values from the record.
 */
#include "acquisition/TSetupCorrScanDlg.h"

#include "acquisition/LightPath.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "platform/ProgramRecords.h"
#include "platform/StorableText.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using vexa::named;

namespace {

// Null before the devices are created and for an arm outside 0 to 2, so callers have one pointer
// to test.
TArmDevice* armDevice(int arm)
{
    if (!vexa::devicesCreated() || arm < 0 || arm > 2)
        return nullptr;
    return vexa::devices().Arms[size_t(arm)].get();
}

// The arm is clamped before it indexes the names: an arm of 3 would use "Em2CorrSetup" instead of
// reaching past the array.
std::string armKey(int arm)
{
    static const char* const keys[] = {"QcCorrSetup", "Em1CorrSetup", "Em2CorrSetup"};
    return std::string("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\") + keys[std::clamp(arm, 0, 2)];
}

} // namespace

TSetupCorrScanDlg::TSetupCorrScanDlg(QWidget* parent) : TSetupScanDlg(parent)
{
    ArmGroup = named(new QGroupBox(this), "ArmGroup");
    auto* arm = new QHBoxLayout(ArmGroup);
    auto* pol = named(new QGroupBox(QStringLiteral("Polariser"), ArmGroup), "PolGroup");
    auto* p = new QHBoxLayout(pol);
    PolIn = named(new QCheckBox(QStringLiteral("In"), pol), "PolIn");
    PolAngle = named(new QComboBox(pol), "PolAngle");
    PolAngle->setEditable(true);
    PolAngle->addItems({"0.0", "35.0", "55.0", "90.0"});
    p->addWidget(PolIn);
    p->addWidget(new QLabel(QString::fromUtf8("Angle from Vertical (\u00b0)"), pol));
    p->addWidget(PolAngle);
    arm->addWidget(pol);
    GapGroup = named(new QGroupBox(QStringLiteral("Bandwidth"), ArmGroup), "GapGroup");
    auto* gap = new QHBoxLayout(GapGroup);
    CorrBandwidthValue = named(new QLineEdit(GapGroup), "CorrBandwidthValue");
    CorrBandwidthValue->setReadOnly(true);
    gap->addWidget(new QLabel(QString::fromUtf8("\u0394\u03bb:"), GapGroup));
    gap->addWidget(CorrBandwidthValue);
    gap->addWidget(new QLabel(QStringLiteral("nm"), GapGroup));
    arm->addWidget(GapGroup);
    SourceGroup = named(new QGroupBox(QStringLiteral("Lamp Source"), ArmGroup), "SourceGroup");
    sourceLayout_ = new QVBoxLayout(SourceGroup);
    arm->addWidget(SourceGroup);
    content_->addWidget(ArmGroup);
    MeasureGroup->setVisible(false);
    // A new arm-settings record with every dialog.
    Setup().arm = TArmSettings();
    // ApplyBtnClick is virtual and the lambda runs at the click, after construction, so the
    // descendant's version is reached although the base constructor connects it.
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
}

CorrScanSetup& TSetupCorrScanDlg::Setup()
{
    static CorrScanSetup setup;
    // Initialised once, so the reset is registered at the first call alone. It assigns defaults to
    // the same object, and references handed out earlier stay valid.
    static const bool resettable = vexa::RegisterProgramRecord([] { setup = {}; });
    (void)resettable;
    return setup;
}

// Without an arm device the polariser controls are disabled and the Bandwidth group is hidden; the
// hidden group also makes ApplyBtnClick skip the bandwidth check.
void TSetupCorrScanDlg::SetArm(int arm, const QString& caption)
{
    arm_ = arm;
    caption_ = caption;
    setWindowTitle(caption + " Correction Scan Setup");
    ArmGroup->setTitle(caption);
    TArmDevice* a = armDevice(arm);
    const bool polariser = a && a->Polariser->Present;
    PolIn->setEnabled(polariser);
    PolAngle->setEnabled(polariser);
    GapGroup->setVisible(a && a->Slit->Present);
}

void TSetupCorrScanDlg::LoadSettings()
{
    CorrScanSetup& s = Setup();
    TRegIniQAZ key(armKey(arm_));
    TArmDevice* a = armDevice(arm_);
    // The bandwidth comes from the slit as it stands, 0 without an arm device; the "ScanSlitGap"
    // that SaveSettings writes is not read here.
    s.arm.Slit = a ? a->Slit->Bandpass : 0.0f;
    showValue(CorrBandwidthValue, s.arm.Slit);
    s.lampIndex = key.ReadInteger("", "LampIndex", 0);
    s.lampSource = key.ReadString("", "LampSource", "");
    s.arm.PolIn = key.ReadBool("", "ScanPolIn", false) ? 1 : 0;
    s.arm.PolAngle = float(vexa::ReadFloatSetting(key, "", "ScanPolAngle", 0));
    // Held to 0 or 1 because measure uses it as an index into the arm's Detectors.
    s.arm.DetIndex = static_cast<uint16_t>(std::clamp(key.ReadInteger("", "ScanDetector", 0), 0, 1));
    // Default of both start and stop, so a key without values gives an empty range, which FormShow
    // widens.
    const double lower = mono(arm_) ? mono(arm_)->RangeLo : 0.0;
    s.start = float(vexa::ReadFloatSetting(key, "", "ScanStart", lower));
    s.stop = float(vexa::ReadFloatSetting(key, "", "ScanStop", lower));
    s.step = float(vexa::ReadFloatSetting(key, "", "ScanStep", 1));
    s.dwell = float(vexa::ReadFloatSetting(key, "", "ScanDwell", 0.1));
    s.repeats = key.ReadInteger("", "ScanRepeats", 1);
}

void TSetupCorrScanDlg::SaveSettings()
{
    const CorrScanSetup& s = Setup();
    TRegIniQAZ key(armKey(arm_));
    key.WriteInteger("", "LampIndex", s.lampIndex);
    key.WriteString("", "LampSource", s.lampSource);
    key.WriteBool("", "ScanPolIn", s.arm.PolIn != 0);
    key.WriteFloat("", "ScanPolAngle", s.arm.PolAngle);
    key.WriteFloat("", "ScanSlitGap", s.arm.Slit);
    key.WriteInteger("", "ScanDetector", s.arm.DetIndex);
    key.WriteFloat("", "ScanStart", s.start);
    key.WriteFloat("", "ScanStop", s.stop);
    key.WriteFloat("", "ScanStep", s.step);
    key.WriteFloat("", "ScanDwell", s.dwell);
    key.WriteInteger("", "ScanRepeats", s.repeats);
}

// Expects a loaded record: the descendants call LoadSettings first. The clamping works on the
// record itself, not only on what the controls show.
void TSetupCorrScanDlg::FormShow()
{
    TSetupScanDlg::FormShow();
    MeasureGroup->setVisible(false);
    CorrScanSetup& s = Setup();
    if (TArmDevice* a = armDevice(arm_)) {
        a->Polariser->ClampToRange(s.arm.PolAngle);
        a->Slit->ClampBandpass(s.arm.Slit);
        TMonoDevice& m = *a->Mono;
        m.ClampToRange(s.start);
        m.ClampToRange(s.stop);
        // With a lower limit of 200, start and stop both at 500 become 400 to 500. Both at 200
        // leave start at 200, since 100 lies below the limit, and the second test moves stop to
        // 300.
        if (s.start >= s.stop) {
            s.start = s.start - 100 > m.RangeLo ? s.start - 100 : m.RangeLo;
            if (s.start >= s.stop)
                s.stop = s.stop + 100;
        }
    }
    PolIn->setChecked(s.arm.PolIn != 0);
    PolAngle->setEditText(QString::fromLatin1(vexa::format("%.1f", double(s.arm.PolAngle))));
    // The slit as it stands now, whatever was saved.
    TArmDevice* a = armDevice(arm_);
    showValue(CorrBandwidthValue, a ? a->Slit->Bandpass : s.arm.Slit);
    showValue(StartVal, s.start);
    showValue(StopVal, s.stop);
    showValue(StepVal, s.step);
    showValue(DwellVal, s.dwell);
    RepeatVal->setText(QString::number(s.repeats));
}

// Works on a copy of the angle, so a refused text leaves the stored one as it was. The polariser
// judges the text; without an arm device it only has to read as a number. The check runs whether
// or not "In" is ticked.
bool TSetupCorrScanDlg::CheckPolAngle()
{
    const std::string typed = PolAngle->currentText().toStdString();
    std::string text = typed;
    TArmDevice* a = armDevice(arm_);
    float angle = Setup().arm.PolAngle;
    int32_t r = 0;
    if (a) {
        r = a->Polariser->CheckAngleText(text, caption_.toStdString(), angle);
    } else {
        double value = angle;
        r = vexa::readTypedNumber(text, caption_.toStdString() + " polariser angle", value) ? 0 : -1;
        if (r == 0)
            angle = float(value);
    }
    if (text != typed)
        PolAngle->setEditText(QString::fromStdString(text));
    if (r != 0) {
        FocusOnPage(PolAngle);
        return false;
    }
    Setup().arm.PolAngle = angle;
    return true;
}

// The edit is read-only, so its text is what LoadSettings or FormShow put there. Slit is set from
// that text, and only after the slit, if the arm has a device, accepted it.
bool TSetupCorrScanDlg::CheckBandwidth()
{
    double shown = Setup().arm.Slit;
    if (!vexa::readTypedNumber(CorrBandwidthValue->text().toStdString(), caption_.toStdString() + " bandwidth",
                               shown)) {
        FocusOnPage(CorrBandwidthValue);
        return false;
    }
    TArmDevice* a = armDevice(arm_);
    if (a && a->Slit->CheckBandpass(caption_.toStdString(), float(shown)) != 0) {
        FocusOnPage(CorrBandwidthValue);
        return false;
    }
    Setup().arm.Slit = float(shown);
    return true;
}

bool TSetupCorrScanDlg::ApplyBtnClick()
{
    // Takes the focus off the edit being typed in, so whatever hangs on its losing the focus has
    // run before the values are read.
    ApplyBtn->setFocus();
    CorrScanSetup& s = Setup();
    s.arm.PolIn = PolIn->isChecked() ? 1 : 0;
    if (!CheckPolAngle())
        return false;
    // isHidden tells whether the group itself was hidden by SetArm; isVisible would also be false
    // while the dialog is off screen, and the check would be skipped.
    if (!GapGroup->isHidden() && !CheckBandwidth())
        return false;
    return CheckScanStart(arm_, s.start) && CheckScanStop(arm_, s.stop) && CheckScanStep(arm_, s.step)
           && CheckDwell(s.dwell) && CheckRepeats(s.repeats);
}

// The virtual ApplyBtnClick has stored and saved the descendant's choices before done(1) closes
// the dialog, so RunScans finds the record complete.
void TSetupCorrScanDlg::StartBtnClick()
{
    if (ApplyBtnClick())
        done(1);
}

// Answers 0 for a finished run, 4 for a refused light path and for any other result. A refusal
// returns before a container exists and leaves the counter alone.
int TSetupCorrScanDlg::measure(const std::string& scanName, const std::string& typeName,
                               const std::string& containerName, const std::string& lampSource,
                               TBaseLamp* lampObject, int& counter)
{
    const CorrScanSetup& s = Setup();
    // A path that cannot give light would record dark counts as the arm's
    // response: asked before anything is measured, No brings the set-up back.
    if (!vexa::ConfirmCorrectionLightPath(arm_, lampObject, s.lampSource, s.arm.DetIndex))
        return 4;
    auto scan = std::make_unique<TSpectralScan>(scanName, 100, typeName);
    scan->SetScanParameters(s.start, s.stop, s.step, s.dwell, s.repeats);
    scan->SetLampSource(lampSource);
    scan->SetArmSettings(s.arm);
    TArmDevice* a = armDevice(arm_);
    if (a && a->Detectors[s.arm.DetIndex])
        scan->SetDetectorName(a->Detectors[s.arm.DetIndex]->Name);
    // Taken before the scan moves into the container: moving the pointer does not move the object,
    // so the reference stays good while the container holds the scan.
    TSpectralScan& held = *scan;
    auto* container = new TMeasContainer(containerName, 1000, typeName);
    container->AddScan(std::move(scan));
    container->UpdateXRange();
    vexa::LampSwitch lamp(lampObject);
    // The window's copy is written while the scan measures.
    vexa::CopiedWhileMeasuring copies;
    const int result = vexa::MeasureScan(held, *container, counter, arm_, lamp);
    const vexa::LivePlot plot(dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow()));
    vexa::EndRunWindow(plot, result, vexa::ShowsPoints(plot));
    // Goes up for every result, a stopped run included, so the next run gets a number of its own.
    ++counter;
    return result != vexa::RunDone ? 4 : 0;
}

// ---- emission

TSetupCorrEmScanDlg::TSetupCorrEmScanDlg(QWidget* parent) : TSetupCorrScanDlg(parent)
{
    ScanGroup->setTitle(QStringLiteral("Emission Scan Parameters"));
    LampEdit = named(new QLineEdit(SourceGroup), "LampEdit");
    sourceLayout_->addWidget(LampEdit);
    auto* detector = named(new QGroupBox(QStringLiteral("Detector"), ArmGroup), "DetectorGroup");
    auto* d = new QVBoxLayout(detector);
    DetectorA = named(new QRadioButton(detector), "DetectorA");
    DetectorB = named(new QRadioButton(detector), "DetectorB");
    d->addWidget(DetectorA);
    d->addWidget(DetectorB);
    // Radio buttons of one parent exclude each other in Qt without a button group, so exactly one
    // is chosen from here on.
    DetectorA->setChecked(true);
    ArmGroup->layout()->addWidget(detector);
}

// One count for emission arms 1 and 2 together, separate from that of the excitation dialog.
int& TSetupCorrEmScanDlg::Counter()
{
    static int counter = 1;
    return counter;
}

void TSetupCorrEmScanDlg::SetArm(int arm, const QString& caption)
{
    TSetupCorrScanDlg::SetArm(arm, caption);
    TArmDevice* a = armDevice(arm);
    for (int i = 0; i < 2; ++i) {
        QRadioButton* b = i == 0 ? DetectorA : DetectorB;
        const TMuxDetector* det = a ? a->Detectors[size_t(i)].get() : nullptr;
        if (det)
            b->setText(QString::fromLatin1(det->Name));
        b->setEnabled(det && det->Present);
    }
}

// LoadSettings goes first because the base FormShow clamps and shows the record; the other order
// would show the values of the arm used before.
void TSetupCorrEmScanDlg::FormShow()
{
    LoadSettings();
    TSetupCorrScanDlg::FormShow();
    LampEdit->setText(QString::fromLatin1(Setup().lampSource));
    // Both calls are needed, as Qt ignores unticking the ticked button of an exclusive pair. Going
    // from B to index 0, the first call does nothing and ticking A clears B.
    DetectorB->setChecked(Setup().arm.DetIndex != 0);
    DetectorA->setChecked(Setup().arm.DetIndex == 0);
}

bool TSetupCorrEmScanDlg::ApplyBtnClick()
{
    // The source is kept with the measurement and in the registry, both
    // Latin-1: a name they cannot hold is refused, nothing is stored.
    if (const QString refused = vexa::unstorableCharacters(LampEdit->text()); !refused.isEmpty()) {
        vexa::messageBox(vexa::unstorableTextMessage(QStringLiteral("Lamp Source"), refused), windowTitle(),
                         vexa::MsgIcon::Warning);
        FocusOnPage(LampEdit);
        return false;
    }
    // Source and detector go into the record even when the base class refuses a value; the
    // registry is written only when all checks passed.
    const bool passed = TSetupCorrScanDlg::ApplyBtnClick();
    Setup().lampSource = LampEdit->text().toLatin1().toStdString();
    Setup().arm.DetIndex = DetectorA->isChecked() ? 0 : 1;
    if (passed)
        SaveSettings();
    return passed;
}

int TSetupCorrEmScanDlg::RunScans()
{
    // The source sits in front of the arm: the lamp is not switched.
    TBaseLamp* lamp = vexa::devicesCreated() ? vexa::devices().XeLamp.get() : nullptr;
    // The operator's text is recorded as the lamp source, not the name of a lamp device. Arm 2
    // gives the scan name "Em2".
    return measure("Em" + std::to_string(arm_), "Correction Emission Scan", "EmCorrScan",
                   Setup().lampSource, lamp, Counter());
}

// ---- excitation

TSetupCorrExScanDlg::TSetupCorrExScanDlg(QWidget* parent) : TSetupCorrScanDlg(parent)
{
    ScanGroup->setTitle(QStringLiteral("Excitation Scan Parameters"));
    ExtLampBtn = named(new QRadioButton(QStringLiteral("External"), SourceGroup), "ExtLampBtn");
    uFLampBtn = named(new QRadioButton(QStringLiteral("uF Lamp"), SourceGroup), "uFLampBtn");
    sourceLayout_->addWidget(ExtLampBtn);
    sourceLayout_->addWidget(uFLampBtn);
    ExtLampBtn->setChecked(true);
}

int& TSetupCorrExScanDlg::Counter()
{
    static int counter = 1;
    return counter;
}

void TSetupCorrExScanDlg::SetArm(int arm, const QString& caption)
{
    TSetupCorrScanDlg::SetArm(arm, caption);
    const bool devices = vexa::devicesCreated();
    TShutteredLamp* xe = devices ? vexa::devices().XeLamp.get() : nullptr;
    TusLamp* us = devices ? vexa::devices().usLamp.get() : nullptr;
    ExtLampBtn->setEnabled(xe && xe->Present);
    uFLampBtn->setEnabled(us && us->Present);
    if (xe)
        ExtLampBtn->setText(QString::fromLatin1(xe->Name));
    if (us)
        uFLampBtn->setText(QString::fromLatin1(us->Name));
}

void TSetupCorrExScanDlg::FormShow()
{
    LoadSettings();
    TSetupCorrScanDlg::FormShow();
    uFLampBtn->setChecked(Setup().lampIndex != 0);
    ExtLampBtn->setChecked(Setup().lampIndex == 0);
}

bool TSetupCorrExScanDlg::ApplyBtnClick()
{
    const bool passed = TSetupCorrScanDlg::ApplyBtnClick();
    // This dialog offers neither detector nor source text, so DetIndex and lampSource go back into
    // the key as LoadSettings left them.
    Setup().lampIndex = ExtLampBtn->isChecked() ? 0 : 1;
    if (passed)
        SaveSettings();
    return passed;
}

int TSetupCorrExScanDlg::RunScans()
{
    TBaseLamp* lamp = vexa::SteadyStateLamp(Setup().lampIndex);
    // The scan records the lamp's own name, or an empty text without a lamp; the record's
    // lampSource serves only the light-path question in measure.
    return measure("Ref.", "Correction Excitation Scan", "Ref.Scan", lamp ? lamp->Name : std::string(),
                   lamp, Counter());
}
