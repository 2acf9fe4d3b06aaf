// Acquisitions on the emulated card through the card object, with the
// manual clock: preset stops, the decay's shape, reproducibility, DMA
// faults, and time-tag runs read bank by bank.

#include "CardTestSupport.h"
#include "instrument/World.h"

#include "ScriptedWaitHost.h"

#include <QTimer>

#include <cmath>
#include <numeric>

using namespace cardtest;

namespace {

class Acquisition : public CardTest {
protected:
    // The light of the card's own settings, timed photon by photon (no
    // pile-up), so that the histogram is the undistorted decay.
    void setModel(double rate, double background, double tau1, double amp1, double tau2,
                  double amp2)
    {
        settings().set(Setting::PileUp, 0);
        settings().set(Setting::CountRate, rate);
        settings().set(Setting::BackgroundRate, background);
        settings().set(Setting::Lifetime1, tau1);
        settings().set(Setting::Amplitude1, amp1);
        settings().set(Setting::Lifetime2, tau2);
        settings().set(Setting::Amplitude2, amp2);
    }

    // A fresh card of 1024 channels running until it is stopped.
    std::unique_ptr<TTCSPCCard> startManualRun()
    {
        auto card = openCard();
        programWindow(*card, 1024);
        setStop(*card, StopManual, 0);
        card->ClearMemory();
        card->Start();
        return card;
    }

    // A histogram run on a fresh card, stopped after `seconds` of run time.
    std::vector<uint32_t> timedHistogram(int channels, float seconds)
    {
        auto card = openCard();
        programWindow(*card, channels);
        setStop(*card, StopTime, seconds);
        runToEnd(*card);
        return readPage0(*card, channels);
    }
};

TEST_F(Acquisition, PeakPresetStopsExactlyOnThePreset)
{
    setModel(1e6, 100, 2, 0.7, 8, 0.3);
    const struct {
        bool atChan, onPage;
        int chan;
        float preset;
    } cases[] = {{false, false, 0, 1000}, {true, false, 300, 500}, {false, true, 0, 2000},
                 {true, true, 250, 777}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at chan " << c.atChan << " on page " << c.onPage);
        auto card = openCard();
        programWindow(*card, 1024);
        setStop(*card, StopPeakCounts, c.preset, c.chan, 0, c.atChan, c.onPage);
        runToEnd(*card);
        const auto page = readPage0(*card, 1024);
        if (c.atChan) {
            EXPECT_EQ(page[c.chan], uint32_t(c.preset));
            EXPECT_GT(*std::max_element(page.begin(), page.end()), uint32_t(c.preset));
        } else {
            EXPECT_EQ(*std::max_element(page.begin(), page.end()), uint32_t(c.preset));
        }
    }
}

TEST_F(Acquisition, SuccessiveRunsAreIndependentSamplesAndAResetInstrumentReplaysThem)
{
    // Each run on a card object of its own, as the library makes one for
    // every measurement.
    vexa::instrument::World::instance().reset();
    const auto first = timedHistogram(1024, 1.0f);
    const auto second = timedHistogram(1024, 1.0f);
    vexa::instrument::World::instance().reset();
    EXPECT_EQ(timedHistogram(1024, 1.0f), first);

    const uint64_t total = std::accumulate(first.begin() + 1, first.end(), uint64_t(0));
    // 20050 photons/s for 1 s, of which those inside the 50 ns window.
    EXPECT_NEAR(double(total), 20050 * 0.9975, 5 * std::sqrt(20050.0));
    // Replayed photons of a run that lasts as long give the same histogram;
    // a shorter one lies at or below it in every channel.
    bool below = false, above = false;
    for (size_t k = 1; k < first.size(); ++k) {
        below |= second[k] < first[k];
        above |= second[k] > first[k];
    }
    EXPECT_TRUE(below && above) << "one run lies on one side of the other in every channel";
    // Two independent Poisson counts n = a + b of equal mean: given n, a is
    // binomial(n, 1/2), so (a - b)^2 / n has mean 1 and variance 2 - 2/n.
    double chi = 0, variance = 0;
    int filled = 0;
    for (size_t k = 1; k < first.size(); ++k) {
        const double n = double(first[k]) + second[k];
        if (n == 0)
            continue;
        const double d = double(first[k]) - second[k];
        chi += d * d / n;
        variance += 2 - 2 / n;
        ++filled;
    }
    ASSERT_GT(filled, 500);
    EXPECT_NEAR(chi, filled, 5 * std::sqrt(variance));

    settings().set(Setting::Seed, 2);
    vexa::instrument::World::instance().reset();
    EXPECT_NE(timedHistogram(1024, 1.0f), first);
}

TEST_F(Acquisition, DecayShapeFollowsTheModel)
{
    // 10^6 decay photons, no background, 4096 channels over 50 ns.
    setModel(1e6, 0, 2, 0.7, 8, 0.3);
    const int channels = 4096;
    const double width = 50.0 / channels, irf = 5.0;
    const auto page = timedHistogram(channels, 1.0f);
    double counts = 0, delay = 0;
    for (int k = 1; k < channels; ++k) {
        counts += page[k];
        delay += page[k] * ((k + 0.5) * width - irf);
    }
    ASSERT_NEAR(counts, 1e6, 5e3);
    // Mean delay of sum(A exp(-t/tau)) cut at the window's end (45 ns after
    // the response): each component contributes A tau (1 - e) photons with
    // a mean delay of tau - T e / (1 - e), e = exp(-T/tau).
    const double T = 50.0 - irf;
    double expectedCounts = 0, expectedDelay = 0;
    for (auto [a, tau] : {std::pair{0.7, 2.0}, std::pair{0.3, 8.0}}) {
        const double e = std::exp(-T / tau);
        expectedCounts += a * tau * (1 - e);
        expectedDelay += a * tau * (1 - e) * (tau - T * e / (1 - e));
    }
    EXPECT_NEAR(delay / counts, expectedDelay / expectedCounts, 0.01 * expectedDelay / expectedCounts);
    // The tail from 25 to 44 ns after the pulse is the 8 ns component: a
    // straight line in log counts (1 ns bins) whose slope gives it back.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int ns = 25; ns < 45; ++ns, ++n) {
        double sum = 0;
        for (int k = int(ns / width); k < int((ns + 1) / width); ++k)
            sum += page[k];
        const double x = ns + 0.5, y = std::log(sum);
        sx += x; sy += y; sxx += x * x; sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(-1.0 / slope, 8.0, 0.3);
}

TEST_F(Acquisition, AllLifetimesZeroGiveTheInstrumentResponse)
{
    setModel(1e6, 0, 0, 1, 0, 1);
    const int channels = 4096;
    const double width = 50.0 / channels;
    const auto page = timedHistogram(channels, 0.2f);
    double n = 0, sum = 0, sum2 = 0;
    for (int k = 1; k < channels; ++k) {
        const double t = (k + 0.5) * width;
        n += page[k];
        sum += page[k] * t;
        sum2 += page[k] * t * t;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 5.0, 0.002);
    EXPECT_NEAR(sd, 0.5 / 2.35482, 0.005); // 0.5 ns full width at half maximum
}

TEST_F(Acquisition, HistogramReadRepeatsChannelOneInChannelZeroAndSkipsNullPages)
{
    auto card = openCard();
    programWindow(*card, 256);
    card->SetTestData(1); // the card writes a ramp: channel k holds k
    card->Pages().count = 2;
    card->Pages().addresses[1] = 4096;
    setStop(*card, StopTime, 0.01f);
    runToEnd(*card);
    std::vector<uint32_t> page0(256, 0xDEAD), page1(256, 0xBEEF);
    uint32_t* buffers[256] = {page0.data(), nullptr};
    card->ReadHistogram(256, buffers);
    EXPECT_EQ(page0[0], 1u);
    for (uint32_t k = 1; k < 256; ++k)
        ASSERT_EQ(page0[k], k);
    buffers[1] = page1.data();
    card->ReadHistogram(256, buffers);
    EXPECT_EQ(page1[0], 1u);
    EXPECT_EQ(page1[255], 255u);
}

TEST_F(Acquisition, HistogramWordsSaturate)
{
    setModel(1e6, 0, 2, 0.7, 8, 0.3);
    auto card = openCard();
    programWindow(*card, 1024);
    setStop(*card, StopTime, 0.05f);
    // The card's own memory clear, with a fill value close to the top.
    emulated().write32(24, 0xFFFFFFF0u);
    emulated().write32(11, 0);
    emulated().write32(12, 4096);
    card->Start();
    while (card->IsRunning()) {
    }
    const auto page = readPage0(*card, 1024);
    EXPECT_EQ(*std::max_element(page.begin(), page.end()), 0xFFFFFFFFu); // no wrap to 0
    EXPECT_EQ(*std::min_element(page.begin(), page.end()), 0xFFFFFFF0u); // before the response
}

TEST_F(Acquisition, SlowDmaEndsAndStuckDmaTimesOutAndStopsTheCard)
{
    settings().set(Setting::DmaDelay, 200);
    {
        auto card = openCard();
        programWindow(*card, 1024);
        EXPECT_NO_THROW(readPage0(*card, 1024));
        EXPECT_TRUE(ui_.messages().empty());
    }
    settings().set(Setting::DmaStuck, 1);
    auto card = startManualRun();
    try {
        readPage0(*card, 1024);
        FAIL() << "no time-out";
    } catch (const ECardError& e) {
        EXPECT_STREQ(e.what(), "DMA Transfer Time out.");
    }
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, QStringLiteral("DMA Transfer Time out."));
    EXPECT_EQ(ui_.messages()[0].caption, QStringLiteral("Darvo Card Error"));
    EXPECT_EQ(ui_.messages()[0].icon, vexa::MsgIcon::Warning);
    EXPECT_FALSE(emulated().running());

    // The host's later reads of the same run fail at once and say nothing
    // more; the next run waits again and reports its own time-out.
    const uint32_t before = clock_.nowMs();
    EXPECT_THROW(readPage0(*card, 1024), ECardError);
    EXPECT_LT(clock_.nowMs() - before, 100u);
    EXPECT_EQ(ui_.messages().size(), 1u);
    card->Start();
    EXPECT_THROW(readPage0(*card, 1024), ECardError);
    EXPECT_EQ(ui_.messages().size(), 2u);
}

TEST_F(Acquisition, StuckDmaKeepsTheWindowAnsweringAndAbortEndsItAtOnce)
{
    settings().set(Setting::DmaStuck, 1);
    auto card = startManualRun();
    vexa::test::ScriptedWaitHost host;
    // What the operator does in the window while the card is read.
    QTimer::singleShot(0, [&host] { host.abort = true; });
    const uint32_t before = clock_.nowMs();
    EXPECT_THROW(readPage0(*card, 1024), ECardError);
    EXPECT_GT(host.turns, 0);
    EXPECT_LT(clock_.nowMs() - before, 1000u);
    EXPECT_TRUE(ui_.messages().empty()); // the operator knows why it ended
    EXPECT_FALSE(emulated().running());
}

// Time-tag runs: the host reads banks 0 and 1 alternately while the card
// runs, then the bank it would read next once more.
class TimeTag : public Acquisition {
protected:
    std::vector<uint32_t> readAllBanks(TTCSPCCard& card, int* banksRead = nullptr)
    {
        std::vector<uint32_t> words;
        std::vector<uint32_t> buffer(card.BankSize());
        int bank = 0, reads = 0;
        auto readBank = [&] {
            uint32_t count = 12345;
            card.ReadTimeTagBank(bank, &count, buffer.data());
            words.insert(words.end(), buffer.begin(), buffer.begin() + count);
            bank = 1 - bank;
            ++reads;
            return count;
        };
        while (card.IsRunning())
            readBank();
        readBank();
        if (banksRead)
            *banksRead = reads;
        return words;
    }
};

TEST_F(TimeTag, AMillionEventsDecodeToTheHistogramOfTheSameRun)
{
    setModel(1e6, 100, 2, 0.7, 8, 0.3);
    const int channels = 1024;
    // Each run on an instrument reset to power-on: the same photons, once
    // histogrammed and once time-tagged.
    vexa::instrument::World::instance().reset();
    const auto histogram = timedHistogram(channels, 1.0f);

    vexa::instrument::World::instance().reset();
    auto card = openCard();
    programWindow(*card, channels);
    card->SetTimeTagMode(true);
    setStop(*card, StopTime, 1.0f);
    card->ClearMemory();
    card->Start();
    int banksRead = 0;
    const auto words = readAllBanks(*card, &banksRead);
    EXPECT_GT(banksRead, 10);
    EXPECT_EQ(emulated().lostPhotons(), 0u);

    uint64_t lost = 0;
    const auto photons = decodeTimeTags(words, channels, &lost);
    EXPECT_EQ(lost, 0u);
    ASSERT_GT(photons.size(), 990000u);
    std::vector<uint32_t> fromTags(channels, 0);
    uint64_t previous = 0;
    for (const DecodedPhoton& p : photons) {
        ASSERT_GE(p.tick, previous);
        previous = p.tick;
        ++fromTags[p.channel];
    }
    EXPECT_LT(previous, 40000000u); // all within the 1 s run (25 ns ticks)
    fromTags[0] = fromTags[1];      // as the histogram read gives channel 0
    EXPECT_EQ(fromTags, histogram);
}

TEST_F(TimeTag, RunEndingDuringABankWaitReturnsThePartialBank)
{
    setModel(2000, 0, 2, 0.7, 8, 0.3);
    for (bool operatorStops : {false, true}) {
        SCOPED_TRACE(operatorStops ? "Stop from a handler" : "time stop");
        auto card = openCard();
        programWindow(*card, 1024);
        card->SetTimeTagMode(true);
        setStop(*card, operatorStops ? StopManual : StopTime, 0.5f);
        card->ClearMemory();
        card->Start();
        // The operator's Stop arrives as an event while the card object
        // waits for bank 0 and pumps messages.
        if (operatorStops)
            QTimer::singleShot(0, [&] { clock_.advance(500); card->Stop(); });
        std::vector<uint32_t> buffer(card->BankSize());
        uint32_t count = 0;
        card->ReadTimeTagBank(0, &count, buffer.data());
        EXPECT_GT(count, 500u);   // about 1000 photons in 0.5 s
        EXPECT_LT(count, 1500u);
        EXPECT_FALSE(card->IsRunning());
        const auto photons = decodeTimeTags({buffer.begin(), buffer.begin() + count}, 1024);
        EXPECT_EQ(photons.size(), count);
        card->ReadTimeTagBank(1, &count, buffer.data());
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(TimeTag, AWholeBankTransferIsWaitedForToTheLastWord)
{
    // A transfer of exactly one bank (65536 words) must not look finished
    // while it is still going: its count is not masked to the bank size.
    settings().set(Setting::DmaDelay, 50);
    setModel(1e7, 0, 2, 0.7, 8, 0.3);
    auto card = openCard();
    programWindow(*card, 1024);
    card->SetTimeTagMode(true);
    setStop(*card, StopManual, 0);
    card->ClearMemory();
    card->Start();
    while (emulated().read32(23) == 0) {
    }
    std::vector<uint32_t> buffer(card->BankSize());
    uint32_t count = 0;
    const uint32_t before = vexa::timeGetTime();
    card->ReadTimeTagBank(0, &count, buffer.data());
    EXPECT_EQ(count, 65536u);
    EXPECT_GE(vexa::timeGetTime() - before, 50u);
    EXPECT_EQ(decodeTimeTags(buffer, 1024).size(), 65536u);
}

TEST_F(TimeTag, ABankLargerThanTheBufferIsRefused)
{
    settings().set(Setting::MemoryCode, 5); // banks of 512K words
    setModel(2e7, 0, 2, 0.7, 8, 0.3);
    auto card = openCard();
    ASSERT_EQ(card->BankSize(), 524288u);
    programWindow(*card, 1024);
    card->SetTimeTagMode(true);
    setStop(*card, StopManual, 0);
    card->ClearMemory();
    card->Start();
    std::vector<uint32_t> buffer(card->BankSize());
    uint32_t count = 99;
    EXPECT_THROW(card->ReadTimeTagBank(0, &count, buffer.data()), ECardError);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text,
              QStringLiteral("DMA Words (524288) exceeds buffer size (131073)"));
    EXPECT_EQ(ui_.messages()[0].caption, QStringLiteral("Qorv TCSPC Card Error"));
    EXPECT_FALSE(emulated().running());
    EXPECT_THROW(card->ReadTimeTagBank(2, &count, buffer.data()), ECardError);
}

} // namespace
