/*
 * Computes what each detector sees from one shared bench state. Commands change the bench or the
 * plants; readings follow the light on demand from lamp and excitation slit through the sample and
 * polarisers to the emission slit and detector. Light is scaled by its ratio to a reference bench
 * fixed at reset. One non-recursive mutex guards the state: the methods ending in Locked,
 * sampleDecay, excitationLight and opticalSignal do not take it, because readings call them while
 * holding it.
 */
#include "instrument/World.h"

#include "instrument/Optics.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cmath>

namespace vexa::instrument {

namespace {

constexpr const char* HardwareRoot = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";
constexpr double QuenchReferenceK = 293.15;
constexpr double ReferenceIrisPercent = 20;
constexpr double KelvinPerCelsius = 273.15;

std::optional<uint32_t> readDWord(const std::string& key, const char* name)
{
    const auto v = Registry::instance().readValue(Hive::LocalMachine, key, name);
    if (!v || v->type != RegType::DWord)
        return std::nullopt;
    return v->dword;
}

// The configured detectors (present ones with a port and a channel).
std::vector<DetectorPlace> configuredDetectors()
{
    std::vector<DetectorPlace> places;
    const std::string root = HardwareRoot;
    const auto add = [&](int arm, const std::string& key) {
        if (readDWord(key, "Present").value_or(0) == 0)
            return;
        const auto port = readDWord(key, "Port");
        const auto channel = readDWord(key, "MuxChan");
        // An entry without both values is dropped. The port is compared unsigned, so a stored -1
        // fails as too large.
        if (port && channel && *port <= 2)
            places.push_back({arm, int(*port), int(int32_t(*channel))});
    };
    add(0, root + "\\Excitation\\QC Detector");
    for (int arm = 1; arm <= 2; ++arm)
        for (int d = 1; d <= 3; ++d)
            add(arm, root + "\\Emission" + std::to_string(arm) + "\\Detector" + std::to_string(d));
    // With no usable entry in the registry this built-in layout takes over, so the list is never
    // empty after a reset.
    if (places.empty())
        places = {{0, 0, 0}, {1, 0, 11}, {2, 0, 12}, {1, 1, 20}, {2, 1, 21}};
    return places;
}

int lampPort(const char* lamp, int fallback)
{
    const auto port = readDWord(std::string(HardwareRoot) + "\\Lamps\\" + lamp, "Port");
    return port && *port <= 2 ? int(*port) : fallback;
}

} // namespace

World& World::instance()
{
    static World world;
    return world;
}

World::World()
{
    reset();
}

void World::reset()
{
    std::lock_guard lock(mutex_);
    resetLocked();
}

void World::resetLocked()
{
    settingsSeen_ = {};
    followSettingsLocked();
    const InstrumentSettings& s = settings_;
    Bench b;
    b.wavelengthNm = {s.get(Setting::ExWavelength), s.get(Setting::EmWavelength),
                      s.get(Setting::EmWavelength)};
    b.bandpassNm.fill(s.get(Setting::Bandpass));
    b.polariserIn.fill(true);
    b.polariserDeg.fill(0);
    b.facedPort.fill(0);
    b.irisPercent = ReferenceIrisPercent;
    b.sample = int(s.integer(Setting::SampleHolder));
    b.nsLampFrequencyKHz = s.get(Setting::NsLampFrequency);
    bench_ = b;
    // Emission signals are later divided by this bench's signal. It keeps the power-on values
    // whatever commands do to bench_, and takes sample 1 whatever the holder setting says.
    referenceBench_ = b;
    referenceBench_.sample = 1;
    detectors_ = configuredDetectors();
    rateFault_ = {};
    nsLampPort_ = lampPort("ns", 0);
    xeLampPort_ = lampPort("Xe", 2);
    // Without this the reference would be dark, and the scaled light zero, whenever the
    // configuration puts the flash lamp on a port other than 0.
    referenceBench_.facedPort[0] = nsLampPort_;
    const uint32_t now = vexa::timeGetTime();
    const double start = s.get(Setting::StartTemperatureK);
    cryostat_ = std::make_unique<TemperaturePlant>(start, s.get(Setting::CryostatRate),
                                                   s.get(Setting::CryostatDriftRate),
                                                   s.get(Setting::CryostatFloorK), now);
    // The bath works in °C. Its drift rate is 0, so with the heater off it holds the value it had
    // reached.
    bath_ = std::make_unique<TemperaturePlant>(start - KelvinPerCelsius, s.get(Setting::BathRate),
                                               0.0, start - KelvinPerCelsius, now);
    noise_.reseed(uint64_t(s.integer(Setting::Seed)) * 7 + 0x500000000ull);
    cardRuns_ = 0;
}

uint64_t World::nextCardRun()
{
    std::lock_guard lock(mutex_);
    return cardRuns_++;
}

void World::reloadSettings()
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
}

void World::followSettingsLocked() const
{
    InstrumentSettings::follow(settings_, settingsSeen_);
}

bool World::attached() const
{
    std::lock_guard lock(mutex_);
    return attachments_ > 0;
}

int World::attachments() const
{
    std::lock_guard lock(mutex_);
    return attachments_;
}

void World::setAttached(bool on)
{
    std::lock_guard lock(mutex_);
    if (on)
        ++attachments_;
    else if (attachments_ > 0)
        --attachments_;
}

InstrumentSettings World::settings() const
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    return settings_;
}

Bench World::bench() const
{
    std::lock_guard lock(mutex_);
    return bench_;
}

void World::setWavelength(int arm, double nm)
{
    std::lock_guard lock(mutex_);
    bench_.wavelengthNm.at(arm) = nm;
}

void World::setBandpass(int arm, double nm)
{
    std::lock_guard lock(mutex_);
    bench_.bandpassNm.at(arm) = std::max(nm, 0.0);
}

void World::setPolariser(int arm, bool in, double degrees)
{
    std::lock_guard lock(mutex_);
    bench_.polariserIn.at(arm) = in;
    bench_.polariserDeg.at(arm) = degrees;
}

void World::setFacedPort(int arm, int port)
{
    std::lock_guard lock(mutex_);
    bench_.facedPort.at(arm) = port;
}

void World::setIris(double percent)
{
    std::lock_guard lock(mutex_);
    bench_.irisPercent = std::clamp(percent, 0.0, 100.0);
}

void World::setXenonShutter(bool open)
{
    std::lock_guard lock(mutex_);
    bench_.xenonShutterOpen = open;
}

void World::setUsShutter(bool open)
{
    std::lock_guard lock(mutex_);
    bench_.usShutterOpen = open;
}

void World::setSampleHolder(double position)
{
    std::lock_guard lock(mutex_);
    // Rounding comes before the clamp: 2.6 becomes 3, and 7 also ends at 3. In the default
    // rounding mode halves go to the even neighbour, so 2.5 becomes 2.
    bench_.sample = int(std::clamp(std::nearbyint(position), 1.0, 3.0));
}

void World::setNsLamp(double frequencyKHz, double eht)
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    // Under an external trigger the frequency sent is ignored and the bench keeps the one it had,
    // but the voltage is still taken.
    if (settings_.get(Setting::NsLampExternalTrigger) == 0)
        bench_.nsLampFrequencyKHz = std::max(frequencyKHz, 0.0);
    bench_.nsLampEht = eht;
}

std::vector<DetectorPlace> World::detectors() const
{
    std::lock_guard lock(mutex_);
    return detectors_;
}

void World::setRateReadingFault(int channel, int goodReadings, int failedReadings)
{
    std::lock_guard lock(mutex_);
    rateFault_ = {channel, std::max(goodReadings, 0), std::max(failedReadings, 0)};
}

// Each call for the faulty channel uses up one reading: with 2 good and 3 failed readings set,
// calls 1 and 2 return false, 3 to 5 return true, and later ones false again.
bool World::rateReadingFails(int channel)
{
    std::lock_guard lock(mutex_);
    RateReadingFault& f = rateFault_;
    if (channel != f.channel || f.failedReadings == 0)
        return false;
    if (f.goodReadings > 0) {
        --f.goodReadings;
        return false;
    }
    --f.failedReadings;
    return true;
}

// Builds the decay in steps: the sample's bands at the emission wavelength, an optional
// replacement by the loaded lifetimes, then temperature, absorption and polarisers. The slits
// affect only the scatter line here; opticalSignal applies them to the intensity.
std::vector<DecayComponent> World::sampleDecay(const Bench& b, int arm, double kelvin,
                                               double* scatterWeight) const
{
    const InstrumentSettings& s = settings_;
    const double ex = b.wavelengthNm[0];
    const double em = b.wavelengthNm.at(arm);
    const double g = arm == 2 ? s.get(Setting::GFactorArm2) : s.get(Setting::GFactorArm1);
    const PolarisationWeights w =
        polarisationWeights(b.polariserIn[0], b.polariserDeg[0], b.polariserIn.at(arm),
                            b.polariserDeg.at(arm), g);

    // Thermal quenching: the set lifetimes hold at the reference temperature.
    const double ea = s.get(Setting::QuenchEnergyK);
    const double k = s.get(Setting::QuenchRate);
    // At the reference temperature the two terms cancel. With a positive energy and rate the
    // result is positive when warmer, which shortens lifetimes, and negative when colder, which
    // lengthens them.
    const double quench =
        k * (std::exp(-ea / kelvin) - std::exp(-ea / QuenchReferenceK));
    const auto atTemperature = [&](double tau) {
        const double rate = 1.0 / tau + quench;
        // In the cold the negative quench term can cancel 1/tau or exceed it; the cap keeps the
        // lifetime positive and finite.
        return rate > 1e-12 ? 1.0 / rate : 1e12;
    };

    struct Base {
        double tau;
        double amplitude;
    };
    std::vector<Base> base;
    double r0 = 0, rotation = 1, absorption = 0, scatter = 0;
    switch (b.sample) {
    case 1:
        absorption = band(ex, s.get(Setting::S1AbsorptionNm), s.get(Setting::S1AbsorptionWidthNm));
        base.push_back({s.get(Setting::S1Band1LifetimeNs),
                        s.get(Setting::S1Band1Amplitude)
                            * band(em, s.get(Setting::S1Band1Nm), s.get(Setting::S1Band1WidthNm))});
        base.push_back({s.get(Setting::S1Band2LifetimeNs),
                        s.get(Setting::S1Band2Amplitude)
                            * band(em, s.get(Setting::S1Band2Nm), s.get(Setting::S1Band2WidthNm))});
        scatter = s.get(Setting::Scatter);
        break;
    case 2:
        absorption = band(ex, s.get(Setting::S2AbsorptionNm), s.get(Setting::S2AbsorptionWidthNm));
        base.push_back({s.get(Setting::S2LifetimeNs),
                        band(em, s.get(Setting::S2EmissionNm), s.get(Setting::S2EmissionWidthNm))});
        r0 = s.get(Setting::S2Anisotropy);
        rotation = s.get(Setting::S2RotationNs);
        scatter = s.get(Setting::Scatter);
        break;
    default:
        scatter = s.get(Setting::S3Scatter);
        break;
    }

    // A decay the operator loaded keeps the sample's emission (its photons
    // at this wavelength) and spreads it over the loaded lifetimes; without
    // any lifetime the light comes promptly, with the response.
    double prompt = 0;
    if (s.integer(Setting::LoadedDecay)) {
        double emitted = 0;
        for (const Base& c : base)
            emitted += std::max(c.amplitude, 0.0) * c.tau;
        std::vector<Base> loaded;
        double loadedWeight = 0;
        for (int i = 0; i < LoadedComponents; ++i) {
            // The index arithmetic needs the loaded lifetimes, and likewise the loaded amplitudes,
            // to be consecutive enumerators.
            const double tau = s.get(Setting(int(Setting::LoadedLifetime1) + i));
            const double amplitude = s.get(Setting(int(Setting::LoadedAmplitude1) + i));
            if (tau > 0 && amplitude != 0) {
                loaded.push_back({tau, amplitude});
                loadedWeight += amplitude * tau;
            }
        }
        if (loadedWeight > 0) {
            // Scaling keeps the photon total: with 10 emitted and loaded lifetimes of 1 ns and 4
            // ns at amplitude 1 each, the weight is 5, both amplitudes become 2, and 2 x 1 + 2 x 4
            // is 10 again.
            for (Base& c : loaded)
                c.amplitude *= emitted / loadedWeight;
        } else {
            // Reached without a usable lifetime, and also when negative amplitudes cancel or
            // outweigh the positive ones, where scaling would divide by zero or flip signs.
            loaded.clear();
            prompt = emitted;
        }
        base = loaded;
    }

    std::vector<DecayComponent> components;
    for (const Base& c : base) {
        if (c.amplitude == 0)
            continue;
        const double tau = atTemperature(c.tau);
        // I(t) (iso + aniso r0 exp(-t/theta)): the anisotropic part decays
        // with the harmonic combination of lifetime and rotation time.
        components.push_back({tau, absorption * c.amplitude * w.iso});
        // With a lifetime and a rotation time of 4 ns each, this second component decays with 4 x
        // 4 / (4 + 4) = 2 ns. For a positive r0 its amplitude turns negative with crossed
        // polarisers, where w.aniso is below 0.
        if (r0 != 0 && w.aniso != 0)
            components.push_back({tau * rotation / (tau + rotation),
                                  absorption * c.amplitude * w.aniso * r0});
    }
    // The slit widths add as squares, so 3 nm and 4 nm act as 5 nm; the lower bound keeps band()
    // from dividing by zero when both slits are closed. Prompt light joins the scatter with the
    // full r0, as no time has passed for rotation.
    if (scatterWeight) {
        // Rayleigh scatter: a line at the excitation wavelength seen through
        // both slits, fully polarised (r = 1), stronger in the blue.
        const double width =
            std::max(std::hypot(b.bandpassNm[0], b.bandpassNm.at(arm)) / 2.3548200450309493, 1e-3);
        *scatterWeight =
            scatter * std::pow(350.0 / ex, 4) * band(em, ex, width) * std::max(w.iso + w.aniso, 0.0)
            + absorption * prompt * std::max(w.iso + w.aniso * r0, 0.0);
    }
    return components;
}

double World::excitationLight(const Bench& b, bool steadyLamp) const
{
    // The mirrors face one port at a time, so a lamp on another port gives nothing. The flash
    // frequency only decides whether there is light; countRate brings in its size through the
    // pulse rate.
    const bool open = steadyLamp ? b.facedPort[0] == xeLampPort_ && b.xenonShutterOpen
                                 : b.facedPort[0] == nsLampPort_ && b.nsLampFrequencyKHz > 0;
    if (!open)
        return 0;
    return lampSpectrum(b.wavelengthNm[0]) * b.bandpassNm[0] * b.irisPercent / ReferenceIrisPercent;
}

double World::opticalSignal(const Bench& b, int arm, double kelvin, bool steadyLamp) const
{
    const double light = excitationLight(b, steadyLamp);
    if (light == 0)
        return 0;
    double scatter = 0;
    double photons = 0;
    // An exponential integrates to amplitude x lifetime over t >= 0, the same unit as the scatter
    // weight, so the two can be added.
    for (const DecayComponent& c : sampleDecay(b, arm, kelvin, &scatter))
        photons += c.amplitude * c.lifetimeNs;
    const double em = b.wavelengthNm.at(arm);
    return light * std::max(photons + scatter, 0.0) * b.bandpassNm.at(arm) * detectorResponse(em);
}

double World::sampleTemperatureLocked(uint32_t nowMs) const
{
    return settings_.integer(Setting::SampleInBath) ? bath_->value(nowMs) + KelvinPerCelsius
                                                    : cryostat_->value(nowMs);
}

double World::sampleTemperatureK() const
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    return sampleTemperatureLocked(vexa::timeGetTime());
}

double World::pulseRateLocked() const
{
    return bench_.facedPort[0] == nsLampPort_ ? bench_.nsLampFrequencyKHz * 1000.0 : 0.0;
}

double World::pulseRateHz() const
{
    std::lock_guard lock(mutex_);
    return pulseRateLocked();
}

PulsedLight World::pulsedLight(int channel) const
{
    return pulsedLight(channel, vexa::timeGetTime());
}

PulsedLight World::pulsedLight(int channel, uint32_t nowMs) const
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    PulsedLight light;
    light.darkRate = settings_.get(Setting::DarkRate);
    light.pulseRateHz = pulseRateLocked();
    const DetectorPlace* place = nullptr;
    // If a channel is configured twice, the last entry wins. The pointer stays valid because the
    // mutex is held and detectors_ changes only in a reset.
    for (const DetectorPlace& d : detectors_)
        if (d.channel == channel)
            place = &d;
    // These cases still report the dark rate and the pulse rate, with no components and 0 photons
    // per pulse.
    if (!place || place->arm == 0 || light.pulseRateHz <= 0
        || bench_.facedPort.at(place->arm) != place->port)
        return light;
    const double kelvin = sampleTemperatureLocked(nowMs);
    light.components = sampleDecay(bench_, place->arm, kelvin, &light.scatterWeight);
    // The PhotonsPerPulse setting is the yield under these reference conditions: set to 0.04, it
    // gives 0.02 on a bench with half the reference signal. A reference of 0 leaves the yield at
    // 0.
    const double reference =
        opticalSignal(referenceBench_, 1, QuenchReferenceK, false);
    if (reference > 0)
        light.photonsPerPulse = settings_.get(Setting::PhotonsPerPulse)
                                * opticalSignal(bench_, place->arm, kelvin, false) / reference;
    return light;
}

double World::countRate(int channel) const
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    const DetectorPlace* place = nullptr;
    for (const DetectorPlace& d : detectors_)
        if (d.channel == channel)
            place = &d;
    if (!place)
        return -1;
    const InstrumentSettings& s = settings_;
    const double dark = s.get(Setting::DarkRate);
    const double flashRate = s.get(Setting::PhotonsPerPulse) * pulseRateLocked();
    const double steadyRate = s.get(Setting::SteadyStateRate);
    if (place->arm == 0) {
        // The reference detector samples the excitation beam itself.
        const double reference = excitationLight(referenceBench_, false);
        const double pulsed = excitationLight(bench_, false);
        const double steady = excitationLight(bench_, true);
        // Both lamps are measured against the flash lamp's light on the reference bench. The
        // sample and the emission side play no part.
        return dark + (reference > 0 ? (flashRate * pulsed + steadyRate * steady) / reference : 0);
    }
    if (bench_.facedPort.at(place->arm) != place->port)
        return dark;
    if (s.integer(Setting::StandardLamp)) {
        const double em = bench_.wavelengthNm.at(place->arm);
        // The standard lamp takes the place of excitation and sample. At 450 nm with arm 1's
        // power-on bandpass the factors cancel to 1, leaving dark + steadyRate; twice that
        // bandpass doubles the lamp's share.
        return dark + steadyRate * planckRelative(em, 3000, 450) * detectorResponse(em)
                          / detectorResponse(450) * bench_.bandpassNm.at(place->arm)
                          / referenceBench_.bandpassNm[1];
    }
    const double kelvin = sampleTemperatureLocked(vexa::timeGetTime());
    const double reference = opticalSignal(referenceBench_, 1, QuenchReferenceK, false);
    // The negated comparison also catches a NaN reference before it reaches the division.
    if (!(reference > 0))
        return dark;
    return dark
           + (flashRate * opticalSignal(bench_, place->arm, kelvin, false)
              + steadyRate * opticalSignal(bench_, place->arm, kelvin, true))
                 / reference;
}

double World::readCryostatK()
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    const double noise = settings_.get(Setting::TemperatureNoise);
    // The uniform number in [0, 1) is stretched to [-1, 1), so 0.75 with a noise of 0.1 adds 0.05.
    // Bath readings draw from the same stream, so the order of readings decides which noise each
    // one gets.
    return cryostat_->value(vexa::timeGetTime()) + noise * (2 * noise_.uniform() - 1);
}

void World::setCryostatTarget(double kelvin)
{
    std::lock_guard lock(mutex_);
    cryostat_->setTarget(kelvin, vexa::timeGetTime());
}

void World::setCryostatHeaterAuto(bool on)
{
    std::lock_guard lock(mutex_);
    cryostat_->setHeaterAuto(on, vexa::timeGetTime());
}

double World::readBathC()
{
    std::lock_guard lock(mutex_);
    followSettingsLocked();
    const double noise = settings_.get(Setting::TemperatureNoise);
    return bath_->value(vexa::timeGetTime()) + noise * (2 * noise_.uniform() - 1);
}

void World::setBathTarget(double celsius)
{
    std::lock_guard lock(mutex_);
    bath_->setTarget(celsius, vexa::timeGetTime());
}

ScopedAttachedWorld::ScopedAttachedWorld()
{
    // A reset leaves the attachment count alone, so an attachment held elsewhere survives it,
    // though the bench and plants it was using go back to power-on.
    World::instance().reset();
    World::instance().setAttached(true);
}

ScopedAttachedWorld::~ScopedAttachedWorld()
{
    World::instance().setAttached(false);
    World::instance().reset();
}

} // namespace vexa::instrument
