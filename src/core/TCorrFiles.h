#pragma once
// Correction curves: the instrument's wavelength response for the reference
// detector, the excitation arm and detectors A and B of each emission arm.
// Each curve is a spectral scan kept in a correction file (".COR"), an
// ordinary native file holding one spectral container (code 1000) with one
// spectral scan (code 100). TCorrFiles is the set of six that the program
// keeps globally and stores in the registry (HKEY_CURRENT_USER
// "\Software\Qorv\Vexa\6.10\CorrFiles").

#include "core/TSpectralScan.h"

#include <array>
#include <memory>
#include <string>

class TCorrFile : public TSpectralScan {
public:
    // An empty curve without a path.
    TCorrFile();

    // Accepts a native file holding a spectral container with exactly one
    // spectral scan: its values, axis and titles are taken and the path is
    // stored; true. Anything else is refused without a message (false) and
    // the curve keeps its contents and path. Input/output errors of a
    // damaged file pass to the caller as EInOutError, and so does a curve
    // whose start or step is not a finite number (the curve and path stay
    // as they were then too).
    bool LoadFromFile(const std::string& path);
    // LoadFromFile with the stored path.
    bool Reload();
    // Releases the values; the path and the grid stay.
    void FreeData();
    const std::string& GetFileName() const { return FFileName; }
    // Forgets the path (the curve stays).
    void ClearFileName() { FFileName.clear(); }

    // "%.2fnm to %.2fnm" of XMin, XMax; ", step %.2fnm" of Step.
    std::string FormatXRangeNm() const;
    std::string FormatStepNm() const;
    // 0 when XMin <= wavelength <= XMax; otherwise tells the operator
    // (label + " wavelength (...) is outside correction file range (...)",
    // "Error: out of range") and answers 1.
    int CheckRange(const std::string& label, float wavelengthNm) const;

    // The curve at a wavelength: the nearest point (clamped to the curve),
    // interpolated towards the next point when the wavelength lies above the
    // nearest one. 0 for a curve without values.
    float InterpolateAt(float wavelengthNm) const;
    // InterpolateAt / YMax; 0 when YMax is 0.
    float NormalisedValueAt(float wavelengthNm) const;
    // Reload, NormalisedValueAt, FreeData: the file is read afresh for each
    // value and its values are not kept. 0 when the file is refused; a
    // damaged file raises EInOutError. Either way no value of an earlier
    // load is read, and the values are freed.
    float LoadedValueAt(float wavelengthNm);
    // Reload, then values[i] := NormalisedValueAt at the scan's point i for
    // every value the scan has, then FreeData. Values stay as they were when
    // the file is refused or damaged (EInOutError then).
    void FillNormalised(const TScan& scan, vexa::FloatArray& values);

private:
    // FreeData, then Reload; the values are freed again when it fails.
    bool ReloadFresh();

    std::string FFileName;
};

// The zero correction points of one operation, told to the operator once
// ("Correction data at %.2fnm is zero" with the first such wavelength,
// caption "Error: out of range"), so that a redraw does not raise a message
// per point.
class ZeroCorrectionNotice {
public:
    void Add(float wavelengthNm);
    bool Any() const { return any_; }
    // Shows the message when a point was added, then forgets it.
    void Show();

private:
    bool any_ = false;
    float firstNm_ = 0;
};

// value := value / factor when the factor is above 0 (true); otherwise the
// value stays, the wavelength goes to the notice and the answer is false.
bool DivideByCorrection(float& value, float factor, float wavelengthNm,
                        ZeroCorrectionNotice& notice);
// The same for a single value: a refused factor is told at once.
void DivideByCorrection(float& value, float factor, float wavelengthNm);

class TCorrFiles {
public:
    enum Index { RefDetector, Excitation, Em1A, Em1B, Em2A, Em2B, Count };

    // Six empty correction files.
    TCorrFiles();
    TCorrFile& File(int index) const { return *Files.at(static_cast<size_t>(index)); }
    // The file of a correction kind: 0 excitation, 1 emission 1, 2 emission
    // 2, the emission files A for detector 0 and B for detector 1. nullptr
    // for any other kind or detector (no correction applies).
    TCorrFile* ForKind(int kind, int detectorIndex) const;

    // For each file, in order: LoadFromFile with the stored path, or with
    // the default in the program folder when the value is absent. A damaged
    // file does not stop the others: the first input/output error is raised
    // after all six were tried.
    void LoadFromRegistry();
    // The six stored paths (empty for a file never accepted). A file that
    // could not be loaded at start-up and has had no path since keeps its
    // registry value as it was (a value or none): a file missing for one
    // run, such as one on a drive not mounted, is tried again next time.
    void SaveToRegistry() const;
    // The operator's choice for one file: a path is loaded (a refused or
    // damaged file keeps the previous curve and path; false then); an empty
    // path forgets the stored one, and then the empty path is saved, unless
    // there was none to forget.
    bool ChoosePath(int index, const std::string& path);

    std::array<std::unique_ptr<TCorrFile>, Count> Files;

private:
    // The file could not be loaded at start-up: its registry value stays
    // until it gets a path or the operator clears it.
    std::array<bool, Count> keepRegistryValue_{};
};

// The program's one set of correction files (created empty on first use).
TCorrFiles& CorrFiles();

namespace vexa {
inline constexpr const char* CorrFilesKey = "\\Software\\Qorv\\Vexa\\6.10\\CorrFiles";
}
