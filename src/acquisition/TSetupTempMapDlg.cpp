/*
 * Collects the settings of a temperature map and the choice of the base scan repeated at its
 * temperatures. The values live in settings_: FormShow loads them from the registry and shows
 * them, Apply checks the edits back into them and saves, and RunScans hands them to RunTempMap.
 * The base scan's own settings stay in the static sample records of its set-up dialog, so this
 * class keeps just the type number and asks BaseScanLoaded whether those records are filled.
 * Without a cryostat the range checks are skipped and RunScans returns 3.
 */
#include "acquisition/TSetupTempMapDlg.h"

#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StoredSettings.h"
#include "hardware/TTempDetector.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

using vexa::named;

namespace {

const char* const SetupKey = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\TempMapSetup";
// Indexed by scan type; entry 0 is a placeholder because the types start at 1.
const char* const ScanNames[] = {"", "Emission Scan", "Excitation Scan", "Synchronous Scan"};

// A number field: it takes what is typed, however long, for Apply to take
// or refuse as typed.
QLineEdit* edit(QWidget* parent, const char* name, const char* text)
{
    return named(new QLineEdit(QString::fromLatin1(text), parent), name);
}

// The checks take UTF-8 and leave a refused text as typed.
void showText(QLineEdit* e, const std::string& text)
{
    e->setText(QString::fromStdString(text));
}

void outOfRange(const char* text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: out of range"), vexa::MsgIcon::Warning);
}

} // namespace

TSetupTempMapDlg::TSetupTempMapDlg(const std::array<bool, 3>& offered, TCryostat* cryostat, QWidget* parent)
    : QDialog(parent), cryostat_(cryostat)
{
    setWindowTitle(QStringLiteral("Temperature Map Setup"));
    auto* layout = new QVBoxLayout(this);

    TempScanGroup = named(new QGroupBox(QStringLiteral("Temperature Scan Parameters"), this), "TempScanGroup");
    auto* grid = new QGridLayout(TempScanGroup);
    StartVal = edit(TempScanGroup, "StartVal", "800.00");
    StopVal = edit(TempScanGroup, "StopVal", "900.00");
    StepVal = edit(TempScanGroup, "StepVal", "10.00");
    AccuracyVal = edit(TempScanGroup, "AccuracyVal", "0.10");
    StabiliseVal = edit(TempScanGroup, "StabiliseVal", "1");
    CheckBoxAutoPID = named(new QCheckBox(QStringLiteral("Auto PID"), TempScanGroup), "CheckBoxAutoPID");
    CheckBoxAutoPID->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("Scan from"), TempScanGroup), 0, 0);
    grid->addWidget(StartVal, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), TempScanGroup), 0, 2);
    grid->addWidget(StopVal, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("step"), TempScanGroup), 0, 4);
    grid->addWidget(StepVal, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("K"), TempScanGroup), 0, 6);
    grid->addWidget(new QLabel(QString::fromUtf8("Accuracy Band \u00b1"), TempScanGroup), 1, 0);
    grid->addWidget(AccuracyVal, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Stabilisation Time"), TempScanGroup), 1, 2);
    grid->addWidget(StabiliseVal, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("s"), TempScanGroup), 1, 4);
    grid->addWidget(CheckBoxAutoPID, 1, 5);
    layout->addWidget(TempScanGroup);

    ScanTypeGroup = named(new QGroupBox(QStringLiteral("Scan Type"), this), "ScanTypeGroup");
    ScanTypeGroup->setFocusPolicy(Qt::StrongFocus);
    auto* types = new QHBoxLayout(ScanTypeGroup);
    scanTypeButtons = new QButtonGroup(this);
    EmScanBtn = named(new QRadioButton(QStringLiteral("Emission Scan"), ScanTypeGroup), "EmScanBtn");
    ExScanBtn = named(new QRadioButton(QStringLiteral("Excitation Scan"), ScanTypeGroup), "ExScanBtn");
    SynScanBtn = named(new QRadioButton(QStringLiteral("Synchronous Scan"), ScanTypeGroup), "SynScanBtn");
    const std::array<QRadioButton*, 3> buttons{EmScanBtn, ExScanBtn, SynScanBtn};
    for (int i = 0; i < 3; ++i) {
        // Ids start at 1 so that they equal the scan type, which leaves 0 to mean that none is
        // chosen.
        scanTypeButtons->addButton(buttons[size_t(i)], i + 1);
        buttons[size_t(i)]->setEnabled(offered[size_t(i)]);
        types->addWidget(buttons[size_t(i)]);
    }
    ScanSetupBtn = named(new QPushButton(QStringLiteral("Scan Setup..."), ScanTypeGroup), "ScanSetupBtn");
    types->addWidget(ScanSetupBtn);
    layout->addWidget(ScanTypeGroup);

    auto* row = new QHBoxLayout;
    row->addStretch();
    StartBtn = named(new QPushButton(QStringLiteral("Start"), this), "StartBtn");
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    ApplyBtn = named(new QPushButton(QStringLiteral("Apply"), this), "ApplyBtn");
    for (QPushButton* b : {StartBtn, CancelBtn, ApplyBtn}) {
        // Without this, focus on Cancel or Apply would make that button the default in place of
        // Start.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    StartBtn->setDefault(true);
    layout->addLayout(row);

    // idClicked answers user clicks only, so checking a button from code, as FormShow does, does
    // not run ScanTypeClick and opens no dialog.
    connect(scanTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { ScanTypeClick(id); });
    connect(ScanSetupBtn, &QPushButton::clicked, this, [this] { ScanSetupBtnClick(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

// A function-level static, because the dialog is created anew for each use while the run number
// has to carry on; the reference lets the caller change it.
int& TSetupTempMapDlg::Counter()
{
    static int counter = 1;
    return counter;
}

// Looks at sample 0, the position whose scan the map uses. Any number outside 1 to 3, such as the
// -1 of a button group with nothing checked, counts as not loaded.
bool TSetupTempMapDlg::BaseScanLoaded(int scanType)
{
    switch (scanType) {
    case 1:
        return TSetupEmScanDlg::Sample(0).loaded;
    case 2:
        return TSetupExScanDlg::Sample(0).loaded;
    case 3:
        return TSetupSynScanDlg::Sample(0).loaded;
    default:
        return false;
    }
}

int TSetupTempMapDlg::ShowModal()
{
    // Runs before the modal loop, so the stored values have replaced the constructor's sample
    // texts when the dialog appears.
    FormShow();
    return exec();
}

// A range that was never stored defaults to the cryostat's full range, or to 0 without one. Values
// are taken as read: the scan type is tested where it is used, the others when Apply runs its
// checks.
void TSetupTempMapDlg::load()
{
    TRegIniQAZ key(SetupKey);
    vexa::TempMapSettings& s = settings_;
    s.startK = float(vexa::ReadFloatSetting(key, "", "ScanStart", cryostat_ ? cryostat_->RangeLo : 0));
    s.stopK = float(vexa::ReadFloatSetting(key, "", "ScanStop", cryostat_ ? cryostat_->RangeHi : 0));
    s.stepK = float(vexa::ReadFloatSetting(key, "", "ScanStep", 1));
    s.accuracyBandK = float(vexa::ReadFloatSetting(key, "", "AccuracyBand", 0.1));
    s.stabilisationS = key.ReadInteger("", "StabilisationPeriod", 1);
    s.autoPid = key.ReadBool("", "UseAutoPID", true);
    s.scanType = key.ReadInteger("", "ScanType", 0);
}

// Called from ApplyBtnClick once its checks have passed, so a refused entry does not reach the
// registry.
void TSetupTempMapDlg::save() const
{
    TRegIniQAZ key(SetupKey);
    const vexa::TempMapSettings& s = settings_;
    key.WriteFloat("", "ScanStart", s.startK);
    key.WriteFloat("", "ScanStop", s.stopK);
    key.WriteFloat("", "ScanStep", s.stepK);
    key.WriteFloat("", "AccuracyBand", s.accuracyBandK);
    key.WriteInteger("", "StabilisationPeriod", s.stabilisationS);
    key.WriteBool("", "UseAutoPID", s.autoPid);
    key.WriteInteger("", "ScanType", s.scanType);
}

void TSetupTempMapDlg::FormShow()
{
    load();
    ScanSetupBtn->setEnabled(false);
    const vexa::TempMapSettings& s = settings_;
    // A remembered type is selected only if its set-up was loaded since program start. Otherwise
    // no button is checked, Apply refuses, and the user has to click a type, which opens the
    // set-up that is needed.
    if (s.scanType >= 1 && s.scanType <= 3 && BaseScanLoaded(s.scanType))
        scanTypeButtons->button(s.scanType)->setChecked(true);
    // Apply reads these texts back, so the decimals shown matter: a stored 77.36 appears as 77.4.
    showText(StartVal, vexa::format("%.1f", double(s.startK)));
    showText(StopVal, vexa::format("%.1f", double(s.stopK)));
    showText(StepVal, vexa::format("%.1f", double(s.stepK)));
    showText(AccuracyVal, vexa::format("%.1f", double(s.accuracyBandK)));
    StabiliseVal->setText(QString::number(s.stabilisationS));
    CheckBoxAutoPID->setChecked(s.autoPid);
}

void TSetupTempMapDlg::ScanTypeClick(int scanType)
{
    if (scanType < 1 || scanType > 3)
        return;
    ScanSetupBtn->setText(QString::fromLatin1(ScanNames[scanType]) + QStringLiteral(" Setup..."));
    ScanSetupBtn->setEnabled(true);
    // A checked type should have its settings loaded, as the map measures from them, so the set-up
    // opens within the click when they are not.
    if (!BaseScanLoaded(scanType))
        ScanSetupBtnClick();
}

void TSetupTempMapDlg::ScanSetupBtnClick()
{
    // Gives -1 when no button is checked, which ends in the plain return below.
    const int scanType = scanTypeButtons->checkedId();
    std::unique_ptr<TSetupBaseScanDlg> dialog;
    if (scanType == 1)
        dialog = std::make_unique<TSetupEmScanDlg>(this);
    else if (scanType == 2)
        dialog = std::make_unique<TSetupExScanDlg>(this);
    else if (scanType == 3)
        dialog = std::make_unique<TSetupSynScanDlg>(this);
    else
        return;
    // Title and button text are set after construction because the dialog's constructor sets a
    // title of its own.
    dialog->setWindowTitle(QStringLiteral("Temperature Map - ") + QString::fromLatin1(ScanNames[scanType])
                           + QStringLiteral(" Setup"));
    dialog->StartBtn->setText(QStringLiteral("OK"));
    // The result is not needed, since the settings are kept in the dialog class's static records.
    // The unique_ptr deletes the dialog on return, which also takes it off this window's list of
    // children, so it is not deleted twice.
    dialog->ShowModal();
}

// Requires a cryostat; ApplyBtnClick tests for one before calling. The order matters: both
// temperatures are checked singly, then against each other, and only then the step, whose maximum
// is their difference. A range of 800 to 900 allows a step of up to 100.
bool TSetupTempMapDlg::checkTemperatures()
{
    vexa::TempMapSettings& s = settings_;
    std::string start = StartVal->text().toStdString();
    std::string stop = StopVal->text().toStdString();
    // Takes both texts and both values by reference, so the edits are refreshed from the texts
    // before each temperature is checked by itself.
    cryostat_->CheckRangeTexts(start, stop, s.startK, s.stopK);
    showText(StartVal, start);
    showText(StopVal, stop);
    // Zero means passed. The text is put back into the edit in either case, so the user sees what
    // the check made of it, and a failure also moves the focus there.
    if (cryostat_->CheckTemperatureText(start, "Scan start", s.startK) != 0) {
        showText(StartVal, start);
        StartVal->setFocus();
        return false;
    }
    showText(StartVal, start);
    if (cryostat_->CheckTemperatureText(stop, "Scan stop", s.stopK) != 0) {
        showText(StopVal, stop);
        StopVal->setFocus();
        return false;
    }
    showText(StopVal, stop);
    // Equal temperatures are refused too, which keeps the maximum for the step above zero.
    if (s.startK >= s.stopK) {
        outOfRange("Scan start temperature must less than stop temperature.");
        StartVal->setFocus();
        return false;
    }
    std::string step = StepVal->text().toStdString();
    const int32_t r = cryostat_->CheckStepText(step, s.stepK, "Step temperature", s.stopK - s.startK);
    showText(StepVal, step);
    if (r != 0) {
        StepVal->setFocus();
        return false;
    }
    return true;
}

bool TSetupTempMapDlg::checkBandAndPeriod()
{
    vexa::TempMapSettings& s = settings_;
    std::string band = AccuracyVal->text().toStdString();
    // The band goes through the same check as the step, with a fixed maximum of 10 instead of the
    // temperature span.
    const int32_t r = cryostat_->CheckStepText(band, s.accuracyBandK, "Accuracy band", 10);
    showText(AccuracyVal, band);
    if (r != 0) {
        AccuracyVal->setFocus();
        return false;
    }
    // Held in a local until it has passed the range test, so a refused period leaves settings_
    // unchanged.
    int period = s.stabilisationS;
    if (!vexa::readTypedInteger(StabiliseVal->text().toStdString(), "Stabilisation Period", period)) {
        StabiliseVal->setFocus();
        return false;
    }
    // Written back before the range test, so a number out of range stays visible while its message
    // is shown.
    StabiliseVal->setText(QString::number(period));
    // Both limits are accepted: 0 and 100 pass, -1 and 101 do not.
    if (period < 0 || period > 100) {
        outOfRange("Stabilisation Period must be in the range 0 to 100 s");
        StabiliseVal->setFocus();
        return false;
    }
    s.stabilisationS = period;
    return true;
}

bool TSetupTempMapDlg::ApplyBtnClick()
{
    // Takes the focus out of the field being edited; a check that fails below moves it on to the
    // control concerned.
    ApplyBtn->setFocus();
    const int scanType = scanTypeButtons->checkedId();
    // Maps the -1 of an empty selection to 0, the value tested next.
    settings_.scanType = scanType >= 1 && scanType <= 3 ? scanType : 0;
    if (settings_.scanType == 0) {
        vexa::messageBox(QStringLiteral("Base scan (Em/Ex/Syn) must be setup before map can be measured"),
                         QStringLiteral("Error: no base scan"));
        ScanTypeGroup->setFocus();
        return false;
    }
    // Without a cryostat there is no range to check against, and nothing
    // to measure with.
    if (cryostat_ && !(checkTemperatures() && checkBandAndPeriod()))
        return false;
    // Reached only when the checks passed or there is no cryostat; in the latter case the
    // temperatures, band and period are saved as load() read them.
    settings_.autoPid = CheckBoxAutoPID->isChecked();
    save();
    return true;
}

void TSetupTempMapDlg::StartBtnClick()
{
    // A failed check leaves the dialog open with the focus on the control to correct.
    if (ApplyBtnClick())
        done(1);
}

// Works from settings_ and not from the edits, so it belongs after a Start whose checks passed.
int TSetupTempMapDlg::RunScans()
{
    if (!cryostat_)
        return 3;
    return vexa::RunTempMap(settings_, *cryostat_, Counter());
}
