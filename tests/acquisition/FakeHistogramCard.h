#pragma once
// A histogram card for the tests of the decay acquisition, put into the
// entry points of a card binding (loaded on the hardware tests' fake card
// library). While it runs, GetData read i hands out blocks[i] (the
// cumulative histogram of each page, as the card library keeps it); the
// run ends after the last block, or at StopAcquisition. Reads after the
// run hand out `final` (the last block when empty).

#include "cardlib/LifetimeQazPCI.h"
#include "hardware/TLifetimeDLL.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vexa::test {

struct FakeHistogramCard {
    using Pages = std::vector<std::vector<uint32_t>>; // one histogram per page
    std::vector<Pages> blocks;
    Pages final;
    int failRead = -1;         // this GetData (0-based) answers 4
    bool failAfterRun = false; // reads after the run answer 4
    float elapsedSeconds = 2.0f;
    // Called after each GetData with its index (the operator acting
    // while the loop pumps messages).
    std::function<void(int)> onRead;
    // The microsecond-lamp sweep entry points (bindSweeps): each check
    // reports an ended sweep while sweepsEnd is set.
    bool sweepsEnd = true;

    std::vector<std::string> calls;
    int reads = 0;
    bool running = false;

    static FakeHistogramCard*& current()
    {
        static FakeHistogramCard* card = nullptr;
        return card;
    }

    void bind(TLifetimeDLL& dll)
    {
        current() = this;
        dll.StartAcquisition = []() -> uint8_t {
            current()->calls.push_back("Start");
            current()->running = true;
            return 0;
        };
        dll.StopAcquisition = []() -> uint8_t {
            current()->calls.push_back("Stop");
            current()->running = false;
            return 0;
        };
        dll.CheckAcquiring = []() -> uint8_t { return current()->running ? 1 : 0; };
        dll.GetData = [](uint32_t** pages) -> uint8_t { return current()->read(pages); };
        dll.GetAcqStatus = [](TLifetimeAcqStatus* s) -> uint8_t {
            std::memset(s, 0, sizeof *s);
            std::strcpy(s->StopCondition, "Time (s)");
            s->StopValue = 2.0f;
            s->ElapsedSeconds = current()->elapsedSeconds;
            return 0;
        };
    }

    void bindSweeps(TLifetimeDLL& dll)
    {
        dll.MCSLoadOffset = []() -> uint8_t { return 0; };
        dll.MCSCheckEndOfSweep = []() -> uint8_t { return current()->sweepsEnd ? 1 : 0; };
    }

    uint8_t read(uint32_t** pages)
    {
        const int index = reads++;
        calls.push_back("GetData");
        uint8_t answer = 0;
        if (index == failRead || (failAfterRun && !running)) {
            answer = 4;
        } else {
            const Pages& p = running && index < int(blocks.size()) ? blocks[size_t(index)]
                             : final.empty()                       ? blocks.back()
                                                                   : final;
            for (size_t i = 0; i < p.size(); ++i)
                if (pages[i])
                    std::copy(p[i].begin(), p[i].end(), pages[i]);
        }
        if (running && index + 1 >= int(blocks.size()))
            running = false; // reached its stop condition
        if (onRead)
            onRead(index);
        return answer;
    }
};

} // namespace vexa::test
