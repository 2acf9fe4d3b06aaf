#pragma once
// The records every decay carries about how it was excited and timed: the
// lamp-settings block and the TCSPC properties, and the functions that fill
// them from the lamps and from the card library's setup record.

#include "cardlib/LifetimeRecords.h"

#include <array>
#include <cstdint>
#include <string>

// The lamp-settings block. In a file it is 34 bytes, little-endian and
// packed: the nanosecond-lamp part (kind 1, bytes 0-25: EHT, frequency,
// frequency read back, gap as float32, the gas as a length byte and 5
// characters, the iris setting as float32) and the microsecond-lamp part
// (kind 2, bytes 26-33: frequency word and spare word as int32). A file
// holds only the part of the scan's lamp kind. In memory the fields are
// naturally aligned; LampBlockPart and SetLampBlockPart convert.
struct TLampSettingsBlock {
    // Nanosecond flash lamp.
    float EHT = 0;               // kV
    float Frequency = 0;         // kHz
    float FrequencyReadBack = 0; // kHz, from the lamp's last status read
    float Gap = 0;
    uint8_t GasLength = 0;       // short string of at most 5 characters
    std::array<char, 5> Gas{};
    float Iris = 0;              // the sample's iris setting
    // Microsecond flash lamp.
    int32_t UsFrequency = 0;     // round(f x 10) x 10000 with the fine setting, else round(f)
    int32_t UsSpare = 0;         // 0
};

namespace vexa {
// Lamp kinds of a decay.
inline constexpr uint8_t LampUnknown = 0;
inline constexpr uint8_t LampNanosecond = 1;  // TnFLamp
inline constexpr uint8_t LampMicrosecond = 2; // TusLamp

// The gas text of a block (at most the 5 characters held).
std::string LampGas(const TLampSettingsBlock& block);
// Sets the gas, cut to 5 characters.
void SetLampGas(TLampSettingsBlock& block, const std::string& gas);
// The file bytes of the part of `kind` (LampBlockSize(kind) of them).
std::string LampBlockPart(const TLampSettingsBlock& block, int kind);
// Sets the part of `kind` from its LampBlockSize(kind) file bytes; a gas
// length byte above 5 is clamped to the field.
void SetLampBlockPart(TLampSettingsBlock& block, int kind, const char* bytes);
} // namespace vexa

// TCSPC-properties kinds: 0 "PHA" and 1 "MCS" are the card's acquisition
// modes, 2 "NONE" means no settings are known.
struct TTcspcProperties {
    std::string RangeText; // the TAC range, at most 21 characters from the card
    std::string DelayText;
};

// 26 for kind 1, 8 for kind 2, else 0.
int LampBlockSize(int kind);
// Copies the fields of the part of `kind` from source to target; any other
// kind copies nothing.
void CopyLampBlock(const TLampSettingsBlock& source, TLampSettingsBlock& target, int kind);
// Fills the part of kind 1 or 2 from the installed instrument's nanosecond
// or microsecond lamp (the gas cut to 5 characters, the iris setting as
// given); any other kind leaves the block untouched.
void FillLampSettingsBlock(TLampSettingsBlock& block, int kind, float irisSetting);

// From the card library's setup record: kind 0 when its third 32-bit field
// is 0, 1 when it is 1, else 2; the TAC-range and delay texts up to their
// first NUL, at most 21 characters each.
void UnpackCardSettingsRecord(const TLifetimeSetupParams& record, uint8_t& kind,
                              TTcspcProperties& texts);
// kind := 0 for 0, 1 for 1, 2 otherwise; both texts assigned.
void SetTcspcProperties(TTcspcProperties& texts, uint8_t& kind, int32_t kindValue,
                        const std::string& rangeText, const std::string& delayText);
