#include "acquisition/TLTMultiSetupScanDlg.h"

#include "acquisition/ConfirmStopMeasurement.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/StoredSettings.h"
#include "hardware/TSigRateParams.h"
#include "platform/Clock.h"
#include "platform/TRegIniQAZ.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

using vexa::named;

namespace {

constexpr const char* ResponseType = "Instrument Response Time Scan";

} // namespace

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
    delayTimeEdit_->SetDecPlaces(1);
    delayTimeEdit_->SetIncrement(1);
    delayTimeEdit_->SetMinValue(0);
    delayTimeEdit_->SetMaxValue(1440);
    grid->addWidget(delayTimeEdit_, 2, 1);
    grid->addWidget(named(new QLabel("minutes after each cycle", this), "Label4"), 2, 2);
    extraLayout_->addLayout(grid);
    connect(saveEachCheck_, &QCheckBox::clicked, this, [this] { SaveEachCheckClick(); });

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
    delayMin_ = static_cast<float>(delayTimeEdit_->GetValue());
    SampleRepeats& r = Repeats()[static_cast<size_t>(n)];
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
    SaveEachCheckClick();
}

bool TLTMultiSetupScanDlg::EditsAccepted()
{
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
    SampleDialog()->Configure(true, false, std::max(0, sampleGroup_->checkedId()), false);
    SampleDialog()->exec();
    TLTSetupScanDlg::InstrumentBtnClick();
}

void TLTMultiSetupScanDlg::PrepareStatus()
{
    largest_ = 0;
    total_ = 0;
    for (int s = 0; s < 3; ++s) {
        if (!measure_[static_cast<size_t>(s)])
            continue;
        const int repeats = Repeats()[static_cast<size_t>(s)].repeats;
        total_ += repeats;
        if (interleave_)
            largest_ = std::max(largest_, repeats);
    }
    TLTSetupScanDlg::PrepareStatus();
}

std::unique_ptr<vexa::RunContainer> TLTMultiSetupScanDlg::newContainer(int s, const char* suffix) const
{
    const bool response = response_[static_cast<size_t>(s)];
    return std::make_unique<vexa::RunContainer>(std::make_unique<TMultiContainer>(
        "Sample" + std::to_string(s + 1) + suffix, 1520, response ? ResponseType : "Multiple Time Scan", 1000.0f));
}

void TLTMultiSetupScanDlg::resetContainers()
{
    for (auto* guards : {&first_, &second_})
        for (auto& guard : *guards)
            guard.reset();
    firstDecay_ = {};
    secondDecay_ = {};
}

TMultiContainer* TLTMultiSetupScanDlg::FirstContainer(int s) const
{
    return vexa::usableAs<TMultiContainer>(first_[static_cast<size_t>(s)]);
}

TMultiContainer* TLTMultiSetupScanDlg::SecondContainer(int s) const
{
    return vexa::usableAs<TMultiContainer>(second_[static_cast<size_t>(s)]);
}

int TLTMultiSetupScanDlg::MeasureSample(int c, int s)
{
    const auto i = static_cast<size_t>(s);
    const SampleRepeats& rep = Repeats()[i];
    if (!measure_[i] || rep.repeats < c)
        return 0;
    if (const int lit = vexa::SetUpLightPath(Sample(s)); lit != 0)
        return lit;
    vexa::RunWindow& main = vexa::runWindow();
    main.BeginMeasurement();
    int result = ApplySample(s);
    if (result == 0 && !SelectSampleParamSet(s))
        result = vexa::AcquisitionHardwareError;

    const bool response = response_[i];
    const std::string type = response ? ResponseType : "Time Scan";
    const int trace = rep.saveEach ? c - 1 : 0;
    const bool keepCounts = !rep.eraseEach;
    const int mode = Sample(s).Mode;
    const bool newDecay = c == 1 || rep.saveEach;
    TBaseLamp* lamp = Lamp();
    std::unique_ptr<vexa::RunContainer>& first = first_[i];
    std::unique_ptr<vexa::RunContainer>& second = second_[i];

    // The operator may have closed a window, or taken the decay that
    // collects the cycles out of its container, since the last cycle: the
    // run stops there rather than measure into what is gone.
    auto gone = [&](const std::unique_ptr<vexa::RunContainer>& guard, TTimeScan* decay) {
        return !guard || !guard->Holds(decay);
    };

    if (result == 0 && mode != 2) {
        if (newDecay) {
            auto decay = std::make_unique<TTimeScan>("", 5000, type);
            result = ConfigureTimeScan(*decay, s, mode + 1);
            if (result == 0) {
                NameScan(*decay, mode + 1, c, response, false);
                if (c == 1)
                    first = newContainer(s, "");
                firstDecay_[i] = first ? static_cast<TTimeScan*>(first->Add(std::move(decay))) : nullptr;
            }
        }
        if (result == 0 && gone(first, firstDecay_[i]))
            result = vexa::AcquisitionStopped;
        if (result == 0) {
            first->GoLive();
            result = vexa::Acquire(*firstDecay_[i], Port(), first->Plot(), trace, lamp, keepCounts);
        }
    } else if (result == 0) {
        if (newDecay) {
            auto em1 = std::make_unique<TTimeScan>("", 5000, type);
            auto em2 = std::make_unique<TTimeScan>("", 5000, type);
            result = ConfigureTimeScan(*em1, s, 1);
            if (result == 0)
                result = ConfigureTimeScan(*em2, s, 2);
            if (result == 0) {
                NameScan(*em1, 1, c, response, true);
                NameScan(*em2, 2, c, response, true);
                if (c == 1) {
                    first = newContainer(s, "-EM1");
                    second = newContainer(s, "-EM2");
                }
                firstDecay_[i] = first ? static_cast<TTimeScan*>(first->Add(std::move(em1))) : nullptr;
                secondDecay_[i] = second ? static_cast<TTimeScan*>(second->Add(std::move(em2))) : nullptr;
                if (c == 1 && first && second)
                    TileChannelWindows(first->Window(), second->Window());
            }
        }
        if (result == 0 && (gone(first, firstDecay_[i]) || gone(second, secondDecay_[i])))
            result = vexa::AcquisitionStopped;
        if (result == 0) {
            first->GoLive();
            second->GoLive();
            result = vexa::RunMcaAcquisition(Port(), first->Plot(), second->Plot(), firstDecay_[i],
                                             secondDecay_[i], trace, trace, lamp, keepCounts);
        }
    }

    if (result == vexa::AcquisitionStopped || result == vexa::AcquisitionAbortedBeforeStart) {
        for (const auto* guard : {&first, &second})
            if (vexa::DecayPlot* plot = *guard ? (*guard)->Plot() : nullptr)
                plot->ClearLiveMode();
    } else if (result == 0) {
        // The acquisition pumps messages: read only decays still there.
        if (first && first->Holds(firstDecay_[i]))
            firstDecay_[i]->ReadTemperature();
        if (mode == 2 && second && second->Holds(secondDecay_[i]))
            secondDecay_[i]->ReadTemperature();
    }
    main.EndMeasurement();
    if (result == 0) {
        AutosaveContainer(s, 0, vexa::usable(first));
        AutosaveContainer(s, 1, mode == 2 ? vexa::usable(second) : nullptr);
    }
    return result;
}

int TLTMultiSetupScanDlg::RunInterleaved()
{
    resetContainers();
    PrepareStatus();
    const int result = RunCycles(largest_, delayMin_, [this](int c) {
        int r = 0;
        for (int s = 0; s < 3 && r == 0; ++s)
            r = MeasureSample(c, s);
        return r;
    });
    if (result == 0)
        InsertResponseCopies({vexa::usable(first_[0]), vexa::usable(first_[1]), vexa::usable(first_[2])},
                             {vexa::usable(second_[0]), vexa::usable(second_[1]), vexa::usable(second_[2])});
    return result == 0 ? 0 : 4;
}

int TLTMultiSetupScanDlg::RunSequential()
{
    resetContainers();
    PrepareStatus();
    const int result = RunSamples(
        delayMin_, [](int s) { return Repeats()[static_cast<size_t>(s)].repeats; },
        [this](int r, int s) { return MeasureSample(r, s); });
    return result == 0 ? 0 : 4;
}
