#pragma once
// The card's 2048 bytes of non-volatile memory (FRAM), reached through one
// card register with a byte-serial command protocol: 256 (bit 8 set) ends a
// command, each protocol byte is written with bit 8 clear, bit 9 reads 1
// while the interface is busy, and a read after the address bytes yields the
// addressed byte in bits 0-7. Multi-byte values are little-endian.

#include "platform/Exceptions.h"

#include <cstdint>
#include <memory>

class TIOPort;
class TIOPortSection;

// FRAM busy time-out or an invalid value read.
class EFRAMError : public vexa::Exception {
public:
    using vexa::Exception::Exception;
};

// Layout of the FRAM (addresses in bytes).
namespace fram {
inline constexpr uint16_t Size = 2048;
inline constexpr uint16_t OldTacOffset = 2;      // i16, old layout only
inline constexpr uint16_t OffsetAdjust1 = 3;     // u16
inline constexpr uint16_t OffsetAdjust2 = 5;     // u16
inline constexpr uint16_t Delays = 10;           // f32 x 11, stride 4
inline constexpr uint16_t TacDacs = 100;         // u16, stride 6, one per time range
inline constexpr uint16_t OldRangeOffsets = 102; // u16, stride 6, old layout only
inline constexpr uint16_t StartThresholdOffset = 1536; // f32, mV
inline constexpr uint16_t StopThresholdOffset = 1540;  // f32, mV
inline constexpr uint16_t LayoutVersion = 2032;  // u16: 1 = this layout
inline constexpr uint16_t MarkerThresholds = 2045;
inline constexpr uint16_t MarkerDelays = 2046;
inline constexpr uint16_t MarkerTacDacs = 2047;
inline constexpr uint8_t Programmed = 0xAA;
} // namespace fram

class TFRAM {
public:
    // port: the FRAM access register; it must outlive this object.
    explicit TFRAM(TIOPort* port);
    ~TFRAM();
    TFRAM(const TFRAM&) = delete;
    TFRAM& operator=(const TFRAM&) = delete;

    // Returns once the busy bit reads 0; EFRAMError "FRAM Busy Time out."
    // when it has not within 1000 ms of the platform clock.
    void WaitReady();

    uint8_t ReadByte(uint16_t address);
    uint16_t ReadWord(uint16_t address);
    // EFRAMError when the pattern is infinity or not a number (as
    // unprogrammed memory reads).
    float ReadFloat(uint16_t address);

    void WriteByte(uint16_t address, uint8_t v);
    void WriteWord(uint16_t address, uint16_t v);
    // Four bytes, least significant first (floats by their bit pattern).
    void WriteLong(uint16_t address, uint32_t v);

    bool IsProgrammed(uint16_t address) { return ReadByte(address) == fram::Programmed; }
    void SetProgrammed(uint16_t address, bool on) { WriteByte(address, on ? fram::Programmed : 0); }

private:
    void put(uint32_t v);
    void startWrite(uint16_t address);
    void startRead(uint16_t address);

    TIOPort* port_;
    std::unique_ptr<TIOPortSection> busy_;
};

// Descriptions of the typed arrays kept in the FRAM; they record the layout
// and nothing reads or writes through them.
class TFRAMListWord {
public:
    TFRAMListWord(TFRAM* fram, uint16_t base, int32_t count, int32_t stride)
        : fram_(fram), base_(base), count_(count), stride_(stride) {}
    virtual ~TFRAMListWord() = default;
    TFRAM* Fram() const { return fram_; }
    uint16_t Base() const { return base_; }
    int32_t Count() const { return count_; }
    int32_t Stride() const { return stride_; }

private:
    TFRAM* fram_;
    uint16_t base_;
    int32_t count_;
    int32_t stride_;
};

class TFRAMListSmallInt : public TFRAMListWord {
public:
    using TFRAMListWord::TFRAMListWord;
};

class TFRAMList : public TFRAMListSmallInt {
public:
    using TFRAMListSmallInt::TFRAMListSmallInt;
};
