#include "hardware/TSigRateParams.h"

#include "platform/Registry.h"
#include "platform/UiService.h"

namespace {
void createUserKey(const std::string& path)
{
    vexa::Registry::instance().createKey(vexa::Hive::CurrentUser, path);
}

// A value of another type or size would refuse the dialogs that load these
// settings at every opening: its default takes its place in the registry,
// and the operator hears of it this once.
double readSetting(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def)
{
    try {
        return ini.ReadFloat(section, name, def);
    } catch (const ERegistryException&) {
        ini.WriteFloat(section, name, def);
        vexa::messageBox(QStringLiteral("The stored setting \"%1\" below %2 could not be read.\n"
                                        "Its default, %3, is used and stored in its place.")
                             .arg(QString::fromLatin1(name.c_str()), QString::fromLatin1(section.c_str()))
                             .arg(def),
                         QStringLiteral("Settings"), vexa::MsgIcon::Warning);
        return def;
    }
}
} // namespace

TSigRateParams::TSigRateParams(const std::string& baseKey, int sampleIndex)
    : ExSettings(std::make_unique<TWaveArmSettings>()),
      Em1Settings(std::make_unique<TWaveArmSettings>()),
      Em2Settings(std::make_unique<TWaveArmSettings>()), BaseKey(baseKey),
      SampleNumber(std::to_string(sampleIndex + 1)),
      RegIni(std::make_unique<TRegIniQAZ>(vexa::Hive::CurrentUser, baseKey))
{
}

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
        s->PolAngle = static_cast<float>(readSetting(*RegIni, armKey, "PolAngle", 0.0));
        s->Wavelength = static_cast<float>(readSetting(*RegIni, armKey, "Wavelength", 900.0));
        s->PolIn = RegIni->ReadBool(armKey, "PolIn", false) ? 1 : 0;
        s->Slit = static_cast<float>(readSetting(*RegIni, armKey, "SlitGap", 7.0));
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
