#pragma once
// The emulated instrument's physical world, one per process: the bench
// (wavelengths, slits, polarisers, port mirrors, iris, shutters, sample
// holder), the lamps, the three samples, the detectors and the two
// temperature plants. The emulators are its far ends: the emulated
// controller moves the bench, the emulated card and the counter library
// read what their detectors see. Nothing above the real interfaces uses it.
//
// Arms: 0 excitation, 1 and 2 the emission arms. Ports 0..2 of an arm are
// the places its port mirrors can face. Which lamp sits on which
// excitation port and which detector on which emission port (with its
// count channel) is read from the hardware configuration in the registry
// at each reset, as a real instrument is built to its configuration.
//
// The settings in force (InstrumentSettings::load) are taken again at each
// reading and each command, so that what tools/emulator sets acts on every
// emulator's next reading, as a lamp put in front of the arm is seen at
// once; the power-on values (bench, plants, seed) act at the next reset.
//
// The world is "attached" while an emulated controller drives it; only
// then do the card and the counter take their light from it (with a real
// controller, or none, they keep their own settings). Each emulated
// controller attaches it for its life: the world stays attached while any
// one of them does, so that one going away does not cut off another.
//
// Thread-safe: the emulated controller runs on a thread of its own.

#include "instrument/InstrumentSettings.h"
#include "instrument/Random.h"
#include "instrument/TemperaturePlant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vexa::instrument {

struct DecayComponent {
    double lifetimeNs;
    double amplitude; // pre-exponential factor; may be negative
};

// What one detector sees of the pulsed (flash lamp) light.
struct PulsedLight {
    double pulseRateHz = 0; // flashes reaching the sample per second (0: none)
    // The decay: sum of amplitude x exp(-t / lifetime), non-negative for
    // t >= 0, plus a share that follows the excitation pulse itself
    // (scatter). Weights in amplitude x ns, so the decay's photons are
    // sum(amplitude x lifetime) against scatterWeight.
    std::vector<DecayComponent> components;
    double scatterWeight = 0;
    double photonsPerPulse = 0; // mean detected photons per flash, decay and scatter
    double darkRate = 0;        // counts/s, with or without light
};

struct Bench {
    std::array<double, 3> wavelengthNm{};
    std::array<double, 3> bandpassNm{};
    std::array<bool, 3> polariserIn{};
    std::array<double, 3> polariserDeg{};
    std::array<int, 3> facedPort{}; // port each arm's mirrors face
    double irisPercent = 20;
    bool xenonShutterOpen = false;
    bool usShutterOpen = false;
    int sample = 1;                 // 1..3
    double nsLampFrequencyKHz = 0;  // 0: not flashing
    double nsLampEht = 6.8;         // kV
};

// A detector of the configuration: where it sits and the channel that
// counts it (controller 0-9, card 10-19, counter 20-29).
struct DetectorPlace {
    int arm;
    int port;
    int channel;
};

class World {
public:
    // The process's world, created at first use from the settings in force.
    static World& instance();

    // Back to power-on: settings (the test's or the registry's), the
    // configuration's lamps and detectors, the bench, the plants and the
    // random streams.
    void reset();
    // Takes the settings in force again (the samples, lamps and detectors'
    // physics) without powering off: the bench, the plants and the random
    // streams keep their state. Every reading does this itself.
    void reloadSettings();

    bool attached() const;
    // How many emulators drive the world now (a library loaded beside its
    // test's own copy keeps one of its own).
    int attachments() const;
    // true adds an attachment, false takes one away.
    void setAttached(bool on);

    InstrumentSettings settings() const;
    Bench bench() const;
    void setWavelength(int arm, double nm);
    void setBandpass(int arm, double nm);
    void setPolariser(int arm, bool in, double degrees);
    void setFacedPort(int arm, int port);
    void setIris(double percent);
    void setXenonShutter(bool open);
    void setUsShutter(bool open);
    void setSampleHolder(double position); // nearest of 1..3
    void setNsLamp(double frequencyKHz, double eht);

    std::vector<DetectorPlace> detectors() const;

    // Fault switch: the detector on `channel` gives `goodReadings` more rate
    // readings and then fails the next `failedReadings` (its supply trips and
    // comes back); a reset clears it. The emulators that read rates ask
    // rateReadingFails once per reading; it counts that reading.
    void setRateReadingFault(int channel, int goodReadings, int failedReadings);
    bool rateReadingFails(int channel);

    // Pulsed light seen by the detector on a channel (card channels 11-19),
    // now or at the platform clock's `nowMs` (an emulator that already
    // knows the time does not read the clock again).
    PulsedLight pulsedLight(int channel) const;
    PulsedLight pulsedLight(int channel, uint32_t nowMs) const;
    // Mean count rate (1/s) of the detector on a channel, from every lamp
    // (the flash lamp's mean rate included) and its dark counts; -1 when no
    // detector is configured there. The reference detector (excitation arm)
    // sees the lamp itself.
    double countRate(int channel) const;
    // Flashes per second of the lamp the excitation mirrors face (0 when
    // that is not the flashing nanosecond lamp).
    double pulseRateHz() const;

    // Temperatures: the cryostat in K, the bath in °C; readings carry the
    // seeded noise, sampleTemperatureK is the sample's true temperature.
    double readCryostatK();
    void setCryostatTarget(double kelvin);
    void setCryostatHeaterAuto(bool on);
    double readBathC();
    void setBathTarget(double celsius);
    double sampleTemperatureK() const;

    // Numbers the emulated card's runs from power-on (0, 1, 2, ...). A run
    // seeds its photon streams from the card's seed and its number, so that
    // successive runs, even of card objects made afresh for each
    // measurement, are independent samples, while a reset instrument
    // replays the same photons.
    uint64_t nextCardRun();

    // The sample's decay at given conditions (for tests and tools): emission
    // arm `arm` at the bench's wavelengths and polarisers.
    std::vector<DecayComponent> sampleDecay(const Bench& bench, int arm, double kelvin,
                                            double* scatterWeight = nullptr) const;

private:
    World();
    void resetLocked();
    double opticalSignal(const Bench& bench, int arm, double kelvin, bool steadyLamp) const;
    double pulseRateLocked() const;
    double excitationLight(const Bench& bench, bool steadyLamp) const;
    double sampleTemperatureLocked(uint32_t nowMs) const;
    void followSettingsLocked() const;

    mutable std::mutex mutex_;
    // Followed at each reading (const ones included).
    mutable InstrumentSettings settings_;
    mutable RegistryStamp settingsSeen_;
    Bench bench_;
    Bench referenceBench_;
    std::vector<DetectorPlace> detectors_;
    struct RateReadingFault {
        int channel = -1;
        int goodReadings = 0;
        int failedReadings = 0;
    };
    RateReadingFault rateFault_;
    int nsLampPort_ = 0;
    int xeLampPort_ = 2;
    int attachments_ = 0;
    std::unique_ptr<TemperaturePlant> cryostat_;
    std::unique_ptr<TemperaturePlant> bath_;
    RandomStream noise_;
    uint64_t cardRuns_ = 0;
};

// Attaches the world for a scope (tests), from a reset state.
class ScopedAttachedWorld {
public:
    ScopedAttachedWorld();
    ~ScopedAttachedWorld();
    ScopedAttachedWorld(const ScopedAttachedWorld&) = delete;
    ScopedAttachedWorld& operator=(const ScopedAttachedWorld&) = delete;
    World& world() { return World::instance(); }
};

} // namespace vexa::instrument
