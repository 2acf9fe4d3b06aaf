#include "controllerlib/GpibInterface.h"

#include "controllerlib/VorbRegistry.h"

#include <cstdio>

namespace vexa::vorb {

namespace {

// Status bits of the GPIB library.
constexpr int StatusError = 0x8000;
constexpr int StatusTimeout = 0x4000;

// The library layer: no board is installed, so no board or device opens
// and every call on a descriptor sets the error bit.
int ibfindA(const char*) { return -1; }
int ibdev(int, int, int, int, int, int) { return -1; }
int ibtmo(int descriptor, int) { return descriptor < 0 ? StatusError : 0; }
int ibwrt(int descriptor, const void*, long) { return descriptor < 0 ? StatusError : 0; }
int ibrda(int descriptor, void*, long) { return descriptor < 0 ? StatusError : 0; }
int ibonl(int descriptor, int) { return descriptor < 0 ? StatusError : 0; }

int32_t g_boardIndex = 0;

} // namespace

int GPIBOpenInterface(std::string& errorText)
{
    if (RegReadInteger("", "GPIBIndex", g_boardIndex) != 0) {
        errorText = "Vorb Registry: Cannot find GPIB card index";
        return -1;
    }
    char board[16];
    std::snprintf(board, sizeof board, "GPIB%d", int(g_boardIndex));
    if (ibfindA(board) == -1) {
        errorText = "GPIB card not detected.";
        return -1;
    }
    return 0;
}

int GPIBInitInterface(int32_t& descriptor, const std::string& subkey, char eosChar,
                      std::string& errorText)
{
    int32_t address = 0;
    if (RegReadInteger(subkey, "GPIBAddr", address) != 0) {
        errorText = "Vorb Registry: Cannot find GPIB device address";
        return -1;
    }
    descriptor = ibdev(g_boardIndex, address, 0, 9, 1, 0x1400 | static_cast<unsigned char>(eosChar));
    if (descriptor < 0) {
        errorText = "Controller reset fail.";
        return -1;
    }
    return 0;
}

int GPIBWrite(int32_t descriptor, const std::string& text, int timeoutCode)
{
    if (ibtmo(descriptor, timeoutCode) & StatusError)
        return StatusError;
    return ibwrt(descriptor, text.data(), long(text.size())) & (StatusError | StatusTimeout);
}

int GPIBRead(int32_t descriptor, std::string& reply, int timeoutCode)
{
    reply.clear();
    if (ibtmo(descriptor, timeoutCode) & StatusError)
        return StatusError;
    char buf[80];
    const int status = ibrda(descriptor, buf, sizeof buf);
    if (status > 0x3FFF) {
        ibonl(descriptor, 1);
        return status & (StatusError | StatusTimeout);
    }
    // The asynchronous read of a real board completes later; this layer
    // has no board, so a read on a descriptor never gets here.
    return StatusError;
}

} // namespace vexa::vorb
