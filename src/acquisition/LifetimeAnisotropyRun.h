#pragma once
// The run of the lifetime anisotropy: polarised decays for time-resolved
// fluorescence anisotropy. For every measured sample and measurement
// (cycle) a set of decays, each tied to an excitation and an emission
// polariser position (V 0°, H 90°, or a chosen emission-2 angle), is
// acquired a given number of times (the polariser repetitions) so that the
// polarisations alternate and their counts add up. The decays go into an
// anisotropy container ("AnisoTimeScan <s> - Measurement <c>", a second one
// "... - EM2" for the split sequence on both arms); G comes from the HH and
// HV decays, from detector signal rates or a fixed value, and r(t) goes
// into a container of its own.
//
// Polariser sequences: 0 both arms at once, Em1 V and Em2 H; 1 both arms,
// Em1 V then H, Em2 at an angle; 2 split, each used arm V then H.

#include "acquisition/LifetimeRun.h"
#include "acquisition/RunContainer.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class TAnisoTimeContainer;

// A failure inside a measurement; a non-empty message is shown under
// "Anisotropy Setup Error".
class ELtAnisoSetUpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace vexa {

// A sample's anisotropy settings.
struct AnisoSettings {
    int32_t measurements = 1;
    int32_t repetitions = 1;
    bool exVertical = true;
    bool measureG = false;
    float fixedG = 1.0f;
    int32_t sequence = 2;
    float em2AngleDeg = 0;
    int32_t accTimeS = 1; // accumulation of each signal rate for G (s)
    int32_t gMethod = 0;  // 0 TCSPC decays, 1 signal rates, 2 fixed
};

class LifetimeAnisotropyRun : public LifetimeRun {
public:
    LifetimeAnisotropyRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan,
                          const std::array<AnisoSettings, 3>& settings);
    ~LifetimeAnisotropyRun() override;

    // One measurement c (from 1) of sample s: 0 or 4.
    int MeasureSample(int c, int s);

    // The containers of the latest measurement of a sample while their
    // windows are open, and the anisotropy decays' containers made so far
    // whose windows are open.
    TAnisoTimeContainer* AnisoContainer(int s) const;
    TAnisoTimeContainer* SecondAnisoContainer(int s) const;
    std::vector<TMeasContainer*> AnisotropyContainers() const;

protected:
    int RunSequential() override;
    int RunInterleaved() override;

private:
    struct SetDecay {
        TTimeScan* scan = nullptr; // owned by its container once added
        int channel = 1;
        std::array<float, 3> angles{}; // excitation, emission 1, emission 2
        bool pending = false;
        bool added = false;
    };

    // Shows the run's total of decays; answers the most measurements of a
    // sample (the cycles of an interleaved run).
    int prepareStatus() const;
    int BuildScanSet(int n, std::vector<std::unique_ptr<TTimeScan>>& made);
    int SetPolariser(int arm, float angle);
    int MeasureGFromSignalRate(int s);
    // The whole seconds left of the accumulation on the status line, when
    // they changed.
    void countdownTick();
    void MakeAnisotropyDecay(TAnisoTimeContainer* container, int s, int c);
    // After every sample of interleaved measurement c succeeded: a copy of
    // each response sample's decays of that measurement at the end of each
    // decay sample's containers.
    void AppendResponseData(int c);
    // MeasureSample, then the anisotropy decays of a decay sample.
    int measureAndDerive(int c, int s);
    int partnerOf(size_t i) const;
    void setPolarisersFor(size_t i, int j);
    bool bothDetectors() const;

    const std::array<AnisoSettings, 3> settings_;
    std::unique_ptr<QTimer> countdownTimer_;
    int countdown_ = 0; // seconds shown
    int countdownFromS_ = 0;
    uint32_t countdownStartMs_ = 0;
    std::array<float, 4> sums_{}; // HH arm 1, HV arm 1, HH arm 2, HV arm 2
    std::vector<SetDecay> set_;
    bool twoContainers_ = false;
    std::array<std::unique_ptr<RunContainer>, 3> first_;
    std::array<std::unique_ptr<RunContainer>, 3> second_;
    // The anisotropy decays' containers, each owned by its window.
    std::vector<std::pair<TMeasContainer*, QPointer<QObject>>> anisotropy_;
};

} // namespace vexa
