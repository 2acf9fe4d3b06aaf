#pragma once
// The options of one plot window's 3-D view: camera, projection, colours,
// font, surface style, axis switches, print resolution and lifetime-data
// selection. Stored byte for byte (little-endian) as the binary value
// "3DOptions" below HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\PlotOptions\3D".

#include <cstdint>
#include <string>

namespace vexa {
inline constexpr const char* k3DOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\PlotOptions\\3D";
inline constexpr const char* k3DOptionsValue = "3DOptions";
// Colour slots of TPlot3DRecord::Colours, in the options form's order.
enum Plot3DColour { kColBackground, kColData, kColAxis, kColAxisTicks, kColText, kColLight1, kColLight2,
                    kColContours, kPlot3DColourCount };
} // namespace vexa

#pragma pack(push, 1)
struct TPlot3DRecord {
    int32_t ViewPosition;        // 0 back left .. 4 centre (from above) .. 8 front right
    int32_t ViewHeight;          // 0 "High", 1 "Middle", 2 "Base"
    uint8_t Perspective;
    uint8_t KeepAspect;
    uint8_t DrawContours;
    uint32_t Colours[vexa::kPlot3DColourCount];  // 0x00BBGGRR
    uint8_t FontNameLength;      // 0..50
    char FontName[50];
    uint8_t FontStyle;           // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    uint8_t DataStyle;           // 0 filled surface, 1 triangle mesh, 2 dots
    uint8_t Reserved1[3];        // never written by the program
    uint8_t FilledAxisPanels;
    uint8_t ZAxisDescLabels;
    uint8_t Reserved2;
    uint8_t YAxis;               // 0 linear, 1 logarithmic
    int32_t PrintResolution;     // 0 (speed) .. 4 (quality)
    int32_t LifetimeDataOption;  // 0 sample only, 1 lamp only, 2 all data
};
#pragma pack(pop)
static_assert(sizeof(TPlot3DRecord) == 111, "the stored 3-D options are 111 bytes");

class TPlot3DOptions {
public:
    // Zeroes the record, then Load.
    TPlot3DOptions();

    // Reads "3DOptions". A value that is not exactly 111 bytes, or whose
    // view position, view height, data style, lifetime option, y axis,
    // print resolution or font length is out of range, counts as a read
    // failure: SetDefaults. A missing value: SetDefaults.
    void Load();
    // Asks "Overwrite 3D plot options with defaults?". Yes: the defaults
    // (reserved bytes 96..98 kept) and Save. No: the registry is left alone,
    // but the record still takes the defaults, never an unusable all-zero
    // (black on black) record.
    void SetDefaults();
    // Writes the record as the binary value (ERegistryError on a store fault).
    void Save() const;

    std::string FontName() const;
    void SetFontName(const std::string& name);  // cut to 50 characters

    // The record with every default of the table (reserved bytes kept).
    static void FillDefaults(TPlot3DRecord& r);
    // True when the bytes form a usable record.
    static bool IsValid(const std::string& bytes);

    TPlot3DRecord Rec{};
};
