#pragma once
// The run of "Multiple Lifetime Measurements": each measured sample
// measured its own number of times, with the plan's wait between cycles,
// its decays collected in a multiple-measurement container ("Sample<n>",
// or "Sample<n>-EM1" and "Sample<n>-EM2" for a sample on both emission
// arms) with its own plot window. With "save each" every cycle adds a new
// decay that starts from zero; without it one decay per sample and arm
// collects the counts of all cycles. A run of instrument responses alone
// is measured like any other.

#include "acquisition/LifetimeRun.h"
#include "acquisition/RunContainer.h"

#include <array>
#include <cstdint>
#include <memory>

class TMultiContainer;
class TTimeScan;

namespace vexa {

// How often a sample is measured and whether each time keeps its decay.
struct SampleRepeats {
    int32_t repeats = 1;
    bool saveEach = true;
    bool eraseEach = true;
};

class MultipleDecayRun : public LifetimeRun {
public:
    MultipleDecayRun(LifetimeRunSetup& setup, const LifetimeRunPlan& plan,
                     const std::array<SampleRepeats, 3>& repeats);

    // One sample in cycle c (from 1): a per-decay result code (0 for a
    // sample not measured in that cycle).
    int MeasureSample(int c, int s);

    // The containers while their windows are open (the windows own them).
    TMultiContainer* FirstContainer(int s) const;
    TMultiContainer* SecondContainer(int s) const;

protected:
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // A new container of sample s (suffix "" or "-EM1"/"-EM2").
    std::unique_ptr<RunContainer> newContainer(int s, const char* suffix) const;
    // Shows the run's total of decays; answers the largest repeat count of
    // an interleaved run (its number of cycles).
    int prepareStatus() const;

    const std::array<SampleRepeats, 3> repeats_;
    std::array<std::unique_ptr<RunContainer>, 3> first_;
    std::array<std::unique_ptr<RunContainer>, 3> second_;
    // The decays of the latest cycle; used only while their containers
    // still hold them.
    std::array<TTimeScan*, 3> firstDecay_{};
    std::array<TTimeScan*, 3> secondDecay_{};
};

} // namespace vexa
