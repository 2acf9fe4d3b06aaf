/*
 * Routes each time read through one atomic pointer: the installed clock answers when it is set,
 * otherwise the steady clock does, with its 64-bit milliseconds cut to 32 bits.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace vexa {

namespace {
std::atomic<ClockSource*> g_clock{nullptr};
}

uint32_t timeGetTime()
{
    if (ClockSource* c = g_clock.load())
        return c->nowMs();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void installClock(ClockSource* clock)
{
    g_clock.store(clock);
}

ClockSource* installedClock()
{
    return g_clock.load();
}

} // namespace vexa
