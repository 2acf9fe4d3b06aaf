#pragma once
// The library's rule for errors of the mathematical functions: an error
// inside exp, sqrt or log10 gives a fixed value and the calculation goes on,
// without raising a floating-point status flag. Everything else (NaN in,
// NaN out) is the C library's own result.

namespace vexa::fit {

// Largest finite double, the result of an overflowing function.
inline constexpr double kOverflowResult = 1.7976931348623157e308;
// Smallest normal double, the result of an underflowing function.
inline constexpr double kUnderflowResult = 2.2250738585072014e-308;

// exp(x); overflow gives kOverflowResult, a result below the smallest
// normal double gives kUnderflowResult (exp(-inf) stays 0).
double mathExp(double x);

// sqrt(x); a negative x gives sqrt(-x).
double mathSqrt(double x);

// log10(x); 0 (singularity) and negative x (domain error) give 1.0.
double mathLog10(double x);

} // namespace vexa::fit
