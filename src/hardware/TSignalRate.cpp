/*
 * Runs a stay-on-top dialog that shows live count rates and lets the operator set wavelengths,
 * bandwidths, polarisers, detectors, lamp and iris for up to three samples. The constructor builds
 * the widgets and fits them to the devices present; the first show event moves the hardware to a
 * sample and starts a repeating timer that rereads the rates. Operator handlers claim the
 * controller before driving devices, and several of them, when it is busy, leave a request in
 * pendingAction_ for the timer to replay. While code fills controls, filling_ keeps handlers from
 * treating the new values as operator input. Errors reported through ShowError close the dialog,
 * so callers test closing() after steps that can fail. FormClose writes the settings back to the
 * registry once, whichever way the dialog ends.
 */
#include "hardware/TSignalRate.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "hardware/Devices.h"
#include "hardware/RateBindings.h"
#include "hardware/SignalRate.h"
#include "hardware/SignalRateRules.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TSigRateParams.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

using vexa::controller;
using vexa::devices;
using vexa::named;

namespace {

constexpr const char* SigRateKey = "\\Software\\Qorv\\Vexa\\6.10\\SigRate";
constexpr const char* ParamsBaseKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Instrument";
// Used both as widget names and as registry value names, so renaming an entry also loses the saved
// step choice.
constexpr const char* StepNames[3] = {"ExStep", "Em1Step", "Em2Step"};
// Used for a sample that has no saved iris value.
constexpr int DefaultIrisSetting = 100;

// Geometry of the form (pixels); only the row pitch and the iris shift are
// fixed by behaviour, the rest is a plain arrangement.
constexpr int FormWidth = 560;
constexpr int PanelTop = 62;
constexpr int PanelHeight = 256;
// With the values above this is 62 + 256 + 8 = 326; everything below the sample panel is placed
// from here.
constexpr int RatesTop = PanelTop + PanelHeight + 8;
constexpr int RowsTop = 22;
constexpr int ButtonHeight = 26;

// With w left at 0 the label is sized to its present text. A label whose text changes later needs
// a fixed width: the rate labels start as "0" but are made 90 wide so that longer numbers are not
// cut off.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 0)
{
    auto* l = named(new QLabel(text, parent), name);
    l->move(x, y);
    if (w > 0)
        l->resize(w, l->sizeHint().height());
    else
        l->adjustSize();
    return l;
}

// An angle list that tells when its list is opened: a choice from the
// opened list applies at once, typed text waits for Apply.
class AngleCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The callback runs before the list opens, so whatever it records is in place when the
    // operator's choice is signalled.
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
    std::function<void()> OnDropDown;
};

// The arms as the refusal of a typed number names them.
constexpr const char* ArmNames[3] = {"Excitation", "Em1", "Em2"};

bool parseNumber(const QString& text, double& v)
{
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

} // namespace

// build comes first because FormCreate reads and changes the widgets it makes.
TSignalRate::TSignalRate(QWidget* owner) : QDialog(owner)
{
    setObjectName("SignalRate");
    setWindowTitle("Signal Rate");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    build();
    FormCreate();
}

// A dialog deleted without passing through done still has its settings stored here. The child
// widgets FormClose reads are alive at this point, since the QObject base deletes them later. The
// wait cursor belongs to the whole application and would outlive the window if it were not taken
// back.
TSignalRate::~TSignalRate()
{
    RefreshTimer->stop();
    if (!closed_)
        FormClose();
    setBusyCursor(false);
}

// Arms are numbered 0 for excitation, 1 for Em1 and 2 for Em2, the same order as arms_, StepNames
// and ArmNames. The index is not checked.
TArmDevice& TSignalRate::arm(int i) const
{
    return *devices().Arms[static_cast<size_t>(i)];
}

// Arms 0 and 1 count as configured on any instrument; only arm 2 depends on the device set. Being
// configured says nothing about its monochromator, slit or polariser, which carry their own
// Present flags.
bool TSignalRate::armConfigured(int i) const
{
    return i < 2 || devices().TwoEmissionArms;
}

// Samples are counted from 1 and tabs from 0, so the first tab gives 1 and a bar with no selected
// tab gives 0.
int TSignalRate::CurrentSample() const
{
    return TabControlSamples->currentIndex() + 1;
}

// Rounds the holder's position to the nearest sample and keeps it within 1 to 3: 2.4 gives 2 and
// 3.6 gives 4, cut back to 3. Without a holder the answer is sample 1.
int TSignalRate::sampleUnderHolder() const
{
    const TRangeDevice& holder = *devices().SampleHolder;
    return holder.Present ? std::clamp(static_cast<int>(std::lround(holder.Position)), 1, 3) : 1;
}

// Follows the selected tab, not the holder. The two differ while a tab change is under way, which
// is why TabControlSamplesChange puts the old tab back before it applies settings. The clamp turns
// the 0 of an empty tab bar into sample 1.
TSampleInfo& TSignalRate::current() const
{
    return *samples_[static_cast<size_t>(std::clamp(CurrentSample(), 1, 3) - 1)];
}

TWaveArmSettings& TSignalRate::armSettings(TSampleInfo& s, int a) const
{
    return a == 0 ? *s.ExSettings : a == 1 ? *s.Em1Settings : *s.Em2Settings;
}

// ---------------------------------------------------------------------------
// Building

void TSignalRate::buildArm(int a, QWidget* panel, int x)
{
    // The tables below are indexed by arm. Slot 0 of the detector tables is only a filler, as the
    // block that reads them runs for a > 0.
    static constexpr const char* MonoGroups[3] = {"GroupExMono", "GroupEm1Mono", "GroupEm2Mono"};
    static constexpr const char* MonoTitles[3] = {"Excitation Wavelength (nm)", "Em1 Wavelength (nm)",
                                                  "Em2 Wavelength (nm)"};
    static constexpr const char* Waves[3] = {"ExWave", "Em1Wave", "Em2Wave"};
    static constexpr const char* BWLbls[3] = {"ExBWLbl", "Em1BWLbl", "Em2BWLbl"};
    static constexpr const char* Slits[3] = {"ExSlitSize", "Em1SlitSize", "Em2SlitSize"};
    static constexpr const char* PolGroups[3] = {"GroupBoxExPol", "GroupEm1Pol", "GroupEm2Pol"};
    static constexpr const char* PolTitles[3] = {"ExPol", "Em1 Polariser", "Polariser"};
    static constexpr const char* PolIns[3] = {"CheckExPolIn", "CheckEm1PolIn", "CheckEm2PolIn"};
    static constexpr const char* PolInTexts[3] = {"Ex Polariser", "Em1 Polariser", "Em2 Polariser"};
    static constexpr const char* AngleLbls[3] = {"LabelExPolAngle", "LabelEm1PolAngle", "LabelEm2PolAngle"};
    static constexpr const char* Angles[3] = {"ComboExPolAngle", "ComboEm1PolAngle", "ComboEm2PolAngle"};
    static constexpr const char* AngleTexts[3] = {"90.0", "35.0", "35.0"};
    static constexpr const char* DetGroups[3] = {"", "gbEm1Detector", "gbEm2Detector"};
    static constexpr const char* DetTitles[3] = {"", "Em1 Detector", "Em2 Detector"};
    static constexpr const char* Dets[3] = {"", "cbEm1Detector", "cbEm2Detector"};
    // A reference into arms_, so the pointers stored here are the ones the other methods use
    // later.
    ArmControls& c = arms_[static_cast<size_t>(a)];
    constexpr int GroupWidth = 174;

    c.MonoGroup = named(new QGroupBox(MonoTitles[a], panel), MonoGroups[a]);
    c.MonoGroup->setGeometry(x, 4, GroupWidth, 84);
    c.Step = named(new QComboBox(c.MonoGroup), StepNames[a]);
    // These entries stand only until SetMonoSteps rebuilds the list from the monochromator.
    // FormCreate restores the saved index while they are still in place.
    c.Step->addItems({"0.05", "0.10", "0.25", "0.50", "1.00", "2.50", "5.00"});
    c.Step->setGeometry(8, 22, 64, 24);
    c.Wave = named(new TFloSpEdit(c.MonoGroup), Waves[a]);
    c.Wave->SetDecPlaces(2);
    c.Wave->SetIncrement(1.0);
    c.Wave->SetText("1800.00");
    c.Wave->FieldName = QString::fromLatin1(ArmNames[a]) + " wavelength";
    c.Wave->setGeometry(78, 22, 88, 24);
    // The bandpass, delta lambda.
    c.BWLbl = label(c.MonoGroup, BWLbls[a], QString::fromUtf8("\u0394\u03bb:"), 50, 56);
    c.SlitSize = named(new TFloSpEdit(c.MonoGroup), Slits[a]);
    c.SlitSize->SetDecPlaces(2);
    c.SlitSize->SetText("0.00");
    c.SlitSize->FieldName = QString::fromLatin1(ArmNames[a]) + " bandwidth";
    c.SlitSize->setGeometry(78, 52, 88, 24);

    c.PolGroup = named(new QGroupBox(PolTitles[a], panel), PolGroups[a]);
    c.PolGroup->setGeometry(x, 92, GroupWidth, 74);
    c.PolIn = named(new QCheckBox(PolInTexts[a], c.PolGroup), PolIns[a]);
    c.PolIn->move(8, 20);
    c.PolIn->adjustSize();
    c.AngleLbl = label(c.PolGroup, AngleLbls[a], QString::fromLatin1("Angle (\xB0):"), 8, 48);
    auto* angle = named(new AngleCombo(c.PolGroup), Angles[a]);
    angle->OnDropDown = [this, a] { PolAngleDropDown(a); };
    c.Angle = angle;
    // Editable, so other angles than the four listed can be typed; ApplyPolariser rounds them to
    // the device's resolution and limits them to its range.
    c.Angle->setEditable(true);
    c.Angle->addItems({"0.0", "35.0", "55.0", "90.0"});
    c.Angle->setCurrentText(AngleTexts[a]);
    c.Angle->setGeometry(86, 44, 70, 24);

    if (a > 0) {
        c.DetGroup = named(new QGroupBox(DetTitles[a], panel), DetGroups[a]);
        c.DetGroup->setGeometry(x, 170, GroupWidth, 52);
        c.Detector = named(new QComboBox(c.DetGroup), Dets[a]);
        c.Detector->setGeometry(8, 20, GroupWidth - 16, 24);
        // activated is emitted for a choice by the operator and not for setCurrentIndex, so code
        // can fill the list without moving the mirrors.
        connect(c.Detector, &QComboBox::activated, this,
                [this, a] { a == 1 ? cbEm1DetectorChange() : cbEm2DetectorChange(); });
    }

    connect(c.Step, &QComboBox::activated, this, [this, a] { StepChange(a); });
    // The edit callbacks are hooked up after the initial texts are in, so setting those texts
    // cannot reach the handlers.
    c.Wave->OnChange = [this, a](TFloSpEdit*) { WaveChange(a); };
    c.SlitSize->OnChange = [this, a](TFloSpEdit*) { SlitChange(a); };
    // clicked, unlike toggled, is not emitted by setChecked, so showing a stored or read-back
    // state does not drive the polariser.
    connect(c.PolIn, &QCheckBox::clicked, this, [this, a] { PolInChange(a); });
    connect(c.Angle, &QComboBox::activated, this, [this, a] { PolAngleChange(a); });
}

// Makes the widgets without asking any device, so three arms and three rows are created on every
// instrument; FormCreate then hides or disables what it lacks. Signals are connected near the end,
// after the controls have their first values.
void TSignalRate::build()
{
    LabelTemp = label(this, "LabelTemp", "Temperature:", 8, 12);
    // The literal is split after \xB0 because C is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    EditTemperature = named(new QLineEdit(QString::fromLatin1("999.00 \xB0" "C"), this), "EditTemperature");
    EditTemperature->setReadOnly(true);
    EditTemperature->setGeometry(96, 8, 110, 24);
    EditTemperature->setStyleSheet("background: palette(window)");
    CheckBoxTempUpdate = named(new QCheckBox("Auto Update", this), "CheckBoxTempUpdate");
    CheckBoxTempUpdate->setChecked(true);
    CheckBoxTempUpdate->move(220, 10);
    CheckBoxTempUpdate->adjustSize();

    TabControlSamples = named(new QTabBar(this), "TabControlSamples");
    for (const char* t : {"Sample 1", "Sample 2", "Sample 3"})
        TabControlSamples->addTab(t);
    TabControlSamples->move(8, 38);
    TabControlSamples->adjustSize();
    SamplePanel = named(new QFrame(this), "SamplePanel");
    SamplePanel->setFrameShape(QFrame::StyledPanel);
    SamplePanel->setGeometry(8, PanelTop, FormWidth - 16, PanelHeight);
    // The columns start at 6, 184 and 362. Each group is 174 wide, so the last one ends at 536,
    // inside the panel's 544.
    for (int a = 0; a < 3; ++a)
        buildArm(a, SamplePanel, 6 + a * 178);
    GroupExLamp = named(new QGroupBox("Source", SamplePanel), "GroupExLamp");
    GroupExLamp->setGeometry(6, 170, 174, 52);
    cbExLamps = named(new QComboBox(GroupExLamp), "cbExLamps");
    cbExLamps->setGeometry(8, 20, 158, 24);
    IrisSettingLbl = label(SamplePanel, "IrisSettingLbl", "Iris Setting:", 8, 230);
    IrisSizeEdit = named(new TFloSpEdit(SamplePanel), "IrisSizeEdit");
    IrisSizeEdit->SetDecPlaces(0);
    IrisSizeEdit->SetIncrement(1);
    IrisSizeEdit->SetValue(1);
    IrisSizeEdit->FieldName = "Iris Setting";
    IrisSizeEdit->setGeometry(90, 226, 70, 24);
    DisplayQc = named(new QCheckBox("Display Ref signal", SamplePanel), "DisplayQc");
    DisplayQc->move(184, 230);
    DisplayQc->adjustSize();

    SigRateGroup = named(new QGroupBox("Signal Rates", this), "SigRateGroup");
    // Each row lists its names in the order min, name, rate, unit, max, gauge, and the loop below
    // picks them by that position.
    static constexpr const char* RowNames[3][6] = {
        {"QcMinLbl", "QcLabel", "QcRate", "QcCps", "QcMaxLbl", "QcGauge"},
        {"Em1MinLbl", "Em1Label", "Em1Rate", "Em1Cps", "Em1MaxLbl", "Em1Gauge"},
        {"Em2MinLbl", "Em2Label", "Em2Rate", "Em2Cps", "Em2MaxLbl", "Em2Gauge"}};
    static constexpr const char* RowLabels[3] = {"Ref", "Em1", "Em2"};
    for (int r = 0; r < 3; ++r) {
        RateRowControls& row = rows_[static_cast<size_t>(r)];
        const auto& n = RowNames[r];
        // The labels get y = 0 because layoutRates places the rows once all of them exist.
        row.Name = label(SigRateGroup, n[1], RowLabels[r], 8, 0, 110);
        row.Rate = label(SigRateGroup, n[2], "0", 120, 0, 90);
        row.Rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.Cps = label(SigRateGroup, n[3], "cps", 214, 0, 30);
        row.Min = label(SigRateGroup, n[0], "0", 250, 0, 14);
        row.Gauge = named(new QProgressBar(SigRateGroup), n[5]);
        row.Gauge->setRange(0, 1000);
        row.Gauge->setValue(0);
        row.Gauge->setTextVisible(false);
        row.Max = label(SigRateGroup, n[4], "100", 470, 0, 66);
    }
    ApplyBtn = named(new QPushButton("Apply", this), "ApplyBtn");
    ApplyBtn->setDefault(true);
    CloseBtn = named(new QPushButton("Close", this), "CloseBtn");
    // Has to follow the rows, the group and both buttons, since it positions all of them.
    layoutRates();

    RefreshTimer = named(new QTimer(this), "RefreshTimer");
    RefreshTimer->setInterval(RefreshIntervalMs);

    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerExpired(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        if (vexa::TakeFocusFromTyping(ApplyBtn))
            ApplyBtnClick();
    });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    // currentChanged is emitted for changes made by code as well, so every setCurrentIndex on this
    // bar after the connection is bracketed with filling_.
    connect(TabControlSamples, &QTabBar::currentChanged, this, [this] {
        if (filling_)
            return;
        // A busy controller refuses the change: the tab of the sample under
        // the holder stays selected.
        if (!devices().SampleHolder->Present || vexa::ControllerBusy("SampleBtn")) {
            // Putting the tab back emits the signal again; the flag makes that second call return
            // at once.
            filling_ = true;
            TabControlSamples->setCurrentIndex(sampleUnderHolder() - 1);
            filling_ = false;
            return;
        }
        TabControlSamplesChange();
    });
    connect(cbExLamps, &QComboBox::activated, this, [this] { cbExLampsChange(); });
    connect(DisplayQc, &QCheckBox::clicked, this, [this] { DisplayQcClick(); });
    IrisSizeEdit->OnChange = [this](TFloSpEdit*) { IrisSizeEditChange(); };
}

// Stacks the rows from the top and sizes the window to fit. A hidden row does not advance y, so
// the rows after it close the gap: with one of three hidden the group is 22 + 2 * RowPitch high
// instead of 22 + 3 * RowPitch, and the buttons and lower edge move up by the same amount.
void TSignalRate::layoutRates()
{
    int y = RowsTop;
    for (RateRowControls& row : rows_) {
        for (QWidget* w : row.widgets())
            w->move(w->x(), y + 4);
        // Sets the gauge's size too and overrides the position the loop above has just given it.
        row.Gauge->setGeometry(268, y + 2, 196, 20);
        if (row.Shown)
            y += RowPitch;
    }
    const int groupHeight = y;
    SigRateGroup->setGeometry(8, RatesTop, FormWidth - 16, groupHeight);
    const int buttonsTop = RatesTop + groupHeight + 8;
    ApplyBtn->setGeometry(FormWidth - 184, buttonsTop, 84, ButtonHeight);
    CloseBtn->setGeometry(FormWidth - 92, buttonsTop, 84, ButtonHeight);
    // The size is fixed, so it has to be worked out again whenever a row is shown or hidden.
    setFixedSize(FormWidth, buttonsTop + ButtonHeight + 8);
}

// ---------------------------------------------------------------------------
// Creation, showing and closing

void TSignalRate::LoadSampleParams()
{
    // Each TSampleInfo keeps its TSigRateParams beside it, because FormClose stores through the
    // same object it was loaded from. The index is counted from 0 here, while the iris values in
    // the registry are numbered from 1.
    for (size_t i = 0; i < 3; ++i) {
        samples_[i] = std::make_unique<TSampleInfo>();
        params_[i] = std::make_unique<TSigRateParams>(ParamsBaseKey, static_cast<int>(i));
        params_[i]->Load();
        samples_[i]->LoadFrom(*params_[i]);
    }
}

// Fits the built form to the instrument and restores the saved choices. The samples are loaded
// first because the lamp loop below reads and corrects them. ready_ stays false, which keeps
// DisplayQcClick and ShowDetectorRate from doing anything until FormShow has set the hardware up.
void TSignalRate::FormCreate()
{
    ready_ = false;
    setBusyCursor(true);
    LoadSampleParams();
    vexa::DeviceSet& d = devices();

    // The reference row starts hidden; ConfigureForLamp or DisplayQcClick brings it back when
    // there is something to show in it.
    HideRefRow();
    if (!d.TwoEmissionArms || !d.Ports->Arm2HasDetector)
        HideEm2Row();

    const bool hasTemp = vexa::temperatureSensorPresent() || vexa::cryostatPresent();
    for (QWidget* w : {static_cast<QWidget*>(LabelTemp), static_cast<QWidget*>(EditTemperature),
                       static_cast<QWidget*>(CheckBoxTempUpdate)})
        w->setEnabled(hasTemp);
    // UpdateRates looks only at this box before it reads the temperature, so clearing it is what
    // stops the reading when there is no device.
    CheckBoxTempUpdate->setChecked(hasTemp);
    if (!hasTemp)
        EditTemperature->clear(); // nothing is read, so no number is shown

    for (int a = 0; a < 3; ++a) {
        ArmControls& c = arms_[static_cast<size_t>(a)];
        // Only arm 2 can come here, so DetGroup, which arm 0 does not have, is set.
        if (!armConfigured(a)) {
            c.MonoGroup->hide();
            c.PolGroup->hide();
            c.DetGroup->hide();
            continue;
        }
        const bool mono = arm(a).Mono->Present;
        c.Wave->SetEnabled(mono);
        c.Step->setEnabled(mono);
        const bool pol = arm(a).Polariser->Present;
        // Arms 0 and 1 keep their group enabled without a polariser and only the controls inside
        // are disabled; for arm 2 the group is disabled as a whole.
        c.PolGroup->setEnabled(a != 2 || pol);
        c.PolIn->setEnabled(pol);
        c.AngleLbl->setEnabled(pol);
        c.Angle->setEnabled(pol);
        if (a == 0) {
            FillLampList();
            // The reference signal is counted by the first detector of the excitation arm.
            DisplayQc->setEnabled(arm(0).Detectors[0]->Present);
        } else {
            FillDetectorList(a);
        }
    }
    if (!d.TwoEmissionArms) {
        IrisSettingLbl->move(IrisSettingLbl->x(), IrisSettingLbl->y() - IrisShift);
        IrisSizeEdit->move(IrisSizeEdit->x(), IrisSizeEdit->y() - IrisShift);
        irisMovedUp_ = true;
    }

    TRegIniQAZ key(vexa::Hive::CurrentUser, SigRateKey);
    // isEnabledTo(this) leaves out the state of the dialog itself, so the test tells only whether
    // the box or a parent below the dialog was disabled.
    if (DisplayQc->isEnabledTo(this) && key.ValueExists("", "ShowQC"))
        DisplayQc->setChecked(key.ReadBool("", "ShowQC", false));
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a))
            continue;
        QComboBox* step = arms_[static_cast<size_t>(a)].Step;
        if (key.ValueExists("", StepNames[a]))
            step->setCurrentIndex(key.ReadInteger("", StepNames[a], 0));
        // A saved index beyond the list leaves the combo box with no selection, -1; the first step
        // is taken then.
        if (step->currentIndex() < 0)
            step->setCurrentIndex(0);
    }

    bool lampMissing = false;
    for (int n = 1; n <= 3; ++n) {
        // The saved port may no longer hold a lamp. SampleLampPort answers with the port to use or
        // with nothing; a port replaces the saved one, and nothing leaves Lamp null, which
        // SwitchLamp and ConfigureForLamp accept.
        TSampleInfo& s = *samples_[static_cast<size_t>(n - 1)];
        const auto port = vexa::SampleLampPort(s.LampIndex, [&](int32_t p) { return d.Ports->IsLampInstalled(p); });
        if (port) {
            s.LampIndex = *port;
            s.Lamp = &d.Ports->GetLamp(*port);
        } else {
            s.Lamp = nullptr;
            lampMissing = true;
        }
        s.IrisSetting = key.ReadInteger("", "FSIrisSetting" + std::to_string(n), DefaultIrisSetting);
    }
    // Without any lamp the window still opens, for the detectors; the
    // operator is told once.
    if (lampMissing)
        vexa::ui().messageBox({"No lamp installed on that port", QApplication::applicationName(), vexa::MsgIcon::Error});
    // Only a first setting, for sample 1: ApplySettings selects the port of the sample actually
    // shown.
    if (samples_[0]->Lamp)
        samples_[0]->Lamp->SelectPort(*arm(0).Mirrors);

    // Comes after the saved step index is restored, because SetMonoSteps carries the current index
    // over to the new list.
    for (int a = 0; a < 3; ++a)
        if (armConfigured(a))
            SetMonoSteps(a);
    SetSlitStepSize();

    // Held from here until FormClose releases it.
    bindings_ = std::make_unique<vexa::RateBindings>(vexa::applicationHandle());

    // Without a slit the bandwidth field has nothing to act on and is hidden with its label.
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a) || arm(a).Slit->Present)
            continue;
        arms_[static_cast<size_t>(a)].SlitSize->hide();
        arms_[static_cast<size_t>(a)].BWLbl->hide();
    }
    setBusyCursor(false);
}

// A window can get several show events, for instance when it is hidden and shown again. The
// hardware set-up must run for the first one only.
void TSignalRate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
        FormActivate();
    }
}

void TSignalRate::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // ActivationChange is sent on losing the focus as well, hence the test for the active window.
    // Coming back to the window also restarts a timer that was left stopped.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && shown_ && !closing())
        FormActivate();
}

// Brings hardware and window into step: choose the sample, apply its settings, select the
// detectors, switch the lamp on, read the rates, and only then start the timer.
void TSignalRate::FormShow()
{
    vexa::DeviceSet& d = devices();
    if (d.SampleHolder->Present) {
        const int n = sampleUnderHolder();
        filling_ = true;
        TabControlSamples->setCurrentIndex(n - 1);
        filling_ = false;
        SelectSample(n);
    } else {
        filling_ = true;
        // Removed from the highest index down, because removing tab 1 first would shift the last
        // tab to index 1.
        TabControlSamples->removeTab(2);
        TabControlSamples->removeTab(1);
        filling_ = false;
        SelectSample(1);
    }
    // SelectSample may have ended in ShowError, which closes the dialog; going on would drive
    // hardware for a closed window.
    if (closing())
        return;
    RefreshTimer->stop();
    angleListOpened_ = false;
    if (armConfigured(2))
        arm(2).ShowCountPanel();
    arm(1).ShowCountPanel();
    if (DisplayQc->isChecked())
        arm(0).ShowCountPanel();
    pendingAction_ = NoAction;
    // Set before ConfigureForLamp on purpose. The call made from SelectSample came while ready_
    // was false, so DisplayQcClick returned early and the reference row still has to be brought
    // into line with its box.
    ready_ = true;
    ConfigureForLamp(current().Lamp);
    // Follows ConfigureForLamp, which has just set the limits of this field.
    IrisSizeEdit->SetValue(current().IrisSetting);
    if (arms_[1].Detector->currentIndex() >= 0)
        SelectDetector(1, arm(1).Detectors[arms_[1].Detector->currentData().toUInt()].get());
    if (armConfigured(2) && arms_[2].Detector->currentIndex() >= 0)
        SelectDetector(2, arm(2).Detectors[arms_[2].Detector->currentData().toUInt()].get());
    if (closing())
        return;
    // ApplySettings, run from SelectSample, leaves the lamp switched off, so it is switched on
    // here before the first reading.
    SwitchLamp(current().Lamp, true);
    UpdateRates(true);
    ApplyBtn->setFocus();
    RefreshTimer->start();
    setBusyCursor(false);
}

// Reads the temperature whether or not Auto Update is ticked, so returning to the window refreshes
// it once. When the controller is busy the reading is skipped, but the timer is still started and
// catches up later.
void TSignalRate::FormActivate()
{
    if (!vexa::ControllerBusy("FormActivate")) {
        controller().VorbSetBusy("FormActivate");
        ShowTemperature();
        UpdateRates(true);
        controller().VorbClearBusy("FormActivate");
    }
    if (!closing() && !RefreshTimer->isActive())
        RefreshTimer->start();
}

// QDialog ends here for accept, reject and the window's close button alike, so the settings are
// stored however the window is closed.
void TSignalRate::done(int r)
{
    if (!closed_)
        FormClose();
    QDialog::done(r);
}

void TSignalRate::FormClose()
{
    // Set before anything else, since done and the destructor both test it and would otherwise run
    // the closing steps a second time.
    closed_ = true;
    bindings_.reset();
    RefreshTimer->stop();
    SwitchLamp(current().Lamp, false);
    const int under = sampleUnderHolder();
    // The arms describe the sample under the holder, so their settings go to that one and not to
    // whichever tab is selected.
    StoreSampleSettings(*samples_[static_cast<size_t>(under - 1)]);
    // The reference count panel is shown for the ticked box and also in nFLampMode_, where the box
    // plays no part.
    if (DisplayQc->isChecked() || nFLampMode_)
        arm(0).HideCountPanel();
    arm(1).HideCountPanel();
    if (armConfigured(2))
        arm(2).HideCountPanel();
    // A registry failure is reported and the window still closes. The destructor can be the
    // caller, and an exception leaving it would end the program.
    try {
        TRegIniQAZ key(vexa::Hive::CurrentUser, SigRateKey);
        // A disabled box, as in nFLampMode_, says nothing about the operator's wish, so the saved
        // choice is left as it was.
        if (DisplayQc->isEnabledTo(this))
            key.WriteBool("", "ShowQC", DisplayQc->isChecked());
        for (int a = 0; a < 3; ++a)
            if (armConfigured(a))
                key.WriteInteger("", StepNames[a], arms_[static_cast<size_t>(a)].Step->currentIndex());
        for (int n = 1; n <= 3; ++n)
            key.WriteInteger("", "FSIrisSetting" + std::to_string(n), samples_[static_cast<size_t>(n - 1)]->IrisSetting);
        for (size_t i = 0; i < 3; ++i) {
            samples_[i]->StoreInto(*params_[i]);
            params_[i]->Save();
        }
    } catch (const std::exception& e) {
        vexa::ui().messageBox({QString::fromLatin1(e.what()), "Error", vexa::MsgIcon::Error});
    }
}

// ---------------------------------------------------------------------------
// Lists and steps

void TSignalRate::FillLampList()
{
    // The previous value is put back at the end instead of false, so a caller that is itself
    // filling controls stays protected.
    const bool wasFilling = filling_;
    filling_ = true;
    cbExLamps->clear();
    const TPorts& ports = *devices().Ports;
    const auto items = vexa::LampListItems([&](int32_t p) { return ports.IsLampInstalled(p); },
                                           [&](int32_t p) {
                                               std::string name;
                                               ports.GetLampName(p, name);
                                               return name;
                                           });
    // The port travels as item data. A row number is not a port number, so later lookups go
    // through findData or itemData.
    for (const vexa::LampListItem& item : items)
        cbExLamps->addItem(QString::fromLatin1(item.name.c_str()), item.port);
    if (cbExLamps->count() > 0)
        cbExLamps->setCurrentIndex(0);
    else
        cbExLamps->setEnabled(false);
    filling_ = wasFilling;
}

// Lists only the detectors present and keeps each one's slot as item data. With slots 0 and 2
// present, the second row carries 2, so Detectors has to be indexed with currentData and not with
// the row.
void TSignalRate::FillDetectorList(int a)
{
    QComboBox* list = arms_[static_cast<size_t>(a)].Detector;
    list->clear();
    for (unsigned i = 0; i < 3; ++i) {
        const TMuxDetector& det = *arm(a).Detectors[i];
        if (det.Present)
            list->addItem(QString::fromLatin1(det.Name.c_str()), i);
    }
    list->setEnabled(list->count() > 0);
}

void TSignalRate::SetMonoSteps(int a)
{
    ArmControls& c = arms_[static_cast<size_t>(a)];
    const TMonoDevice& mono = *arm(a).Mono;
    // Read before clear, which drops the selection. The index is what is kept, not the step's
    // text, and no selection counts as the first entry.
    const int kept = std::max(0, c.Step->currentIndex());
    c.Step->clear();
    // StepSizes holds whole device steps, and the resolution turns them into wavelength: 5 steps
    // at 0.05 are listed as "0.25".
    for (int32_t steps : mono.Params->StepSizes)
        c.Step->addItem(QString::asprintf("%.2f", steps * double(mono.Resolution)));
    c.Wave->SetMaxValue(mono.RangeHi);
    c.Wave->SetMinValue(mono.RangeLo);
    // Uses the exact product, while StepChange later takes the increment from the listed text with
    // its two decimals.
    c.Wave->SetIncrement(mono.Params->StepSizes[static_cast<size_t>(kept)] * double(mono.Resolution));
    c.Step->setCurrentIndex(kept);
}

void TSignalRate::SetSlitStepSize()
{
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a) || !arm(a).Slit->Present)
            continue;
        const TSlitDevice& slit = *arm(a).Slit;
        TFloSpEdit& edit = *arms_[static_cast<size_t>(a)].SlitSize;
        edit.SetMaxValue(slit.BandpassHi);
        // The field shows two decimals, so 0.01 is the smallest value or step it can display. A
        // slit step of 0.004 is therefore raised to 0.01, while SlitChange still rounds to the
        // real slit step.
        edit.SetMinValue(std::max(double(slit.BandpassLo), 0.01));
        edit.SetIncrement(std::max(double(slit.BandpassPerStep), 0.01));
    }
}

// Changes only how far the wavelength field goes per step; the monochromator does not move.
void TSignalRate::StepChange(int a)
{
    ArmControls& c = arms_[static_cast<size_t>(a)];
    double step = 0;
    if (parseNumber(c.Step->currentText(), step))
        c.Wave->SetIncrement(step);
}

// ---------------------------------------------------------------------------
// Rates and temperature

void TSignalRate::UpdateRates(bool withRef)
{
    // Reads the temperature, then the reference if asked, then Em1 and Em2. ShowDetectorRate lets
    // events through, so the operator can act in the middle of a pass; the checks in between cut
    // the pass short when that happens, and the new request does not have to wait for the
    // remaining detectors.
    if (closing())
        return;
    // Compared with its value on entry and not with NoAction, because callers such as
    // RefreshTimerExpired clear an older request only after this method returns.
    const int pending = pendingAction_;
    if (CheckBoxTempUpdate->isChecked())
        ShowTemperature();
    if (pendingAction_ != pending || closing())
        return;
    if (withRef) {
        // In nFLampMode_ the reference row belongs to the lamp's own rate and the reference
        // detector is not read.
        if (nFLampMode_)
            ShowLampRate(current().Lamp);
        else if (DisplayQc->isChecked())
            ShowDetectorRate(arm(0).Detectors[0].get(), RefRow);
        if (pendingAction_ != pending)
            return;
    }
    if (arms_[1].Detector->isEnabledTo(this) && arms_[1].Detector->currentIndex() >= 0)
        ShowDetectorRate(arm(1).Detectors[arms_[1].Detector->currentData().toUInt()].get(), Em1Row);
    if (pendingAction_ != pending || !armConfigured(2))
        return;
    if (arms_[2].Detector->isEnabledTo(this) && arms_[2].Detector->currentIndex() >= 0)
        ShowDetectorRate(arm(2).Detectors[arms_[2].Detector->currentData().toUInt()].get(), Em2Row);
}

// Shows one rate in its row and passes it to the arm's count panel. Row and arm share their
// numbering, so r serves as both.
void TSignalRate::ShowRate(int r, double rate)
{
    RateRowControls& row = rows_[static_cast<size_t>(r)];
    const int32_t maximum = vexa::RateGaugeMaximum(rate);
    // The new maximum goes in before the value, because QProgressBar ignores a value outside its
    // range. A negative rate is drawn as an empty bar.
    row.Gauge->setMaximum(maximum);
    row.Max->setText(QString::asprintf("%d", maximum));
    row.Gauge->setValue(std::clamp(static_cast<int>(std::lround(rate)), 0, maximum));
    row.Rate->setText(QString::asprintf("%.0f", rate));
    arm(r).ShowCount(0, rate);
}

void TSignalRate::ShowDetectorRate(const TMuxDetector* detector, int r)
{
    if (!ready_ || !detector || !detector->Present)
        return;
    // Keeps the window responsive between readings. A click handled here can close the dialog,
    // hence the check that follows.
    QCoreApplication::processEvents();
    if (closing())
        return;
    RateRowControls& row = rows_[static_cast<size_t>(r)];
    float counts = 0;
    // A failed read has two meanings, told apart by counts: RateNoSource empties the row quietly,
    // anything else marks it with a red "Error". Neither closes the window, and the next good
    // reading restores the colour and the number.
    if (detector->ReadCountRate(counts, DwellSeconds) != 0) {
        if (counts == static_cast<float>(vexa::RateNoSource)) {
            // Nothing counts this detector: the row shows no rate rather
            // than an error or another detector's.
            row.Rate->setText(QString());
            row.Rate->setStyleSheet(QString());
            row.Gauge->setValue(0);
            return;
        }
        row.Rate->setText("Error");
        row.Rate->setStyleSheet("color: red");
        return;
    }
    row.Rate->setStyleSheet("color: palette(highlight)");
    // The reading is multiplied by ten for display, so 250 read is shown as 2500.
    ShowRate(r, counts * 10.0);
}

void TSignalRate::ShowLampRate(TBaseLamp* lamp)
{
    if (!lamp)
        return;
    double rate = 0;
    // A lamp that is no TnFLamp, or one whose status cannot be read, is shown as 0, and so is a
    // negative rate.
    if (auto* ns = dynamic_cast<TnFLamp*>(lamp); ns && ns->ReadStatus() == 0)
        rate = std::max(0.0, double(ns->SignalRate));
    ShowRate(RefRow, rate);
}

// The sensor is preferred and the cryostat is asked only without one. A failed read goes through
// ShowError and so closes the window, unlike a failed count rate.
void TSignalRate::ShowTemperature()
{
    vexa::DeviceSet& d = devices();
    float t = 0;
    int32_t r = 0;
    vexa::TemperatureSource source = vexa::TemperatureSource::Sensor;
    if (d.TempSensor->Present) {
        r = d.TempSensor->ReadTemperature(t);
    } else if (d.Cryostat->Present) {
        r = d.Cryostat->ReadTemperature(t);
        source = vexa::TemperatureSource::Cryostat;
    } else {
        return;
    }
    if (r != 0) {
        ShowError("Error occurred while reading temperature");
        return;
    }
    EditTemperature->setText(QString::fromLatin1(vexa::TemperatureText(t, source).c_str()));
}

// ---------------------------------------------------------------------------
// Rows and controls

void TSignalRate::setRefTexts(const QString& name, const QString& unit)
{
    // Changes the texts only; the gauge keeps its last value until the next reading.
    RateRowControls& ref = rows_[RefRow];
    ref.Min->setText("0");
    ref.Name->setText(name);
    ref.Rate->setText("0");
    ref.Cps->setText(unit);
    ref.Max->setText("100");
}

// Switches the reference row between three uses: the lamp's own rate in Hz for a TnFLamp, no row
// at all when port 0 is special, and the reference detector under control of its box otherwise. A
// null lamp takes one of the last two.
void TSignalRate::ConfigureForLamp(TBaseLamp* lamp)
{
    vexa::DeviceSet& d = devices();
    // Has to be settled first: HideRefRow and EnableControls both read it, and HideRefRow refuses
    // to act while it is true.
    nFLampMode_ = lamp && dynamic_cast<TnFLamp*>(lamp) != nullptr;
    const bool iris = d.Iris->Present;
    IrisSizeEdit->SetEnabled(iris);
    IrisSettingLbl->setEnabled(iris);
    if (iris) {
        IrisSizeEdit->SetMaxValue(std::lround(d.Iris->RangeHi));
        IrisSizeEdit->SetMinValue(std::lround(d.Iris->RangeLo));
        IrisSizeEdit->SetIncrement(1);
    }
    DisplayQc->setEnabled(!nFLampMode_);
    vexa::StatusDisplay& display = vexa::statusDisplay();
    if (nFLampMode_) {
        ShowRefRow();
        std::string name;
        lamp->GetName(name);
        setRefTexts(QString::fromLatin1(name.c_str()), "Hz");
        arm(0).ShowCountPanel();
        display.setText("LampLabel", " Lamp ");
        display.setText("LabelQcCounts", " Hz");
    } else if (d.Ports->IsSpecial(0)) {
        HideRefRow();
        DisplayQc->setEnabled(false);
    } else {
        DisplayQc->setEnabled(arm(0).Detectors[0]->Present);
        // Shows or hides the row to match the box. Before FormShow has set ready_ this call does
        // nothing.
        DisplayQcClick();
        setRefTexts("Ref", "cps");
        display.setText("LampLabel", "  ");
        display.setText("LabelQcCounts", " counts");
    }
}

void TSignalRate::showRow(int r, bool shown)
{
    RateRowControls& row = rows_[static_cast<size_t>(r)];
    // Stored before layoutRates runs, since the layout counts the rows by this flag.
    row.Shown = shown;
    for (QWidget* w : row.widgets())
        w->setVisible(shown);
    layoutRates();
}

void TSignalRate::ShowRefRow()
{
    if (!rows_[RefRow].Shown)
        showRow(RefRow, true);
}

void TSignalRate::HideRefRow()
{
    // In nFLampMode_ the row carries the lamp's rate and must stay whatever the box says. A row
    // already hidden is left alone, which also saves a new layout.
    if (nFLampMode_ || !rows_[RefRow].Shown)
        return;
    showRow(RefRow, false);
    arm(0).HideCountPanel();
}

void TSignalRate::HideEm2Row()
{
    showRow(Em2Row, false);
}

// Disabling stops the refresh timer and shows the wait cursor; enabling undoes both. Enabling does
// not restore the earlier state but works out each control again from the devices present, so this
// list has to agree with the rules in FormCreate and ConfigureForLamp.
void TSignalRate::EnableControls(bool enable)
{
    if (!enable)
        RefreshTimer->stop();
    ApplyBtn->setEnabled(enable);
    CloseBtn->setEnabled(enable);
    TabControlSamples->setEnabled(enable);
    const TPorts& ports = *devices().Ports;
    cbExLamps->setEnabled(enable && (ports.IsLampInstalled(0) || ports.IsLampInstalled(1) || ports.IsLampInstalled(2)));
    IrisSizeEdit->SetEnabled(enable && devices().Iris->Present);
    IrisSettingLbl->setEnabled(IrisSizeEdit->Enabled());
    DisplayQc->setEnabled(enable && arm(0).Detectors[0]->Present && !nFLampMode_);
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a))
            continue;
        ArmControls& c = arms_[static_cast<size_t>(a)];
        const TArmDevice& ad = arm(a);
        c.Wave->SetEnabled(enable && ad.Mono->Present);
        c.PolIn->setEnabled(enable && ad.Polariser->Present);
        // The angle matters only with the polariser in the beam, so the list also follows the box.
        c.Angle->setEnabled(enable && ad.Polariser->Present && c.PolIn->isChecked());
        c.SlitSize->SetEnabled(enable && ad.Slit->Present);
        // Arm 0 has no detector list.
        if (c.Detector)
            c.Detector->setEnabled(enable && c.Detector->count() > 0);
    }
    if (enable)
        RefreshTimer->start();
    setBusyCursor(!enable);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag drops
// repeated calls, but it is no counter: one call with false ends the wait cursor however many
// calls with true came before.
void TSignalRate::setBusyCursor(bool busy)
{
    if (busy == busyCursor_)
        return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Driving the hardware

int32_t TSignalRate::SwitchLamp(TBaseLamp* lamp, bool on)
{
    // The nanosecond lamp has its own dialog for switching.
    if (!lamp || dynamic_cast<TnFLamp*>(lamp))
        return 0;
    // Both calls report 0 for success, and so does the early return above, so a sample without a
    // lamp passes the callers' checks.
    return on ? lamp->SwitchOn() : lamp->SwitchOff();
}

// Moves to the typed wavelength rounded to the nearest step the device can make: with a resolution
// of 0.05, 500.02 is 10000.4 steps, rounded to 10000, so 500.00 is sent. Text that is no number
// keeps the present position. Claiming the controller is left to the caller.
int32_t TSignalRate::MoveMono(TMonoDevice& mono, TFloSpEdit& edit)
{
    setBusyCursor(true);
    double typed = 0;
    float wavelength = mono.Position;
    if (mono.Resolution > 0 && parseNumber(edit.text(), typed))
        wavelength = static_cast<float>(mono.Resolution * std::nearbyint(typed / mono.Resolution));
    // Written back so that the field shows the target really sent and not what was typed.
    edit.SetValue(wavelength);
    const int32_t r = mono.MoveTo(wavelength);
    setBusyCursor(false);
    return r;
}

// Rounds the angle to the device's resolution and then limits it to the range: with a resolution
// of 0.5, 35.3 is 70.6 steps, rounded to 71, which gives 35.5. Unreadable text keeps the present
// angle.
int32_t TSignalRate::ApplyPolariser(TPolariserDevice& pol, QCheckBox& in, QComboBox& angleList)
{
    double typed = 0;
    float angle = pol.Position;
    if (pol.Resolution > 0 && parseNumber(angleList.currentText(), typed))
        angle = static_cast<float>(pol.Resolution * std::nearbyint(typed / pol.Resolution));
    // std::clamp requires a lower bound no greater than the upper one; the inner max keeps that
    // true even if RangeHi lies below RangeLo.
    angle = std::clamp(angle, pol.RangeLo, std::max(pol.RangeLo, pol.RangeHi));
    angleList.setCurrentText(QString::asprintf("%.1f", angle));
    const int32_t r = pol.SetPolariser(in.isChecked(), angle);
    // Code 2 is not passed on as a failure: the controls are set to the real state and the caller
    // carries on. Any other non-zero code goes back to the caller.
    if (r != 2)
        return r;
    // The polariser would not go where it was told: show where it is.
    pol.ReadPolariser();
    in.setChecked(pol.InBeam);
    angleList.setCurrentText(QString::asprintf("%.1f", pol.Position));
    return 0;
}

// Checks every angle in use before anything moves. Arms whose polariser is absent or out of the
// beam are skipped, so text left in their lists cannot block an Apply. A refused angle gets the
// focus.
bool TSignalRate::PolariserAnglesTyped()
{
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a))
            continue;
        ArmControls& c = arms_[static_cast<size_t>(a)];
        const TPolariserDevice& pol = *arm(a).Polariser;
        if (!pol.Present || !c.PolIn->isChecked())
            continue;
        std::string text = c.Angle->currentText().toStdString();
        float angle = pol.Position;
        if (pol.CheckAngleText(text, ArmNames[a], angle) != 0) {
            c.Angle->setFocus();
            return false;
        }
        // CheckAngleText may change the text it is given, so its version goes back into the list.
        c.Angle->setCurrentText(QString::fromStdString(text));
    }
    return true;
}

// Sends everything the window shows to the hardware. The result is false in two different cases: a
// refused angle leaves the window open with nothing moved, while a device failure closes it
// through ShowError. On success the lamp is left off, and callers that want light switch it on
// themselves.
bool TSignalRate::ApplySettings()
{
    if (!PolariserAnglesTyped())
        return false;
    EnableControls(false);
    vexa::DeviceSet& d = devices();
    TSampleInfo& s = current();
    // From here on ok links the steps, so after the first failure no further device is moved.
    bool ok = SwitchLamp(s.Lamp, false) == 0;
    ok = ok && d.Iris->MoveTo(static_cast<float>(IrisSizeEdit->GetValueInt())) == 0;
    ok = ok && (!s.Lamp || s.Lamp->SelectPort(*arm(0).Mirrors) == 0);
    for (int a = 0; a < 3 && ok; ++a) {
        if (!armConfigured(a))
            continue;
        ArmControls& c = arms_[static_cast<size_t>(a)];
        TArmDevice& ad = arm(a);
        ok = MoveMono(*ad.Mono, *c.Wave) == 0;
        if (ok && ad.Slit->Present)
            ok = ad.Slit->SetBandpass(static_cast<float>(c.SlitSize->GetValue())) == 0 && ad.Slit->LastError == 0;
        ok = ok && ApplyPolariser(*ad.Polariser, *c.PolIn, *c.Angle) == 0;
    }
    if (!ok) {
        // The controls and the cursor are restored before the message. This also starts the timer,
        // which ShowError stops again straight away.
        EnableControls(true);
        ShowError("Error occurred while applying hardware settings");
        return false;
    }
    EnableControls(true);
    return true;
}

// Moves the holder to sample n, from 1 to 3, fills the window from that sample's stored settings
// and applies them. filling_ is true throughout, so every way out has to clear it; left set, it
// would keep the handlers that test it from reacting.
void TSignalRate::SelectSample(int n)
{
    RefreshTimer->stop();
    filling_ = true;
    EnableControls(false);
    vexa::DeviceSet& d = devices();
    if (d.SampleHolder->MoveTo(static_cast<float>(n)) != 0) {
        EnableControls(true);
        filling_ = false;
        ShowError("Error occurred while moving Sample holder");
        return;
    }
    // Needed before the filling below: the lamp and detector lists are tested with isEnabledTo,
    // and left disabled they would be skipped and keep the previous sample's choice.
    EnableControls(true);
    TSampleInfo& s = *samples_[static_cast<size_t>(n - 1)];
    for (int a = 0; a < 3; ++a) {
        if (!armConfigured(a))
            continue;
        ArmControls& c = arms_[static_cast<size_t>(a)];
        const TWaveArmSettings& w = armSettings(s, a);
        c.Wave->SetValue(w.Wavelength);
        if (arm(a).Slit->Present)
            c.SlitSize->SetValue(w.Slit);
        c.PolIn->setChecked(w.PolIn != 0);
        c.Angle->setCurrentText(QString::asprintf("%.1f", w.PolAngle));
        if (a == 0) {
            if (cbExLamps->isEnabledTo(this))
                cbExLamps->setCurrentIndex(std::max(0, cbExLamps->findData(s.LampIndex)));
            // Sets the iris limits, so it comes before the iris value.
            ConfigureForLamp(s.Lamp);
            IrisSizeEdit->SetValue(s.IrisSetting);
            continue;
        }
        if (!c.Detector->isEnabledTo(this))
            continue;
        // findData gives -1 when the stored detector is not in the list; the first entry is used
        // then.
        const int item = std::max(0, c.Detector->findData(static_cast<unsigned>(w.DetIndex)));
        c.Detector->setCurrentIndex(item);
        const TMuxDetector& det = *arm(a).Detectors[c.Detector->itemData(item).toUInt()];
        if (det.SelectPort(*arm(a).Mirrors) != 0) {
            filling_ = false;
            ShowError("Error occurred while selecting port");
            return;
        }
    }
    if (ApplySettings()) {
        EnableControls(true);
        filling_ = false;
        RefreshTimer->start();
    }
    filling_ = false;
}

// Takes the arm settings from the device objects and not from the fields, so a typed but unapplied
// wavelength is not kept. The iris value does come from its field.
void TSignalRate::StoreSampleSettings(TSampleInfo& s)
{
    for (int a = 0; a < 3; ++a)
        arm(a).GetSettings(armSettings(s, a));
    s.IrisSetting = IrisSizeEdit->GetValueInt();
}

// Reports an error and closes the dialog with result 2. Only the first error is shown, since
// closing drives devices again and could raise more. Callers should return right after it.
void TSignalRate::ShowError(const char* text)
{
    RefreshTimer->stop();
    if (errorShown_)
        return;
    errorShown_ = true;
    vexa::ui().messageBox({text, "Error", vexa::MsgIcon::Error});
    done(2);
}

// ---------------------------------------------------------------------------
// Operator actions

void TSignalRate::RefreshTimerExpired()
{
    // A tick that comes before the set-up, during filling or after closing is dropped. So is one
    // that finds the controller busy, and the timer, still running, tries again at the next
    // interval.
    if (!ready_ || filling_ || closing())
        return;
    if (vexa::ControllerBusy("RefreshTimer"))
        return;
    // Reading the rates lets events through, so a running timer could start a second pass inside
    // this one.
    RefreshTimer->stop();
    try {
        if (controller().VorbWaitUntilFree(vexa::applicationHandle(), "SlitChange") == 0) {
            controller().VorbSetBusy("RefreshTimer");
            UpdateRates(true);
            controller().VorbClearBusy("RefreshTimer");
        }
        const int action = pendingAction_;
        // Runs after the controller is released, because the handlers test for a busy controller
        // themselves and would only note the request again.
        replay(action);
        pendingAction_ = NoAction;
    } catch (const std::exception&) {
        // Left off until the window is next activated.
        controller().VorbClearBusy("RefreshTimer");
        return;
    }
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::replay(int action)
{
    // The handlers read the controls afresh, so what is carried out is the present choice and not
    // the one at the time of the request. For lamps the code's offset is not even looked at.
    if (closing())
        return;
    // The polariser codes at the end of this chain alternate by arm: PolInAction0 + 2 * a for the
    // box and PolAngleAction0 + 2 * a for the angle. An even distance from PolInAction0 means the
    // box, an odd one the angle. For Em1 the distance of the box is 2, and 2 / 2 gives arm 1.
    if (action == SampleChangeAction)
        TabControlSamplesChange();
    else if (action == Em1DetectorAction)
        cbEm1DetectorChange();
    else if (action == Em2DetectorAction)
        cbEm2DetectorChange();
    else if (action == ApplyAction)
        ApplyBtnClick();
    else if (action >= LampAction0 && action <= LampAction0 + 2)
        cbExLampsChange();
    else if (action == DisplayQcAction)
        DisplayQcClick();
    else if (action == CloseAction)
        CloseBtnClick();
    else if (action >= PolInAction0 && action <= PolAngleAction0 + 4)
        (action - PolInAction0) % 2 == 0 ? PolInChange((action - PolInAction0) / 2)
                                         : PolAngleChange((action - PolAngleAction0) / 2);
}

void TSignalRate::ApplyBtnClick()
{
    if (closing())
        return;
    // Must stay a named local, so that the transaction lasts through the applying and the reading
    // below.
    vexa::ControllerTransaction busy("ApplyBtn");
    if (!busy.started()) {
        pendingAction_ = ApplyAction;
        return;
    }
    RefreshTimer->stop();
    if (!ApplySettings())
        return;
    TSampleInfo& s = current();
    s.IrisSetting = IrisSizeEdit->GetValueInt();
    // The bandwidth is taken back from the slit, as the value reached can differ from the typed
    // one.
    for (int a = 0; a < 3; ++a)
        if (armConfigured(a) && arm(a).Slit->Present)
            armSettings(s, a).Slit = arm(a).Slit->Bandpass;
    // ApplySettings has left the lamp off, so it comes on before the rates are read.
    SwitchLamp(s.Lamp, true);
    UpdateRates(false);
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::CloseBtnClick()
{
    {
        // The inner block ends the transaction before done runs the closing steps. Settings are
        // applied first because FormClose stores what the arms report; if they are refused, the
        // window stays open for a correction.
        vexa::ControllerTransaction busy("CloseBtn");
        if (busy.started()) {
            RefreshTimer->stop();
            if (!ApplySettings())
                return;
            SwitchLamp(current().Lamp, false);
        }
    }
    // The button closes the window also while the controller is busy.
    if (!closing())
        done(1);
}

void TSignalRate::TabControlSamplesChange()
{
    vexa::DeviceSet& d = devices();
    if (!d.SampleHolder->Present || closing())
        return;
    vexa::ControllerTransaction busy("SampleBtn");
    if (!busy.started()) {
        pendingAction_ = SampleChangeAction;
        return;
    }
    RefreshTimer->stop();
    // The tab has already changed but the holder has not moved, so its position tells which sample
    // is being left.
    const int under = sampleUnderHolder();
    TSampleInfo& old = *samples_[static_cast<size_t>(under - 1)];
    SwitchLamp(old.Lamp, false);
    // The window still shows the old sample's settings: they are applied
    // and kept before the new sample is filled in.
    const int target = CurrentSample();
    // ApplySettings works on current(), which follows the tab. The old tab is therefore selected
    // again for the applying, and it stays selected if the applying fails.
    filling_ = true;
    TabControlSamples->setCurrentIndex(under - 1);
    filling_ = false;
    if (!ApplySettings())
        return;
    StoreSampleSettings(old);
    filling_ = true;
    TabControlSamples->setCurrentIndex(target - 1);
    filling_ = false;
    SelectSample(target);
    if (closing())
        return;
    // SelectSample leaves the new sample's lamp off.
    SwitchLamp(current().Lamp, true);
    UpdateRates(true);
    pendingAction_ = NoAction;
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::cbExLampsChange()
{
    SelectLamp(cbExLamps->currentIndex());
}

// index is a row of the lamp list, not a port. The order protects the change: old lamp off,
// excitation slit to 0.1, mirrors to the new port, new lamp on. The first step that fails ends the
// chain.
void TSignalRate::SelectLamp(int index)
{
    if (filling_ || index < 0 || closing())
        return;
    if (vexa::ControllerBusy("LampClick")) {
        // replay knows three lamp codes, so higher rows share the last one. Nothing is lost, as
        // the replay reads the row from the list again.
        pendingAction_ = LampAction0 + std::min(index, 2);
        return;
    }
    controller().VorbSetBusy("LampClick");
    EnableControls(false);
    RefreshTimer->stop();
    vexa::DeviceSet& d = devices();
    TSampleInfo& s = current();
    const char* failed = nullptr;
    if (SwitchLamp(s.Lamp, false) != 0) {
        failed = "Error occurred while switching lamp off";
    } else if (arm(0).Slit->Present && arm(0).Slit->MoveTo(0.1f) != 0) {
        failed = "Error occurred while moving slits";
    } else {
        // The slit was moved for the change, so the field is brought up to date with it.
        if (arm(0).Slit->Present)
            arms_[0].SlitSize->SetValue(arm(0).Slit->Bandpass);
        // Kept before ConfigureForLamp changes the limits of the field.
        s.IrisSetting = IrisSizeEdit->GetValueInt();
        // The item carries its port.
        s.LampIndex = cbExLamps->itemData(index).toInt();
        s.Lamp = &d.Ports->GetLamp(s.LampIndex);
        if (s.Lamp->SelectPort(*arm(0).Mirrors) != 0) {
            failed = "Error occurred while changing lamp";
        } else {
            ConfigureForLamp(s.Lamp);
            IrisSizeEdit->SetValue(s.IrisSetting);
            d.Iris->MoveTo(static_cast<float>(s.IrisSetting));
            if (SwitchLamp(s.Lamp, true) != 0)
                failed = "Error occurred while switching lamp on";
        }
    }
    // failed is both flag and message. The controller is released before ShowError, which drives
    // devices again while closing.
    if (failed) {
        controller().VorbClearBusy("LampClick");
        RefreshTimer->start();
        ShowError(failed);
        return;
    }
    UpdateRates(true);
    EnableControls(true);
    controller().VorbClearBusy("LampClick");
    pendingAction_ = NoAction;
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::cbEm1DetectorChange()
{
    const QComboBox* list = arms_[1].Detector;
    if (list->currentIndex() >= 0)
        SelectDetector(1, arm(1).Detectors[list->currentData().toUInt()].get());
}

void TSignalRate::cbEm2DetectorChange()
{
    const QComboBox* list = arms_[2].Detector;
    if (list->currentIndex() >= 0)
        SelectDetector(2, arm(2).Detectors[list->currentData().toUInt()].get());
}

void TSignalRate::SelectDetector(int a, const TMuxDetector* detector)
{
    if (closing() || !detector)
        return;
    // Noted before the busy test and cleared only on success. If the controller is busy, the
    // request is already in place for the timer to replay.
    pendingAction_ = a == 1 ? Em1DetectorAction : Em2DetectorAction;
    if (vexa::ControllerBusy("DetectorEvent")) {
        RefreshTimer->start();
        return;
    }
    controller().VorbSetBusy("DetectorEvent");
    RefreshTimer->stop();
    TArmDevice& ad = arm(a);
    bool ok = true;
    // The mirrors are moved only when they stand at another port.
    if (detector->Port != ad.Mirrors->ReadPort())
        ok = detector->SelectPort(*ad.Mirrors) == 0;
    if (ok) {
        TWaveArmSettings& w = armSettings(current(), a);
        // Samples store the detector's slot, which is found here by comparing pointers, as the
        // caller passes only the detector.
        for (size_t i = 0; i < 3; ++i)
            if (ad.Detectors[i].get() == detector)
                w.DetIndex = static_cast<uint16_t>(i);
        w.DetName = detector->Name;
        if (ad.Slit->Present)
            arms_[static_cast<size_t>(a)].SlitSize->SetValue(ad.Slit->Bandpass);
        pendingAction_ = NoAction;
    }
    controller().VorbClearBusy("DetectorEvent");
    if (!ok) {
        ShowError("Error occurred while selecting port");
        return;
    }
    RefreshTimer->start();
}

void TSignalRate::PolInChange(int a)
{
    if (filling_ || closing())
        return;
    polariserNow(a, "CheckPolIn", PolInAction0 + 2 * a);
}

// Opening the list counts only with the polariser in the beam; otherwise a chosen angle moves
// nothing.
void TSignalRate::PolAngleDropDown(int a)
{
    if (arms_[static_cast<size_t>(a)].PolIn->isChecked())
        angleListOpened_ = true;
}

void TSignalRate::PolAngleChange(int a)
{
    // An editable combo box also emits activated when Enter is pressed on typed text. Without the
    // opened-list flag, typed angles would be applied before Apply is used.
    if (filling_ || !angleListOpened_ || closing())
        return;
    polariserNow(a, "ComboPolAngle", PolAngleAction0 + 2 * a);
}

// Moves one polariser at once, with the lamp off during the move. tag names the claim on the
// controller, and action is the code left for replay if that claim has to wait.
void TSignalRate::polariserNow(int a, const char* tag, int action)
{
    if (!PolariserAnglesTyped())
        return;
    if (vexa::ControllerBusy(tag)) {
        pendingAction_ = action;
        return;
    }
    // Cleared only once the controller is free: a postponed angle change comes back through
    // PolAngleChange, which needs the flag still set.
    angleListOpened_ = false;
    controller().VorbSetBusy(tag);
    RefreshTimer->stop();
    EnableControls(false);
    TSampleInfo& s = current();
    ArmControls& c = arms_[static_cast<size_t>(a)];
    // If the lamp cannot be switched off, the polariser is not moved.
    bool ok = SwitchLamp(s.Lamp, false) == 0;
    ok = ok && ApplyPolariser(*arm(a).Polariser, *c.PolIn, *c.Angle) == 0;
    ok = ok && SwitchLamp(s.Lamp, true) == 0;
    EnableControls(true);
    if (!ok) {
        // A polariser that fails closes the window without a message.
        controller().VorbClearBusy(tag);
        done(2);
        return;
    }
    UpdateRates(true);
    controller().VorbClearBusy(tag);
    pendingAction_ = NoAction;
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::WaveChange(int a)
{
    RefreshTimer->stop();
    ArmControls& c = arms_[static_cast<size_t>(a)];
    if (!filling_ && controller().VorbWaitUntilFree(vexa::applicationHandle(), "WaveChange") != 0) {
        // The controller did not come free, so the step is marked to be taken back and the field
        // does not show a wavelength that was never sent.
        c.Wave->UndoStep = true;
        vexa::ui().beep(vexa::BeepType::Exclamation);
    } else if (!filling_) {
        controller().VorbSetBusy("WaveChange");
        const int32_t r = MoveMono(*arm(a).Mono, *c.Wave);
        // Released before the result is looked at, so that the error path and its closing steps
        // find the controller free.
        controller().VorbClearBusy("WaveChange");
        if (r != 0) {
            ShowError("Monochromator error");
            return;
        }
        UpdateRates(false);
    }
    if (!filling_ && !closing())
        RefreshTimer->start();
}

void TSignalRate::SlitChange(int a)
{
    ArmControls& c = arms_[static_cast<size_t>(a)];
    const TSlitDevice& slit = *arm(a).Slit;
    // Rounds to whole slit steps: with 0.04 per step, 1.51 is 37.75 steps, rounded to 38, and
    // becomes 1.52. The test avoids a division by zero.
    if (slit.BandpassPerStep > 0)
        c.SlitSize->SetValue(slit.BandpassPerStep * std::nearbyint(c.SlitSize->GetValue() / slit.BandpassPerStep));
    RefreshTimer->stop();
    if (!filling_ && controller().VorbWaitUntilFree(vexa::applicationHandle(), "SlitChange") != 0) {
        c.SlitSize->UndoStep = true;
        vexa::ui().beep(vexa::BeepType::Exclamation);
    } else if (!filling_) {
        controller().VorbSetBusy("SlitChange");
        const int32_t r = arm(a).Slit->SetBandpass(static_cast<float>(c.SlitSize->GetValue()));
        controller().VorbClearBusy("SlitChange");
        // SetBandpass can return 0 and still leave an error in LastError, so both are checked, as
        // in ApplySettings.
        if (r != 0 || slit.LastError != 0) {
            ShowError("Controlled Slits error");
            return;
        }
        UpdateRates(false);
    }
    if (!filling_ && !closing())
        RefreshTimer->start();
}

// A change acts at once and is kept in the sample without waiting for Apply. If the controller
// does not come free, the step is marked to be taken back, here without a beep.
void TSignalRate::IrisSizeEditChange()
{
    RefreshTimer->stop();
    if (controller().VorbWaitUntilFree(vexa::applicationHandle(), "IrisChange") != 0) {
        IrisSizeEdit->UndoStep = true;
    } else {
        controller().VorbSetBusy("IrisChange");
        const int value = IrisSizeEdit->GetValueInt();
        devices().Iris->MoveTo(static_cast<float>(value));
        current().IrisSetting = value;
        UpdateRates(false);
        controller().VorbClearBusy("IrisChange");
    }
    if (!closing())
        RefreshTimer->start();
}

// Reached from the box, from replay and from ConfigureForLamp. The row follows the box at once
// even when the controller is busy; only the reading is postponed.
void TSignalRate::DisplayQcClick()
{
    if (!ready_ || closing())
        return;
    if (DisplayQc->isChecked()) {
        ShowRefRow();
        arm(0).ShowCountPanel();
    } else {
        HideRefRow();
    }
    if (vexa::ControllerBusy("DisplayQC")) {
        pendingAction_ = DisplayQcAction;
        return;
    }
    controller().VorbSetBusy("DisplayQC");
    RefreshTimer->stop();
    UpdateRates(true);
    controller().VorbClearBusy("DisplayQC");
    pendingAction_ = NoAction;
    if (!closing())
        RefreshTimer->start();
}

void TSignalRate::keyPressEvent(QKeyEvent* e)
{
    // The modifiers must match exactly, so the same keys with Shift added go to QDialog. The
    // combination is consumed even when no import function is set.
    if (e->key() == Qt::Key_O && e->modifiers() == (Qt::ControlModifier | Qt::AltModifier)) {
        if (ImportFromOscilloscope)
            ImportFromOscilloscope();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Every widget of a row has to be listed here, since showRow hides and layoutRates moves only what
// this returns.
std::array<QWidget*, 6> TSignalRate::RateRowControls::widgets() const
{
    return {Min, Name, Rate, Cps, Max, Gauge};
}
