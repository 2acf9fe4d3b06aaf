#pragma once
// The emulated Darvo TCSPC card: its registers, card memory, DMA engine,
// run control, time-tag banks and FRAM, behind the register bus.
//
// There is no thread: every register access first advances the card to the
// platform clock's "now" (vexa::timeGetTime), generating the photons of the
// elapsed milliseconds of a run. Each run's photons are those of the seed
// and the instrument's count of card runs: successive runs, of this card
// object or a later one, are independent samples, and with a manual clock,
// a fixed seed and a reset instrument every run is reproducible.
//
// Registers keep what was written (from the documented power-on values),
// except: 10 reads the words of the running DMA transfer still to go (0
// when done); 15 and 16 the start and stop input's pulses of the last
// complete 100 ms (divided by 4 unless bit 2 resp. bit 3 of register 4 is
// set); 17 the live run bit (5) and the memory code (bits 17-19); 23 and 30
// the banks' full bit and word count - 1; 28 the ADC clock (40 MHz) in bits
// 0-15; 29 the FRAM interface.
//
// Writes with an effect: 10 starts a DMA transfer of that many words from
// card address register 8 to bus address register 9 (a transfer outside the
// card memory or the locked buffer is not done and never ends); 12 fills
// that many words from address register 11 with register 24 and resets the
// run timer and the time-tag banks; 17 starts (bit 5 set) or stops (clear)
// a run; 23 and 30 with bit 31 clear free a full bank; 29 drives the FRAM.
//
// A run ends by itself on its stop mode (register 17 bits 0-3): 3-6 when
// the peak preset (register 13) is reached, exactly on the photon that
// reaches it (3 any channel, 4 the channel of register 14, 5 its page, 6
// both); 7 when the run time reaches register 14 ms. In histogram mode the
// photons of stop input A (ADC A) add to page 0 and those of input B (ADC
// B) to page 1 (words saturate); in time-tag mode (register 17 bits 12-13 =
// 2) input A's fill the banks. Test-data mode (bit 6) writes a ramp
// (channel k holds k) into pages 0 and 1 at the start instead.
//
// The front end, as programmed at the start of a run: the TAC range of the
// TAC code and the channel count of register 5; the delay line (register 4
// delay index, the card's own delays of 5, 10, 10, 30 x 5, 100, 100 ns) and
// the TAC offsets (register 2; 0.149 % of the range per step below the
// factory offset 100) shift the times; the CFD thresholds (register 1) pass
// a detector's pulses in proportion exp(-(|threshold| - 12 mV) / mean pulse
// height) and the lamp's sync pulses when they are higher than the
// threshold; a disabled ADC (register 17 bits 8, 9) records nothing;
// reverse mode (bit 11) starts on the detector and stops on the lamp.
// Forward, the start counter counts the sync pulses and the stop counter
// input A's detector pulses; reverse, the other way round.
//
// The light: while the instrument's world is attached, input A sees the
// detector of card channel 11 and input B that of channel 12, and the
// excitation pulses are the flash lamp's; otherwise input A sees the card's
// own light of its settings and input B nothing.

#include "cardlib/emulator/EmulatorDecayModel.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "cardlib/emulator/FramChip.h"
#include "cardlib/RegisterBus.h"
#include "cardlib/emulator/TimeTagBanks.h"

#include <cstdint>
#include <vector>

namespace vexa::emu {

class EmulatedCard : public RegisterBus {
public:
    static constexpr uint32_t AdcClockMHz = 40;

    explicit EmulatedCard(const EmulatorSettings& settings);
    ~EmulatedCard() override;

    uint32_t read32(uint32_t reg) override;
    void write32(uint32_t reg, uint32_t value) override;

    // The driver's locked DMA buffer and its bus address (what register 9
    // must hold for a transfer).
    void attachDmaBuffer(void* buffer, uint32_t bytes, uint32_t busAddress);
    void detachDmaBuffer();

    uint8_t firmware() const { return uint8_t(settings_.integer(Setting::Firmware)); }

    struct Write {
        uint32_t reg;
        uint32_t value;
        bool operator==(const Write&) const = default;
    };
    // Every register write, in order, when RecordWrites is on.
    const std::vector<Write>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }

    // For tests and the tools: card memory, the model, lost photons.
    const std::vector<uint32_t>& memory();
    const DecayModel& model(int input = 0) const { return input == 0 ? modelA_ : modelB_; }
    uint64_t lostPhotons() const { return banks_.lostPhotons(); }
    bool running() const { return running_; }

    // The emulated card that was created last and still exists (tests
    // reach the card behind a card object this way).
    static EmulatedCard* current();

private:
    void advance();
    void runMilliseconds(uint32_t ms);
    bool runOneMs();
    void startRun();
    void stopRun();
    void startDma(uint32_t words);
    void clearMemory(uint32_t words);
    uint32_t channelCount() const;
    double tacRangeNs() const;
    // The light at stop input 0 (A) or 1 (B) through the programmed front end.
    DecayModel::Light inputLight(int input) const;
    void runInput(DecayModel& model, uint32_t page, uint32_t mode, uint32_t* words);
    std::vector<uint32_t>& cardMemory();

    // Faults: as the driver was opened; the DMA switches as the last
    // transfer began.
    EmulatorSettings settings_;
    EmulatorSettings lightSettings_; // light and front end: as the last run started
    DecayModel modelA_;
    DecayModel modelB_;
    bool useA_ = true;
    bool useB_ = true;
    FramChip fram_;
    TimeTagBanks banks_;
    std::vector<uint32_t> memory_; // allocated at first use
    uint32_t memoryWords_;
    uint32_t bankWords_;
    uint32_t regs_[32] = {};
    std::vector<Write> writes_;

    uint32_t lastMs_;
    bool running_ = false;
    bool timeTagRun_ = false;
    uint64_t runMs_ = 0;        // run time since the last memory clear
    std::vector<uint32_t> events_; // channels of one millisecond's events
    std::vector<uint32_t> ticks_;  // their arrival ticks

    void* dmaBuffer_ = nullptr;
    uint32_t dmaBytes_ = 0;
    uint32_t dmaBusAddress_ = 0;
    uint32_t dmaRemaining_ = 0;
    uint32_t dmaStartMs_ = 0;
    bool dmaNeverEnds_ = false;
};

} // namespace vexa::emu
