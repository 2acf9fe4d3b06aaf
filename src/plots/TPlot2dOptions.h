#pragma once
// The 2-D plot options: font, 18 colour entries and the axis settings of
// the nine plot kinds, plus the grid, cursor and peak switches. Every plot
// window keeps its own copy; the stored defaults live in the registry
// below HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\PlotOptions".

#include <array>
#include <cstdint>
#include <string>

// Colours are Windows colour references: 0x00BBGGRR.
struct TColourEntry {
    uint32_t Colour = 0;
    uint8_t LineStyle = 0;  // 0..7, see kLineStyleNames
    int32_t LineWidth = 1;  // pixels
    bool operator==(const TColourEntry&) const = default;
};

// Axis settings of one plot kind (the spelling is the documented one).
struct TMeasurmentDetails {
    uint8_t XScale = 0;         // 0 time, 1 channels, 2 temperature, 3 wavelength
    uint8_t YScale = 0;         // 0 linear, 1 logarithmic
    bool ScaleFromZero = true;  // extend a one-signed y range to zero
    std::string XAxisLabel;
    std::string YAxisLabel;
    bool operator==(const TMeasurmentDetails&) const = default;
};

namespace vexa {
constexpr int kColourEntries = 18;
constexpr int kPlotColours = 15;
constexpr int kPlotKinds = 9;
constexpr int kMaxFontName = 50;
// Colour entry indices (0-based).
constexpr int kEntryBackground = 0;
constexpr int kEntryGrid = 1;
constexpr int kEntryAxes = 2;
constexpr int kEntryPlot1 = 3;

// Font style bits of the 1-byte style set.
constexpr uint8_t kFontBold = 1;
constexpr uint8_t kFontItalic = 2;
constexpr uint8_t kFontUnderline = 4;
constexpr uint8_t kFontStrikeOut = 8;

// Constant tables shared by the plot options and the print settings.
extern const std::array<uint32_t, kColourEntries> kDefaultColours;
extern const std::array<const char*, kColourEntries> kColourEntryNames;
extern const std::array<const char*, 8> kLineStyleNames;
extern const std::array<const char*, kPlotKinds> kDefaultXLabels;
extern const std::array<const char*, kPlotKinds> kDefaultYLabels;
extern const std::array<uint8_t, kPlotKinds> kDefaultYScales;
// The x unit of each kind's first (for wavelength and temperature kinds the
// only) choice: what the options form stores for it.
extern const std::array<uint8_t, kPlotKinds> kDefaultXScales;
extern const std::array<const char*, kPlotKinds> kPlotKindCaptions;

// Changes with every SavePlot2dOptions (cached copies compare it).
int plotOptionsGeneration();
void bumpPlotOptionsGeneration();

// The 18 entries from the default colour table, line style 0, width 1.
std::array<TColourEntry, kColourEntries> defaultColourEntries();
} // namespace vexa

struct TPlot2dOptions {
    std::string FontName = "Arial";  // at most 50 characters
    uint8_t FontStyle = 0;           // vexa::kFontBold | ...
    std::array<TColourEntry, vexa::kColourEntries> Colours = vexa::defaultColourEntries();
    std::array<TMeasurmentDetails, vexa::kPlotKinds> Kinds;  // plot kind k at [k - 1]
    bool DrawGrid = true;
    bool ShowCursor = false;
    bool ShowPeaks = false;
    // Settings used for a plot kind outside 1..9 (a measurement whose kind
    // is unknown); never stored.
    TMeasurmentDetails OtherKind;

    // The record with every default of the table (no registry access).
    TPlot2dOptions();

    // Axis settings of plot kind 1..9, or OtherKind for any other kind.
    TMeasurmentDetails& Kind(int plotKind);
    const TMeasurmentDetails& Kind(int plotKind) const;

    bool operator==(const TPlot2dOptions&) const = default;
};

// Fills the record with the defaults, then overrides them from the registry.
void LoadPlot2dOptions(TPlot2dOptions& options);
// Writes every value of the record to the registry (ERegistryError on a
// store fault).
void SavePlot2dOptions(const TPlot2dOptions& options);
