#include "acquisition/TLTLiveSampleSetupDlg.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "acquisition/DecayAcquisition.h"
#include "hardware/Devices.h"
#include "acquisition/FormatText.h"
#include "cardlib/LifetimeRecords.h"
#include "acquisition/ManualWindowHooks.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "widgets/TFloSpEdit.h"
#include "acquisition/TLTStatusForm.h"
#include "hardware/TLifetimeDLL.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"
#include "acquisition/tStatusUpdate.h"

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

const char* const ArmNames[3] = {"Ex", "Em1", "Em2"};
const char* const PolTags[3] = {"ExPolAngleClick", "Em1PolAngleClick", "Em2PolAngleClick"};

vexa::DeviceSet* deviceSet()
{
    return vexa::devicesCreated() ? &vexa::devices() : nullptr;
}

TArmDevice* arm(int index)
{
    vexa::DeviceSet* d = deviceSet();
    return d ? d->Arms[static_cast<size_t>(index)].get() : nullptr;
}

TRangeDevice* irisDevice()
{
    vexa::DeviceSet* d = deviceSet();
    return d && d->Iris && d->Iris->Present ? d->Iris.get() : nullptr;
}

bool polariserPresent(int index)
{
    TArmDevice* a = arm(index);
    return a && a->Polariser->Present;
}

TWaveArmSettings& armSettings(TFLSample& s, int index)
{
    return index == 0 ? *s.ExSettings : index == 1 ? *s.Em1Settings : *s.Em2Settings;
}

bool abortRequested()
{
    return vexa::statusDisplay().abortRequested();
}

} // namespace

TLTLiveSampleSetupDlg::TLTLiveSampleSetupDlg(QWidget* parent) : TLTSampleSetupDlg(parent)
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
        static_cast<QGridLayout*>(arms_[a].page->layout())->addWidget(combo, 3, 2);
        polCombos_[static_cast<size_t>(a)] = combo;
        connect(combo, &QComboBox::activated, this, [this, a] {
            runGuarded([this, a] { cbSampleSetupLivePolAngleClick(static_cast<Arm>(a)); });
        });
        arms_[a].wave->OnChange = [this, a](TFloSpEdit*) {
            runGuarded([this, a] { WavelengthChanged(static_cast<Arm>(a)); });
        };
    }
    iris_ = new TFloSpEdit(arms_[Excitation].page);
    iris_->setObjectName("flspSampleSetupLiveIris");
    iris_->hide();
    static_cast<QGridLayout*>(arms_[Excitation].page->layout())->addWidget(iris_, 5, 2);
    iris_->OnChange = [this](TFloSpEdit*) { runGuarded([this] { flspSampleSetupLiveIrisChange(); }); };

    auto* top = static_cast<QVBoxLayout*>(layout());
    irfPanel_ = new QGroupBox(this);
    irfPanel_->setObjectName("pnlSampleSetupLiveIRF");
    irf_ = new QCheckBox("Instrument Response", irfPanel_);
    irf_->setObjectName("chkSampleSetupLiveIRF");
    (new QHBoxLayout(irfPanel_))->addWidget(irf_);
    top->addWidget(irfPanel_);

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
        windowChoice_->addButton(b, i);
        windowRow->addWidget(b);
    }
    windowChoice_->button(WindowNew)->setChecked(true);
    top->addWidget(windowGroup_);

    auto button = [this](const char* name, const char* caption, bool checkable) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setCheckable(checkable);
        b->setAutoDefault(false);
        return b;
    };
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
    timer_->setInterval(100);

    connect(start_, &QPushButton::clicked, this, [this] { runGuarded([this] { sbSampleSetupLiveStartClick(); }); });
    connect(pause_, &QPushButton::clicked, this, [this] { runGuarded([this] { sbSampleSetupLivePauseClick(); }); });
    connect(stop_, &QPushButton::clicked, this, [this] { runGuarded([this] { sbSampleSetupLiveStopClick(); }); });
    connect(apply_, &QPushButton::clicked, this, [this] { runGuarded([this] { btnSampleSetupLiveApplyClick(); }); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(live_, &QCheckBox::clicked, this, [this] { runGuarded([this] { chkSampleSetupLiveLiveClick(); }); });
    connect(windowChoice_, &QButtonGroup::idClicked, this, [this] { rgSampleSetupLiveWindowClick(); });
    connect(timer_, &QTimer::timeout, this, [this] { runGuarded([this] { tmrSampleSetupLiveSigUpdateExpired(); }); });

    // FormCreate.
    adjustSize();
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    auto& hooks = vexa::manualWindowHooks();
    move(screen.width() - width(), hooks.clientTop ? hooks.clientTop() : 0);
    status_ = new TLTStatusForm(this);
    status_->SetTitle("Manual measurements");
    status_->SetCompactLayout();
    status_->SetTotalScans(1);
    vexa::currentStatusForm() = status_;
    BindCard();
    for (int a = 0; a < 3; ++a) {
        TArmDevice* ad = arm(a);
        if (ad && ad->Polariser->Present && arms_[a].polValue->text().startsWith("In at")) {
            polCombos_[static_cast<size_t>(a)]->show();
            polCombos_[static_cast<size_t>(a)]->setCurrentText(
                vexa::formatNumber("%.1f", ad->Polariser->Position));
        }
    }
    if (TRangeDevice* iris = irisDevice()) {
        irisValue_->hide();
        iris_->show();
        iris_->SetMaxValue(iris->RangeHi);
        iris_->SetMinValue(iris->RangeLo);
        iris_->SetIncrement(iris->Resolution);
        iris_->SetValue(iris->Position);
    }
    vexa::DeviceSet* d = deviceSet();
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
    card_.reset();
    if (vexa::currentStatusForm() == status_)
        vexa::currentStatusForm() = nullptr;
}

void TLTLiveSampleSetupDlg::BindCard()
{
    try {
        const int cardIndex = TLifetimeDLL::QazPCIIndex;
        card_.emplace(vexa::applicationHandle(), cardIndex, true);
        if (!(*card_)->Usable) {
            const std::string message = (*card_)->UnusableMessage();
            card_.reset();
            throw EDLLException(message);
        }
    } catch (const std::exception&) {
        // The main window reports the missing card and closes the window.
        card_.reset();
        cardError_ = true;
    }
}

bool TLTLiveSampleSetupDlg::usLamp() const
{
    return dynamic_cast<TusLamp*>(lamp_) != nullptr;
}

bool TLTLiveSampleSetupDlg::Acquiring() const
{
    TLifetimeDLL* card = Card();
    return card && card->CheckAcquiring() != 0;
}

bool TLTLiveSampleSetupDlg::Live() const
{
    return live_->isChecked();
}

int TLTLiveSampleSetupDlg::WindowChoice() const
{
    return windowChoice_->checkedId() == WindowAdd ? WindowAdd : WindowNew;
}

void TLTLiveSampleSetupDlg::SetWindowChoice(int choice)
{
    windowChoice_->button(choice == WindowAdd ? WindowAdd : WindowNew)->setChecked(true);
}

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
    if (!cardError_ && usLamp() && card->SetLampFrequency)
        card->SetLampFrequency(static_cast<TusLamp*>(lamp_)->GetFrequency());
}

void TLTLiveSampleSetupDlg::showEvent(QShowEvent* e)
{
    TLTSampleSetupDlg::showEvent(e);
    pending_ = PendingNone;
    timer_->start();
    SetAcquisitionMode(acqMode_);
    if (TLifetimeDLL* card = Card())
        card->OpenManualDialog(x(), y() + frameGeometry().height());
}

bool TLTLiveSampleSetupDlg::FormCloseQuery() const
{
    return !Acquiring() && !vexa::ControllerBusy("CloseSampleDlg");
}

void TLTLiveSampleSetupDlg::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // The samples are saved at every close.
    for (auto& s : samples_) {
        if (s) {
            s->CurrentSample = current_;
            s->Save();
        }
    }
    timer_->stop();
    status_->hide();
    QDialog::closeEvent(e);
    if (auto& closed = vexa::manualWindowHooks().closed)
        closed();
}

void TLTLiveSampleSetupDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc presses the main window's Abort Scan button, as in the status
    // window; it does not close this window.
    if (e->key() == Qt::Key_Escape) {
        if (vexa::statusDisplay().abortEnabled())
            vexa::statusDisplay().pressAbort();
        return;
    }
    TLTSampleSetupDlg::keyPressEvent(e);
}

void TLTLiveSampleSetupDlg::runGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        vexa::messageBox(QString::fromLatin1(e.what()), QApplication::applicationName(),
                         vexa::MsgIcon::Error);
    }
}

bool TLTLiveSampleSetupDlg::CanAddToActiveWindow() const
{
    auto& active = vexa::manualWindowHooks().activePlotWindow;
    auto* w = dynamic_cast<TPlot2dLifetimeDlg*>(active ? active() : nullptr);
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
        if (polariserPresent(a) && !polCombos_[static_cast<size_t>(a)]->isHidden())
            polCombos_[static_cast<size_t>(a)]->setEnabled(on);
    }
    if (irisDevice())
        iris_->SetEnabled(on);
    start_->setEnabled(on);
    stop_->setEnabled(on);
    apply_->setEnabled(true);
    pause_->setEnabled(on && !usLamp());
}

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

bool TLTLiveSampleSetupDlg::deferIfBusy(const char* tag, int code)
{
    if (!vexa::ControllerBusy(tag))
        return false;
    pending_ = code;
    return true;
}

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
        arms_[a].polValue->setText(settings.PolIn ? "In at" : "Out");
        combo->setVisible(settings.PolIn);
        if (settings.PolIn)
            combo->setCurrentText(vexa::formatNumber("%.1f", settings.PolAngle));
    }
    irf_->setChecked(irfFlags_[static_cast<size_t>(index)]);
}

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
        bool ok = false;
        const float angle = combo->currentText().toFloat(&ok);
        if (ok)
            settings.PolAngle = angle;
    }
    s->IrisSetting = iris_->GetValueInt();
    irfFlags_[static_cast<size_t>(index)] = irf_->isChecked();
}

int TLTLiveSampleSetupDlg::ApplySample(int index)
{
    EnableControls(false);
    CheckWavelengths(index);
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

int TLTLiveSampleSetupDlg::AlterPolariser(Arm a, int sample)
{
    QComboBox* combo = polCombos_[static_cast<size_t>(a)];
    TFLSample* s = Sample(sample);
    if (!polariserPresent(a) || combo->isHidden() || !s)
        return 0;
    TPolariserDevice& pol = *arm(a)->Polariser;
    if (pol.SetPolariser(true, armSettings(*s, a).PolAngle) == 0)
        return 0;
    pol.ReadPolariser();
    combo->setCurrentText(vexa::formatNumber("%.1f", pol.Position));
    ShowWarning(QString(ArmNames[a]) + " Polariser angle was not set by hardware");
    return vexa::AcquisitionHardwareError;
}

void TLTLiveSampleSetupDlg::btnSampleSetupLiveApplyClick()
{
    const char* const tag = "ApplyBtn";
    if (deferIfBusy(tag, PendingApply))
        return;
    HardwareAction(true, tag);
    EnableControls(false);
    CheckWavelengths(current_);
    hardwareError_ = ApplySample(current_);
    if (TLifetimeDLL* card = Card()) {
        if (card->SetDefaultAcqMode(usLamp() ? ModeSweeps : ModeHistogram) != 0)
            hardwareError_ = 1;
        else if (TFLSample* s = Sample(current_))
            card->SetDefaultsForGeometry(s->Mode);
    }
    EnableControls(true);
    HardwareAction(false, tag);
}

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
    const int selected = selectGroup_->checkedId();
    TLTSampleSetupDlg::rgSampleSetupSelectClick();
    if (Live()) {
        hardwareError_ = ApplySample(current_);
        MoveSampleHolder(selected);
    }
    HardwareAction(false, tag);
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
    const int result = AlterPolariser(a, current_);
    bool ok = false;
    if (s && a != Excitation && result == 0) {
        const float angle = chosen.toFloat(&ok);
        if (ok)
            armSettings(*s, a).PolAngle = angle;
    } else if (s && a == Excitation && result != 0) {
        const float angle = combo->currentText().toFloat(&ok);
        if (ok)
            armSettings(*s, a).PolAngle = angle;
    }
    HardwareAction(false, PolTags[a]);
}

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

void TLTLiveSampleSetupDlg::tmrSampleSetupLiveSigUpdateExpired()
{
    if (pending_ != PendingNone && !vexa::ControllerBusy("SigTimerUpdate"))
        ReplayPendingAction();
}

void TLTLiveSampleSetupDlg::ReplayPendingAction()
{
    timer_->stop();
    // Cleared first: an action that finds its lock held again is kept anew.
    const int code = pending_;
    pending_ = PendingNone;
    switch (code) {
    case PendingPolariser: {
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
    if (Acquiring()) {
        start_->setChecked(true);
        return;
    }
    vexa::statusDisplay().beginMeasurement();
    btnSampleSetupLiveApplyClick();
    StartMeasurement();
    start_->setChecked(false);
}

void TLTLiveSampleSetupDlg::sbSampleSetupLivePauseClick()
{
    TLifetimeDLL* card = Card();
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
    const bool running = Acquiring();
    TLifetimeDLL* card = Card();
    if (card)
        card->StopAcquisition();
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

int& TLTLiveSampleSetupDlg::DecayCounter()
{
    static int counter = 0;
    return counter;
}

int& TLTLiveSampleSetupDlg::IrfCounter()
{
    static int counter = 0;
    return counter;
}

int TLTLiveSampleSetupDlg::PrepareTimeScan(TTimeScan& scan, const TFLSample& sample,
                                           const TLifetimeSetupParams& setup, TBaseLamp* lamp, int emArm)
{
    try {
        scan.SetTimeAxis(static_cast<int32_t>(setup.ChannelsPerPage), 1, setup.TimePerChannelNs, emArm,
                         static_cast<float>(sample.IrisSetting));
        scan.SetTcspcSettings(setup);
        if (sample.ExSettings) {
            const TWaveArmSettings& em = emArm == 2 ? *sample.Em2Settings : *sample.Em1Settings;
            scan.SetExArmSettings(*sample.ExSettings);
            scan.SetEmArmSettings(em);
            TArmDevice* ad = arm(emArm);
            if (ad && em.DetIndex < 3 && ad->Detectors[em.DetIndex])
                scan.SetEmDetectorName(ad->Detectors[em.DetIndex]->Name);
        }
        if (lamp) {
            scan.SetSourceName(lamp->Name);
            return vexa::SetLampProperties(scan, *lamp) == 0 ? 0 : 1;
        }
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

void TLTLiveSampleSetupDlg::SetupPlotForScan(TMeasContainer& container, TTimeScan& scan)
{
    auto* w = dynamic_cast<TPlot2dLifetimeDlg*>(container.GetPlotWindow());
    if (!w)
        return;
    if (w->XScaleOption() == 1) {
        w->SetXStep(1);
        w->SetXRange(scan.GetXMax() / scan.GetStep(), 0);
    } else {
        w->SetXStep(scan.GetStep());
        w->SetXRange(scan.GetXMax(), scan.GetXMin());
    }
    w->update();
}

int TLTLiveSampleSetupDlg::runNumber(bool irf) const
{
    return irf ? IrfCounter() : DecayCounter();
}

int TLTLiveSampleSetupDlg::StartMeasurement()
{
    TLifetimeDLL* card = Card();
    vexa::RunWindow& main = vexa::runWindow();
    auto nothingMeasured = [&] {
        start_->setChecked(false);
        status_->hide();
        main.EndMeasurement();
        return -1;
    };
    TFLSample* sample = Sample(current_);
    if (hardwareError_ != 0 || !card || !sample)
        return nothingMeasured();
    if (card->SetDefaultAcqMode(usLamp() ? ModeSweeps : ModeHistogram) != 0)
        return nothingMeasured();
    card->SetDefaultsForGeometry(sample->Mode);
    card->SelectParamSet(current_);
    TLifetimeSetupParams setup{};
    card->GetSetupParams(&setup);
    status_->SetTotalScans(1);
    status_->NextScan();

    // The container: the active window's, or a new one.
    std::unique_ptr<TMeasContainer> fresh;
    TMeasContainer* container = nullptr;
    if (WindowChoice() == WindowAdd && CanAddToActiveWindow()) {
        container = &vexa::manualWindowHooks().activePlotWindow()->container();
        const auto* first = container->ScanCount() > 0
                                ? dynamic_cast<const TSingleMeas*>(&container->GetScan(0))
                                : nullptr;
        if (first && static_cast<uint32_t>(first->GetPointCount()) != setup.ChannelsPerPage) {
            vexa::messageBox("Cannot acquire to a container with\na different number of data "
                             "points.\n\nCreating a new Window...\n(Windows may be joined later)",
                             "Warning", vexa::MsgIcon::Warning);
            SetWindowChoice(WindowNew);
            container = nullptr;
        }
    }
    if (!container) {
        fresh = std::make_unique<TMeasContainer>("Decay", 1500, "Multiple Scans");
        container = fresh.get();
    }
    const int scansBefore = container->ScanCount();

    const bool irf = irfFlags_[static_cast<size_t>(current_)];
    int& counter = irf ? IrfCounter() : DecayCounter();
    ++counter;
    const std::string typeName = irf ? "Instrument Response Time Scan" : "Time Scan";
    const std::string name = (irf ? "IR" : "Decay") + std::to_string(runNumber(irf));
    const bool twoDecays = sample->Mode == ModeT;

    auto scan = std::make_unique<TTimeScan>(name, 5000, typeName);
    if (PrepareTimeScan(*scan, *sample, setup, lamp_, sample->Mode == ModeL2 ? 2 : 1) != 0) {
        --counter;
        return nothingMeasured();
    }
    std::unique_ptr<TTimeScan> second;
    if (twoDecays) {
        second = std::make_unique<TTimeScan>(name + " - EM2", 5000, typeName);
        if (PrepareTimeScan(*second, *sample, setup, lamp_, 2) != 0) {
            --counter;
            return nothingMeasured();
        }
    }

    TTimeScan* first = scan.get();
    container->AddScanAndShow(std::move(scan));
    if (fresh && container->GetPlotWindow())
        fresh.release(); // the window owns the container now
    SetupPlotForScan(*container, *first);
    auto* window = dynamic_cast<TPlot2dLifetimeDlg*>(container->GetPlotWindow());
    auto& hooks = vexa::manualWindowHooks();
    if (window && WindowChoice() == WindowNew && hooks.clientWidth) {
        QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
        frame->setGeometry(0, frame->y(), hooks.clientWidth() - width() - 2, frame->height());
    }
    if (hooks.updateScaleButtons)
        hooks.updateScaleButtons();

    int result;
    if (second) {
        TTimeScan* em2 = second.get();
        container->AddScanAndShow(std::move(second));
        SetupPlotForScan(*container, *em2);
        const int traces = window ? window->TraceCount() : container->ScanCount();
        result = vexa::RunMcaAcquisition(card, window, window, first, em2, traces - 2, traces - 1,
                                         lamp_, false);
        if (result == 0) {
            first->ReadTemperature();
            em2->ReadTemperature();
        }
    } else {
        const int traces = window ? window->TraceCount() : container->ScanCount();
        result = vexa::Acquire(*first, card, window, traces - 1, lamp_, false);
        if (result == 0)
            first->ReadTemperature();
    }
    if (window)
        window->UpdateDataMenu();

    if (result == vexa::AcquisitionStopped) {
        // The loop left on the abort without asking the card again; asking
        // now gives the card's set-up form its controls back.
        Acquiring();
        if (scansBefore == 0) {
            if (window)
                window->ClearLiveMode();
        } else {
            while (container->ScanCount() > scansBefore) {
                container->DeleteScan(container->ScanCount() - 1);
                if (window)
                    window->DeleteLastTrace();
            }
            --counter;
            if (window)
                window->update();
        }
    }

    container->UpdateXRange();
    if (window) {
        int32_t firstChannel = 0, lastChannel = 0, channelStep = 0;
        if (window->XScaleOption() == 1) {
            container->GetChannelRange(firstChannel, lastChannel, channelStep);
            window->SetXRangeFromChannels(firstChannel, lastChannel);
        } else {
            window->SetXRange(container->GetXMax(), container->GetXMin());
        }
        window->update();
    }
    main.EndMeasurement();
    status_->hide();
    return result;
}
