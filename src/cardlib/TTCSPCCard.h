#pragma once
// The card library's model of the Darvo TCSPC PCI card: finds the card
// through the driver binding, builds its register map, locks a DMA buffer,
// reads the firmware and the time-tag memory size, and offers one operation
// per card function. It owns the card's FRAM. One object per loaded library;
// it is used from one thread only.

#include "cardlib/CardRecords.h"
#include "platform/Exceptions.h"
#include "cardlib/WinDriverRecords.h"

#include <array>
#include <cstdint>
#include <memory>

class TWinDriver;
class TIOPort;
class TIOPortSection;
class TFRAM;
class TFRAMListWord;
namespace vexa {
class RegisterBus;
}

// A card error (no card, DMA time-out, oversized bank); the card object has
// shown its own message and stopped the card where the error says so.
class ECardError : public vexa::Exception {
public:
    using vexa::Exception::Exception;
};

// The card's identity on the PCI bus.
inline constexpr uint32_t DarvoVendorId = 0x10EE;
inline constexpr uint32_t DarvoDeviceId = 0x4028;
// DMA buffer: room for 0x20001 words.
inline constexpr uint32_t DmaBufferBytes = 0x80004;
inline constexpr uint32_t DmaBufferWords = DmaBufferBytes / 4;
// Time allowed for one DMA transfer.
inline constexpr uint32_t DmaTimeoutMs = 5000;

// TAC code written to the card for each TAC-setting index 0..13.
inline constexpr std::array<uint32_t, 14> TacCodes = {
    0x81, 0x82, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x41, 0x42, 0x44, 0x48, 0x50, 0x60};

class TTCSPCCard {
public:
    // Opens the card (driver, PCI scan, registration, register map, FRAM,
    // DMA lock, firmware, memory size, memory clear, FRAM marker check).
    // Missing driver, refused registration or failed DMA lock: message and
    // not ready. No card on the bus: ECardError "No Darvo Card detected".
    // Whatever was set up before a failure is released again.
    TTCSPCCard();
    ~TTCSPCCard();
    TTCSPCCard(const TTCSPCCard&) = delete;
    TTCSPCCard& operator=(const TTCSPCCard&) = delete;

    // True when the card was found, registered, mapped and its DMA buffer
    // locked. A card that is not ready holds no register map.
    bool Ready() const { return ready_; }
    // True when a card that is not ready has told the operator why (its
    // own message or the driver's); false when it failed silently (no card
    // on the bus, no register window).
    bool FailureShown() const { return failureShown_; }
    uint8_t Firmware() const { return firmware_; }
    uint32_t MemorySize() const { return memorySize_; } // words
    uint32_t BankSize() const { return bankSize_; }     // words
    bool TimeTagMode() const { return timeTagMode_; }
    TFRAM* Fram() const { return fram_.get(); }
    // The histogram pages the memory clear and the histogram read work on.
    THistogramPages& Pages() { return pages_; }

    // The operations below need a ready card.
    void SetTimeTagMode(bool on);
    // Offset adjusts 1 and 2 come from the options (card FRAM).
    // ECardError when the TAC-setting index is outside 0..13.
    void ApplyTimeRange(const TTimeRangeRecord& range, uint16_t offsetAdjust1,
                        uint16_t offsetAdjust2);
    void SetChannelDivider(int32_t index);
    void SetStopCondition(const TStopRecord& stop);
    void SetCFD(const TCFDRecord& start, const TCFDRecord& stop);
    void SetRateUnits(int32_t startUnit, int32_t stopUnit);
    // The operator's choice of ADCs; a run uses only those whose memory page
    // (A 0, B 4096) is among the histogram pages (see Start).
    void SetADCs(bool useA, bool useB);
    void SetReverse(uint8_t on);
    void SetTestData(uint8_t on);
    void SetTimeAveraging(bool on);
    void SetDither(bool on);
    void SetTACTiming(int32_t qStopDelay, int32_t resetLength);
    uint32_t ReadStartRate();
    uint32_t ReadStopRate();
    uint32_t ReadADCClock(); // MHz
    void ClearMemory();
    // Starts a run with the ADCs chosen by SetADCs that count into the
    // histogram pages (time-tag mode: as chosen).
    void Start();
    void Stop();
    // Reads the run bit from the card; when the card has stopped by itself
    // the shadow is brought into line so a later write does not restart it.
    bool IsRunning();
    // DMA-reads `channels` (2..4096) words of every page below the page count
    // whose buffer is not null; channel 0 is then set to channel 1.
    // ECardError after the time-out message when a transfer does not end.
    // A transfer that takes long is waited for without holding the processor
    // and with the window's messages handled; the operator's abort ends it
    // (card stopped, ECardError, no message). After a time-out or an abort
    // every transfer fails at once and without a message until the next
    // Start: one fault, one message.
    void ReadHistogram(int32_t channels, uint32_t* const buffers[256]);
    // A transfer of this run timed out (and was reported) or was aborted.
    bool TransferFailed() const { return transferFailed_; }
    // Waits (pumping messages) until the bank is full or the run has ended,
    // then DMA-reads it into `buffer` (room for one bank) and frees the bank
    // for the card. wordCount gets 0 when the bank holds nothing. A null
    // buffer does nothing. ECardError for a bank other than 0 or 1, a word
    // count above the bank size, or a DMA time-out.
    void ReadTimeTagBank(int32_t bank, uint32_t* wordCount, uint32_t* buffer);
    // Driver version number / 100 (5.04); 0 without a driver.
    float DriverVersion();

    // Memory size in words from the firmware and the card's memory code.
    static uint32_t memorySizeFor(uint8_t firmware, uint32_t memoryCode);

private:
    void open();
    void close();
    void buildRegisterMap();
    TIOPort* port(int reg) const { return ports_[reg].get(); }
    void requireReady() const;
    // True when one of the histogram pages starts at `address`.
    bool showsPage(uint32_t address) const;
    // Polls register 10 until (value & mask) is 0, else times out.
    void waitDma(uint32_t mask, uint32_t startMs, const char* caption);
    // ECardError without a message when a transfer of this run has failed.
    void refuseAfterTimeOut() const;

    std::unique_ptr<TWinDriver> driver_;
    bool ready_ = false;
    bool failureShown_ = false;
    WD_PCI_SLOT slot_;
    WD_CARD_REGISTER cardRegister_;
    vexa::RegisterBus* registers_ = nullptr;
    WD_DMA dma_;
    bool timeTagMode_ = false;
    bool transferFailed_ = false; // timed out or aborted since the last Start
    uint8_t firmware_ = 0;
    uint32_t memorySize_ = 0;
    uint32_t bankSize_ = 0;
    THistogramPages pages_;
    bool useAdcA_ = true; // the power-on register value leaves both on
    bool useAdcB_ = true;

    std::array<std::unique_ptr<TIOPort>, 32> ports_;
    std::unique_ptr<TIOPortSection> tacOffsetA_, tacOffsetB_, tacDac_;
    std::unique_ptr<TIOPortSection> bit0_, bit1_, startPrescale_, stopPrescale_, delayIndex_;
    std::unique_ptr<TIOPortSection> startDivider_, stopDivider_, tacCode_, channelDivider_;
    std::unique_ptr<TIOPortSection> stopMode_, runBit_, testData_, timeAveragingOff_, adcAOff_,
        adcBOff_, reverse_, acqMode_, memoryCode_;
    std::unique_ptr<TIOPortSection> bankFull_[2], bankCount_[2];
    std::unique_ptr<TIOPortSection> dither_, qStopDelay_, resetLength_, reg31_;

    std::unique_ptr<TFRAM> fram_;
    std::array<std::unique_ptr<TFRAMListWord>, 4> framLists_;
};
