#pragma once
// Rounding of positions to controller steps: to the nearest integer, halves
// to the even neighbour, within 32 bits.

#include <cstdint>

namespace vexa {

// v rounded to the nearest int32, halves to even. Raises EInvalidOp for a
// NaN and EOverflow for a value outside the int32 range (an infinity
// included), where a plain conversion would be undefined.
int32_t roundToInt32(double v);

// numerator / divisor rounded as above; EZeroDivide when divisor is 0.
int32_t roundedQuotient(double numerator, double divisor);

// A typed value snapped to a whole number of resolution steps. Unchanged
// when resolution is 0 or the step count leaves 32 bits: such a value lies
// beyond every device range, and the range check that follows refuses it.
double snapToResolution(double value, double resolution);

} // namespace vexa
