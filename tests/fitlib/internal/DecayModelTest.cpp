// The recursive convolution on responses whose convolution is known in
// closed form, and its derivatives against finite differences.

#include "fitlib/FitDecayModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vexa::fit;

namespace {

struct ModelFixture : testing::Test {
    std::vector<float> P = std::vector<float>(kChannels, 0.0f);
    std::vector<float> Y = std::vector<float>(kChannels, 0.0f);
    std::vector<float> scratch = std::vector<float>(kResponseScratch, 0.0f);
    std::vector<float> F = std::vector<float>(kChannels, 0.0f);
    std::vector<float> C = std::vector<float>(kChannels, 0.0f);
    std::vector<float> D = std::vector<float>(kChannels, 0.0f);
    std::vector<float> S = std::vector<float>(kChannels, 0.0f);
    int32_t pIdm[8] = {};
    int32_t yIdm[8] = {};
    FIT_CONTROL ctrl{};

    // A reconvolution of the response's channels pFirst..pLast over lo..hi.
    void reconvolution(int pFirst, int pLast, int noexp, int lo, int hi)
    {
        pIdm[6] = pFirst;
        pIdm[7] = pLast;
        ctrl.convolve = 1;
        ctrl.noexp = noexp;
        ctrl.lo = lo;
        ctrl.hi = hi;
    }

    ModelCurves curves(bool withDerivatives)
    {
        ModelCurves c;
        c.F = F.data();
        c.component[0] = C.data();
        if (withDerivatives) {
            c.rateDerivative[0] = D.data();
            c.shiftDerivative = S.data();
        }
        return c;
    }
};

TEST_F(ModelFixture, TailFitIsAnExponentialFromTheSeedChannel)
{
    for (int n = 0; n < 100; ++n)
        Y[n] = 50.0f;
    Y[19] = 800.0f;
    yIdm[6] = 0;
    yIdm[7] = 99;
    ctrl.noexp = 1;
    ctrl.lo = 20;
    ctrl.hi = 99;
    DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
    ModelParameters m;
    m.A = 3.0f;
    m.B[0] = 0.5f;
    m.rate[0] = 0.1f;
    // F outside lo..hi is cleared once, before the evaluations, which write
    // only lo..hi.
    std::fill(F.begin(), F.end(), 7.0f);
    model.clearOutside(curves(false));
    EXPECT_EQ(F[19], 0.0f);
    EXPECT_EQ(F[50], 7.0f);
    EXPECT_EQ(F[100], 0.0f);
    F[kChannels - 1] = 9.0f;
    model.evaluate(m, curves(false));
    EXPECT_EQ(F[kChannels - 1], 9.0f);
    EXPECT_EQ(model.seedChannel(), 19);
    for (int n : {20, 21, 40, 99}) {
        const double expected = 800.0 * std::exp(-0.1 * (n - 19));
        EXPECT_NEAR(C[n], expected, 1e-5 * expected) << n;
        EXPECT_NEAR(F[n], 3.0 + 0.5 * expected, 1e-5 * expected) << n;
    }
    EXPECT_EQ(F[19], 0.0f);
    EXPECT_EQ(F[100], 0.0f);
}

TEST_F(ModelFixture, ImpulseResponseGivesTheTrapezoidalExponential)
{
    // A spike of 2 counts at channel 100: trapezoidal convolution gives 1 at
    // the spike and 2 e^(-r (n - 100)) after it; shifted by 1 channel it
    // comes one channel earlier; by half a channel the spike is split.
    struct Case {
        float shift;
        int firstNonZero;
        std::vector<double> values; // from firstNonZero on, e = exp(-rate)
    };
    const double e = std::exp(-0.2);
    const Case cases[] = {
        {0.0f, 100, {1.0, 2.0 * e, 2.0 * e * e}},
        {1.0f, 99, {1.0, 2.0 * e, 2.0 * e * e}},
        {0.5f, 99, {0.5, e + 0.5, e + e * e, (e + e * e) * e}},
        {-1.0f, 101, {1.0, 2.0 * e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        std::fill(P.begin(), P.end(), 0.0f);
        std::fill(C.begin(), C.end(), 0.0f);
        P[100] = 2.0f;
        reconvolution(80, 200, 1, 90, 150);
        DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        ModelParameters m;
        m.B[0] = 1.0f;
        m.rate[0] = 0.2f;
        m.shift = c.shift;
        model.evaluate(m, curves(false));
        EXPECT_EQ(C[c.firstNonZero - 1], 0.0f);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(C[c.firstNonZero + int(i)], c.values[i], 1e-6) << i;
    }
}

TEST_F(ModelFixture, ResponseBackgroundIsSubtractedAndClippedAtZero)
{
    for (int n = 0; n < kChannels; ++n)
        P[n] = 5.0f;
    P[100] = 7.0f;
    P[101] = 3.0f; // below the background: counts as 0
    reconvolution(80, 200, 1, 90, 150);
    ctrl.pbkgnd = 5.0f;
    DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
    ModelParameters m;
    m.B[0] = 1.0f;
    m.rate[0] = 0.2f;
    model.evaluate(m, curves(false));
    EXPECT_FLOAT_EQ(C[100], 1.0f);
    EXPECT_FLOAT_EQ(C[101], 2.0f * std::exp(-0.2f));
}

TEST_F(ModelFixture, DerivativesMatchFiniteDifferences)
{
    // Two exponentials on a Gaussian response, amplitudes near 1 and far
    // from it, the response's map starting in its flat foot or on its rise
    // (where the recursion's seed depends on the shift), shifts of either
    // sign. Within one whole channel the model is linear in the fraction,
    // so central differences that stay inside it are exact up to rounding.
    struct Case {
        float amplitude;
        int pFirst;
        float shift;
    };
    const Case cases[] = {
        {0.8f, 100, 0.3f},  {0.8f, 142, 0.3f},   {40.0f, 142, 0.3f},
        {40.0f, 145, -1.6f}, {0.02f, 140, 2.4f}, {25.0f, 100, -1.6f},
    };
    for (int n = 0; n < kChannels; ++n) {
        const double z = (n - 150.0) / 5.0;
        P[n] = float(1000.0 * std::exp(-z * z / 2.0));
    }
    std::vector<float> C2(kChannels, 0.0f), D2(kChannels, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "B " << c.amplitude << ", response from " << c.pFirst
                                        << ", shift " << c.shift);
        for (auto* v : {&C, &D, &S, &C2, &D2})
            std::fill(v->begin(), v->end(), 0.0f);
        reconvolution(c.pFirst, 300, 2, 120, 400);
        DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        ModelParameters m;
        m.B[0] = c.amplitude;
        m.B[1] = 0.3f * c.amplitude;
        m.rate[0] = 0.05f;
        m.rate[1] = 0.2f;
        m.shift = c.shift;
        ModelCurves withDerivatives = curves(true);
        withDerivatives.component[1] = C2.data();
        withDerivatives.rateDerivative[1] = D2.data();
        model.evaluate(m, withDerivatives);
        const std::vector<float> rateDerivative = D, shiftDerivative = S;

        auto modelAt = [&](float rate, float shift) {
            ModelParameters q = m;
            q.rate[0] = rate;
            q.shift = shift;
            ModelCurves plain = curves(false);
            plain.component[1] = C2.data();
            model.evaluate(q, plain);
            return std::vector<double>(F.begin(), F.end());
        };
        const float hr = 2e-4f, hs = 0.05f;
        const auto rUp = modelAt(m.rate[0] + hr, m.shift), rDown = modelAt(m.rate[0] - hr, m.shift);
        const auto sUp = modelAt(m.rate[0], m.shift + hs), sDown = modelAt(m.rate[0], m.shift - hs);
        double largest = 0.0;
        for (int n = ctrl.lo; n <= ctrl.hi; ++n)
            largest = std::max(largest, std::fabs(sUp[n] - sDown[n]) / (2.0 * hs));
        ASSERT_GT(largest, 0.0);
        for (int n : {121, 125, 140, 150, 160, 200, 300, 400}) {
            SCOPED_TRACE(n);
            const double byRate = (rUp[n] - rDown[n]) / (2.0 * hr);
            EXPECT_NEAR(rateDerivative[n], byRate,
                        2e-3 * std::fabs(byRate) + 0.05 * std::fabs(c.amplitude));
            const double byShift = (sUp[n] - sDown[n]) / (2.0 * hs);
            EXPECT_NEAR(shiftDerivative[n], byShift, 1e-3 * largest);
        }
    }
}

TEST_F(ModelFixture, ResponseCountsAsZeroOutsideItsMap)
{
    // A response map ending before the fit range leaves a pure exponential
    // tail behind it, whatever the array holds beyond the map; a map
    // starting after the first channel the shifted response is read from
    // adds nothing before it.
    for (int n = 0; n < kChannels; ++n)
        P[n] = 7.0f; // beyond the maps: not part of the response
    for (int n = 100; n <= 104; ++n)
        P[n] = 100.0f;
    reconvolution(100, 104, 1, 90, 200);
    const double e = std::exp(-0.1);
    for (float shift : {0.0f, -3.0f, 2.0f}) {
        SCOPED_TRACE(shift);
        DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        ModelParameters m;
        m.B[0] = 1.0f;
        m.rate[0] = 0.1f;
        m.shift = shift;
        model.evaluate(m, curves(false));
        // The response shifted by a whole number of channels: 100 counts on
        // the channels 100 - shift .. 104 - shift, 0 elsewhere; trapezoidal
        // convolution from the map's first channel on.
        auto response = [&](int n) {
            const int i = n + int(shift);
            return (i >= 100 && i <= 104) ? 100.0 : 0.0;
        };
        double c = response(100);
        for (int n = 101; n <= 200; ++n) {
            c = (response(n - 1) / 2.0 + c) * e + response(n) / 2.0;
            EXPECT_NEAR(C[n], c, 1e-4 * std::max(c, 1.0)) << n;
        }
    }
}

} // namespace
