// Fits synthetic micellar decays with the engine and writes each decay, its
// set-up and the engine's result as a JSON list on standard output, for the
// scipy reference fit (micellar_reference.py) to fit them again. Processed
// decays (counts scaled or normalised to their peak by the program's own
// processings) are weighted as the level-2 dialog weighs them.
#include "MicellarTestSupport.h"

#include "analysis/MicellarFit.h"
#include "analysis/ScanCombine.h"
#include "analysis/ScanTransforms.h"
#include "analysis/TFitLevel2Dlg.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"

#include <cstdlib>
#include <iostream>
#include <memory>

using namespace vexa;
using namespace vexa::test;

namespace {

enum class Processing { None, Scale, NormaliseToOne };

struct Case {
    const char* name;
    bool response;
    bool shiftHeld;
    double shiftCh;
    L2Weighting weighting; // of counts; a processed decay's is the dialog's
    unsigned seed;
    Processing processing = Processing::None;
    double brightness = 1; // the decay's light and background, times
};

// The counts processed as the operator processes them (Data > Scale... by
// 0.37, or Normalise to a peak of 1): the decay's values and variances.
std::unique_ptr<TTimeScan> processed(const std::vector<float>& counts, Processing processing)
{
    auto scan = std::make_unique<TTimeScan>("decay", 5000, "Time Scan");
    scan->SetTimeAxis(int32_t(counts.size()), 1, 0.1f, 1, 0);
    scan->SetAxisTitles("Time", "ns", "Counts");
    scan->SetAcqTime(60);
    scan->Data() = counts;
    scan->UpdateYRange();
    TMeasContainer source("Sample", 1500, "Time Scan");
    source.AddScan(std::move(scan));
    ProcessingResult r =
        processing == Processing::Scale ? ScaleScans(source, "0.37", {}) : NormaliseContainer(source, 1.0);
    auto* decay = r.scans.size() == 1 ? dynamic_cast<TTimeScan*>(r.scans[0].get()) : nullptr;
    if (!decay) {
        std::cerr << "the processing made no decay\n";
        std::exit(2);
    }
    r.scans[0].release();
    return std::unique_ptr<TTimeScan>(decay);
}

ReferenceFit fitCase(const Case& c)
{
    constexpr int channels = 1024, lo = 20, hi = 1000;
    MicellarTruth truth;
    truth.a = 20 * c.brightness;
    truth.b = (c.response ? 0.5 : 20000) * c.brightness;
    truth.shiftCh = c.response ? c.shiftCh : 0;
    const double sigma = c.weighting == L2Weighting::Gaussian ? 30 : 0;
    const MicellarCase data =
        micellarCase(channels, lo, truth, c.response ? std::optional(GaussianResponse{}) : std::nullopt, c.seed, sigma);

    ReferenceFit f;
    f.name = c.name;
    f.counts = data.counts;
    f.response = data.response;
    f.variances.assign(data.counts.begin(), data.counts.end());
    f.weighting = int(c.weighting);
    if (c.processing != Processing::None) {
        // The values and variances the processing gave, weighted as the
        // dialog weighs the decay.
        const std::unique_ptr<TTimeScan> decay = processed(data.counts, c.processing);
        f.processing = c.processing == Processing::Scale ? "scale 0.37" : "normalise to 1";
        f.source = data.counts;
        f.counts = decay->Data().toVector();
        f.variances = decay->SecondData().toVector();
        f.weighting = int(TFitLevel2Dlg::WeightingOf(*decay));
    }
    f.lo = lo;
    f.hi = hi;
    f.channelWidth = 0.1;
    MicellarFitInput in;
    for (int k = 0; k < 6; ++k)
        f.starts[k] = in.starts[size_t(k)];
    f.held[tMicellarModel::Shift] = c.shiftHeld || !c.response;
    if (c.shiftHeld)
        f.starts[tMicellarModel::Shift] = c.shiftCh;

    in.decay = f.counts;
    in.response = f.response;
    in.variances = f.variances;
    in.weighting = L2Weighting(f.weighting);
    in.lo = lo;
    in.hi = hi;
    in.channelWidth = float(f.channelWidth);
    for (int k = 0; k < 6; ++k) {
        in.starts[size_t(k)] = f.starts[k];
        in.held[size_t(k)] = f.held[k];
    }
    const MicellarFitResult r = runMicellarFit(in);
    f.code = r.code;
    for (int k = 0; k < 6; ++k) {
        f.values[k] = r.values[size_t(k)];
        f.deviations[k] = r.deviations[size_t(k)];
    }
    f.chiSquare = r.chiSquare;
    return f;
}

} // namespace

int main()
{
    const Case cases[] = {
        {"tail-poisson", false, false, 0, L2Weighting::Poisson, 101},
        {"tail-gaussian", false, false, 0, L2Weighting::Gaussian, 102},
        {"tail-variances", false, false, 0, L2Weighting::Variances, 103},
        {"response-free-shift", true, false, 2.3, L2Weighting::Poisson, 104},
        {"response-free-negative-shift", true, false, -1.6, L2Weighting::Poisson, 105},
        {"response-held-shift", true, true, 2.3, L2Weighting::Poisson, 106},
        {"response-gaussian", true, false, 0.7, L2Weighting::Gaussian, 107},
        {"response-variances", true, false, 3.4, L2Weighting::Variances, 108},
        // About 1e5 counts.
        {"response-scaled-0.37", true, false, 1.3, L2Weighting::Poisson, 111, Processing::Scale, 0.12},
        {"response-normalised-to-1", true, false, 1.3, L2Weighting::Poisson, 111, Processing::NormaliseToOne, 0.12},
        {"tail-scaled-0.37", false, false, 0, L2Weighting::Poisson, 112, Processing::Scale, 0.12},
        // Few counts: the tail lies mostly below one count a channel, where
        // the weights' floor acts.
        {"response-few-counts-scaled-0.37", true, false, 1.3, L2Weighting::Poisson, 113, Processing::Scale, 0.01},
    };
    std::cout << "[";
    bool first = true;
    for (const Case& c : cases) {
        std::cout << (first ? "" : ",\n");
        first = false;
        writeReferenceFit(std::cout, fitCase(c));
    }
    std::cout << "]\n";
    return 0;
}
