#pragma once
// The emulated instrument's settings: its start-up bench, lamps, samples,
// detectors and temperature plants, each a named value with unit, range
// and default, in the registry below InstrumentKey (HKEY_LOCAL_MACHINE).
// Tests can put settings of their own in place of the registry's.

#include "instrument/NamedSettings.h"
#include "platform/Registry.h"

#include <vector>

namespace vexa::instrument {

inline constexpr const char* InstrumentKey = "\\Software\\Qorv\\Vexa\\6.10\\Emulator\\Instrument";

enum class Setting {
    Seed,
    TimeScale,          // factor on the controller's move times (0: instant)
    // Bench at power-on
    ExWavelength,       // nm
    EmWavelength,       // nm, both emission arms
    Bandpass,           // nm, every slit
    SampleHolder,       // 1..3: the sample in the beam
    // Light and detection
    NsLampFrequency,    // kHz, flash rate at power-on (0: not flashing)
    PhotonsPerPulse,    // mean detected photons per flash, sample 1 at power-on
    SteadyStateRate,    // counts/s, sample 1 with the xenon lamp at power-on
    DarkRate,           // counts/s of every detector
    StandardLamp,       // 1: the emission arms see a 3000 K standard lamp
    GFactorArm1, GFactorArm2, // s_H / s_V of each emission arm
    Scatter,            // Rayleigh scatter of samples 1 and 2, relative to their emission
    // Sample 1: two emission bands, one absorption band
    S1Band1Nm, S1Band1WidthNm, S1Band1LifetimeNs, S1Band1Amplitude,
    S1Band2Nm, S1Band2WidthNm, S1Band2LifetimeNs, S1Band2Amplitude,
    S1AbsorptionNm, S1AbsorptionWidthNm,
    // Sample 2: one emitter with rotational depolarisation
    S2EmissionNm, S2EmissionWidthNm, S2LifetimeNs, S2Anisotropy, S2RotationNs,
    S2AbsorptionNm, S2AbsorptionWidthNm,
    // Sample 3: a scatterer, in units of sample 1's emission at power-on
    S3Scatter,
    // Temperature: 1/tau(T) = 1/tau + k (exp(-Ea/T) - exp(-Ea/T0)), with tau
    // the lifetime at T0 = 293.15 K
    QuenchEnergyK,      // Ea / k_B
    QuenchRate,         // k, 1/ns
    SampleInBath,       // 0: the sample sits in the cryostat, 1: in the water bath
    StartTemperatureK,
    CryostatRate,       // K/s with the heater automatic
    CryostatDriftRate,  // K/s towards the floor with the heater off, once a set
                        // point has put the coolant in (until then it stays
                        // at its start temperature)
    CryostatFloorK,
    BathRate,           // °C/s
    TemperatureNoise,   // ± of a reading
    // 1: the flash lamp fires from its own trigger generator at
    // NsLampFrequency; the controller sets its EHT but its frequency
    // commands (0 included) do not stop it
    NsLampExternalTrigger,
    // What the operator put in the beam: 1 makes the sample there decay with
    // LoadedLifetime1..4 and their amplitudes in place of its own lifetimes
    // (its spectra, intensity and anisotropy kept); with every lifetime 0 it
    // emits promptly and the detectors see the response alone. Like every
    // setting, read again at each reading, so that it acts on a running program.
    LoadedDecay,
    LoadedLifetime1, LoadedLifetime2, LoadedLifetime3, LoadedLifetime4, // ns; 0 = component off
    LoadedAmplitude1, LoadedAmplitude2, LoadedAmplitude3, LoadedAmplitude4,
    Count
};

inline constexpr int LoadedComponents = 4;

class InstrumentSettings {
public:
    InstrumentSettings();

    double get(Setting s) const { return table_.get(size_t(s)); }
    void set(Setting s, double v) { table_.set(size_t(s), v, "Instrument setting"); }
    uint32_t integer(Setting s) const { return uint32_t(get(s)); }
    NamedSettings& table() { return table_; }
    const NamedSettings& table() const { return table_; }

    // The settings in force: a test's when installed, else the registry's.
    static InstrumentSettings load();
    static InstrumentSettings fromRegistry();
    // Brings `settings` to the ones in force, reading the registry only when
    // it was written since `seen` (a reader that follows them at every
    // reading would otherwise read every value each time).
    static void follow(InstrumentSettings& settings, RegistryStamp& seen);
    void saveToRegistry() const { table_.saveToRegistry(); }

    // Loads a decay into the sample in the beam: lifetimes in ns (up to
    // four) with their amplitudes (missing ones 1); none: the response
    // alone. Throws vexa::Exception on more than four or a value out of
    // range.
    void loadDecay(const std::vector<double>& lifetimesNs, const std::vector<double>& amplitudes);

private:
    NamedSettings table_;
};

// Puts a test's settings in place of the registry's for its lifetime; the
// world takes them at its next reset.
class ScopedInstrumentSettings {
public:
    explicit ScopedInstrumentSettings(const InstrumentSettings& settings = InstrumentSettings());
    ~ScopedInstrumentSettings();
    ScopedInstrumentSettings(const ScopedInstrumentSettings&) = delete;
    ScopedInstrumentSettings& operator=(const ScopedInstrumentSettings&) = delete;
    InstrumentSettings& settings() { return settings_; }

private:
    InstrumentSettings settings_;
};

} // namespace vexa::instrument
