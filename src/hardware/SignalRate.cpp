#include "hardware/SignalRate.h"

#include "platform/Clock.h"
#include "platform/InstrumentWait.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TWembDLL.h"

#include <chrono>
#include <thread>

namespace vexa {

namespace {

constexpr uint32_t ReadingMs = 100;

// Waits one reading on the millisecond clock; no messages are pumped. On the
// steady clock the thread sleeps out the rest, so that a window refreshing
// rates costs no processor time while it waits; a test's clock moves on its
// own reads.
void waitReading()
{
    const uint32_t start = timeGetTime();
    for (uint32_t elapsed = 0; elapsed < ReadingMs; elapsed = timeGetTime() - start) {
        if (!installedClock())
            std::this_thread::sleep_for(std::chrono::milliseconds(ReadingMs - elapsed));
    }
}

// The card counts two inputs: its start input (channel 10) and stop input A
// (channel 11). A detector on another card channel, such as the second
// emission arm's on stop input B, has no counter: reading the stop counter
// for it would show the first arm's rate under the second arm's name.
constexpr int32_t StartRateChannel = 10;
constexpr int32_t StopRateChannel = 11;

bool cardCountsRate(int32_t channel)
{
    return channel == StartRateChannel || channel == StopRateChannel;
}

int32_t readCardRate(int32_t& rate, int32_t channel, int32_t readings, bool pumpMessages)
{
    if (!cardCountsRate(channel)) {
        rate = RateNoSource;
        return 1;
    }
    TLifetimeDLL* card = TLifetimeDLL::Current();
    if (!card || !card->Usable || !card->GetSignalRates) {
        rate = RateNoCard;
        return 1;
    }
    // Rates add up as unsigned 32-bit counts, as the card reports them.
    uint32_t sum = 0;
    for (int32_t i = 0; i < readings; ++i) {
        waitReading();
        int32_t start = 0;
        int32_t stop = 0;
        if (card->GetSignalRates(&start, &stop) != 0) {
            rate = RateNoCard;
            return 1;
        }
        sum += static_cast<uint32_t>(channel == StartRateChannel ? start : stop) / 10u;
        if (pumpMessages)
            instrumentWaitTurn();
    }
    rate = static_cast<int32_t>(sum);
    return 0;
}

int32_t readCounterRate(int32_t& rate, int32_t channel)
{
    TWembDLL* counter = TWembDLL::Current();
    if (!counter || !counter->Usable) {
        rate = RateNoCounter;
        return 1;
    }
    int32_t value = 0;
    if (counter->GetSignalRates(channel - 20, &value) != 0) {
        rate = RateNoCounter;
        return 1;
    }
    // A counter answer of -1 is passed on as 15.
    rate = value == -1 ? 15 : value;
    return 0;
}

} // namespace

int32_t ReadSignalRate(VorbHwnd hwnd, int32_t& rate, int32_t channel, int32_t readings, bool pumpMessages)
{
    if (channel < 10) {
        rate = 0;
        return controller().VorbReadSlowRateHUX(hwnd, &rate, channel, readings);
    }
    if (channel < 20)
        return readCardRate(rate, channel, readings, pumpMessages);
    if (channel < 30)
        return readCounterRate(rate, channel);
    rate = RateNoSource;
    return 1;
}

std::string SignalRateGap(int32_t channel)
{
    if (channel >= 10 && channel < 20 && !cardCountsRate(channel))
        return "the card counts no rate on its second stop input";
    if (channel < 0 || channel >= 30)
        return "nothing counts its channel";
    return {};
}

} // namespace vexa
