/*
 * Holds the names, limits and defaults of the emulated instrument's settings and decides which set
 * is in force. A static pointer chooses between a test's settings and the registry: load and
 * follow look at it first, while fromRegistry goes past it. Construction alone gives the defaults.
 * loadDecay changes only the object in memory, so saveToRegistry must follow before a reader of
 * the registry sees the decay.
 */
#include "instrument/InstrumentSettings.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <iterator>

namespace vexa::instrument {

namespace {

// Sample 1's band amplitudes are chosen so that at the power-on emission
// wavelength (450 nm) the two components have the pre-exponential factors
// 0.7 (2 ns) and 0.3 (8 ns).
double bandPeakFor(double amplitudeAt450, double centreNm, double widthNm)
{
    const double d = 450.0 - centreNm;
    // Inverts a Gaussian band at 450 nm. For 0.7 at 420 nm with width 25, d is 30, the exponent
    // 0.72 and the peak about 1.44.
    return amplitudeAt450 * std::exp(d * d / (2 * widthNm * widthNm));
}

// k such that a lifetime of 8 ns at 293.15 K halves at 330 K.
double quenchRateFor(double energyK)
{
    // Solves 1/4 = 1/8 + k (exp(-Ea/330) - exp(-Ea/293.15)) for k. At 5000 K this is 0.125 /
    // 2.24e-7, about 5.6e5 per ns. The table's default fits that energy only: setting
    // QuenchEnergyK does not recompute QuenchRate.
    return (1.0 / 4 - 1.0 / 8) / (std::exp(-energyK / 330) - std::exp(-energyK / 293.15));
}

// Entries stand in the order of Setting, because get and set use the enumerator as the index.
const SettingInfo Infos[] = {
    {"Seed", false, 0, 4294967295.0, 1, ""},
    {"TimeScale", true, 0, 1000, 1, ""},
    {"ExWavelength", true, 200, 900, 350, "nm"},
    {"EmWavelength", true, 200, 900, 450, "nm"},
    {"Bandpass", true, 0.01, 50, 1.35, "nm"},
    {"SampleHolder", false, 1, 3, 1, ""},
    {"NsLampFrequency", true, 0, 1000, 40, "kHz"},
    {"PhotonsPerPulse", true, 0, 100, 0.05, ""},
    {"SteadyStateRate", true, 0, 1e9, 1e5, "1/s"},
    {"DarkRate", true, 0, 1e7, 50, "1/s"},
    {"StandardLamp", false, 0, 1, 0, ""},
    {"GFactorArm1", true, 0.01, 100, 0.8, ""},
    {"GFactorArm2", true, 0.01, 100, 1.1, ""},
    {"Scatter", true, 0, 1e6, 0.05, "ns"},
    {"S1Band1Nm", true, 200, 900, 420, "nm"},
    {"S1Band1WidthNm", true, 1, 500, 25, "nm"},
    {"S1Band1LifetimeNs", true, 0.001, 1e6, 2, "ns"},
    {"S1Band1Amplitude", true, 0, 1e6, bandPeakFor(0.7, 420, 25), ""},
    {"S1Band2Nm", true, 200, 900, 520, "nm"},
    {"S1Band2WidthNm", true, 1, 500, 40, "nm"},
    {"S1Band2LifetimeNs", true, 0.001, 1e6, 8, "ns"},
    {"S1Band2Amplitude", true, 0, 1e6, bandPeakFor(0.3, 520, 40), ""},
    {"S1AbsorptionNm", true, 200, 900, 350, "nm"},
    {"S1AbsorptionWidthNm", true, 1, 500, 30, "nm"},
    {"S2EmissionNm", true, 200, 900, 480, "nm"},
    {"S2EmissionWidthNm", true, 1, 500, 35, "nm"},
    {"S2LifetimeNs", true, 0.001, 1e6, 4, "ns"},
    {"S2Anisotropy", true, -0.2, 0.4, 0.35, ""},
    {"S2RotationNs", true, 0.001, 1e6, 1, "ns"},
    {"S2AbsorptionNm", true, 200, 900, 400, "nm"},
    {"S2AbsorptionWidthNm", true, 1, 500, 40, "nm"},
    {"S3Scatter", true, 0, 1e6, 4, "ns"},
    {"QuenchEnergyK", true, 0, 1e5, 5000, "K"},
    {"QuenchRate", true, 0, 1e12, quenchRateFor(5000), "1/ns"},
    {"SampleInBath", false, 0, 1, 0, ""},
    {"StartTemperatureK", true, 4, 500, 293.15, "K"},
    {"CryostatRate", true, 0.001, 100, 2, "K/s"},
    {"CryostatDriftRate", true, 0, 100, 0.5, "K/s"},
    {"CryostatFloorK", true, 4, 300, 77, "K"},
    {"BathRate", true, 0.001, 100, 0.5, "C/s"},
    {"TemperatureNoise", true, 0, 10, 0.01, "K"},
    {"NsLampExternalTrigger", false, 0, 1, 0, ""},
    {"LoadedDecay", false, 0, 1, 0, ""},
    {"LoadedLifetime1", true, 0, 1e6, 0, "ns"},
    {"LoadedLifetime2", true, 0, 1e6, 0, "ns"},
    {"LoadedLifetime3", true, 0, 1e6, 0, "ns"},
    {"LoadedLifetime4", true, 0, 1e6, 0, "ns"},
    {"LoadedAmplitude1", true, -1e6, 1e6, 0, ""},
    {"LoadedAmplitude2", true, -1e6, 1e6, 0, ""},
    {"LoadedAmplitude3", true, -1e6, 1e6, 0, ""},
    {"LoadedAmplitude4", true, -1e6, 1e6, 0, ""},
};

// Compares the counts only; two swapped entries would still compile and exchange their values.
static_assert(std::size(Infos) == size_t(Setting::Count), "one entry per setting");

const InstrumentSettings* g_override = nullptr;

} // namespace

InstrumentSettings::InstrumentSettings() : table_(InstrumentKey, Infos) {}

InstrumentSettings InstrumentSettings::load()
{
    return g_override ? *g_override : fromRegistry();
}

void InstrumentSettings::follow(InstrumentSettings& settings, RegistryStamp& seen)
{
    if (g_override) {
        settings = *g_override;
        // Forgets the stamp, since settings no longer holds registry values. A kept one could
        // match an unwritten registry later and leave the test's values in place.
        seen = {};
        return;
    }
    // Taken before the values are read, so a write during the read leaves seen behind and the next
    // call reads again.
    const RegistryStamp now = Registry::instance().stamp(Hive::LocalMachine);
    if (now == seen)
        return;
    settings = fromRegistry();
    seen = now;
}

InstrumentSettings InstrumentSettings::fromRegistry()
{
    InstrumentSettings settings;
    settings.table_.loadFromRegistry();
    return settings;
}

void InstrumentSettings::loadDecay(const std::vector<double>& lifetimesNs,
                                   const std::vector<double>& amplitudes)
{
    if (lifetimesNs.size() > size_t(LoadedComponents) || amplitudes.size() > lifetimesNs.size())
        throw vexa::Exception("Give up to four lifetimes and at most one amplitude for each");
    set(Setting::LoadedDecay, 1);
    // Relies on the four lifetimes and the four amplitudes being consecutive enumerators.
    // Lifetimes {2, 8} with amplitudes {0.7} store 2, 8, 0, 0 and 0.7, 1, 0, 0, so nothing of an
    // earlier decay remains.
    for (size_t i = 0; i < size_t(LoadedComponents); ++i) {
        const bool used = i < lifetimesNs.size();
        set(Setting(size_t(Setting::LoadedLifetime1) + i), used ? lifetimesNs[i] : 0.0);
        set(Setting(size_t(Setting::LoadedAmplitude1) + i),
            used ? (i < amplitudes.size() ? amplitudes[i] : 1.0) : 0.0);
    }
}

ScopedInstrumentSettings::ScopedInstrumentSettings(const InstrumentSettings& settings)
    : settings_(settings)
{
    // Points at this object's own copy, so changes made through settings() show at the next load.
    g_override = &settings_;
}

ScopedInstrumentSettings::~ScopedInstrumentSettings()
{
    g_override = nullptr;
}

} // namespace vexa::instrument
