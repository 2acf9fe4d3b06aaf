#pragma once
// A time-tagging card for the tests of the time-tagged measurement, put
// into the entry points of a card binding (loaded on the hardware tests'
// fake card library). The card runs until the millisecond clock reaches
// runMs; every bank read while it runs takes fillMs of that clock and hands
// out the next bankFills[i] words of the stream; the read after the stop
// hands out the rest.

#include "cardlib/LifetimeQazPCI.h"
#include "hardware/TLifetimeDLL.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vexa::test {

struct FakeTimeTagCard {
    int32_t bankWords = 8;
    uint32_t channels = 4096;
    uint32_t runMs = 3000;
    uint32_t fillMs = 1000;
    std::vector<uint32_t> stream;
    std::vector<uint32_t> bankFills; // words per read while running (bankWords when missing)
    int failRead = -1;               // this read (0-based) answers 4
    uint32_t overrunWords = 0;       // a read claims this many words more than it gave

    // What the measurement did.
    std::vector<std::string> calls;
    std::vector<int> banksRead;
    size_t delivered = 0;
    uint32_t startMs = 0;
    bool running = false;

    static FakeTimeTagCard*& current()
    {
        static FakeTimeTagCard* card = nullptr;
        return card;
    }

    // Puts this card's functions into the binding.
    void bind(TLifetimeDLL& dll)
    {
        current() = this;
        dll.GetBufferSize = [](int32_t* words) -> uint8_t {
            current()->calls.push_back("GetBufferSize");
            *words = current()->bankWords;
            return 0;
        };
        dll.StartAcquisition = []() -> uint8_t {
            FakeTimeTagCard& c = *current();
            c.calls.push_back("StartAcquisition");
            c.running = true;
            c.startMs = timeGetTime();
            return 0;
        };
        dll.StopAcquisition = []() -> uint8_t {
            current()->calls.push_back("StopAcquisition");
            current()->running = false;
            return 0;
        };
        dll.CheckAcquiring = []() -> uint8_t {
            FakeTimeTagCard& c = *current();
            if (c.running && timeGetTime() - c.startMs >= c.runMs)
                c.running = false;
            return c.running ? 1 : 0;
        };
        dll.GetTTData = [](int32_t bank, uint32_t* count, uint32_t* words) -> uint8_t {
            return current()->read(bank, count, words);
        };
        dll.GetSetupParams = [](TLifetimeSetupParams* p) -> uint8_t {
            std::memset(p, 0, sizeof *p);
            p->ChannelsPerPage = current()->channels;
            p->PageCount = 1;
            return 0;
        };
    }

    uint8_t read(int32_t bank, uint32_t* count, uint32_t* words)
    {
        const size_t index = banksRead.size();
        banksRead.push_back(bank);
        *count = 0;
        if (static_cast<int>(index) == failRead)
            return 4;
        size_t n = stream.size() - delivered;
        if (running) {
            advanceClock();
            const uint32_t fill = index < bankFills.size() ? bankFills[index] : uint32_t(bankWords);
            n = std::min<size_t>(n, fill);
        }
        n = std::min<size_t>(n, static_cast<size_t>(bankWords));
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(delivered), n, words);
        delivered += n;
        *count = static_cast<uint32_t>(n) + overrunWords;
        return 0;
    }

    ManualClock* clock = nullptr;
    void advanceClock()
    {
        if (clock)
            clock->advance(fillMs);
    }
};

} // namespace vexa::test
