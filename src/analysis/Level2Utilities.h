#pragma once
// Helpers of the level-2 fitting engine: the derivative curves of a fit,
// the inversion of its normal matrix, the peak and background of a curve,
// and the shift of a curve by a fraction of a channel. No widgets: the
// messages reach the operator through the UI service.

#include "fitlib/ScaledSolve.h"
#include "platform/Exceptions.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vexa {

// At most this many parameters in a level-2 model.
inline constexpr int32_t kL2MaxParameters = 10;
// Channels of every level-2 curve.
inline constexpr int32_t kL2CurveChannels = 10000;

// The normal matrix has no inverse ("Cannot invert singlar matrix").
class ESingularMatrix : public Exception {
public:
    using Exception::Exception;
};

// An order or count outside what the engine can hold.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// One derivative curve per parameter, empty for a parameter without one.
using DerivativeCurves = std::array<std::vector<float>, kL2MaxParameters>;
using L2Flags = std::array<bool, kL2MaxParameters>;
using L2Matrix = double[kL2MaxParameters][kL2MaxParameters];

static_assert(kL2MaxParameters == fit::kMaxParams);

// A cleared curve of pointCount values for each flagged one of the first
// seriesCount series. seriesCount outside 1..10, pointCount outside
// 1..10000 or no memory: the reason is shown ("Error initialising arrays"),
// nothing stays allocated and the result is -1; 0 on success.
int32_t InitDYDA(int32_t seriesCount, int32_t pointCount, const L2Flags& flags, DerivativeCurves& curves);
void FreeDYDA(DerivativeCurves& curves);

// Inverts the leading order x order block of m in place (LU decomposition
// with implicit scaled partial pivoting; a zero pivot counts as 1e-20).
// Returns 0; 1 after showing "Cannot invert singlar matrix" ("Error
// inverting matrix") when a row is all zeros, m then unusable. An order
// above 10 raises ERangeError.
int32_t InvertMatrix(L2Matrix& m, int32_t order);

// The first channel of the largest value in first..last.
int32_t PeakIndex(std::span<const float> curve, int32_t first, int32_t last);

// The level before a response's rise in first..last: the mean of the
// channels from first to where the rise starts (0.0 when it starts at or
// before first + 1).
double EstimateBackground(std::span<const float> curve, int32_t first, int32_t last);

// Moves the curve's channels first..last by x channels in place, joining
// neighbouring channels linearly: the whole part is floor(x) for x >= 0 and
// ceil(x) below, so the fraction always lies between two measured channels
// and never extrapolates. First the pad channels after last take the value
// of channel last, and channel 1 that of channel 2; values read past last
// are that value. Channels the shift leaves behind keep their values.
// Channels beyond the curve are neither read nor written.
template <typename T>
void ShiftCurve(int32_t first, int32_t last, int32_t pad, double x, std::span<T> curve);

// The derivative of the shifted curve by the shift, as the difference of
// the curve shifted by `shift` and by `previous` (1e-5 apart at least) over
// first..last. The curve is left shifted by `shift`, which becomes
// `previous`.
template <typename T>
void ShiftDerivative(int32_t first, int32_t last, int32_t pad, double& previous, double shift,
                     std::span<T> derivative, std::span<T> curve);

} // namespace vexa
