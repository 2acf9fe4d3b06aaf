/*
 * Turns real values into 32-bit step counts, testing the range on the rounded double before
 * converting it.
 */
#include "hardware/StepRounding.h"

#include "platform/Exceptions.h"

#include <cmath>

namespace vexa {

int32_t roundToInt32(double v)
{
    if (std::isnan(v))
        throw EInvalidOp();
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw EOverflow();
    return static_cast<int32_t>(r);
}

int32_t roundedQuotient(double numerator, double divisor)
{
    return roundToInt32(checkedDivide(numerator, divisor));
}

double snapToResolution(double value, double resolution)
{
    if (resolution == 0.0)
        return value;
    // At resolution 0.5, 1.3 is 2.6 steps, rounded to 3, giving 1.5. The negated test also returns
    // a NaN unchanged.
    const double steps = std::nearbyint(value / resolution);
    if (!(steps >= -2147483648.0 && steps <= 2147483647.0))
        return value;
    return resolution * steps;
}

} // namespace vexa
