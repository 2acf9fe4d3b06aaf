#pragma once
// The emulated card's settings: its own light (used while the instrument's
// world is not attached), its analog front end and its fault switches,
// each a named value with a checked range. They live in the registry below
// the card library's key, in the subkey "Emulator" (HKEY_LOCAL_MACHINE),
// which nothing else enumerates: reals as 8-byte doubles, the others as
// 32-bit integers. Missing or out-of-range values take their defaults.
// Tests can put settings of their own in place of the registry's.

#include "instrument/NamedSettings.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vexa::emu {

inline constexpr const char* EmulatorKey =
    "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\Emulator";

enum class Setting {
    // The card's own light
    Lifetime1, Lifetime2, Lifetime3, Lifetime4,     // ns; 0 = component off
    Amplitude1, Amplitude2, Amplitude3, Amplitude4, // pre-exponential factors
    IrfWidth,        // ns, full width at half maximum of the response
    IrfPosition,     // ns after the excitation pulse (cables), before any delay
    RepetitionRate,  // Hz, excitation pulses
    CountRate,       // detected decay photons per second (at the -12 mV threshold)
    BackgroundRate,  // background photons per second, uniform in time
    Seed,
    // Card and driver
    NoDriver,        // 1: the driver device is missing
    DriverVersion,   // x 100 (504 = 5.04)
    NoCard,          // 1: the PCI scan finds nothing
    CardLocked,      // 1: registration is refused
    DmaLockFails,    // 1: the DMA buffer cannot be locked
    Firmware,        // PCI revision byte
    MemoryCode,      // time-tag memory code 0..7 (2: 131072 words)
    DmaDelay,        // ms each DMA transfer takes
    DmaStuck,        // 1: DMA transfers never end
    FramBusy,        // ms the FRAM interface stays busy after each write
    FramStuck,       // 1: the FRAM interface is always busy
    FramImage,       // image of a new FRAM: 0 programmed, 1 blank, 2 old layout
    RecordWrites,    // 1: the card keeps a log of every register write
    // Analog front end
    PileUp,          // 1: only the first photon after a start is timed
    DeadTimeNs,      // ns the TAC and ADC stay busy after each recorded event
    PhotonPulseMv,   // mean height of a detector's single-photon pulses
    SyncPulseMv,     // height of the lamp's sync pulses
    Count
};

enum FramImageKind { FramProgrammed = 0, FramBlank = 1, FramOldLayout = 2 };

using vexa::instrument::SettingInfo;

const SettingInfo& settingInfo(Setting s);
std::optional<Setting> settingByName(const std::string& name); // any case

class EmulatorSettings {
public:
    EmulatorSettings(); // every setting at its default

    double get(Setting s) const { return table_.get(size_t(s)); }
    // Throws vexa::Exception naming the setting and its range when v is out
    // of range (or not a whole number for an integer setting).
    void set(Setting s, double v) { table_.set(size_t(s), v, "Emulator setting"); }
    bool flag(Setting s) const { return get(s) != 0; }
    uint32_t integer(Setting s) const { return static_cast<uint32_t>(get(s)); }
    vexa::instrument::NamedSettings& table() { return table_; }
    const vexa::instrument::NamedSettings& table() const { return table_; }

    // File holding the card's FRAM image; empty: beside the registry's
    // database ("EmulatedCardFRAM.bin"), or nowhere when that is unknown.
    std::string framFile;

    // The card's own light: lifetimes in ns (up to four) with their
    // amplitudes (missing ones 1); none: the response alone. Throws
    // vexa::Exception on a value out of range.
    void setDecay(const std::vector<double>& lifetimesNs, const std::vector<double>& amplitudes);

    // The settings in force: a test's, when installed, else the registry's.
    static EmulatorSettings load();
    static EmulatorSettings fromRegistry();
    // Takes these settings from the settings in force (as load() would),
    // leaving the others as they are.
    void follow(std::initializer_list<Setting> settings);
    // Writes every setting to the registry.
    void saveToRegistry() const { table_.saveToRegistry(); }
    std::string framPath() const;

private:
    vexa::instrument::NamedSettings table_;
};

// What `vexaemulator decay` and `vexaemulator irf` do: the decay (no
// lifetime: the response alone) becomes the card's own light and the decay
// of the sample in the instrument's beam, in the registry, where the card
// and the attached world take it at the start of the next run. Throws
// vexa::Exception on more than four lifetimes or a value out of range, and
// then writes nothing.
void loadDecay(const std::vector<double>& lifetimesNs, const std::vector<double>& amplitudes);

// Puts a test's settings in place of the registry's for its lifetime.
class ScopedEmulatorSettings {
public:
    explicit ScopedEmulatorSettings(const EmulatorSettings& settings);
    ~ScopedEmulatorSettings();
    ScopedEmulatorSettings(const ScopedEmulatorSettings&) = delete;
    ScopedEmulatorSettings& operator=(const ScopedEmulatorSettings&) = delete;
    // Changes take effect where the card reads its settings: the DMA
    // switches at each transfer, the other faults when the driver is opened,
    // the light and front end at the start of each run.
    EmulatorSettings& settings() { return settings_; }

private:
    EmulatorSettings settings_;
};

} // namespace vexa::emu
