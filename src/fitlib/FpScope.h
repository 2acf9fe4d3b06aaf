#pragma once
// Floating-point status around one call of the library: the call starts
// from clear flags; on leaving, the caller's own flags come back together
// with any arithmetic fault (division by zero, overflow, invalid operation)
// that the call raised, so the caller can test for it after the call.

#include <cfenv>

namespace vexa::fit {

inline constexpr int kFaultFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// True when an arithmetic fault has been raised since the flags were last
// cleared.
inline bool faultRaised()
{
    return std::fetestexcept(kFaultFlags) != 0;
}

class FpScope {
public:
    FpScope();
    ~FpScope();
    FpScope(const FpScope&) = delete;
    FpScope& operator=(const FpScope&) = delete;

private:
    std::fexcept_t caller_;
};

} // namespace vexa::fit
