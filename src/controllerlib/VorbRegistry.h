#pragma once
// The controller layer's registry reads. Every value lies below the
// program's hardware key (HKEY_LOCAL_MACHINE "\Software\Qorv\Vexa\6.10\Vorb\6.00",
// where the program writes its configuration) followed by a subkey path
// (empty for the controller itself); a value missing there is looked up
// below the controller's own key "\Software\QAZ\Vorb\6.00", so that an older
// installation's settings still count.

#include <cstdint>
#include <string>

namespace vexa::vorb {

inline constexpr const char* HardwareKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";
inline constexpr const char* OwnKey = "\\Software\\QAZ\\Vorb\\6.00";

// 0; -1 key missing; -2 value missing or not a string (out empty).
// A string longer than size-1 bytes is cut to size-1.
int RegReadString(const std::string& subkey, const std::string& name, std::string& out,
                  size_t size = 256);
// 0, -1, -2 as above, for a DWORD value.
int RegReadInteger(const std::string& subkey, const std::string& name, int32_t& out);
// 0, or -1 with out 0 (the DWORD cut to 8 / 16 bits).
int RegReadChar(const std::string& subkey, const std::string& name, uint8_t& out);
int RegReadWord(const std::string& subkey, const std::string& name, int16_t& out);
// 0, or 1 with out 0; the missing value is noted in the trace file.
int RegReadUWord(const std::string& subkey, const std::string& name, uint16_t& out);
// The Present / MicroStepper value of a stepper key, 0 when missing.
int32_t RegReadPresent(const std::string& subkey);
int32_t RegReadMicroStepper(const std::string& subkey);

} // namespace vexa::vorb
