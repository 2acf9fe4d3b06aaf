#pragma once
// Wavelength scans: the plain spectral scan TSpectralScan (type code 100;
// also the correction curves), the abstract corrected scan TCorrSpectralScan
// with its own correction data, the excitation or emission scan
// TExEmSpectralScan (200) and the synchronous scan TSynSpectralScan (300).
// The x axis is the scanning monochromator's wavelength in nm.
//
// Record tails (after the TScan record; N = PointCount):
//   TSpectralScan: version int32 (written 110), dwell float32, repeats
//     int32, lamp source NUL, TArmSettings record, temperature float32 and
//     its unit NUL (read only from version 101 on), data N float32 (type
//     code 100 only).
//   TCorrSpectralScan: version int32 (110), stored flags 3 bytes
//     (reference, scan, second), correction arm int32 (read from 101 on).
//   TExEmSpectralScan: version int32 (200), fixed-arm TWaveArmSettings,
//     data, scan-correction array (flag [1]), fixed correction value
//     float32 (flag [2]), reference array (flag [0]).
//   TSynSpectralScan: version int32 (as held, 100), offset-arm
//     TWaveArmSettings, data, scan-correction array (flag [1]),
//     offset-correction array (flag [2]), reference array (flag [0]).
//
// Flags are indexed [0] reference detector, [1] scan-arm correction, [2]
// second correction. A stored flag whose array is missing counts as not set:
// such a scan is written, copied and drawn as if the flag were clear.

#include "core/TArmSettings.h"
#include "core/TScan.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TSpectralScan : public TScan {
public:
    TSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TScan's + len(lamp source) + arm record + len(temperature unit) + 18.
    int32_t HeaderSize() const;

    // Range rows, then "Dwell " ("%.2fs") and "Repeats " ("%d").
    void AddRangeRows(std::vector<std::string>& names,
                      std::vector<std::string>& values) const override;
    // Range rows, the scanning arm's polariser and slit, the temperature.
    void AddInfoRows(std::vector<std::string>& names,
                     std::vector<std::string>& values) const override;
    // "Temp " with "%.2f%s" (value, unit) when the unit is not empty.
    void AddTemperatureRow(std::vector<std::string>& names,
                           std::vector<std::string>& values) const;
    void ImportVugRecord(const TVugFile& vug) override;

    // PointCount values of a correction file's normalised curve at the
    // scan's wavelengths (zeros where none applies). Here: the reference
    // detector file when it has a path, whatever the kind.
    virtual void GetCorrection(vexa::FloatArray& values, int kind) const;

    // SetRange, then dwell and repeats.
    void SetScanParameters(float start, float stop, float step, float dwellS, int32_t repeats);
    void SetLampSource(const std::string& text) { FLampSource = text; }
    void SetArmSettings(const TArmSettings& settings) { FArmSettings.Assign(settings); }
    void SetDetectorName(const std::string& name) { FArmSettings.DetName = name; }
    void SetPolariserIn(bool in) { FArmSettings.PolIn = in ? 1 : 0; }
    void SetRepeats(int32_t repeats) { FRepeats = repeats; }
    void SetTemperature(const std::string& unit, float value);
    float GetDwell() const { return FDwell; }
    int32_t GetRepeats() const { return FRepeats; }
    uint16_t GetDetectorIndex() const { return FArmSettings.DetIndex; }
    bool GetPolariserIn() const { return FArmSettings.PolIn != 0; }
    float GetPolariserAngle() const { return FArmSettings.PolAngle; }
    float GetSlit() const { return FArmSettings.Slit; }
    void GetTemperature(float& value, std::string& unit) const;
    const std::string& GetLampSource() const { return FLampSource; }
    const TArmSettings& GetArmSettings() const { return FArmSettings; }
    int32_t GetSpectralVersion() const { return FSpectralVersion; }
    void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const override;

protected:
    int32_t FSpectralVersion = 110;
    float FDwell = 0;
    int32_t FRepeats = 0;
    std::string FLampSource;
    TArmSettings FArmSettings;
    float FTemperature = 0;
    std::string FTempUnit;
};

class ZeroCorrectionNotice;

// A spectral scan that carries its own correction data (abstract).
class TCorrSpectralScan : public TSpectralScan {
public:
    TCorrSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    // The stored flags are written as they take effect: a flag whose
    // correction data are missing is written (and kept) clear.
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TSpectralScan's + 11.
    int32_t HeaderSize() const;
    void DropLeadingPoints(int32_t index, int32_t count) override;
    void TruncatePoints(int32_t count) override;
    void ImportVugRecord(const TVugFile& vug) override;
    // Kind 0 the reference detector file (with the use-reference-file flag)
    // or the excitation file; kind 1 or 2 that emission arm's file A or B by
    // the arm settings' detector index; zeros for anything else.
    void GetCorrection(vexa::FloatArray& values, int kind) const override;

    // values := the corrected data (PointCount values); YMin / YMax from it.
    virtual void ApplyCorrections(vexa::FloatArray& values) = 0;
    // Stored and applied flags, and the names of flags [1], [2], [0].
    virtual void GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                                   std::vector<std::string>& names) const = 0;

    // Sets the stored flags [1], [2], [0] and the applied flags to match.
    // The caller supplies the matching arrays or value.
    void SetCorrectionFlags(bool scan, bool second, bool reference);
    void GetCorrectionFlags(std::array<bool, 3>& stored, std::array<bool, 3>& applied) const;
    void GetAppliedFlags(std::array<bool, 3>& applied) const { applied = FApplied; }
    // Stored flag [1] with its array.
    bool HasScanCorrection() const { return HasCorrectionData(1); }
    int32_t GetCorrectionArm() const { return FCorrArm; }
    void SetCorrectionArm(int32_t arm) { FCorrArm = arm; }
    void SetUseReferenceFile(bool use) { FUseRefFile = use; }
    int32_t GetCorrVersion() const { return FCorrVersion; }

    // The scan-correction array (flag [1]) and the reference array (flag
    // [0]), PointCount values each while their flag is set.
    vexa::FloatArray& ScanCorrection() { return FScanCorr; }
    vexa::FloatArray& Reference() { return FReference; }
    const vexa::FloatArray& ScanCorrection() const { return FScanCorr; }
    const vexa::FloatArray& Reference() const { return FReference; }

protected:
    // Stored flag `flag` is set and its correction data exist.
    virtual bool HasCorrectionData(int flag) const;
    bool holdsPoints(const vexa::FloatArray& values) const;
    // Divides every value by `factors` point by point (message wavelength
    // XMin + i * Step + offsetNm).
    void divideByArray(vexa::FloatArray& values, const vexa::FloatArray& factors, float offsetNm,
                       ZeroCorrectionNotice& notice) const;
    // The arrays of stored flag [0] and [1] after the data in the file.
    void readArray(vexa::NativeReader& file, int flag, vexa::FloatArray& values);
    void writeArray(vexa::NativeWriter& file, int flag, const vexa::FloatArray& values) const;

    // The stored scan correction and reference follow the points.
    void ReversePointArrays() override;

    int32_t FCorrVersion = 110;
    std::array<bool, 3> FStored{};
    std::array<bool, 3> FApplied{};
    int32_t FCorrArm = 0;
    bool FUseRefFile = false; // memory only
    vexa::FloatArray FScanCorr;
    vexa::FloatArray FReference;
};

// An excitation or emission scan (type code 200): one monochromator scans,
// the other stands at the fixed arm's wavelength. Version 200 scans were
// corrected while measured and are drawn as stored; version 100 (old files)
// stored their data uncorrected.
class TExEmSpectralScan : public TCorrSpectralScan {
public:
    TExEmSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TCorrSpectralScan's + the fixed-arm record + 4.
    int32_t HeaderSize() const;
    // The data value, divided by the scan correction (version 100) and the
    // fixed value (flag [2], not 0) as applied.
    float ValueAtX(float x) const override;
    void AddInfoRows(std::vector<std::string>& names,
                     std::vector<std::string>& values) const override;
    void ImportVugRecord(const TVugFile& vug) override;
    // Version 100 only: with the option, divided by the scan correction and
    // the fixed value as applied; the container is then marked not saved
    // whether the option is checked or not. Writing the scan stores these
    // values as version 200 data.
    void ApplyCorrections(vexa::FloatArray& values) override;
    void GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                           std::vector<std::string>& names) const override;
    // Divided by the fixed value and the scan correction as applied, for
    // every version.
    void ApplyCorrectionsAlways(vexa::FloatArray& values);

    void SetFixedArmSettings(const TWaveArmSettings& settings) { FFixedArm.Assign(settings); }
    const TWaveArmSettings& GetFixedArmSettings() const { return FFixedArm; }
    void SetFixedDetectorName(const std::string& name) { FFixedArm.DetName = name; }
    void SetFixedPolIn(bool in) { FFixedArm.PolIn = in ? 1 : 0; }
    float GetFixedWavelength() const { return FFixedArm.Wavelength; }
    uint16_t GetFixedDetector() const { return FFixedArm.DetIndex; }
    float GetFixedPolAngle() const { return FFixedArm.PolAngle; }
    bool GetFixedPolIn() const { return FFixedArm.PolIn != 0; }
    float GetFixedSlit() const { return FFixedArm.Slit; }
    // Stored flag [2].
    bool HasFixedCorrection() const { return FStored[2]; }
    float GetFixedCorrection() const { return FFixedCorr; }
    void SetFixedCorrection(float value) { FFixedCorr = value; }
    // The fixed value from the correction file of `kind` (0 excitation, 1
    // or 2 an emission arm's A or B by the fixed arm's detector index) at
    // the fixed wavelength; 0 for any other kind.
    void UpdateFixedCorrection(int kind);
    void UpdateFixedCorrectionFor(int kind, int detectorIndex);
    int32_t GetExEmVersion() const { return FExEmVersion; }

protected:
    // The data with an old file's corrections as the option asks (version
    // 100 only); values := the data otherwise.
    void correctOldData(vexa::FloatArray& values, ZeroCorrectionNotice& notice) const;

    int32_t FExEmVersion = 200;
    TWaveArmSettings FFixedArm;
    float FFixedCorr = 0;
};

// A synchronous scan (type code 300): both monochromators scan, the second
// (emission) arm at the offset held in the offset arm's wavelength field.
class TSynSpectralScan : public TCorrSpectralScan {
public:
    TSynSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    int32_t HeaderSize() const;
    void DropLeadingPoints(int32_t index, int32_t count) override;
    void TruncatePoints(int32_t count) override;
    float ValueAtX(float x) const override;
    void AddInfoRows(std::vector<std::string>& names,
                     std::vector<std::string>& values) const override;
    void ImportVugRecord(const TVugFile& vug) override;
    // Divided by the scan correction and the offset correction as applied.
    void ApplyCorrections(vexa::FloatArray& values) override;
    void GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                           std::vector<std::string>& names) const override;
    // ApplyCorrections, clearing applied flags [1] and [2] as it applies
    // them.
    void ApplyAndClearCorrections(vexa::FloatArray& values);

    void SetOffsetArmSettings(const TWaveArmSettings& settings) { FOffsetArm.Assign(settings); }
    const TWaveArmSettings& GetOffsetArmSettings() const { return FOffsetArm; }
    void SetOffsetDetectorName(const std::string& name) { FOffsetArm.DetName = name; }
    float GetOffset() const { return FOffsetArm.Wavelength; }
    uint16_t GetOffsetDetector() const { return FOffsetArm.DetIndex; }
    float GetOffsetPolAngle() const { return FOffsetArm.PolAngle; }
    bool GetOffsetPolIn() const { return FOffsetArm.PolIn != 0; }
    // Stored flag [2] with its array.
    bool HasOffsetCorrection() const { return HasCorrectionData(2); }
    vexa::FloatArray& OffsetCorrection() { return FOffsetCorr; }
    const vexa::FloatArray& OffsetCorrection() const { return FOffsetCorr; }

protected:
    bool HasCorrectionData(int flag) const override;
    void applyCorrections(vexa::FloatArray& values, bool clear);
    // The stored offset correction follows the points as well.
    void ReversePointArrays() override;

    int32_t FSynVersion = 100;
    TWaveArmSettings FOffsetArm;
    vexa::FloatArray FOffsetCorr;
};

// PointCount values of a correction file's normalised curve at the scan's
// wavelengths: the excitation file (kind 0), emission 1 A or B (kind 1,
// detector 0 or 1), emission 2 A or B (kind 2); zeros otherwise.
void BuildCorrectionArray(const TScan& scan, vexa::FloatArray& values, int kind, int detectorIndex);
// A copy of the scan whose data carry its corrections, with its correction
// flags cleared (a corrected spectral scan clears the applied ones too);
// any other scan is copied as it is.
std::unique_ptr<TMeasurement> CopyScanCorrected(TScan& scan);
// values := the scan's data as they are drawn: a corrected spectral or
// fixed-wavelength scan's ApplyCorrections (which also sets its YMin / YMax
// and may mark its container not saved), any other scan's PointCount data.
void GetCorrectedData(TScan& scan, vexa::FloatArray& values);
// The wavelength of the first largest corrected value.
float GetCorrectedPeakX(TScan& scan);
