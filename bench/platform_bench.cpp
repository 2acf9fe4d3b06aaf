// Cost of one read of the system clock, the call every acquisition wait
// polls.
#include "platform/Clock.h"

#include <chrono>
#include <cstdio>

int main()
{
    constexpr int reads = 10'000'000;
    uint32_t sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i)
        sink += vexa::timeGetTime();
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / reads;
    std::printf("clock-read %.2f ns\n", ns + (sink == 1 ? 1e-9 : 0.0));
    return 0;
}
