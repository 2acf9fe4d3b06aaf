#include "MicellarTestSupport.h"

#include <algorithm>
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

namespace {

// The integral of f over a..b by Simpson's rule on 128 intervals.
template <typename F>
double simpson(F f, double a, double b)
{
    constexpr int n = 128;
    const double step = (b - a) / n;
    double sum = f(a) + f(b);
    for (int k = 1; k < n; ++k)
        sum += (k % 2 ? 4 : 2) * f(a + k * step);
    return sum * step / 3;
}

} // namespace

std::vector<double> channelKernel(int length, double c, double k1, double k2, bool response)
{
    const auto h = [&](double t) { return t < 0 ? 0.0 : std::exp(-k1 * t - c * (1 - std::exp(-k2 * t))); };
    std::vector<double> kernel(static_cast<size_t>(length));
    for (int m = 0; m < length; ++m) {
        if (!response) {
            kernel[size_t(m)] = simpson(h, m, m + 1);
            continue;
        }
        // Light entering at s in its channel reaches the decay's channel
        // over its own u in 0..1: h(m + u - s); over both, the difference
        // d = u - s is spread as 1 - |d| on -1..1.
        const auto spread = [&](double d) { return (1 - std::fabs(d)) * h(m + d); };
        kernel[size_t(m)] = simpson(spread, 0, 1) + (m > 0 ? simpson(spread, -1, 0) : 0.0);
    }
    return kernel;
}

std::vector<double> micellarMeans(int channels, int lo, const MicellarTruth& m, const std::vector<float>* response)
{
    const std::vector<double> kernel =
        channelKernel(channels - lo, m.c, 1 / m.tau1Ch, 1 / m.tau2Ch, response != nullptr);
    std::vector<double> mean(static_cast<size_t>(channels), m.a);
    if (!response) {
        for (int i = lo; i < channels; ++i)
            mean[size_t(i)] += m.b * kernel[size_t(i - lo)];
        return mean;
    }
    const std::vector<double> r = shiftedResponse(*response, m.shiftCh);
    for (int i = lo; i < channels; ++i) {
        double conv = 0;
        for (int j = lo; j <= i; ++j)
            conv += r[size_t(j)] * kernel[size_t(i - j)];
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

MeasuredMicellar measuredMicellar(double peakCounts, unsigned seed)
{
    using M = MeasuredMicellar;
    MicellarTruth unit;
    unit.a = 0;
    unit.b = 1;
    unit.c = 1.2;
    unit.tau1Ch = 95;
    unit.tau2Ch = 16;
    unit.shiftCh = 0.4;
    const std::vector<float> light = gaussianResponse(M::kChannels, {5000, 40, 2.5});
    std::vector<double> mean = micellarMeans(M::kChannels, M::kLo, unit, &light);
    double peak = 0;
    for (double v : mean)
        peak = std::max(peak, v);
    const double a = 2, b = peakCounts / peak;
    for (double& v : mean)
        v = a + b * v;
    M m;
    m.counts = seed ? poissonCounts(mean, seed) : std::vector<float>(mean.begin(), mean.end());
    for (float v : light)
        m.response.push_back(v + M::kResponseBackground);
    const double truth[6] = {a, b, unit.c, unit.tau1Ch * M::kWidthNs, unit.tau2Ch * M::kWidthNs, unit.shiftCh};
    std::copy(std::begin(truth), std::end(truth), m.truth);
    return m;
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
