// The card port over the card library's binding: each call reaches its
// entry point with its arguments, and a non-zero answer becomes
// EDLLException naming the library, the entry point, the code and its
// meaning. The binding is loaded on the hardware tests' fake card library;
// the tests put their own functions into its entry points.

#include "acquisition/LifetimeCardPort.h"
#include "hardware/TLifetimeDLL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace vexa::test {
namespace {

// What the entry points answer and were given.
uint8_t g_answer = 0;
std::string g_called;

uint8_t answer(const std::string& call)
{
    g_called = call;
    return g_answer;
}

class CardPortTest : public ::testing::Test {
protected:
    CardPortTest()
    {
        g_answer = 0;
        g_called.clear();
        dll.SetDefaultAcqMode = [](int32_t m) { return answer("mode " + std::to_string(m)); };
        dll.SetDefaultsForGeometry = [](int32_t g) { return answer("geometry " + std::to_string(g)); };
        dll.SelectParamSet = [](int32_t i) { return answer("set " + std::to_string(i)); };
        dll.GetSetupParams = [](TLifetimeSetupParams* p) {
            p->ChannelsPerPage = 2048;
            return answer("setup");
        };
        dll.StartAcquisition = [] { return answer("start"); };
        dll.StopAcquisition = [] { return answer("stop"); };
        dll.GetData = [](uint32_t** pages) {
            pages[0][1] = 7;
            return answer("data");
        };
        dll.GetAcqStatus = [](TLifetimeAcqStatus* s) {
            s->ElapsedSeconds = 1.5f;
            return answer("status");
        };
    }

    TLifetimeDLL dll{nullptr, "FakeCard.DLL", false};
    LifetimeCardPort port{dll};
};

TEST_F(CardPortTest, CallsReachTheirEntryPointsAndFailuresCarryTheCode)
{
    uint32_t page[4] = {};
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page};
    struct Case {
        const char* entryPoint;
        std::string called;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"SetDefaultAcqMode", "mode 2", [&] { port.SetAcquisitionMode(2); }},
        {"SetDefaultsForGeometry", "geometry 1", [&] { port.SetGeometry(1); }},
        {"SelectParamSet", "set 3", [&] { port.SelectParamSet(3); }},
        {"GetSetupParams", "setup",
         [&] { EXPECT_EQ(uint32_t(port.SetupParams().ChannelsPerPage), 2048u); }},
        {"StartAcquisition", "start", [&] { port.Start(); }},
        {"StopAcquisition", "stop", [&] { port.Stop(); }},
        {"GetData", "data", [&] { port.ReadHistograms(pages); }},
        {"GetAcqStatus", "status",
         [&] { EXPECT_EQ(float(port.AcqStatus().ElapsedSeconds), 1.5f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryPoint);
        g_answer = 0;
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(g_called, c.called);
        g_answer = 3;
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EDLLException& e) {
            EXPECT_EQ(e.message(), std::string(c.entryPoint)
                                       + " in FakeCard.DLL failed with code 3: no such parameter set");
        }
    }
    EXPECT_EQ(page[1], 7u);
}

TEST_F(CardPortTest, AcquiringAndSweepsAreAnswersNotCodes)
{
    dll.CheckAcquiring = [] { return uint8_t(1); };
    EXPECT_TRUE(port.Acquiring());
    dll.CheckAcquiring = [] { return uint8_t(0); };
    EXPECT_FALSE(port.Acquiring());

    // This system's card library counts no sweeps.
    EXPECT_FALSE(port.CountsSweeps());
    EXPECT_THROW(port.LoadSweepOffset(), EDLLGetProcException);
    EXPECT_THROW(port.SweepEnded(), EDLLGetProcException);
    dll.MCSLoadOffset = [] { return uint8_t(0); };
    dll.MCSCheckEndOfSweep = [] { return uint8_t(1); };
    EXPECT_TRUE(port.CountsSweeps());
    EXPECT_NO_THROW(port.LoadSweepOffset());
    EXPECT_TRUE(port.SweepEnded());
}

} // namespace
} // namespace vexa::test
