/*
 * Measures sets of polarised decays and derives the time-resolved anisotropy from them.
 * RunInterleaved and RunSequential pass one measurement of one sample at a time to
 * measureAndDerive. MeasureSample then prepares the light path, lets BuildScanSet make the decays,
 * turns the polarisers and acquires into scans held by one or two containers; MakeAnisotropyDecay
 * turns a finished container into r(t). The list set_ holds bare pointers to scans that move from
 * a local list into those containers, which first_ and second_ guard. Turning and acquiring pump
 * window messages, so the operator may close a window meanwhile and the set must be checked again
 * afterwards.
 */
#include "acquisition/LifetimeAnisotropyRun.h"

#include "acquisition/CardPort.h"
#include "acquisition/ConfirmStopMeasurement.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LightPath.h"
#include "acquisition/TLTStatusForm.h"
#include "core/DecayPlot.h"
#include "core/ScanRun.h"
#include "core/TAnisoContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "hardware/TSigRateParams.h"
#include "platform/Clock.h"
#include "platform/UiService.h"
#include "plots/TPlot2DDlg.h"
#include "platform/RunScope.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace vexa {

namespace {

constexpr const char* ResponseType = "Instrument Response Time Scan";
constexpr float V = 0.0f;
constexpr float H = 90.0f;

// A plain, case-sensitive substring test. The pairing of decays and the choice of arm rest on it,
// so the wording of scan descriptions ("Em1", "Em2", "V-", "H-") is part of the logic here and not
// just display text.
bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Arm 0 is excitation, 1 and 2 are the emission arms. The answer is null while no devices have
// been created, so callers must test it.
TArmDevice* armDevice(int arm)
{
    return devicesCreated() ? devices().Arms[static_cast<size_t>(arm)].get() : nullptr;
}

bool armHasDetector(int arm)
{
    // An arm counts as having a detector when at least one of its detector slots is filled,
    // whichever slot the sample's settings select.
    TArmDevice* a = armDevice(arm);
    if (!a)
        return false;
    return std::any_of(a->Detectors.begin(), a->Detectors.end(), [](const auto& d) { return d != nullptr; });
}

// The angle in its shortest decimal form ("35", "12.5").
std::string shortAngle(float angle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(angle));
    return text;
}

} // namespace

LifetimeAnisotropyRun::LifetimeAnisotropyRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan,
                                             const std::array<AnisoSettings, 3>& settings)
    : LifetimeRun(setup, plan), settings_(settings), countdownTimer_(std::make_unique<QTimer>())
{
    // The timer is only set up here; MeasureGFromSignalRate starts it for each reading and stops
    // it at the end.
    countdownTimer_->setObjectName("CountdownTimer");
    // Every turn of the message loop: the tick itself asks the clock.
    countdownTimer_->setInterval(0);
    // The lambda holds a bare this. That is sound because the run owns the timer, and the
    // connection ends when the timer is destroyed.
    QObject::connect(countdownTimer_.get(), &QTimer::timeout, [this] { countdownTick(); });
}

// Defined here and not in the header because QTimer is only forward declared there, and unique_ptr
// needs the complete type to delete it.
LifetimeAnisotropyRun::~LifetimeAnisotropyRun() = default;

std::vector<TMeasContainer*> LifetimeAnisotropyRun::AnisotropyContainers() const
{
    std::vector<TMeasContainer*> open;
    // Each window owns its container, so the stored container pointer is valid just as long as the
    // window lives. The QPointer turns null when the window is destroyed, and such an entry is
    // skipped without touching its container.
    for (const auto& [container, window] : anisotropy_)
        if (!window.isNull())
            open.push_back(container);
    return open;
}

int LifetimeAnisotropyRun::prepareStatus() const
{
    int largest = 0;
    int total = 0;
    for (int s = 0; s < 3; ++s) {
        if (!Measured(s))
            continue;
        // Example: 2 measurements of 3 repetitions, split on both arms with G from decays, give k
        // = 4 and so 2 * 3 * 4 = 24 acquisitions. The same sample with sequence 0 gives k = 2 and
        // 12.
        const AnisoSettings& a = settings_[static_cast<size_t>(s)];
        largest = std::max(largest, a.measurements);
        // The status counts acquisitions, as each acquisition advances it
        // once: a decay and its partner on the other arm (the same
        // excitation) are one. Sequence 0 on both arms takes VV and VH
        // together; the others take VV and VH apart (on one arm, or each
        // beside its partner on the other).
        int k = Sample(s).Mode == 2 && a.sequence == 0 ? 1 : 2;
        // The G decays double the count: they add one acquisition to the single one of sequence 0
        // and two to the two of the other cases. G from signal rates adds nothing here.
        if (a.measureG && a.gMethod == 0)
            k *= 2;
        total += a.measurements * a.repetitions * k;
    }
    ShowTotal(total);
    return largest;
}

// ---- the decay set

bool LifetimeAnisotropyRun::bothDetectors() const
{
    return armHasDetector(1) && armHasDetector(2);
}

// Builds the decays of one measurement of sample n. The scans are owned by made, while set_ points
// to the same objects, so made must outlive set_ or hand the scans on to a container. On a set-up
// failure the operator is told, both lists are emptied and -1 is returned.
int LifetimeAnisotropyRun::BuildScanSet(int n, std::vector<std::unique_ptr<TTimeScan>>& made)
{
    twoContainers_ = false;
    set_.clear();
    made.clear();
    const AnisoSettings& a = settings_[static_cast<size_t>(n)];
    const bool response = Response(n);
    const int mode = Sample(n).Mode;
    const bool gDecays = a.measureG && a.gMethod == 0;
    struct Entry {
        const char* prefix;
        int channel;
        float ex, em;
        std::string text;
    };
    std::vector<Entry> entries;
    bool suffix = false;
    // A sample's mode may have changed in the shared sample set-up since
    // its sequence was stored: a sample that does not use both arms can
    // only split, or its VH would be read on an arm that does not detect.
    const int sequence = mode != 2 && (a.sequence == 0 || a.sequence == 1) ? 2 : a.sequence;
    try {
        // The order of the entries matters: MeasureSample walks them from the front and partnerOf
        // looks forward for the other arm with the same excitation. Because of the mapping above,
        // cases 0 and 1 are reached with mode 2 only.
        switch (sequence) {
        case 0:
            // Both entries share vertical excitation and lie on different arms, so they are
            // acquired as one pair; the HV and HH entries below form the second pair.
            entries = {{"VV ", 1, V, V, " V-V"}, {"VH ", 2, V, H, " V-H"}};
            if (gDecays)
                entries.insert(entries.end(), {{"HV ", 1, H, V, " H-V"}, {"HH ", 2, H, H, " H-H"}});
            suffix = mode == 2;
            break;
        case 1: {
            const std::string angle = " V-" + shortAngle(a.em2AngleDeg);
            // Each emission 1 decay is followed by its own emission 2 decay at the chosen angle,
            // giving the pairs VV with x-B and VH with x-B. The G decays below lie on arm 1 alone,
            // find no partner and are acquired one after the other.
            entries = {{"VV ", 1, V, V, " V-V"},
                       {"x-B ", 2, V, a.em2AngleDeg, angle},
                       {"VH ", 1, V, H, " V-H"},
                       {"x-B ", 2, V, a.em2AngleDeg, angle}};
            if (gDecays)
                entries.insert(entries.end(), {{"HH ", 1, H, H, " H-H"}, {"HV ", 1, H, V, " H-V"}});
            suffix = mode == 2;
            break;
        }
        case 2: {
            std::vector<int> arms;
            if (mode == 0 || mode == 2)
                arms.push_back(1);
            if (mode == 1 || mode == 2)
                arms.push_back(2);
            // With both arms the order is VV1, VH1, VV2, VH2. partnerOf then pairs the first with
            // the third and the second with the fourth, so each acquisition has the same
            // polarisation on both arms.
            for (int arm : arms)
                entries.insert(entries.end(), {{"VV ", arm, V, V, " V-V"}, {"VH ", arm, V, H, " V-H"}});
            if (gDecays)
                for (int arm : arms)
                    entries.insert(entries.end(), {{"HH ", arm, H, H, " H-H"}, {"HV ", arm, H, V, " H-V"}});
            suffix = bothDetectors();
            // Only the split on both arms needs a container per arm, since each arm then yields a
            // full VV and VH set and an anisotropy of its own.
            twoContainers_ = mode == 2;
            break;
        }
        default:
            throw ELtAnisoSetUpError("Option not yet implemented..contact software vendor");
        }
        TFLSample& sample = Sample(n);
        for (const Entry& e : entries) {
            auto scan = std::make_unique<TTimeScan>("", 5000,
                                                    std::string(e.prefix) + (response ? ResponseType : "Time Scan"));
            SetDecay d;
            d.channel = e.channel;
            // The slot of the emission arm that this decay does not use stays 0. HH on channel 2
            // becomes {90, 0, 90}; for a pair, setPolarisersFor takes the other arm's angle from
            // the partner.
            d.angles = {e.ex, e.channel == 1 ? e.em : 0.0f, e.channel == 2 ? e.em : 0.0f};
            // The sample's own settings are overwritten for each decay before ConfigureTimeScan is
            // called with the sample's index. They are not put back afterwards.
            sample.ExSettings->PolIn = 1;
            sample.ExSettings->PolAngle = e.ex;
            TWaveArmSettings& em = e.channel == 1 ? *sample.Em1Settings : *sample.Em2Settings;
            em.PolIn = 1;
            em.PolAngle = e.em;
            if (setup_.ConfigureTimeScan(*scan, n, e.channel, a.repetitions) != 0)
                throw ELtAnisoSetUpError("Error initialising Anisotropic Scan");
            NameScan(*scan, e.channel, 1, response, suffix, e.text);
            // The address is taken before the scan moves into made. Moving a unique_ptr leaves the
            // object where it is, so the pointer stays valid then and when the scan goes on into
            // its container.
            d.scan = scan.get();
            set_.push_back(d);
            made.push_back(std::move(scan));
        }
    } catch (const ELtAnisoSetUpError& e) {
        messageBox(e.what(), "Anisotropy Setup Error", MsgIcon::Warning);
        set_.clear();
        made.clear();
        return -1;
    }
    return 0;
}

// Finds the decay that can be counted together with decay i: still pending, on the other arm, same
// excitation. Looking from i + 1 is enough because the caller takes the decays in order and
// earlier ones are no longer pending. -1 means decay i is acquired alone.
int LifetimeAnisotropyRun::partnerOf(size_t i) const
{
    const std::string& a = set_[i].scan->GetDescription();
    for (size_t j = i + 1; j < set_.size(); ++j) {
        if (!set_[j].pending)
            continue;
        const std::string& b = set_[j].scan->GetDescription();
        const bool arms = (has(a, "Em1") && has(b, "Em2")) || (has(a, "Em2") && has(b, "Em1"));
        const bool sameEx = (has(a, "V-") && has(b, "V-")) || (has(a, "H-") && has(b, "H-"));
        if (arms && sameEx)
            return static_cast<int>(j);
    }
    return -1;
}

// Returns 0 also when the arm has no device or no polariser, so set-ups without one pass through.
// 3 means the operator cancelled; otherwise the result is that of the polariser's own turn.
int LifetimeAnisotropyRun::SetPolariser(int arm, float angle)
{
    TArmDevice* a = armDevice(arm);
    if (!a || !a->Polariser)
        return 0;
    static const char* const names[] = {"Ex", "Em1", "Em2"};
    // After each OK the position is read again, and the question returns until the polariser
    // reports being in the beam or the operator cancels.
    while (!a->Polariser->InBeam) {
        const int answer = messageBox(QString("Please move %1 polariser into the beam").arg(names[arm]),
                                      "Information", MsgIcon::Information, MsgButtons::OkCancel);
        if (answer != MrOk)
            return 3;
        a->Polariser->ReadPolariser();
    }
    return a->Polariser->SetPolariser(true, angle);
}

void LifetimeAnisotropyRun::setPolarisersFor(size_t i, int j)
{
    const SetDecay& d = set_[i];
    // The arm of a lone decay comes from its description, read before any
    // polariser turns: a turn pumps messages, and the operator may close
    // the decay's window meanwhile, which frees the decay.
    int arm = 0;
    if (j < 0) {
        const std::string description = d.scan->GetDescription();
        if (bothDetectors())
            arm = has(description, "Em1") ? 1 : 2;
        else
            arm = armHasDetector(1) ? 1 : 2;
        // Without a suffix the decay's own channel names its arm.
        if (!has(description, "Em1") && !has(description, "Em2"))
            arm = d.channel;
    }
    // Excitation turns first, and the emission polarisers follow only if that succeeded. From here
    // on the function uses stored angles and channels and no longer the scan, which may be freed
    // during a turn.
    int result = SetPolariser(0, d.angles[0]);
    if (result == 0) {
        if (j >= 0) {
            // Either decay of the pair may be the one on arm 1, so each arm's angle is taken from
            // the decay whose channel matches it.
            result = SetPolariser(1, d.channel == 1 ? d.angles[1] : set_[static_cast<size_t>(j)].angles[1]);
            if (result == 0)
                result = SetPolariser(2, d.channel == 2 ? d.angles[2] : set_[static_cast<size_t>(j)].angles[2]);
        } else {
            result = SetPolariser(arm, d.angles[static_cast<size_t>(arm)]);
        }
    }
    // This text differs from "Aborted", so MeasureSample shows it in a box and, if an acquisition
    // was already completed, keeps the decays.
    if (result != 0)
        throw ELtAnisoSetUpError("Polariser Error");
}

// Reads the count rates for G with horizontal excitation, first with emission H, then V, and adds
// them to sums_. It may fail after the HH rates were added, so the caller saves sums_ beforehand
// and restores it on a non-zero result.
int LifetimeAnisotropyRun::MeasureGFromSignalRate(int s)
{
    RunWindow& main = runWindow();
    main.BeginMeasurement();
    const AnisoSettings& a = settings_[static_cast<size_t>(s)];
    auto detector = [&](int arm) -> TMuxDetector* {
        TArmDevice* device = armDevice(arm);
        const TWaveArmSettings& em = arm == 1 ? *Sample(s).Em1Settings : *Sample(s).Em2Settings;
        // The index check keeps a setting beyond the three slots from reading past the array. A
        // missing device or detector gives null, and its rate then counts as 0.
        return device && em.DetIndex < 3 ? device->Detectors[em.DetIndex].get() : nullptr;
    };
    TMuxDetector* d1 = detector(1);
    // The second arm is read only when it has a container to receive its own G factor.
    TMuxDetector* d2 = twoContainers_ ? detector(2) : nullptr;
    int result = 0;
    for (int pass = 0; pass < 2 && result == 0; ++pass) {
        const bool hh = pass == 0;
        main.SetCaption("OperationPanel", hh ? " Acquiring HH signal ..." : " Acquiring HV signal ...");
        const float angle = hh ? H : V;
        int moved = SetPolariser(0, H);
        if (moved == 0)
            moved = SetPolariser(1, angle);
        if (moved == 0 && twoContainers_)
            moved = SetPolariser(2, angle);
        if (moved != 0 || main.AbortRequested()) {
            result = main.AbortRequested() ? AcquisitionAbortedBeforeStart : AcquisitionHardwareError;
            break;
        }
        // The accumulation time counts down on the status line while the
        // detectors read: the readings pump messages, and each turn shows
        // the whole seconds left on the platform clock.
        countdown_ = a.accTimeS;
        countdownFromS_ = a.accTimeS;
        // The start time and full length are stored before the timer starts, because countdownTick
        // works out the remaining time from both.
        countdownStartMs_ = timeGetTime();
        Status().ShowSignalTime(static_cast<float>(countdown_));
        countdownTimer_->start();
        float rate1 = 0, rate2 = 0;
        if (d1 && d1->ReadCountRate(rate1, static_cast<float>(a.accTimeS), true) != 0)
            result = AcquisitionStopped;
        if (result == 0 && d2 && d2->ReadCountRate(rate2, static_cast<float>(a.accTimeS), true) != 0)
            result = AcquisitionStopped;
        if (result == 0) {
            // The slots follow the order given at sums_: the HH pass fills 0 and 2, the HV pass 1
            // and 3.
            sums_[hh ? 0 : 1] += rate1;
            sums_[hh ? 2 : 3] += rate2;
        }
    }
    // Reached after the early break as well as after both passes, so the timer does not go on
    // ticking once the readings are over.
    countdownTimer_->stop();
    main.SetCaption("OperationPanel", " ");
    main.EndMeasurement();
    return result;
}

void LifetimeAnisotropyRun::countdownTick()
{
    // Whole seconds are cut off: with 5 s to count and 2300 ms gone, elapsedS is 2 and 3 is shown.
    // A reading that outlasts its time stays at 0.
    const auto elapsedS = static_cast<int>((timeGetTime() - countdownStartMs_) / 1000);
    const int left = std::max(0, countdownFromS_ - elapsedS);
    // The timer fires on every turn of the message loop, so the status line is touched only when
    // the second changes.
    if (left == countdown_)
        return;
    countdown_ = left;
    Status().ShowSignalTime(static_cast<float>(countdown_));
}

// ---- one measurement

TAnisoTimeContainer* LifetimeAnisotropyRun::AnisoContainer(int s) const
{
    return usableAs<TAnisoTimeContainer>(first_[static_cast<size_t>(s)]);
}

TAnisoTimeContainer* LifetimeAnisotropyRun::SecondAnisoContainer(int s) const
{
    return usableAs<TAnisoTimeContainer>(second_[static_cast<size_t>(s)]);
}

// Runs one measurement: set up, build the decays, then acquire the whole set once per repetition.
// Failures are thrown as ELtAnisoSetUpError and end in the one catch block, which decides what is
// kept. An empty message cleans up without a box, "Aborted" also takes out interrupted decays, and
// other texts are shown. A sample that is not measured counts as success.
int LifetimeAnisotropyRun::MeasureSample(int c, int s)
{
    const auto si = static_cast<size_t>(s);
    if (!Measured(s))
        return 0;
    RunWindow& main = runWindow();
    main.BeginMeasurement();
    const AnisoSettings& a = settings_[si];
    TFLSample& sample = Sample(s);
    // When both arms belong to one polariser sequence they must look at the same emission, so arm
    // 2 takes over the wavelength of arm 1. The split sequence leaves each arm its own.
    if (a.sequence != 2 && sample.Mode == 2)
        sample.Em2Settings->Wavelength = sample.Em1Settings->Wavelength;
    std::vector<std::unique_ptr<TTimeScan>> made;
    int result = 0;
    bool completedAny = false;
    const TTimeScan* interruptedA = nullptr;
    const TTimeScan* interruptedB = nullptr;
    std::unique_ptr<RunContainer>& first = first_[si];
    std::unique_ptr<RunContainer>& second = second_[si];
    // The guards of the previous measurement are dropped before anything can fail, so the catch
    // block cannot delete decays from an earlier measurement's containers.
    first.reset();
    second.reset();
    // The guard of the container a decay of the set goes into.
    auto holderOf = [&](const SetDecay& d) -> RunContainer* {
        // Without a second container both channels share the first one.
        return d.channel == 2 && second ? second.get() : first.get();
    };
    // Between acquisitions the operator may close a window or take a decay
    // out of its container: the set is then no longer whole.
    auto setIntact = [&] {
        if ((first && first->Lost()) || (second && second->Lost()))
            return false;
        for (const SetDecay& d : set_)
            if (d.added && !holderOf(d)->Holds(d.scan))
                return false;
        return true;
    };
    try {
        if (SetUpLightPath(Sample(s), RunPolarisers::SetByRun) != 0)
            throw ELtAnisoSetUpError("");
        if (setup_.ApplySample(s) != 0)
            throw ELtAnisoSetUpError("");
        if (!setup_.SelectSampleParamSet(s))
            throw ELtAnisoSetUpError("");
        // The set is built after the sample has been applied and its parameter set selected, and
        // before the containers, so a failure up to here leaves no container to clean up.
        if (BuildScanSet(s, made) != 0)
            throw ELtAnisoSetUpError("");
        const bool response = Response(s);
        const std::string name = "AnisoTimeScan " + std::to_string(s + 1) + " - Measurement " + std::to_string(c);
        first = std::make_unique<RunContainer>(
            std::make_unique<TAnisoTimeContainer>(name, 1510, response ? ResponseType : "Time Scan"));
        if (twoContainers_)
            second = std::make_unique<RunContainer>(
                std::make_unique<TAnisoTimeContainer>(name + " - EM2", 1510, response ? ResponseType : "Time Scan"));
        const bool signalG = a.measureG && a.gMethod == 1;
        bool firstPair = true;
        for (int p = 1; p <= a.repetitions; ++p) {
            for (SetDecay& d : set_)
                d.pending = true;
            for (size_t i = 0; i < set_.size(); ++i) {
                if (!set_[i].pending)
                    continue;
                if (!setIntact())
                    throw ELtAnisoSetUpError("Aborted");
                main.BeginMeasurement();
                const int j = partnerOf(i);
                setPolarisersFor(i, j);
                // Hands a decay from made to its container once. The added flag tells setIntact
                // and the catch block which decays they have to look for in a container.
                auto add = [&](size_t k) {
                    if (set_[k].added)
                        return;
                    for (auto& m : made)
                        if (m.get() == set_[k].scan)
                            holderOf(set_[k])->Add(std::move(m));
                    set_[k].added = true;
                };
                // Decays enter their containers in the first repetition only, just before they are
                // first counted. Later repetitions add to the same scans, which is what keep asks
                // for.
                if (p == 1) {
                    add(i);
                    if (j >= 0)
                        add(static_cast<size_t>(j));
                }
                // Turning the polarisers pumps messages too.
                if (!setIntact())
                    throw ELtAnisoSetUpError("Aborted");
                const bool keep = p > 1;
                DecayPlot* w1 = first->Plot();
                do {
                    first->GoLive();
                    if (second)
                        second->GoLive();
                    if (j >= 0 && second) {
                        if (firstPair)
                            tileChannelWindows(first->Window(), second->Window());
                        firstPair = false;
                        // RunMcaAcquisition puts card page 0 into its first scan and page 1 into
                        // the second, so the decay of channel 1 must come first, whichever of the
                        // two was found first.
                        SetDecay& em1 = set_[i].channel == 1 ? set_[i] : set_[static_cast<size_t>(j)];
                        SetDecay& em2 = set_[i].channel == 1 ? set_[static_cast<size_t>(j)] : set_[i];
                        result = RunMcaAcquisition(setup_.Port(), w1, second->Plot(), em1.scan, em2.scan,
                                                   setup_.Lamp(), keep);
                    } else if (j >= 0) {
                        SetDecay& em1 = set_[i].channel == 1 ? set_[i] : set_[static_cast<size_t>(j)];
                        SetDecay& em2 = set_[i].channel == 1 ? set_[static_cast<size_t>(j)] : set_[i];
                        result = RunMcaAcquisition(setup_.Port(), w1, w1, em1.scan, em2.scan, setup_.Lamp(), keep);
                    } else {
                        RunContainer* holder = holderOf(set_[i]);
                        // A lone decay with both arms in use needs the card set to one arm: 0 for
                        // Em1, 1 for Em2. The two-arm geometry is restored right after, because
                        // the next acquisition may be a pair.
                        if (sample.Mode == 2 && setup_.Port())
                            setup_.Port()->SetGeometry(has(set_[i].scan->GetDescription(), "Em1") ? 0 : 1);
                        result = Acquire(*set_[i].scan, setup_.Port(), holder->Plot(), setup_.Lamp(), keep);
                        if (sample.Mode == 2 && setup_.Port())
                            setup_.Port()->SetGeometry(sample.Mode);
                    }
                    // Only an abort before the card started is asked about here. If the operator
                    // goes on, the same acquisition is repeated with the same keep, after a check
                    // that no window was closed while the question was open.
                    if (result == AcquisitionAbortedBeforeStart
                        && ConfirmStopMeasurement([&main] { main.BeginMeasurement(); }) == 0) {
                        if (!setIntact())
                            throw ELtAnisoSetUpError("Aborted");
                        continue; // answered No: the same acquisition again
                    }
                    break;
                } while (true);
                // Clearing both flags makes the outer loop pass over the partner later in this
                // repetition.
                set_[i].pending = false;
                if (j >= 0)
                    set_[static_cast<size_t>(j)].pending = false;
                if (result != 0) {
                    // Remembered by address so that the catch block can tell the interrupted
                    // decays from completed ones.
                    interruptedA = set_[i].scan;
                    interruptedB = j >= 0 ? set_[static_cast<size_t>(j)].scan : nullptr;
                    throw ELtAnisoSetUpError("Aborted");
                }
                if (!setIntact())
                    throw ELtAnisoSetUpError("Aborted");
                completedAny = true;
                set_[i].scan->ReadTemperature();
                if (j >= 0)
                    set_[static_cast<size_t>(j)].scan->ReadTemperature();
            }
            if (signalG) {
                if (p == 1)
                    sums_ = {};
                // A failed reading loses only this repetition's rates.
                const std::array<float, 4> before = sums_;
                // The sums grow over all repetitions, and the G factor is set from them after a
                // successful reading in the last one, with the HV sum passed before the HH sum.
                result = MeasureGFromSignalRate(s);
                if (!setIntact())
                    throw ELtAnisoSetUpError("Aborted");
                if (result != 0) {
                    sums_ = before;
                    Status().Hide();
                } else if (p == a.repetitions) {
                    AnisoContainer(s)->SetGFactorFromSums(sums_[1], sums_[0]);
                    if (second)
                        SecondAnisoContainer(s)->SetGFactorFromSums(sums_[3], sums_[2]);
                }
            }
        }
        main.EndMeasurement();
        if (result == 0) {
            setup_.AutosaveContainer(usable(first), LastScans::Whole);
            setup_.AutosaveContainer(usable(second), LastScans::Whole);
        }
    } catch (const ELtAnisoSetUpError& e) {
        const bool aborted = std::string(e.what()) == "Aborted";
        // With nothing completed the whole set goes; otherwise an abort
        // takes out only the decays it interrupted.
        auto discard = [&](const SetDecay& d) {
            // Example: if the first pair finished and the second was aborted, the first stays and
            // both decays of the second go. An abort in a later repetition removes the interrupted
            // decays whole, with the counts of their earlier repetitions.
            if (!completedAny)
                return true;
            return aborted && (d.scan == interruptedA || d.scan == interruptedB);
        };
        for (std::unique_ptr<RunContainer>* guard : {&first, &second}) {
            TMeasContainer* holder = usable(*guard);
            if (!holder)
                continue;
            // Scans are matched by address without being read, since the operator may already have
            // removed one. Counting k down keeps the remaining indices right after a deletion.
            for (const SetDecay& d : set_)
                if (d.added && discard(d))
                    for (int k = holder->ScanCount() - 1; k >= 0; --k)
                        if (&holder->GetScan(k) == d.scan)
                            holder->DeleteScan(k);
            PlotWindow* window = holder->GetPlotWindow();
            if (!window) {
                guard->reset(); // never shown, never filled
                continue;
            }
            if (auto* plot = decayPlotOf(window)) {
                if (aborted)
                    plot->ClearLiveMode();
            }
            if (auto* traces = dynamic_cast<TPlot2DDlg*>(window))
                traces->ReloadTraces();
        }
        if (e.what()[0] != '\0' && !aborted)
            messageBox(e.what(), "Anisotropy Setup Error", MsgIcon::Warning);
        main.EndMeasurement();
        // What stays in the windows (whole decays: an interrupted pair went
        // above) is kept as every run's measurement is. A window that holds
        // a decay added for a pair that never began to count (a window
        // closed during the polariser turn) keeps its copy as the last
        // completed pair left it.
        for (std::unique_ptr<RunContainer>* guard : {&first, &second})
            if (TMeasContainer* holder = usable(*guard); holder && holder->ScanCount() > 0 && !(*guard)->HoldsUncounted())
                setup_.AutosaveContainer(holder, LastScans::Whole);
        result = 4;
    }
    main.SetCaption("OperationPanel", " ");
    return result == 0 ? 0 : 4;
}

void LifetimeAnisotropyRun::MakeAnisotropyDecay(TAnisoTimeContainer* container, int s, int c)
{
    if (!container)
        return;
    const AnisoSettings& a = settings_[static_cast<size_t>(s)];
    float g = 0;
    const int method = a.measureG ? a.gMethod : 2;
    if (method == 0)
        g = container->CalcGFactor();
    else if (method == 1)
        g = container->GetGFactor();
    else
        g = a.fixedG;
    // A G of zero cannot be used, and r(t) is made only for vertical excitation. In both cases the
    // measurement itself stands and no anisotropy container appears.
    if (g == 0 || !a.exVertical)
        return;
    std::unique_ptr<TTimeAnisoScan> r = container->CalcAnisotropy(g);
    if (!r)
        return;
    std::string prefix = "Anisotropy Measurement S";
    // With the split on both arms two anisotropy decays arise, so the name begins with the arm,
    // read from the first scan: "Em1 Anisotropy Measurement S1M2" for sample 1, measurement 2.
    if (a.sequence == 2 && Sample(s).Mode == 2 && container->ScanCount() > 0)
        prefix = (has(container->GetScan(0).GetDescription(), "Em1") ? "Em1 " : "Em2 ") + prefix;
    auto* out = new TMeasContainer(prefix + std::to_string(s + 1) + "M" + std::to_string(c), 1510,
                                   "Anisotropy Time Scan");
    out->AddScan(std::move(r));
    out->CreatePlotWindow();
    // The window owns the container; the run keeps sight of the window.
    anisotropy_.push_back({out, dynamic_cast<QObject*>(out->GetPlotWindow())});
}

int LifetimeAnisotropyRun::measureAndDerive(int c, int s)
{
    const int result = MeasureSample(c, s);
    // Response samples are measured like the others but yield no anisotropy. The second call does
    // nothing when there is no second container.
    if (result == 0 && Measured(s) && !Response(s)) {
        MakeAnisotropyDecay(AnisoContainer(s), s, c);
        MakeAnisotropyDecay(SecondAnisoContainer(s), s, c);
    }
    return result;
}

void LifetimeAnisotropyRun::AppendResponseData(int c)
{
    // The count test matters because a sample with fewer measurements than c still holds the
    // containers of its last one, and those must not be appended to or copied again.
    auto takesPart = [&](int s, bool response) {
        const auto i = static_cast<size_t>(s);
        return plan_.measure[i] && plan_.response[i] == response && settings_[i].measurements >= c;
    };
    for (int d = 0; d < 3; ++d) {
        if (!takesPart(d, false))
            continue;
        for (int channel = 0; channel < 2; ++channel) {
            // Asked again each time: the pump below lets windows close.
            TAnisoTimeContainer* decays = channel == 0 ? AnisoContainer(d) : SecondAnisoContainer(d);
            if (!decays)
                continue;
            auto* window = dynamic_cast<TPlot2DDlg*>(decays->GetPlotWindow());
            DecayPlot* plot = decayPlotOf(decays->GetPlotWindow());
            if (plot)
                plot->BringToFront();
            // Goes from the last sample to the first, so the responses of sample 3 are added
            // before those of sample 1.
            for (int r = 2; r >= 0; --r) {
                if (!takesPart(r, true))
                    continue;
                for (const TAnisoTimeContainer* responses : {AnisoContainer(r), SecondAnisoContainer(r)}) {
                    if (!responses)
                        continue;
                    for (int k = 0; k < responses->ScanCount(); ++k) {
                        const TMeasurement& response = responses->GetScan(k);
                        // Copies are added because the container takes over what it is given; the
                        // response container keeps its own decays and can serve the next decay
                        // sample.
                        std::unique_ptr<TMeasurement> copy = response.NewInstance();
                        response.AssignTo(*copy);
                        decays->AddScan(std::move(copy));
                    }
                }
            }
            if (window)
                window->ReloadTraces();
            if (plot) {
                plot->ResetXRange();
                plot->Invalidate();
            }
            vexa::RunScope::pumping();
            QCoreApplication::processEvents();
        }
    }
}

int LifetimeAnisotropyRun::RunInterleaved()
{
    const int cycles = prepareStatus();
    // With 3, 1 and 2 measurements there are 3 cycles: the first takes all samples, the second
    // samples 1 and 3, the third sample 1 alone. A failing sample ends its cycle before response
    // data is appended.
    const int result = RunCycles(cycles, [this](int c) {
        int r = 0;
        for (int s = 0; s < 3 && r == 0; ++s)
            if (settings_[static_cast<size_t>(s)].measurements >= c)
                r = measureAndDerive(c, s);
        if (r == 0)
            AppendResponseData(c);
        return r;
    });
    return result == 0 ? 0 : 4;
}

int LifetimeAnisotropyRun::RunSequential()
{
    prepareStatus();
    // Here no response data is copied into the decay containers; that is done by the interleaved
    // run alone.
    const int result = RunSamples([this](int s) { return settings_[static_cast<size_t>(s)].measurements; },
                                  [this](int r, int s) { return measureAndDerive(r, s); });
    return result == 0 ? 0 : 4;
}

} // namespace vexa
