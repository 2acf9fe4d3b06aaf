#pragma once
// The controller layer's serial links over POSIX termios. A reply is read
// by waiting on the port's descriptor until the end-of-reply character
// arrives or a deadline on the platform clock passes, handling the window's
// messages meanwhile; no reader thread.
//
// Port names: "COM<n>" is /dev/ttyS<n-1>; the name of an emulated device
// (see controllerlib/emulator/EmulatedPorts.h) starts that emulator and
// opens its pseudo-terminal; any other name is a device below /dev
// ("pts/3", "ttyUSB0").

#include <cstdint>
#include <optional>
#include <string>

namespace vexa::vorb {

// Result codes of the layer.
inline constexpr int CodeOk = 0;
inline constexpr int CodeIllegalReply = 10;
inline constexpr int CodeChecksum = 13;
inline constexpr int CodeIllegalCalibration = 14;
inline constexpr int CodeStepperDataMissing = 15;
// The operator aborted the wait for the reply (the reply, if it comes, is
// dropped with the next command's).
inline constexpr int CodeAborted = 0x2000;
inline constexpr int CodeTimeout = 0x4000;
inline constexpr int CodeInterfaceFail = 0x8000;

// Longest reply: a reply of this many bytes or more fills the buffer.
inline constexpr size_t ReplyBufferSize = 80;

// One serial link (the controller's or the cryostat's).
struct COMM {
    int fd = -1;
    std::string PortName;  // at most 9 characters, as the registry's field holds
    int32_t BaudRate = 0;  // as stored in the registry
    uint8_t StopBits = 0;  // 0 one stop bit, 2 two
    char EvtChar = 0;      // end-of-reply character
    int32_t ReadWait = 0;  // 1 waiting, 0 end character seen, -1 other end
    std::string pending;   // bytes received after the last reply's end

    ~COMM();
    void close();
};

// Milliseconds of a GPIB time-out code (1-5: 1, 6: 3, ... 17: 1000000; others 0).
uint32_t ConvertTimeout(int code);
// The line speed opened for a stored baud rate: 9600, 19200 or 57600 as
// stored, any other value 4800.
int32_t lineBaud(int32_t stored);
// The device path of a port name (the emulated ones started on the way);
// empty when an emulator cannot start.
std::string portDevicePath(const std::string& name);

// Reads CommPortName and CommBaudRate below subkey and opens the port with
// the link's stop bits; 0, or -1 with the error text.
int SerialInitInterface(COMM& link, const std::string& subkey, std::string& errorText);
// 0, or 0x8000 when the bytes cannot be written.
int SerialWrite(COMM& link, const void* bytes, size_t count);
// Waits for the end-of-reply character until the time-out code's length
// has passed on the platform clock (a reply that came while the window's
// messages held the wait, a box open, is taken). 0 with the reply text (without its end
// character); 0x4000 when nothing arrived; 0x8000 when 80 bytes or more
// came without an end, or the port failed; 0x2000 when the operator aborted
// or stopped what the reply serves (see platform/InstrumentWait.h: the
// window's messages are handled while it waits). The wait counts from sentAtMs (the command's sending) when
// given, else from the call; a reply already received (read together with
// the one an earlier call took) is taken even past the deadline. A wait
// that lasts says what it waits for (waitingFor, "the controller's answer
// to ..."; see InstrumentWait in platform/InstrumentWait.h).
int SerialRead(COMM& link, std::string& reply, int timeoutCode,
               std::optional<uint32_t> sentAtMs = std::nullopt, const std::string& waitingFor = {});
// Drops whatever has arrived and not been read (a late reply).
void SerialDiscardInput(COMM& link);

} // namespace vexa::vorb
