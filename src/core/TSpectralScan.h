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

#include "TArmSettings.h"
#include "TScan.h"

#include <array>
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

protected:
    int32_t FSpectralVersion = 110;
    float FDwell = 0;
    int32_t FRepeats = 0;
    std::string FLampSource;
    TArmSettings FArmSettings;
    float FTemperature = 0;
    std::string FTempUnit;
};
