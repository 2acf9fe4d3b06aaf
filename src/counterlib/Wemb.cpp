// The emulated counter library. Its run-time state lives in one object
// made by InitialiseDLL and freed when the library is unloaded, so a
// reload starts fresh.

#include "counterlib/Wemb.h"

#include "counterlib/CounterSettings.h"
#include "instrument/NamedSettings.h"
#include "instrument/Random.h"
#include "instrument/World.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace vexa::counter {

namespace {

// setting() uses the enumerator as an index, so the rows must stand in the order of
// CounterSetting. The assertion below checks their number, not their order.
const vexa::instrument::SettingInfo Infos[] = {
    {"Seed", false, 0, 4294967295.0, 1, ""},
    {"CountRate", true, 0, 1e9, 10000, "1/s"},
    {"InitFails", false, 0, 1, 0, ""},
    {"MaxBins", false, 1, 1048576, 4096, ""},
};
static_assert(std::size(Infos) == size_t(CounterSetting::Count), "one entry per setting");

constexpr int CounterChannels = 10;

vexa::instrument::NamedSettings counterSettings()
{
    return vexa::instrument::NamedSettings(CounterKey, Infos);
}
constexpr int FirstCountChannel = 20;

// Holds the settings, the random stream and the state of one MCS run. No thread fills the bins:
// update() adds those that have become due whenever the status or data is read or the run is
// stopped.
class Counter {
public:
    Counter() : settings_(counterSettings())
    {
        settings_.loadFromRegistry();
        // The settings must be loaded before the seed is read. Widening to 64 bits comes before
        // the multiplication, so the largest seed, 4294967295, does not wrap.
        random_.reseed(uint64_t(setting(CounterSetting::Seed)) * 5 + 0x600000000ull);
    }

    double setting(CounterSetting s) const { return settings_.get(size_t(s)); }
    bool initFails() const { return setting(CounterSetting::InitFails) != 0; }

    void setSampleTime(int32_t us) { sampleUs_ = us; }

    int32_t count(int channel)
    {
        // The rate is taken before the wait, so a change of light during the sample time does not
        // affect this result.
        const double rate = rateOf(channel);
        waitMs(sampleMs());
        // A rate of 10000 counts/s over 100000 us gives a mean of 1000. The limit keeps the
        // conversion to a signed result in range.
        return int32_t(std::min<uint64_t>(random_.poisson(rate * sampleUs_ * 1e-6), INT32_MAX));
    }

    // Starting again during a run discards its bins and counts time from now.
    void startMcs()
    {
        mcsStartMs_ = vexa::timeGetTime();
        mcsRunning_ = true;
        bins_.clear();
    }
    void stopMcs()
    {
        // Must come before the flag is cleared, since update() adds nothing once the run has
        // stopped. The bins stay readable until the next start.
        update();
        mcsRunning_ = false;
    }
    int32_t status()
    {
        update();
        return int32_t(bins_.size());
    }
    void data(uint32_t* buffer, int32_t words)
    {
        update();
        const size_t n = std::min(size_t(std::max(words, 0)), bins_.size());
        std::copy_n(bins_.begin(), n, buffer);
        // Words beyond the completed bins become 0: with 40 bins done and 100 words asked for, the
        // last 60 are zeros.
        std::fill(buffer + n, buffer + std::max(words, 0), 0u);
    }

private:
    // Rounds up to whole milliseconds, so 1 us gives 1 and 1500 us gives 2. The 64-bit sum cannot
    // overflow near the largest sample time.
    uint32_t sampleMs() const { return uint32_t((int64_t(sampleUs_) + 999) / 1000); }

    double rateOf(int channel) const
    {
        vexa::instrument::World& world = vexa::instrument::World::instance();
        if (!world.attached())
            return setting(CounterSetting::CountRate);
        return std::max(world.countRate(FirstCountChannel + channel), 0.0);
    }

    // Counting takes its time on the platform clock. The thread sleeps while
    // the clock stands still; a test's manual clock that moves as it is read
    // ends the wait without any sleep.
    static void waitMs(uint32_t ms)
    {
        const uint32_t start = vexa::timeGetTime();
        uint32_t last = start;
        for (;;) {
            const uint32_t now = vexa::timeGetTime();
            // The unsigned difference stays right when the millisecond clock wraps past zero
            // between the two readings.
            if (now - start >= ms)
                return;
            // Sleeps only if the clock did not move since the last reading, and for at most 20 ms,
            // so that a clock moved on meanwhile is soon noticed.
            if (now == last)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::min<uint32_t>(ms - (now - start), 20)));
            last = now;
        }
    }

    // Bins completed since the start: each the counts of one sample time.
    void update()
    {
        if (!mcsRunning_ || sampleMs() == 0)
            return;
        const uint32_t passed = vexa::timeGetTime() - mcsStartMs_;
        // Only whole sample times count: 350 ms at 100 ms each make 3 bins. MaxBins ends the
        // growth.
        const size_t done = std::min<size_t>(passed / sampleMs(), size_t(setting(CounterSetting::MaxBins)));
        if (bins_.size() >= done)
            return;
        // One mean serves all bins added by this call, so they follow the rate at the time of the
        // call, not at each bin's own time.
        const double mean = rateOf(0) * sampleUs_ * 1e-6;
        while (bins_.size() < done)
            bins_.push_back(uint32_t(std::min<uint64_t>(random_.poisson(mean), UINT32_MAX)));
    }

    vexa::instrument::NamedSettings settings_;
    vexa::instrument::RandomStream random_;
    int32_t sampleUs_ = 100000;
    bool mcsRunning_ = false;
    uint32_t mcsStartMs_ = 0;
    std::vector<uint32_t> bins_;
};

// Null until InitialiseDLL succeeds; the functions that need a counter test it and return 1.
std::unique_ptr<Counter> g_counter;

} // namespace

} // namespace vexa::counter

using vexa::counter::g_counter;

extern "C" {

uint8_t InitialiseDLL(void*)
{
    auto counter = std::make_unique<vexa::counter::Counter>();
    if (counter->initFails()) {
        // A failed initialisation also drops an earlier counter, so later calls return 1 instead
        // of using the old state.
        g_counter.reset();
        return 2;
    }
    g_counter = std::move(counter);
    return 0;
}

uint8_t SetSampleTime(int32_t microseconds)
{
    if (!g_counter || microseconds <= 0)
        return 1;
    g_counter->setSampleTime(microseconds);
    return 0;
}

uint8_t StartMCSMeasurement(void)
{
    if (!g_counter)
        return 1;
    g_counter->startMcs();
    return 0;
}

uint8_t StopMCSMeasurement(void)
{
    if (!g_counter)
        return 1;
    g_counter->stopMcs();
    return 0;
}

uint8_t MCSStatus(int32_t* status)
{
    if (!g_counter || !status)
        return 1;
    *status = g_counter->status();
    return 0;
}

uint8_t GetSignalRates(int32_t channel, int32_t* rate)
{
    if (!g_counter || !rate || channel < 0 || channel >= vexa::counter::CounterChannels)
        return 1;
    *rate = g_counter->count(channel);
    return 0;
}

uint8_t GetData(uint32_t* buffer, int32_t words)
{
    if (!g_counter || !buffer || words < 0)
        return 1;
    g_counter->data(buffer, words);
    return 0;
}

uint8_t GetVersion(char* text, int32_t size)
{
    if (!text || size <= 0)
        return 1;
    // strncpy writes no terminator when the text fills the space, hence the explicit one below. A
    // size of 5 gives "Wemb". This call needs no initialised counter.
    std::strncpy(text, "Wemb 1.00 (emulated)", size_t(size) - 1);
    text[size - 1] = '\0';
    return 0;
}

} // extern "C"
