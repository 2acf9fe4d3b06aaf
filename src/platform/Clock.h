#pragma once
// The millisecond clock of the whole system (timeGetTime semantics: 32-bit
// milliseconds from an arbitrary start, wrapping after about 49.7 days).
// Tests replace it with a ManualClock so that waits end without sleeping.

#include <atomic>
#include <cstdint>

namespace vexa {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint32_t nowMs() = 0;
};

// Milliseconds of the installed clock (the steady clock unless a test
// installed another). Wraps modulo 2^32 like timeGetTime.
uint32_t timeGetTime();

// Installs a clock in place of the steady clock; nullptr restores it.
// The caller keeps ownership and must uninstall before destroying it.
void installClock(ClockSource* clock);
// The clock a test installed, nullptr while the steady clock is in use.
ClockSource* installedClock();

// A clock that moves only when told to, or by a fixed step on every read so
// that busy-waits on it come to an end. Safe to read and move from several
// threads: an emulator's thread advances it while the test's thread reads it.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(uint32_t startMs = 0, uint32_t stepPerReadMs = 0)
        : nowMs_(startMs), stepMs_(stepPerReadMs) {}
    uint32_t nowMs() override
    {
        reads_.fetch_add(1, std::memory_order_relaxed);
        // One atomic step, so that two readers never see the same instant
        // while the clock steps on each read.
        return nowMs_.fetch_add(stepMs_.load(std::memory_order_relaxed),
                                std::memory_order_acq_rel);
    }
    void set(uint32_t ms) { nowMs_.store(ms, std::memory_order_release); }
    void advance(uint32_t ms) { nowMs_.fetch_add(ms, std::memory_order_acq_rel); }
    void setStepPerRead(uint32_t ms) { stepMs_.store(ms, std::memory_order_relaxed); }
    uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> nowMs_;
    std::atomic<uint32_t> stepMs_;
    std::atomic<uint64_t> reads_{0};
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& clock) { installClock(&clock); }
    ~ScopedClock() { installClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace vexa
