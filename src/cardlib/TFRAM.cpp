/*
 * Turns byte, word, float and long accesses into the register's command protocol. Each access
 * waits for the interface, ends any open command, sends its command and address through put, moves
 * the data and closes with 256. Since put waits after every value, the next one meets an idle
 * interface. A time-out leaves mid-sequence as EFRAMError, and the following access starts by
 * ending the command again.
 */
#include "cardlib/TFRAM.h"

#include "platform/Clock.h"
#include "cardlib/TIOPort.h"

#include <cstring>

namespace {
constexpr uint32_t EndOfCommand = 256;
constexpr uint8_t CmdWriteEnable = 6;
constexpr uint8_t CmdWrite = 2;
constexpr uint8_t CmdRead = 3;
constexpr uint32_t BusyTimeoutMs = 1000;

// Address bits 8-10 travel in bits 3-5 of the command byte.
uint32_t commandByte(uint8_t command, uint16_t address)
{
    // For address 0x7F0 and CmdRead, 0x700 >> 5 is 0x38 and the result 0x3B; the low byte 0xF0 is
    // sent separately.
    return ((address & 0x700u) >> 5) | command;
}
} // namespace

TFRAM::TFRAM(TIOPort* port)
    : port_(port), busy_(std::make_unique<TIOPortSection>(port, 512, 9))
{
}

TFRAM::~TFRAM() = default;

void TFRAM::WaitReady()
{
    const uint32_t start = vexa::timeGetTime();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
        if (vexa::timeGetTime() - start >= BusyTimeoutMs)
            throw EFRAMError("FRAM Busy Time out.");
        if (busy_->Read() == 0)
            return;
    }
}

void TFRAM::put(uint32_t v)
{
    port_->SetValue(v);
    WaitReady();
}

void TFRAM::startWrite(uint16_t address)
{
    WaitReady();
    put(EndOfCommand);
    put(0);
    // Write enable is a command of its own, so it is ended before the write command begins.
    put(CmdWriteEnable);
    put(EndOfCommand);
    put(0);
    put(commandByte(CmdWrite, address));
    put(address & 0xFFu);
}

void TFRAM::startRead(uint16_t address)
{
    WaitReady();
    put(EndOfCommand);
    put(0);
    put(commandByte(CmdRead, address));
    put(address & 0xFFu);
    put(0);
}

uint8_t TFRAM::ReadByte(uint16_t address)
{
    startRead(address);
    const uint32_t value = port_->Read();
    WaitReady();
    port_->SetValue(EndOfCommand);
    return static_cast<uint8_t>(value & 0xFFu);
}

uint16_t TFRAM::ReadWord(uint16_t address)
{
    const uint16_t low = ReadByte(address);
    // Bytes 0x34 and 0x12 give 0x1234.
    return static_cast<uint16_t>(low + 256u * ReadByte(address + 1));
}

float TFRAM::ReadFloat(uint16_t address)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(ReadByte(address + i)) << (8 * i);
    if ((bits & 0x7F800000u) == 0x7F800000u)
        throw EFRAMError("Incorrect FRAM value read.\nMay be due to old issue B/C Darvo card.\n"
                         "This DLL requires issue D or later.");
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void TFRAM::WriteByte(uint16_t address, uint8_t v)
{
    startWrite(address);
    put(v);
    port_->SetValue(EndOfCommand);
}

void TFRAM::WriteWord(uint16_t address, uint16_t v)
{
    startWrite(address);
    put(v & 0xFFu);
    put(v >> 8);
    port_->SetValue(EndOfCommand);
}

void TFRAM::WriteLong(uint16_t address, uint32_t v)
{
    startWrite(address);
    for (int i = 0; i < 4; ++i)
        put((v >> (8 * i)) & 0xFFu);
    port_->SetValue(EndOfCommand);
}
