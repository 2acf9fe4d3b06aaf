/*
 * Overrides add one text line per call to calls and answer either a fixed 0 or a value from a
 * public field. A test therefore sets the fields first, runs the code and then compares the
 * recorded lines in order. The answers stay in force until changed, except waitAnswers, which is
 * used up one entry per call.
 */
#pragma once
// A scripted controller for the tests: records the calls the program makes
// and answers what the test chose.

#include "hardware/ControllerLibrary.h"

#include <deque>
#include <string>
#include <vector>

namespace vexa::test {

class StubController : public ControllerLibrary {
public:
    std::vector<std::string> calls;
    int32_t busyAnswer = 0;            // VorbMonitorBusy
    int32_t activeAnswer = 0;          // VorbActive
    std::deque<int32_t> waitAnswers;   // VorbWaitUntilFree, then 0
    int32_t slowRateCounts = 0;        // written by VorbReadSlowRateHUX
    int32_t slowRateAnswer = 0;

    int32_t VorbSetBusy(const char* tag) override { return log("SetBusy", tag, 0); }
    int32_t VorbClearBusy(const char* tag) override { return log("ClearBusy", tag, 0); }
    int32_t VorbMonitorBusy(const char* tag) override { return log("MonitorBusy", tag, busyAnswer); }
    int32_t VorbActive(int32_t active, const char* text) override
    {
        // A call with active 0 is answered 0 whatever activeAnswer holds.
        return log("Active " + std::to_string(active), text, active ? activeAnswer : 0);
    }
    int32_t VorbWaitUntilFree(VorbHwnd, const char* tag) override
    {
        int32_t a = 0;
        // With waitAnswers = {1} the first call answers 1 and the next 0. The check is needed
        // because front() on an empty deque is undefined.
        if (!waitAnswers.empty()) {
            a = waitAnswers.front();
            waitAnswers.pop_front();
        }
        return log("WaitUntilFree", tag, a);
    }
    int32_t VorbReadSlowRateHUX(VorbHwnd h, int32_t* counts, int32_t chan, int32_t ticks) override
    {
        // The window handle is recorded as a decimal number, so an expected line has to be built
        // the same way.
        calls.push_back("ReadSlowRateHUX " + std::to_string(reinterpret_cast<intptr_t>(h)) + " "
                        + std::to_string(chan) + " " + std::to_string(ticks));
        *counts = slowRateCounts;
        return slowRateAnswer;
    }

private:
    int32_t log(const std::string& what, const char* text, int32_t answer)
    {
        calls.push_back(what + " " + text);
        return answer;
    }
};

} // namespace vexa::test
