// The instrument's world against closed forms written out here: sample
// spectra and lifetimes, polarised decays, thermal quenching, the
// temperature plants on the manual clock and what each detector sees.

#include "instrument/InstrumentSettings.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace vexa::instrument;

namespace {

double gauss(double x, double c, double w)
{
    return std::exp(-(x - c) * (x - c) / (2 * w * w));
}

// Decay value at t of a list of components.
double decayAt(const std::vector<DecayComponent>& c, double t)
{
    double v = 0;
    for (const DecayComponent& d : c)
        v += d.amplitude * std::exp(-t / d.lifetimeNs);
    return v;
}

class WorldTest : public ::testing::Test {
protected:
    WorldTest() : clock_(5000), clockScope_(clock_) { world().reset(); }
    ~WorldTest() override { world().reset(); }
    static World& world() { return World::instance(); }

    vexa::ManualClock clock_;
    vexa::ScopedClock clockScope_;
    ScopedInstrumentSettings settings_;
};

TEST_F(WorldTest, SettingsHaveRangesAndLiveInTheRegistry)
{
    InstrumentSettings s;
    EXPECT_THROW(s.set(Setting::SampleHolder, 4), vexa::Exception);
    try {
        s.set(Setting::SampleHolder, 1.5);
        FAIL();
    } catch (const vexa::Exception& e) {
        EXPECT_STREQ(e.what(), "Instrument setting SampleHolder must be a whole number between 1 and 3");
    }
    s.set(Setting::S2LifetimeNs, 3.25);
    s.saveToRegistry();
    vexa::Registry::instance().writeDWord(vexa::Hive::LocalMachine, InstrumentKey, "Seed", 0xFFFFFFFF);
    vexa::Registry::instance().writeDWord(vexa::Hive::LocalMachine, InstrumentKey, "TimeScale", 3);
    const InstrumentSettings back = InstrumentSettings::fromRegistry();
    EXPECT_EQ(back.get(Setting::S2LifetimeNs), 3.25);
    EXPECT_EQ(back.get(Setting::Seed), 4294967295.0);
    EXPECT_EQ(back.get(Setting::TimeScale), 1); // wrong type: the default
}

TEST_F(WorldTest, SampleOneGivesTheTwoAndEightNanosecondDecayAtPowerOn)
{
    const Bench b = world().bench();
    EXPECT_EQ(b.wavelengthNm[0], 350);
    EXPECT_EQ(b.wavelengthNm[1], 450);
    const auto c = world().sampleDecay(b, 1, 293.15);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0].lifetimeNs, 2, 1e-12);
    EXPECT_NEAR(c[1].lifetimeNs, 8, 1e-12);
    EXPECT_NEAR(c[0].amplitude / (c[0].amplitude + c[1].amplitude), 0.7, 1e-14);
}

TEST_F(WorldTest, EmissionBandsSetTheAmplitudesAtEachWavelength)
{
    Bench b = world().bench();
    for (double em : {400.0, 420.0, 480.0, 520.0, 600.0}) {
        SCOPED_TRACE(em);
        b.wavelengthNm[1] = em;
        const auto c = world().sampleDecay(b, 1, 293.15);
        ASSERT_EQ(c.size(), 2u);
        // Band heights fixed by 0.7 : 0.3 at 450 nm.
        const double expected = 0.7 / 0.3 * (gauss(em, 420, 25) / gauss(450, 420, 25))
                                / (gauss(em, 520, 40) / gauss(450, 520, 40));
        EXPECT_NEAR(c[0].amplitude / c[1].amplitude, expected, 1e-9 * expected);
    }
}

TEST_F(WorldTest, PolarisedDecaysOfSampleTwoFollowTheAnisotropy)
{
    Bench b = world().bench();
    b.sample = 2;
    const double r0 = 0.35, theta = 1, tau = 4;
    const struct {
        int arm;
        double g;
    } arms[] = {{1, 0.8}, {2, 1.1}};
    for (const auto& a : arms) {
        SCOPED_TRACE(a.arm);
        b.polariserDeg = {0, 0, 0};
        const auto vv = world().sampleDecay(b, a.arm, 293.15);
        b.polariserDeg[a.arm] = 90;
        const auto vh = world().sampleDecay(b, a.arm, 293.15);
        for (double t : {0.0, 0.5, 2.0, 7.0}) {
            const double r = r0 * std::exp(-t / theta);
            // VV / VH = (1 + 2r) s_V / ((1 - r) s_H), s_H / s_V = G.
            EXPECT_NEAR(decayAt(vv, t) / decayAt(vh, t), (1 + 2 * r) / (a.g * (1 - r)), 1e-12);
        }
        EXPECT_NEAR(decayAt(vv, 3) / decayAt(vv, 0),
                    std::exp(-3 / tau) * (1 + 2 * r0 * std::exp(-3 / theta)) / (1 + 2 * r0), 1e-12);
        // Horizontal excitation: HH / HV = G at every time.
        b.polariserDeg = {90, 0, 0};
        b.polariserDeg[a.arm] = 90;
        const auto hh = world().sampleDecay(b, a.arm, 293.15);
        b.polariserDeg[a.arm] = 0;
        const auto hv = world().sampleDecay(b, a.arm, 293.15);
        for (double t : {0.0, 1.0, 5.0})
            EXPECT_NEAR(decayAt(hh, t) / decayAt(hv, t), a.g, 1e-12);
    }
}

TEST_F(WorldTest, ALoadedDecayKeepsTheSamplesEmissionAtEachWavelength)
{
    Bench b = world().bench();
    const auto emitted = [](const std::vector<DecayComponent>& c) {
        double sum = 0;
        for (const DecayComponent& d : c)
            sum += d.amplitude * d.lifetimeNs;
        return sum;
    };
    for (double em : {420.0, 520.0}) {
        SCOPED_TRACE(em);
        b.wavelengthNm[1] = em;
        settings_.settings().set(Setting::LoadedDecay, 0);
        world().reset();
        const double own = emitted(world().sampleDecay(b, 1, 293.15));
        settings_.settings().loadDecay({1, 4}, {3, 1});
        world().reloadSettings();
        const auto loaded = world().sampleDecay(b, 1, 293.15);
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_EQ(loaded[0].lifetimeNs, 1);
        EXPECT_EQ(loaded[1].lifetimeNs, 4);
        EXPECT_NEAR(loaded[0].amplitude / loaded[1].amplitude, 3, 1e-12);
        EXPECT_NEAR(emitted(loaded), own, 1e-12 * own);
        // No lifetime: the same light, promptly (the Rayleigh line at
        // 350 nm adds nothing this far away).
        settings_.settings().loadDecay({}, {});
        world().reloadSettings();
        double prompt = 0;
        EXPECT_TRUE(world().sampleDecay(b, 1, 293.15, &prompt).empty());
        EXPECT_NEAR(prompt, own, 1e-12 * own);
    }
    EXPECT_THROW(settings_.settings().loadDecay({1, 2, 3, 4, 5}, {}), vexa::Exception);
}

TEST_F(WorldTest, LifetimesQuenchWithTemperature)
{
    const Bench b = world().bench();
    const auto warm = world().sampleDecay(b, 1, 330);
    EXPECT_NEAR(warm[1].lifetimeNs, 4, 1e-9); // halves between 293.15 and 330 K
    // 1/tau = 1/tau0 + k (exp(-Ea/T) - exp(-Ea/T0)) for the 2 ns band too.
    const double k = 0.125 / (std::exp(-5000 / 330.0) - std::exp(-5000 / 293.15));
    const double cold = 1 / (0.5 + k * (std::exp(-5000 / 200.0) - std::exp(-5000 / 293.15)));
    EXPECT_NEAR(world().sampleDecay(b, 1, 200)[0].lifetimeNs, cold, 1e-9);
}

TEST_F(WorldTest, AFreshCryostatHoldsRoomTemperatureUntilGivenASetPoint)
{
    // Nothing commanded, then the heater off (as the program's start-up
    // leaves it): an hour later the sample is where it started.
    clock_.advance(3600 * 1000);
    EXPECT_EQ(world().sampleTemperatureK(), 293.15);
    world().setCryostatHeaterAuto(false);
    clock_.advance(3600 * 1000);
    EXPECT_EQ(world().sampleTemperatureK(), 293.15);
    const double noise = std::fabs(world().readCryostatK() - 293.15);
    EXPECT_LE(noise, 0.01);
    // A set point puts the coolant in: reached at 2 K/s with the heater on,
    // then the drift to the floor with it off.
    world().setCryostatTarget(280);
    world().setCryostatHeaterAuto(true);
    clock_.advance(6575);
    EXPECT_NEAR(world().sampleTemperatureK(), 280, 1e-9);
    world().setCryostatHeaterAuto(false);
    clock_.advance(2000); // 0.5 K/s
    EXPECT_NEAR(world().sampleTemperatureK(), 279, 1e-9);
}

TEST_F(WorldTest, PlantsRampOnTheClockAndReadingsCarrySeededNoise)
{
    world().setCryostatTarget(250);
    clock_.advance(10000); // 2 K/s
    EXPECT_NEAR(world().sampleTemperatureK(), 273.15, 1e-9);
    clock_.advance(20000);
    EXPECT_NEAR(world().sampleTemperatureK(), 250, 1e-9);
    world().setCryostatHeaterAuto(false); // drifts to 77 K at 0.5 K/s
    clock_.advance(100000);
    EXPECT_NEAR(world().sampleTemperatureK(), 200, 1e-9);
    clock_.advance(1000000);
    EXPECT_NEAR(world().sampleTemperatureK(), 77, 1e-9);

    world().setBathTarget(30);
    clock_.advance(4000); // 0.5 °C/s from 20 °C
    std::vector<double> first;
    for (int i = 0; i < 50; ++i) {
        const double c = world().readBathC();
        EXPECT_LE(std::fabs(c - 22), 0.01);
        first.push_back(c);
    }
    world().reset();
    world().setBathTarget(30);
    clock_.advance(4000);
    for (double c : first)
        EXPECT_EQ(world().readBathC(), c);
}

TEST_F(WorldTest, DetectorsCountTheLightOfTheLampTheirArmsFace)
{
    // Default configuration: counter channel 20 on emission arm 1, port 1.
    World& w = world();
    const double dark = 50;
    EXPECT_EQ(w.countRate(20), dark); // the arm's mirrors face port 0
    EXPECT_EQ(w.countRate(29), -1);   // no detector there
    w.setFacedPort(1, 1);
    const double flash = w.countRate(20) - dark;
    // The flash lamp: 0.05 photons per flash at 40 kHz at power-on.
    EXPECT_NEAR(flash, 2000, 1e-9);
    w.setXenonShutter(true);
    EXPECT_NEAR(w.countRate(20) - dark, 2000, 1e-9); // the mirrors face the flash lamp
    w.setNsLamp(0, 6.8);
    w.setFacedPort(0, 2);
    EXPECT_NEAR(w.countRate(20) - dark, 1e5, 1e-6);
    w.setXenonShutter(false);
    EXPECT_EQ(w.countRate(20), dark);
}

// What tools/emulator sets reaches each emulator's next reading, without a
// reset or a card run: the controller's and the counter's rate readings and
// the card's light, each with the dark rate set meanwhile; and the standard
// lamp put in front of the arm in place of the sample.
TEST_F(WorldTest, ASettingActsOnTheNextReadingOfEveryDetector)
{
    World& w = world();
    const struct {
        const char* reader;
        std::function<double()> dark;
    } readers[] = {
        {"controller, reference detector", [&] { return w.countRate(0); }},
        {"counter, emission arm 1", [&] { return w.countRate(20); }},
        {"card, stop input A", [&] { return w.pulsedLight(11).darkRate; }},
    };
    double darkRate = 50;
    w.setNsLamp(0, 6.8); // no light: the readings are the dark counts
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        EXPECT_EQ(r.dark(), darkRate);
        darkRate += 25;
        settings_.settings().set(Setting::DarkRate, darkRate);
        EXPECT_EQ(r.dark(), darkRate);
    }
    w.setFacedPort(1, 1);
    const double sample = w.countRate(20);
    settings_.settings().set(Setting::StandardLamp, 1);
    // At the power-on 450 nm and slit the lamp gives the steady-state rate.
    EXPECT_NEAR(w.countRate(20), darkRate + 1e5, 1e-6);
    settings_.settings().set(Setting::StandardLamp, 0);
    EXPECT_EQ(w.countRate(20), sample);
}

// The same through the registry itself, as tools/emulator writes it from
// another process: the world keeps a copy of the settings and must see each
// write, from another connection or its own, at the next reading.
TEST(WorldSettings, ARegistryWriteFromAnyProcessReachesTheNextReading)
{
    vexa::ManualClock clock(5000);
    vexa::ScopedClock clockScope(clock);
    World& w = World::instance();
    w.reset();
    vexa::Registry other(vexa::Registry::defaultFolder());
    const auto writeDark = [](vexa::Registry& reg, double rate) {
        std::string bytes(sizeof rate, '\0');
        std::memcpy(bytes.data(), &rate, sizeof rate);
        reg.writeBinary(vexa::Hive::LocalMachine, InstrumentKey, "DarkRate", bytes);
    };
    w.setNsLamp(0, 6.8); // no light: the reading is the dark rate
    writeDark(other, 50);
    EXPECT_EQ(w.countRate(0), 50);
    writeDark(other, 75);
    EXPECT_EQ(w.countRate(0), 75);
    EXPECT_EQ(w.countRate(0), 75);
    writeDark(vexa::Registry::instance(), 100);
    EXPECT_EQ(w.countRate(0), 100);
    other.deleteValue(vexa::Hive::LocalMachine, InstrumentKey, "DarkRate");
    EXPECT_EQ(w.countRate(0), 50) << "the default again";
    w.reset();
}

TEST_F(WorldTest, AnEmissionScanFollowsTheSpectrumTimesTheDetectorResponse)
{
    World& w = world();
    w.setFacedPort(1, 1);
    w.setFacedPort(0, 2);
    w.setXenonShutter(true);
    const auto emission = [](double em) {
        // sum a_i tau_i of sample 1, bands fixed at 450 nm
        return 0.7 * 2 * gauss(em, 420, 25) / gauss(450, 420, 25)
               + 0.3 * 8 * gauss(em, 520, 40) / gauss(450, 520, 40);
    };
    const auto response = [](double em) { return 1 - 0.8 * (em - 300) / 550; };
    for (double em : {420.0, 500.0, 560.0}) {
        SCOPED_TRACE(em);
        w.setWavelength(1, em);
        const double expected = 1e5 * emission(em) * response(em) / (emission(450) * response(450));
        // Rayleigh scatter is far away (350 nm).
        EXPECT_NEAR(w.countRate(20) - 50, expected, 1e-6 * expected);
    }
}

} // namespace

namespace {

TEST_F(WorldTest, AnExternallyTriggeredFlashLampKeepsFlashingWhenTheControllerStopsIt)
{
    world().setNsLamp(0, 6.8);
    EXPECT_EQ(world().pulseRateHz(), 0.0);
    settings_.settings().set(Setting::NsLampExternalTrigger, 1);
    world().reset();
    world().setNsLamp(0, 7.5);
    EXPECT_EQ(world().pulseRateHz(), 40000.0);
    EXPECT_EQ(world().bench().nsLampEht, 7.5);
}

} // namespace
