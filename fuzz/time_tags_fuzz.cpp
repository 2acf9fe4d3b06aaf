// Time-tag words: the event list is checked line by line against times kept
// here in 128 bits and printed with the C library; the list ends at the
// first word whose time passes the 64-bit nanosecond range.
#include "acquisition/TimeTagDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string seconds(unsigned __int128 ticks, int width)
{
    const auto ns = static_cast<unsigned long long>(ticks * 25);
    char text[64];
    std::snprintf(text, sizeof text, "%*llu.%09llu", width - 10, ns / 1000000000ULL, ns % 1000000000ULL);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int c = 1 + data[0] % 20; // 2 to 2^20 channels
    std::vector<uint32_t> words((size - 1) / 4);
    if (!words.empty())
        std::memcpy(words.data(), data + 1, words.size() * 4);

    std::string expected;
    unsigned __int128 now = 0, previous = 0;
    const unsigned __int128 limit = UINT64_MAX / 25;
    size_t good = 0;
    for (; good < words.size(); ++good) {
        const uint32_t kind = words[good] >> 30, field = words[good] & 0x3FFFFFFF;
        const unsigned __int128 ticks = kind <= 1   ? field >> c
                                        : kind == 2 ? (unsigned __int128)field << (30 - c)
                                                    : field;
        if (now + ticks > limit)
            break;
        now += ticks;
        if (kind <= 1) {
            char channel[32];
            std::snprintf(channel, sizeof channel, " \t %4u \t", field & ((1u << c) - 1));
            expected += seconds(now, 16) + channel + seconds(now - previous, 15) + "\r\n";
            previous = now;
        }
    }

    std::string out;
    const size_t decoded = vexa::WriteTimeTagEventList(words.data(), words.size(), 1u << c,
                                                       [&out](const char* d, size_t n) { out.append(d, n); });
    if (decoded != good || out != expected)
        std::abort();
    return 0;
}
