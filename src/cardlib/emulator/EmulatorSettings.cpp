/*
 * Defines the range and default of each emulator setting and decides where the values in force
 * come from. An EmulatorSettings object is a private copy: load fills it from the installed
 * override or else from the registry, and follow refreshes chosen entries later from the same
 * source. ScopedEmulatorSettings installs the override, while loadDecay goes to the registry
 * directly.
 */
#include "cardlib/emulator/EmulatorSettings.h"

#include "instrument/InstrumentSettings.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

namespace vexa::emu {

namespace {

// Rows must stand in the order of the Setting enum, whose values index this array and the table
// built from it. A forgotten row would still compile, because Setting::Count fixes the size.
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
    {"PileUp", false, 0, 1, 1, ""},
    {"DeadTimeNs", true, 0, 1e6, 125, "ns"},
    {"PhotonPulseMv", true, 1, 5000, 100, "mV"},
    {"SyncPulseMv", true, 1, 5000, 800, "mV"},
};

// Not owned: points into the live ScopedEmulatorSettings; null means the registry applies.
const EmulatorSettings* g_override = nullptr;

} // namespace

const SettingInfo& settingInfo(Setting s)
{
    return Infos[int(s)];
}

std::optional<Setting> settingByName(const std::string& name)
{
    // The default object is built only for its table's name search; the index found is the enum
    // value.
    const auto index = EmulatorSettings().table().indexOf(name);
    return index ? std::optional<Setting>(Setting(*index)) : std::nullopt;
}

EmulatorSettings::EmulatorSettings() : table_(EmulatorKey, Infos) {}

void EmulatorSettings::setDecay(const std::vector<double>& lifetimesNs,
                                const std::vector<double>& amplitudes)
{
    if (lifetimesNs.size() > 4 || amplitudes.size() > lifetimesNs.size())
        throw vexa::Exception("Give up to four lifetimes and at most one amplitude for each");
    // All four pairs are written, so components of an earlier decay are switched off. Lifetimes 3
    // and 5 with the single amplitude 0.4 give 3/0.4, 5/1, 0/0 and 0/0.
    for (size_t i = 0; i < 4; ++i) {
        const bool used = i < lifetimesNs.size();
        set(Setting(size_t(Setting::Lifetime1) + i), used ? lifetimesNs[i] : 0.0);
        set(Setting(size_t(Setting::Amplitude1) + i),
            used ? (i < amplitudes.size() ? amplitudes[i] : 1.0) : 0.0);
    }
}

void loadDecay(const std::vector<double>& lifetimesNs, const std::vector<double>& amplitudes)
{
    EmulatorSettings card = EmulatorSettings::fromRegistry();
    card.setDecay(lifetimesNs, amplitudes);
    vexa::instrument::InstrumentSettings world = vexa::instrument::InstrumentSettings::fromRegistry();
    world.loadDecay(lifetimesNs, amplitudes);
    // Saving waits until both objects have accepted the values, so an exception above leaves the
    // registry untouched.
    card.saveToRegistry();
    world.saveToRegistry();
}

EmulatorSettings EmulatorSettings::load()
{
    return g_override ? *g_override : fromRegistry();
}

EmulatorSettings EmulatorSettings::fromRegistry()
{
    EmulatorSettings settings;
    settings.table_.loadFromRegistry();
    return settings;
}

void EmulatorSettings::follow(std::initializer_list<Setting> settings)
{
    for (const Setting s : settings) {
        // The same choice as in load, made per setting; framFile is not refreshed.
        if (g_override)
            table_.set(size_t(s), g_override->get(s));
        else
            table_.loadFromRegistry(size_t(s));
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
    // Points at the member copy, so changes made through settings() are seen by the next load or
    // follow.
    g_override = &settings_;
}

ScopedEmulatorSettings::~ScopedEmulatorSettings()
{
    // Goes back to the registry, not to an earlier override, so scopes must not be nested.
    g_override = nullptr;
}

} // namespace vexa::emu
