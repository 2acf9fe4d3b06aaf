#include "fitlib/MathRule.h"

#include <cmath>

namespace vexa::fit {

namespace {
// Arguments beyond which exp leaves the normal doubles. Tested before the
// call so that the C library never raises the overflow or underflow flag.
const double kExpMaxArg = std::log(kOverflowResult);
const double kExpMinArg = std::log(kUnderflowResult);
} // namespace

double mathExp(double x)
{
    if (std::isinf(x))
        return std::exp(x);
    if (x > kExpMaxArg)
        return kOverflowResult;
    if (x < kExpMinArg)
        return kUnderflowResult;
    return std::exp(x);
}

double mathSqrt(double x)
{
    return x < 0.0 ? std::sqrt(-x) : std::sqrt(x);
}

double mathLog10(double x)
{
    return x <= 0.0 ? 1.0 : std::log10(x);
}

} // namespace vexa::fit
