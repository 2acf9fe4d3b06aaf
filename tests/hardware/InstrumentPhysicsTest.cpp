// The emulated instrument measured through the program's own interfaces,
// as the measuring code uses them: the device objects started on the
// controller library (the emulated controller behind it moves the bench),
// the counter library read through the signal-rate router, the card library
// through its binding. What comes out is checked against the sample's known
// spectrum and lifetimes, written out here: sample 1 emits a band at 420 nm
// (sd 25 nm, 2 ns) and one at 520 nm (sd 40 nm, 8 ns) whose pre-exponential
// amplitudes are 0.7 and 0.3 at 450 nm; the detectors' response falls
// linearly from 1 at 300 nm to 0.2 at 850 nm; the shipped configuration's
// flash lamp, switched on by the program, fires at its configured 40 kHz
// with 0.02 detected photons per pulse at the start-up wavelengths (350 nm
// in, 450 nm out) and 50 dark counts/s.

#include "DeviceTestSupport.h"
#include "cardlib/LifetimeQazPCI.h"
#include "hardware/Devices.h"
#include "hardware/GlobalBinding.h"
#include "hardware/SignalRate.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TnFLamp.h"
#include "hardware/TWembDLL.h"
#include "instrument/World.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace vexa::test {
namespace {

const std::string ShippedConfiguration = std::string(VEXA_TEST_DATA_DIR) + "/../../data/Vexa.reg";
const std::string CardEmulatorKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\Emulator";
const std::string ParamSet0Key = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";

constexpr double PulseRateHz = 40e3; // the shipped lamp set-up's frequency
constexpr double PhotonsPerPulseAt450 = 0.02;
constexpr double DarkRate = 50;

double gauss(double nm, double centre, double sd)
{
    const double d = (nm - centre) / sd;
    return std::exp(-0.5 * d * d);
}

double detectorResponse(double nm)
{
    return 1.0 - 0.8 * (nm - 300.0) / 550.0;
}

struct Component {
    double amplitude;
    double tau;
};

// Sample 1's decay at an emission wavelength: pre-exponential amplitudes
// relative to 450 nm.
std::vector<Component> sample1Decay(double nm)
{
    return {{0.7 * gauss(nm, 420, 25) / gauss(450, 420, 25), 2.0},
            {0.3 * gauss(nm, 520, 40) / gauss(450, 520, 40), 8.0}};
}

// Detected photons at an emission wavelength relative to 450 nm: the
// emission (amplitude x lifetime) times the detector's response.
double relativeSignal(double nm)
{
    double at = 0, ref = 0;
    for (const Component& c : sample1Decay(nm))
        at += c.amplitude * c.tau;
    for (const Component& c : sample1Decay(450))
        ref += c.amplitude * c.tau;
    return at / ref * detectorResponse(nm) / detectorResponse(450);
}

double normalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// Share of one detected photon's times below t (ns after the lamp's start):
// a Gaussian response at `position` (sd `sigma`) convolved with the decay,
// and the dark counts spread evenly over the period.
double photonCdf(double t, double position, double sigma, const std::vector<Component>& decay,
                 double darkShare, double periodNs)
{
    double total = 0, f = 0;
    for (const Component& c : decay) {
        const double z = (t - position) / sigma;
        const double tail = std::exp(sigma * sigma / (2 * c.tau * c.tau) - (t - position) / c.tau)
                            * normalCdf(z - sigma / c.tau);
        f += c.amplitude * c.tau * (normalCdf(z) - tail);
        total += c.amplitude * c.tau;
    }
    return (1 - darkShare) * f / total + darkShare * t / periodNs;
}

class InstrumentPhysics : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        reg().importRegFile(ShippedConfiguration);
        setFloat(CardEmulatorKey, "IRFPosition", IrfPositionNs);
        setFloat(CardEmulatorKey, "IRFWidth", IrfFwhmNs);
        // The sample sits in the water bath, held at 20 °C (293.15 K, where
        // the lifetimes are as set).
        setInt(instrument::InstrumentKey, "SampleInBath", 1);
        ui.setAutoAnswerMessages(true);
        instrument::World::instance().reset();
        // The program's start-up on the controller library itself.
        installController(nullptr);
        ASSERT_EQ(CreateDevices(controller().VorbInitialiseController(nullptr),
                                controller().VorbInitialiseAll(nullptr, 0, 1)),
                  0);
        ASSERT_TRUE(instrument::World::instance().attached());
        // The start-up leaves the flash lamp off; the operator switches it on.
        ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    }
    void TearDown() override
    {
        FreeDevices();
        DeviceTest::TearDown();
        instrument::World::instance().reset();
    }

    static constexpr double IrfPositionNs = 5.0;
    static constexpr double IrfFwhmNs = 0.5;

    ManualClock clock{1000, 0};
    ScopedClock scopedClock{clock};
};

TEST_F(InstrumentPhysics, EmissionScanThroughControllerAndCounterGivesTheSpectrum)
{
    // The photon counter sits on port 1 of the second emission arm, counted
    // by the counter library on channel 20.
    TArmDevice& arm = *devices().Arms[2];
    ASSERT_EQ(arm.Mirrors->SelectPort(1), 0);
    GlobalBinding<TWembDLL> counter(nullptr);
    ASSERT_TRUE(counter->Usable);
    constexpr double DwellS = 1.0;
    ASSERT_EQ(counter->SetSampleTime(int32_t(DwellS * 1e6)), 0);

    for (double nm = 380; nm <= 700; nm += 20) {
        SCOPED_TRACE(nm);
        ASSERT_EQ(arm.Mono->MoveTo(float(nm)), 0);
        clock.setStepPerRead(1); // the dwell passes on the test's clock
        int32_t counts = -1;
        ASSERT_EQ(ReadSignalRate(nullptr, counts, 20, 1), 0);
        clock.setStepPerRead(0);
        const double expected =
            DwellS * (DarkRate + PhotonsPerPulseAt450 * PulseRateHz * relativeSignal(nm));
        EXPECT_NEAR(counts, expected, 5 * std::sqrt(expected));
    }
    // Another port of the arm sees nothing but dark counts.
    ASSERT_EQ(arm.Mirrors->SelectPort(0), 0);
    ASSERT_EQ(arm.Mono->MoveTo(450.0f), 0);
    clock.setStepPerRead(1);
    int32_t dark = -1;
    ASSERT_EQ(ReadSignalRate(nullptr, dark, 20, 1), 0);
    clock.setStepPerRead(0);
    EXPECT_NEAR(dark, DwellS * DarkRate, 5 * std::sqrt(DwellS * DarkRate));
}

TEST_F(InstrumentPhysics, DecaysAtTwoEmissionWavelengthsHaveTheirLifetimes)
{
    // The TCSPC detector on port 0 of the first emission arm; parameter set
    // 0 (the "50ns" range over 1024 channels) with a time stop.
    constexpr double RunS = 100;
    setString(ParamSet0Key + "\\StopValues", "StopCond1", "100");
    clock.setStepPerRead(1); // the card waits on the clock for its memory and its run
    GlobalBinding<TLifetimeDLL> card(nullptr, TLifetimeDLL::QazPCIIndex, true);
    ASSERT_TRUE(card->Usable) << card->UnusableMessage();
    ASSERT_EQ(card->SelectParamSet(0), 0);
    ASSERT_EQ(card->SetDefaultAcqMode(0), 0);
    ASSERT_EQ(card->SetDefaultsForGeometry(0), 0);
    TLifetimeSetupParams setup{};
    ASSERT_EQ(card->GetSetupParams(&setup), 0);
    ASSERT_EQ(setup.ChannelsPerPage, 1024u);
    const double width = setup.TimePerChannelNs;
    const int channels = int(setup.ChannelsPerPage);

    for (const double nm : {420.0, 560.0}) {
        SCOPED_TRACE(nm);
        ASSERT_EQ(devices().Arms[1]->Mono->MoveTo(float(nm)), 0);
        ASSERT_EQ(card->StartAcquisition(), 0);
        while (card->CheckAcquiring() != 0) {
        }
        std::vector<uint32_t> page(static_cast<size_t>(channels));
        uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
        ASSERT_EQ(card->GetData(pages), 0);

        // Only the first photon of a lamp cycle is timed: a channel holds the
        // cycles whose first photon falls in it, exp(-mu F(lo)) - exp(-mu F(hi)),
        // with mu the mean photons per cycle, taken from the total counted.
        const double signal = PhotonsPerPulseAt450 * PulseRateHz * relativeSignal(nm);
        const double darkShare = DarkRate / (signal + DarkRate);
        const double period = 1e9 / PulseRateHz;
        const auto cdf = [&](double t) {
            return photonCdf(t, IrfPositionNs, IrfFwhmNs / 2.3548200450309493, sample1Decay(nm), darkShare,
                             period);
        };
        const double cycles = RunS * PulseRateHz;
        const double total = std::accumulate(page.begin(), page.end(), 0.0);
        const double mu = -std::log(1 - total / cycles) / cdf(channels * width);
        EXPECT_NEAR(mu, (signal + DarkRate) / PulseRateHz, 5 * std::sqrt(total) / cycles);
        int outside = 0;
        for (int k = 0; k < channels; ++k) {
            const double expected =
                cycles * (std::exp(-mu * cdf(k * width)) - std::exp(-mu * cdf((k + 1) * width)));
            if (std::abs(double(page[size_t(k)]) - expected) > 5 * std::sqrt(expected) + 1) {
                ++outside;
                ADD_FAILURE() << "channel " << k << ": " << page[size_t(k)] << " against " << expected;
            }
            if (outside > 5)
                break;
        }
        if (nm != 560.0)
            continue;
        // The decay's own slope far after the response: 8 ns at 560 nm, where
        // the 2 ns band has died out.
        const auto countsIn = [&](double from, double to) {
            double n = 0;
            for (int k = int(from / width); k < int(to / width); ++k)
                n += page[size_t(k)];
            return n;
        };
        EXPECT_NEAR(10.0 / std::log(countsIn(15, 20) / countsIn(25, 30)), 8.0, 0.4);
    }
}

TEST_F(InstrumentPhysics, TheCardCountsTheFlashesOfTheLampTheProgramConfigured)
{
    clock.setStepPerRead(1);
    GlobalBinding<TLifetimeDLL> card(nullptr, TLifetimeDLL::QazPCIIndex, true);
    ASSERT_TRUE(card->Usable) << card->UnusableMessage();
    const auto startRate = [&] {
        clock.advance(200); // the rate counters count over 100 ms
        int32_t start = -1, stop = -1;
        EXPECT_EQ(card->GetSignalRates(&start, &stop), 0);
        return start;
    };
    // The shipped set-up's 40 kHz, sent by the lamp through the controller.
    EXPECT_FLOAT_EQ(devices().nsLamp->Frequency, 40.0f);
    EXPECT_EQ(startRate(), 40000);
    devices().nsLamp->Frequency = 25.0f;
    ASSERT_EQ(devices().nsLamp->ApplyFrequency(), 0);
    EXPECT_EQ(startRate(), 25000);
    ASSERT_EQ(devices().nsLamp->SwitchOff(), 0);
    EXPECT_EQ(startRate(), 0);
}

} // namespace
} // namespace vexa::test
