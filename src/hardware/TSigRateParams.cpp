/*
 * Keeps one sample position's settings under the current user's registry keys. The shared values
 * go below SampleKey, which does not depend on the caller's base key; TFLSample adds its own three
 * below that base key. Both use the one RegIni and pass it the full key path. Load creates the
 * keys before reading, and the value names in Load and Save must stay matched.
 */
#include "hardware/TSigRateParams.h"

#include "hardware/StoredSettings.h"
#include "platform/Registry.h"

namespace {
void createUserKey(const std::string& path)
{
    vexa::Registry::instance().createKey(vexa::Hive::CurrentUser, path);
}
} // namespace

// Index 0 gives SampleNumber "1" and index 2 gives "3". The arm objects exist from here on, as
// Load and Save dereference them without a test.
TSigRateParams::TSigRateParams(const std::string& baseKey, int sampleIndex)
    : ExSettings(std::make_unique<TWaveArmSettings>()),
      Em1Settings(std::make_unique<TWaveArmSettings>()),
      Em2Settings(std::make_unique<TWaveArmSettings>()), BaseKey(baseKey),
      SampleNumber(std::to_string(sampleIndex + 1)),
      RegIni(std::make_unique<TRegIniQAZ>(vexa::Hive::CurrentUser, baseKey))
{
}

// Pairs each subkey name with its arm so that Load and Save walk the same list. The pointers are
// not const although the method is, as Load writes through them.
std::array<std::pair<const char*, TWaveArmSettings*>, 3> TSigRateParams::arms() const
{
    return {{{"Excitation", ExSettings.get()},
             {"Emission1", Em1Settings.get()},
             {"Emission2", Em2Settings.get()}}};
}

void TSigRateParams::Load()
{
    const std::string key = SampleKey();
    createUserKey(key);
    Mode = RegIni->ReadInteger(key, "Mode", 0);
    IrisSetting = RegIni->ReadInteger(key, "IrisSetting", 20);
    LampIndex = RegIni->ReadInteger(key, "LampIndex", 0);
    ExIncrement = RegIni->ReadInteger(key, "ExIncrement", 0);
    Em1Increment = RegIni->ReadInteger(key, "Em1Increment", 0);
    Em2Increment = RegIni->ReadInteger(key, "Em2Increment", 0);
    for (const auto& [name, s] : arms()) {
        const std::string armKey = key + "\\" + name;
        createUserKey(armKey);
        s->PolAngle = static_cast<float>(vexa::ReadFloatSetting(*RegIni, armKey, "PolAngle", 0.0));
        s->Wavelength = static_cast<float>(vexa::ReadFloatSetting(*RegIni, armKey, "Wavelength", 900.0));
        // PolIn is a number in memory but a bool in the registry: any non-zero value comes back as
        // 1.
        s->PolIn = RegIni->ReadBool(armKey, "PolIn", false) ? 1 : 0;
        s->Slit = static_cast<float>(vexa::ReadFloatSetting(*RegIni, armKey, "SlitGap", 7.0));
        // The cast keeps the low 16 bits: a stored 65537 becomes 1.
        s->DetIndex = static_cast<uint16_t>(RegIni->ReadInteger(armKey, "DetNumber", 0));
        s->DetName = RegIni->ReadString(armKey, "DetName", "None");
    }
}

void TSigRateParams::Save()
{
    const std::string key = SampleKey();
    RegIni->WriteInteger(key, "Mode", Mode);
    RegIni->WriteInteger(key, "IrisSetting", IrisSetting);
    RegIni->WriteInteger(key, "LampIndex", LampIndex);
    RegIni->WriteInteger(key, "ExIncrement", ExIncrement);
    RegIni->WriteInteger(key, "Em1Increment", Em1Increment);
    RegIni->WriteInteger(key, "Em2Increment", Em2Increment);
    for (const auto& [name, s] : arms()) {
        const std::string armKey = key + "\\" + name;
        RegIni->WriteFloat(armKey, "PolAngle", s->PolAngle);
        RegIni->WriteFloat(armKey, "Wavelength", s->Wavelength);
        RegIni->WriteBool(armKey, "PolIn", s->PolIn != 0);
        RegIni->WriteFloat(armKey, "SlitGap", s->Slit);
        RegIni->WriteInteger(armKey, "DetNumber", s->DetIndex);
        RegIni->WriteString(armKey, "DetName", s->DetName);
    }
}

void TFLSample::Load()
{
    // SampleKey and ownSampleKey are different keys unless the base key equals OwnKey, so each
    // Load creates its own.
    TSigRateParams::Load();
    const std::string key = ownSampleKey();
    createUserKey(key);
    CurrentSample = RegIni->ReadInteger(key, "CurrentSample", 0);
    InstResponse = RegIni->ReadBool(key, "InstResponse", false);
    Live = RegIni->ReadBool(key, "Live", false);
}

void TFLSample::Save()
{
    TSigRateParams::Save();
    const std::string key = ownSampleKey();
    RegIni->WriteInteger(key, "CurrentSample", CurrentSample);
    RegIni->WriteBool(key, "InstResponse", InstResponse);
    RegIni->WriteBool(key, "Live", Live);
}
