#pragma once
// Where the card library keeps its settings, and the factory values that
// stand in for what is missing.
//
// This version's keys lie below HKEY_LOCAL_MACHINE RootKey; the previous
// version's below HKEY_CURRENT_USER OldRootKey, read once when a key of
// this version does not exist yet.

#include "cardlib/CardRecords.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cardlib {

inline const std::string RootKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC";
inline const std::string OldRootKey = "\\Software\\QAZ\\Vexa\\5.10\\Lifetime\\QAZTCSPC";

// The TAC settings: their texts (Latin-1, "µ" is 0xB5) and full scales.
inline constexpr int TacSettingCount = 14;
inline constexpr const char* TacSettingNames[TacSettingCount] = {
    "2.5ns", "5ns", "10ns", "20ns", "50ns", "100ns", "200ns",
    "500ns", "1\xB5s", "2\xB5s", "5\xB5s", "10\xB5s", "20\xB5s", "50\xB5s"};
inline constexpr double TacRangesNs[TacSettingCount] = {
    2.5, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};

// Delay-line lengths 1 to 11, ns, of a card whose FRAM holds none.
inline constexpr int DelayCount = 11;
inline constexpr float DefaultDelaysNs[DelayCount] = {5, 10, 10, 30, 30, 30, 30, 30, 30, 100, 100};

// Highest delay selection: "0" and the running sums of the 11 delays.
inline constexpr int32_t MaxDelayIndex = 11;

// The factory time range of a TAC setting (0..13; others are limited to
// that range): named after it, calibrated to its full scale / 1024, TAC DAC
// 2048, no variable offset, fixed offset 100, no delay.
TTimeRangeRecord factoryTimeRange(int32_t tacIndex);

// Stop texts as the setup form lists them, by stop-condition index.
inline constexpr const char* StopConditionNames[4] = {"Peak Counts", "Time (s)", "Manual",
                                                      "External"};

// A stop text as a number (C locale, "nan", "inf" and hexadecimal refused).
// vexa::Exception "'<text>' is not a valid floating point value" otherwise.
double stopTextValue(const std::string& text);
// The largest stop value the set-up form takes (counts or seconds).
inline constexpr double MaxStopValue = 16777216;
// Why a stored stop text cannot be handed to the card: no number (as
// stopTextValue says), or "'<text>' is not a stop value from 0 to 16777216";
// empty when it can.
std::string stopTextFault(const std::string& text);

// Copies text as Latin-1 into a fixed record field, cut to size - 1
// characters and NUL-filled.
void copyText(char* field, size_t size, const QString& text);

} // namespace cardlib
