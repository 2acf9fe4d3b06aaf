#pragma once
// A timed pause of the controller layer and its emulator: on a test's manual
// clock it moves that clock on at once, otherwise it sleeps. Never a spin.

#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace vexa::vorb {

inline void pauseMs(uint32_t ms)
{
    if (ms == 0)
        return;
    if (auto* manual = dynamic_cast<ManualClock*>(installedClock())) {
        manual->advance(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline bool onManualClock()
{
    return dynamic_cast<ManualClock*>(installedClock()) != nullptr;
}

} // namespace vexa::vorb
