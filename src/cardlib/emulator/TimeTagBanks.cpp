#include "cardlib/emulator/TimeTagBanks.h"

#include <algorithm>

namespace vexa::emu {

namespace {
constexpr uint32_t KindOverflow = 2u << 30;
constexpr uint32_t KindLostTime = 3u << 30;
constexpr uint64_t FieldMax = (1u << 30) - 1;
} // namespace

void TimeTagBanks::reset(uint32_t* memory, uint32_t bankWords, uint32_t channelBits)
{
    memory_ = memory;
    bankWords_ = bankWords;
    channelBits_ = channelBits;
    current_ = 0;
    count_[0] = count_[1] = 0;
    full_[0] = full_[1] = false;
    lost_ = false;
    previousTick_ = 0;
    lostPhotons_ = 0;
}

bool TimeTagBanks::put(uint32_t word)
{
    if (bankWords_ == 0 || memory_ == nullptr)
        return false;
    if (full_[current_]) {
        const int other = 1 - current_;
        if (full_[other])
            return false;
        current_ = other;
    }
    memory_[size_t(current_) * bankWords_ + count_[current_]] = word;
    if (++count_[current_] == bankWords_) {
        // The card moves on to the other bank at once: were it to wait for
        // the next word, a host that frees this bank in between would get
        // the later words in this bank before the earlier ones in the other.
        full_[current_] = true;
        current_ = 1 - current_;
    }
    return true;
}

bool TimeTagBanks::writeLostTime(uint64_t tick)
{
    while (tick > previousTick_) {
        const uint64_t chunk = std::min(tick - previousTick_, FieldMax);
        if (!put(KindLostTime | uint32_t(chunk)))
            return false;
        previousTick_ += chunk;
    }
    return true;
}

void TimeTagBanks::photon(uint64_t tick, uint32_t channel)
{
    if (lost_) {
        if (!writeLostTime(tick)) {
            ++lostPhotons_;
            return;
        }
        lost_ = false;
    }
    const uint32_t deltaBits = 30 - channelBits_;
    const uint64_t period = uint64_t(1) << deltaBits;
    uint64_t periods = (tick - previousTick_) >> deltaBits;
    while (periods > 0) {
        const uint64_t chunk = std::min(periods, FieldMax);
        if (!put(KindOverflow | uint32_t(chunk))) {
            lost_ = true;
            ++lostPhotons_;
            return;
        }
        previousTick_ += chunk * period;
        periods -= chunk;
    }
    const uint32_t delta = uint32_t(tick - previousTick_);
    const uint32_t channelMask = (1u << channelBits_) - 1;
    if (!put((delta << channelBits_) | (channel & channelMask))) {
        lost_ = true;
        ++lostPhotons_;
        return;
    }
    previousTick_ = tick;
}

void TimeTagBanks::runEnded()
{
    if (count_[current_] > 0)
        full_[current_] = true;
}

uint32_t TimeTagBanks::status(int bank) const
{
    const uint32_t count = count_[bank];
    return (full_[bank] ? 0x80000000u : 0u) | ((count ? count - 1 : 0) & 0x7FFFFFFFu);
}

void TimeTagBanks::release(int bank)
{
    // Only a full bank is handed back; a write while the card fills the
    // bank leaves its words alone.
    if (!full_[bank])
        return;
    full_[bank] = false;
    count_[bank] = 0;
}

} // namespace vexa::emu
