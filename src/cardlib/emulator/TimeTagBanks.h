#pragma once
// The two time-tag banks of the emulated card, filled alternately with
// 32-bit event words:
//   bits 31-30 kind: 0 photon, 2 macro-time overflow, 3 lost time;
//   photon:   bits 29..c the time since the previous word in 25 ns ticks,
//             bits c-1..0 the channel (c = log2 of the channel count);
//   overflow: bits 29..0 a number of periods of 2^(30-c) ticks;
//   lost:     bits 29..0 ticks that passed while both banks were full.
// The time of every word adds up to the absolute time of the last word.
// A full bank waits until the host frees it; while both are full photons
// are lost, and the first word written afterwards is a lost-time word.

#include <cstdint>

namespace vexa::emu {

class TimeTagBanks {
public:
    // memory: bank 0 at word 0, bank 1 at word bankWords; the memory must
    // hold 2 x bankWords words and outlive the banks. bankWords 0: no banks.
    void reset(uint32_t* memory, uint32_t bankWords, uint32_t channelBits);
    void setChannelBits(uint32_t channelBits) { channelBits_ = channelBits; }

    // A photon at absolute tick `tick` (not before the previous one).
    void photon(uint64_t tick, uint32_t channel);
    // The run ended: a bank that holds words becomes full for the last read.
    void runEnded();
    // Register value: bit 31 full, bits 0-30 word count - 1.
    uint32_t status(int bank) const;
    // The host has read the bank: it is empty and free again.
    void release(int bank);

    uint64_t lostPhotons() const { return lostPhotons_; }

private:
    bool put(uint32_t word);
    bool writeLostTime(uint64_t tick);

    uint32_t* memory_ = nullptr;
    uint32_t bankWords_ = 0;
    uint32_t channelBits_ = 12;
    int current_ = 0;
    uint32_t count_[2] = {0, 0};
    bool full_[2] = {false, false};
    bool lost_ = false;
    uint64_t previousTick_ = 0;
    uint64_t lostPhotons_ = 0;
};

} // namespace vexa::emu
