#pragma once
// The emulated card's FRAM: 2048 bytes behind the FRAM access register.
//
// Register protocol: a write with bit 8 set ends a command (the chip is
// deselected); the first byte after that selects the chip, the next is the
// command: 6 write enable, 2 write, 3 read, with address bits 8-10 in bits
// 3-5; then the address's low byte. Writes store the following bytes from
// that address on (only after a write enable in the same selection cycle
// pair); reads: each further byte written clocks the next byte out, which a
// register read then shows in bits 0-7. Bit 9 reads 1 while the interface is
// busy (a fault switch makes it busy after each write, or always).
//
// The image lives in a file (created from the chosen kind of image when
// missing) and every written byte reaches the file when its command ends,
// so it survives a reload of the card library. An empty path keeps the
// image in memory only.

#include "cardlib/emulator/EmulatorSettings.h"

#include <array>
#include <cstdint>
#include <string>

namespace vexa::emu {

class FramChip {
public:
    static constexpr uint16_t Size = 2048;
    using Image = std::array<uint8_t, Size>;

    FramChip(std::string path, FramImageKind kind, uint32_t busyMs, bool stuck);
    ~FramChip();
    FramChip(const FramChip&) = delete;
    FramChip& operator=(const FramChip&) = delete;

    void write(uint32_t value, uint32_t nowMs);
    uint32_t read(uint32_t nowMs);

    const Image& image();
    // A new image of the given kind: a programmed card, a blank chip (all
    // 0xFF), or a programmed card of the old layout.
    static Image makeImage(FramImageKind kind);

private:
    void load();
    void endCommand();

    enum class State { Idle, Selected, Address, Writing, Reading, Done };

    std::string path_;
    FramImageKind kind_;
    uint32_t busyMs_;
    bool stuck_;
    bool loaded_ = false;
    int fd_ = -1;
    Image image_{};

    State state_ = State::Idle;
    bool writeEnabled_ = false;
    bool writeCommand_ = false;
    uint16_t address_ = 0;
    uint8_t dataOut_ = 0;
    uint32_t lastWriteMs_ = 0;
    bool everWritten_ = false;
    uint16_t dirtyLo_ = Size, dirtyHi_ = 0;
};

} // namespace vexa::emu
