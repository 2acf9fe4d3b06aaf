#pragma once
// TVugFile: the legacy Vug data record in memory, as the scans fill it for
// export and read it on import. Loading, saving and deriving the axis texts
// belong to the import and export code; this is the record they share with
// the model. Every field starts zero or empty.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TVugFile {
    // Header A: eight 16-bit words.
    int16_t FileType = 0;
    int16_t DataFlag = 0;
    int16_t AuxWord = 0;
    int16_t Reserved1 = 0;
    int16_t Reserved2 = 0;
    int16_t ExtFlag = 0;
    int16_t FirstChannel = 0;
    int16_t LastChannel = 0;

    // Header B: AcqTime (s), XStep, then six further float32 words.
    float AcqTime = 0;
    float XStep = 0;
    std::array<float, 6> HeaderBRest{};

    // Blocks: the data block and the second data block hold
    // LastChannel - FirstChannel + 1 values; empty means absent. The fit
    // block is kept as raw bytes.
    std::vector<float> DataBlock;
    std::vector<float> SecondDataBlock;
    std::vector<uint8_t> FitBlock;
    std::array<uint8_t, 110> ExtBlock{};

    // Derived on load: x start, x end, x step, scan kind and axis texts.
    float XStart = 0;
    float XEnd = 0;
    float DerivedStep = 0;
    int32_t ScanKind = 0;
    std::string XTitle;
    std::string XUnit;
    std::string YTitle;

    // The float32 at an offset of the extended block (0 .. 106).
    float extFloat(int offset) const
    {
        float v;
        std::memcpy(&v, ExtBlock.data() + offset, 4);
        return v;
    }
    // The 3-character text at an offset of the extended block; a NUL ends it
    // early.
    std::string extText(int offset) const
    {
        std::string text;
        for (int i = 0; i < 3 && ExtBlock[static_cast<size_t>(offset + i)] != 0; ++i)
            text += static_cast<char>(ExtBlock[static_cast<size_t>(offset + i)]);
        return text;
    }
};

// The legacy record's 3-character texts as the scans take them.
// Polariser present: unless the text is empty or, upper-cased, "NO".
bool VugPolariserPresent(const std::string& text);
// Polariser angle: 0 when the upper-cased text contains "V" or "NO" or the
// text contains "__"; 90 when it contains "H"; otherwise the text as a
// decimal number, 0 when it is none.
float VugPolariserAngle(const std::string& text);
// The temperature unit: the text, or "\xB0""C" when it is empty.
std::string VugTemperatureUnit(const std::string& text);
