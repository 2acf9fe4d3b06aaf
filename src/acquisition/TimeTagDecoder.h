#pragma once
// Decoding of the card's time-tag event words. One 32-bit word per detected
// photon, timer overflow or lost stretch of time, with c = log2 of the
// card's channel count N:
//   bits 31..30  kind: 0 photon, 1 photon with router error,
//                2 macro-time overflow, 3 buffer overflow;
//   kinds 0, 1   bits 29..c the time since the previous word in 25 ns ticks,
//                bits c-1..0 the channel;
//   kind 2       bits 29..0 a number of overflow periods of 2^(30-c) ticks;
//   kind 3       bits 29..0 a time in ticks.
// The absolute time starts at 0 and grows by the time of every word. Times
// are kept as whole ticks, so that the printed seconds are exact.
//
// A real run never comes near the end of the 64-bit nanosecond range (some
// 584 years); only corrupt words (overflow counts near their maximum, word
// after word) get there. The first word whose time would pass MaxTicks
// marks the data as damaged from that word on: it and every later word add
// no time and carry no channel, and the event list ends before it.
//
// The event list has one line per photon word (kinds 0 and 1), in word
// order, ending in CR LF: "%16.9f \t %4d \t%15.9f" with the absolute time in
// seconds, the channel and the time since the previous photon word (the
// first photon's own absolute time).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa {

class TimeTagDecoder {
public:
    enum Kind : uint32_t { Photon = 0, RouterError = 1, MacroOverflow = 2, BufferOverflow = 3 };
    static constexpr uint64_t TickNs = 25;
    // The largest absolute time whose nanoseconds fit 64 bits.
    static constexpr uint64_t MaxTicks = UINT64_MAX / TickNs;

    // channelCount: a power of two from 2 to 2^20; vexa::Exception otherwise.
    explicit TimeTagDecoder(uint32_t channelCount);

    // One decoded word.
    struct Event {
        uint32_t kind = 0;
        int32_t channel = -1;        // -1 for kinds 2 and 3 and damaged words
        uint64_t wordTicks = 0;      // the time the word adds (0 when damaged)
        uint64_t sincePhotonTicks = 0; // photons: since the previous photon word
        bool damaged = false;        // this word or an earlier one passed MaxTicks
    };

    // Decodes the next word and advances the absolute time; a photon word
    // also becomes the previous photon. Once the data are damaged, every
    // word is a damaged event.
    Event Next(uint32_t word)
    {
        Event e;
        e.kind = word >> 30;
        const uint32_t field = word & 0x3FFFFFFFu;
        const bool photon = e.kind <= RouterError;
        const uint64_t ticks = photon                      ? field >> channelBits_
                               : e.kind == MacroOverflow ? uint64_t(field) * overflowTicks_
                                                         : field;
        if (damaged_ || ticks > MaxTicks - absolute_) {
            damaged_ = true;
            e.damaged = true;
            return e;
        }
        ++goodWords_;
        e.wordTicks = ticks;
        absolute_ += ticks;
        if (photon) {
            e.channel = static_cast<int32_t>(field & channelMask_);
            e.sincePhotonTicks = absolute_ - previousPhoton_;
            previousPhoton_ = absolute_;
        }
        return e;
    }

    // True once a word passed MaxTicks; GoodWords() words came before it.
    bool Damaged() const { return damaged_; }
    uint64_t GoodWords() const { return goodWords_; }
    // The log line that reports damaged data: "Data damaged from word %llu
    // on: its time passes the range of the clock" with the index of the
    // first damaged word; empty while the data are whole.
    std::string DamageReport() const;

    uint32_t ChannelCount() const { return channelMask_ + 1; }
    int ChannelBits() const { return channelBits_; }
    // One overflow period in ticks: 2^(30-c).
    uint64_t OverflowTicks() const { return overflowTicks_; }
    uint64_t AbsoluteTicks() const { return absolute_; }

    // Appends ticks as seconds with 9 decimals, right-aligned in width
    // characters ("%<width>.9f").
    static void AppendSeconds(std::string& out, uint64_t ticks, int width);
    // Appends the event-list line of a photon event, CR LF included.
    void AppendEventLine(std::string& out, const Event& e) const;

private:
    int channelBits_;
    uint32_t channelMask_;
    uint64_t overflowTicks_;
    uint64_t absolute_ = 0;
    uint64_t previousPhoton_ = 0;
    uint64_t goodWords_ = 0;
    bool damaged_ = false;
};

// Decodes words[0 .. count) and hands the event list to sink in chunks of
// about a megabyte; between chunks calls pump (may be empty). The sink's
// exceptions pass on. The list ends before the first damaged word; returns
// the number of words decoded before it (count when the data are whole).
size_t WriteTimeTagEventList(const uint32_t* words, size_t count, uint32_t channelCount,
                           const std::function<void(const char* data, size_t size)>& sink,
                           const std::function<void()>& pump = {});

} // namespace vexa
