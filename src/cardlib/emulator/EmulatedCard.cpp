/*
 * Simulates the card behind 32 registers by catching up on demand. A read or write of a valid
 * register first calls advance(), which plays the elapsed milliseconds of a run through runOneMs()
 * and runInput() into card memory or the time-tag banks. Writes then store their value and may
 * start a run, a DMA transfer or a memory fill; reads mix stored values with live state.
 * startRun() samples the front end into the two decay models. The banks point into card memory,
 * which is allocated late, so cardMemory() has to come before the banks are used.
 */
#include "cardlib/emulator/EmulatedCard.h"

#include "platform/Clock.h"

#include "instrument/World.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// The card's delay line: delay i adds DelaysNs[i - 1].
constexpr double DelaysNs[11] = {5, 10, 10, 30, 30, 30, 30, 30, 30, 100, 100};
constexpr uint32_t FactoryTacOffset = 100;
constexpr double TacOffsetStepPerRange = 0.00149;
constexpr double FactoryThresholdMv = -12;
constexpr uint32_t ReverseBit = 0x800;
constexpr uint32_t AdcAOffBit = 0x100;
constexpr uint32_t AdcBOffBit = 0x200;
// The card channels of the detectors at stop inputs A and B.
constexpr int InputChannels[2] = {11, 12};

// Threshold in mV of a 12-bit threshold DAC value.
double thresholdMv(uint32_t dac)
{
    return 2048.0 - double(dac & 0xFFF);
}

// Code 0 means no memory, code 1 gives 64 x 1024 = 65536 words, and each further code doubles
// that.
uint32_t physicalWords(uint32_t memoryCode)
{
    return memoryCode ? (uint32_t(1) << (memoryCode + 5)) * 1024u : 0u;
}

} // namespace

// Card memory holds at least the two histogram pages, even with memory code 0; the bank size is
// half the physical memory and is then 0.
EmulatedCard::EmulatedCard(const EmulatorSettings& settings)
    : settings_(settings),
      lightSettings_(settings),
      modelA_(settings, 0),
      modelB_(settings, 1),
      fram_(settings.framPath(), FramImageKind(settings.integer(Setting::FramImage)),
            settings.integer(Setting::FramBusy), settings.flag(Setting::FramStuck)),
      memoryWords_(std::max(physicalWords(settings.integer(Setting::MemoryCode)),
                            2 * HistogramPageWords)),
      bankWords_(physicalWords(settings.integer(Setting::MemoryCode)) / 2),
      lastMs_(vexa::timeGetTime())
{
    // Power-on values of the front end, before the library programs it.
    regs_[0] = 0x08000800;
    // 0x80C is 2060, so both thresholds start at -12 mV, the level at which inputLight() passes
    // the detector rate unchanged.
    regs_[1] = 0x080C080C;
    regs_[2] = 0x08000800;
    regs_[3] = 0x08000000;
    g_current = this;
}

EmulatedCard::~EmulatedCard()
{
    // An older card destroyed after a newer one was made must not clear the newer card's pointer.
    if (g_current == this)
        g_current = nullptr;
}

EmulatedCard* EmulatedCard::current()
{
    return g_current;
}

// Allocates once and never resizes afterwards, which keeps the pointer given to the banks valid
// for the life of the card.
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

// The card only borrows the buffer: the owner must detach it before freeing the storage, because
// startDma() copies straight into it.
void EmulatedCard::attachDmaBuffer(void* buffer, uint32_t bytes, uint32_t busAddress)
{
    dmaBuffer_ = buffer;
    dmaBytes_ = bytes;
    dmaBusAddress_ = busAddress;
}

void EmulatedCard::detachDmaBuffer()
{
    // A null buffer is enough to make startDma() refuse transfers, so the old bus address may
    // stay.
    dmaBuffer_ = nullptr;
    dmaBytes_ = 0;
}

// Bits 12-15 of register 5 halve the count from 4096: 2 gives 1024, and 6 or more gives 64.
uint32_t EmulatedCard::channelCount() const
{
    const uint32_t index = std::min<uint32_t>((regs_[5] >> 12) & 0xF, 6);
    return 4096u >> index;
}

// Looks up bits 4-11 of register 5. With 0x2040 the code is 0x04, entry 4 of the table, so the
// range is 50 ns.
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
    // Unsigned subtraction stays right when the millisecond counter wraps past its 32-bit end.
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

// Builds the light from the registers as they stand now. startRun() keeps the result for the whole
// run, while reads of the pulse counters work it out afresh.
DecayModel::Light EmulatedCard::inputLight(int input) const
{
    DecayModel::Light light = DecayModel::ownLight(lightSettings_);
    vexa::instrument::World& world = vexa::instrument::World::instance();
    if (world.attached()) {
        const vexa::instrument::PulsedLight seen = world.pulsedLight(InputChannels[input], lastMs_);
        light.components = seen.components;
        light.scatterWeight = seen.scatterWeight;
        light.repetitionRateHz = seen.pulseRateHz;
        light.signalRate = seen.photonsPerPulse * seen.pulseRateHz;
        light.backgroundRate = seen.darkRate;
    } else if (input == 1) {
        // The card's own light is one detector's, at input A.
        light.signalRate = 0;
        light.backgroundRate = 0;
    }
    light.reverse = (regs_[17] & ReverseBit) != 0;
    // Forward the lamp's sync pulses go to the start CFD and the detector's
    // to the stop CFD; reverse the other way round.
    const double startMv = thresholdMv(regs_[1] >> 16);
    const double stopMv = thresholdMv(regs_[1]);
    const double detectorMv = light.reverse ? startMv : stopMv;
    const double syncMv = light.reverse ? stopMv : startMv;
    // With a mean pulse height of 100 mV, a threshold of -112 mV passes exp(-1), about 0.37 of the
    // pulses. The factor is relative to -12 mV, and a threshold at or above zero passes nothing.
    const double passed = detectorMv < 0 ? std::exp((detectorMv - FactoryThresholdMv)
                                                    / lightSettings_.get(Setting::PhotonPulseMv))
                                         : 0.0;
    light.signalRate *= passed;
    light.backgroundRate *= passed;
    // A sync threshold at or above zero, or at least as large as the pulse, lets no lamp pulse
    // through.
    if (!(syncMv < 0 && -syncMv < lightSettings_.get(Setting::SyncPulseMv)))
        light.repetitionRateHz = 0;
    double delay = 0;
    // The delays add up: index 3 gives 5 + 10 + 10 = 25 ns. The clamp to 11 keeps the loop inside
    // the table.
    const uint32_t delayIndex = std::min<uint32_t>((regs_[4] >> 4) & 0xFF, 11);
    for (uint32_t i = 0; i < delayIndex; ++i)
        delay += DelaysNs[i];
    // Input A has the high half of register 2, input B the low half. Offset 90 on the 50 ns range
    // shifts by 10 x 50 x 0.00149 = 0.745 ns.
    const uint32_t offset = input == 0 ? (regs_[2] >> 16) & 0xFFF : regs_[2] & 0xFFF;
    light.timeShiftNs = delay + (double(FactoryTacOffset) - double(offset)) * tacRangeNs()
                                    * TacOffsetStepPerRange;
    return light;
}

// Adds one millisecond of one input's photons to its destination. events_ and ticks_ are scratch
// lists shared by both inputs, so they must be used up before the next call.
void EmulatedCard::runInput(DecayModel& model, uint32_t page, uint32_t mode, uint32_t* words)
{
    const uint32_t channels = model.channels();
    if (timeTagRun_) {
        model.fillMs(runMs_, events_, &ticks_);
        // Ticks count from the start of the millisecond; the base makes them run on from the last
        // memory clear, across runs.
        const uint64_t base = runMs_ * DecayModel::TicksPerMs;
        for (size_t i = 0; i < events_.size(); ++i)
            banks_.photon(base + ticks_[i], events_[i]);
        return;
    }
    model.fillMs(runMs_, events_, nullptr);
    uint32_t* pageWords = words + page * HistogramPageWords;
    if (mode >= 3 && mode <= 6) {
        const uint32_t preset = regs_[13];
        const uint32_t stopChannel = regs_[14] & 0xFFF;
        const bool stopPage = (regs_[14] >> 12) == page;
        for (uint32_t c : events_) {
            if (pageWords[c] != 0xFFFFFFFFu)
                ++pageWords[c];
            const bool watched = mode == 3 || (mode == 4 && c == stopChannel)
                                 || (mode == 5 && stopPage)
                                 || (mode == 6 && stopPage && c == stopChannel);
            // Tested after each photon, so the rest of this millisecond's photons are dropped once
            // the preset is reached. With preset 0 the first watched photon ends the run.
            if (watched && pageWords[c] >= preset) {
                stopRun();
                return;
            }
        }
    } else {
        for (uint32_t c : events_)
            if (c < channels && pageWords[c] != 0xFFFFFFFFu)
                ++pageWords[c];
    }
}

bool EmulatedCard::runOneMs()
{
    const uint32_t mode = regs_[17] & 0xF;
    // runMs_ survives from run to run until a memory clear, so a run can start with its time
    // already used up; it then ends before recording anything.
    if (mode == 7 && runMs_ >= regs_[14]) {
        stopRun();
        return false;
    }
    if (!(regs_[17] & TestDataBit)) {
        uint32_t* words = cardMemory().data();
        if (useA_)
            runInput(modelA_, 0, mode, words);
        // Input A may just have reached the peak preset and ended the run, in which case input B
        // must add nothing.
        if (running_ && useB_ && !timeTagRun_)
            runInput(modelB_, 1, mode, words);
        if (!running_)
            return false;
    }
    ++runMs_;
    // Stops as soon as the last millisecond is complete: a limit of 100 records milliseconds 0 to
    // 99.
    if (mode == 7 && runMs_ >= regs_[14]) {
        stopRun();
        return false;
    }
    return true;
}

void EmulatedCard::startRun()
{
    // Loaded first, because the seed and both inputLight() calls below read these settings.
    lightSettings_ = EmulatorSettings::load();
    const uint32_t channels = channelCount();
    const uint32_t seed = lightSettings_.integer(Setting::Seed);
    // The library makes a new card object for each measurement; the run
    // number comes from the instrument, so its photons go on from the last
    // run instead of replaying it.
    const uint64_t run = vexa::instrument::World::instance().nextCardRun();
    modelA_.configure(seed, inputLight(0), run);
    modelB_.configure(seed, inputLight(1), run);
    modelA_.setWindow(tacRangeNs(), channels);
    modelB_.setWindow(tacRangeNs(), channels);
    useA_ = !(regs_[17] & AdcAOffBit);
    useB_ = !(regs_[17] & AdcBOffBit);
    timeTagRun_ = ((regs_[17] >> 12) & 3) == 2;
    cardMemory();
    // Memory that already existed keeps the channel bits of its last reset, and register 5 may
    // have changed since. 1024 channels give 10 bits.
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

// Copies the data at once; only the completion that register 10 reports is delayed.
void EmulatedCard::startDma(uint32_t words)
{
    // The transfer switches act from the next transfer, as a fault that
    // comes and goes on a running card would.
    settings_.follow({Setting::DmaStuck, Setting::DmaDelay});
    dmaStartMs_ = lastMs_;
    dmaRemaining_ = words;
    dmaNeverEnds_ = settings_.flag(Setting::DmaStuck);
    if (words == 0)
        return;
    const std::vector<uint32_t>& memory = cardMemory();
    const uint32_t source = regs_[8];
    // The sums are 64-bit so that a huge count cannot wrap and pass: 0x40000000 words x 4 would be
    // 0 in 32 bits.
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

// Clips the range to card memory. Even a count of 0 resets the run timer and the banks.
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
    // Must come before the store, so that the milliseconds already elapsed are played with the old
    // register values.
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
        // Compares with the live state, not the stored bit: after a run has ended by itself,
        // writing the run bit again starts a new one, while writing it during a run does not
        // restart it.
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
        // The count does not fall gradually: it stays at the full transfer size until the delay
        // has passed, then drops to 0.
        if (dmaRemaining_ != 0 && !dmaNeverEnds_
            && lastMs_ - dmaStartMs_ >= settings_.integer(Setting::DmaDelay))
            dmaRemaining_ = 0;
        return dmaRemaining_;
    case 15:
    case 16: {
        // Number of the last complete 100 ms window: at 12345 ms it is 122, covering 12200 to
        // 12299 ms.
        const uint64_t window = uint64_t(lastMs_ / 100) - 1;
        const DecayModel::Light light = inputLight(0);
        const bool syncCounter = (reg == 15) != light.reverse;
        // A sync rate of 40000 Hz gives 4000 pulses per window, read as 1000 when the unscaled bit
        // is clear.
        const uint32_t pulses =
            syncCounter ? uint32_t(std::nearbyint(light.repetitionRateHz * 0.1))
                        : DecayModel::pulsesInWindow(lightSettings_.integer(Setting::Seed), 0, window,
                                                     light.signalRate + light.backgroundRate);
        const uint32_t unscaledBit = reg == 15 ? 0x4 : 0x8;
        return (regs_[4] & unscaledBit) ? pulses : pulses / 4;
    }
    case 17:
        // The stored run bit is masked out because it stays set after a run that ended by itself.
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
