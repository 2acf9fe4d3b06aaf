/*
 * Edits the optical settings of up to three samples and moves the sample holder and monochromators
 * to them. Each sample is loaded from the settings when the dialog is built, shown one at a time
 * through LoadSample, read back by StoreSample and saved when the dialog ends. The controls belong
 * to the sample in current_, so they must be stored before that index changes. ApplySample and
 * SetUpSample drive the hardware from the stored samples, not from the boxes. Without a device set
 * the dialog still opens, with the matching controls disabled or hidden.
 */
#include "acquisition/TLTSampleSetupDlg.h"

#include "hardware/Devices.h"
#include "hardware/StatusDisplay.h"
#include "widgets/TFloSpEdit.h"
#include "acquisition/FormatText.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// The dialog constructed last and still alive, whether visible or not; FLSample reads the samples
// through it.
TLTSampleSetupDlg* g_openDialog = nullptr;

// Both tables are indexed by the Arm value, so their order must follow the enum.
const char* const ArmNames[3] = {"Ex", "Em1", "Em2"};
const char* const ArmTitles[3] = {"Excitation", "Emission 1", "Emission 2"};


// Gives nullptr until the devices have been created; callers test for that and then treat the
// hardware as absent.
vexa::DeviceSet* deviceSet()
{
    return vexa::devicesCreated() ? &vexa::devices() : nullptr;
}

// Serves any range device, here the sample holder and the iris; a null pointer counts as not
// present.
bool samplePresent(const TRangeDevice* d)
{
    return d && d->Present;
}

bool abortRequested()
{
    return vexa::statusDisplay().abortRequested();
}

} // namespace

// The order matters: widgets first, then the samples, then what the devices allow, then the
// signals, and last the current sample. Connecting after the first filling keeps the handlers
// quiet while the controls take their initial state.
TLTSampleSetupDlg::TLTSampleSetupDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("LTSampleSetupDlg");
    setWindowTitle("Sample Set up");
    g_openDialog = this;

    auto* top = new QVBoxLayout(this);
    selector_ = new QGroupBox("Set up Sample", this);
    selector_->setObjectName("rgSampleSetupSelect");
    selectGroup_ = new QButtonGroup(this);
    auto* selectRow = new QHBoxLayout(selector_);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::number(i + 1) + " ", selector_);
        b->setObjectName(QString("rbSampleSetupSelect%1").arg(i + 1));
        // Button ids run from 0 to 2 and match the sample index; only the caption and the object
        // name count from 1.
        selectGroup_->addButton(b, i);
        selectRow->addWidget(b);
    }
    top->addWidget(selector_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("pcSampleSetup");
    modePage_ = new QWidget(pages_);
    modePage_->setObjectName("tsSampleSetupMode");
    modeGroup_ = new QGroupBox("Measurement Mode", modePage_);
    modeGroup_->setObjectName("rgSampleSetupMeasMode");
    modeButtonGroup_ = new QButtonGroup(this);
    auto* modeRow = new QHBoxLayout(modeGroup_);
    const char* const modeTexts[3] = {"L1", "L2", "T"};
    for (int i = 0; i < 3; ++i) {
        modeButtons_[i] = new QRadioButton(modeTexts[i], modeGroup_);
        modeButtons_[i]->setObjectName(QString("rbSampleSetupMode") + modeTexts[i]);
        modeButtonGroup_->addButton(modeButtons_[i], i);
        modeRow->addWidget(modeButtons_[i]);
    }
    (new QVBoxLayout(modePage_))->addWidget(modeGroup_);
    pages_->addTab(modePage_, "Mode");
    buildArmPage(Excitation, "Ex", "Excitation");
    buildArmPage(Emission1, "Em1", "Emission 1");
    buildArmPage(Emission2, "Em2", "Emission 2");
    // The cast holds because buildArmPage gives each arm page a QGridLayout. That method fills
    // rows 0 to 4, so the iris takes row 5.
    auto* exGrid = static_cast<QGridLayout*>(arms_[Excitation].page->layout());
    irisLabel_ = new QLabel("Iris :", arms_[Excitation].page);
    irisLabel_->setObjectName("lblSampleSetupIris");
    irisValue_ = new QLabel(arms_[Excitation].page);
    irisValue_->setObjectName("lblSampleSetupIrisValue");
    exGrid->addWidget(irisLabel_, 5, 0);
    exGrid->addWidget(irisValue_, 5, 1);
    top->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("btnSampleSetupOK");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("btnSampleSetupCancel");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    top->addLayout(buttons);

    // Records: sample 1 always, samples 2 and 3 with a sample holder.
    vexa::DeviceSet* d = deviceSet();
    // Without a holder samples_[1] and samples_[2] stay null. Sample() then returns nullptr for
    // them, which switches off the actions on those indexes.
    const bool holder = d && samplePresent(d->SampleHolder.get());
    for (int i = 0; i < (holder ? 3 : 1); ++i) {
        samples_[i] = std::make_unique<TFLSample>(InstrumentKey, i);
        samples_[i]->Load();
    }
    // The stored index may come from a time when a holder was fitted: a 2 read back without one
    // finds samples_[2] null and falls back to 0.
    current_ = samples_[0]->CurrentSample;
    if (current_ < 0 || current_ > 2 || !samples_[current_])
        current_ = 0;

    selector_->setEnabled(holder);
    for (int arm = 0; arm < 3; ++arm) {
        TArmDevice* a = armDevice(arm);
        arms_[arm].wave->SetEnabled(a && a->Mono->Present);
    }
    showArmDevices();

    const bool secondArm = d && d->TwoEmissionArms;
    modeButtons_[ModeL2]->setEnabled(secondArm);
    modeButtons_[ModeT]->setEnabled(secondArm);
    for (int arm = 0; arm < 3; ++arm)
        fillIncrementCombo(static_cast<Arm>(arm), incrementOf(*samples_[current_], static_cast<Arm>(arm)));
    pages_->setCurrentWidget(arms_[Excitation].page);
    ok_->setDefault(true);
    TArmDevice* ex = armDevice(Excitation);
    // With no excitation monochromator the first tab disappears and the mode page opens instead.
    if (!(ex && ex->Mono->Present)) {
        pages_->setTabVisible(pages_->indexOf(arms_[Excitation].page), false);
        pages_->setCurrentWidget(modePage_);
    }
    helpFile_ = QString::fromStdString(d ? d->ProgramFolder : std::string())
                + "/Help/Data Acquisition Lifetime.hlp";

    connect(ok_, &QPushButton::clicked, this, &TLTSampleSetupDlg::btnSampleSetupOKClick);
    connect(cancel_, &QPushButton::clicked, this, &TLTSampleSetupDlg::btnSampleSetupCancelClick);
    connect(selectGroup_, &QButtonGroup::idClicked, this, [this] { rgSampleSetupSelectClick(); });
    connect(modeButtonGroup_, &QButtonGroup::idClicked, this,
            [this] { rgSampleSetupMeasModeClick(); });
    for (int arm = 0; arm < 3; ++arm) {
        connect(arms_[arm].incr, &QComboBox::currentIndexChanged, this, [this, arm] {
            // currentIndexChanged also fires for changes made by the program; loading_ keeps those
            // from being written to the sample as a user's choice.
            if (!loading_)
                cbSampleSetupIncrChange(static_cast<Arm>(arm));
        });
    }

    // Checking a button from code raises no idClicked, so the sample is loaded explicitly in the
    // next step.
    selectSampleButton(current_);
    // During construction this reaches the LoadSample of this class, even when a derived dialog
    // overrides it.
    LoadSample(current_);
}

// A dialog opened later may have taken the pointer over; it is cleared only when it still names
// this one.
TLTSampleSetupDlg::~TLTSampleSetupDlg()
{
    if (g_openDialog == this)
        g_openDialog = nullptr;
}

// Object names are put together from the prefix: "Ex" gives flspSampleSetupExWave and
// cbSampleSetupExIncr. Changing a prefix therefore renames all named controls of that page.
void TLTSampleSetupDlg::buildArmPage(Arm arm, const char* prefix, const QString& title)
{
    ArmControls& c = arms_[arm];
    c.page = new QWidget(pages_);
    c.page->setObjectName(QString("tsSampleSetup") + prefix);
    auto* grid = new QGridLayout(c.page);
    auto label = [&c](const QString& name, const QString& text) {
        auto* l = new QLabel(text, c.page);
        l->setObjectName(name);
        return l;
    };
    const QString p = QString("SampleSetup") + prefix;
    c.device = label("lbl" + p + (arm == Excitation ? "Source" : "Detector"), "");
    c.waveLabel = label("lbl" + p + "Wave", "Wavelength (nm)");
    c.wave = new TFloSpEdit(c.page);
    c.wave->setObjectName("flsp" + p + "Wave");
    c.wave->FieldName = title + " wavelength (nm)";
    c.wave->SetDecPlaces(2);
    c.incrLabel = label("lbl" + p + "Incr", "Increment (nm)");
    c.incr = new QComboBox(c.page);
    c.incr->setObjectName("cb" + p + "Incr");
    c.polLabel = label("lbl" + p + "Pol", "Polariser :");
    c.polValue = label("lbl" + p + "PolValue", "");
    c.slit = label("lbl" + p + "Slit", "");
    grid->addWidget(label("lbl" + p + "DeviceTitle", arm == Excitation ? "Source :" : "Detector :"), 0, 0);
    grid->addWidget(c.device, 0, 1);
    grid->addWidget(c.waveLabel, 1, 0);
    grid->addWidget(c.wave, 1, 1);
    grid->addWidget(c.incrLabel, 2, 0);
    grid->addWidget(c.incr, 2, 1);
    grid->addWidget(c.polLabel, 3, 0);
    grid->addWidget(c.polValue, 3, 1);
    grid->addWidget(label("lbl" + p + "SlitTitle", "Bandwidth :"), 4, 0);
    grid->addWidget(c.slit, 4, 1);
    pages_->addTab(c.page, title);
}

// The index must be 0 to 2, as it is not checked here. The result is nullptr without a device set
// or when that arm has no device.
TArmDevice* TLTSampleSetupDlg::armDevice(int arm)
{
    vexa::DeviceSet* d = deviceSet();
    return d ? d->Arms[static_cast<size_t>(arm)].get() : nullptr;
}

// Returns a reference, so the same call serves reading and storing. The value is an index into the
// monochromator's StepSizes, not a step in nanometres.
int32_t& TLTSampleSetupDlg::incrementOf(TFLSample& s, Arm arm) const
{
    return arm == Excitation ? s.ExIncrement : arm == Emission1 ? s.Em1Increment : s.Em2Increment;
}

TWaveArmSettings& TLTSampleSetupDlg::settingsOf(TFLSample& s, Arm arm) const
{
    return arm == Excitation ? *s.ExSettings : arm == Emission1 ? *s.Em1Settings : *s.Em2Settings;
}

// An index outside 0 to 2, such as the -1 of an empty button group, gives nullptr just like a
// sample that was not created.
TFLSample* TLTSampleSetupDlg::Sample(int index) const
{
    return index >= 0 && index < 3 ? samples_[static_cast<size_t>(index)].get() : nullptr;
}

TBaseLamp* TLTSampleSetupDlg::Lamp() const
{
    vexa::DeviceSet* d = deviceSet();
    if (!d || !d->Ports || !d->Arms[0])
        return nullptr;
    try {
        // A lookup that throws is treated as no lamp, so the dialog shows an empty source name
        // instead of failing. The pointer refers to an object held by the ports and is not owned
        // here.
        return &d->Ports->GetLamp(d->Arms[0]->Mirrors->CurrentPort);
    } catch (const vexa::Exception&) {
        return nullptr;
    }
}

// What the instrument has, as the dialog opens: the lamp on the excitation
// port, polarisers, slits, iris and the detectors on the emission ports.
void TLTSampleSetupDlg::showLamp()
{
    // Kept in lamp_ as well as shown; SetUpSample calls this again because the light path may have
    // changed the lamp.
    lamp_ = Lamp();
    arms_[Excitation].device->setText(lamp_ ? QString::fromLatin1(lamp_->Name.c_str()) : QString());
}

// Decides which lines are visible and fills them with the present device state. LoadSample later
// replaces the texts with the sample's stored settings but leaves the visibility alone.
void TLTSampleSetupDlg::showArmDevices()
{
    vexa::DeviceSet* d = deviceSet();
    showLamp();
    const bool secondArm = d && d->TwoEmissionArms;
    for (int arm = 0; arm < 3; ++arm) {
        ArmControls& c = arms_[arm];
        TArmDevice* a = armDevice(arm);
        // Without a second arm this page needs no contents, since showModeTabs keeps its tab
        // hidden.
        if (arm == Emission2 && !secondArm)
            continue;
        const bool pol = a && a->Polariser->Present;
        c.polLabel->setVisible(pol);
        c.polValue->setVisible(pol);
        if (pol)
            c.polValue->setText(a->Polariser->InBeam
                                    ? vexa::formatNumber("In at %.1f degrees ", a->Polariser->Position)
                                    : QString("Out"));
        const bool slit = a && a->Slit->Present;
        c.slit->setVisible(slit);
        if (slit)
            c.slit->setText(vexa::formatNumber("%.2f nm", a->Slit->Bandpass));
        if (arm != Excitation) {
            QString name = "None";
            // DetectorOnPort supplies an index into Detectors, so it is asked only after
            // HasDetectorOnPort has confirmed there is one; otherwise the text stays "None".
            if (a && a->HasDetectorOnPort(a->Mirrors->CurrentPort))
                name = QString::fromLatin1(
                    a->Detectors[static_cast<size_t>(a->DetectorOnPort(a->Mirrors->CurrentPort))]
                        ->Name.c_str());
            c.device->setText(name);
        }
    }
    const bool iris = d && samplePresent(d->Iris.get());
    irisLabel_->setVisible(iris);
    irisValue_->setVisible(iris);
    if (iris)
        irisValue_->setText(vexa::formatNumber("%.0f %%", d->Iris->Position));
}

// Selects the stored step and gives the wavelength box its range and step size. The list is filled
// only while it is empty, so later calls just select.
void TLTSampleSetupDlg::fillIncrementCombo(Arm arm, int storedIndex)
{
    ArmControls& c = arms_[arm];
    TArmDevice* a = armDevice(arm);
    // Held during the whole update, as adding the first item and selecting an index both raise
    // currentIndexChanged.
    loading_ = true;
    if (c.incr->count() == 0 && a) {
        for (int32_t step : a->Mono->StepSizes)
            c.incr->addItem(vexa::formatNumber("%.2f", double(step) * a->Mono->Resolution));
    }
    // An index that does not fit the list falls back to the first step: 7 in a list of four
    // becomes 0.
    const int index = storedIndex >= 0 && storedIndex < c.incr->count() ? storedIndex : 0;
    c.incr->setCurrentIndex(c.incr->count() > 0 ? index : -1);
    if (a) {
        c.wave->SetMinValue(a->Mono->RangeLo);
        c.wave->SetMaxValue(a->Mono->RangeHi);
        // Step sizes count in units of the resolution: a step of 20 at a resolution of 0.05 moves
        // the box by 1.00.
        c.wave->SetIncrement(double(a->Mono->StepSizes[static_cast<size_t>(index)]) * a->Mono->Resolution);
    }
    loading_ = false;
}

void TLTSampleSetupDlg::cbSampleSetupIncrChange(Arm arm)
{
    TFLSample* s = Sample(current_);
    const int index = arms_[arm].incr->currentIndex();
    if (!s || index < 0)
        return;
    // Written to the sample at once, without waiting for StoreSample.
    incrementOf(*s, arm) = index;
    if (TArmDevice* a = armDevice(arm))
        arms_[arm].wave->SetIncrement(double(a->Mono->StepSizes[static_cast<size_t>(index)])
                                      * a->Mono->Resolution);
}

// L1 shows Emission 1, L2 shows Emission 2 and T shows both. Without a second arm Emission 2 stays
// hidden whatever the mode.
void TLTSampleSetupDlg::showModeTabs(int mode)
{
    vexa::DeviceSet* d = deviceSet();
    const bool secondArm = d && d->TwoEmissionArms;
    const bool em1 = mode == ModeL1 || mode == ModeT;
    const bool em2 = secondArm && (mode == ModeL2 || mode == ModeT);
    const int em1Tab = pages_->indexOf(arms_[Emission1].page);
    const int em2Tab = pages_->indexOf(arms_[Emission2].page);
    pages_->setTabVisible(em1Tab, em1);
    pages_->setTabVisible(em2Tab, em2);
    const int shown = pages_->currentIndex();
    if (shown == em1Tab && !em1 && em2)
        pages_->setCurrentIndex(em2Tab);
    else if (shown == em2Tab && !em2 && em1)
        pages_->setCurrentIndex(em1Tab);
}

int TLTSampleSetupDlg::checkedMode() const
{
    // checkedId is -1 when no button is checked; that counts as L1.
    const int id = modeButtonGroup_->checkedId();
    return id < 0 ? ModeL1 : id;
}

// Shows one sample's stored settings. It does not set current_, so callers keep that index in step
// themselves.
void TLTSampleSetupDlg::LoadSample(int index)
{
    TFLSample* s = Sample(index);
    if (!s)
        return;
    vexa::DeviceSet* d = deviceSet();
    const bool arm1 = d && d->Ports && d->Ports->Arm1HasDetector;
    const bool arm2 = d && d->Ports && d->Ports->Arm2HasDetector;
    modeButtons_[ModeL1]->setEnabled(arm1);
    modeButtons_[ModeL2]->setEnabled(arm2);
    modeButtons_[ModeT]->setEnabled(arm1 && arm2);
    // Fits the mode to the arms that have a detector. With only the second, the even modes L1 (0)
    // and T (2) become L2; with only the first, L2 and T become L1. The sample itself is changed,
    // so the corrected mode is also what gets saved.
    if (arm2 && !arm1 && s->Mode % 2 == 0)
        s->Mode = ModeL2;
    else if (arm1 && !arm2 && s->Mode > 0)
        s->Mode = ModeL1;

    irisValue_->setText(QString::number(s->IrisSetting));
    for (int armIndex = 0; armIndex < 3; ++armIndex) {
        const Arm arm = static_cast<Arm>(armIndex);
        ArmControls& c = arms_[arm];
        TArmDevice* a = armDevice(arm);
        TWaveArmSettings& settings = settingsOf(*s, arm);
        // The box gets its range and step before its value is set below.
        fillIncrementCombo(arm, incrementOf(*s, arm));
        // A local copy is snapped to the monochromator's resolution; the sample keeps its own
        // value until StoreSample reads the box.
        float wavelength = settings.Wavelength;
        if (a)
            a->Mono->SnapToResolution(wavelength);
        c.wave->SetValue(wavelength);
        if (arm == Excitation) {
            // Starts from the text already shown, which remains when there are no ports to ask for
            // the name.
            std::string name = c.device->text().toStdString();
            if (d && d->Ports)
                d->Ports->GetLampName(s->LampIndex, name);
            c.device->setText(QString::fromLatin1(name.c_str()));
        } else {
            c.device->setText(QString::fromLatin1(settings.DetName.c_str()));
        }
        if (a && a->Polariser->Present)
            c.polValue->setText(settings.PolIn ? vexa::formatNumber("In at %.1f degrees ", settings.PolAngle)
                                               : QString("Out"));
        if (a && a->Slit->Present)
            c.slit->setText(vexa::formatNumber("%.2f nm", settings.Slit));
    }
    // A stored mode outside L1 to T selects L1, so the button array is not indexed out of range.
    const int mode = s->Mode >= ModeL1 && s->Mode <= ModeT ? s->Mode : ModeL1;
    modeButtons_[mode]->setChecked(true);
    // setChecked raises no idClicked, so the tabs are set here directly.
    showModeTabs(mode);
}

// Reads mode, increments and wavelengths back from the controls; the sample's other settings are
// left as they are. The index has to be that of the sample on show, or its values land in another
// sample.
void TLTSampleSetupDlg::StoreSample(int index)
{
    TFLSample* s = Sample(index);
    if (!s)
        return;
    s->Mode = checkedMode();
    // While the Emission 2 tab is hidden its boxes are not read, and the sample keeps its earlier
    // values for that arm.
    const bool em2Shown = pages_->isTabVisible(pages_->indexOf(arms_[Emission2].page));
    for (int armIndex = 0; armIndex < 3; ++armIndex) {
        const Arm arm = static_cast<Arm>(armIndex);
        if (arm == Emission2 && !em2Shown)
            continue;
        if (arms_[arm].incr->currentIndex() >= 0)
            incrementOf(*s, arm) = arms_[arm].incr->currentIndex();
        settingsOf(*s, arm).Wavelength = static_cast<float>(arms_[arm].wave->GetValue());
    }
}

int TLTSampleSetupDlg::MoveSampleHolder(int index)
{
    vexa::DeviceSet* d = deviceSet();
    TRangeDevice* holder = d ? d->SampleHolder.get() : nullptr;
    if (!holder)
        return 0;
    // Holder positions count from 1, so index 1 is position 2. A reading of 1.98 rounds to 2 and
    // needs no move.
    const float position = static_cast<float>(index + 1);
    if (std::nearbyint(holder->Position) == position)
        return 0;
    const int result = holder->MoveTo(position);
    if (result != 0) {
        // After a failed move current_ still names the old sample, and the button goes back to it.
        selectSampleButton(current_);
        ShowWarning("Sample holder was not moved by hardware");
    } else {
        current_ = index;
    }
    return result;
}

// Drives one monochromator to the sample's stored wavelength and returns the device's result. A
// missing arm or sample counts as success with nothing to do.
int TLTSampleSetupDlg::MoveMono(Arm arm, int sample, TFloSpEdit* edit)
{
    TArmDevice* a = armDevice(arm);
    TFLSample* s = Sample(sample);
    if (!a || !s)
        return 0;
    const int result = a->Mono->MoveTo(settingsOf(*s, arm).Wavelength);
    if (result != 0) {
        // After a failure the box shows where the monochromator really stands, while the sample
        // keeps the wavelength that was asked for.
        a->Mono->ReadPosition();
        if (edit)
            edit->SetValue(a->Mono->Position);
        ShowWarning(QString(ArmNames[arm]) + " Monochromator wavelength was not set by hardware");
    }
    return result;
}

// Moves the holder first, then the monochromators the mode needs: excitation with Emission 1 for
// L1, with Emission 2 for L2, with both for T. With wavelengths locked only the holder moves.
int TLTSampleSetupDlg::ApplySample(int index)
{
    int result = MoveSampleHolder(index);
    bool failed = result != 0;
    TFLSample* s = Sample(index);
    if (!lockWavelengths_ && s) {
        auto move = [&](Arm arm) {
            // The shared result stops the chain: after one failure or an abort request the
            // remaining arms are not moved.
            if (result == 0 && !abortRequested()) {
                result = MoveMono(arm, index, arms_[arm].wave);
                failed = failed || result != 0;
            }
        };
        move(Excitation);
        if (s->Mode != ModeL2)
            move(Emission1);
        if (s->Mode == ModeL2 || s->Mode == ModeT)
            move(Emission2);
    }
    // An abort outranks a failure: if a move failed and an abort was requested, the caller gets 9,
    // not 10.
    if (abortRequested())
        return 9;
    return failed ? 10 : 0;
}

int TLTSampleSetupDlg::SetUpSample(int index, vexa::RunPolarisers polarisers)
{
    const TFLSample* s = Sample(index);
    if (!s)
        return 0;
    // The light path comes first; when it fails, its own code is returned and neither holder nor
    // monochromators are moved.
    const int lit = vexa::SetUpLightPath(*s, polarisers);
    // The lamp now in the beam is the one the dialog shows and runs by.
    showLamp();
    if (lit != 0)
        return lit;
    // The qualified call bypasses overrides, so a TLTLiveSampleSetupDlg also gets just the holder
    // and monochromator moves here.
    return TLTSampleSetupDlg::ApplySample(index);
}

void TLTSampleSetupDlg::CheckWavelengths(int sample)
{
    // Focus carries the result: it starts on OK, and a refused box takes it away.
    // btnSampleSetupOKClick tests exactly this. With several refused boxes the last one ends up
    // with the focus.
    ok_->setFocus();
    TFLSample* s = Sample(sample);
    if (!s)
        return;
    for (int armIndex = 0; armIndex < 3; ++armIndex) {
        const Arm arm = static_cast<Arm>(armIndex);
        TArmDevice* a = armDevice(arm);
        TFloSpEdit* edit = arms_[arm].wave;
        // isEnabledTo ignores the state of the dialog itself, so a box is skipped only when it or
        // a page around it is disabled.
        if (!a || !edit->isEnabledTo(this))
            continue;
        std::string text = edit->text().toStdString();
        float wavelength = settingsOf(*s, arm).Wavelength;
        if (a->Mono->CheckWavelengthText(text, ArmTitles[arm], wavelength) == 0) {
            // An accepted wavelength goes into the sample straight away, and the box takes the
            // text as the check left it.
            settingsOf(*s, arm).Wavelength = wavelength;
            edit->setText(QString::fromStdString(text));
        } else {
            edit->setFocus();
        }
    }
}

void TLTSampleSetupDlg::ShowWarning(const QString& text)
{
    // Every warning here is a device the controller did not move: where the
    // controller has told its own fault in this operation, that is the box.
    if (!vexa::InstrumentFaultScope::faultShown(vexa::FaultSource::Controller))
        vexa::messageBox(text, "Warning", vexa::MsgIcon::Error);
}

void TLTSampleSetupDlg::Configure(bool fixSample, bool lockWavelengths, int sampleIndex,
                                  bool lockPolarisers)
{
    // The locks on the controls show only when showEvent calls applyLocks, so this is to be called
    // before the dialog is shown.
    fixSample_ = fixSample;
    lockWavelengths_ = lockWavelengths;
    lockPolarisers_ = lockPolarisers;
    if (fixSample && Sample(sampleIndex)) {
        selectSampleButton(sampleIndex);
        // Checking the button raises no signal, so the handler is called to store the old sample
        // and load the new one. It returns at once if the sample is already current.
        rgSampleSetupSelectClick();
        selector_->setEnabled(false);
    }
}

void TLTSampleSetupDlg::selectSampleButton(int index)
{
    if (QAbstractButton* b = selectGroup_->button(index))
        b->setChecked(true);
}

void TLTSampleSetupDlg::rgSampleSetupSelectClick()
{
    const int selected = selectGroup_->checkedId();
    if (!Sample(selected) || selected == current_)
        return;
    // The controls still show the old sample here. Changing current_ first would write its values
    // into the newly selected one.
    StoreSample(current_);
    current_ = selected;
    LoadSample(current_);
}

void TLTSampleSetupDlg::rgSampleSetupMeasModeClick()
{
    showModeTabs(checkedMode());
}

void TLTSampleSetupDlg::btnSampleSetupOKClick()
{
    if (!vexa::TakeFocusFromTyping(ok_))
        return;
    CheckWavelengths(current_);
    // Focus still on OK means no wavelength was refused. Otherwise the dialog stays open with the
    // cursor in the refused box.
    if (focusWidget() == ok_) {
        StoreSample(current_);
        accept();
    }
}

void TLTSampleSetupDlg::btnSampleSetupCancelClick()
{
    reject();
}

// Runs at each showing, so a dialog that is kept and configured again follows its latest locks.
// Locked wavelengths are greyed out, while locked polarisers disappear.
void TLTSampleSetupDlg::applyLocks()
{
    for (int arm = 0; arm < 3; ++arm) {
        ArmControls& c = arms_[arm];
        TArmDevice* a = armDevice(arm);
        const bool monoPresent = a && a->Mono->Present;
        c.waveLabel->setEnabled(!lockWavelengths_);
        c.wave->SetEnabled(!lockWavelengths_ && monoPresent);
        c.incrLabel->setEnabled(!lockWavelengths_);
        c.incr->setEnabled(!lockWavelengths_);
        const bool pol = a && a->Polariser->Present && !lockPolarisers_;
        c.polLabel->setVisible(pol);
        c.polValue->setVisible(pol);
    }
}

void TLTSampleSetupDlg::showEvent(QShowEvent* e)
{
    // MoveSampleHolder can change current_ without touching the buttons, so they are brought into
    // line before the dialog appears.
    selectSampleButton(current_);
    applyLocks();
    QDialog::showEvent(e);
}

// QDialog ends both accept and reject through here, so the selected sample and the increments
// already written are saved either way. Wavelengths still in the boxes are stored only by OK or by
// changing the sample.
void TLTSampleSetupDlg::done(int result)
{
    for (auto& s : samples_) {
        if (s) {
            // All samples carry the same index; the constructor reads it back from the first.
            s->CurrentSample = current_;
            s->Save();
        }
    }
    QDialog::done(result);
}

namespace vexa {

// The sample belongs to the dialog, so the pointer is valid only while that dialog lives. With no
// dialog the result is nullptr.
TFLSample* FLSample(int index)
{
    return g_openDialog ? g_openDialog->Sample(index) : nullptr;
}

} // namespace vexa
