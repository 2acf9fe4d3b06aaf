#pragma once
// Options of the contour view: font, colours and widths of background, axis,
// grid and every contour line, the level count, the binning resolution,
// linear or logarithmic z and the cursor, grid, normalise and
// scale-from-zero switches. One global copy holds the operator's defaults
// (HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\ContourOptions"); every
// contour view works on its own copy.

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {
constexpr int kContourColourTableSize = 26;
constexpr int kDefaultContourCount = 25;
// "+" and "Add" stop here; a stored count outside 1..kMaxContourCount reads
// as the defaults.
constexpr int kMaxContourCount = 1000;
constexpr int kMaxContourResolution = 17;
constexpr int kMaxContourLineWidth = 10;
inline constexpr const char* kContourOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\ContourOptions";

// Colours 0x00BBGGRR, index 0..25.
extern const uint32_t kContourColourTable[kContourColourTableSize];
// n for n <= 25, else n mod 25.
int DefaultColourIndex(int n);
} // namespace vexa

struct TContourLineStyle {
    uint32_t Colour = 0;  // 0x00BBGGRR
    int32_t Width = 1;    // pixels
    uint8_t Visible = 1;
    uint8_t Deleted = 0;  // only while the options form removes entries
    bool operator==(const TContourLineStyle&) const = default;
};

struct TPlotContourOptions {
    std::string FontName = "Arial";  // at most 50 characters
    uint8_t FontStyle = 1;           // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    uint32_t FontColor = 0;
    TContourLineStyle Background{0xFFFFFF, 1, 1, 0};
    TContourLineStyle Axis{0x000000, 1, 1, 0};
    TContourLineStyle Grid{0x808080, 1, 1, 0};
    std::vector<TContourLineStyle> ContourLines;  // ContourCount entries
    int32_t ContourCount = vexa::kDefaultContourCount;
    uint8_t ShowGrid = 0;
    uint8_t ShowCursor = 1;
    uint8_t ScaleFromZero = 0;
    int32_t Resolution = 1;  // points per grid bin, 1..17
    uint8_t LinLog = 1;      // 1 linear z, 2 base-10 logarithmic z
    uint8_t Normalise = 0;

    // The defaults (DefaultContourOptions on a fresh record).
    TPlotContourOptions();
    bool operator==(const TPlotContourOptions&) const = default;
};

// The operator's contour options: the program loads them at start, every
// new contour view copies them and the Plot Defaults form edits them.
TPlotContourOptions& globalContourOptions();

// The defaults of every field but ScaleFromZero, which keeps its value.
void DefaultContourOptions(TPlotContourOptions& o);
// Reads the record below `key` of HKEY_CURRENT_USER (creating the key).
// Without a "ContourCount" value, or with a count outside 1..1000, the
// record gets the defaults. "Resolution" is clamped to 1..17, a "LinLog"
// other than 2 reads as 1 and a width outside 1..10 reads as 1.
void LoadContourOptions(TPlotContourOptions& o, const std::string& key = vexa::kContourOptionsKey);
// Writes every stored value below the contour options key (ERegistryError
// on a store fault). Background width and the visible flags of background,
// axis and grid are not stored.
void SaveContourOptions(const TPlotContourOptions& o);
// Field-by-field copy; the deleted flags are not copied.
void CopyContourOptions(const TPlotContourOptions& source, TPlotContourOptions& dest);
// n below ContourCount, else n mod ContourCount (0 when the count is < 1).
int ContourEntryIndex(int n, const TPlotContourOptions& o);
// The array already holds the new entry (ContourCount + 1 entries, the last
// one unused): entries from `position` up move one place towards the end
// and `style` is stored at `position`.
void InsertContourLine(TPlotContourOptions& o, int position, const TContourLineStyle& style);
// Keeps the entries whose Deleted flag is 0, in order; ContourCount follows.
void PurgeDeletedContourLines(TPlotContourOptions& o);
// Largest value (searched from -2147483646) and smallest (from +2147483647).
float MaxOfArray(const std::vector<float>& values);
float MinOfArray(const std::vector<float>& values);
