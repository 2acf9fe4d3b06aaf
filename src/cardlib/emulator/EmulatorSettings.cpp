#include "cardlib/emulator/EmulatorSettings.h"

#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace vexa::emu {

namespace {

constexpr SettingInfo Infos[int(Setting::Count)] = {
    {"Lifetime1", true, 0, 1e6, 2.0, "ns"},
    {"Lifetime2", true, 0, 1e6, 8.0, "ns"},
    {"Lifetime3", true, 0, 1e6, 0.0, "ns"},
    {"Lifetime4", true, 0, 1e6, 0.0, "ns"},
    {"Amplitude1", true, 0, 1e6, 0.7, ""},
    {"Amplitude2", true, 0, 1e6, 0.3, ""},
    {"Amplitude3", true, 0, 1e6, 0.0, ""},
    {"Amplitude4", true, 0, 1e6, 0.0, ""},
    {"IRFWidth", true, 0.001, 10, 0.5, "ns"},
    {"IRFPosition", true, 0, 1e6, 5.0, "ns"},
    {"RepetitionRate", true, 1e3, 1e8, 1e7, "Hz"},
    {"CountRate", true, 0, 1e8, 20000, "1/s"},
    {"BackgroundRate", true, 0, 1e8, 50, "1/s"},
    {"Seed", false, 0, 4294967295.0, 1, ""},
    {"NoDriver", false, 0, 1, 0, ""},
    {"DriverVersion", false, 0, 9999, 504, ""},
    {"NoCard", false, 0, 1, 0, ""},
    {"CardLocked", false, 0, 1, 0, ""},
    {"DMALockFails", false, 0, 1, 0, ""},
    {"Firmware", false, 0, 255, 46, ""},
    {"MemoryCode", false, 0, 7, 2, ""},
    {"DMADelay", false, 0, 3600000, 0, "ms"},
    {"DMAStuck", false, 0, 1, 0, ""},
    {"FRAMBusy", false, 0, 3600000, 0, "ms"},
    {"FRAMStuck", false, 0, 1, 0, ""},
    {"FRAMImage", false, 0, 2, 0, ""},
    {"RecordWrites", false, 0, 1, 0, ""},
};

bool inRange(const SettingInfo& info, double v)
{
    if (!std::isfinite(v) || v < info.min || v > info.max)
        return false;
    return info.real || v == std::floor(v);
}

const EmulatorSettings* g_override = nullptr;

} // namespace

const SettingInfo& settingInfo(Setting s)
{
    return Infos[int(s)];
}

std::optional<Setting> settingByName(const std::string& name)
{
    for (int i = 0; i < int(Setting::Count); ++i)
        if (strcasecmp(Infos[i].name, name.c_str()) == 0)
            return Setting(i);
    return std::nullopt;
}

EmulatorSettings::EmulatorSettings()
{
    for (int i = 0; i < int(Setting::Count); ++i)
        values_[i] = Infos[i].def;
}

void EmulatorSettings::set(Setting s, double v)
{
    const SettingInfo& info = settingInfo(s);
    if (!inRange(info, v)) {
        char text[200];
        std::snprintf(text, sizeof text, "Emulator setting %s must be %s between %g and %g",
                      info.name, info.real ? "a number" : "a whole number", info.min, info.max);
        throw Exception(text);
    }
    values_[int(s)] = v;
}

EmulatorSettings EmulatorSettings::load()
{
    return g_override ? *g_override : fromRegistry();
}

EmulatorSettings EmulatorSettings::fromRegistry()
{
    EmulatorSettings settings;
    Registry& registry = Registry::instance();
    for (int i = 0; i < int(Setting::Count); ++i) {
        const SettingInfo& info = Infos[i];
        const auto value = registry.readValue(Hive::LocalMachine, EmulatorKey, info.name);
        if (!value)
            continue;
        double v;
        if (info.real && value->type == RegType::Binary && value->data.size() == sizeof(double))
            std::memcpy(&v, value->data.data(), sizeof v);
        else if (!info.real && value->type == RegType::DWord)
            v = value->dword;
        else
            continue;
        if (inRange(info, v))
            settings.values_[i] = v;
    }
    return settings;
}

void EmulatorSettings::saveToRegistry() const
{
    Registry& registry = Registry::instance();
    for (int i = 0; i < int(Setting::Count); ++i) {
        const SettingInfo& info = Infos[i];
        if (info.real) {
            std::string bytes(sizeof(double), '\0');
            std::memcpy(bytes.data(), &values_[i], sizeof(double));
            registry.writeBinary(Hive::LocalMachine, EmulatorKey, info.name, bytes);
        } else {
            registry.writeDWord(Hive::LocalMachine, EmulatorKey, info.name,
                                static_cast<uint32_t>(values_[i]));
        }
    }
}

std::string EmulatorSettings::framPath() const
{
    if (!framFile.empty())
        return framFile;
    const std::string folder = Registry::defaultFolder();
    return folder.empty() ? std::string() : folder + "/EmulatedCardFRAM.bin";
}

ScopedEmulatorSettings::ScopedEmulatorSettings(const EmulatorSettings& settings)
    : settings_(settings)
{
    g_override = &settings_;
}

ScopedEmulatorSettings::~ScopedEmulatorSettings()
{
    g_override = nullptr;
}

} // namespace vexa::emu
