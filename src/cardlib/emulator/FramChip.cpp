/*
 * Emulates a serial memory chip one register access at a time, keeping its contents in a file.
 * Each register write is a step of a state machine that picks the command, gathers the address,
 * then stores or fetches bytes. Stored bytes change the memory image first, and a write with bit 8
 * set ends the command and sends the changed range to the file. The image is loaded on first use,
 * so constructing the chip touches no file.
 */
#include "cardlib/emulator/FramChip.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vexa::emu {

namespace {

constexpr float DefaultDelaysNs[11] = {5, 10, 10, 30, 30, 30, 30, 30, 30, 100, 100};

void putWord(FramChip::Image& image, int address, uint16_t v)
{
    image[address] = uint8_t(v & 0xFF);
    image[address + 1] = uint8_t(v >> 8);
}

// Stores the float's bit pattern low byte first whatever the host's byte order: 5.0f is 0x40A00000
// and becomes 00 00 A0 40.
void putFloat(FramChip::Image& image, int address, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        image[address + i] = uint8_t(bits >> (8 * i));
}

} // namespace

FramChip::FramChip(std::string path, FramImageKind kind, uint32_t busyMs, bool stuck)
    : path_(std::move(path)), kind_(kind), busyMs_(busyMs), stuck_(stuck)
{
}

FramChip::~FramChip()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FramChip::Image FramChip::makeImage(FramImageKind kind)
{
    Image image;
    if (kind == FramBlank) {
        image.fill(0xFF);
        return image;
    }
    // A calibrated card: no offset adjust, default delays, mid-scale TAC
    // DACs, no threshold offsets, all markers set.
    image.fill(0);
    for (int i = 0; i < 11; ++i)
        putFloat(image, 10 + 4 * i, DefaultDelaysNs[i]);
    for (int n = 0; n < 14; ++n)
        putWord(image, 100 + 6 * n, 2048);
    putFloat(image, 1536, 0.0f);
    putFloat(image, 1540, 0.0f);
    if (kind == FramOldLayout) {
        // One signed TAC offset and a per-range offset equal to the factory
        // fixed offset; the layout word is not yet 1.
        putWord(image, 2, 0);
        for (int n = 0; n < 14; ++n)
            putWord(image, 102 + 6 * n, 100);
        putWord(image, 2032, 0);
    } else {
        putWord(image, 2032, 1);
    }
    image[2045] = image[2046] = image[2047] = 0xAA;
    return image;
}

void FramChip::load()
{
    if (loaded_)
        return;
    // Set before the file is tried, so a failed open is not repeated at each register access.
    loaded_ = true;
    image_ = makeImage(kind_);
    if (path_.empty())
        return;
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(path_.c_str())).absolutePath());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return; // memory only
    Image stored;
    // A new or short file gives fewer than Size bytes and is filled with the fresh image; only a
    // complete read replaces that image.
    if (::pread(fd_, stored.data(), Size, 0) == Size) {
        image_ = stored;
    } else if (::pwrite(fd_, image_.data(), Size, 0) != Size) {
        ::close(fd_);
        fd_ = -1;
    }
}

const FramChip::Image& FramChip::image()
{
    load();
    return image_;
}

void FramChip::endCommand()
{
    // The range starts as Size..0, so low above high means that no byte was stored. A write that
    // wraps from 2047 to 0 widens it to the whole image.
    if (writeCommand_ && dirtyLo_ <= dirtyHi_ && fd_ >= 0) {
        const size_t n = size_t(dirtyHi_ - dirtyLo_) + 1;
        if (::pwrite(fd_, image_.data() + dirtyLo_, n, dirtyLo_) != ssize_t(n)) {
            // The image stays right in memory; the file gets it with the next write.
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Ending a write-enable command leaves the latch set, because writeCommand_ is false there;
    // the write command that follows depends on this.
    if (writeCommand_)
        writeEnabled_ = false; // the latch clears when a write ends
    dirtyLo_ = Size;
    dirtyHi_ = 0;
    writeCommand_ = false;
    state_ = State::Idle;
}

void FramChip::write(uint32_t value, uint32_t nowMs)
{
    load();
    lastWriteMs_ = nowMs;
    everWritten_ = true;
    if (value & 0x100u) {
        endCommand();
        return;
    }
    const uint8_t byte = uint8_t(value & 0xFF);
    switch (state_) {
    case State::Idle:
        state_ = State::Selected;
        break;
    case State::Selected: {
        const uint8_t command = byte & 0x7;
        if (byte == 6) {
            writeEnabled_ = true;
            state_ = State::Done; // bytes up to the end of the command are ignored
        } else if (command == 2 || command == 3) {
            writeCommand_ = command == 2;
            // For example, 0x3A is command 2 with high bits 7, giving 0x700; a low byte of 0xF0
            // then makes address 0x7F0, or 2032.
            address_ = uint16_t(((byte >> 3) & 0x7) << 8);
            state_ = State::Address;
        } else {
            state_ = State::Done;
        }
        break;
    }
    case State::Done:
        break;
    case State::Address:
        address_ = uint16_t(address_ | byte);
        state_ = writeCommand_ ? State::Writing : State::Reading;
        break;
    case State::Writing:
        if (writeEnabled_) {
            image_[address_] = byte;
            dirtyLo_ = std::min(dirtyLo_, address_);
            dirtyHi_ = std::max(dirtyHi_, address_);
        }
        // The address advances even when the latch is off and the byte is dropped.
        address_ = (address_ + 1) % Size;
        break;
    case State::Reading:
        dataOut_ = image_[address_];
        address_ = (address_ + 1) % Size;
        break;
    }
}

uint32_t FramChip::read(uint32_t nowMs)
{
    load();
    // The unsigned difference stays right when the millisecond counter wraps past zero.
    const bool busy = stuck_ || (busyMs_ > 0 && everWritten_ && nowMs - lastWriteMs_ < busyMs_);
    return (busy ? 0x200u : 0u) | dataOut_;
}

} // namespace vexa::emu
