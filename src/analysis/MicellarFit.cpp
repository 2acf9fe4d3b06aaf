#include "analysis/MicellarFit.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/ExponentialFit.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

using P = tMicellarModel::Parameter;

void refuse(const char* text)
{
    throw EInvalidParameter(text);
}

// The channels a curve of count values from channel first would occupy.
void checkCurve(int64_t first, int64_t count)
{
    if (first < 0)
        refuse("Lower channel out of range");
    if (first + count - 1 >= kL2CurveChannels)
        refuse("Upper channel out of range");
}

void check(const MicellarFitInput& in, const std::array<bool, tMicellarModel::kParameters>& held)
{
    for (P k : {P::Tau1, P::Tau2})
        if (!(in.starts[size_t(k)] > 0))
            refuse("Lifetime estimates must be greater than 0");
    const int64_t decayLast = int64_t(in.decayFirst) + int64_t(in.decay.size()) - 1;
    checkCurve(in.decayFirst, int64_t(in.decay.size()));
    if (!in.response.empty())
        checkCurve(in.responseFirst, int64_t(in.response.size()));
    if (in.lo < in.decayFirst)
        refuse("Lower channel out of range");
    if (in.hi > decayLast)
        refuse("Upper channel out of range");
    const int64_t freeCount = std::count(held.begin(), held.end(), false);
    if (int64_t(in.hi) - in.lo + 1 <= freeCount)
        refuse("Upper channel out of range");
    if (!in.response.empty()) {
        // Shifting reads the channel before the range and pads past its end.
        if (in.lo < 1)
            refuse("Lower channel out of range");
        double reach = std::max(in.maxShiftCh, 0);
        if (held[P::Shift])
            reach = std::max(reach, std::ceil(std::fabs(in.starts[P::Shift])));
        if (!(int64_t(in.hi) + reach < kL2CurveChannels))
            refuse("Upper channel out of range");
    }
}

void place(std::span<float> curve, int32_t first, std::span<const float> values)
{
    std::copy(values.begin(), values.end(), curve.begin() + first);
}

// The response less its background, below 0 counting as 0, and only over
// the channels that carry its signal: the background is light the decay
// does not see through the sample, and its noise alone, convolved, would
// become a slope under the whole decay.
void placeResponse(std::span<float> curve, const MicellarFitInput& in)
{
    const int32_t last = in.responseFirst + int32_t(in.response.size()) - 1;
    for (const ChannelRange& r : responseSignalRegions(in.response, in.responseFirst, last, in.responseBackground))
        for (int32_t c = r.first; c <= r.last; ++c)
            curve[size_t(c)] = std::max(in.response[size_t(c - in.responseFirst)] - in.responseBackground, 0.0f);
}

// The input without the channels before time 0 (a decay whose time axis
// starts below 0): the engine's curves start at channel 0, and a decay's
// channels before its rise carry no decay to fit.
MicellarFitInput fromChannelZero(const MicellarFitInput& input)
{
    MicellarFitInput in = input;
    const auto crop = [](std::span<const float>& values, int32_t& first) {
        if (first >= 0)
            return;
        values = values.subspan(std::min(values.size(), size_t(-int64_t(first))));
        first = 0;
    };
    if (in.decayFirst < 0 && !in.variances.empty()) {
        int32_t first = in.decayFirst;
        crop(in.variances, first);
    }
    crop(in.decay, in.decayFirst);
    if (!in.response.empty())
        crop(in.response, in.responseFirst);
    return in;
}

} // namespace

MicellarFitResult runMicellarFit(const MicellarFitInput& input)
{
    const MicellarFitInput in = fromChannelZero(input);
    const bool withResponse = !in.response.empty();
    std::array<bool, tMicellarModel::kParameters> held = in.held;
    held[P::B] = false;
    if (!withResponse)
        held[P::Shift] = true;
    check(in, held);

    tMicellarModel model;
    Level2FitSetup setup;
    setup.responsePresent = withResponse;
    setup.responseBackground = in.responseBackground;
    setup.maxShift = in.maxShiftCh;
    setup.fitFirst = in.lo;
    setup.fitLast = in.hi;
    setup.dataFirst = in.decayFirst;
    setup.dataLast = in.decayFirst + int32_t(in.decay.size()) - 1;
    setup.responseFirst = withResponse ? in.responseFirst : 0;
    setup.channelWidth = in.channelWidth;
    setup.weighting = in.weighting;
    model.SetupData(setup);
    for (int32_t k = 0; k < tMicellarModel::kParameters; ++k) {
        if (held[size_t(k)])
            model.FixParameter(k);
        else
            model.FreeParameter(k);
        const double value = k == P::Shift && !held[size_t(k)] ? 0.0 : in.starts[size_t(k)];
        model.SetValue('C', k, value);
    }
    place(model.D(), in.decayFirst, in.decay);
    if (in.weighting == L2Weighting::Variances)
        place(model.S(), in.decayFirst, in.variances.first(std::min(in.variances.size(), in.decay.size())));
    if (withResponse)
        placeResponse(model.I(), in);

    MicellarFitResult r;
    r.code = model.Fit();
    r.held = held;
    for (int32_t k = 0; k < tMicellarModel::kParameters; ++k) {
        r.values[size_t(k)] = model.GetValue('C', k);
        r.deviations[size_t(k)] = model.GetValue('U', k);
    }
    r.chiSquare = model.BestChiSquare();
    r.iterations = model.Iterations();
    if (!r.converged()) {
        // A range without a decay leaves nothing to fit, whatever the
        // engine then met (a singular matrix): say what is missing.
        r.reason = noDecayReason(in.decay, in.decayFirst, in.decayFirst + int32_t(in.decay.size()) - 1, in.lo, in.hi);
        return r;
    }
    // Counts, and values weighted as the counts they were made from, say
    // how good a fit can be: one far above it is no result, as in the
    // exponential fits.
    if (model.CountLawOfFit()) {
        const int32_t freeCount = int32_t(std::count(held.begin(), held.end(), false));
        r.reason = chiSquareRejection(r.chiSquare, in.hi - in.lo + 1 - freeCount);
        if (!r.reason.empty())
            r.code = kL2Rejected; // with its curves: the operator may keep it
    }

    const auto range = [&](std::span<float> c) {
        return std::vector<float>(c.begin() + in.lo, c.begin() + in.hi + 1);
    };
    r.fitted = range(model.M());
    r.residuals = range(model.R());
    const int32_t points = in.hi - in.lo + 2;
    double sumImpulse = 0, sumDecay = 0;
    r.impulse.resize(size_t(points));
    for (int32_t i = 0; i < points; ++i) {
        r.impulse[size_t(i)] = model.ImpulseResponse(i);
        sumImpulse += r.impulse[size_t(i)];
    }
    for (int32_t i = in.lo; i <= in.hi; ++i)
        sumDecay += model.D()[size_t(i)];
    if (sumImpulse != 0)
        for (float& v : r.impulse)
            v = float(v * (sumDecay / sumImpulse));
    return r;
}

const char* level2ResultMessage(int32_t code)
{
    switch (code) {
    case kL2IterationLimit: return "A suitable fit was not found within 50 interactions";
    case kL2Singular: return "A matrix singularity occured during fitting";
    case kL2Stuck: return "Fitting algorithm stuck in local minimum";
    case kL2NoMemory: return "Could not allocate sufficient dynamic memory";
    case kL2Aborted: return "Fit aborted by user";
    case kL2Rejected: return "The fit failed: no fit that describes the data was found.";
    default: return "Failed to fit.\r\n\r\nCheck input values.";
    }
}

} // namespace vexa
