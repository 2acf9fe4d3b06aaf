#pragma once
// A histogram card behind the card port, for the acquisition and the runs
// tested without the card library. While it runs, read i hands out
// blocks[i] (the cumulative histogram of each page since Start, as a card
// keeps it); the run ends by itself after the last block, or at Stop. Reads
// after the run hand out `final` (the last block when empty). A call named
// in `failures` raises EDLLException with that code, as the card port does;
// so do read number failRead and, with failAfterRun, reads after the run.

#include "acquisition/CardPort.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TDynamicDLL.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexa::test {

class FakeCardPort : public CardPort {
public:
    using Pages = std::vector<std::vector<uint32_t>>; // one histogram per page
    std::vector<Pages> blocks;
    Pages final;
    TLifetimeSetupParams setup{};
    float elapsedSeconds = 2.0f;
    std::map<std::string, int> failures;
    int failRead = -1;
    bool failAfterRun = false;
    // Sweep counting of the microsecond lamp: offered with countsSweeps;
    // each check reports an ended sweep while sweepsEnd is set.
    bool countsSweeps = false;
    bool sweepsEnd = true;
    // Called after each read with its index (the operator acting while the
    // loop pumps messages).
    std::function<void(int)> onRead;

    // What was asked, in order ("SetAcquisitionMode 0", "Start", ...).
    std::vector<std::string> calls;
    int reads = 0;
    bool running = false;

    FakeCardPort() { setup.PageCount = 1; }

    // The operator presses Abort Scan while read `read` runs.
    void pressAbortDuring(int read, StatusDisplay& display)
    {
        onRead = [read, &display](int r) {
            if (r == read)
                display.pressAbort();
        };
    }

    void SetAcquisitionMode(int32_t mode) override { call("SetAcquisitionMode", mode); }
    void SetGeometry(int32_t geometry) override { call("SetGeometry", geometry); }
    void SelectParamSet(int32_t index) override { call("SelectParamSet", index); }
    TLifetimeSetupParams SetupParams() override
    {
        call("SetupParams");
        return setup;
    }
    void Start() override
    {
        call("Start");
        running = true;
    }
    void Stop() override
    {
        call("Stop");
        running = false;
    }
    bool Acquiring() override { return running; }
    void ReadHistograms(uint32_t** pages) override
    {
        const int index = reads++;
        calls.push_back("ReadHistograms");
        const bool failed = failures.count("ReadHistograms") != 0 || index == failRead
                            || (failAfterRun && !running);
        if (!failed) {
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
        if (failed)
            throw EDLLException("GetData failed with code 4");
    }
    TLifetimeAcqStatus AcqStatus() override
    {
        fail("AcqStatus");
        TLifetimeAcqStatus s{};
        std::strcpy(s.StopCondition, "Time (s)");
        s.StopValue = 2.0f;
        s.ElapsedSeconds = elapsedSeconds;
        return s;
    }
    bool CountsSweeps() const override { return countsSweeps; }
    void LoadSweepOffset() override { fail("LoadSweepOffset"); }
    bool SweepEnded() override { return sweepsEnd; }

    // The card's setup: `channels` channels of `nsPerChannel`, one page.
    void setChannels(uint32_t channels, float nsPerChannel)
    {
        setup.ChannelsPerPage = channels;
        setup.TimePerChannelNs = nsPerChannel;
        std::strcpy(setup.StopCondition, "Time (s)");
        setup.StopValue = 2.0f;
    }

private:
    void fail(const std::string& name) const
    {
        const auto f = failures.find(name);
        if (f != failures.end())
            throw EDLLException(name + " failed with code " + std::to_string(f->second));
    }
    void call(const std::string& name, int arg)
    {
        calls.push_back(name + " " + std::to_string(arg));
        fail(name);
    }
    void call(const std::string& name)
    {
        calls.push_back(name);
        fail(name);
    }
};

} // namespace vexa::test
