#include "platform/Exceptions.h"

#include <cfenv>
#include <cmath>

namespace vexa {

EZeroDivide::EZeroDivide() : EMathError("Floating point division by zero") {}
EOverflow::EOverflow() : EMathError("Floating point overflow") {}
EInvalidOp::EInvalidOp() : EMathError("Invalid floating point operation") {}

// Over a zero divisor, a zero or NaN dividend is an invalid operation (as
// the processor reports 0/0), any other a division by zero.
template <typename T>
static T divideChecked(T a, T b)
{
    if (b == T(0)) {
        if (a == T(0) || std::isnan(a))
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return a / b;
}

double checkedDivide(double a, double b)
{
    return divideChecked(a, b);
}

float checkedDivide(float a, float b)
{
    return divideChecked(a, b);
}

FpGuard::FpGuard()
{
    std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
}

bool FpGuard::raised() const
{
    return std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0;
}

void FpGuard::check()
{
    const int flags = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    if (flags & FE_DIVBYZERO)
        throw EZeroDivide();
    if (flags & FE_OVERFLOW)
        throw EOverflow();
    if (flags & FE_INVALID)
        throw EInvalidOp();
}

} // namespace vexa
