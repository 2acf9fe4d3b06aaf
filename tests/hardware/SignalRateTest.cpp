// The signal-rate router: every channel range against its source, with the
// card and counter libraries played by the fake libraries and the
// controller by a stub.

#include "platform/Clock.h"
#include "FakeLibraryControl.h"
#include "hardware/GlobalBinding.h"
#include "hardware/SignalRate.h"
#include "StubController.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TWembDLL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

VorbHwnd const Hwnd = reinterpret_cast<VorbHwnd>(42);

struct RateCase {
    const char* name;
    const char* card;    // fake card library to bind, or nullptr
    const char* counter; // fake counter library to bind, or nullptr
    std::function<void(FakeCardControl*, FakeCounterControl*)> setup;
    int32_t channel;
    int32_t readings;
    int32_t rate;
    int32_t result;
    int cardCalls;
};

void cardRates(FakeCardControl* c, std::initializer_list<int32_t> start,
               std::initializer_list<int32_t> stop)
{
    int i = 0;
    for (int32_t v : start)
        c->startRates[i++] = v;
    i = 0;
    for (int32_t v : stop)
        c->stopRates[i++] = v;
    c->rateCount = static_cast<int>(start.size());
}

template <class Control, class Dll>
Control* controlOf(Dll* dll, const char* proc)
{
    return dll ? reinterpret_cast<Control* (*)()>(dll->GetProc(proc))() : nullptr;
}

} // namespace

TEST(SignalRate, ChannelsReachTheirSources)
{
    auto none = [](FakeCardControl*, FakeCounterControl*) {};
    const RateCase cases[] = {
        {"card start rate, three readings", "FakeCard.DLL", nullptr,
         [](FakeCardControl* c, FakeCounterControl*) { cardRates(c, {995, 1000, 1004}, {7, 7, 7}); },
         10, 3, 99 + 100 + 100, 0, 3},
        {"card stop rate", "FakeCard.DLL", nullptr,
         [](FakeCardControl* c, FakeCounterControl*) { cardRates(c, {5000, 5000}, {123, 250}); },
         11, 2, 12 + 25, 0, 2},
        // The card counts its start and stop A inputs only: a detector on stop
        // input B must not show input A's rate.
        {"card input B", "FakeCard.DLL", nullptr,
         [](FakeCardControl* c, FakeCounterControl*) { cardRates(c, {5000}, {123}); }, 12, 1, -3, 1, 0},
        {"card, other channel", "FakeCard.DLL", nullptr, none, 19, 2, -3, 1, 0},
        {"card, no readings", "FakeCard.DLL", nullptr, none, 11, 0, 0, 0, 0},
        {"card read fails", "FakeCard.DLL", nullptr,
         [](FakeCardControl* c, FakeCounterControl*) { c->rateResult = 4; }, 10, 2, -1, 1, 1},
        {"card unusable", "FakeCardInitFails.DLL", nullptr, none, 11, 2, -1, 1, 0},
        {"card without GetSignalRates", "FakeCardOtherOptionals.DLL", nullptr, none, 11, 1, -1, 1, 0},
        {"no card binding", nullptr, "FakeCounter.DLL", none, 10, 1, -1, 1, 0},
        {"counter value", nullptr, "FakeCounter.DLL",
         [](FakeCardControl*, FakeCounterControl* w) { w->rate = 777; }, 20, 5, 777, 0, 0},
        {"counter -1 reads as 15", nullptr, "FakeCounter.DLL",
         [](FakeCardControl*, FakeCounterControl* w) { w->rate = -1; }, 25, 1, 15, 0, 0},
        {"counter read fails", nullptr, "FakeCounter.DLL",
         [](FakeCardControl*, FakeCounterControl* w) { w->rate = 55; w->rateResult = 3; }, 29, 1, -2, 1, 0},
        {"counter unusable", nullptr, "FakeCounterInitFails.DLL", none, 22, 1, -2, 1, 0},
        {"no counter binding", "FakeCard.DLL", nullptr, none, 22, 1, -2, 1, 0},
        {"no source", "FakeCard.DLL", "FakeCounter.DLL", none, 30, 1, -3, 1, 0},
        {"far beyond", nullptr, nullptr, none, 1000, 1, -3, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<vexa::LifetimeDLLUse> card;
        std::unique_ptr<vexa::WembDLLUse> counter;
        if (c.card)
            card = std::make_unique<vexa::LifetimeDLLUse>(nullptr, std::string(c.card), true);
        if (c.counter)
            counter = std::make_unique<vexa::WembDLLUse>(Hwnd, std::string(c.counter));
        auto* cardCtl = controlOf<FakeCardControl>(card ? card->get() : nullptr, "FakeCard_Control");
        auto* counterCtl =
            controlOf<FakeCounterControl>(counter ? counter->get() : nullptr, "FakeCounter_Control");
        c.setup(cardCtl, counterCtl);

        vexa::ManualClock clock(5000, 1);
        vexa::ScopedClock scoped(clock);
        int32_t rate = 123456;
        EXPECT_EQ(vexa::ReadSignalRate(Hwnd, rate, c.channel, c.readings), c.result);
        EXPECT_EQ(rate, c.rate);
        if (cardCtl) {
            EXPECT_EQ(cardCtl->rateCalls, c.cardCalls);
            // Each card reading waits 100 ms of the clock first.
            EXPECT_GE(clock.nowMs() - 5000, 100u * static_cast<uint32_t>(c.cardCalls));
        }
        if (counterCtl && c.result == 0) {
            EXPECT_EQ(counterCtl->lastChannel, c.channel - 20);
        }
    }
}

TEST(SignalRate, LowChannelsReadTheController)
{
    struct Case {
        int32_t channel, counts, answer;
    } cases[] = {{0, 4321, 0}, {9, 17, 0}, {-3, 5, 0}, {4, 99, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        vexa::test::StubController stub;
        vexa::ScopedController scoped(stub);
        stub.slowRateCounts = c.counts;
        stub.slowRateAnswer = c.answer;
        int32_t rate = -1;
        EXPECT_EQ(vexa::ReadSignalRate(Hwnd, rate, c.channel, 7), c.answer);
        EXPECT_EQ(rate, c.counts);
        ASSERT_EQ(stub.calls.size(), 1u);
        EXPECT_EQ(stub.calls[0], "ReadSlowRateHUX 42 " + std::to_string(c.channel) + " 7");
    }
}

TEST(SignalRate, SimulatedControllerGivesZero)
{
    // The controller library of this build writes no count: the router's
    // own starting value is what the caller sees.
    int32_t rate = 999;
    EXPECT_EQ(vexa::ReadSignalRate(Hwnd, rate, 1, 10), 0);
    EXPECT_EQ(rate, 0);
}
