// Fits processed decays (counts scaled or normalised to their peak by the
// program's own processings) with the program's exponential fit, as the fit
// dialogs hand them over, and writes each decay, its response, set-up and
// the fit's result as a JSON list on standard output, for the scipy
// reference fit (processed_decay_reference.py) to fit them again weighted
// by the variances a count carries at the fitted curve. The anisotropy of
// polarised decays (the program's anisotropy container), whose variances
// are not those of counts, is fitted weighted by its own.
#include "PhysicalDecays.h"

#include "analysis/ExponentialFit.h"
#include "analysis/ScanCombine.h"
#include "analysis/ScanTransforms.h"
#include "analysis/TDataFitDlg.h"
#include "core/TAnisoContainer.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr int kChannels = 1024;
constexpr float kChannelNs = 0.05f;
// The response's light, and the decay's a little later: the shift the
// reconvolution fits.
const ResponsePeak kResponsePeak{1.0, 100.0, 3.0};
const ResponsePeak kLightPeak{1.0, 101.3, 3.0};

// Anisotropy: the anisotropy of a pair of polarised decays, whose
// variances are those of a ratio of counts, not of counts.
enum class Processing { Scale, NormaliseToOne, Anisotropy };

struct Case {
    const char* name;
    bool reconvolution; // else a tail fit
    std::vector<DecayShare> shares;
    double photons;
    double background; // counts per channel
    Processing processing;
    int lo, hi;
    std::vector<float> startsCh;
    unsigned seed;
    double rotationCh = 0; // anisotropy: r(t) = kAnisotropy exp(-t / rotation)
};

std::unique_ptr<TTimeScan> countsScan(const std::string& name, std::vector<float> counts)
{
    auto s = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
    s->SetTimeAxis(int32_t(counts.size()), 1, kChannelNs, 1, 0);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->SetAcqTime(60);
    s->Data() = std::move(counts);
    s->UpdateYRange();
    return s;
}

constexpr double kAnisotropy = 0.38;

// The anisotropy of VV and VH decays of one lifetime (shares[0]) as the
// anisotropy container computes it (G 1): VV = I (1 + 2 r) / 3, VH =
// I (1 - r) / 3, each the sum of two exponentials.
std::unique_ptr<TTimeScan> anisotropyOf(const Case& c)
{
    const double tau = c.shares[0].tauCh, rotating = 1 / (1 / tau + 1 / c.rotationCh);
    // Photons of exp(-t / tau) and of r0 exp(-t / rotating) per photon of I.
    const double share = kAnisotropy * rotating / tau;
    TAnisoTimeContainer set("Set", 1510, "Anisotropy Time Scans");
    const struct {
        const char* type;
        double weight;
    } polarised[] = {{"VV Time Scan", 2}, {"VH Time Scan", -1}};
    for (const auto& p : polarised) {
        auto scan = countsScan(p.type, poissonCounts(binnedDecay(kChannels, c.photons / 3, c.background,
                                                                 {{1, tau}, {p.weight * share, rotating}},
                                                                 {kLightPeak}),
                                                     c.seed + (p.weight > 0 ? 0 : 1)));
        scan->SetTypeName(p.type);
        set.AddScan(std::move(scan));
    }
    set.UpdateXRange();
    return set.CalcAnisotropy(1.0f);
}

template <typename T>
void writeArray(std::ostream& out, const char* key, const std::vector<T>& values)
{
    out << ",\"" << key << "\":[";
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    out << ']';
}

void fitCase(const Case& c, const std::vector<float>& response, std::ostream& out)
{
    std::vector<float> counts;
    // The decay processed as the operator processes it: Data > Scale... or
    // Normalise to a peak of 1, or the anisotropy of polarised decays.
    TMeasContainer source("Sample", 1500, "Time Scan");
    ProcessingResult processed;
    std::unique_ptr<TTimeScan> anisotropy;
    if (c.processing == Processing::Anisotropy) {
        anisotropy = anisotropyOf(c);
    } else {
        counts = poissonCounts(binnedDecay(kChannels, c.photons, c.background, c.shares, {kLightPeak}), c.seed);
        source.AddScan(countsScan("decay", counts));
        processed = c.processing == Processing::Scale ? ScaleScans(source, "0.37", {})
                                                      : NormaliseContainer(source, 1.0);
    }
    const auto* decay = anisotropy                      ? anisotropy.get()
                        : processed.scans.size() == 1 ? dynamic_cast<const TTimeScan*>(processed.scans[0].get())
                                                      : nullptr;
    if (!decay) {
        std::cerr << c.name << ": the processing made no decay\n";
        std::exit(2);
    }
    const std::unique_ptr<TTimeScan> responseScan = countsScan("response", response);

    // The fit as the dialogs set it up: the decay's curve and weighting
    // taken from the scan (its statistics say which), the response's
    // background 0 (it has none), the shift fitted for a reconvolution.
    ExponentialFitInput in;
    in.decay = TDataFitDlg::CurveOf(*decay);
    if (c.reconvolution) {
        in.response = TDataFitDlg::CurveOf(*responseScan);
        in.shift = ShiftMode::Fitted;
        in.maxShiftCh = 10;
    }
    in.lo = c.lo;
    in.hi = c.hi;
    for (float tau : c.startsCh)
        in.lifetimes.push_back({tau, false});
    const ExponentialFitResult r = runExponentialFit(in);

    const std::vector<float> values = decay->Data().toVector();
    const std::vector<float> variances = decay->SecondData().toVector();
    std::vector<float> tau, tauSd, amplitude, amplitudeSd;
    for (const FitComponent& k : r.components) {
        tau.push_back(k.tauCh);
        tauSd.push_back(k.tauSdCh);
        amplitude.push_back(k.amplitude);
        amplitudeSd.push_back(k.amplitudeSd);
    }
    out << "{\"name\":\"" << c.name << "\",\"reconvolution\":" << (c.reconvolution ? "true" : "false")
        << ",\"processing\":\""
        << (c.processing == Processing::Scale            ? "scale 0.37"
            : c.processing == Processing::NormaliseToOne ? "normalise to 1"
                                                         : "anisotropy")
        << "\",\"statistics\":" << int(decay->GetStatistics()) << ",\"weighting\":" << in.decay.weighting
        << ",\"lo\":" << c.lo << ",\"hi\":" << c.hi << ",\"code\":" << r.code << ",\"reason\":\"" << r.reason
        << "\",\"weightRefits\":" << r.weightRefits << ",\"chiSquare\":" << r.chiSquare
        << ",\"freeDegrees\":" << r.freeDegrees << ",\"background\":" << r.background
        << ",\"backgroundSd\":" << r.backgroundSd << ",\"shift\":" << r.shiftCh << ",\"shiftSd\":" << r.shiftSdCh;
    writeArray(out, "startsCh", c.startsCh);
    writeArray(out, "counts", counts);
    writeArray(out, "values", values);
    writeArray(out, "variances", variances);
    writeArray(out, "response", c.reconvolution ? response : std::vector<float>{});
    writeArray(out, "tau", tau);
    writeArray(out, "tauSd", tauSd);
    writeArray(out, "amplitude", amplitude);
    writeArray(out, "amplitudeSd", amplitudeSd);
    writeArray(out, "fitted", r.fitted);
    out << "}";
}

} // namespace

int main()
{
    // 2 and 8 ns (40 and 160 channels), a single 4 ns, and a decay of few
    // counts whose tail lies mostly below one count a channel, where the
    // weights' floor acts.
    const std::vector<DecayShare> two{{0.5, 40}, {0.5, 160}};
    const std::vector<DecayShare> one{{1.0, 80}};
    const Case cases[] = {
        {"reconvolution 2+8 ns scaled by 0.37", true, two, 1e5, 2, Processing::Scale, 80, 1000, {30, 120}, 11},
        {"reconvolution 2+8 ns normalised to a peak of 1", true, two, 1e5, 2, Processing::NormaliseToOne, 80, 1000,
         {30, 120}, 11},
        {"reconvolution 4 ns scaled by 0.37", true, one, 1e5, 2, Processing::Scale, 80, 1000, {60}, 12},
        {"reconvolution 2+8 ns few counts scaled by 0.37", true, two, 3e3, 0.05, Processing::Scale, 80, 1000,
         {30, 120}, 13},
        {"tail 2+8 ns scaled by 0.37", false, two, 1e5, 2, Processing::Scale, 115, 1000, {30, 120}, 14},
        // 4 ns and a rotation of 2 ns: weighted by its own variances, which
        // no law of counts describes.
        {"tail of an anisotropy", false, one, 1e6, 2, Processing::Anisotropy, 115, 1000, {30}, 15, 40},
    };
    const std::vector<float> response =
        poissonCounts(binnedResponse(kChannels, 1e6, 0, {kResponsePeak}), 10);
    std::cout.precision(9);
    std::cout << "[";
    bool first = true;
    for (const Case& c : cases) {
        std::cout << (first ? "" : ",\n");
        first = false;
        fitCase(c, response, std::cout);
    }
    std::cout << "]\n";
    return 0;
}
