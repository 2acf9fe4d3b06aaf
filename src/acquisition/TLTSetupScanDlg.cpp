/*
 * Lets the operator choose which samples to measure, whether they are interleaved and which also
 * get an instrument response, then checks the choice and starts the run. Showing the dialog loads
 * the registry settings into members, the controls edit those members for the sample current_, and
 * closing copies the controls back and saves. The card library, its port and the sample dialog are
 * shared by the set-up and the run; when the card cannot be used, errorFlag_ stays set and Start
 * is refused. In a run, SelectSampleParamSet has to come before ConfigureTimeScan, because it
 * fills the setup_ that the latter reads. A separate part rescues the files named in an earlier
 * version's autosave table.
 */
#include "acquisition/TLTSetupScanDlg.h"

#include "acquisition/LightPath.h"
#include "acquisition/ManualDecayRun.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/RunContainer.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/FilePath.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TDynamicDLL.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TSigRateParams.h"
#include "hardware/TusLamp.h"
#include "platform/TRegIniQAZ.h"
#include "platform/TempFiles.h"
#include "platform/UiService.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using vexa::named;

namespace {

// The entries of the autosave table of earlier versions: two channels x
// three samples.
constexpr int EarlierTableEntries = 6;

QString qPath(const std::string& path)
{
    return vexa::pathToQString(path);
}

// A file the earlier version made for its table: a plain file in the
// system's temporary folder named by the temporary-file service with the
// entry's prefix ("QAZ" current, "~QA" old). The table is a registry text
// anyone may have changed: nothing else is moved or deleted for it.
bool earlierVersionsOwn(const QString& path, bool old)
{
    // isFile follows a symbolic link to its target, so links need their own test.
    const QFileInfo file(path);
    if (!file.isFile() || file.isSymLink())
        return false;
    // Both folders are compared in canonical form, so that a different spelling of the same folder
    // still matches. canonicalFilePath is empty for a folder that does not exist; without the
    // isEmpty test two missing folders would compare equal.
    const QString temp = QFileInfo(qPath(vexa::tempFolder())).canonicalFilePath();
    if (temp.isEmpty() || QFileInfo(file.absolutePath()).canonicalFilePath() != temp)
        return false;
    // One to six letters or digits follow the prefix: "QAZ1A2F.tmp" passes as a current file,
    // "~QA1A2F.tmp" only as an old one.
    static const QRegularExpression current(QStringLiteral("^QAZ[A-Za-z0-9]{1,6}\\.tmp$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression earlier(QStringLiteral("^~QA[A-Za-z0-9]{1,6}\\.tmp$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return (old ? earlier : current).match(file.fileName()).hasMatch();
}

} // namespace

// The order of construction matters: controls first, then the sample dialog and the status window,
// and the card last, because its defaults come from a sample record.
TLTSetupScanDlg::TLTSetupScanDlg(QWidget* parent)
    : QDialog(parent), ownKey_(BaseKey), previousStatus_(vexa::currentStatusForm())
{
    setObjectName("LTSetupScanDlg");
    setWindowTitle("Automated Lifetime Measurements");
    auto* layout = new QVBoxLayout(this);

    setupGroup_ = named(new QGroupBox(this), "SetupGroup");
    auto* setupRow = new QHBoxLayout(setupGroup_);
    instrumentBtn_ = named(new QPushButton("Sample Set Up...", setupGroup_), "InstrumentBtn");
    lifetimeBtn_ = named(new QPushButton("Time Set Up...", setupGroup_), "LifetimeBtn");
    responseCheck_ = named(new QCheckBox("Instrument Response", setupGroup_), "InstrumentResponseCheckBox");
    setupRow->addWidget(instrumentBtn_);
    setupRow->addWidget(lifetimeBtn_);
    setupRow->addWidget(responseCheck_);
    layout->addWidget(setupGroup_);

    auto* samplesRow = new QHBoxLayout;
    measureGroup_ = named(new QGroupBox("Measure Samples", this), "MeasureGroup");
    auto* measureRow = new QHBoxLayout(measureGroup_);
    const char* const measureNames[] = {"Measure1Check", "Measure2Check", "Measure3Check"};
    for (int i = 0; i < 3; ++i) {
        measureChecks_[static_cast<size_t>(i)] =
            named(new QCheckBox(QString::number(i + 1), measureGroup_), measureNames[i]);
        measureRow->addWidget(measureChecks_[static_cast<size_t>(i)]);
    }
    sampleSelect_ = named(new QGroupBox("Sample", this), "AutoSampleSelect");
    sampleGroup_ = new QButtonGroup(this);
    auto* selectRow = new QHBoxLayout(sampleSelect_);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::number(i + 1), sampleSelect_);
        b->setObjectName(QString("AutoSample%1").arg(i + 1));
        // The button id is the sample's index from 0, so checkedId() can go straight into
        // current_; captions and object names count from 1.
        sampleGroup_->addButton(b, i);
        selectRow->addWidget(b);
    }
    samplesRow->addWidget(measureGroup_);
    samplesRow->addWidget(sampleSelect_);
    layout->addLayout(samplesRow);
    interleaveCheck_ = named(new QCheckBox("Interleave samples", this), "InterleaveCheck");
    layout->addWidget(interleaveCheck_);
    // Stays empty here; whatever is added to it appears between the interleave box and the
    // buttons.
    extraLayout_ = new QVBoxLayout;
    layout->addLayout(extraLayout_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    startBtn_ = named(new QPushButton("Start", this), "StartBtn");
    startBtn_->setDefault(true);
    cancelBtn_ = named(new QPushButton("Cancel", this), "CancelBtn");
    buttons->addWidget(startBtn_);
    buttons->addWidget(cancelBtn_);
    layout->addLayout(buttons);

    connect(startBtn_, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(instrumentBtn_, &QPushButton::clicked, this, [this] { InstrumentBtnClick(); });
    connect(lifetimeBtn_, &QPushButton::clicked, this, [this] { LifetimeBtnClick(); });
    // clicked, unlike toggled, is not emitted by setChecked. SampleToControls can therefore fill
    // the box without a signal, and calls the handler itself.
    connect(responseCheck_, &QCheckBox::clicked, this, [this] { InstrumentResponseCheckBoxClick(); });
    // idClicked is not emitted by setChecked either, so showEvent can tick a button without
    // AutoSampleSelectClick storing the controls in between.
    connect(sampleGroup_, &QButtonGroup::idClicked, this, [this] { AutoSampleSelectClick(); });

    reg_ = std::make_unique<TRegIniQAZ>(ownKey_);
    sampleDlg_ = std::make_unique<TLTSampleSetupDlg>();
    status_ = new TLTStatusForm(this);
    // The previous form was taken in the initialiser list, before this line replaces it; the
    // destructor puts it back.
    vexa::currentStatusForm() = status_;

    // The dialog shares the program's binding of the card library (or makes
    // it) and lets only its own use go when it is destroyed.
    bool failureShown = false;
    try {
        card_.emplace(vexa::applicationHandle(), TLifetimeDLL::QazPCIIndex, false);
        // Copied out at once, because the handler below destroys card_ before it asks whether a
        // message was shown. If emplace itself throws, the flag is still false and the message
        // appears.
        failureShown = (*card_)->FailureShown;
        // A library that loaded but cannot be used takes the same way out as one that threw.
        if (!(*card_)->Usable)
            throw EDLLException((*card_)->UnusableMessage());
        port_ = std::make_unique<vexa::LifetimeCardPort>(*card_->get());
        (*card_)->SetDefaultsForGeometry(Sample(current_).Mode);
        (*card_)->SelectParamSet(current_);
    } catch (const std::exception& e) {
        // The port was built on the card object, so it goes first. With card_ empty, SetupSample
        // answers 1 each time the dialog is shown and keeps Start disabled.
        port_.reset();
        card_.reset();
        errorFlag_ = true;
        // One message for one fault: the card library may have said why.
        if (!failureShown)
            vexa::messageBox(QString::fromLatin1(e.what()), "Error", vexa::MsgIcon::Error);
    }

    TRangeDevice* holder = vexa::devicesCreated() ? vexa::devices().SampleHolder.get() : nullptr;
    holderPresent_ = holder && holder->Present;
    // Without a holder only sample 1 can be measured. The controls are taken away here;
    // LoadSettings and ControlsToSample force the same choice on the members.
    if (!holderPresent_) {
        measureGroup_->hide();
        sampleSelect_->setEnabled(false);
        interleaveCheck_->hide();
    }
}

// The status form is put back only if ours is still the current one, so a form registered later is
// not displaced. This must happen here, as the child window is deleted afterwards by the base
// class. The port goes before the card it was built on.
TLTSetupScanDlg::~TLTSetupScanDlg()
{
    if (vexa::currentStatusForm() == status_)
        vexa::currentStatusForm() = previousStatus_;
    port_.reset();
    card_.reset();
}

// Samples 2 and 3 have no record without a holder; sample 1 then stands in, so callers get a valid
// reference for any n. Writing through it changes that sample's own record.
TFLSample& TLTSetupScanDlg::Sample(int n) const
{
    TFLSample* s = sampleDlg_->Sample(n);
    return s ? *s : *sampleDlg_->Sample(0);
}

// Asked afresh at each use, since a run may turn the mirrors to another lamp. The callers'
// dynamic_cast copes with nullptr.
TBaseLamp* TLTSetupScanDlg::Lamp() const
{
    return sampleDlg_->Lamp();
}

// Blocks until the dialog closes: 1 when Start was accepted, 0 for any other way of closing.
int TLTSetupScanDlg::ShowModal()
{
    return exec() == QDialog::Accepted ? 1 : 0;
}

int TLTSetupScanDlg::RunMeasurement()
{
    // Taken before the first scan, so that the question about lost windows at the end covers this
    // run only.
    const unsigned long ours = vexa::RunContainer::Next();
    // A crash loses no more than the last few seconds of a decay.
    vexa::CopiedWhileMeasuring copies;
    const int result = interleave_ ? RunInterleaved() : RunSequential();
    // A run that ends takes its status window with it.
    status_->hide();
    // The dialog comes back after a failed run: a window the operator
    // closed is the reason to say, once.
    if (result != 0)
        vexa::RunContainer::TellLostSince(ours, status_->windowTitle());
    return result;
}

// ---- names

std::string TLTSetupScanDlg::ScanName(int channel, int number, bool response, bool withSuffix,
                                      const std::string& text)
{
    return vexa::lifetimeScanName(channel, number, response, withSuffix, text);
}

void TLTSetupScanDlg::NameScan(TMeasurement& scan, int channel, int number, bool response,
                               bool withSuffix, const std::string& text) const
{
    scan.SetDescription(ScanName(channel, number, response, withSuffix, text));
}

// Reads the digits directly behind the first "Decay", or behind the first "IR" when there is no
// "Decay": "Decay12" gives 12, "IR3" gives 3. A name with neither word, or with no digit right
// after it, gives 0.
int TLTSetupScanDlg::ParseScanNumber(const TMeasurement& scan, int) const
{
    const std::string& d = scan.GetDescription();
    size_t at = d.find("Decay");
    size_t skip = 5;
    if (at == std::string::npos) {
        at = d.find("IR");
        skip = 2;
    }
    if (at == std::string::npos)
        return 0;
    int n = 0;
    for (size_t i = at + skip; i < d.size() && std::isdigit(static_cast<unsigned char>(d[i])); ++i) {
        // Tested before multiplying: n is at most 100000000 here, so the next value is at most
        // 1000000009 and still fits a 32-bit int.
        if (n > 100000000)
            return 0; // no run names a decay so; not a number of ours
        n = n * 10 + (d[i] - '0');
    }
    return n;
}

// Cuts out the first run of digits and dots at or after from: "Em 450.5nm" gives "450.5". A sign
// is not part of it, and "1.2.3" comes back whole. Empty when there is no such run.
std::string TLTSetupScanDlg::NumberRun(const std::string& text, size_t from)
{
    auto inNumber = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'; };
    size_t i = from;
    while (i < text.size() && !inNumber(i))
        ++i;
    size_t end = i;
    while (end < text.size() && inNumber(end))
        ++end;
    // A single dot is punctuation, not a number; the search ends there with an empty answer.
    if (end == i || (end == i + 1 && text[i] == '.'))
        return {};
    return text.substr(i, end - i);
}

// The number, from 1, of the grid point nearest to the value, or 0 when there is none. With start
// 400 and step 10, "450" gives 5 steps and so 6; "454" rounds to the same point, while "390" lies
// before the start and gives 0. With step 0 the text is the number itself: "3" gives 3, "2.5"
// gives 0.
int TLTSetupScanDlg::GridNumber(const std::string& run, double start, double step)
{
    constexpr double most = 100000000;
    char* end = nullptr;
    const double value = std::strtod(run.c_str(), &end);
    // strtod has to use up the whole text; for "1.2.3" it stops at the second dot and the text is
    // refused.
    if (run.empty() || end != run.c_str() + run.size())
        return 0;
    // A quotient compared before it is rounded: one beyond an int would be
    // no number at all once converted.
    const double point = step == 0 ? value - 1 : std::round((value - start) / step);
    // Written as a negated range test so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(point >= 0 && point < most) || (step == 0 && point != std::floor(point)))
        return 0;
    return static_cast<int>(point) + 1;
}

// ---- settings

void TLTSetupScanDlg::LoadSettings()
{
    for (int i = 0; i < 3; ++i)
        measure_[static_cast<size_t>(i)] = reg_->ReadBool("", "Measure" + std::to_string(i + 1), true);
    interleave_ = reg_->ReadBool("", "Interleave", true);
    // current_ indexes the three-element arrays, so a stored number outside 0 to 2 must not get
    // through.
    current_ = std::clamp(reg_->ReadInteger("", "AutoSample", 0), 0, 2);
    if (!holderPresent_) {
        current_ = 0;
        measure_ = {true, false, false};
    }
    // The dialog opens on a sample it measures: one left unticked would show
    // settings that play no part in the run.
    if (!measure_[static_cast<size_t>(current_)]) {
        // With samples 2 and 3 ticked and sample 1 stored, current_ becomes 1, that is sample 2.
        // With nothing ticked it stays as it was, and CheckSamples refuses the start.
        const auto ticked = std::find(measure_.begin(), measure_.end(), true);
        if (ticked != measure_.end())
            current_ = static_cast<int>(ticked - measure_.begin());
    }
    for (int i = 0; i < 3; ++i)
        response_[static_cast<size_t>(i)] =
            reg_->ReadBool("Sample" + std::to_string(i + 1), "InstResponse", false);
}

// Writes the members, not the controls, so ControlsToSample has to run first, as it does in done
// and StartBtnClick.
void TLTSetupScanDlg::SaveSettings()
{
    for (int i = 0; i < 3; ++i)
        reg_->WriteBool("", "Measure" + std::to_string(i + 1), measure_[static_cast<size_t>(i)]);
    reg_->WriteBool("", "Interleave", interleave_);
    reg_->WriteInteger("", "AutoSample", current_);
    for (int i = 0; i < 3; ++i)
        reg_->WriteBool("Sample" + std::to_string(i + 1), "InstResponse", response_[static_cast<size_t>(i)]);
}

// The ticks and the interleave box apply to all samples, but the single response box belongs to
// the sample on show. n must therefore be that sample, and the call must come before current_
// changes.
void TLTSetupScanDlg::ControlsToSample(int n)
{
    for (int i = 0; i < 3; ++i)
        measure_[static_cast<size_t>(i)] = measureChecks_[static_cast<size_t>(i)]->isChecked();
    if (!holderPresent_)
        measure_ = {true, false, false};
    interleave_ = interleaveCheck_->isChecked();
    response_[static_cast<size_t>(n)] = responseCheck_->isChecked();
}

void TLTSetupScanDlg::SampleToControls(int n)
{
    for (int i = 0; i < 3; ++i)
        measureChecks_[static_cast<size_t>(i)]->setChecked(holderPresent_ ? measure_[static_cast<size_t>(i)]
                                                                          : i == 0);
    interleaveCheck_->setChecked(interleave_);
    responseCheck_->setChecked(response_[static_cast<size_t>(n)]);
    // setChecked emits no clicked signal, so the handler is called directly. It writes to
    // response_[current_], hence callers set current_ to n beforehand.
    InstrumentResponseCheckBoxClick();
}

void TLTSetupScanDlg::InstrumentResponseCheckBoxClick()
{
    response_[static_cast<size_t>(current_)] = responseCheck_->isChecked();
}

void TLTSetupScanDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored; loading again would throw away what the operator has changed since.
    if (e->spontaneous())
        return;
    // Has to come first, as it decides current_, which the next steps use. SetupSample at the end
    // enables or disables Start.
    LoadSettings();
    startBtn_->setDefault(true);
    SampleToControls(current_);
    sampleGroup_->button(current_)->setChecked(true);
    SetupSample(current_);
}

// accept, reject and closing the window all pass through here, so this one place is enough to
// save.
void TLTSetupScanDlg::done(int result)
{
    // The settings are kept whenever the dialog closes, Cancel included.
    ControlsToSample(current_);
    SaveSettings();
    QDialog::done(result);
}

void TLTSetupScanDlg::AutoSampleSelectClick()
{
    // The old sample's response is stored before current_ moves on; the other way round it would
    // land in the new sample.
    ControlsToSample(current_);
    // checkedId is -1 when no button is checked; that becomes sample 1.
    current_ = std::max(0, sampleGroup_->checkedId());
    SampleToControls(current_);
    // The card's selected parameter set follows the sample on show; CheckSamples restores this
    // selection after its comparisons.
    if (TLifetimeDLL* card = card_ ? card_->get() : nullptr)
        card->SelectParamSet(current_);
}

// ---- set-up

int TLTSetupScanDlg::SetupSample(int n)
{
    (void)n;
    TLifetimeDLL* card = card_ ? card_->get() : nullptr;
    const int mode = dynamic_cast<TusLamp*>(Lamp()) ? 1 : 0;
    // Mode 1 goes with a TusLamp, mode 0 with another lamp or none. A missing card counts as a
    // failure, and any answer but 0 blocks Start.
    const int result = card ? card->SetDefaultAcqMode(mode) : 1;
    errorFlag_ = result != 0;
    startBtn_->setEnabled(!errorFlag_);
    return result;
}

void TLTSetupScanDlg::InstrumentBtnClick()
{
    SetupSample(current_);
}

void TLTSetupScanDlg::LifetimeBtnClick()
{
    // Renews errorFlag_, so that the test below judges the present state of card and lamp.
    SetupSample(current_);
    TLifetimeDLL* card = card_ ? card_->get() : nullptr;
    if (errorFlag_ || !card)
        return;
    // SetLampFrequency may be empty, so it is tested before the call; without it the dialog still
    // opens. The frequency is handed over before the dialog appears.
    if (auto* us = dynamic_cast<TusLamp*>(Lamp()); us && card->SetLampFrequency)
        card->SetLampFrequency(us->GetFrequency());
    card->OpenAutoDialog();
}

void TLTSetupScanDlg::StartBtnClick()
{
    // Start takes the focus, which ends any typing in progress; an edit that
    // refuses what was typed keeps the focus, and nothing starts until the
    // operator has mended it.
    if (!vexa::TakeFocusFromTyping(startBtn_))
        return;
    ControlsToSample(current_);
    // The order matters: CheckIROnly answers true to refuse, and would do so for an empty
    // selection too, so CheckSamples must have ruled that out first.
    if (!EditsAccepted() || !CheckSamples() || CheckIROnly() || errorFlag_)
        return;
    SaveSettings();
    accept();
}

// Refuses only an empty selection. A response whose time calibration matches no other sample is
// reported, but the start goes on.
bool TLTSetupScanDlg::CheckSamples()
{
    std::vector<int> chosen;
    for (int i = 0; i < 3; ++i)
        if (measure_[static_cast<size_t>(i)])
            chosen.push_back(i);
    if (chosen.empty()) {
        vexa::messageBox("You must measure at least one sample", "Information", vexa::MsgIcon::Question);
        return false;
    }
    TLifetimeDLL* card = card_ ? card_->get() : nullptr;
    if (chosen.size() < 2 || !card)
        return true;
    std::array<bool, 3> matched{};
    for (size_t a = 0; a < chosen.size(); ++a)
        for (size_t b = a + 1; b < chosen.size(); ++b) {
            const int i = chosen[a], j = chosen[b];
            // Only a sample with a response paired with one without is of interest: the response
            // of the first could serve the decay of the second.
            if (response_[static_cast<size_t>(i)] == response_[static_cast<size_t>(j)])
                continue;
            TLifetimeSetupParams pa{}, pb{};
            card->SelectParamSet(i);
            card->GetSetupParams(&pa);
            card->SelectParamSet(j);
            card->GetSetupParams(&pb);
            // Reading another sample's parameters means selecting its set, so the selection goes
            // back to the sample on show after each pair.
            card->SelectParamSet(current_);
            // The comparison is bounded by the field's size, so a setting that fills it without a
            // terminating zero is not read past its end.
            if (pa.ChannelsPerPage == pb.ChannelsPerPage
                && std::strncmp(pa.TACSetting, pb.TACSetting, sizeof pa.TACSetting) == 0)
                matched[static_cast<size_t>(i)] = matched[static_cast<size_t>(j)] = true;
        }
    // With a response on sample 1 only and all three measured, sample 1 counts as matched as soon
    // as sample 2 or sample 3 has its calibration.
    for (int i : chosen)
        if (response_[static_cast<size_t>(i)] && !matched[static_cast<size_t>(i)])
            vexa::messageBox(QString("Instrument Response, Sample %1, time calibration does not match with"
                                     "\nthat of any other measured sample")
                                 .arg(i + 1),
                             "Information", vexa::MsgIcon::Information);
    return true;
}

bool TLTSetupScanDlg::ConfirmLightPaths() const
{
    // Sample numbers count from 1 here; the pointers refer to the records held by the sample
    // dialog.
    std::vector<std::pair<int, const TSigRateParams*>> samples;
    for (int s = 0; s < 3; ++s)
        if (measure_[static_cast<size_t>(s)])
            samples.emplace_back(s + 1, &Sample(s));
    return vexa::ConfirmDecayLightPaths(samples);
}

// True means the start is refused. One measured sample without a response is enough to pass:
// samples 1 and 2 measured with a response on 1 only answer false at sample 2.
bool TLTSetupScanDlg::CheckIROnly()
{
    for (int i = 0; i < 3; ++i)
        if (measure_[static_cast<size_t>(i)] && !response_[static_cast<size_t>(i)])
            return false;
    vexa::messageBox("In order to make solely instrument response scans\nyou must use Multiple Measurement",
                     "Error", vexa::MsgIcon::Error);
    return true;
}

// ---- runs

int TLTSetupScanDlg::ApplySample(int n)
{
    return sampleDlg_->ApplySample(n);
}

void TLTSetupScanDlg::PrepareStatus()
{
    // total_ must already hold the run's number of scans.
    status_->SetTotalScans(total_);
    status_->NextScan();
}

bool TLTSetupScanDlg::SelectSampleParamSet(int n)
{
    TLifetimeDLL* card = card_ ? card_->get() : nullptr;
    // The mode follows the lamp the mirrors face now, so the sample's light path has to be set up
    // before this call.
    const int mode = dynamic_cast<TusLamp*>(Lamp()) ? 1 : 0;
    if (!card || !port_ || card->SetDefaultAcqMode(mode) != 0) {
        errorFlag_ = true;
        return false;
    }
    try {
        // Geometry and parameter set are chosen before the parameters are read, so that setup_
        // describes sample n. If a step throws, setup_ keeps its earlier contents and only the
        // false answer and errorFlag_ tell.
        port_->SetGeometry(Sample(n).Mode);
        port_->SelectParamSet(n);
        setup_ = port_->SetupParams();
    } catch (const std::exception& e) {
        errorFlag_ = true;
        vexa::messageBox(QString::fromLatin1(e.what()), "Error", vexa::MsgIcon::Error);
        return false;
    }
    errorFlag_ = false;
    return true;
}

int TLTSetupScanDlg::ConfigureTimeScan(TTimeScan& scan, int n, int channel, int repeats)
{
    // Answers 3 when the scan cannot be prepared, otherwise 0. Relies on setup_ belonging to
    // sample n.
    if (!vexa::ManualDecayRun::PrepareTimeScan(scan, Sample(n), setup_, Lamp(), channel))
        return 3;
    // PrepareTimeScan is not told the number of repeats, so any number but 1 needs the time axis
    // set again with it.
    if (repeats != 1)
        scan.SetTimeAxis(static_cast<int32_t>(setup_.ChannelsPerPage), repeats, setup_.TimePerChannelNs,
                         channel, static_cast<float>(Sample(n).IrisSetting));
    return 0;
}

int TLTSetupScanDlg::TraceCount(vexa::PlotWindow* window, const TMeasContainer& container)
{
    // The traces on the plot are counted where the window has a decay plot; otherwise the
    // container's scans stand in.
    vexa::DecayPlot* plot = vexa::decayPlotOf(window);
    return plot ? plot->TraceCount() : container.ScanCount();
}

void TLTSetupScanDlg::TileChannelWindows(vexa::PlotWindow* a, vexa::PlotWindow* b)
{
    vexa::tileChannelWindows(a, b);
}

void TLTSetupScanDlg::InsertResponseCopies(const std::array<TMeasContainer*, 3>& first,
                                           const std::array<TMeasContainer*, 3>& second)
{
    vexa::insertResponseCopies(*this, measure_, response_, first, second);
}

// ---- autosave

std::vector<std::string> TLTSetupScanDlg::KeepEarlierVersionsAutosaves(const std::string& folder)
{
    // Moves the data found through the table into folder and answers where each file now is. The
    // table is read under BaseKey itself, not ownKey_.
    TRegIniQAZ base(BaseKey);
    std::vector<std::string> kept;
    QStringList foreign;
    const QDir into(qPath(folder));
    for (int i = 0; i < EarlierTableEntries; ++i) {
        // Entries 0 to 2 are samples 1 to 3 of the first channel, 3 to 5 those of the second:
        // entry 4 is "TempFile5", sample 2 with " Em2" in its new name.
        const std::string current = "TempFile" + std::to_string(i + 1), old = "old_" + current;
        // The current file first: the old one is only left by a run that
        // ended while it wrote the current one, and holds the earlier data.
        const std::string names[2] = {base.ReadString("", current, ""), base.ReadString("", old, "")};
        if (names[0].empty() && names[1].empty())
            continue;
        for (int k = 0; k < 2; ++k) {
            const QString from = names[k].empty() ? QString() : qPath(names[k]);
            if (from.isEmpty() || !QFileInfo::exists(from))
                continue;
            if (!earlierVersionsOwn(from, k == 1)) {
                // Only noted for the message at the end. Its table entry is still cleared below,
                // so the warning does not come back at the next call.
                foreign.push_back(from);
                continue;
            }
            // An empty file holds no decay and is deleted, but only after the ownership test
            // above.
            if (QFileInfo(from).size() == 0) {
                QFile::remove(from);
                continue;
            }
            // Sample and arm of the entry, and when the run last wrote it.
            QString stem = QStringLiteral("Recovered Sample%1%2 %3%4")
                               .arg(i % 3 + 1)
                               .arg(i >= 3 ? QStringLiteral(" Em2") : QString())
                               .arg(QFileInfo(from).lastModified().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")))
                               .arg(k == 1 ? QStringLiteral(" earlier") : QString());
            // An existing file is not overwritten: if the name is taken, " (2)" is tried, then "
            // (3)" and so on.
            QString to = into.filePath(stem + ".fl");
            for (int n = 2; QFileInfo::exists(to); ++n)
                to = into.filePath(stem + QStringLiteral(" (%1).fl").arg(n));
            // Moved where the operator keeps data (across file systems as a
            // copy); where that fails it stays in the temporary folder.
            const bool moved = into.exists() && QFile::rename(from, to);
            // The table entry is cleared even when the move failed, so this answer is what still
            // tells the caller where the data lies.
            kept.push_back(vexa::pathFromQString(moved ? to : from));
        }
        // No run uses the table any more: an empty file (made when its name
        // was asked for) went above, with its name here.
        base.WriteString("", current, "");
        base.WriteString("", old, "");
    }
    // One message for the whole table rather than one per file.
    if (!foreign.isEmpty())
        vexa::messageBox(QStringLiteral("The autosave table of an earlier version names files that are not its "
                                        "autosave files. They are left where they are:\n")
                             + foreign.join('\n'),
                         QStringLiteral("Autosave"), vexa::MsgIcon::Warning);
    return kept;
}

void TLTSetupScanDlg::AutosaveContainer(TMeasContainer* container, vexa::LastScans last)
{
    if (container)
        vexa::AutosaveRunContainer(*container, last);
}
