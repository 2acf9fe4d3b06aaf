#include "Exceptions.h"

#include <cfenv>

namespace vexa {

EZeroDivide::EZeroDivide() : EMathError("Floating point division by zero") {}
EOverflow::EOverflow() : EMathError("Floating point overflow") {}
EInvalidOp::EInvalidOp() : EMathError("Invalid floating point operation") {}

double checkedDivide(double a, double b)
{
    if (b == 0.0)
        throw EZeroDivide();
    return a / b;
}

float checkedDivide(float a, float b)
{
    if (b == 0.0f)
        throw EZeroDivide();
    return a / b;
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
