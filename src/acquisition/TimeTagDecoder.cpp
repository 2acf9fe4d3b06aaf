/*
 * Turns time-tag words into the text lines of an event list, in integer arithmetic throughout.
 * WriteTimeTagEventList passes the words in order through one TimeTagDecoder, which carries the
 * running time from word to word; the put helpers format each event into a buffer that goes to the
 * sink in large pieces. Each helper returns the position after its last character, so the calls
 * chain without a terminating zero.
 */
#include "acquisition/TimeTagDecoder.h"

#include "platform/Exceptions.h"

#include <bit>
#include <cstdio>
#include <memory>

namespace vexa {

TimeTagDecoder::TimeTagDecoder(uint32_t channelCount)
{
    // Mask and bit count below hold only for a power of two. 4096 channels give 12 bits, mask 4095
    // and 2^18 = 262144 ticks, 6.5536 ms at 25 ns.
    if (channelCount < 2 || channelCount > (1u << 20) || !std::has_single_bit(channelCount)) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid number of channels (%u) for time-tag data",
                      channelCount);
        throw Exception(text);
    }
    channelBits_ = std::countr_zero(channelCount);
    channelMask_ = channelCount - 1;
    overflowTicks_ = uint64_t(1) << (30 - channelBits_);
}

namespace {

// Appends v right-aligned in width characters (no sign: v >= 0).
char* putUnsigned(char* p, uint64_t v, int width)
{
    char digits[24];
    int n = 0;
    // Runs at least once, so that zero prints as "0". A number wider than width is written whole,
    // not cut.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// "%<width>.9f" of ticks x 25 ns in seconds.
char* putSeconds(char* p, uint64_t ticks, int width)
{
    const uint64_t ns = ticks * TimeTagDecoder::TickNs;
    uint64_t fraction = ns % 1000000000u;
    p = putUnsigned(p, ns / 1000000000u, width - 10);
    *p++ = '.';
    // Filled from the right to keep leading zeros: 3 ticks are 75 ns, written as 0.000000075.
    for (int i = 8; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return p + 9;
}

char* putEventLine(char* p, const TimeTagDecoder::Event& e, uint64_t absoluteTicks)
{
    p = putSeconds(p, absoluteTicks, 16);
    *p++ = ' ';
    *p++ = '\t';
    *p++ = ' ';
    p = putUnsigned(p, static_cast<uint32_t>(e.channel), 4);
    *p++ = ' ';
    *p++ = '\t';
    p = putSeconds(p, e.sincePhotonTicks, 15);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// Longest line: two times of up to 20 digits, a channel of 7, separators.
constexpr size_t MaxLineBytes = 96;

} // namespace

void TimeTagDecoder::AppendSeconds(std::string& out, uint64_t ticks, int width)
{
    // Padding is not checked against the buffer, so width must stay within 48.
    char buf[48];
    out.append(buf, static_cast<size_t>(putSeconds(buf, ticks, width) - buf));
}

void TimeTagDecoder::AppendEventLine(std::string& out, const Event& e) const
{
    // Uses the decoder's current time, so call it before the next word is decoded.
    char buf[MaxLineBytes];
    out.append(buf, static_cast<size_t>(putEventLine(buf, e, absolute_) - buf));
}

std::string TimeTagDecoder::DamageReport() const
{
    if (!damaged_)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "Data damaged from word %llu on: its time passes the range of the clock",
                  static_cast<unsigned long long>(goodWords_));
    return text;
}

size_t WriteTimeTagEventList(const uint32_t* words, size_t count, uint32_t channelCount,
                             const std::function<void(const char*, size_t)>& sink,
                             const std::function<void()>& pump)
{
    TimeTagDecoder decoder(channelCount);
    constexpr size_t ChunkBytes = size_t(1) << 20;
    // No more room than the words can fill, and none of it cleared: a short
    // list must not pay for a megabyte it never writes.
    const size_t room = count < ChunkBytes / MaxLineBytes ? count * MaxLineBytes : ChunkBytes;
    const auto chunk = std::make_unique_for_overwrite<char[]>(room + MaxLineBytes);
    char* const begin = chunk.get();
    char* p = begin;
    for (size_t i = 0; i < count; ++i) {
        const TimeTagDecoder::Event e = decoder.Next(words[i]);
        if (e.damaged)
            break;
        // Skipped only after decoding, so the word has already acted on the decoder's state. The
        // test relies on the order of the enum's kinds.
        if (e.kind > TimeTagDecoder::RouterError)
            continue;
        p = putEventLine(p, e, decoder.AbsoluteTicks());
        // Checked after each line: the extra MaxLineBytes of room takes the line that crosses the
        // limit, and the sink gets whole lines only.
        if (static_cast<size_t>(p - begin) >= ChunkBytes) {
            sink(begin, static_cast<size_t>(p - begin));
            p = begin;
            if (pump)
                pump();
        }
    }
    if (p != begin)
        sink(begin, static_cast<size_t>(p - begin));
    // Counts words, not lines written.
    return static_cast<size_t>(decoder.GoodWords());
}

} // namespace vexa
