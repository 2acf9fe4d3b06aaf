#pragma once
// Scans measured with both monochromators standing still: the abstract
// fixed-wavelength scan TFixedWaveScan and the temperature scan
// TTemperatureScan (type code 400, signal versus temperature). The decays
// (TTimeScan and its variants) derive from TFixedWaveScan in TTimeScan.h.
//
// Record tails (after the TScan record; N = PointCount):
//   TFixedWaveScan: version int32 (written 100), source name NUL,
//     excitation-arm and emission-arm TWaveArmSettings records, emission arm
//     int32, stored correction flags 3 bytes (reference, excitation,
//     emission), excitation factor float32, emission factor float32,
//     reserved 4 bytes.
//   TTemperatureScan: version int32 (100), tolerance float32,
//     stabilisation period int32, dwell float32 (stored last although it
//     comes first in memory), data N float32.
//
// Correction flags are indexed [0] reference detector (stored and copied,
// used by nothing here), [1] excitation, [2] emission. The applied flags
// live in memory only; reading a file sets them to the stored ones.
//
// Run hooks reach the instrument and the main window through the installed
// RunInstrument and RunWindow (ScanRun.h).

#include "core/TArmSettings.h"
#include "core/TScan.h"

#include <array>

namespace vexa {
class SwitchableLamp;
}

class TFixedWaveScan : public TScan {
public:
    TFixedWaveScan(const std::string& name, int32_t typeCode, const std::string& typeName,
                   int32_t plotKind);

    void AssignTo(TMeasurement& dest) const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TScan's + len(source name) + both arm records + 24.
    int32_t HeaderSize() const;
    void ImportVugRecord(const TVugFile& vug) override;

    void SetSourceName(const std::string& name) { FSourceName = name; }
    const std::string& GetSourceName() const { return FSourceName; }
    void SetExArmSettings(const TWaveArmSettings& settings) { FExSettings.Assign(settings); }
    void SetEmArmSettings(const TWaveArmSettings& settings) { FEmSettings.Assign(settings); }
    const TWaveArmSettings& GetExArmSettings() const { return FExSettings; }
    const TWaveArmSettings& GetEmArmSettings() const { return FEmSettings; }
    void SetEmDetectorName(const std::string& name) { FEmSettings.DetName = name; }
    float GetExWavelength() const { return FExSettings.Wavelength; }
    float GetEmWavelength() const { return FEmSettings.Wavelength; }
    uint16_t GetEmDetector() const { return FEmSettings.DetIndex; }
    // The emission arm that measured: 1 or 2 (0 in a new scan).
    int32_t GetEmArm() const { return FEmArm; }
    void SetEmArm(int32_t arm) { FEmArm = arm; }

    // Sets the stored flags [1], [2], [0]; the applied flags stay.
    void SetCorrectionFlags(bool excitation, bool emission, bool reference);
    // Flags in the order [0] reference, [1] excitation, [2] emission.
    void GetCorrectionFlags(std::array<bool, 3>& stored, std::array<bool, 3>& applied) const;
    void SetAppliedFlags(const std::array<bool, 3>& applied) { FApplied = applied; }
    float GetExFactor() const { return FExFactor; }
    float GetEmFactor() const { return FEmFactor; }
    void SetExFactor(float factor) { FExFactor = factor; }
    void SetEmFactor(float factor) { FEmFactor = factor; }
    uint32_t GetReserved() const { return FReserved; }

    // The correction file's normalised value at the arm wavelength: kind 0
    // the excitation file at the excitation wavelength; kind 1 or 2 the
    // file of that emission arm for the emission detector (0 A, 1 B) at the
    // emission wavelength. 0 for any other kind or detector, and when the
    // file cannot be loaded.
    void GetCorrectionFactor(int kind, float& factor) const;
    // values := the data divided by the excitation factor (applied flag [1],
    // factor not 0) and the emission factor (applied flag [2], factor not
    // 0); YMin / YMax from the result. A negative factor leaves the values
    // and is told once.
    void ApplyCorrections(vexa::FloatArray& values);

    // Drives the instrument to the scan's settings before a run: sample
    // holder to sampleIndex + 1, excitation monochromator, polariser and
    // slit, the same on the emission arm, the emission detector, the lamp
    // on; each step only while the earlier ones succeeded and no abort was
    // requested. Answers 0; 10 when a device step failed or the scan names
    // no emission arm (nothing moves then); 3 when the operator aborted.
    int PositionArms(vexa::SwitchableLamp& lamp, int sampleIndex);
    // The main window around a run: Begin starts the measurement and shows
    // the emission arm's count panel and "  Initialising Scan..."; End hides
    // the repeats and count panels, ends the measurement, clears the text.
    virtual void BeginRun();
    virtual void EndRun();

protected:
    int32_t FFixedVersion = 100;
    std::string FSourceName;
    TWaveArmSettings FExSettings;
    TWaveArmSettings FEmSettings;
    int32_t FEmArm = 0;
    std::array<bool, 3> FStored{};
    std::array<bool, 3> FApplied{};
    float FExFactor = 0;
    float FEmFactor = 0;
    uint32_t FReserved = 0;
};

class TTemperatureScan : public TFixedWaveScan {
public:
    TTemperatureScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    // HeaderSize is written as it stands.
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // Range rows, "Dwell ", the arm wavelengths, polarisers and slits.
    void AddInfoRows(std::vector<std::string>& names,
                     std::vector<std::string>& values) const override;
    void ImportVugRecord(const TVugFile& vug) override;

    // SetRange (the temperatures) and the four fields.
    void SetParameters(float start, float stop, float step, float tolerance,
                       int32_t stabilisationS, float dwellS, bool automaticPid);
    void SetDwell(float seconds) { FDwell = seconds; }
    void SetTolerance(float value) { FTolerance = value; }
    void SetStabilisationPeriod(int32_t seconds) { FStabilisation = seconds; }
    float GetDwell() const { return FDwell; }
    float GetTolerance() const { return FTolerance; }
    int32_t GetStabilisationPeriod() const { return FStabilisation; }
    bool GetAutomaticPid() const { return FAutoPid; }
    void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const override;

protected:
    int32_t FTempVersion = 100;
    float FDwell = 0;
    float FTolerance = 0;
    int32_t FStabilisation = 0;
    bool FAutoPid = false; // memory only
};
