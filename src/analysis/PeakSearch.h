#pragma once
// The peak search without its dialog: peaks and troughs marked on every
// scan of a spectral container from its smoothed values and their slope,
// then filtered by height, depth and rise.
//
// Marks: one int32 per point, 0 nothing, 1 peak, 2 trough, held shifted by
// one so that the mark of point k is element k + 1; a scan of n points has
// n + 1 marks and element 0 is always 0 (as the windows' drawing reads
// them). The caller keeps each scan's marks with the scan until the next
// search.

#include <cstdint>
#include <string>
#include <vector>

class TMeasContainer;
class TScan;

namespace vexa {

// The settings, one set for the program, kept under HKEY_CURRENT_USER
// "...\PeakSearchOptions\Params" (ShoulderYLevel, SmoothPoints, Sensi,
// MinSlope) and "...\PeakSearchOptions\Marks" (ShowPeaks, ShowTroughes,
// ShowYLabel, ShowXLabel), all DWORDs. Every setting is 0 before anything
// is loaded.
struct PeakSearchSettings {
    int32_t ShoulderYLevel = 0;
    int32_t SmoothPoints = 0; // index in "3", "5", "7", "9"
    int32_t Sensi = 0;
    int32_t MinSlope = 0;
    uint8_t ShowPeaks = 0;
    uint8_t ShowTroughes = 0;
    uint8_t ShowYLabel = 0;
    uint8_t ShowXLabel = 0;

    // What "Set Default" puts in memory: 1, 1, 33, 10; 1, 0, 0, 1.
    static PeakSearchSettings Defaults();
    // Each value that exists replaces its setting; a missing one stays.
    void LoadParams();
    void LoadMarks();
    // Both keys, created when missing.
    void Save() const;
    // What the dialog writes: the typed level (0 when not an integer), the
    // points index, the typed sensitivity (33 when not an integer), which
    // also becomes MinSlope.
    void SetFromDialog(const std::string& yLevelText, int32_t pointsIndex,
                       const std::string& sensitivityText);
};

inline constexpr const char* kPeakParamsKey = "\\Software\\Qorv\\Vexa\\6.10\\PeakSearchOptions\\Params";
inline constexpr const char* kPeakMarksKey = "\\Software\\Qorv\\Vexa\\6.10\\PeakSearchOptions\\Marks";

class TPeakContaints {
public:
    explicit TPeakContaints(const PeakSearchSettings& settings);

    // The settings as the registry holds them (both keys).
    static PeakSearchSettings StoredSettings();
    // Every scan's marks in list order (one entry per member; empty for a
    // member that is not a scan).
    std::vector<std::vector<int32_t>> FindPeaks(TMeasContainer& container) const;
    const PeakSearchSettings& settings() const { return settings_; }
    // One scan's n + 1 marks (SmoothPoints outside 0..3 is clamped).
    std::vector<int32_t> FindScanMarks(TScan& scan) const;

    // The steps on unshifted marks m (n elements) of smoothed values s and
    // slope d; step is the scan's x step.
    static void MarkSignChanges(const std::vector<float>& d, std::vector<int32_t>& m);
    void FilterPeaks(const std::vector<float>& s, float step, std::vector<int32_t>& m) const;
    void FilterTroughs(const std::vector<float>& s, std::vector<int32_t>& m) const;

private:
    PeakSearchSettings settings_;
};

} // namespace vexa
