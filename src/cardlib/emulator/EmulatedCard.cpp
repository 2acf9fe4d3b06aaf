#include "cardlib/emulator/EmulatedCard.h"

#include "platform/Clock.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vexa::emu {

namespace {

EmulatedCard* g_current = nullptr;

// TAC code of each TAC setting and the time range it gives.
constexpr uint32_t TacCodes[14] = {0x81, 0x82, 0x01, 0x02, 0x04, 0x08, 0x10,
                                   0x20, 0x41, 0x42, 0x44, 0x48, 0x50, 0x60};
constexpr double TacRangesNs[14] = {2.5, 5,    10,   20,    50,    100,   200,
                                    500, 1000, 2000, 5000,  10000, 20000, 50000};

constexpr uint32_t RunBit = 0x20;
constexpr uint32_t TestDataBit = 0x40;
constexpr uint32_t MemoryCodeBits = 0xE0000;
constexpr uint32_t FullBit = 0x80000000u;
constexpr uint32_t HistogramPageWords = 4096;

// Sorts arrival ticks (below 65536): two counting passes of 8 bits, as a
// busy millisecond holds many thousands of them.
void sortTicks(std::vector<uint32_t>& ticks, std::vector<uint32_t>& scratch)
{
    if (ticks.size() < 256) {
        std::sort(ticks.begin(), ticks.end());
        return;
    }
    scratch.resize(ticks.size());
    for (int shift : {0, 8}) {
        uint32_t start[257] = {};
        for (uint32_t t : ticks)
            ++start[((t >> shift) & 0xFF) + 1];
        for (int i = 1; i <= 256; ++i)
            start[i] += start[i - 1];
        for (uint32_t t : ticks)
            scratch[start[(t >> shift) & 0xFF]++] = t;
        ticks.swap(scratch);
    }
}

uint32_t physicalWords(uint32_t memoryCode)
{
    return memoryCode ? (uint32_t(1) << (memoryCode + 5)) * 1024u : 0u;
}

} // namespace

EmulatedCard::EmulatedCard(const EmulatorSettings& settings)
    : settings_(settings),
      model_(settings),
      fram_(settings.framPath(), FramImageKind(settings.integer(Setting::FramImage)),
            settings.integer(Setting::FramBusy), settings.flag(Setting::FramStuck)),
      memoryWords_(std::max(physicalWords(settings.integer(Setting::MemoryCode)),
                            2 * HistogramPageWords)),
      bankWords_(physicalWords(settings.integer(Setting::MemoryCode)) / 2),
      lastMs_(vexa::timeGetTime())
{
    g_current = this;
}

EmulatedCard::~EmulatedCard()
{
    if (g_current == this)
        g_current = nullptr;
}

EmulatedCard* EmulatedCard::current()
{
    return g_current;
}

std::vector<uint32_t>& EmulatedCard::cardMemory()
{
    if (memory_.empty()) {
        memory_.assign(memoryWords_, 0);
        banks_.reset(memory_.data(), bankWords_, std::countr_zero(channelCount()));
    }
    return memory_;
}

const std::vector<uint32_t>& EmulatedCard::memory()
{
    return cardMemory();
}

void EmulatedCard::attachDmaBuffer(void* buffer, uint32_t bytes, uint32_t busAddress)
{
    dmaBuffer_ = buffer;
    dmaBytes_ = bytes;
    dmaBusAddress_ = busAddress;
}

void EmulatedCard::detachDmaBuffer()
{
    dmaBuffer_ = nullptr;
    dmaBytes_ = 0;
}

uint32_t EmulatedCard::channelCount() const
{
    const uint32_t index = std::min<uint32_t>((regs_[5] >> 12) & 0xF, 6);
    return 4096u >> index;
}

double EmulatedCard::tacRangeNs() const
{
    const uint32_t code = (regs_[5] >> 4) & 0xFF;
    for (int i = 0; i < 14; ++i)
        if (TacCodes[i] == code)
            return TacRangesNs[i];
    return 0; // not a TAC setting: nothing is recorded
}

void EmulatedCard::advance()
{
    const uint32_t now = vexa::timeGetTime();
    const uint32_t elapsed = now - lastMs_;
    lastMs_ = now;
    if (running_ && elapsed > 0)
        runMilliseconds(elapsed);
}

void EmulatedCard::runMilliseconds(uint32_t ms)
{
    for (uint32_t i = 0; i < ms && running_; ++i)
        if (!runOneMs())
            break;
}

bool EmulatedCard::runOneMs()
{
    const uint32_t mode = regs_[17] & 0xF;
    if (mode == 7 && runMs_ >= regs_[14]) {
        stopRun();
        return false;
    }
    if (!(regs_[17] & TestDataBit)) {
        const uint64_t photons = model_.photonsInMs();
        const uint32_t channels = model_.channels();
        uint32_t* words = cardMemory().data();
        if (timeTagRun_) {
            ticks_.resize(photons);
            for (uint32_t& t : ticks_)
                t = model_.drawTickInMs();
            sortTicks(ticks_, scratch_);
            const uint64_t base = runMs_ * DecayModel::TicksPerMs;
            for (uint32_t t : ticks_) {
                const uint32_t c = model_.drawChannel();
                if (c < channels)
                    banks_.photon(base + t, c);
            }
        } else if (mode >= 3 && mode <= 6) {
            const uint32_t preset = regs_[13];
            const uint32_t stopChannel = regs_[14] & 0xFFF;
            const bool pageZero = (regs_[14] >> 12) == 0;
            for (uint64_t j = 0; j < photons; ++j) {
                const uint32_t c = model_.drawChannel();
                if (c >= channels)
                    continue;
                if (words[c] != 0xFFFFFFFFu)
                    ++words[c];
                const bool watched = mode == 3 || (mode == 4 && c == stopChannel)
                                     || (mode == 5 && pageZero)
                                     || (mode == 6 && pageZero && c == stopChannel);
                if (watched && words[c] >= preset) {
                    stopRun();
                    return false;
                }
            }
        } else {
            for (uint64_t j = 0; j < photons; ++j) {
                const uint32_t c = model_.drawChannel();
                if (c < channels && words[c] != 0xFFFFFFFFu)
                    ++words[c];
            }
        }
    }
    ++runMs_;
    if (mode == 7 && runMs_ >= regs_[14]) {
        stopRun();
        return false;
    }
    return true;
}

void EmulatedCard::startRun()
{
    model_.configure(EmulatorSettings::load());
    const uint32_t channels = channelCount();
    model_.setWindow(tacRangeNs(), channels);
    timeTagRun_ = ((regs_[17] >> 12) & 3) == 2;
    cardMemory();
    banks_.setChannelBits(std::countr_zero(channels));
    if (regs_[17] & TestDataBit) {
        for (uint32_t page = 0; page < 2; ++page)
            for (uint32_t k = 0; k < channels; ++k)
                memory_[page * HistogramPageWords + k] = k;
    }
    running_ = true;
}

void EmulatedCard::stopRun()
{
    running_ = false;
    if (timeTagRun_)
        banks_.runEnded();
}

void EmulatedCard::startDma(uint32_t words)
{
    dmaStartMs_ = lastMs_;
    dmaRemaining_ = words;
    dmaNeverEnds_ = settings_.flag(Setting::DmaStuck);
    if (words == 0)
        return;
    const std::vector<uint32_t>& memory = cardMemory();
    const uint32_t source = regs_[8];
    const bool inBounds = dmaBuffer_ != nullptr && regs_[9] == dmaBusAddress_
                          && uint64_t(words) * 4 <= dmaBytes_
                          && uint64_t(source) + words <= memory.size();
    if (!inBounds) {
        // A transfer the card cannot do never reports completion, so the
        // host times out instead of reading stale data.
        dmaNeverEnds_ = true;
        return;
    }
    std::memcpy(dmaBuffer_, memory.data() + source, size_t(words) * 4);
    if (settings_.integer(Setting::DmaDelay) == 0 && !dmaNeverEnds_)
        dmaRemaining_ = 0;
}

void EmulatedCard::clearMemory(uint32_t words)
{
    std::vector<uint32_t>& memory = cardMemory();
    const uint64_t start = std::min<uint64_t>(regs_[11], memory.size());
    const uint64_t end = std::min<uint64_t>(start + words, memory.size());
    std::fill(memory.begin() + start, memory.begin() + end, regs_[24]);
    runMs_ = 0;
    banks_.reset(memory.data(), bankWords_, std::countr_zero(channelCount()));
}

void EmulatedCard::write32(uint32_t reg, uint32_t value)
{
    if (reg >= 32)
        return;
    advance();
    if (settings_.flag(Setting::RecordWrites))
        writes_.push_back({reg, value});
    regs_[reg] = value;
    switch (reg) {
    case 10:
        startDma(value);
        break;
    case 12:
        clearMemory(value);
        break;
    case 17:
        if ((value & RunBit) && !running_)
            startRun();
        else if (!(value & RunBit) && running_)
            stopRun();
        break;
    case 23:
    case 30:
        if (!(value & FullBit)) {
            cardMemory();
            banks_.release(reg == 23 ? 0 : 1);
        }
        break;
    case 29:
        fram_.write(value, lastMs_);
        break;
    default:
        break;
    }
}

uint32_t EmulatedCard::read32(uint32_t reg)
{
    if (reg >= 32)
        return 0xFFFFFFFFu;
    advance();
    switch (reg) {
    case 10:
        if (dmaRemaining_ != 0 && !dmaNeverEnds_
            && lastMs_ - dmaStartMs_ >= settings_.integer(Setting::DmaDelay))
            dmaRemaining_ = 0;
        return dmaRemaining_;
    case 15:
    case 16: {
        const uint64_t window = uint64_t(lastMs_ / 100) - 1;
        const uint32_t pulses = reg == 15 ? model_.detectorPulsesInWindow(window)
                                          : model_.syncPulsesInWindow();
        const uint32_t unscaledBit = reg == 15 ? 0x4 : 0x8;
        return (regs_[4] & unscaledBit) ? pulses : pulses / 4;
    }
    case 17:
        return (regs_[17] & ~(RunBit | MemoryCodeBits)) | (running_ ? RunBit : 0)
               | (settings_.integer(Setting::MemoryCode) << 17);
    case 23:
        cardMemory();
        return banks_.status(0);
    case 30:
        cardMemory();
        return banks_.status(1);
    case 28:
        return (regs_[28] & 0xFFFF0000u) | AdcClockMHz;
    case 29:
        return fram_.read(lastMs_);
    default:
        return regs_[reg];
    }
}

} // namespace vexa::emu
