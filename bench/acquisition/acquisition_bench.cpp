// Time-tag throughput: a run of 20 million event words (photons in 4096
// channels with a macro-time overflow now and then) decoded and written as
// the event-list text file. Prints the events per second of the decoding
// alone and of decoding plus writing the file.
#include "acquisition/TimeTagDecoder.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr size_t kWords = 20'000'000;
constexpr uint32_t kChannels = 4096;
constexpr int kRounds = 3;

std::vector<uint32_t> makeWords()
{
    std::mt19937 rng(7);
    std::vector<uint32_t> words(kWords);
    for (size_t i = 0; i < kWords; ++i) {
        if (i % 1000 == 999)
            words[i] = (2u << 30) | 1u; // one overflow period
        else
            words[i] = ((rng() % 4000u) << 12) | (rng() % kChannels);
    }
    return words;
}

// Best of a few rounds after one that is not timed.
double seconds(const std::function<void()>& f)
{
    f();
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    const std::vector<uint32_t> words = makeWords();
    QTemporaryDir dir;
    const QString path = dir.filePath("TTData.txt");

    uint64_t checksum = 0;
    const double decodeOnly = seconds([&] {
        vexa::TimeTagDecoder decoder(kChannels);
        for (uint32_t w : words)
            checksum += decoder.Next(w).sincePhotonTicks;
    });
    qint64 bytes = 0;
    const double decodeAndWrite = seconds([&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        vexa::WriteTimeTagEventList(words.data(), words.size(), kChannels,
                                    [&file](const char* data, size_t size) {
                                        file.write(data, static_cast<qint64>(size));
                                    });
        bytes = file.size();
        file.commit();
    });
    std::printf("timetag-decode %.2f Mevents/s\n", kWords / decodeOnly / 1e6);
    std::printf("timetag-decode-write-eventlist %.2f Mevents/s\n", kWords / decodeAndWrite / 1e6);
    std::printf("timetag-eventlist-size %.1f MB\n", bytes / 1e6);
    std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}
