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

// A card measures a continuous response convolved with the decay, then
// binned. For a Gaussian response (centre mu, width sigma, unit area) the
// binned response at channel m and the binned convolution with exp(-t /
// tau) at channel n, read shifted by x (the model's response at n is the
// response at n + x), in closed form.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double binnedGaussian(int m, double mu, double sigma)
{
    return normalCdf((m + 0.5 - mu) / sigma) - normalCdf((m - 0.5 - mu) / sigma);
}

// The Gaussian convolved with exp(-t / tau), integrated from -infinity to t.
double convolvedIntegral(double t, double mu, double sigma, double tau)
{
    const double z = (t - mu) / sigma;
    return tau * (normalCdf(z) - std::exp(-(t - mu) / tau + sigma * sigma / (2.0 * tau * tau))
                                       * normalCdf(z - sigma / tau));
}

double binnedConvolution(int n, double x, double mu, double sigma, double tau)
{
    return convolvedIntegral(n + x + 0.5, mu, sigma, tau) - convolvedIntegral(n + x - 0.5, mu, sigma, tau);
}

TEST_F(ModelFixture, ConvolutionIsTheBinnedConvolutionOfTheResponse)
{
    // Lifetimes from half a channel to 50, shifts whole and fractional of
    // either sign, two response widths. A whole shift reads the response's
    // own channels; a fractional one reads the cubic between them, which
    // follows the Gaussian to its fourth order.
    struct Case {
        double sigma;
        float shift;
        double within; // of the peak
    };
    const Case cases[] = {
        {4.35, 0.0f, 3e-5}, {4.35, 2.0f, 3e-5},  {4.35, -3.0f, 3e-5}, {4.35, 0.5f, 3e-4},
        {4.35, 0.3f, 3e-4}, {4.35, -1.7f, 3e-4}, {6.0, 0.0f, 1e-5},   {6.0, -2.25f, 1e-4},
    };
    const double taus[] = {0.5, 0.8, 2.0, 5.0, 12.0, 41.0, 50.0};
    const double mu = 150.0;
    for (const Case& c : cases) {
        for (int n = 0; n < kChannels; ++n)
            P[n] = n >= 90 && n <= 210 ? float(1000.0 * binnedGaussian(n, mu, c.sigma)) : 0.0f;
        reconvolution(90, 210, 1, 100, 500);
        DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        for (double tau : taus) {
            SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << ", shift " << c.shift
                                            << ", tau " << tau);
            ModelParameters m;
            m.B[0] = 1.0f;
            m.rate[0] = float(1.0 / tau);
            m.shift = c.shift;
            model.evaluate(m, curves(false));
            // The lifetime the model sees is that of its float rate.
            const double modelTau = 1.0 / double(m.rate[0]);
            double peak = 0.0;
            for (int n = 100; n <= 500; ++n)
                peak = std::max(peak, 1000.0 * binnedConvolution(n, c.shift, mu, c.sigma, modelTau));
            for (int n = 100; n <= 500; ++n) {
                const double expected = 1000.0 * binnedConvolution(n, c.shift, mu, c.sigma, modelTau);
                ASSERT_NEAR(C[n], expected, c.within * peak) << n;
            }
        }
    }
}

TEST_F(ModelFixture, ResponseBackgroundIsSubtractedAndClippedAtZero)
{
    // A response on a background of 5 counts, one channel below it: the
    // model is that of the response less 5, that channel 0.
    std::vector<float> corrected(kChannels, 0.0f);
    for (int n = 0; n < kChannels; ++n) {
        corrected[n] = n >= 80 && n <= 200 ? float(1000.0 * binnedGaussian(n, 120.0, 4.0)) : 0.0f;
        P[n] = corrected[n] + 5.0f;
    }
    P[110] = 3.0f;
    corrected[110] = 0.0f;
    reconvolution(80, 200, 1, 90, 150);
    ModelParameters m;
    m.B[0] = 1.0f;
    m.rate[0] = 0.2f;
    m.shift = 0.4f;
    ctrl.pbkgnd = 5.0f;
    DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
    model.evaluate(m, curves(false));
    const std::vector<float> fromCounts = C;
    ctrl.pbkgnd = 0.0f;
    DecayModel plain(corrected.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
    plain.evaluate(m, curves(false));
    // Equal but for the rounding of the counts on their background.
    for (int n = 90; n <= 150; ++n)
        EXPECT_NEAR(fromCounts[n], C[n], 1e-5 * 1000.0) << n;
    EXPECT_GT(C[115], 1.0f);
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
    std::vector<float> alone(kChannels, 0.0f);
    for (int n = 0; n < kChannels; ++n)
        P[n] = 7.0f; // beyond the maps: not part of the response
    for (int n = 100; n <= 110; ++n) {
        alone[n] = float(1000.0 * binnedGaussian(n, 105.0, 2.0));
        P[n] = alone[n];
    }
    reconvolution(100, 110, 1, 90, 200);
    const float rate = 0.1f;
    const double e = std::exp(-double(rate));
    for (float shift : {0.0f, -3.0f, 2.0f, 1.5f, -0.25f}) {
        SCOPED_TRACE(shift);
        ModelParameters m;
        m.B[0] = 1.0f;
        m.rate[0] = rate;
        m.shift = shift;
        std::fill(C.begin(), C.end(), 0.0f);
        DecayModel model(P.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        model.evaluate(m, curves(false));
        const std::vector<float> fromArray = C;
        std::fill(C.begin(), C.end(), 0.0f);
        DecayModel reference(alone.data(), pIdm, Y.data(), yIdm, ctrl, scratch.data());
        reference.evaluate(m, curves(false));
        for (int n = 101; n <= 200; ++n)
            ASSERT_EQ(fromArray[n], C[n]) << n;
        // The model reads the response at n + shift: nothing before the
        // map's first channel less the shift (and the cubic's reach), and
        // past its last channel plus the correction's reach an exponential.
        const int lastRead = 110 - int(std::floor(shift)) + 4;
        for (int n = 101; n < 100 - int(std::ceil(shift)) - 2; ++n)
            EXPECT_EQ(C[n], 0.0f) << n;
        for (int n = lastRead; n < 200; ++n)
            EXPECT_NEAR(C[n + 1], C[n] * e, 1e-5 * C[n]) << n;
        EXPECT_GT(C[lastRead], 100.0f);
    }
}

} // namespace
