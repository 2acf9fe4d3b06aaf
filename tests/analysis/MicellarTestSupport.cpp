#include "MicellarTestSupport.h"

#include <cmath>
#include <random>

namespace vexa::test {

std::vector<float> gaussianResponse(int channels, const GaussianResponse& r)
{
    std::vector<float> v(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        const double x = (i - r.centreCh) / r.sigmaCh;
        v[size_t(i)] = float(r.peak * std::exp(-x * x / 2));
    }
    return v;
}

std::vector<double> shiftedResponse(const std::vector<float>& response, double shiftCh)
{
    const int n = int(response.size());
    auto at = [&](int k) { return k < 0 ? 0.0 : k >= n ? double(response[size_t(n - 1)]) : double(response[size_t(k)]); };
    std::vector<double> out(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double x = j - shiftCh;
        const int k = int(std::floor(x));
        const double f = x - k;
        out[size_t(j)] = (1 - f) * at(k) + f * at(k + 1);
    }
    return out;
}

std::vector<double> micellarMeans(int channels, int lo, const MicellarTruth& m, const std::vector<float>* response)
{
    std::vector<double> h(static_cast<size_t>(channels));
    for (int t = 0; t < channels; ++t)
        h[size_t(t)] = std::exp(-t / m.tau1Ch - m.c * (1 - std::exp(-t / m.tau2Ch)));
    std::vector<double> mean(static_cast<size_t>(channels), m.a);
    if (!response) {
        for (int i = lo; i < channels; ++i)
            mean[size_t(i)] += m.b * h[size_t(i - lo)];
        return mean;
    }
    const std::vector<double> r = shiftedResponse(*response, m.shiftCh);
    for (int i = lo; i < channels; ++i) {
        double conv = 0;
        for (int j = lo; j <= i; ++j)
            conv += r[size_t(j)] * h[size_t(i - j)];
        mean[size_t(i)] += m.b * conv;
    }
    return mean;
}

MicellarCase micellarCase(int channels, int lo, const MicellarTruth& truth, std::optional<GaussianResponse> response,
                          unsigned seed, double gaussianSigma)
{
    MicellarCase c;
    if (response)
        c.response = gaussianResponse(channels, *response);
    c.mean = micellarMeans(channels, lo, truth, response ? &c.response : nullptr);
    if (gaussianSigma <= 0) {
        c.counts = poissonCounts(c.mean, seed);
        return c;
    }
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, gaussianSigma);
    c.counts.resize(c.mean.size());
    for (size_t i = 0; i < c.mean.size(); ++i)
        c.counts[i] = float(c.mean[i] + normal(generator));
    return c;
}

} // namespace vexa::test

namespace vexa::test {

namespace {

template <typename T>
void writeArray(std::ostream& out, const T* values, size_t n)
{
    out << '[';
    for (size_t i = 0; i < n; ++i)
        out << (i ? "," : "") << values[i];
    out << ']';
}

} // namespace

void writeReferenceFit(std::ostream& out, const ReferenceFit& f)
{
    out.precision(17);
    out << "{\"name\":\"" << f.name << "\",\"weighting\":" << f.weighting << ",\"lo\":" << f.lo << ",\"hi\":" << f.hi
        << ",\"width\":" << f.channelWidth << ",\"maxShift\":" << f.maxShift << ",\"code\":" << f.code
        << ",\"chiSquare\":" << f.chiSquare << ",\"engineMs\":" << f.engineMs << ",\"counts\":";
    writeArray(out, f.counts.data(), f.counts.size());
    out << ",\"response\":";
    writeArray(out, f.response.data(), f.response.size());
    out << ",\"variances\":";
    writeArray(out, f.variances.data(), f.variances.size());
    out << ",\"starts\":";
    writeArray(out, f.starts, 6);
    const int held[6] = {f.held[0], f.held[1], f.held[2], f.held[3], f.held[4], f.held[5]};
    out << ",\"held\":";
    writeArray(out, held, 6);
    out << ",\"values\":";
    writeArray(out, f.values, 6);
    out << ",\"deviations\":";
    writeArray(out, f.deviations, 6);
    out << "}";
}

} // namespace vexa::test
