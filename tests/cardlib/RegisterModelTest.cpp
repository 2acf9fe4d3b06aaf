// The driver binding's request codes and the register model (ports and
// sections) against a small stub bus.

#include "cardlib/RegisterBus.h"
#include "cardlib/TIOPort.h"
#include "cardlib/TWinDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Registers as plain memory, with a log of writes and one register whose
// bit 0 the "card" clears by itself.
class StubBus : public vexa::RegisterBus {
public:
    uint32_t read32(uint32_t reg) override
    {
        ++reads;
        return regs[reg];
    }
    void write32(uint32_t reg, uint32_t value) override
    {
        writes.push_back({reg, value});
        regs[reg] = reg == SelfClearing ? value & ~1u : value;
    }
    static constexpr uint32_t SelfClearing = 7;
    uint32_t regs[32] = {};
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    int reads = 0;
};

TEST(WinDriverRequestCodes, AreDeviceTypeFunctionAndTransferType)
{
    const struct {
        uint32_t function;
        uint32_t code;
    } cases[] = {
        {0x901, 0x95382407}, {0x902, 0x9538240B}, {0x90c, 0x95382433}, {0x90d, 0x95382437},
        {0x90e, 0x9538243B}, {0x90f, 0x9538243F}, {0x910, 0x95382443}, {0x91a, 0x9538246B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(wdRequestCode(c.function), c.code);
    }
}

TEST(IOPort, WritesItsInitialValueAtOnceAndKeepsAShadow)
{
    StubBus bus;
    TIOPort port(&bus, 3, 0x08000000);
    ASSERT_EQ(bus.writes.size(), 1u);
    EXPECT_EQ(bus.writes[0], std::make_pair(3u, 0x08000000u));
    port.SetBits(0x5);
    port.ClearShadowBits(0x08000000); // no write
    EXPECT_EQ(bus.writes.size(), 2u);
    port.ClearBits(0x1);
    EXPECT_EQ(bus.writes.back(), std::make_pair(3u, 0x4u));
    EXPECT_EQ(bus.reads, 0); // nothing so far read the card
}

TEST(IOPortSection, WritesOnlyItsFieldAndTakesTheRestFromTheShadow)
{
    StubBus bus;
    TIOPort port(&bus, 2, 0xF0000ABC);
    bus.regs[2] = 0xFFFFFFFF; // what the card reads back does not matter
    TIOPortSection section(&port, 0x0FFF0000, 16);
    section.SetValue(0x1234);
    ASSERT_EQ(bus.writes.size(), 2u); // exactly one write for the field
    EXPECT_EQ(bus.writes[1].second, 0xF2340ABCu);
    EXPECT_EQ(port.Shadow(), 0xF2340ABCu);
    EXPECT_EQ(bus.reads, 0);
}

TEST(IOPortSection, ReadsTheLiveRegisterNotTheShadow)
{
    StubBus bus;
    TIOPort port(&bus, StubBus::SelfClearing, 0);
    TIOPortSection go(&port, 0x1, 0);
    TIOPortSection other(&port, 0x6, 1);
    go.SetValue(1);
    EXPECT_EQ(go.Read(), 0u);          // the card cleared it
    EXPECT_EQ(port.Shadow() & 1u, 1u); // the shadow still holds it
    other.SetValue(3);                 // so the next write sets it again
    EXPECT_EQ(bus.writes.back().second, 0x7u);
}

} // namespace
