// The emulated card's time-tag event words, written out bit by bit.

#include "cardlib/emulator/TimeTagBanks.h"

#include <gtest/gtest.h>

#include <vector>

using vexa::emu::TimeTagBanks;

namespace {

class Banks : public testing::Test {
protected:
    void SetUp() override { banks.reset(memory.data(), 4, 12); } // 4096 channels
    std::vector<uint32_t> bank(int b) const
    {
        const uint32_t status = banks.status(b);
        const uint32_t n = status & 0x80000000u ? (status & 0x7FFFFFFFu) + 1 : 0;
        return std::vector<uint32_t>(memory.begin() + 4 * b, memory.begin() + 4 * b + n);
    }
    std::vector<uint32_t> memory = std::vector<uint32_t>(8, 0);
    TimeTagBanks banks;
};

TEST_F(Banks, PhotonWordsCarryTheTimeSinceThePreviousWordAndTheChannel)
{
    banks.photon(1, 3);             // 25 ns after the start, channel 3
    banks.photon(1 + 0x3FFFF, 4095); // the largest delta of 18 bits
    // A gap of two overflow periods (2^18 ticks each) and 5 ticks.
    banks.photon(1 + 0x3FFFF + 2 * 0x40000 + 5, 7);
    EXPECT_EQ(bank(0), (std::vector<uint32_t>{0x00001003u, 0x3FFFFFFFu, 0x80000002u, 0x00005007u}));
    EXPECT_EQ(banks.status(0), 0x80000003u);
    EXPECT_EQ(banks.status(1), 0u);
}

TEST_F(Banks, BothBanksFullLoseTimeThatALostTimeWordAccountsFor)
{
    for (uint64_t t = 1; t <= 8; ++t)
        banks.photon(t * 10, 1); // fills bank 0 then bank 1
    banks.photon(100, 2);        // lost
    banks.photon(120, 2);        // lost
    EXPECT_EQ(banks.lostPhotons(), 2u);
    banks.release(0);
    banks.photon(150, 5);
    // 150 - 80 ticks passed since the last word; the photon follows at once.
    EXPECT_EQ(banks.status(0), 0x00000001u); // two words, not yet full
    EXPECT_EQ(memory[0], 0xC0000000u | 70u);
    EXPECT_EQ(memory[1], 0x00000005u);
    EXPECT_EQ(bank(1).size(), 4u);
}

TEST_F(Banks, EndOfRunMarksAPartlyFilledBankFullAndOnlyAFullBankIsFreed)
{
    banks.photon(10, 1);
    banks.release(0); // the card is still filling it: nothing happens
    EXPECT_EQ(banks.status(0), 0u);
    banks.runEnded();
    EXPECT_EQ(banks.status(0), 0x80000000u); // one word
    EXPECT_EQ(bank(0), std::vector<uint32_t>{0x0000A001u});
}

TEST_F(Banks, AFilledBankIsLeftAtOnceSoAnEarlyReleaseKeepsTheOrder)
{
    for (uint64_t t = 1; t <= 4; ++t)
        banks.photon(t, 1); // bank 0 full with its last word
    banks.release(0);       // the host reads it before the next photon
    banks.photon(5, 2);
    // The next word belongs in bank 1, which the host reads next.
    EXPECT_EQ(banks.status(0), 0u);
    EXPECT_EQ(memory[4], 0x00001002u);
    for (uint64_t t = 6; t <= 8; ++t)
        banks.photon(t, 3);
    EXPECT_EQ(banks.status(1), 0x80000003u);
    banks.photon(9, 4); // and then bank 0 again
    EXPECT_EQ(memory[0], 0x00001004u);
}

TEST(BanksChannels, SixtyFourChannelsLeaveTwentyFourDeltaBits)
{
    std::vector<uint32_t> memory(4);
    TimeTagBanks banks;
    banks.reset(memory.data(), 2, 6);
    banks.photon(0xFFFFFF, 63);
    banks.photon(0xFFFFFF + 0x1000000, 0); // exactly one period later
    EXPECT_EQ(memory[0], 0x3FFFFFFFu);
    EXPECT_EQ(memory[1], 0x80000001u);
    EXPECT_EQ(memory[2], 0x00000000u);
}

} // namespace
