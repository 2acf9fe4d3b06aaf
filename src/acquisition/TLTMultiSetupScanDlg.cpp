/*
 * Adds a repeat count, a save flag and a wait between cycles to the lifetime set-up dialog, and
 * starts the run that uses them. Values travel from the settings key into a table shared by all
 * instances, from there into the controls for the sample shown, and back the same way. Starting a
 * run packs the chosen measurements, their order and the wait into a plan and hands it over with
 * that table. The run object is kept afterwards, so its containers can still be asked for.
 */
#include "acquisition/TLTMultiSetupScanDlg.h"

#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

using vexa::named;

// Returned by reference: loading and the controls work on this one table, so a count changed
// through one dialog is what the next one shows.
std::array<TLTMultiSetupScanDlg::SampleRepeats, 3>& TLTMultiSetupScanDlg::Repeats()
{
    static std::array<SampleRepeats, 3> table;
    return table;
}

TLTMultiSetupScanDlg::TLTMultiSetupScanDlg(QWidget* parent) : TLTSetupScanDlg(parent)
{
    setObjectName("LTMultiSetupScanDlg");
    setWindowTitle("Multiple Lifetime Measurements");
    sampleSelect_->setTitle("Set up Sample Position");
    auto* grid = new QGridLayout;
    grid->addWidget(named(new QLabel("Measure this sample", this), "Label1"), 0, 0);
    nmScansEdit_ = named(new TFloSpEdit(this), "NmScansEdit");
    nmScansEdit_->FieldName = "Measure this sample (times)";
    nmScansEdit_->SetDecPlaces(0);
    nmScansEdit_->SetIncrement(1);
    nmScansEdit_->SetMinValue(1);
    nmScansEdit_->SetMaxValue(10000);
    grid->addWidget(nmScansEdit_, 0, 1);
    grid->addWidget(named(new QLabel("times", this), "Label2"), 0, 2);
    saveEachCheck_ = named(new QCheckBox("Save data each time", this), "SaveEachCheck");
    grid->addWidget(saveEachCheck_, 1, 0, 1, 3);
    eraseEachCheck_ = named(new QCheckBox("Erase data", this), "EraseEachCheck");
    eraseEachCheck_->hide();
    grid->addWidget(named(new QLabel("Wait for ", this), "Label3"), 2, 0);
    delayTimeEdit_ = named(new TFloSpEdit(this), "DelayTimeEdit");
    delayTimeEdit_->FieldName = "Wait (minutes after each cycle)";
    delayTimeEdit_->SetDecPlaces(1);
    delayTimeEdit_->SetIncrement(1);
    delayTimeEdit_->SetMinValue(0);
    delayTimeEdit_->SetMaxValue(1440);
    grid->addWidget(delayTimeEdit_, 2, 1);
    grid->addWidget(named(new QLabel("minutes after each cycle", this), "Label4"), 2, 2);
    extraLayout_->addLayout(grid);
    // clicked is raised by the user only, not by setChecked, which is why SampleToControls calls
    // the handler itself.
    connect(saveEachCheck_, &QCheckBox::clicked, this, [this] { SaveEachCheckClick(); });

    // The wait sits at the top of this subkey, followed by one section per sample: Sample1 for
    // index 0 up to Sample3 for index 2.
    ownKey_ = std::string(BaseKey) + "\\Multiple";
    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    StatusForm()->SetTitle("Multiple measurements");
}

void TLTMultiSetupScanDlg::LoadSettings()
{
    TLTSetupScanDlg::LoadSettings();
    delayMin_ = static_cast<float>(vexa::ReadFloatSetting(*reg_, "", "DelayMins", 0));
    for (int i = 0; i < 3; ++i) {
        const std::string section = "Sample" + std::to_string(i + 1);
        SampleRepeats& r = Repeats()[static_cast<size_t>(i)];
        r.saveEach = reg_->ReadBool(section, "SaveEach", true);
        r.eraseEach = reg_->ReadBool(section, "EraseEach", true);
        // A stored count of 0 or below becomes 1.
        r.repeats = std::max(1, reg_->ReadInteger(section, "NmScans", 1));
    }
}

void TLTMultiSetupScanDlg::SaveSettings()
{
    TLTSetupScanDlg::SaveSettings();
    reg_->WriteFloat("", "DelayMins", delayMin_);
    for (int i = 0; i < 3; ++i) {
        const std::string section = "Sample" + std::to_string(i + 1);
        const SampleRepeats& r = Repeats()[static_cast<size_t>(i)];
        reg_->WriteBool(section, "SaveEach", r.saveEach);
        reg_->WriteBool(section, "EraseEach", r.eraseEach);
        reg_->WriteInteger(section, "NmScans", r.repeats);
    }
}

void TLTMultiSetupScanDlg::ControlsToSample(int n)
{
    TLTSetupScanDlg::ControlsToSample(n);
    // The wait is one value for all samples; only the count and the flags are kept per sample.
    delayMin_ = static_cast<float>(delayTimeEdit_->GetValue());
    SampleRepeats& r = Repeats()[static_cast<size_t>(n)];
    // Both flags come from the visible save box, which keeps erasing tied to saving in the stored
    // settings too.
    r.saveEach = r.eraseEach = saveEachCheck_->isChecked();
    r.repeats = std::max(1, nmScansEdit_->GetValueInt());
}

void TLTMultiSetupScanDlg::SampleToControls(int n)
{
    TLTSetupScanDlg::SampleToControls(n);
    delayTimeEdit_->SetValue(delayMin_);
    const SampleRepeats& r = Repeats()[static_cast<size_t>(n)];
    saveEachCheck_->setChecked(r.saveEach);
    eraseEachCheck_->setChecked(r.eraseEach);
    nmScansEdit_->SetValue(r.repeats);
    // Settles the hidden erase box: a sample stored with saving off and erasing on ends with both
    // boxes off and the erase box disabled.
    SaveEachCheckClick();
}

bool TLTMultiSetupScanDlg::EditsAccepted()
{
    // A refused count ends the test, so the wait is looked at only once the count is accepted.
    return nmScansEdit_->ValueAccepted() && delayTimeEdit_->ValueAccepted();
}

void TLTMultiSetupScanDlg::SaveEachCheckClick()
{
    // Erasing always follows saving.
    eraseEachCheck_->setChecked(saveEachCheck_->isChecked());
    eraseEachCheck_->setEnabled(saveEachCheck_->isChecked());
}

void TLTMultiSetupScanDlg::InstrumentBtnClick()
{
    // The sample is fixed to the one selected here, with wavelengths and polarisers left open.
    // With no button checked checkedId is -1, which max turns into index 0.
    SampleDialog()->Configure(true, false, std::max(0, sampleGroup_->checkedId()), false);
    SampleDialog()->exec();
    // exec blocks until the instrument dialog is closed, so the base handler runs after the
    // operator's changes there.
    TLTSetupScanDlg::InstrumentBtnClick();
}

TMultiContainer* TLTMultiSetupScanDlg::FirstContainer(int s) const
{
    return run_ ? run_->FirstContainer(s) : nullptr;
}

TMultiContainer* TLTMultiSetupScanDlg::SecondContainer(int s) const
{
    return run_ ? run_->SecondContainer(s) : nullptr;
}

int TLTMultiSetupScanDlg::RunInterleaved()
{
    // Both run orders share startRun; interleave_ in the plan carries the difference.
    return startRun();
}

int TLTMultiSetupScanDlg::RunSequential()
{
    return startRun();
}

int TLTMultiSetupScanDlg::startRun()
{
    // The previous run's containers go first: those without a window are freed with it.
    run_.reset();
    const vexa::LifetimeRunPlan plan{measure_, response_, interleave_, delayMin_};
    // Assigning alone would build the new run before the old one was destroyed, hence the separate
    // reset above. The object outlives Run for the container getters.
    run_ = std::make_unique<vexa::MultipleDecayRun>(*this, plan, Repeats());
    return run_->Run();
}
