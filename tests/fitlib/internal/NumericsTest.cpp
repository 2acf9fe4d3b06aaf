// The maths-error rule, the linear solve, the shift split and the sums of
// products.

#include "fitlib/FitDecayModel.h"
#include "fitlib/MathRule.h"
#include "fitlib/ProductSums.h"
#include "fitlib/ScaledSolve.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vexa::fit;

namespace {

TEST(MathRule, ErrorsGiveFixedValuesWithoutRaisingFlags)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_NEAR(mathExp(1000.0) / 1.797693e308, 1.0, 1e-6);
    EXPECT_NEAR(mathExp(-1000.0) / 2.225074e-308, 1.0, 1e-6);
    EXPECT_EQ(mathExp(-1000.0), DBL_MIN);
    EXPECT_EQ(mathExp(710.0), DBL_MAX);
    EXPECT_EQ(mathSqrt(-6.25), 2.5);
    EXPECT_EQ(mathLog10(0.0), 1.0);
    EXPECT_EQ(mathLog10(-100.0), 1.0);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO));
}

TEST(MathRule, OrdinaryArgumentsGiveTheLibraryResult)
{
    for (double x : {-700.0, -1.0, 0.0, 0.5, 700.0})
        EXPECT_EQ(mathExp(x), std::exp(x)) << x;
    EXPECT_EQ(mathExp(-INFINITY), 0.0);
    EXPECT_EQ(mathSqrt(6.25), 2.5);
    EXPECT_EQ(mathLog10(1000.0), 3.0);
    EXPECT_TRUE(std::isnan(mathExp(NAN)));
}

TEST(LinearSolve, InvertsAMatrixThatNeedsPivoting)
{
    // Zero leading pivot; inverse worked out by hand.
    DoubleMatrix m = {};
    m[0][1] = 1.0;
    m[1][0] = 2.0;
    m[2][2] = 4.0;
    m[0][2] = 1.0;
    invertMatrix(m, 3);
    const double expected[3][3] = {{0.0, 0.5, 0.0}, {1.0, 0.0, -0.25}, {0.0, 0.0, 0.25}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], expected[i][j], 1e-15) << i << "," << j;
}

TEST(LinearSolve, ScaledStepSolvesTheNormalEquationsAndGivesDeviations)
{
    // alpha = [[4, 2], [2, 3]], beta = [2, 5]: alpha^-1 = [[3, -2], [-2, 4]] / 8,
    // so da = [-4, 16] / 8 and sigma = sqrt of the inverse's diagonal.
    NormalMatrix alpha = {};
    alpha[0][0] = 4.0f;
    alpha[0][1] = alpha[1][0] = 2.0f;
    alpha[1][1] = 3.0f;
    const float beta[2] = {2.0f, 5.0f};
    float da[2], sigma[2];
    scaledSolve(alpha, beta, 2, 0.0, da, sigma);
    EXPECT_FLOAT_EQ(da[0], -0.5f);
    EXPECT_FLOAT_EQ(da[1], 2.0f);
    EXPECT_FLOAT_EQ(sigma[0], std::sqrt(3.0f / 8.0f));
    EXPECT_FLOAT_EQ(sigma[1], std::sqrt(0.5f));

    // The Marquardt factor raises the scaled diagonal: with lambda = 1 the
    // scaled matrix is [[2, r], [r, 2]], r = 2 / sqrt(12).
    scaledSolve(alpha, beta, 2, 1.0, da);
    const double r = 2.0 / std::sqrt(12.0);
    const double det = 4.0 - r * r;
    const double b0 = 2.0 / 2.0, b1 = 5.0 / std::sqrt(3.0);
    EXPECT_NEAR(da[0], (2.0 * b0 - r * b1) / det / 2.0, 1e-6);
    EXPECT_NEAR(da[1], (2.0 * b1 - r * b0) / det / std::sqrt(3.0), 1e-6);
}

TEST(ShiftSplit, WholePartBelowAndFractionUpToOne)
{
    struct Case {
        float shift;
        int whole;
        float fraction;
    };
    const Case cases[] = {{-2.0f, -3, 1.0f}, {-2.5f, -3, 0.5f}, {2.5f, 2, 0.5f},
                          {0.0f, 0, 0.0f},   {3.0f, 3, 0.0f},   {-0.25f, -1, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const ShiftSplit s = splitShift(c.shift);
        EXPECT_EQ(s.whole, c.whole);
        EXPECT_FLOAT_EQ(s.fraction, c.fraction);
    }
}

TEST(ProductSums, EveryChannelOfTheRangeCountsOnce)
{
    // Small integers: every product and every partial sum is exact in
    // floats, so any channel missed, counted twice or taken from outside
    // lo..hi shows as a wrong integer. Ranges of every length modulo 8, at
    // offsets, and counts that leave sums over after the pairs.
    struct Case {
        int lo;
        int hi;
        int count;
    };
    const Case cases[] = {{0, 0, 1}, {3, 9, 2},      {5, 12, 3},      {0, 15, 4},
                          {1, 17, 5}, {100, 4095, 7}, {7, 4094, 20}, {4090, 4095, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lo " + std::to_string(c.lo) + ", hi " + std::to_string(c.hi) + ", "
                     + std::to_string(c.count) + " sums");
        std::mt19937 generator(unsigned(c.lo * 7919 + c.hi));
        std::uniform_int_distribution<int> value(-8, 8);
        std::vector<std::vector<float>> a(c.count), b(c.count);
        std::vector<float> sums(c.count, -1.0f);
        std::vector<ProductSum> products;
        for (int i = 0; i < c.count; ++i) {
            // Outside lo..hi a value no sum may take in.
            a[i].assign(kChannels, 1.0e6f);
            b[i].assign(kChannels, 1.0e6f);
            for (int n = c.lo; n <= c.hi; ++n) {
                a[i][n] = float(value(generator));
                b[i][n] = float(value(generator));
            }
            products.push_back({a[i].data(), b[i].data(), &sums[i]});
        }
        sumProducts(products.data(), c.count, c.lo, c.hi);
        for (int i = 0; i < c.count; ++i) {
            long exact = 0;
            for (int n = c.lo; n <= c.hi; ++n)
                exact += long(a[i][n]) * long(b[i][n]);
            EXPECT_EQ(sums[i], float(exact)) << "sum " << i;
        }
    }
}

TEST(ProductSums, SumsOfFractionsAreTheTotalToFloatPrecision)
{
    // Curves like those of a fit (a decaying weighted derivative against a
    // model curve), compared with the sum in long double: within a few
    // roundings of the total of the magnitudes.
    for (const int hi : {4095, 1000, 37}) {
        SCOPED_TRACE("hi " + std::to_string(hi));
        const int lo = 3;
        std::vector<float> a(kChannels), b(kChannels);
        long double exact = 0.0L, magnitude = 0.0L;
        for (int n = lo; n <= hi; ++n) {
            a[n] = float(std::exp(-n / 300.0) / (1.0 + n));
            b[n] = float(1000.0 * std::sin(n / 13.0));
            exact += (long double)a[n] * b[n];
            magnitude += std::fabs((long double)a[n] * b[n]);
        }
        float sum = 0.0f;
        const ProductSum product{a.data(), b.data(), &sum};
        sumProducts(&product, 1, lo, hi);
        const double bound = ((hi - lo + 1) / 8 + 4) * double(FLT_EPSILON) * double(magnitude);
        EXPECT_NEAR(double(sum), double(exact), bound);
    }
}

} // namespace
