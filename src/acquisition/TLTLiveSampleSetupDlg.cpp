/*
 * Runs the manual measurement window: edits of the current sample go to the hardware while Live is
 * on, and New or Add records one decay through the window's own card binding. Click handlers mark
 * the controller busy under a tag, stop the poll timer, act and release; a click that finds the
 * controller busy is kept as a single pending code, which the timer replays later. New first
 * applies the sample, which leaves its outcome in hardwareError_, and StartMeasurement goes on
 * only when that is zero. It then sets up the light path, hands card port, status window and this
 * window to a ManualDecayRun, and puts the window's card mode back afterwards. Closing is refused
 * while the card acquires or the controller is busy.
 */
#include "acquisition/TLTLiveSampleSetupDlg.h"

#include "acquisition/DecayAcquisition.h"
#include "acquisition/FormatText.h"
#include "acquisition/LifetimeCardPort.h"
#include "acquisition/LightPath.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/tStatusUpdate.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TLifetimeDLL.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "platform/InstrumentWait.h"
#include "platform/RunControls.h"
#include "platform/UiService.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Indexed by Arm, so the order must follow the enum's values. The names go into the combos' object
// names as well as into the operator's messages.
const char* const ArmNames[3] = {"Ex", "Em1", "Em2"};
// One busy tag per arm, in the same order as ArmNames. The begin and end calls of HardwareAction
// must be given the same entry.
const char* const PolTags[3] = {"ExPolAngleClick", "Em1PolAngleClick", "Em2PolAngleClick"};

// Null until the devices have been created, which lets the window open and be edited without
// hardware; the helpers below pass that null on.
vexa::DeviceSet* deviceSet()
{
    return vexa::devicesCreated() ? &vexa::devices() : nullptr;
}

// The index must be 0 to 2. Callers have to test the result, since it is null without a device set
// and also for an empty arm slot.
TArmDevice* arm(int index)
{
    vexa::DeviceSet* d = deviceSet();
    return d ? d->Arms[static_cast<size_t>(index)].get() : nullptr;
}

// One null result covers three cases: no device set, no iris object, and an iris that is not
// Present. Callers therefore need no further test before moving it.
TRangeDevice* irisDevice()
{
    vexa::DeviceSet* d = deviceSet();
    return d && d->Iris && d->Iris->Present ? d->Iris.get() : nullptr;
}

// An existing arm is taken to own a Polariser object; its Present flag tells whether there is one
// to move.
bool polariserPresent(int index)
{
    TArmDevice* a = arm(index);
    return a && a->Polariser->Present;
}

// Returns a reference into the sample, so writing through it changes the stored settings. An index
// other than 0 or 1 gives the Em2 settings.
TWaveArmSettings& armSettings(TFLSample& s, int index)
{
    return index == 0 ? *s.ExSettings : index == 1 ? *s.Em1Settings : *s.Em2Settings;
}

bool abortRequested()
{
    return vexa::statusDisplay().abortRequested();
}

} // namespace

// The order matters: the controls are built and connected first, then the card is bound, then
// ranges and positions are read from the devices, and only then is the sample loaded into the
// finished controls.
TLTLiveSampleSetupDlg::TLTLiveSampleSetupDlg(vexa::ManualWindowHost& host, QWidget* parent)
    : TLTSampleSetupDlg(parent), host_(host)
{
    setObjectName("LTLiveSampleSetupDlg");
    setWindowTitle("Manual measurement");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    ok_->hide();
    cancel_->hide();

    // Live controls on the arm pages: polariser angles and the iris.
    for (int a = 0; a < 3; ++a) {
        auto* combo = new QComboBox(arms_[a].page);
        combo->setObjectName(QString("cbSampleSetupLive%1PolAngle").arg(ArmNames[a]));
        combo->setEditable(true);
        combo->addItems({"0.0", "35.0", "55.0", "90.0"});
        combo->hide();
        // The cast relies on the base class having given each arm page a grid layout; row 3,
        // column 2 must be free there.
        static_cast<QGridLayout*>(arms_[a].page->layout())->addWidget(combo, 3, 2);
        polCombos_[static_cast<size_t>(a)] = combo;
        // Qt emits activated only for the operator's choice, not for setCurrentText, so LoadSample
        // and AlterPolariser can rewrite the text without starting a move.
        connect(combo, &QComboBox::activated, this, [this, a] {
            runGuarded([this, a] { cbSampleSetupLivePolAngleClick(static_cast<Arm>(a)); });
        });
        arms_[a].wave->OnChange = [this, a](TFloSpEdit*) {
            runGuarded([this, a] { WavelengthChanged(static_cast<Arm>(a)); });
        };
    }
    iris_ = new TFloSpEdit(arms_[Excitation].page);
    iris_->setObjectName("flspSampleSetupLiveIris");
    iris_->FieldName = "Iris";
    iris_->hide();
    static_cast<QGridLayout*>(arms_[Excitation].page->layout())->addWidget(iris_, 5, 2);
    iris_->OnChange = [this](TFloSpEdit*) { runGuarded([this] { flspSampleSetupLiveIrisChange(); }); };

    // Relies on the base dialog's top layout being a vertical box; the panels and buttons made
    // here are appended below its contents.
    auto* top = static_cast<QVBoxLayout*>(layout());
    irfPanel_ = new QGroupBox(this);
    irfPanel_->setObjectName("pnlSampleSetupLiveIRF");
    irf_ = new QCheckBox("Instrument Response", irfPanel_);
    irf_->setObjectName("chkSampleSetupLiveIRF");
    (new QHBoxLayout(irfPanel_))->addWidget(irf_);
    top->addWidget(irfPanel_);

    // Live starts ticked and the box is hidden, so edits reach the hardware from the start. The
    // handlers still ask Live() each time rather than assuming it.
    live_ = new QCheckBox("Live", this);
    live_->setObjectName("chkSampleSetupLiveLive");
    live_->setChecked(true);
    live_->hide();

    windowGroup_ = new QGroupBox("Window", this);
    windowGroup_->setObjectName("rgSampleSetupLiveWindow");
    windowChoice_ = new QButtonGroup(this);
    auto* windowRow = new QHBoxLayout(windowGroup_);
    const char* const windowTexts[2] = {"New", "Add"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(windowTexts[i], windowGroup_);
        b->setObjectName(QString("rbSampleSetupLiveWindow") + windowTexts[i]);
        // The loop index becomes the button id that WindowChoice compares with WindowNew and
        // WindowAdd, so the order of the captions must follow those values.
        windowChoice_->addButton(b, i);
        windowRow->addWidget(b);
    }
    windowChoice_->button(WindowNew)->setChecked(true);
    top->addWidget(windowGroup_);

    auto button = [this](const char* name, const char* caption, bool checkable) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setCheckable(checkable);
        // In a dialog an auto-default button takes over the Enter key when it has the focus.
        // Switching that off leaves Enter to Apply, which is made the default button further down.
        b->setAutoDefault(false);
        return b;
    };
    // New and Pause are checkable: Qt has already toggled them when clicked is emitted. Their
    // handlers read the new state and must set it back when nothing starts or pauses.
    start_ = button("sbSampleSetupLiveStart", "&New  ", true);
    pause_ = button("sbSampleSetupLivePause", "&Pause ", true);
    stop_ = button("sbSampleSetupLiveStop", "&Stop", false);
    apply_ = button("btnSampleSetupLiveApply", "&Apply", false);
    close_ = button("btnSampleSetupLiveClose", "&Close", false);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {start_, pause_, stop_, apply_, close_})
        row->addWidget(b);
    top->addLayout(row);

    timer_ = new QTimer(this);
    timer_->setObjectName("tmrSampleSetupLiveSigUpdate");
    // In milliseconds: a click kept because the controller was busy is tried again about ten times
    // a second.
    timer_->setInterval(100);

    // New and Add measure, pumping messages: nothing the operator closes
    // meanwhile is freed before the run has returned. Of this window's
    // controls Stop stays on in the run it starts (and Close in every run).
    connect(start_, &QPushButton::clicked, this, [this] {
        vexa::RunControls::startsNextRun(*this);
        vexa::RunMeasurementCommand([this] { runGuarded([this] { sbSampleSetupLiveStartClick(); }); });
    });
    connect(pause_, &QPushButton::clicked, this, [this] {
        vexa::RunControls::startsNextRun(*this);
        vexa::RunMeasurementCommand([this] { runGuarded([this] { sbSampleSetupLivePauseClick(); }); });
    });
    connect(stop_, &QPushButton::clicked, this, [this] { runGuarded([this] { sbSampleSetupLiveStopClick(); }); });
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (vexa::TakeFocusFromTyping(apply_))
            runGuarded([this] { btnSampleSetupLiveApplyClick(); });
    });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(live_, &QCheckBox::clicked, this, [this] { runGuarded([this] { chkSampleSetupLiveLiveClick(); }); });
    // idClicked comes only from the operator's click. SetWindowChoice can thus change the
    // selection without running the check again.
    connect(windowChoice_, &QButtonGroup::idClicked, this, [this] { rgSampleSetupLiveWindowClick(); });
    connect(timer_, &QTimer::timeout, this, [this] { runGuarded([this] { tmrSampleSetupLiveSigUpdateExpired(); }); });

    // FormCreate.
    adjustSize();
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    // Puts the window against the right edge of the primary screen: with a screen 1920 wide and a
    // window 400 wide, x is 1520.
    move(screen.width() - width(), host_.ClientTop());
    // The status window is a child of this one, so Qt deletes it with the dialog. It is also
    // published as the program's current status form, which the destructor has to take back.
    status_ = new TLTStatusForm(this);
    status_->SetTitle("Manual measurements");
    status_->SetCompactLayout();
    status_->SetTotalScans(1);
    vexa::currentStatusForm() = status_;
    BindCard();
    for (int a = 0; a < 3; ++a) {
        TArmDevice* ad = arm(a);
        // The base class's label text tells whether the polariser is in the beam. The angle set
        // here is the device's position; LoadSample below puts the sample's stored angle in its
        // place.
        if (ad && ad->Polariser->Present && arms_[a].polValue->text().startsWith("In at")) {
            polCombos_[static_cast<size_t>(a)]->show();
            polCombos_[static_cast<size_t>(a)]->setCurrentText(
                vexa::formatNumber("%.1f", ad->Polariser->Position));
        }
    }
    if (TRangeDevice* iris = irisDevice()) {
        irisValue_->hide();
        iris_->show();
        // The limits and step come from the device, so the edit follows the iris that is fitted.
        // They must be set before LoadSample writes the stored setting into it.
        iris_->SetMaxValue(iris->RangeHi);
        iris_->SetMinValue(iris->RangeLo);
        iris_->SetIncrement(iris->Resolution);
        iris_->SetValue(iris->Position);
    }
    vexa::DeviceSet* d = deviceSet();
    // The holder counts positions from 1 and samples_ from 0: a position of 2.9 rounds to 3 and
    // selects index 2. A position of 0 gives -1, which is raised to 0, and an index without a
    // sample falls back to 0.
    if (d && d->SampleHolder && d->SampleHolder->Present)
        current_ = std::max(0, static_cast<int>(std::nearbyint(d->SampleHolder->Position)) - 1);
    if (!Sample(current_))
        current_ = 0;
    LoadSample(current_);
    apply_->setDefault(true);
    vexa::statusDisplay().setPanelVisible("PanelEm2Count", false);
}

TLTLiveSampleSetupDlg::~TLTLiveSampleSetupDlg()
{
    // FormDestroy: the binding goes (and the card library with it when this
    // window made it), then the status window.
    timer_->stop();
    // The port was built on the library object in card_, so it has to go before that object does.
    port_.reset();
    card_.reset();
    // Cleared only while it still points to this window's form, so that a form published by
    // another window since then stays current.
    if (vexa::currentStatusForm() == status_)
        vexa::currentStatusForm() = nullptr;
}

// Leaves either both card_ and port_ set or both empty with cardError_ true. A failure to load and
// an unusable card end in the same handler, and the constructor carries on without a card.
void TLTLiveSampleSetupDlg::BindCard()
{
    try {
        const int cardIndex = TLifetimeDLL::QazPCIIndex;
        card_.emplace(vexa::applicationHandle(), cardIndex, true);
        if (!(*card_)->Usable) {
            // The message and the FailureShown flag are copied out first, because the reset below
            // destroys the object they are read from.
            const std::string message = (*card_)->UnusableMessage();
            cardFailureShown_ = (*card_)->FailureShown;
            card_.reset();
            throw EDLLException(message);
        }
        port_ = std::make_unique<vexa::LifetimeCardPort>(*card_->get());
    } catch (const std::exception&) {
        // The main window reports the missing card and closes the window.
        port_.reset();
        card_.reset();
        cardError_ = true;
    }
}

// The lamp's type decides between sweeps and histograms. With no lamp the cast gives null and the
// answer is false, which means histogram mode.
bool TLTLiveSampleSetupDlg::usLamp() const
{
    return dynamic_cast<TusLamp*>(lamp_) != nullptr;
}

vexa::CardPort* TLTLiveSampleSetupDlg::Port() const
{
    return port_.get();
}

// Time tagging takes precedence over the lamp; otherwise a TusLamp means sweeps and any other
// lamp, or none, means a histogram.
int TLTLiveSampleSetupDlg::windowCardMode() const
{
    if (acqMode_ == ModeTimeTagged)
        return ModeTimeTagged;
    return usLamp() ? ModeSweeps : ModeHistogram;
}

// False without a card, so a true result also tells the caller that Card() is not null.
bool TLTLiveSampleSetupDlg::Acquiring() const
{
    TLifetimeDLL* card = Card();
    return card && card->CheckAcquiring() != 0;
}

bool TLTLiveSampleSetupDlg::Live() const
{
    return live_->isChecked();
}

// With no button checked the group's id is -1, which counts as New.
int TLTLiveSampleSetupDlg::WindowChoice() const
{
    return windowChoice_->checkedId() == WindowAdd ? WindowAdd : WindowNew;
}

void TLTLiveSampleSetupDlg::SetWindowChoice(int choice)
{
    windowChoice_->button(choice == WindowAdd ? WindowAdd : WindowNew)->setChecked(true);
}

// Only time tagging is taken as asked. Any other mode is replaced by the one the lamp needs, so
// asking for ModeHistogram with a TusLamp in place selects ModeSweeps. cardError_ ends up true
// when there is no card or the card refuses the mode.
void TLTLiveSampleSetupDlg::SetAcquisitionMode(int mode)
{
    acqMode_ = mode;
    if (acqMode_ != ModeTimeTagged)
        acqMode_ = usLamp() ? ModeSweeps : ModeHistogram;
    TLifetimeDLL* card = Card();
    if (!card) {
        cardError_ = true;
        return;
    }
    cardError_ = card->SetDefaultAcqMode(acqMode_) != 0;
    // SetLampFrequency is an optional entry point of the card library, hence the test before the
    // call. The static cast rests on usLamp() having just found a TusLamp.
    if (!cardError_ && usLamp() && card->SetLampFrequency)
        card->SetLampFrequency(static_cast<TusLamp*>(lamp_)->GetFrequency());
}

void TLTLiveSampleSetupDlg::showEvent(QShowEvent* e)
{
    // The rates the card's form shows, and what New and Add measure, come
    // through the sample's light path, not through what an earlier run left
    // turned; set up first, so that the window shows the lamp now in the
    // beam. A step that fails has told the operator; New tries again.
    {
        vexa::InstrumentFaultScope operation("Manual Measurement");
        SetUpSample(current_);
    }
    TLTSampleSetupDlg::showEvent(e);
    // A click kept before the window was last hidden must not be replayed into the newly shown
    // one, so this comes before the timer starts.
    pending_ = PendingNone;
    timer_->start();
    SetAcquisitionMode(acqMode_);
    if (TLifetimeDLL* card = Card()) {
        // The card's form shows the set that New and Add will run with, not
        // the one an earlier run or window left selected.
        card->SelectParamSet(current_);
        // The card's own form opens directly below this window, frame included.
        card->OpenManualDialog(x(), y() + frameGeometry().height());
    }
}

bool TLTLiveSampleSetupDlg::FormCloseQuery() const
{
    return !Acquiring() && !vexa::ControllerBusy("CloseSampleDlg");
}

// A refused close leaves the window open with nothing saved and the timer still running. An
// accepted one saves, stops the timer and tells the host last.
void TLTLiveSampleSetupDlg::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // The samples are saved at every close.
    for (auto& s : samples_) {
        if (s) {
            // Each existing sample is stamped with the index that was open, so whichever is read
            // later carries the same selection.
            s->CurrentSample = current_;
            s->Save();
        }
    }
    timer_->stop();
    status_->hide();
    QDialog::closeEvent(e);
    host_.Closed();
}

void TLTLiveSampleSetupDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc presses the main window's Abort Scan button, as in the status
    // window; it does not close this window.
    if (e->key() == Qt::Key_Escape) {
        if (vexa::statusDisplay().abortEnabled())
            vexa::statusDisplay().pressAbort();
        // Returns even when Abort Scan is disabled: passed on, Esc would reach QDialog, which
        // rejects the dialog on that key.
        return;
    }
    TLTSampleSetupDlg::keyPressEvent(e);
}

// Wraps the handlers so that a std::exception becomes a message box here and does not travel on
// into Qt's event loop.
void TLTLiveSampleSetupDlg::runGuarded(const std::function<void()>& action)
{
    // Each press is one operation of the operator's, also on the way into
    // a measurement (Apply's moves, the light path, the lamp): a failing
    // controller is told once, by its own report, and the steps that fail
    // after it for that reason say nothing more.
    vexa::InstrumentFaultScope operation;
    try {
        action();
    } catch (const std::exception& e) {
        vexa::messageBox(QString::fromLatin1(e.what()), QApplication::applicationName(),
                         vexa::MsgIcon::Error);
    }
}

// True only when the active plot is a lifetime window whose container is neither spectral nor
// holds a fit set. With no active window, or one of another type, the cast gives null.
bool TLTLiveSampleSetupDlg::CanAddToActiveWindow() const
{
    auto* w = dynamic_cast<TPlot2dLifetimeDlg*>(host_.ActivePlotWindow());
    return w && !w->container().IsSpectralContainer() && !w->container().HasFitSet();
}

void TLTLiveSampleSetupDlg::EnableControls(bool on)
{
    apply_->setEnabled(false);
    modeGroup_->setEnabled(on);
    for (int a = 0; a < 3; ++a) {
        TArmDevice* ad = arm(a);
        if (ad && ad->Mono->Present)
            arms_[a].wave->SetEnabled(on);
        // isHidden tells whether the combo itself was hidden, whereas isVisible would also be
        // false while the whole window is not yet shown.
        if (polariserPresent(a) && !polCombos_[static_cast<size_t>(a)]->isHidden())
            polCombos_[static_cast<size_t>(a)]->setEnabled(on);
    }
    if (irisDevice())
        iris_->SetEnabled(on);
    start_->setEnabled(on);
    stop_->setEnabled(on);
    apply_->setEnabled(true);
    // Pause stays off with a TusLamp, in keeping with sbSampleSetupLivePauseClick, which refuses
    // to pause such a run.
    pause_->setEnabled(on && !usLamp());
}

// Brackets a handler's hardware work: begin marks the controller busy before anything else, and
// end releases it last, after the timer runs again. Each begin needs an end with the same tag. The
// status updater is touched only while the card is acquiring.
void TLTLiveSampleSetupDlg::HardwareAction(bool begin, const char* tag)
{
    tStatusUpdate* updater = vexa::currentStatusUpdate();
    const bool acquiring = updater && Acquiring();
    if (begin) {
        vexa::controller().VorbSetBusy(tag);
        timer_->stop();
        if (acquiring)
            updater->SetEnabled(false);
    } else {
        timer_->start();
        if (acquiring)
            updater->SetEnabled(true);
        vexa::controller().VorbClearBusy(tag);
    }
}

// True tells the caller to return at once, as the click has been kept. Only one code is held, so a
// later click replaces an earlier one: Apply followed by a mode click, both while busy, replays
// only the mode click.
bool TLTLiveSampleSetupDlg::deferIfBusy(const char* tag, int code)
{
    if (!vexa::ControllerBusy(tag))
        return false;
    pending_ = code;
    return true;
}

// The base class fills the common controls first; the polariser, iris and IRF controls follow. An
// index without a sample leaves these as they were.
void TLTLiveSampleSetupDlg::LoadSample(int index)
{
    TLTSampleSetupDlg::LoadSample(index);
    TFLSample* s = Sample(index);
    if (!s)
        return;
    iris_->SetValue(s->IrisSetting);
    for (int a = 0; a < 3; ++a) {
        if (!polariserPresent(a))
            continue;
        const TWaveArmSettings& settings = armSettings(*s, a);
        QComboBox* combo = polCombos_[static_cast<size_t>(a)];
        // StoreSample compares this text with "In at" to recover PolIn, so the wording must be the
        // same in both places.
        arms_[a].polValue->setText(settings.PolIn ? "In at" : "Out");
        // The combo's visibility carries meaning beyond this method: a hidden one is skipped by
        // StoreSample, PolAnglesTyped and AlterPolariser.
        combo->setVisible(settings.PolIn);
        if (settings.PolIn)
            combo->setCurrentText(vexa::formatNumber("%.1f", settings.PolAngle));
    }
    // The instrument response flag is kept per sample in this window, not in the sample object.
    irf_->setChecked(irfFlags_[static_cast<size_t>(index)]);
}

// The reverse of LoadSample. Arms whose combo is hidden keep their stored polariser settings, and
// a text that does not parse leaves the stored angle unchanged.
void TLTLiveSampleSetupDlg::StoreSample(int index)
{
    TLTSampleSetupDlg::StoreSample(index);
    TFLSample* s = Sample(index);
    if (!s)
        return;
    for (int a = 0; a < 3; ++a) {
        QComboBox* combo = polCombos_[static_cast<size_t>(a)];
        if (combo->isHidden())
            continue;
        TWaveArmSettings& settings = armSettings(*s, a);
        settings.PolIn = arms_[a].polValue->text() == "In at";
        double angle = 0; // a text that is no number is refused by Apply
        if (vexa::parseTypedNumber(combo->currentText().toStdString(), angle))
            settings.PolAngle = float(angle);
    }
    s->IrisSetting = iris_->GetValueInt();
    irfFlags_[static_cast<size_t>(index)] = irf_->isChecked();
}

// Takes the controls into the sample, then moves the iris, the polarisers and finally what the
// base class moves. The first non-zero result stops the later moves and is returned; with
// lockPolarisers_ set the polarisers are left alone.
int TLTLiveSampleSetupDlg::ApplySample(int index)
{
    EnableControls(false);
    CheckWavelengths(index);
    // Must come before the moves, because AlterIris and AlterPolariser take their targets from the
    // sample and not from the controls.
    StoreSample(index);
    int result = 0;
    if (irisDevice())
        result = AlterIris(index);
    TFLSample* s = Sample(index);
    if (!lockPolarisers_ && s) {
        auto alter = [&](Arm a) {
            if (result == 0 && !abortRequested())
                result = AlterPolariser(a, index);
        };
        // The excitation polariser is used in each mode. ModeL2 adds Em2 only, ModeT adds both Em1
        // and Em2, and the remaining modes add Em1 only.
        alter(Excitation);
        if (s->Mode != ModeL2)
            alter(Emission1);
        if (s->Mode == ModeL2 || s->Mode == ModeT)
            alter(Emission2);
    }
    if (result == 0)
        result = TLTSampleSetupDlg::ApplySample(index);
    EnableControls(true);
    return result;
}

// Moves the iris to the sample's stored setting. Having no iris or no sample counts as success, so
// callers need not ask first. On failure the edit goes back to the stored setting and the device's
// code is returned.
int TLTLiveSampleSetupDlg::AlterIris(int sample)
{
    TRangeDevice* iris = irisDevice();
    TFLSample* s = Sample(sample);
    if (!iris || !s)
        return 0;
    const int result = iris->MoveTo(static_cast<float>(s->IrisSetting));
    if (result != 0) {
        iris_->SetValue(s->IrisSetting);
        ShowWarning("Iris size not set by hardware");
    }
    return result;
}

// Moves one polariser to the sample's stored angle. An absent polariser, or one whose combo is
// hidden because it is out of the beam, counts as done. Any failure code of the device is returned
// as AcquisitionHardwareError.
int TLTLiveSampleSetupDlg::AlterPolariser(Arm a, int sample)
{
    QComboBox* combo = polCombos_[static_cast<size_t>(a)];
    TFLSample* s = Sample(sample);
    if (!polariserPresent(a) || combo->isHidden() || !s)
        return 0;
    TPolariserDevice& pol = *arm(a)->Polariser;
    if (pol.SetPolariser(true, armSettings(*s, a).PolAngle) == 0)
        return 0;
    // After a refused move the real position is read back, so that the combo shows where the
    // polariser stands. The sample's stored angle is not touched here.
    pol.ReadPolariser();
    combo->setCurrentText(vexa::formatNumber("%.1f", pol.Position));
    ShowWarning(QString(ArmNames[a]) + " Polariser angle was not set by hardware");
    return vexa::AcquisitionHardwareError;
}

// Checks the shown combos and stops at the first text that is no number, giving that combo the
// focus. Apply calls it before marking the controller busy, so a typing error moves nothing.
bool TLTLiveSampleSetupDlg::PolAnglesTyped()
{
    for (int a = 0; a < 3; ++a) {
        QComboBox* combo = polCombos_[static_cast<size_t>(a)];
        double angle = 0;
        if (!combo->isHidden()
            && !vexa::readTypedNumber(combo->currentText().toStdString(),
                                      std::string(ArmNames[a]) + " polariser angle", angle)) {
            combo->setFocus();
            return false;
        }
    }
    return true;
}

// Its outcome goes into hardwareError_, where StartMeasurement looks for it. When it returns
// early, for a bad angle or a busy controller, the earlier value stays.
void TLTLiveSampleSetupDlg::btnSampleSetupLiveApplyClick()
{
    if (!PolAnglesTyped())
        return;
    const char* const tag = "ApplyBtn";
    if (deferIfBusy(tag, PendingApply))
        return;
    HardwareAction(true, tag);
    EnableControls(false);
    CheckWavelengths(current_);
    hardwareError_ = ApplySample(current_);
    if (TLifetimeDLL* card = Card()) {
        // The card stays in the window's mode: a time-tag window's Apply
        // must not leave the card recording histograms.
        if (card->SetDefaultAcqMode(windowCardMode()) != 0)
            hardwareError_ = 1;
        else if (TFLSample* s = Sample(current_))
            card->SetDefaultsForGeometry(s->Mode);
    }
    EnableControls(true);
    HardwareAction(false, tag);
}

// Turning Live on applies the current sample, so the hardware catches up with edits made while it
// was off. Turning it off moves nothing.
void TLTLiveSampleSetupDlg::chkSampleSetupLiveLiveClick()
{
    const char* const tag = "LiveCheckBoxClick";
    if (deferIfBusy(tag, PendingLive))
        return;
    HardwareAction(true, tag);
    if (TFLSample* s = Sample(current_))
        s->Live = live_->isChecked();
    if (live_->isChecked())
        hardwareError_ = ApplySample(current_);
    HardwareAction(false, tag);
}

void TLTLiveSampleSetupDlg::rgSampleSetupSelectClick()
{
    const char* const tag = "SampleSelectClick";
    if (deferIfBusy(tag, PendingSample))
        return;
    HardwareAction(true, tag);
    // Read before the base handler runs, so the holder moves to the position the operator clicked.
    const int selected = selectGroup_->checkedId();
    TLTSampleSetupDlg::rgSampleSetupSelectClick();
    if (Live()) {
        hardwareError_ = ApplySample(current_);
        MoveSampleHolder(selected);
    }
    HardwareAction(false, tag);
    // The card's parameter set follows the selection with Live off too; only the moves above
    // depend on Live.
    if (TLifetimeDLL* card = Card())
        card->SelectParamSet(current_);
}

void TLTLiveSampleSetupDlg::rgSampleSetupMeasModeClick()
{
    const char* const tag = "MeasModeClick";
    if (deferIfBusy(tag, PendingMode))
        return;
    HardwareAction(true, tag);
    TLTSampleSetupDlg::rgSampleSetupMeasModeClick();
    if (Live())
        StoreSample(current_);
    if (TLifetimeDLL* card = Card())
        if (TFLSample* s = Sample(current_))
            card->SetDefaultsForGeometry(Live() ? s->Mode : checkedMode());
    HardwareAction(false, tag);
}

void TLTLiveSampleSetupDlg::cbSampleSetupLivePolAngleClick(Arm a)
{
    if (!polariserPresent(a) || !Live())
        return;
    if (deferIfBusy(PolTags[a], PendingPolariser))
        return;
    HardwareAction(true, PolTags[a]);
    TFLSample* s = Sample(current_);
    QComboBox* combo = polCombos_[static_cast<size_t>(a)];
    // The angle chosen reaches the hardware at the next Apply; this move
    // goes to the sample's stored angle.
    const QString chosen = combo->currentText();
    // The combo's text was read before this call because a failed move overwrites it with the
    // position read back.
    const int result = AlterPolariser(a, current_);
    bool ok = false;
    if (s && a != Excitation && result == 0) {
        double angle = 0;
        if ((ok = vexa::parseTypedNumber(chosen.toStdString(), angle)))
            armSettings(*s, a).PolAngle = float(angle);
    } else if (s && a == Excitation && result != 0) {
        double angle = 0;
        if ((ok = vexa::parseTypedNumber(combo->currentText().toStdString(), angle)))
            armSettings(*s, a).PolAngle = float(angle);
    }
    HardwareAction(false, PolTags[a]);
}

// Rounds the edit to the monochromator's resolution, stores it and, if Live, moves there. Unlike
// the clicks it waits for the controller instead of keeping a pending code; if the wait fails,
// nothing is stored or moved, but the timer and the updater are started again.
void TLTLiveSampleSetupDlg::WavelengthChanged(Arm a)
{
    if (changing_)
        return;
    tStatusUpdate* updater = Acquiring() ? vexa::currentStatusUpdate() : nullptr;
    timer_->stop();
    if (updater)
        updater->SetEnabled(false);
    const char* const tag = "WaveChange";
    if (vexa::controller().VorbWaitUntilFree(vexa::applicationHandle(), tag) == 0) {
        vexa::controller().VorbSetBusy(tag);
        // Writing the snapped value may raise another change while this one is in progress; the
        // flag makes such a nested call return at once. The iris handler tests it as well.
        changing_ = true;
        for (int i = 0; i < 3; ++i)
            arms_[i].wave->setReadOnly(true);
        iris_->setReadOnly(true);
        TFloSpEdit* edit = arms_[a].wave;
        const float value = static_cast<float>(edit->GetValue());
        float snapped = value;
        if (TArmDevice* ad = arm(a))
            ad->Mono->SnapToResolution(snapped);
        if (snapped != value)
            edit->SetValue(snapped);
        if (TFLSample* s = Sample(current_)) {
            // The wavelength is stored with Live off too, for a later Apply to use; only the move
            // depends on Live.
            armSettings(*s, a).Wavelength = snapped;
            if (Live())
                MoveMono(a, current_, edit);
        }
        for (int i = 0; i < 3; ++i)
            arms_[i].wave->setReadOnly(false);
        iris_->setReadOnly(false);
        changing_ = false;
        vexa::controller().VorbClearBusy(tag);
    }
    timer_->start();
    if (updater)
        updater->SetEnabled(true);
}

void TLTLiveSampleSetupDlg::flspSampleSetupLiveIrisChange()
{
    if (!Live() || changing_)
        return;
    timer_->stop();
    const char* const tag = "IrisChange";
    if (vexa::controller().VorbWaitUntilFree(vexa::applicationHandle(), tag) == 0) {
        vexa::controller().VorbSetBusy(tag);
        changing_ = true;
        if (AlterIris(current_) == 0)
            if (TFLSample* s = Sample(current_))
                s->IrisSetting = iris_->GetValueInt();
        changing_ = false;
        vexa::controller().VorbClearBusy(tag);
    }
    timer_->start();
}

void TLTLiveSampleSetupDlg::rgSampleSetupLiveWindowClick()
{
    if (WindowChoice() == WindowAdd && !CanAddToActiveWindow()) {
        vexa::messageBox("Container either does not exist or cannot accept lifetime measurements",
                         "Error selecting window", vexa::MsgIcon::Information);
        SetWindowChoice(WindowNew);
    }
}

// A kept click waits through as many ticks as the controller stays busy.
void TLTLiveSampleSetupDlg::tmrSampleSetupLiveSigUpdateExpired()
{
    if (pending_ != PendingNone && !vexa::ControllerBusy("SigTimerUpdate"))
        ReplayPendingAction();
}

// Runs the kept action through its ordinary handler, with the timer stopped so that no tick can
// start a second replay. The timer is started again at the end, also when the action was kept
// anew.
void TLTLiveSampleSetupDlg::ReplayPendingAction()
{
    timer_->stop();
    // Cleared first: an action that finds its lock held again is kept anew.
    const int code = pending_;
    pending_ = PendingNone;
    switch (code) {
    case PendingPolariser: {
        // The pending code does not record which arm was clicked, so the arm whose page is now in
        // front is taken.
        const QWidget* page = pages_->currentWidget();
        for (int a = 0; a < 3; ++a)
            if (page == arms_[a].page)
                cbSampleSetupLivePolAngleClick(static_cast<Arm>(a));
        break;
    }
    case PendingLive:
        chkSampleSetupLiveLiveClick();
        break;
    case PendingApply:
        btnSampleSetupLiveApplyClick();
        break;
    case PendingSample:
        rgSampleSetupSelectClick();
        break;
    case PendingMode:
        rgSampleSetupMeasModeClick();
        break;
    default:
        break;
    }
    timer_->start();
}

void TLTLiveSampleSetupDlg::sbSampleSetupLiveStartClick()
{
    TLifetimeDLL* card = Card();
    if (pause_->isChecked()) {
        if (card)
            card->PauseAcquisition();
        pause_->setChecked(false);
        start_->setChecked(true);
        return;
    }
    // The click has already toggled the button. While a run is going it is set back to pressed,
    // and no second run starts.
    if (Acquiring()) {
        start_->setChecked(true);
        return;
    }
    vexa::statusDisplay().beginMeasurement();
    btnSampleSetupLiveApplyClick();
    StartMeasurement();
    // StartMeasurement returns only when the run is over, so releasing the button here marks the
    // end of the measurement. If it throws, it has released the button itself.
    start_->setChecked(false);
}

void TLTLiveSampleSetupDlg::sbSampleSetupLivePauseClick()
{
    TLifetimeDLL* card = Card();
    // Acquiring() is true only with a card, so the calls on card below need no null test.
    if (!Acquiring() || usLamp()) {
        pause_->setChecked(false);
        return;
    }
    if (pause_->isChecked()) {
        card->PauseAcquisition();
        start_->setChecked(false);
    } else {
        card->StartAcquisition();
        start_->setChecked(true);
    }
}

void TLTLiveSampleSetupDlg::sbSampleSetupLiveStopClick()
{
    // Sampled before StopAcquisition, after which the card may no longer report that it is
    // acquiring; the lamp case below needs the earlier state.
    const bool running = Acquiring();
    TLifetimeDLL* card = Card();
    if (card)
        card->StopAcquisition();
    // A reading the run's status display is waiting for (a silent
    // controller's) would keep the run from seeing the stop until its
    // time-out.
    vexa::endInstrumentWaits();
    pause_->setChecked(false);
    // The histogram loop ends by itself once the card has stopped, as a
    // completed run that keeps its counts, without asking. With the
    // microsecond lamp the stop is an operator abort of the sweep loop; a
    // card library without the sweep entry points runs the histogram loop,
    // which would ask "Stop measurement ?" on the abort.
    if (running && usLamp() && card->MCSLoadOffset && card->MCSCheckEndOfSweep)
        vexa::statusDisplay().pressAbort();
    status_->hide();
}

void TLTLiveSampleSetupDlg::AddingFellBackToNew()
{
    SetWindowChoice(WindowNew);
}

void TLTLiveSampleSetupDlg::WindowReady(vexa::PlotWindow* window)
{
    auto* widget = dynamic_cast<QWidget*>(window);
    const int clientWidth = host_.ClientWidth();
    // Only a new plot window is resized; one that is added to keeps its place. It then fills the
    // main window's width up to this dialog with a gap of 2: a client width of 1900 and a dialog
    // 400 wide give 1498.
    if (widget && WindowChoice() == WindowNew && clientWidth > 0) {
        QWidget* frame = widget->parentWidget() ? widget->parentWidget() : widget;
        frame->setGeometry(0, frame->y(), clientWidth - width() - 2, frame->height());
    }
    host_.UpdateScaleButtons();
}

// Does nothing unless this is a time-tag window with a bound card. A refusal is thrown on after
// hardwareError_ has been set.
void TLTLiveSampleSetupDlg::restoreWindowMode()
{
    if (acqMode_ != ModeTimeTagged || !port_)
        return;
    try {
        port_->SetAcquisitionMode(ModeTimeTagged);
    } catch (const EDLLException&) {
        // The card stays in histogram mode: no time-tagged run until an
        // Apply has put the window's mode back.
        hardwareError_ = 1;
        throw;
    }
}

// Each early way out releases New, hides the status window, calls EndMeasurement and returns
// NothingMeasured; a new one must do the same. The call lasts as long as the measurement does.
int TLTLiveSampleSetupDlg::StartMeasurement()
{
    TFLSample* sample = Sample(current_);
    if (hardwareError_ != 0 || !port_ || !sample) {
        start_->setChecked(false);
        status_->hide();
        vexa::runWindow().EndMeasurement();
        return vexa::NothingMeasured;
    }
    // A light path that cannot give a decay is told before the card starts.
    if (!vexa::ConfirmDecayLightPaths({{current_ + 1, sample}})) {
        start_->setChecked(false);
        status_->hide();
        vexa::runWindow().EndMeasurement();
        return vexa::NothingMeasured;
    }
    vexa::ManualDecayInput input;
    // The parameter set is counted from 0, whereas the light path check above is given the sample
    // number counted from 1.
    input.paramSet = current_;
    input.sample = sample;
    input.instrumentResponse = irfFlags_[static_cast<size_t>(current_)];
    input.lamp = lamp_;
    // Asked again here because the active window may have changed since Add was chosen. If it no
    // longer fits, addTo is left unset.
    if (WindowChoice() == WindowAdd && CanAddToActiveWindow()) {
        input.addTo = &host_.ActivePlotWindow()->container();
        // The window Add measures into is the run's from now on, through
        // the waits before its card starts.
        host_.ActivePlotWindow()->TakeForRun();
    }
    // The instrument set up as every run on the sample sets it up.
    if (SetUpSample(current_) != 0) {
        start_->setChecked(false);
        status_->hide();
        vexa::runWindow().EndMeasurement();
        return vexa::NothingMeasured;
    }

    vexa::ManualDecayRun run(*port_, *status_, *this);
    vexa::ManualDecayResult result;
    try {
        result = run.Run(input);
    } catch (...) {
        // A run that throws must still release New and restore the card mode. An EDLLException
        // from the restoring is dropped, so that the run's own exception reaches runGuarded.
        start_->setChecked(false);
        try {
            restoreWindowMode();
        } catch (const EDLLException&) {
            // The run's own failure is the one to report.
        }
        throw;
    }
    if (result.code == vexa::NothingMeasured)
        start_->setChecked(false);
    // A decay measures in histogram mode; a time-tag window's next New
    // must record time tags again.
    restoreWindowMode();
    return result.code;
}
