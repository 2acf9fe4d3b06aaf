#pragma once
// Flush-to-zero and denormals-are-zero forced into the process for a scope:
// the benchmarks time each figure also with these modes forced, in the same
// run and interleaved, so that a computation that strays into the subnormal
// range (which some processors compute by microcode assists, many times
// slower) shows as a gap between the two figures.

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vexa::bench {

class ForcedFlushToZero {
public:
    explicit ForcedFlushToZero(bool force = true)
    {
#if defined(__SSE__)
        saved_ = _mm_getcsr();
        if (force)
            _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#else
        (void)force;
#endif
    }
    ~ForcedFlushToZero()
    {
#if defined(__SSE__)
        _mm_setcsr(saved_);
#endif
    }
    ForcedFlushToZero(const ForcedFlushToZero&) = delete;
    ForcedFlushToZero& operator=(const ForcedFlushToZero&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_ = 0;
#endif
};

} // namespace vexa::bench
