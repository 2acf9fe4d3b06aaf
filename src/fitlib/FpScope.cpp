/*
 * Saves and clears the floating-point flags, then restores them with new faults added.
 */
#include "fitlib/FpScope.h"

namespace vexa::fit {

FpScope::FpScope()
{
    std::fegetexceptflag(&caller_, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
}

FpScope::~FpScope()
{
    // Read first, because the restore overwrites these flags.
    const int faults = std::fetestexcept(kFaultFlags);
    std::fesetexceptflag(&caller_, FE_ALL_EXCEPT);
    if (faults != 0)
        std::feraiseexcept(faults);
}

} // namespace vexa::fit
