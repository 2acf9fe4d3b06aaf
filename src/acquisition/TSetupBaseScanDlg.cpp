/*
 * Builds the shared part of a scan setup dialog, a General page and one page per optical arm, and
 * moves the settings of up to three samples between the registry, the sample records and the
 * controls. The constructor creates the controls first and then enables, hides or renames them by
 * the devices found. FormShow loads the samples and shows the one at the holder's position;
 * changing sample, Apply and Start go through ControlsToSample, and a refusal there stops the
 * action. current_ names the sample the controls stand for, so it changes only once the old
 * sample's values are accepted. The check helpers return false after moving the focus to the
 * refused field, and the load, save, show and read helpers treat the fields the samples have in
 * common.
 */
#include "acquisition/TSetupBaseScanDlg.h"

#include "core/TCorrFiles.h"
#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using vexa::named;

namespace {

// Indexed by arm number: 0 excitation, 1 and 2 emission. The texts serve as tab titles, as labels
// in messages and as the pages' object names; the object name is what gets stored as "pageID", so
// changing a text here makes a stored page choice unrecognised.
const char* const ArmLabels[] = {"Excitation", "Emission1", "Emission2"};
const char* const ArmPrefix[] = {"Ex", "Em1", "Em2"};

// Object name of an arm's control: nameOf(1, "Wave") gives "Em1Wave".
std::string nameOf(int arm, const char* suffix)
{
    return std::string(ArmPrefix[arm]) + suffix;
}

template <class W>
W* namedAs(W* widget, const std::string& name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Null before the devices are created and for an arm outside 0 to 2. Callers take null as "no
// hardware" and either switch the control off or fall back to plain number parsing.
TArmDevice* armDevice(int arm)
{
    if (!vexa::devicesCreated() || arm < 0 || arm > 2)
        return nullptr;
    return vexa::devices().Arms[size_t(arm)].get();
}

// An empty name is answered before the file system is asked. The name is held in the local 8-bit
// encoding, hence the conversion; reading it as Latin-1 or UTF-8 could miss files with accented
// names.
bool fileExists(int index)
{
    const std::string& name = CorrFiles().File(index).GetFileName();
    return !name.empty() && QFileInfo::exists(QString::fromLocal8Bit(name.c_str()));
}

// An arm's detector entry may be null, so it is tested before Present is read. The index is 0 for
// detector A and 1 for B.
bool detectorPresent(int arm, int index)
{
    TArmDevice* a = armDevice(arm);
    return a && a->Detectors[size_t(index)] && a->Detectors[size_t(index)]->Present;
}

} // namespace

// The pages have to be built before the device checks below, which reach into the widget arrays.
// What is offered is settled here once; FormShow later refreshes just the correction choices.
TSetupBaseScanDlg::TSetupBaseScanDlg(QWidget* parent) : TSetupScanDlg(parent)
{
    PageControl = named(new QTabWidget(this), "PageControl");
    buildGeneralPage();
    for (int arm = 0; arm < 3; ++arm)
        ArmPage[size_t(arm)] = buildArmPage(arm);
    content_->addWidget(PageControl);

    // FormCreate: what the instrument has decides what is offered.
    PageControl->setCurrentWidget(GeneralPage);
    SamplePosition->setEnabled(sampleHolderPresent());
    MeasurementMode->setEnabled(HasSecondEmissionArm());
    // Off until UpdateCorrectionChoices finds the excitation arm's first detector present.
    QcCorrection->setEnabled(false);

    const bool devices = vexa::devicesCreated();
    TShutteredLamp* xe = devices ? vexa::devices().XeLamp.get() : nullptr;
    TusLamp* us = devices ? vexa::devices().usLamp.get() : nullptr;
    const bool xePresent = xe && xe->Present, usPresent = us && us->Present;
    // With at least one lamp present, each button follows its own lamp. With neither, External
    // stays selectable as the single choice and the other button is hidden, so the group still
    // offers a source.
    if (xePresent || usPresent) {
        ExtLampBtn->setEnabled(xePresent);
        uFLampBtn->setEnabled(usPresent);
        if (xe)
            ExtLampBtn->setText(QString::fromLatin1(xe->Name));
        if (us)
            uFLampBtn->setText(QString::fromLatin1(us->Name));
    } else {
        ExtLampBtn->setEnabled(true);
        if (xe)
            ExtLampBtn->setText(QString::fromLatin1(xe->Name));
        uFLampBtn->setEnabled(false);
        uFLampBtn->setChecked(false);
        uFLampBtn->setVisible(false);
    }

    std::array<QCheckBox*, 3> correction{ExCorrection, Em1Correction, Em2Correction};
    for (int arm = 0; arm < 3; ++arm) {
        TArmDevice* a = armDevice(arm);
        // Without an arm device, or without its monochromator, the tab and its correction box are
        // hidden. The page itself stays in the tab widget, so its controls can still be read and
        // written.
        bool shown = a && a->Mono->Present;
        if (arm == Emission2)
            shown = shown && HasSecondEmissionArm();
        PageControl->setTabVisible(PageControl->indexOf(ArmPage[size_t(arm)]), shown);
        correction[size_t(arm)]->setVisible(shown);
        const bool polariser = a && a->Polariser->Present;
        PolIn[size_t(arm)]->setEnabled(polariser);
        PolAngle[size_t(arm)]->setEnabled(polariser);
        SlitsGroup[size_t(arm)]->setVisible(a && a->Slit->Present);
        if (arm == Excitation)
            continue;
        for (int d = 0; d < 2; ++d) {
            // buildArmPage leaves these buttons without text; the name comes from the device. A
            // detector that is missing from the arm therefore shows as a blank, disabled button.
            QRadioButton* b = Detector[size_t(arm)][size_t(d)];
            if (a && a->Detectors[size_t(d)])
                b->setText(QString::fromLatin1(a->Detectors[size_t(d)]->Name));
            b->setEnabled(detectorPresent(arm, d));
        }
    }

    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    // idClicked comes from the operator's clicks and not from setChecked, so FormShow and the
    // restoring of a refused selection can set a button without re-entering SamplePositionClick.
    connect(positionButtons, &QButtonGroup::idClicked, this, [this](int id) { SamplePositionClick(id); });
    connect(QcCorrection, &QCheckBox::clicked, this, [this] {
        displaycorrcheckbox->setVisible(false);
        ShowNormalisation(displaycorrcheckbox->isVisible() && displaycorrcheckbox->isChecked());
    });
    connect(displaycorrcheckbox, &QCheckBox::clicked, this,
            [this] { ShowNormalisation(displaycorrcheckbox->isChecked()); });
    // Both arms' detector buttons choose the correction file offered.
    for (int arm = 1; arm < 3; ++arm)
        for (QRadioButton* b : Detector[size_t(arm)])
            connect(b, &QRadioButton::clicked, this, [this] { UpdateCorrectionChoices(); });
}

void TSetupBaseScanDlg::buildGeneralPage()
{
    GeneralPage = named(new QWidget, "General");
    auto* layout = new QVBoxLayout(GeneralPage);
    auto* top = new QHBoxLayout;

    SamplePosition = named(new QGroupBox(QStringLiteral("Position"), GeneralPage), "SamplePosition");
    positionButtons = new QButtonGroup(this);
    auto* pos = new QHBoxLayout(SamplePosition);
    for (int i = 0; i < 3; ++i) {
        auto* b = namedAs(new QRadioButton(QString::number(i + 1), SamplePosition),
                          "SamplePosition" + std::to_string(i + 1));
        // The button id is the sample index, 0 to 2, while the label shows 1 to 3.
        // SamplePositionClick and current_ rely on this.
        positionButtons->addButton(b, i);
        pos->addWidget(b);
    }
    top->addWidget(SamplePosition);

    MeasurementMode = named(new QGroupBox(QStringLiteral("Measurement Mode"), GeneralPage), "MeasurementMode");
    modeButtons = new QButtonGroup(this);
    auto* mode = new QHBoxLayout(MeasurementMode);
    const char* const modes[] = {"L1", "L2", "T"};
    for (int i = 0; i < 3; ++i) {
        auto* b = namedAs(new QRadioButton(QString::fromLatin1(modes[i]), MeasurementMode),
                          std::string("MeasurementMode") + modes[i]);
        // The id is the value stored as "Mode": 0 for L1, 1 for L2, 2 for T. Reordering the
        // buttons would change the meaning of stored settings.
        modeButtons->addButton(b, i);
        mode->addWidget(b);
    }
    modeButtons->button(0)->setChecked(true);
    top->addWidget(MeasurementMode);
    layout->addLayout(top);

    CorrectionGroup = named(new QGroupBox(QStringLiteral("Correction"), GeneralPage), "CorrectionGroup");
    auto* corr = new QHBoxLayout(CorrectionGroup);
    auto* measured = named(new QGroupBox(QStringLiteral("Using reference detector"), CorrectionGroup), "MeasuredData");
    auto* m = new QGridLayout(measured);
    QcCorrection = named(new QCheckBox(QStringLiteral("Measure Simultaneously"), measured), "QcCorrection");
    displaycorrcheckbox = named(new QCheckBox(QStringLiteral("Display Simultaneously"), measured), "displaycorrcheckbox");
    displaycorrcheckbox->setVisible(false);
    NormalizeLabel = named(new QLabel(QStringLiteral("Normalised at"), measured), "NormalizeLabel");
    NormalizeWvEdit = named(new QLineEdit(QStringLiteral("474"), measured), "NormalizeWvEdit");
    NormalizeUnit = named(new QLabel(QStringLiteral("nm"), measured), "NormalizeUnit");
    m->addWidget(QcCorrection, 0, 0, 1, 3);
    m->addWidget(displaycorrcheckbox, 1, 0, 1, 3);
    m->addWidget(NormalizeLabel, 2, 0);
    m->addWidget(NormalizeWvEdit, 2, 1);
    m->addWidget(NormalizeUnit, 2, 2);
    // Has to follow the creation of the label, the edit and the unit, as all three are hidden
    // through their pointers.
    ShowNormalisation(false);
    corr->addWidget(measured);
    auto* files = named(new QGroupBox(QStringLiteral("Using existing files"), CorrectionGroup), "CorrFile");
    auto* f = new QVBoxLayout(files);
    ExCorrection = named(new QCheckBox(QStringLiteral("Ex Correction File Value"), files), "ExCorrection");
    Em1Correction = named(new QCheckBox(QStringLiteral("Em1 Correction File Data"), files), "Em1Correction");
    Em2Correction = named(new QCheckBox(QStringLiteral("Em2 Correction File Data"), files), "Em2Correction");
    for (QCheckBox* b : {ExCorrection, Em1Correction, Em2Correction})
        f->addWidget(b);
    corr->addWidget(files);
    layout->addWidget(CorrectionGroup);
    PageControl->addTab(GeneralPage, QStringLiteral("General"));
}

// Fills the widget arrays at index arm and appends the page as a tab, so the order of calls fixes
// the order of the tabs. The lamp buttons exist on the excitation page alone and the detector
// buttons on the emission pages alone; code that touches Detector must leave out arm 0.
QWidget* TSetupBaseScanDlg::buildArmPage(int arm)
{
    const size_t a = size_t(arm);
    auto* page = namedAs(new QWidget, ArmLabels[arm]);
    auto* layout = new QGridLayout(page);

    MonoGroup[a] = namedAs(new QGroupBox(QStringLiteral("Monochromator"), page), nameOf(arm, "Mono"));
    auto* mono = new QHBoxLayout(MonoGroup[a]);
    WaveLbl[a] = namedAs(new QLabel(QStringLiteral("Wavelength (nm)"), MonoGroup[a]), nameOf(arm, "WaveLbl"));
    Wave[a] = namedAs(new QLineEdit(QStringLiteral("0.0"), MonoGroup[a]), nameOf(arm, "Wave"));
    mono->addWidget(WaveLbl[a]);
    mono->addWidget(Wave[a]);
    layout->addWidget(MonoGroup[a], 0, 0);

    SlitsGroup[a] = namedAs(new QGroupBox(QStringLiteral("Bandwidth"), page), nameOf(arm, "Slits"));
    auto* slits = new QHBoxLayout(SlitsGroup[a]);
    BandwidthValue[a] = namedAs(new QLineEdit(QStringLiteral("100"), SlitsGroup[a]), nameOf(arm, "BandwidthValue"));
    // The bandwidth is displayed here, not typed: showArm fills it from the sample's slit setting,
    // and CheckArmBandwidth reads it back.
    BandwidthValue[a]->setReadOnly(true);
    slits->addWidget(new QLabel(QString::fromUtf8("\u0394\u03bb:"), SlitsGroup[a]));
    slits->addWidget(BandwidthValue[a]);
    slits->addWidget(new QLabel(QStringLiteral("nm"), SlitsGroup[a]));
    layout->addWidget(SlitsGroup[a], 1, 0);

    auto* pol = namedAs(new QGroupBox(QStringLiteral("Polariser"), page), nameOf(arm, "Pol"));
    auto* p = new QHBoxLayout(pol);
    PolIn[a] = namedAs(new QCheckBox(QStringLiteral("In"), pol), nameOf(arm, "PolIn"));
    PolAngle[a] = namedAs(new QComboBox(pol), nameOf(arm, "PolAngle"));
    // Editable so that angles outside the list can be entered; setEditText, used by showArm and
    // CheckArmPolAngle, also needs the edit line this creates.
    PolAngle[a]->setEditable(true);
    PolAngle[a]->addItems({"0.0", "35.0", "55.0", "90.0"});
    p->addWidget(PolIn[a]);
    p->addWidget(new QLabel(QString::fromUtf8("Angle from Vertical (\u00b0)"), pol));
    p->addWidget(PolAngle[a]);
    layout->addWidget(pol, 0, 1);

    if (arm == Excitation) {
        auto* source = named(new QGroupBox(QStringLiteral("Lamp Source"), page), "ExSource");
        auto* s = new QVBoxLayout(source);
        ExtLampBtn = named(new QRadioButton(QStringLiteral("External"), source), "ExtLampBtn");
        uFLampBtn = named(new QRadioButton(QStringLiteral("uF Lamp"), source), "uFLampBtn");
        s->addWidget(ExtLampBtn);
        s->addWidget(uFLampBtn);
        layout->addWidget(source, 1, 1);
    } else {
        auto* det = namedAs(new QGroupBox(QStringLiteral("Detector"), page), nameOf(arm, "Detector"));
        auto* d = new QVBoxLayout(det);
        auto* group = new QButtonGroup(det);
        for (int i = 0; i < 2; ++i) {
            auto* b = namedAs(new QRadioButton(det), nameOf(arm, i == 0 ? "DetectorA" : "DetectorB"));
            group->addButton(b);
            d->addWidget(b);
            Detector[a][size_t(i)] = b;
        }
        Detector[a][0]->setChecked(true);
        layout->addWidget(det, 1, 1);
    }
    PageControl->addTab(page, QString::fromLatin1(ArmLabels[arm]));
    return page;
}

bool TSetupBaseScanDlg::HasSecondEmissionArm()
{
    return vexa::hasSecondEmissionArm();
}

// The sample records are filled from the registry on each showing, so values left in the controls
// from an earlier showing are replaced. Without a sample holder just sample 1 is loaded, and the
// position stays at its default of 1.
void TSetupBaseScanDlg::FormShow()
{
    TSetupScanDlg::FormShow();
    float position = 1;
    if (sampleHolderPresent())
        position = vexa::devices().SampleHolder->Position;
    // The holder counts from 1 and may report a fraction: 2.8 gives 1.8, rounds to 2 and selects
    // the third sample. The clamp keeps a position outside the three places from indexing past the
    // buttons.
    current_ = std::clamp(int(std::nearbyint(position - 1)), 0, 2);
    positionButtons->button(current_)->setChecked(true);
    SampleToControls(current_);
    UpdateCorrectionChoices();
    TickMeasurePosition(current_);

    TRegIniQAZ key(setupKey_);
    pageName_ = key.ReadString("", "pageID", "general");
    for (int n = 1; n <= 3; ++n) {
        if (n > 1 && !sampleHolderPresent())
            break;
        TRegIniQAZ sample(sampleKey(n - 1));
        LoadSample(n - 1, sample);
    }
    SampleToControls(current_);
    // The loaded detectors choose the correction files offered: a box stays
    // enabled only while its file exists.
    UpdateCorrectionChoices();
    // The stored name has to equal a page's object name exactly, and its tab must be visible on
    // this instrument; otherwise the page already in front stays.
    for (QWidget* page : {GeneralPage, ArmPage[0], ArmPage[1], ArmPage[2]}) {
        if (page->objectName() == QString::fromLatin1(pageName_)
            && PageControl->isTabVisible(PageControl->indexOf(page)))
            PageControl->setCurrentWidget(page);
    }
}

// Registry key of a sample given by its index from 0: index 0 gives the subkey "Sample1".
std::string TSetupBaseScanDlg::sampleKey(int sample) const
{
    return setupKey_ + "\\Sample" + std::to_string(sample + 1);
}

// Reads the controls into the current sample, then writes the samples to the registry; the others
// were taken over when the operator left them in SamplePositionClick. If a value is refused no
// sample is written, so the registry keeps its former set.
bool TSetupBaseScanDlg::ApplyBtnClick()
{
    ApplyBtn->setFocus();
    const bool passed = ControlsToSample(current_);
    // Taken after the check, which may have switched to the page with the refused field; that page
    // is then the one remembered, even though the samples are not saved.
    pageName_ = PageControl->currentWidget()->objectName().toStdString();
    TRegIniQAZ key(setupKey_);
    key.WriteString("", "pageID", pageName_);
    if (!passed)
        return false;
    for (int n = 1; n <= 3; ++n) {
        if (n > 1 && !sampleHolderPresent())
            break;
        TRegIniQAZ sample(sampleKey(n - 1));
        SaveSample(n - 1, sample);
    }
    return true;
}

// Start implies Apply: the dialog stays open on a refused value. The measure flags are read before
// done(1), which closes the dialog with Qt's Accepted code.
void TSetupBaseScanDlg::StartBtnClick()
{
    if (!ApplyBtnClick())
        return;
    ReadMeasureFlags();
    done(1);
}

// By the time this runs the clicked button is already checked. If the old sample's values are
// refused, the old button is checked again, and current_ and the controls stay on that sample.
void TSetupBaseScanDlg::SamplePositionClick(int position)
{
    if (position == current_)
        return;
    SamplePosition->setFocus();
    if (!ControlsToSample(current_)) {
        positionButtons->button(current_)->setChecked(true);
        return;
    }
    SampleToControls(position);
    UpdateCorrectionChoices();
    // Set last, because ControlsToSample above has to write into the sample being left.
    current_ = position;
}

// Has to run again after any change of detector, since the emission correction files differ for
// detectors A and B. A box without a file is disabled but keeps its tick; readCommonHead then
// counts it as off.
void TSetupBaseScanDlg::UpdateCorrectionChoices()
{
    ExCorrection->setEnabled(fileExists(TCorrFiles::Excitation));
    QcCorrection->setEnabled(detectorPresent(Excitation, 0));
    displaycorrcheckbox->setVisible(false);
    ShowNormalisation(displaycorrcheckbox->isChecked());
    Em1Correction->setEnabled(fileExists(detectorAChecked(Emission1) ? TCorrFiles::Em1A : TCorrFiles::Em1B));
    const bool em2A = Detector[2][0]->isChecked() && Detector[2][0]->isEnabledTo(this);
    Em2Correction->setEnabled(HasSecondEmissionArm()
                              && fileExists(em2A ? TCorrFiles::Em2A : TCorrFiles::Em2B));
}

void TSetupBaseScanDlg::ShowNormalisation(bool visible)
{
    NormalizeLabel->setVisible(visible);
    NormalizeWvEdit->setVisible(visible);
    NormalizeUnit->setVisible(visible);
}

// Brings the control's arm page to the front before giving it the focus, since a widget on a
// hidden tab cannot take keyboard input. For a control outside the arm pages the current page is
// kept.
void TSetupBaseScanDlg::FocusOnPage(QWidget* control)
{
    for (QWidget* page : ArmPage)
        if (page->isAncestorOf(control))
            PageControl->setCurrentWidget(page);
    control->setFocus();
}

bool TSetupBaseScanDlg::detectorAChecked(int arm) const
{
    return Detector[size_t(arm)][0]->isChecked();
}

int TSetupBaseScanDlg::selectedMode() const
{
    // checkedId is -1 when no button is checked; that becomes mode 0.
    return std::max(modeButtons->checkedId(), 0);
}

void TSetupBaseScanDlg::selectMode(int mode)
{
    modeButtons->button(std::clamp(mode, 0, 2))->setChecked(true);
}

// ---- checks

bool TSetupBaseScanDlg::CheckArmWavelength(int arm, float& wavelength)
{
    QLineEdit* e = Wave[size_t(arm)];
    const std::string typed = e->text().toStdString();
    std::string text = typed;
    TMonoDevice* m = mono(arm);
    int32_t r = 0;
    if (m) {
        r = m->CheckWavelengthText(text, ArmLabels[arm], wavelength);
    } else {
        double value = wavelength;
        r = vexa::readTypedNumber(text, std::string(ArmLabels[arm]) + " wavelength", value) ? 0 : -1;
        if (r == 0)
            wavelength = float(value);
    }
    if (text != typed) // a text refused as no number stays as typed
        e->setText(QString::fromStdString(text));
    if (r != 0)
        FocusOnPage(e);
    return r == 0;
}

// Works as CheckArmWavelength does, with the arm's polariser as judge. Without an arm device the
// angle is changed only if the text can be read as a number.
bool TSetupBaseScanDlg::CheckArmPolAngle(int arm, float& angle)
{
    QComboBox* box = PolAngle[size_t(arm)];
    const std::string typed = box->currentText().toStdString();
    std::string text = typed;
    TArmDevice* a = armDevice(arm);
    int32_t r = 0;
    if (a) {
        r = a->Polariser->CheckAngleText(text, ArmLabels[arm], angle);
    } else {
        double value = angle;
        r = vexa::readTypedNumber(text, std::string(ArmLabels[arm]) + " polariser angle", value) ? 0 : -1;
        if (r == 0)
            angle = float(value);
    }
    if (text != typed)
        box->setEditText(QString::fromStdString(text));
    if (r != 0)
        FocusOnPage(box);
    return r == 0;
}

// The shown text is parsed and then tested by the slit device, where 0 means accepted. The
// caller's bandwidth is written after both have passed, so a refusal leaves it as it was.
bool TSetupBaseScanDlg::CheckArmBandwidth(int arm, float& bandwidth)
{
    double shown = bandwidth;
    if (!vexa::readTypedNumber(BandwidthValue[size_t(arm)]->text().toStdString(), std::string(ArmLabels[arm]) + " bandwidth",
                               shown)) {
        FocusOnPage(BandwidthValue[size_t(arm)]);
        return false;
    }
    TArmDevice* a = armDevice(arm);
    if (a && a->Slit->CheckBandpass(ArmLabels[arm], float(shown)) != 0) {
        FocusOnPage(BandwidthValue[size_t(arm)]);
        return false;
    }
    bandwidth = float(shown);
    return true;
}

// Tests a wavelength against the correction file that belongs to the arm and its checked detector,
// the same pairing UpdateCorrectionChoices uses to enable the boxes. The control is passed in
// because the wavelength may be a scan end rather than the arm's own field.
bool TSetupBaseScanDlg::CheckCorrectionRange(int arm, const std::string& label, QWidget* control,
                                             float wavelength)
{
    int file = TCorrFiles::Excitation;
    if (arm == Emission1)
        file = detectorAChecked(arm) ? TCorrFiles::Em1A : TCorrFiles::Em1B;
    else if (arm == Emission2)
        file = detectorAChecked(arm) ? TCorrFiles::Em2A : TCorrFiles::Em2B;
    if (CorrFiles().File(file).CheckRange(label, wavelength) == 0)
        return true;
    FocusOnPage(control);
    return false;
}

// The offset is added to base, so the sum has to lie within the monochromator's range and the
// offset itself may not be negative. With a range of 200 to 900 nm, a base of 400 allows 0 to 500,
// and a base of 100 allows 100 to 800. Without a monochromator any offset from 0 up passes.
bool TSetupBaseScanDlg::CheckOffsetRange(QLineEdit* edit, int arm, float& offset, float base,
                                         const std::string& label)
{
    double typed = offset;
    if (!vexa::readTypedNumber(edit->text().toStdString(), label + " wavelength", typed)) {
        FocusOnPage(edit);
        return false;
    }
    float value = float(typed);
    TMonoDevice* m = mono(arm);
    if (m)
        m->SnapToResolution(value);
    // The snapped value is shown before the test, so the operator sees the number that is judged
    // and, if accepted, stored.
    showValue(edit, value);
    const float lo = m ? m->RangeLo : 0, hi = m ? m->RangeHi : 0;
    if (value >= 0 && (!m || (value >= lo - base && value <= hi - base))) {
        offset = value;
        return true;
    }
    vexa::messageBox(QString::fromLatin1(vexa::format("%s wavelength out of range (%.2f nm to %.2f nm)",
                                                      label.c_str(), double(lo), double(hi))),
                     QStringLiteral("Error"), vexa::MsgIcon::Error);
    FocusOnPage(edit);
    return false;
}

// ---- per-sample helpers

void TSetupBaseScanDlg::loadCommonHead(ScanSampleCommon& s, TRegIniQAZ& key)
{
    s.loaded = true;
    s.mode = key.ReadInteger("", "Mode", 0);
    // A stored L2 or T needs the second emission arm; on an instrument without it the sample falls
    // back to L1.
    if (!HasSecondEmissionArm())
        s.mode = 0;
    s.exCorrection = key.ReadBool("", "ExCorrection", false);
    s.em1Correction = key.ReadBool("", "Em1Correction", false);
    s.em2Correction = key.ReadBool("", "Em2Correction", false);
    s.qcCorrection = key.ReadBool("", "QcCorrection", false);
    s.lampSource = key.ReadInteger("", "LampSource", 0);
}

// For a sample never saved this gives a range of 0 to 0 with a step of 1, a dwell of 0.1 and one
// repeat.
void TSetupBaseScanDlg::loadCommonRange(ScanSampleCommon& s, TRegIniQAZ& key)
{
    s.start = float(vexa::ReadFloatSetting(key, "", "ScanStart", 0));
    s.stop = float(vexa::ReadFloatSetting(key, "", "ScanStop", 0));
    s.step = float(vexa::ReadFloatSetting(key, "", "ScanStep", 1));
    s.dwell = float(vexa::ReadFloatSetting(key, "", "ScanDwell", 0.1));
    s.repeats = key.ReadInteger("", "ScanRepeats", 1);
}

void TSetupBaseScanDlg::saveCommonHead(const ScanSampleCommon& s, TRegIniQAZ& key)
{
    key.WriteInteger("", "Mode", s.mode);
    key.WriteBool("", "ExCorrection", s.exCorrection);
    key.WriteBool("", "Em1Correction", s.em1Correction);
    key.WriteBool("", "Em2Correction", s.em2Correction);
    key.WriteBool("", "QcCorrection", s.qcCorrection);
    key.WriteInteger("", "LampSource", s.lampSource);
}

void TSetupBaseScanDlg::saveCommonRange(const ScanSampleCommon& s, TRegIniQAZ& key)
{
    key.WriteFloat("", "ScanStart", s.start);
    key.WriteFloat("", "ScanStop", s.stop);
    key.WriteFloat("", "ScanStep", s.step);
    key.WriteFloat("", "ScanDwell", s.dwell);
    key.WriteInteger("", "ScanRepeats", s.repeats);
}

// The prefix lets several arms share one sample key, as in "Em1" + "PolAngle". A null wavelength
// or a false detector leaves out that value for an arm that has none. The slit bandwidth is not
// among these values; loadSlitSettings supplies it.
void TSetupBaseScanDlg::loadArmValues(TRegIniQAZ& key, const std::string& prefix, TArmSettings& s,
                                      float* wavelength, bool detector)
{
    if (wavelength)
        *wavelength = float(vexa::ReadFloatSetting(key, "", prefix + "Wavelength", 0));
    s.PolIn = key.ReadBool("", prefix + "PolIn", false) ? 1 : 0;
    s.PolAngle = float(vexa::ReadFloatSetting(key, "", prefix + "PolAngle", 0));
    // The index later selects from an array of detectors, so a stored value outside 0 to 1 is
    // pulled in: 5 becomes 1 and -1 becomes 0.
    if (detector)
        s.DetIndex = static_cast<uint16_t>(std::clamp(key.ReadInteger("", prefix + "Detector", 0), 0, 1));
}

void TSetupBaseScanDlg::saveArmValues(TRegIniQAZ& key, const std::string& prefix, const TArmSettings& s,
                                      const float* wavelength, bool detector)
{
    if (wavelength)
        key.WriteFloat("", prefix + "Wavelength", *wavelength);
    key.WriteBool("", prefix + "PolIn", s.PolIn != 0);
    key.WriteFloat("", prefix + "PolAngle", s.PolAngle);
    if (detector)
        key.WriteInteger("", prefix + "Detector", s.DetIndex);
}

void TSetupBaseScanDlg::showCommon(const ScanSampleCommon& s)
{
    selectMode(HasSecondEmissionArm() ? s.mode : 0);
    // The two lamp buttons exclude each other, and Qt ignores unchecking the checked one of such a
    // pair. Setting both still ends right, because the call that checks one button unchecks the
    // other.
    uFLampBtn->setChecked(s.lampSource != 0);
    ExtLampBtn->setChecked(s.lampSource == 0);
    ExCorrection->setChecked(s.exCorrection);
    Em1Correction->setChecked(s.em1Correction);
    Em2Correction->setChecked(s.em2Correction);
    QcCorrection->setChecked(s.qcCorrection);
    showValue(StartVal, s.start);
    showValue(StopVal, s.stop);
    showValue(StepVal, s.step);
    showValue(DwellVal, s.dwell);
    RepeatVal->setText(QString::number(s.repeats));
}

void TSetupBaseScanDlg::readCommonHead(ScanSampleCommon& s) const
{
    s.mode = selectedMode();
    // A ticked box counts only while enabled. isEnabledTo(this) leaves the dialog's own state out,
    // so the answer does not turn to "off" if the whole dialog is disabled for a moment.
    auto on = [this](const QCheckBox* b) { return b->isChecked() && b->isEnabledTo(this); };
    s.exCorrection = on(ExCorrection);
    s.qcCorrection = on(QcCorrection);
    s.em1Correction = on(Em1Correction);
    s.em2Correction = on(Em2Correction);
    s.lampSource = ExtLampBtn->isChecked() ? 0 : 1;
}

bool TSetupBaseScanDlg::checkRange(ScanSampleCommon& s, int arm)
{
    // The chain stops at the first refusal, so the operator is told of one field at a time and the
    // focus stays there. The accepted values go straight into the sample.
    return CheckScanStart(arm, s.start) && CheckScanStop(arm, s.stop) && CheckScanStep(arm, s.step);
}

bool TSetupBaseScanDlg::checkDwellAndRepeats(ScanSampleCommon& s)
{
    return CheckDwell(s.dwell) && CheckRepeats(s.repeats);
}

// Bandwidths are read from the signal rate settings of the same sample, not from this dialog's
// key, and nothing here writes them back. An arm that is absent or has no slit gets 0, so no old
// value survives.
void TSetupBaseScanDlg::loadSlitSettings(int sample, std::array<float, 3>& bandwidth) const
{
    TRegIniQAZ key(std::string("\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample") + std::to_string(sample + 1));
    const char* const names[] = {"ExSlitSetting", "Em1SlitSetting", "Em2SlitSetting"};
    for (int arm = 0; arm < 3; ++arm) {
        bandwidth[size_t(arm)] = 0;
        if (arm == Emission2 && !HasSecondEmissionArm())
            continue;
        TArmDevice* a = armDevice(arm);
        if (a && a->Slit->Present)
            bandwidth[size_t(arm)] = float(vexa::ReadFloatSetting(key, "", names[arm], 0));
    }
}

// Brings both ends into the monochromator's range and then separates them if they meet. With a
// lower limit of 200, ends of 500 and 500 become 400 and 500; 250 and 250 become 200 and 250; 200
// and 200 cannot move down, so stop goes to 300. Without a monochromator nothing changes.
void TSetupBaseScanDlg::adjustRange(int arm, float& start, float& stop)
{
    TMonoDevice* m = mono(arm);
    if (!m)
        return;
    m->ClampToRange(start);
    m->ClampToRange(stop);
    if (start >= stop) {
        start = start - 100 > m->RangeLo ? start - 100 : m->RangeLo;
        if (start >= stop)
            stop = stop + 100;
    }
}

void TSetupBaseScanDlg::clampWavelength(int arm, float& wavelength)
{
    if (TMonoDevice* m = mono(arm))
        m->ClampToRange(wavelength);
}

void TSetupBaseScanDlg::showArm(int arm, const TArmSettings& settings)
{
    const size_t a = size_t(arm);
    PolIn[a]->setChecked(settings.PolIn != 0);
    PolAngle[a]->setEditText(QString::fromLatin1(vexa::format("%.1f", double(settings.PolAngle))));
    showValue(BandwidthValue[a], settings.Slit);
    if (arm != Excitation) {
        // As with the lamps, the pair is exclusive: for index 0 the first call has no effect if B
        // is checked, and the second then checks A and releases B.
        Detector[a][1]->setChecked(settings.DetIndex != 0);
        Detector[a][0]->setChecked(settings.DetIndex == 0);
    }
}

// For scans over excitation: the excitation wavelength field is not set, as that arm is being
// scanned, while the emission arms get their fixed wavelengths. The emission array starts at
// Emission1, hence arm - 1.
void TSetupBaseScanDlg::showExcitationScanArms(const TArmSettings& scan,
                                               const std::array<TWaveArmSettings, 2>& emission)
{
    showArm(Excitation, scan);
    for (int arm = Emission1; arm <= Emission2; ++arm) {
        if (arm == Emission2 && !HasSecondEmissionArm())
            break;
        showValue(Wave[size_t(arm)], emission[size_t(arm - 1)].Wavelength);
        showArm(arm, emission[size_t(arm - 1)]);
    }
}

// The range is checked first because it updates s.start and s.stop, the values then compared with
// the correction file. The file is consulted only if the correction is on.
bool TSetupBaseScanDlg::checkExcitationRange(ScanSampleCommon& s)
{
    if (!checkRange(s, Excitation))
        return false;
    if (s.exCorrection
        && !(CheckCorrectionRange(Excitation, "Scan start ", StartVal, s.start)
             && CheckCorrectionRange(Excitation, "Scan stop ", StopVal, s.stop)))
        return false;
    return checkDwellAndRepeats(s);
}

// Reads polariser, detector and bandwidth of an arm into its settings; the wavelength has its own
// check. On false the settings may already hold part of the new values, so the caller must not go
// on with them.
bool TSetupBaseScanDlg::readArm(int arm, TArmSettings& settings)
{
    const size_t a = size_t(arm);
    if (arm != Excitation) {
        settings.DetIndex = detectorAChecked(arm) ? 0 : 1;
        TArmDevice* d = armDevice(arm);
        if (d && d->Detectors[settings.DetIndex])
            settings.DetName = d->Detectors[settings.DetIndex]->Name;
    }
    settings.PolIn = PolIn[a]->isChecked() ? 1 : 0;
    // An angle typed with the polariser out is kept for when it goes in,
    // and refused as any typing is: never dropped without a word.
    if ((settings.PolIn || PolAngle[a]->isEnabled()) && !CheckArmPolAngle(arm, settings.PolAngle))
        return false;
    // isHidden asks whether the group itself was hidden, as the constructor does without a slit.
    // isVisible would not do: it is also false while another tab is in front, and the check would
    // then be skipped.
    return SlitsGroup[a]->isHidden() || CheckArmBandwidth(arm, settings.Slit);
}

// Makes the excitation correction from a file and the simultaneous reference measurement exclude
// each other. Ticking one clears and disables the other; unticking lets UpdateCorrectionChoices
// decide again, so a box returns only if its file or detector exists. The slots use clicked, which
// setChecked does not emit, so clearing one box does not set off the other's slot.
void TSetupBaseScanDlg::excludeExCorrectionAndReference()
{
    connect(ExCorrection, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) {
            QcCorrection->setEnabled(false);
            QcCorrection->setChecked(false);
            displaycorrcheckbox->setVisible(false);
            ShowNormalisation(false);
        } else {
            UpdateCorrectionChoices();
        }
    });
    connect(QcCorrection, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) {
            ExCorrection->setEnabled(false);
            ExCorrection->setChecked(false);
        } else {
            UpdateCorrectionChoices();
        }
    });
}
