// The level-2 engine without a concrete model: the curve shift and its
// derivative, the matrix inversion, the derivative curves, peak and
// background, the letters of a model, the weights, and the rules of the
// minimiser (iteration limit, worse steps, shift search) driven by a small
// model whose chi-square follows a script.
#include "ScriptedUi.h"

#include "analysis/Level2MLModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace vexa;
using namespace vexa::test;

namespace {

std::vector<double> squares(int n)
{
    std::vector<double> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[size_t(i)] = double(i) * i;
    return c;
}

TEST(ShiftCurve, MovesByTheWholePartAndInterpolatesTheFraction)
{
    // A curve i^2 over channels 10..40 with a pad of 5: channel j takes the
    // value at j - x, joined linearly between the two channels around it.
    struct Case {
        double x;
        int whole; // channels moved
        double f;  // fraction, between the channel below and above j - x
    };
    const Case cases[] = {{2.5, 2, 0.5}, {3.5, 3, 0.5}, {0.25, 0, 0.25}, {-2.5, -2, -0.5}, {-0.75, 0, -0.75}, {4.0, 4, 0}};
    const int first = 10, last = 40, pad = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE("x = " + std::to_string(c.x));
        const std::vector<double> before = squares(60);
        std::vector<double> curve = before;
        ShiftCurve(first, last, pad, c.x, std::span<double>(curve));
        const double tail = before[last];
        auto original = [&](int k) { return k > last ? tail : before[size_t(k)]; };
        for (int j = first; j <= last; ++j) {
            const int from = j - c.whole;
            double want;
            if (c.x >= 0) {
                if (j < first + c.whole) {
                    EXPECT_EQ(curve[size_t(j)], before[size_t(j)]) << "left behind at " << j;
                    continue;
                }
                // Never beyond the channels around j - x: interpolation only.
                want = (1 - c.f) * original(from) + c.f * original(from - 1);
                if (j == first + c.whole && c.whole > 0)
                    want = (1 - c.f) * original(from) + c.f * before[size_t(j - 1)];
            } else {
                want = (1 + c.f) * original(from) - c.f * original(from + 1);
            }
            EXPECT_DOUBLE_EQ(curve[size_t(j)], want) << "channel " << j;
        }
        for (int j = last + 1; j <= last + pad; ++j)
            EXPECT_EQ(curve[size_t(j)], tail) << "pad " << j;
        EXPECT_EQ(curve[size_t(last + pad + 1)], before[size_t(last + pad + 1)]);
        EXPECT_EQ(curve[1], before[2]);
    }
}

TEST(ShiftCurve, StaysInsideTheCurve)
{
    // A range and pad at the curve's end and a shift past the pad.
    std::vector<float> curve(20, 1.0f);
    curve[19] = 7;
    ShiftCurve(5, 19, 10, -12.5, std::span<float>(curve));
    for (int j = 5; j <= 19; ++j)
        EXPECT_FLOAT_EQ(curve[size_t(j)], j + 12 >= 19 ? 7.0f : j + 13 >= 19 ? 4.0f : 1.0f) << j;
}

TEST(ShiftDerivative, IsTheSlopeOfTheInterpolatedCurve)
{
    const int first = 10, last = 40, pad = 5;
    for (double previous : {1.2, 1.3, 1.30000001}) {
        SCOPED_TRACE("previous " + std::to_string(previous));
        const std::vector<double> before = squares(60);
        std::vector<double> curve = before, derivative(60, 0.0);
        double s0 = previous;
        ShiftDerivative(first, last, pad, s0, 1.3, std::span<double>(derivative), std::span<double>(curve));
        EXPECT_EQ(s0, 1.3);
        std::vector<double> shifted = before;
        ShiftCurve(first, last, pad, 1.3, std::span<double>(shifted));
        for (int j = first + 2; j <= last; ++j) {
            EXPECT_DOUBLE_EQ(curve[size_t(j)], shifted[size_t(j)]);
            // Within one channel the interpolated curve is a straight line.
            EXPECT_NEAR(derivative[size_t(j)], before[size_t(j - 2)] - before[size_t(j - 1)], 1e-6) << j;
        }
    }
}

TEST(InvertMatrix, InvertsWithPivotingAndReportsASingularMatrix)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> uniform(-1, 1);
    L2Matrix m = {}, a = {};
    const int n = 6;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[i][j] = m[i][j] = uniform(generator) + (i == (j + 1) % n ? 3 : 0); // zero-ish diagonal: needs pivoting
    a[0][0] = m[0][0] = 0;
    ASSERT_EQ(InvertMatrix(m, n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += a[i][k] * m[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    EXPECT_TRUE(ui.messages().empty());

    L2Matrix singular = {{1, 2}, {0, 0}};
    EXPECT_EQ(InvertMatrix(singular, 2), 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot invert singlar matrix");
    EXPECT_EQ(ui.messages()[0].caption, "Error inverting matrix");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);

    L2Matrix any = {};
    try {
        InvertMatrix(any, 11);
        ADD_FAILURE() << "order 11 inverted";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Matrix is too large - cannot invert matrix of order 11");
    }
}

TEST(InitDYDA, AllocatesFlaggedCurvesAndRefusesCountsOutOfRange)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    L2Flags flags{};
    flags[1] = flags[3] = true;
    DerivativeCurves curves;
    ASSERT_EQ(InitDYDA(4, 300, flags, curves), 0);
    EXPECT_TRUE(curves[0].empty());
    EXPECT_EQ(curves[1], std::vector<float>(300, 0.0f));
    EXPECT_EQ(curves[3].size(), 300u);
    FreeDYDA(curves);
    EXPECT_TRUE(curves[1].empty());

    const struct {
        int series, points;
        const char* text;
    } refused[] = {{11, 100, "NmSeries out of range in procedure InitDYDA: value 11"},
                   {0, 100, "NmSeries out of range in procedure InitDYDA: value 0"},
                   {3, 0, "NmPoints out of range in procedure InitDYDA: value 0"},
                   {3, 10001, "NmPoints out of range in procedure InitDYDA: value 10001"}};
    for (const auto& r : refused) {
        ui.clear();
        EXPECT_EQ(InitDYDA(r.series, r.points, flags, curves), -1);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, r.text);
        EXPECT_EQ(ui.messages()[0].caption, "Error initialising arrays");
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
    }
}

TEST(PeakAndBackground, FindTheFirstPeakAndTheLevelBeforeTheRise)
{
    std::vector<float> c(100, 0.0f);
    for (int i = 0; i < 100; ++i)
        c[size_t(i)] = 20.0f + (i % 2 ? 1.0f : -1.0f) + 1000.0f * float(std::exp(-(i - 50) * (i - 50) / 8.0));
    c[70] = c[50]; // a later equal peak
    EXPECT_EQ(PeakIndex(c, 0, 99), 50);
    EXPECT_EQ(PeakIndex(c, 51, 99), 70);
    // Baseline 19/21 alternating before the rise at about channel 45.
    const double background = EstimateBackground(c, 0, 99);
    EXPECT_NEAR(background, 20.0, 0.1);
    // A response rising from its first channel has no baseline to take.
    EXPECT_EQ(EstimateBackground(c, 48, 99), 0.0);
}

TEST(Model, ValuesByLetterInEitherCase)
{
    tModel m("Test");
    m.SetPointCount(101);
    ASSERT_EQ(m.D().size(), size_t(kL2CurveChannels));
    m.SetValue('c', 2, 4.5);
    m.SetValue('P', 9, -1);
    m.SetValue('u', 0, 3);   // not writable
    m.SetValue('Q', 0, 3);   // no such letter
    m.SetValue('C', 10, 3);  // no such parameter
    m.SetValue('d', 7, 2.5);
    m.SetValue('R', 10000, 1); // past the curve
    EXPECT_EQ(m.GetValue('C', 2), 4.5);
    EXPECT_EQ(m.GetValue('p', 9), -1);
    EXPECT_EQ(m.GetValue('U', 0), 0);
    EXPECT_EQ(m.GetValue('Q', 0), 0);
    EXPECT_EQ(m.GetValue('D', 7), 2.5);
    EXPECT_EQ(m.GetValue('C', -1), 0);
    m.SetXAxis(2, 12);
    EXPECT_FLOAT_EQ(m.X()[0], 2);
    EXPECT_FLOAT_EQ(m.X()[50], 7);
    EXPECT_FLOAT_EQ(m.X()[100], 12);
    m.FreeCurves();
    EXPECT_EQ(m.GetValue('D', 7), 0);
}

// A model of one parameter whose chi-square on each evaluation is the next
// value of a script (data 0, weights 1, model constant), so that a test
// chooses which steps are better and which worse.
class ScriptedModel : public tMLModel {
public:
    explicit ScriptedModel(std::vector<double> chiSquares, int parameters = 1)
        : tMLModel(parameters), script_(std::move(chiSquares))
    {
        Level2FitSetup s;
        s.fitFirst = 0;
        s.fitLast = kPoints - 1;
        s.dataFirst = 0;
        s.dataLast = kPoints - 1;
        s.weighting = L2Weighting::Variances;
        SetupData(s);
        std::fill(S().begin(), S().begin() + kPoints, 1.0f);
    }
    int32_t Model(std::span<float> out, const L2Parameters& p, DerivativeCurves& dyda, bool derivatives) override
    {
        const double chi = script_[std::min(calls_++, script_.size() - 1)];
        const double level = std::sqrt(chi * (kPoints - FreeCount()) / kPoints);
        std::fill(out.begin(), out.begin() + kPoints, float(level));
        if (derivatives)
            for (int32_t k = 0; k < ParameterCount(); ++k)
                if (!dyda[size_t(k)].empty())
                    std::fill(dyda[size_t(k)].begin(), dyda[size_t(k)].begin() + kPoints, zeroDerivative_ ? 0.0f : 1.0f + k);
        return 0;
    }
    size_t calls() const { return calls_; }
    bool zeroDerivative_ = false;
    static constexpr int kPoints = 101;

private:
    std::vector<double> script_;
    size_t calls_ = 0;
};

// Chi-squares from a start of 1000 that improve by 1 per call, n times.
std::vector<double> improving(int n)
{
    std::vector<double> s;
    for (int i = 0; i <= n; ++i)
        s.push_back(1000 - i);
    return s;
}

TEST(MLModelFit, ResultByTheCourseOfTheChiSquare)
{
    struct Case {
        const char* name;
        std::vector<double> script;
        int32_t result;
        int32_t iterations;
    };
    std::vector<Case> cases;
    {
        std::vector<double> s = improving(48);
        s.push_back(s.back() - 0.0005); // converges in the 49th
        cases.push_back({"converges in the 49th iteration", s, kL2Converged, 49});
    }
    {
        std::vector<double> s = improving(49);
        s.push_back(s.back() - 0.0005); // converges in the 50th
        cases.push_back({"converges in the 50th iteration", s, kL2IterationLimit, 50});
    }
    cases.push_back({"never converges", improving(60), kL2IterationLimit, 50});
    cases.push_back({"eight worse steps", {10, 20, 20, 20, 20, 20, 20, 20, 20}, kL2Stuck, 8});
    cases.push_back({"seven worse, a better, eight worse",
                     {10, 20, 20, 20, 20, 20, 20, 20, 9, 20, 20, 20, 20, 20, 20, 20, 20}, kL2Stuck, 16});
    cases.push_back({"seven worse, a better, seven worse, converged",
                     {10, 20, 20, 20, 20, 20, 20, 20, 9, 20, 20, 20, 20, 20, 20, 20, 8.9995}, kL2Converged, 16});
    // At the minimum a single-precision model moves the chi-square by
    // rounding only: that is no worse step; a real rise is.
    cases.push_back({"rounding above the minimum", {10, 9, 9 * (1 + 5e-7)}, kL2Converged, 2});
    cases.push_back({"a real rise above the minimum", {10, 9, 9 * (1 + 1e-5)}, kL2Stuck, 9});
    // A noise-free decay started at its truth: every step rounds a
    // chi-square far below what noise gives up a little. Converged there.
    cases.push_back({"worse steps far below the noise", {0.004, 0.0041}, kL2Converged, 8});
    cases.push_back({"worse steps near what noise gives", {0.8, 0.81}, kL2Stuck, 8});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel model(c.script);
        model.SetValue('C', 0, 2.0);
        EXPECT_EQ(model.Fit(), c.result);
        EXPECT_EQ(model.Iterations(), c.iterations);
    }
}

TEST(MLModelFit, StuckKeepsTheBestParametersAndChiSquare)
{
    ScriptedModel model({10, 9, 20, 20, 20, 20, 20, 20, 20, 20});
    model.SetValue('C', 0, 2.0);
    ASSERT_EQ(model.Fit(), kL2Stuck);
    // The one better step was taken: its parameter, not a worse one's.
    const double better = model.GetValue('C', 0);
    EXPECT_NE(better, 2.0);
    EXPECT_FLOAT_EQ(model.BestChiSquare(), 9.0f);
    // The same first step, converging there.
    ScriptedModel again({10, 9.9995});
    again.SetValue('C', 0, 2.0);
    ASSERT_EQ(again.Fit(), kL2Converged);
    EXPECT_DOUBLE_EQ(again.GetValue('C', 0), better);
    // The chi-square reported is that of the returned parameters.
    EXPECT_FLOAT_EQ(again.BestChiSquare(), 9.9995f);
}

TEST(MLModelFit, HeldParametersStayAndAZeroDerivativeIsSingular)
{
    ScriptedModel model({10, 9, 8.9995}, 3);
    for (int k = 0; k < 3; ++k)
        model.SetValue('C', k, 1.0 + k);
    model.FixParameter(1);
    model.FixParameter(1); // held already: nothing changes
    EXPECT_TRUE(model.IsFixed(1));
    EXPECT_EQ(model.FreeCount(), 2);
    ASSERT_EQ(model.Fit(), kL2Converged);
    EXPECT_EQ(model.GetValue('C', 1), 2.0);
    EXPECT_EQ(model.GetValue('U', 1), 0.0);
    EXPECT_GT(model.GetValue('U', 0), 0.0);
    model.FreeParameter(1);
    EXPECT_FALSE(model.IsFixed(1));
    EXPECT_EQ(model.FreeCount(), 3);

    ScriptedModel flat({10, 9, 8});
    flat.zeroDerivative_ = true;
    EXPECT_EQ(flat.Fit(), kL2Singular);
    EXPECT_EQ(flat.Iterations(), 0);
}

TEST(MLModel, SearchShiftTriesSeventyOneShiftsFromMinusFourToTen)
{
    // A broad peak in the unit model at 40, the data's at 40 + s. Each
    // shift the search can reach is found; past its ends the nearest end.
    const struct {
        double s;
        double found;
    } cases[] = {{-4.0, -4.0}, {-3.8, -3.8}, {2.4, 2.4}, {10.0, 10.0}, {-4.4, -4.0}, {10.6, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.s));
        ScriptedModel model({1});
        std::vector<float> unit(size_t(kL2CurveChannels), 0.0f);
        std::vector<double> d(size_t(kL2CurveChannels), 0.0);
        for (int i = 0; i < 100; ++i)
            d[size_t(i)] = unit[size_t(i)] = float(100 * std::exp(-(i - 40) * (i - 40) / 32.0));
        ShiftCurve(1, 90, 20, c.s, std::span<double>(d));
        std::copy(d.begin(), d.end(), model.D().begin());
        EXPECT_NEAR(model.SearchShift(1, 90, unit, 10), c.found, 1e-12);
    }
}

TEST(MLModel, WeightsByMode)
{
    struct Case {
        L2Weighting mode;
        std::vector<float> d, s;
        std::vector<float> want;
    };
    // Data range 2..6 inside the fit range 0..7 (weights 1 outside it for
    // modes 0 and 1).
    // Peak at channel 2; the scatter of channels 3..5 about their
    // neighbours' mean, over the 4 channels after the peak.
    const float w = float(4 / (std::pow((9 + 4) / 2.0 - 1, 2) + std::pow((1 + 3) / 2.0 - 4, 2) + std::pow((4 + 2) / 2.0 - 3, 2)));
    const Case cases[] = {
        {L2Weighting::Poisson, {0, 0, 4, 0, -2, 8, 1, 0}, {}, {1, 1, 0.25f, 1, 0.5f, 0.125f, 1, 1}},
        {L2Weighting::Gaussian, {0, 0, 9, 1, 4, 3, 2, 0}, {}, {1, 1, w, w, w, w, w, 1}},
        {L2Weighting::Gaussian, {0, 0, 1, 2, 3, 4, 9, 0}, {}, {1, 1, 1, 1, 1, 1, 1, 1}}, // peak on the last channel
        {L2Weighting::Variances, {5, 5, 5, 5, 5, 5, 5, 5}, {3, 3, 4, 0, 1e-21f, -2, 0.5f, 3},
         {3, 3, 0.25f, 1, 1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ScriptedModel model({1});
        Level2FitSetup s;
        s.fitFirst = 0;
        s.fitLast = 7;
        s.dataFirst = 2;
        s.dataLast = 6;
        s.weighting = c.mode;
        model.SetupData(s);
        std::copy(c.d.begin(), c.d.end(), model.D().begin());
        std::copy(c.s.begin(), c.s.end(), model.S().begin());
        model.CalcWeights();
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(model.S()[size_t(i)], c.want[size_t(i)]) << "channel " << i;
    }
}

TEST(MLModel, SimulateAddsBoundedNoiseToTheModel)
{
    ScriptedModel model({4.0});
    model.SetSeed(3);
    Level2FitSetup s;
    s.fitFirst = 0;
    s.fitLast = ScriptedModel::kPoints - 1;
    s.dataFirst = 0;
    s.dataLast = s.fitLast;
    s.weighting = L2Weighting::Variances;
    model.SetupData(s);
    std::fill(model.S().begin(), model.S().begin() + ScriptedModel::kPoints, 0.25f); // variance 0.25: sigma 0.5
    model.Simulate();
    const double level = std::sqrt(4.0 * (ScriptedModel::kPoints - 1) / ScriptedModel::kPoints);
    double sum = 0;
    for (int i = 0; i < ScriptedModel::kPoints; ++i) {
        const double noise = model.D()[size_t(i)] - level;
        EXPECT_GE(noise, -0.5 - 1e-6);
        EXPECT_LE(noise, 0.5 * 0.998 + 1e-6);
        sum += noise;
    }
    EXPECT_NEAR(sum / ScriptedModel::kPoints, 0.0, 0.1);
}

} // namespace
