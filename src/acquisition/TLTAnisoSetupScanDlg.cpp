/*
 * Builds the anisotropy lifetime dialog on top of TLTSetupScanDlg and starts its runs. The
 * per-sample choices live in the static table of Settings(), which the registry methods, the
 * controls and the run share: ControlsToSample fills an entry from the fields and SampleToControls
 * shows it again. Two refresh methods then grey out what the sample's mode and its G factor choice
 * do not use, going by current_. startRun hands the table and a plan to a LifetimeAnisotropyRun,
 * kept in run_ so that its containers can be asked for afterwards.
 */
#include "acquisition/TLTAnisoSetupScanDlg.h"

#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/TAnisoContainer.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StoredSettings.h"
#include "hardware/TSigRateParams.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

using vexa::named;

// One table for the life of the program, shared by each instance of the dialog; an instance that
// loads its settings overwrites what another one holds.
std::array<TLTAnisoSetupScanDlg::AnisoSettings, 3>& TLTAnisoSetupScanDlg::Settings()
{
    static std::array<AnisoSettings, 3> table;
    return table;
}

TLTAnisoSetupScanDlg::TLTAnisoSetupScanDlg(QWidget* parent) : TLTSetupScanDlg(parent)
{
    setObjectName("LTAnisoSetupScanDlg");
    setWindowTitle("Anisotropy Lifetime Measurements");
    auto* grid = new QGridLayout;
    grid->addWidget(named(new QLabel("Wait for ", this), "Label2"), 0, 0);
    delayTimeEdit_ = named(new TFloSpEdit(this), "DelayTimeEdit");
    delayTimeEdit_->FieldName = "Wait (minutes between cycles)";
    delayTimeEdit_->SetDecPlaces(1);
    delayTimeEdit_->SetMinValue(0);
    delayTimeEdit_->SetMaxValue(1440);
    grid->addWidget(delayTimeEdit_, 0, 1);
    grid->addWidget(named(new QLabel("minutes between cycles", this), "Label4"), 0, 2);
    labelSampleRep_ = named(new QLabel("Measure this Sample", this), "LabelSampleRep");
    grid->addWidget(labelSampleRep_, 1, 0);
    nmScansEdit_ = named(new TFloSpEdit(this), "NmScansEdit");
    nmScansEdit_->FieldName = "Measure this Sample (times)";
    nmScansEdit_->SetDecPlaces(0);
    nmScansEdit_->SetMinValue(1);
    // The limits 1 to 400 here, 1 to 200 for the repetitions and 1 to 10000 for the signal rate
    // time are repeated as clamps in LoadSettings, so a range has to be changed in both places.
    nmScansEdit_->SetMaxValue(400);
    grid->addWidget(nmScansEdit_, 1, 1);
    grid->addWidget(named(new QLabel("times", this), "Label1"), 1, 2);
    auto* panel = named(new QWidget(this), "PanelAniso");
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->addWidget(named(new QLabel("Polariser Repetition", panel), "Label3"));
    nmRepeatsEdit_ = named(new TFloSpEdit(panel), "NmRepeatsEdit");
    nmRepeatsEdit_->FieldName = "Polariser Repetition";
    nmRepeatsEdit_->SetDecPlaces(0);
    nmRepeatsEdit_->SetMinValue(1);
    nmRepeatsEdit_->SetMaxValue(200);
    panelRow->addWidget(nmRepeatsEdit_);
    grid->addWidget(panel, 2, 0, 1, 3);

    auto* emPol = named(new QGroupBox("Polariser Sequence", this), "EmPol");
    auto* polGrid = new QGridLayout(emPol);
    auto* polGroup = new QButtonGroup(emPol);
    emVHBtn_ = named(new QRadioButton("Ex V, Em1 V, Em2 H", emPol), "EmVHBtn");
    em2AngleBtn_ = named(new QRadioButton(QString::fromUtf8("Ex V, Em1 V then H, Em2  Angle (°)"), emPol),
                         "Em2AngleBtn");
    em2AngleCombo_ = named(new QComboBox(emPol), "Em2AnisoPolAngle");
    // Editable, so the angles listed are suggestions: the text is parsed as a number when it is
    // read and need not be in the list.
    em2AngleCombo_->setEditable(true);
    em2AngleCombo_->addItems({"0.0", "35.0", "55.0", "90.0"});
    emSplitBtn_ = named(new QRadioButton("Ex V, ", emPol), "EmSplitBtn");
    labelVHEm1_ = named(new QLabel("Em1 V then H,", emPol), "LabelVHEm1");
    labelVHEm2_ = named(new QLabel("Em2 V then H", emPol), "LabelVHEm2");
    for (QRadioButton* b : {emVHBtn_, em2AngleBtn_, emSplitBtn_})
        polGroup->addButton(b);
    polGrid->addWidget(emVHBtn_, 0, 0, 1, 3);
    polGrid->addWidget(em2AngleBtn_, 1, 0, 1, 2);
    polGrid->addWidget(em2AngleCombo_, 1, 2);
    polGrid->addWidget(emSplitBtn_, 2, 0);
    polGrid->addWidget(labelVHEm1_, 2, 1);
    polGrid->addWidget(labelVHEm2_, 2, 2);
    grid->addWidget(emPol, 3, 0, 1, 3);

    auto* gGroup = named(new QGroupBox("G Factor", this), "GFactorGroup");
    auto* gGrid = new QGridLayout(gGroup);
    auto* gButtons = new QButtonGroup(gGroup);
    gFromTcspc_ = named(new QRadioButton("Measure now by integrating TCSPC", gGroup), "GfromTCSPC");
    gFromSigRate_ = named(new QRadioButton("Measure from signal rate for ", gGroup), "GfromSigRate");
    sigRateTimeEdit_ = named(new TFloSpEdit(gGroup), "SigRateTimeEdit");
    sigRateTimeEdit_->FieldName = "Signal rate time";
    sigRateTimeEdit_->SetDecPlaces(0);
    sigRateTimeEdit_->SetMinValue(1);
    sigRateTimeEdit_->SetMaxValue(10000);
    useValueBtn_ = named(new QRadioButton("Fixed value of", gGroup), "RadioButtonUseValue");
    gFactorEdit_ = named(new TFloSpEdit(gGroup), "GFactorEdit");
    gFactorEdit_->FieldName = "G factor";
    gFactorEdit_->SetDecPlaces(2);
    gFactorEdit_->SetIncrement(0.01);
    gFactorEdit_->SetMinValue(0);
    gFactorEdit_->SetMaxValue(10);
    for (QRadioButton* b : {gFromTcspc_, gFromSigRate_, useValueBtn_})
        gButtons->addButton(b);
    gGrid->addWidget(gFromTcspc_, 0, 0, 1, 3);
    gGrid->addWidget(gFromSigRate_, 1, 0);
    gGrid->addWidget(sigRateTimeEdit_, 1, 1);
    gGrid->addWidget(named(new QLabel("seconds", gGroup), "GSigRateTimeLbl"), 1, 2);
    gGrid->addWidget(useValueBtn_, 2, 0);
    gGrid->addWidget(gFactorEdit_, 2, 1);
    grid->addWidget(gGroup, 4, 0, 1, 3);
    extraLayout_->addLayout(grid);
    // buttonClicked comes from a click and not from setChecked, so refreshGControls can set the
    // buttons without calling back here. The choice is stored first because the refresh reads it
    // from the table.
    connect(gButtons, &QButtonGroup::buttonClicked, this, [this] {
        ControlsToSample(current_);
        refreshGControls();
    });

    ownKey_ = std::string(BaseKey) + "\\Anisotropy";
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    SampleDialog()->Configure(true, false, 0, true);
    StatusForm()->SetTitle("Anisotropy measurements");
}

// ---- settings

void TLTAnisoSetupScanDlg::LoadSettings()
{
    TLTSetupScanDlg::LoadSettings();
    delayMin_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, "", "DelayMins", 0));
    for (int i = 0; i < 3; ++i) {
        // Sections count from 1, the table from 0; SaveSettings builds the same names.
        const std::string section = "Sample" + std::to_string(i + 1);
        AnisoSettings& a = Settings()[static_cast<size_t>(i)];
        // A stored count outside the range is brought to the nearest limit: 1000 becomes 400, 0
        // becomes 1.
        a.measurements = std::clamp(reg_->ReadInteger(section, "NmScans", 1), 1, 400);
        a.repetitions = std::clamp(reg_->ReadInteger(section, "NmRepeats", 1), 1, 200);
        a.gMethod = std::clamp(reg_->ReadInteger(section, "SelectGMethod", 0), 0, 2);
        // Whatever the key suggests, true means that G is measured and false that the fixed value
        // is used.
        a.measureG = reg_->ReadBool(section, "UseGFactor", false);
        a.sequence = reg_->ReadInteger(section, "EmPol", 2);
        a.em2AngleDeg = static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "Em2PolAngle", 0));
        a.fixedG = static_cast<float>(vexa::ReadFloatSetting(*reg_, section, "UserGFactor", 1));
        a.accTimeS = std::clamp(reg_->ReadInteger(section, "SigRateAccTime", 1), 1, 10000);
        // Each sequence offered has the excitation polariser vertical, so the flag is set here and
        // not read back, although SaveSettings writes it.
        a.exVertical = true;
    }
}

void TLTAnisoSetupScanDlg::SaveSettings()
{
    TLTSetupScanDlg::SaveSettings();
    reg_->WriteFloat("", "DelayMins", delayMin_);
    for (int i = 0; i < 3; ++i) {
        const std::string section = "Sample" + std::to_string(i + 1);
        const AnisoSettings& a = Settings()[static_cast<size_t>(i)];
        reg_->WriteInteger(section, "NmScans", a.measurements);
        reg_->WriteInteger(section, "NmRepeats", a.repetitions);
        reg_->WriteInteger(section, "SelectGMethod", a.gMethod);
        reg_->WriteBool(section, "UseGFactor", a.measureG);
        reg_->WriteInteger(section, "EmPol", a.sequence);
        reg_->WriteFloat(section, "Em2PolAngle", a.em2AngleDeg);
        reg_->WriteFloat(section, "UserGFactor", a.fixedG);
        reg_->WriteInteger(section, "SigRateAccTime", a.accTimeS);
        reg_->WriteBool(section, "ExPol", a.exVertical);
    }
}

void TLTAnisoSetupScanDlg::ControlsToSample(int n)
{
    TLTSetupScanDlg::ControlsToSample(n);
    AnisoSettings& a = Settings()[static_cast<size_t>(n)];
    // The wait belongs to the whole run and not to sample n, so one value serves all three.
    delayMin_ = static_cast<float>(delayTimeEdit_->GetValue());
    a.measurements = nmScansEdit_->GetValueInt();
    a.repetitions = nmRepeatsEdit_->GetValueInt();
    a.accTimeS = sigRateTimeEdit_->GetValueInt();
    a.exVertical = true;
    // gMethod is 0 for TCSPC, 1 for the signal rate and 2 for the fixed value. fixedG is taken
    // over in the last case alone, so choosing a measured G keeps the earlier fixed value.
    a.measureG = gFromTcspc_->isChecked() || gFromSigRate_->isChecked();
    if (a.measureG) {
        a.gMethod = gFromTcspc_->isChecked() ? 0 : 1;
    } else {
        a.gMethod = 2;
        a.fixedG = static_cast<float>(gFactorEdit_->GetValue());
    }
    // With one arm the sequence is not read from the buttons; updateSequenceControls sets it to 2,
    // the split.
    if (Sample(n).Mode == 2) {
        // Kept whichever sequence is chosen, as typed.
        double angle = 0; // a text that is no number is refused by EditsAccepted
        if (vexa::parseTypedNumber(em2AngleCombo_->currentText().toStdString(), angle))
            a.em2AngleDeg = float(angle);
        if (emVHBtn_->isChecked()) {
            a.sequence = 0;
        } else if (em2AngleBtn_->isChecked()) {
            a.sequence = 1;
        } else {
            a.sequence = 2;
        }
    }
}

// updateSequenceControls and refreshGControls work on current_ and not on n, so current_ must
// already be n here, or the controls would mix two samples.
void TLTAnisoSetupScanDlg::SampleToControls(int n)
{
    TLTSetupScanDlg::SampleToControls(n);
    const AnisoSettings& a = Settings()[static_cast<size_t>(n)];
    delayTimeEdit_->SetValue(delayMin_);
    nmScansEdit_->SetValue(a.measurements);
    nmRepeatsEdit_->SetValue(a.repetitions);
    sigRateTimeEdit_->SetValue(a.accTimeS);
    gFactorEdit_->SetValue(a.fixedG);
    em2AngleCombo_->setEditText(QString::number(double(a.em2AngleDeg), 'f', 1));
    // The three buttons exclude each other: the call with true clears the other two, and Qt
    // ignores a false given to the button that is checked.
    emVHBtn_->setChecked(a.sequence == 0);
    em2AngleBtn_->setChecked(a.sequence == 1);
    emSplitBtn_->setChecked(a.sequence == 2);
    updateSequenceControls();
    refreshGControls();
}

// Stops at the first refused field and stores nothing; taking the values over is left to
// ControlsToSample.
bool TLTAnisoSetupScanDlg::EditsAccepted()
{
    for (TFloSpEdit* e : {delayTimeEdit_, nmScansEdit_, nmRepeatsEdit_, sigRateTimeEdit_, gFactorEdit_})
        if (!e->ValueAccepted())
            return false;
    // A field the operator can type into is read whatever the sequence.
    if (em2AngleCombo_->isEnabled() || (Sample(current_).Mode == 2 && em2AngleBtn_->isChecked())) {
        double angle = 0;
        if (!vexa::readTypedNumber(em2AngleCombo_->currentText().toStdString(), "Em2 polariser angle", angle)) {
            em2AngleCombo_->setFocus();
            return false;
        }
    }
    return true;
}

void TLTAnisoSetupScanDlg::refreshGControls()
{
    const AnisoSettings& a = Settings()[static_cast<size_t>(current_)];
    // measureG decides before gMethod: when it is false the fixed value counts, even if the stored
    // method is 0 or 1. Buttons and fields follow from this one number, so the time can be edited
    // with method 1 and the factor with method 2.
    const int method = a.measureG ? a.gMethod : 2;
    gFromTcspc_->setChecked(method == 0);
    gFromSigRate_->setChecked(method == 1);
    useValueBtn_->setChecked(method == 2);
    sigRateTimeEdit_->SetEnabled(method == 1);
    gFactorEdit_->SetEnabled(method == 2);
}

void TLTAnisoSetupScanDlg::updateSequenceControls()
{
    AnisoSettings& a = Settings()[static_cast<size_t>(current_)];
    const int mode = Sample(current_).Mode;
    const bool both = mode == 2;
    emVHBtn_->setEnabled(both);
    em2AngleBtn_->setEnabled(both);
    em2AngleCombo_->setEnabled(both);
    // Mode 0 uses Em1 and mode 1 Em2, so each greys the other arm's label. The split button stays
    // enabled, being the choice that is valid in each mode.
    labelVHEm1_->setEnabled(mode != 1);
    labelVHEm2_->setEnabled(mode != 0);
    // A one-arm sample can only split.
    if (!both && a.sequence != 2) {
        // Changes the table as well as the button, so that the run gets no two-arm sequence for a
        // one-arm sample. Going back to mode 2 does not restore the earlier choice.
        a.sequence = 2;
        emSplitBtn_->setChecked(true);
    }
}

void TLTAnisoSetupScanDlg::AutoSampleSelectClick()
{
    // The base class deals with the selection first; the refreshes then go by current_ and the
    // mode of that sample.
    TLTSetupScanDlg::AutoSampleSelectClick();
    updateSequenceControls();
    refreshGControls();
}

void TLTAnisoSetupScanDlg::InstrumentBtnClick()
{
    TLTSetupScanDlg::InstrumentBtnClick();
    SampleDialog()->Configure(true, false, current_, true);
    SampleDialog()->exec();
    // The mode may have been changed in the sample dialog, so the selection is run through again
    // to bring the sequence and G controls into line.
    AutoSampleSelectClick();
}

// ---- runs

TAnisoTimeContainer* TLTAnisoSetupScanDlg::AnisoContainer(int s) const
{
    // Null before the first run. A pointer got here should not be kept across a new start, because
    // startRun drops the run it came from.
    return run_ ? run_->AnisoContainer(s) : nullptr;
}

TAnisoTimeContainer* TLTAnisoSetupScanDlg::SecondAnisoContainer(int s) const
{
    return run_ ? run_->SecondAnisoContainer(s) : nullptr;
}

std::vector<TMeasContainer*> TLTAnisoSetupScanDlg::AnisotropyContainers() const
{
    return run_ ? run_->AnisotropyContainers() : std::vector<TMeasContainer*>{};
}

int TLTAnisoSetupScanDlg::RunInterleaved()
{
    // Both orders share one start: interleave_ goes into the plan and tells the run which one is
    // meant.
    return startRun();
}

int TLTAnisoSetupScanDlg::RunSequential()
{
    return startRun();
}

int TLTAnisoSetupScanDlg::startRun()
{
    // The previous run's containers go first: those without a window are freed with it.
    run_.reset();
    const vexa::LifetimeRunPlan plan{measure_, response_, interleave_, delayMin_};
    // Stored in run_ before Run is called, so the container methods can reach it during the run as
    // well as after it.
    run_ = std::make_unique<vexa::LifetimeAnisotropyRun>(*this, plan, Settings());
    return run_->Run();
}
