// The signal-rate monitor's rules: gauge scale, the lamp of a sample
// position, the source list and the temperature readout; the sample record
// against its stored form.

#include "RegistryTestSupport.h"
#include "hardware/SignalRateRules.h"
#include "hardware/TSampleInfo.h"
#include "hardware/TSigRateParams.h"

#include <gtest/gtest.h>

#include <set>

namespace vexa::test {
namespace {

TEST(SignalRateRules, GaugeMaximumIsTheNextDecade)
{
    const std::pair<double, int32_t> table[] = {
        {0, 100},          {99, 100},          {100, 1000},         {1230, 10000}, // 123 counts in 0.1 s
        {9999, 10000},     {10000, 100000},    {999999, 1000000},   {1000000, 10000000},
        {5e7, 10000000},
    };
    for (const auto& [rate, maximum] : table)
        EXPECT_EQ(RateGaugeMaximum(rate), maximum) << rate;
}

TEST(SignalRateRules, SampleLampPort)
{
    struct Row {
        const char* what;
        std::set<int32_t> lamps;
        int32_t stored;
        std::optional<int32_t> port;
    };
    const Row table[] = {
        {"stored port has a lamp", {0, 1, 2}, 2, 2},
        {"stored 2 without a lamp becomes 1", {0, 1}, 2, 1},
        {"stored 1 without a lamp becomes 0", {0, 2}, 1, 0},
        {"stored 0 without a lamp becomes 1", {1}, 0, 1},
        // The alternative never reaches port 2: the first port with a lamp.
        {"only port 2 has a lamp", {2}, 0, 2},
        {"only port 2, stored 1", {2}, 1, 2},
        {"no lamp at all", {}, 0, std::nullopt},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(SampleLampPort(row.stored, [&](int32_t p) { return row.lamps.count(p) > 0; }), row.port);
    }
}

TEST(SignalRateRules, LampListItemsCarryTheirPorts)
{
    const std::set<int32_t> lamps{0, 2};
    const auto items = LampListItems([&](int32_t p) { return lamps.count(p) > 0; },
                                     [](int32_t p) { return "lamp" + std::to_string(p); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].port, 0);
    EXPECT_EQ(items[0].name, "lamp0");
    EXPECT_EQ(items[1].port, 2); // the second item is port 2, not port 1
    EXPECT_EQ(items[1].name, "lamp2");
    EXPECT_EQ(LampListIndexOfPort(items, 2), 1);
    EXPECT_EQ(LampListIndexOfPort(items, 1), -1);
}

TEST(SignalRateRules, TemperatureUnitFollowsTheDeviceRead)
{
    EXPECT_EQ(TemperatureText(21.456, TemperatureSource::Sensor), "21.46 \xB0" "C");
    EXPECT_EQ(TemperatureText(77.0, TemperatureSource::Cryostat), "77.00 K");
}

class SampleInfoTest : public RegistryTest {};

TEST_F(SampleInfoTest, CopiesTheStoredRecordBothWays)
{
    TSigRateParams params("\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Instrument", 1);
    params.ExSettings->Wavelength = 450.0f;
    params.Em1Settings->Wavelength = 520.0f;
    params.Em2Settings->Wavelength = 610.0f;
    params.IrisSetting = 42;
    params.LampIndex = 2;
    TSampleInfo sample;
    EXPECT_EQ(sample.Lamp, nullptr);
    sample.LoadFrom(params);
    EXPECT_FLOAT_EQ(sample.ExSettings->Wavelength, 450.0f);
    EXPECT_FLOAT_EQ(sample.Em1Settings->Wavelength, 520.0f);
    EXPECT_FLOAT_EQ(sample.Em2Settings->Wavelength, 610.0f);
    EXPECT_EQ(sample.IrisSetting, 42);
    EXPECT_EQ(sample.LampIndex, 2);

    sample.Em1Settings->Wavelength = 530.0f;
    sample.IrisSetting = 7;
    sample.LampIndex = 0;
    sample.StoreInto(params);
    params.Save();
    TSigRateParams again("\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Instrument", 1);
    again.Load();
    EXPECT_FLOAT_EQ(again.Em1Settings->Wavelength, 530.0f);
    EXPECT_EQ(again.IrisSetting, 7);
    EXPECT_EQ(again.LampIndex, 0);
}

} // namespace
} // namespace vexa::test
