// Speed of the emulated card's data paths through the card object:
// photons generated per second in a histogram run with pile-up and dead
// time on, as the card's settings have them by default, from the card's own
// light and from the instrument's (goal: at least 50 million, so that
// emulation never limits a run), and time-tag words read per second bank
// by bank.

#include "platform/Clock.h"
#include "cardlib/emulator/EmulatedCard.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "cardlib/TTCSPCCard.h"
#include "instrument/World.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vexa::emu;

namespace {

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void program(TTCSPCCard& card, bool timeTag)
{
    card.Pages().count = 1;
    TTimeRangeRecord range;
    range.tacIndex = 4; // 50 ns
    card.ApplyTimeRange(range, 0, 0);
    card.SetChannelDivider(timeTag ? 2 : 0); // 1024 or 4096 channels
    card.SetTimeTagMode(timeTag);
    TStopRecord stop;
    stop.conditionIndex = StopManual;
    card.SetStopCondition(stop);
    card.ClearMemory();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The instrument reads its configuration from a registry of its own.
    setenv("VEXA_REGISTRY_DIR", dir.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    EmulatorSettings settings;
    settings.framFile = (dir.path() + "/fram.bin").toStdString();
    settings.set(Setting::CountRate, 1e8);
    vexa::emu::ScopedEmulatorSettings scope(settings);
    vexa::ManualClock clock(1000, 1); // waits on the clock must end
    vexa::ScopedClock clockScope(clock);

    {
        // Histogram run: 10 s of run time at 10^8 photons/s in one step.
        TTCSPCCard card;
        program(card, false);
        card.Start();
        const int runMs = 10000;
        clock.advance(runMs);
        const auto t0 = std::chrono::steady_clock::now();
        card.IsRunning(); // the card catches up with the clock here
        const double s = seconds(t0);
        std::printf("emulator-photons-per-second %.3g photons/s\n", 1e8 * runMs / 1000 / s);
        card.Stop();
        std::vector<uint32_t> page(4096);
        uint32_t* buffers[256] = {page.data()};
        const int reads = 2000;
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i)
            card.ReadHistogram(4096, buffers);
        std::printf("histogram-page-reads-per-second %.3g pages/s\n", reads / seconds(t1));
    }
    {
        // The same run on the instrument's light: 100 detected photons on
        // each of 10^6 pulses a second, the card timing the first of each.
        vexa::instrument::InstrumentSettings light;
        light.set(vexa::instrument::Setting::NsLampFrequency, 1000);
        light.set(vexa::instrument::Setting::PhotonsPerPulse, 100);
        vexa::instrument::ScopedInstrumentSettings lightScope(light);
        vexa::instrument::ScopedAttachedWorld world;
        TTCSPCCard card;
        program(card, false);
        card.Start();
        clock.advance(10000);
        const auto t0 = std::chrono::steady_clock::now();
        card.IsRunning();
        const double s = seconds(t0);
        const auto photons = double(vexa::emu::EmulatedCard::current()->model(0).photonsSeen());
        std::printf("emulator-photons-per-second-instrument %.3g photons/s (%.3g photons)\n",
                    photons / s, photons);
        card.Stop();
    }
    {
        // Time-tag run at 5 x 10^6 photons/s, banks read alternately; each
        // register read moves the clock by 1 ms, so the figure includes
        // making the photons.
        scope.settings().set(Setting::CountRate, 5e6);
        TTCSPCCard card;
        program(card, true);
        card.Start();
        std::vector<uint32_t> buffer(card.BankSize());
        uint64_t words = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int bank = 0; words < 100000000ull; bank = 1 - bank) {
            uint32_t count = 0;
            card.ReadTimeTagBank(bank, &count, buffer.data());
            words += count;
        }
        std::printf("timetag-words-read-per-second %.3g words/s\n", words / seconds(t0));
        std::printf("timetag-photons-lost %llu photons\n",
                    static_cast<unsigned long long>(vexa::emu::EmulatedCard::current()->lostPhotons()));
        card.Stop();
    }
    return 0;
}
