/*
 * Lets the operator set up and switch the nanosecond flash lamp while its measured EHT, frequency
 * and pressure are shown. ApplyLampSettings copies the edits into the shared lamp object and sends
 * them, and ShowLampStatus reads the result back. One timer serves two purposes, told apart by
 * ramping_: a status reading every second, or a ramp step every 200 ms. It keeps running only
 * while the controller answers. An Apply or on/off click that finds the controller taken is kept
 * in pendingAction_ and replayed by a later status tick. Closing stores the set-up in the
 * registry.
 */
#include "hardware/TnFLampSetupDlg.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "hardware/HardwareKeys.h"
#include "hardware/LampPictures.h"
#include "hardware/LampSetupRules.h"
#include "hardware/RateBindings.h"
#include "hardware/StatusDisplay.h"
#include "platform/InstrumentWait.h"
#include "platform/StorableText.h"
#include "platform/TRegIniQAZ.h"
#include "hardware/TnFLamp.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

using vexa::controller;

namespace {

constexpr int StatusIntervalMs = 1000;
constexpr int RampIntervalMs = 200;
constexpr const char* EHTErrorText = "Error setting nanosecond flash-lamp EHT voltage";
constexpr const char* FrequencyErrorText = "Error setting nanosecond flash-lamp frequency";
constexpr const char* PortErrorText = "Error occurred while changing lamp";

std::string nsLampKey()
{
    return std::string(vexa::HardwareRootKey) + "\\Lamps\\ns";
}

using vexa::named;

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

QProgressBar* gauge(QWidget* parent, const char* name, int maximum)
{
    auto* g = named(new QProgressBar(parent), name);
    g->setRange(0, maximum);
    g->setValue(0);
    g->setTextVisible(false);
    return g;
}

// QProgressBar ignores a value outside its range, which would leave the previous bar standing.
// Clamping pins the bar at its end instead: 10.5 kV gives 1050 and is shown as 1000.
void setProgress(QProgressBar* g, double v)
{
    g->setValue(std::clamp(static_cast<int>(std::lround(v)), g->minimum(), g->maximum()));
}

} // namespace

TnFLampSetupDlg::TnFLampSetupDlg(QWidget* owner, TnFLamp& lamp) : QDialog(owner), lamp_(lamp)
{
    setObjectName("nFLampSetupDlg");
    // Creates the widgets that everything below fills in, so it must run first.
    build();

    // Only DoRamp is read here; the other values come from the lamp object, which was loaded from
    // its own key.
    TRegIniQAZ key(vexa::Hive::LocalMachine, nsLampKey());
    CheckBoxAutoRamp->setChecked(key.ReadBool("", "DoRamp", true));
    if (!CheckBoxAutoRamp->isChecked())
        manualFrequency_ = lamp_.Frequency;
    FloSpFreq->SetText(QString::asprintf("%.3f", lamp_.Frequency));
    FlospeditEHT->SetValue(lamp_.EHT);
    FlospeditGap->SetValue(lamp_.Gap);
    ComboBoxGas->setCurrentText(QString::fromLatin1(lamp_.Gas.c_str()));
    // A provisional state: FormShow replaces it with the lamp's real one when the dialog is first
    // shown.
    ShowOnState(false);

    bindings_ = std::make_unique<vexa::RateBindings>(vexa::applicationHandle());
}

TnFLampSetupDlg::~TnFLampSetupDlg()
{
    // The override cursor belongs to the whole application, so a dialog destroyed in mid-ramp must
    // take back the one it pushed, or the wait cursor would stay.
    RefreshTimer->stop();
    if (ramping_)
        QApplication::restoreOverrideCursor();
}

void TnFLampSetupDlg::build()
{
    setWindowTitle("nF Lamp");

    auto* measured = named(new QGroupBox("Measured Parameters", this), "SigRateGroup");
    auto* mg = new QGridLayout(measured);
    // Builds one grid line: caption, value, unit, lower bound, bar, upper bound. The names are
    // ordered caption, value, unit, lower bound, upper bound, bar, and the texts follow the same
    // order without the bar. The three references hand the created widgets back to the caller.
    auto row = [&](int r, std::array<const char*, 6> names, std::array<const char*, 5> texts, int maximum,
                   QLabel*& value, QLabel*& maxLabel, QProgressBar*& g) {
        mg->addWidget(label(measured, names[0], texts[0]), r, 0);
        value = label(measured, names[1], texts[1]);
        mg->addWidget(value, r, 1);
        mg->addWidget(label(measured, names[2], texts[2]), r, 2);
        mg->addWidget(label(measured, names[3], texts[3]), r, 3);
        g = gauge(measured, names[5], maximum);
        mg->addWidget(g, r, 4);
        maxLabel = label(measured, names[4], texts[4]);
        mg->addWidget(maxLabel, r, 5);
    };
    QLabel* ehtMax = nullptr;
    QLabel* pressMax = nullptr;
    // Bars count in fractions of the shown unit: 1000 steps for 10 kV is 0.01 kV a step, and 2000
    // for 2 bar is 0.001 bar. The frequency bar's maximum is only a start value, as ShowLampStatus
    // rescales it along with its label, which is why that upper label alone is kept as a member.
    row(0, {"EHTLabel", "EHTValue", "KVUnits", "QcMinLbl", "EHTMaxLbl", "EHTGauge"},
        {"EHT", "0", "(kV)", "0", "10"}, 1000, EHTValue, ehtMax, EHTGauge);
    row(1, {"FreqLabel", "FreqValue", "khzLabel", "Em1MinLbl", "FreqMaxLbl", "FreqGauge"},
        {"Frequency", "0", "(kHz)", "0", "10"}, 1000, FreqValue, FreqMaxLbl, FreqGauge);
    row(2, {"PresLabel", "PressValue", "BarLabel", "Label1", "pressMaxLbl", "PressGauge"},
        {"Pressure", "0", "(bar)", "0", "2"}, 2000, PressValue, pressMax, PressGauge);

    SetupGroup = named(new QGroupBox("Set Up", this), "SetupGroup");
    auto* sg = new QGridLayout(SetupGroup);
    FlospeditEHT = named(new TFloSpEdit(SetupGroup), "FlospeditEHT");
    FlospeditEHT->SetMinValue(1.0);
    FlospeditEHT->SetMaxValue(10.0);
    FlospeditEHT->SetIncrement(0.1);
    FlospeditEHT->SetDecPlaces(2);
    FlospeditEHT->SetValue(6.80);
    FlospeditEHT->FieldName = QStringLiteral("EHT (kV)");
    sg->addWidget(label(SetupGroup, "EHTEditLabel", "EHT:"), 0, 0);
    sg->addWidget(FlospeditEHT, 0, 1);
    sg->addWidget(label(SetupGroup, "Label2", "kV"), 0, 2);
    FloSpFreq = named(new TFloSpEdit(SetupGroup), "FloSpFreq");
    // The lamp's range: a frequency beyond it is refused, not clamped.
    FloSpFreq->SetMinValue(vexa::NsLampMinKHz);
    FloSpFreq->SetMaxValue(vexa::NsLampMaxKHz);
    FloSpFreq->SetIncrement(1.0);
    FloSpFreq->SetDecPlaces(3);
    FloSpFreq->SetValue(5.0);
    // A frequency beyond the lamp's, or a text that is none, is told, not
    // only beeped: the edit keeps the typing for the operator to mend.
    FloSpFreq->FieldName = QStringLiteral("Frequency (kHz)");
    sg->addWidget(label(SetupGroup, "FreqEditLabel", "Frequency:"), 1, 0);
    sg->addWidget(FloSpFreq, 1, 1);
    sg->addWidget(label(SetupGroup, "Label3", "kHz"), 1, 2);
    ComboBoxFreq = named(new QComboBox(SetupGroup), "ComboBoxFreq");
    ComboBoxFreq->addItems({"5.000", "6.000", "7.000", "8.000", "9.000", "10.000", "40.000"});
    ComboBoxFreq->hide();
    SpeedButtonOnOff = named(new QToolButton(SetupGroup), "SpeedButtonOnOff");
    SpeedButtonOnOff->setCheckable(true);
    SpeedButtonOnOff->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    sg->addWidget(SpeedButtonOnOff, 0, 3, 2, 1);
    CheckBoxAutoRamp = named(new QCheckBox("Auto Start", SetupGroup), "CheckBoxAutoRamp");
    CheckBoxAutoRamp->setChecked(true);
    sg->addWidget(CheckBoxAutoRamp, 2, 3);

    GroupBox1 = named(new QGroupBox("Stored Parameters", this), "GroupBox1");
    auto* stored = new QGridLayout(GroupBox1);
    ComboBoxGas = named(new QComboBox(GroupBox1), "ComboBoxGas");
    ComboBoxGas->setEditable(true);
    ComboBoxGas->addItems({"Hydrogen", "Nitrogen"});
    stored->addWidget(label(GroupBox1, "GasEditLabel", "Gas:"), 0, 0);
    stored->addWidget(ComboBoxGas, 0, 1);
    FlospeditGap = named(new TFloSpEdit(GroupBox1), "FlospeditGap");
    FlospeditGap->SetMaxValue(100.0);
    FlospeditGap->SetIncrement(0.1);
    FlospeditGap->SetValue(1.0);
    FlospeditGap->FieldName = QStringLiteral("Gap (mm)");
    stored->addWidget(label(GroupBox1, "GapEditLabel", "Gap:"), 1, 0);
    stored->addWidget(FlospeditGap, 1, 1);
    stored->addWidget(label(GroupBox1, "Label6", "mm"), 1, 2);

    ApplyBtn = named(new QPushButton("Apply", this), "ApplyBtn");
    ApplyBtn->setDefault(true);
    CloseBtn = named(new QPushButton("Close", this), "CloseBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(measured);
    layout->addWidget(SetupGroup);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    RefreshTimer = named(new QTimer(this), "RefreshTimer");
    RefreshTimer->setInterval(StatusIntervalMs);

    connect(RefreshTimer, &QTimer::timeout, this, [this] { UpdatenFLampData(); });
    // As the default button, Apply is also reached by the Enter key. The settings are applied only
    // when TakeFocusFromTyping answers true.
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        if (vexa::TakeFocusFromTyping(ApplyBtn))
            ApplyBtnClick();
    });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    connect(SpeedButtonOnOff, &QToolButton::clicked, this, [this] { BitBtnOnOffClick(); });
    connect(CheckBoxAutoRamp, &QCheckBox::clicked, this, [this] { CheckBoxAutoRampClick(); });
    connect(ComboBoxFreq, &QComboBox::activated, this, [this] { ComboBoxFreqChange(); });
    // The edit handlers are attached after the defaults above are set, so setting those defaults
    // cannot send anything to the controller.
    FlospeditEHT->OnChange = [this](TFloSpEdit*) { FlospeditEHTChange(); };
    FloSpFreq->OnChange = [this](TFloSpEdit*) { ComboBoxFreqChange(); };
}

void TnFLampSetupDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Qt sends a show event each time the dialog is shown again, for instance after being
    // minimised. FormShow sends settings to the controller, so it must run for the first one only.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TnFLampSetupDlg::keyPressEvent(QKeyEvent* e)
{
    // Escape is the Close button's key: it applies and stores like a click.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Escape would reject the dialog without passing through
        // CloseBtnClick, and the set-up would not be stored.
        CloseBtn->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TnFLampSetupDlg::FormShow()
{
    // The opening is one operation: a failing controller is told once, and
    // the dialog opens with the set-up as it is known.
    vexa::InstrumentFaultScope faults;
    const char* failed = nullptr;
    // The port is faced only for a lamp that is on. With the lamp off the settings are still sent,
    // but ApplyFrequency then sends 0, so opening the dialog does not start the flashing.
    int r = lamp_.IsOn() ? FaceLamp(failed) : 0;
    if (r == 0)
        r = ApplyLampSettings(failed);
    ShowOnState(lamp_.IsOn());
    CloseBtn->setFocus();
    pendingAction_ = None;
    if (r != 0) {
        FreqValue->setText("Error");
        // Leaves the timer stopped, so a controller that failed at opening is not polled until a
        // later command succeeds.
        noteTransaction(false);
        ShowHardwareError(failed);
        return;
    }
    noteTransaction(ShowLampStatus());
}

int TnFLampSetupDlg::FaceLamp(const char*& failedText)
{
    const int r = lamp_.FaceOwnPort();
    failedText = r != 0 ? PortErrorText : nullptr;
    return r;
}

// Sends the voltage, then the frequency, and answers the first non-zero result. failedText is set
// exactly when the answer is not 0, and callers use it to decide whether to show a message. All
// four values are copied into the lamp object before the early return, so it holds the dialog's
// set-up even after a refused voltage. Gas and gap are only kept, not sent.
int TnFLampSetupDlg::ApplyLampSettings(const char*& failedText)
{
    lamp_.EHT = static_cast<float>(FlospeditEHT->GetValue());
    const int r = lamp_.SetEHT();
    failedText = r != 0 ? EHTErrorText : nullptr;
    lamp_.Frequency = static_cast<float>(ClampedFrequency());
    lamp_.Gas = GasText();
    lamp_.Gap = static_cast<float>(FlospeditGap->GetValue());
    // A controller that failed the voltage is not asked for the frequency
    // as well: one failure, one wait, one message.
    if (r != 0)
        return r;
    const int f = lamp_.ApplyFrequency();
    if (f != 0)
        failedText = FrequencyErrorText;
    return f;
}

// Writes the limited value back to the edit, so the operator sees the frequency that is really
// used, always with three decimals: 5 becomes 5.000.
double TnFLampSetupDlg::ClampedFrequency()
{
    const double f = vexa::ClampNsLampFrequencyKHz(FloSpFreq->GetValue());
    FloSpFreq->SetText(QString::asprintf("%.3f", f));
    return f;
}

// Answers false when the lamp or the rate could not be read. The frequency then shows "Error",
// while the other labels and bars keep their last readings.
bool TnFLampSetupDlg::ShowLampStatus()
{
    if (lamp_.ReadStatus() != 0) {
        FreqValue->setText("Error");
        return false;
    }
    EHTValue->setText(QString::asprintf("%.2f", lamp_.EHTRead));
    // Scaled to the bar's steps: 6.8 kV gives 680 of 1000.
    setProgress(EHTGauge, lamp_.EHTRead * 100.0);
    double rateHz = lamp_.SignalRate;
    if (rateHz >= 0) {
        // The scale must be set before the value, because setProgress clamps to the bar's current
        // maximum.
        const vexa::FlashRateScale s = vexa::FlashRateScaleFor(rateHz);
        FreqMaxLbl->setText(QString::fromStdString(s.label));
        FreqGauge->setMaximum(s.maximumHz);
        setProgress(FreqGauge, rateHz);
    } else {
        // A negative rate is shown as 0.000, and the bar and its scale stay as they were.
        rateHz = 0;
    }
    FreqValue->setText(QString::asprintf("%.3f", rateHz / 1000.0));
    PressValue->setText(QString::asprintf("%.2f", lamp_.Pressure));
    setProgress(PressGauge, lamp_.Pressure * 1000.0);
    return true;
}

// Records the outcome of an exchange and lets it decide about polling. After a failure the timer
// stays off, so a dead controller is not asked again every second; the next successful command
// starts it again.
void TnFLampSetupDlg::noteTransaction(bool ok)
{
    controllerFailed_ = !ok;
    if (ok)
        RefreshTimer->start();
    else
        RefreshTimer->stop();
}

void TnFLampSetupDlg::ShowOnState(bool on)
{
    SpeedButtonOnOff->setIcon(vexa::LampGlyph(on));
    SpeedButtonOnOff->setText(on ? "Switch Lamp Off" : "Switch Lamp On");
    // A checkable button flips itself when clicked, so its state is forced back to the lamp's.
    // setChecked does not emit clicked, so this cannot run the on/off handler again.
    SpeedButtonOnOff->setChecked(on);
    // The start mode can only be changed while the lamp is off.
    CheckBoxAutoRamp->setEnabled(!on);
}

void TnFLampSetupDlg::EnableSetup(bool on)
{
    // The on/off button sits inside this group, so during a ramp the lamp cannot be switched;
    // Apply and Close remain usable.
    SetupGroup->setEnabled(on);
    GroupBox1->setEnabled(on);
}

void TnFLampSetupDlg::ShowHardwareError(const char* text)
{
    // The controller's own report has named the command that failed.
    if (vexa::InstrumentFaultScope::faultShown())
        return;
    vexa::ui().messageBox({QString::fromLatin1(text), "Hardware error detected", vexa::MsgIcon::Error});
}

// Toggles the lamp. The on flag is flipped before anything is sent, because ApplyFrequency looks
// at it to choose between the frequency and 0, and it is put back if the controller refuses.
void TnFLampSetupDlg::BitBtnOnOffClick()
{
    vexa::InstrumentFaultScope faults;
    const char* failed = nullptr;
    bool startRamp = false;
    bool statusRead = false;
    {
        // The inner block ends the transaction before any message box opens.
        vexa::ControllerTransaction busy("BitBtnOnOff");
        if (!busy.started()) {
            pendingAction_ = OnOffAction;
            // The button shows the lamp, not the click that was deferred.
            ShowOnState(lamp_.IsOn());
            return;
        }
        RefreshTimer->stop();
        const bool wasOn = lamp_.IsOn();
        lamp_.SetOn(!wasOn);
        ShowOnState(lamp_.IsOn());
        if (lamp_.IsOn())
            FloSpFreq->setFocus();
        // An automatic start begins at 1 kHz: the lamp never sees the target
        // frequency before the ramp has reached it.
        const double target = FloSpFreq->GetValue();
        startRamp = lamp_.IsOn() && CheckBoxAutoRamp->isChecked();
        if (startRamp) {
            // The ramp is worked out from the target before the edit is overwritten.
            // ApplyLampSettings takes its frequency from the edit, so setting 1.0 there makes 1
            // kHz the first frequency sent: with a target of 8 the lamp starts at 1 and the timer
            // steps do the rest.
            rampFrequencies_ = vexa::NsLampRampKHz(target);
            FloSpFreq->SetValue(1.0);
        }
        // Sending the frequency (0 when off) is what starts or stops the
        // flashing; a refusal leaves the lamp as it was.
        if ((lamp_.IsOn() && FaceLamp(failed) != 0) || ApplyLampSettings(failed) != 0) {
            lamp_.SetOn(wasOn);
            ShowOnState(wasOn);
            if (startRamp)
                FloSpFreq->SetValue(target);
            startRamp = false;
        } else {
            statusRead = ShowLampStatus();
        }
    }
    // A refused command gets a message; a failed reading after accepted settings shows only
    // "Error" in the frequency field. Both stop the polling, and neither starts the ramp.
    if (failed) {
        noteTransaction(false);
        ShowHardwareError(failed);
        return;
    }
    if (!statusRead) {
        noteTransaction(false);
        return;
    }
    controllerFailed_ = false;
    if (startRamp) {
        EnableSetup(false);
        ramping_ = true;
        // Counts from 1, so RampStep subtracts 1 to index the list.
        rampIndex_ = 1;
        RefreshTimer->setInterval(RampIntervalMs);
        // Paired with the restore in endRamp, or in the destructor if the dialog goes first.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    RefreshTimer->start();
}

// Ends the ramp after its last step or after a failure. controllerFailed_ must be up to date
// before the call, since it decides whether the one-second polling resumes.
void TnFLampSetupDlg::endRamp()
{
    RefreshTimer->stop();
    ramping_ = false;
    rampIndex_ = 1;
    QApplication::restoreOverrideCursor();
    RefreshTimer->setInterval(StatusIntervalMs);
    if (!controllerFailed_)
        RefreshTimer->start();
    EnableSetup(true);
}

void TnFLampSetupDlg::RampStep()
{
    // Stopped for the length of the step, so no further tick can arrive while the controller is
    // being waited for.
    RefreshTimer->stop();
    // The end is noticed one tick after the last step: with three frequencies, ticks one to three
    // send them and the fourth ends the ramp.
    if (rampIndex_ > static_cast<int>(rampFrequencies_.size())) {
        endRamp();
        return;
    }
    // The step goes through the edit, where ApplyLampSettings picks it up, so the operator can
    // watch the frequency climb.
    FloSpFreq->SetValue(rampFrequencies_[static_cast<size_t>(rampIndex_ - 1)]);
    ++rampIndex_;
    vexa::InstrumentFaultScope faults;
    const char* failed = nullptr;
    controller().VorbSetBusy("BitBtnAutoRamp");
    const int r = ApplyLampSettings(failed);
    const bool statusRead = r == 0 && ShowLampStatus();
    controller().VorbClearBusy("BitBtnAutoRamp");
    // Covers a refused setting and a failed reading alike; only the refusal has a text to show.
    // The ramp is given up rather than the step repeated.
    if (!statusRead) {
        controllerFailed_ = true;
        endRamp();
        if (failed)
            ShowHardwareError(failed);
        return;
    }
    RefreshTimer->start();
}

void TnFLampSetupDlg::UpdatenFLampData()
{
    if (ramping_) {
        RampStep();
        return;
    }
    // The timer is left running, so a skipped tick is simply tried again at the next interval and
    // a pending command keeps waiting.
    if (vexa::ControllerBusy("UpdateNFLampData"))
        return;
    controller().VorbSetBusy("UpdateNFLampData");
    RefreshTimer->stop();
    {
        vexa::InstrumentFaultScope faults;
        controllerFailed_ = !ShowLampStatus();
    }
    // Must come before the replay below, or the replayed command would find the controller held by
    // this very tick.
    controller().VorbClearBusy("UpdateNFLampData");
    // A replayed command that finds the controller taken again stays
    // pending for the next tick.
    const int action = pendingAction_;
    // Cleared before the dispatch, so that a handler which defers itself again is not wiped out
    // afterwards. There is room for one command only: a later click replaces an earlier one.
    pendingAction_ = None;
    switch (action) {
    case ApplyAction: ApplyBtnClick(); break;
    case EHTStepAction: FlospeditEHTChange(); break;
    case FreqStepAction: ComboBoxFreqChange(); break;
    case OnOffAction: BitBtnOnOffClick(); break;
    case CloseAction: CloseBtnClick(); break;
    default: break;
    }
    // The replayed command may have closed the dialog, started a ramp with its own timing, or
    // failed; in none of these cases should the polling be started here.
    if (isVisible() && !ramping_ && !controllerFailed_)
        RefreshTimer->start();
}

// Common part of the EHT and frequency edits. Unlike the buttons it waits for the controller
// instead of deferring, and it sends only the value that changed. If the wait does not answer 0,
// nothing is sent and polling goes on as before.
void TnFLampSetupDlg::stepHandler(const char* tag, bool frequency)
{
    vexa::InstrumentFaultScope faults;
    RefreshTimer->stop();
    if (controller().VorbWaitUntilFree(vexa::applicationHandle(), tag) == 0) {
        controller().VorbSetBusy(tag);
        int r = 0;
        // With the lamp off nothing is sent and only the status is read; ApplyLampSettings picks
        // the edit up when the lamp is switched on.
        if (lamp_.IsOn()) {
            if (frequency) {
                lamp_.Frequency = static_cast<float>(ClampedFrequency());
                r = lamp_.ApplyFrequency();
            } else {
                lamp_.EHT = static_cast<float>(FlospeditEHT->GetValue());
                r = lamp_.SetEHT();
            }
        }
        const bool statusRead = r == 0 && ShowLampStatus();
        controller().VorbClearBusy(tag);
        noteTransaction(statusRead);
        if (r != 0)
            ShowHardwareError(frequency ? FrequencyErrorText : EHTErrorText);
        return;
    }
    if (!controllerFailed_)
        RefreshTimer->start();
}

void TnFLampSetupDlg::FlospeditEHTChange()
{
    stepHandler("EHTChange", false);
}

void TnFLampSetupDlg::ComboBoxFreqChange()
{
    stepHandler("FreqChange", true);
}

// Swaps the edit between the target and the 1 kHz start while the lamp is off. With 8.000 in the
// edit, clearing the box keeps 8 in manualFrequency_ and shows 1; ticking it again brings 8 back.
// When the lamp is on the edit is left alone.
void TnFLampSetupDlg::CheckBoxAutoRampClick()
{
    if (!CheckBoxAutoRamp->isChecked())
        manualFrequency_ = FloSpFreq->GetValue();
    if (!lamp_.IsOn())
        FloSpFreq->SetValue(CheckBoxAutoRamp->isChecked() ? manualFrequency_ : 1.0);
}

bool TnFLampSetupDlg::GasStorable()
{
    const QString refused = vexa::unstorableCharacters(ComboBoxGas->currentText());
    if (refused.isEmpty())
        return true;
    vexa::ui().messageBox({vexa::unstorableTextMessage(QStringLiteral("Gas"), refused), windowTitle(),
                           vexa::MsgIcon::Warning});
    ComboBoxGas->setFocus();
    return false;
}

std::string TnFLampSetupDlg::GasText() const
{
    // The lamp and the registry keep Latin-1: a gas typed beyond it (Apply
    // and Close refuse it) leaves the stored one as it was.
    const QString gas = ComboBoxGas->currentText();
    // Needed because opening, switching and ramp steps apply the settings without asking
    // GasStorable first.
    return vexa::unstorableCharacters(gas).isEmpty() ? gas.toLatin1().toStdString() : lamp_.Gas;
}

void TnFLampSetupDlg::ApplyBtnClick()
{
    // Asked before the controller is taken, so the warning does not hold it up while it waits for
    // the operator.
    if (!GasStorable())
        return;
    vexa::InstrumentFaultScope faults;
    const char* failed = nullptr;
    {
        vexa::ControllerTransaction busy("ApplyBtn");
        if (!busy.started()) {
            pendingAction_ = ApplyAction;
            return;
        }
        RefreshTimer->stop();
        // Disabled while the controller works, so a second click cannot start another Apply inside
        // this one.
        ApplyBtn->setEnabled(false);
        const bool applied = ApplyLampSettings(failed) == 0;
        ApplyBtn->setEnabled(true);
        // A refused setting skips the reading and counts as a failure, which leaves the polling
        // stopped.
        noteTransaction(applied && ShowLampStatus());
    }
    CloseBtn->setFocus();
    if (failed)
        ShowHardwareError(failed);
}

void TnFLampSetupDlg::StoreSettings()
{
    // The target frequency, never a ramp step or the 1 kHz start.
    double frequency = manualFrequency_;
    // During a ramp the edit holds the current step, so the last entry of the ramp list is taken
    // instead.
    if (CheckBoxAutoRamp->isChecked())
        frequency = ramping_ ? rampFrequencies_.back() : ClampedFrequency();
    try {
        TRegIniQAZ key(vexa::Hive::LocalMachine, nsLampKey());
        // Values come from the edits rather than the lamp object, which does not have them when
        // Close could not send the set-up. They are written one by one, so an exception leaves the
        // earlier ones stored; it is reported and the closing goes on.
        key.WriteFloat("", "EHT", FlospeditEHT->GetValue());
        key.WriteFloat("", "Frequency", frequency);
        key.WriteFloat("", "Gap", FlospeditGap->GetValue());
        key.WriteString("", "Gas", GasText());
        key.WriteBool("", "DoRamp", CheckBoxAutoRamp->isChecked());
    } catch (const std::exception&) {
        vexa::ui().messageBox({"Can not update nF lamp setup data in registry", "Error", vexa::MsgIcon::Error});
    }
}

// Applies, stores and closes. The result is 2 when the controller could not be taken, and 1
// otherwise, even if it refused a setting.
void TnFLampSetupDlg::CloseBtnClick()
{
    // The dialog stays open for the gas to be mended, as nothing of the
    // set-up is stored without it.
    if (!GasStorable())
        return;
    vexa::InstrumentFaultScope faults;
    const char* failed = nullptr;
    {
        vexa::ControllerTransaction busy("CloseBtn");
        // Not started again, as the dialog is closing. A running ramp ends here at its current
        // step, and the destructor restores the cursor.
        RefreshTimer->stop();
        // A controller that has just failed is not sent the set-up again
        // on the way out.
        if (busy.started() && !controllerFailed_)
            ApplyLampSettings(failed);
        // The operator's set-up is kept even when the controller could not
        // take it now; it goes to the lamp at its next start.
        StoreSettings();
        if (!busy.started()) {
            done(2);
            return;
        }
    }
    // Shown after the set-up has been stored and the transaction has ended, but before the dialog
    // closes.
    if (failed)
        ShowHardwareError(failed);
    done(1);
}
