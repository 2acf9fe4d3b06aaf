#pragma once
// A level-2 model's parameters and curves, addressed by letter: the
// parameter sets "C" (values), "U" (standard deviations of the fitted
// values, read only) and "P" (values to simulate data with), and the curves
// "X" (x axis), "D" (data), "I" (instrument response), "M" (model), "S"
// (weights) and "R" (weighted residuals), each of 10000 channels. Letters
// are taken in either case; any other letter reads 0.0 and is not written,
// and so is an index outside the set or the curve.

#include "analysis/Level2Utilities.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexa {

using L2Parameters = std::array<double, kL2MaxParameters>;

class tModel {
public:
    static constexpr int32_t kCurveBytes = kL2CurveChannels * int32_t(sizeof(float));

    explicit tModel(std::string name = {});
    virtual ~tModel();
    tModel(const tModel&) = delete;
    tModel& operator=(const tModel&) = delete;

    // Stores the point count, then allocates the curves.
    virtual void SetPointCount(int32_t n);
    // Six cleared curves of 10000 channels, in place of those held before.
    virtual void AllocateCurves();
    virtual void FreeCurves();
    virtual void SetValue(char letter, int32_t index, double value);
    virtual double GetValue(char letter, int32_t index) const;

    // X[i] := xFirst + (xLast - xFirst) / (point count - 1) i for every point.
    void SetXAxis(double xFirst, double xLast);

    const std::string& Name() const { return name_; }
    int32_t ParameterCount() const { return parameterCount_; }
    int32_t PointCount() const { return pointCount_; }
    double XFirst() const { return xFirst_; }
    double XLast() const { return xLast_; }

    // The curves (empty until allocated).
    std::span<float> X() { return x_; }
    std::span<float> D() { return d_; }
    std::span<float> I() { return i_; }
    std::span<float> M() { return m_; }
    std::span<float> S() { return s_; }
    std::span<float> R() { return r_; }

protected:
    void SetName(std::string name) { name_ = std::move(name); }
    void SetParameterCount(int32_t n) { parameterCount_ = n; }
    // The curve or parameter set of a letter, nullptr for none.
    std::vector<float>* CurveOf(char letter);
    const std::vector<float>* CurveOf(char letter) const;

    L2Parameters C_{}; // parameter values
    L2Parameters U_{}; // their standard deviations after a fit
    L2Parameters P_{}; // parameters to simulate data with

private:
    std::string name_;
    int32_t parameterCount_ = -1;
    int32_t pointCount_ = -1;
    double xFirst_ = 0;
    double xLast_ = 0;
    std::vector<float> x_, d_, i_, m_, s_, r_;
};

} // namespace vexa
