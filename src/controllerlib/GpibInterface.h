#pragma once
// The GPIB side of the controller layer. The GPIB library is a layer of our
// own with the calls the controller uses (ibfind, ibdev, ibtmo, ibwrt,
// ibrda, ibwait, ibonl); it finds no board, so opening the interface reports
// "GPIB card not detected." and every transfer fails with 0x8000.

#include <cstdint>
#include <string>

namespace vexa::vorb {

// Binds the library's calls and finds the board "GPIB<GPIBIndex>"; 0 or -1
// with the error text.
int GPIBOpenInterface(std::string& errorText);
// Opens the device at GPIBAddr below subkey; 0 or -1 with the error text.
int GPIBInitInterface(int32_t& descriptor, const std::string& subkey, char eosChar,
                      std::string& errorText);
// 0, 0x4000 or 0x8000.
int GPIBWrite(int32_t descriptor, const std::string& text, int timeoutCode);
int GPIBRead(int32_t descriptor, std::string& reply, int timeoutCode);

} // namespace vexa::vorb
