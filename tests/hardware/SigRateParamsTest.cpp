// Per-sample settings records below HKEY_CURRENT_USER.

#include "DeviceTestSupport.h"
#include "hardware/TSigRateParams.h"

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

const std::string InstrumentKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Instrument";
const std::string SigRateKey = "\\Software\\Qorv\\Vexa\\6.10\\SigRate";

using SampleSettingsTest = DeviceTest;

TEST_F(SampleSettingsTest, SampleSettingsLoadDefaultsAndCreateTheirKeys)
{
    TSigRateParams p(InstrumentKey, 1);
    p.Load();
    for (const char* sub : {"", "\\Excitation", "\\Emission1", "\\Emission2"})
        EXPECT_TRUE(reg().keyExists(Hive::CurrentUser, SigRateKey + "\\Sample2" + sub)) << sub;
    EXPECT_TRUE(reg().keyExists(Hive::CurrentUser, InstrumentKey));
    for (const TWaveArmSettings* s : {p.ExSettings.get(), p.Em1Settings.get(), p.Em2Settings.get()}) {
        EXPECT_FLOAT_EQ(s->Wavelength, 900.0f);
        EXPECT_FLOAT_EQ(s->Slit, 7.0f);
        EXPECT_EQ(s->PolIn, 0);
        EXPECT_FLOAT_EQ(s->PolAngle, 0.0f);
        EXPECT_EQ(s->DetIndex, 0);
        EXPECT_EQ(s->DetName, "None");
    }
    EXPECT_EQ(p.IrisSetting, 20);
    EXPECT_EQ(p.LampIndex, 0);
}

TEST_F(SampleSettingsTest, LifetimeSampleSharesArmSettingsWithTheSignalRateMonitor)
{
    {
        TFLSample s(InstrumentKey, 0);
        s.Load();
        s.Em1Settings->Wavelength = 450.0f;
        s.Em1Settings->DetName = "TCSPC PMT";
        s.Em1Settings->PolIn = 1;
        s.IrisSetting = 35;
        s.Mode = 2;
        s.CurrentSample = 1;
        s.InstResponse = true;
        s.Save();
    }
    const auto value = [](const std::string& key, const std::string& name) {
        return reg().readValue(Hive::CurrentUser, key, name);
    };
    EXPECT_EQ(value(InstrumentKey + "\\Sample1", "CurrentSample"), RegValue::fromDWord(1));
    EXPECT_EQ(value(InstrumentKey + "\\Sample1", "InstResponse"), RegValue::fromDWord(1));
    EXPECT_EQ(value(InstrumentKey + "\\Sample1", "Live"), RegValue::fromDWord(0));
    EXPECT_EQ(value(SigRateKey + "\\Sample1\\Emission1", "DetName"), RegValue::fromString("TCSPC PMT"));
    EXPECT_EQ(value(SigRateKey + "\\Sample1\\Emission1", "PolIn"), RegValue::fromDWord(1));
    EXPECT_EQ(value(SigRateKey + "\\Sample1", "IrisSetting"), RegValue::fromDWord(35));

    TSigRateParams monitor(InstrumentKey, 0);
    monitor.Load();
    EXPECT_FLOAT_EQ(monitor.Em1Settings->Wavelength, 450.0f);
    EXPECT_EQ(monitor.Em1Settings->DetName, "TCSPC PMT");
    EXPECT_EQ(monitor.Mode, 2);
    monitor.Save(); // keeps what it does not change
    TFLSample again(InstrumentKey, 0);
    again.Load();
    EXPECT_EQ(again.Mode, 2);
    EXPECT_TRUE(again.InstResponse);
}

TEST_F(SampleSettingsTest, DamagedRealFallsBackToItsDefaultAndSaysSoOnce)
{
    ui.setAutoAnswerMessages(true);
    const std::string arm = SigRateKey + "\\Sample1\\Excitation";
    // A float's 4 bytes, a text and an integer where an 8-byte double belongs.
    const std::pair<const char*, RegValue> damaged[] = {
        {"SlitGap", RegValue::fromBinary(std::string("\x00\x00\xa0\x40", 4))},
        {"Wavelength", RegValue::fromString("450")},
        {"PolAngle", RegValue::fromDWord(90)},
    };
    for (const auto& [name, value] : damaged)
        reg().writeValue(Hive::CurrentUser, arm, name, value);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        TSigRateParams p(InstrumentKey, 0);
        ASSERT_NO_THROW(p.Load());
        EXPECT_FLOAT_EQ(p.ExSettings->Slit, 7.0f);
        EXPECT_FLOAT_EQ(p.ExSettings->Wavelength, 900.0f);
        EXPECT_FLOAT_EQ(p.ExSettings->PolAngle, 0.0f);
    }
    ASSERT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "The stored setting \"PolAngle\" below " + arm + " could not be read.\n"
              "Its default, 0, is used and stored in its place.");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
    // The defaults now stand in the registry as doubles: 7 is 0x401C000000000000.
    EXPECT_EQ(reg().readValue(Hive::CurrentUser, arm, "SlitGap"),
              RegValue::fromBinary(std::string("\0\0\0\0\0\0\x1c\x40", 8)));
}

} // namespace
} // namespace vexa::test
