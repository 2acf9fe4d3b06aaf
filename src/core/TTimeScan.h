#pragma once
// Decays: TTimeScan (type code 5000; photon counts per time channel), the
// kinetic scan (a TTimeScan named "Kinetic Scan", read back as TTimeScan),
// the anisotropy decay TTimeAnisoScan (5100) and the decay of a temperature
// series TLifetimeTempScan (7000). The x axis is time in ns: start 0, step
// = ns per channel.
//
// Record tails (after the TFixedWaveScan tail; N = PointCount):
//   TTimeScan: version int32 (100), repeats int32, acquisition time
//     float32 (s), statistics byte, temperature float32, temperature unit
//     NUL, lamp kind byte, the lamp part of that kind (26 bytes for kind 1,
//     8 for kind 2, none otherwise), TCSPC-properties kind byte, range text
//     NUL, delay text NUL; then, for type code 5000 only, data N float32 and,
//     with statistics 2, the second array N float32.
//   TTimeAnisoScan: version int32 (100), G factor float32, then for type
//     code 5100 the data and (statistics 2) the second array.
//   TLifetimeTempScan: version int32 (100), reserved B, C, A int32, then
//     the data and (statistics 2) the second array whatever the type code.
//
// Statistics (the noise model of the data): 0 Poisson, 1 Gaussian, 2
// variances kept as a second array of PointCount values.

#include "core/LampSettings.h"
#include "core/TFixedWaveScan.h"

class TTimeScan : public TFixedWaveScan {
public:
    // The most points a decay holds (AllocateData).
    static constexpr int32_t MaxPoints = 160000;

    TTimeScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    vexa::ScanFamily Family() const override { return vexa::ScanFamily::TimeScan; }
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TFixedWaveScan's + len(temperature unit) + len(range text) +
    // len(delay text) + the lamp part size + 22.
    int32_t HeaderSize() const;
    void ImportVugRecord(const TVugFile& vug) override;
    // TScan's export, then the record type 0, the second-block flag (the
    // statistics, or -1 with a copy of the second array for statistics 2)
    // and the acquisition time. False when TScan refused.
    bool ExportVugRecord(TVugFile& vug) const override;

    // Start 0, step = ns per channel, `channels` points; repeats, emission
    // arm and the in-memory iris setting.
    void SetTimeAxis(int32_t channels, int32_t repeats, float nsPerChannel, int32_t emArm,
                     float irisSetting);
    // SetRange and the repeat count; answers the new point count.
    int32_t SetRangeAndRepeats(float start, float stop, float step, int32_t repeats);
    // Data := PointCount zeros. Answers -1 (nothing changed) when PointCount
    // is not 1 .. MaxPoints, -2 when the scan already holds data, else 0.
    int AllocateData();
    // Cropping moves the variances (statistics 2) with the counts, so that
    // variance i stays the variance of point i.
    void DropLeadingPoints(int32_t index, int32_t count) override;
    void TruncatePoints(int32_t count) override;

    void SetTemperature(const std::string& unit, float value);
    float GetTemperature() const { return FTemperature; }
    const std::string& GetTemperatureUnit() const { return FTempUnit; }
    int32_t GetRepeats() const { return FRepeats; }
    void SetRepeats(int32_t repeats) { FRepeats = repeats; }
    float GetAcqTime() const { return FAcqTime; }
    void SetAcqTime(float seconds) { FAcqTime = seconds; }
    float GetIrisSetting() const { return FIris; }

    uint8_t GetStatistics() const { return FStatistics; }
    void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const override;
    void SetStatistics(uint8_t statistics) { FStatistics = statistics; }
    // The second array (variances); holds PointCount values with statistics 2.
    vexa::FloatArray& SecondData() { return FSecondData; }
    const vexa::FloatArray& SecondData() const { return FSecondData; }

    // The lamp kind and that kind's part of a block.
    void SetLampBlock(uint8_t kind, const TLampSettingsBlock& block);
    uint8_t GetLampKind() const { return FLampKind; }
    const TLampSettingsBlock& GetLampBlock() const { return FLampBlock; }

    void SetTcspcProperties(int32_t kindValue, const std::string& rangeText,
                            const std::string& delayText);
    uint8_t GetTcspcKind() const { return FTcspcKind; }
    const TTcspcProperties& GetTcspcProperties() const { return FTcspc; }
    // Keeps a copy of the card library's setup record (memory only) and
    // takes the TCSPC kind and texts from it.
    void SetTcspcSettings(const TLifetimeSetupParams& record);
    const TLifetimeSetupParams& GetCardSetup() const { return FCardSetup; }

    // The installed instrument's wait for the controller's busy lock `tag`:
    // 0 when free, 10 after telling the operator.
    int WaitControllerFree(const std::string& tag);
    // Clears the temperature, reads the sample's from the instrument and
    // shows it (LabelTemp the unit, ValueTemp the value); answers 0 or the
    // busy result.
    int ReadTemperature();

    // The decay runs begin the measurement themselves: " Lamp ", " Hz" and,
    // with a temperature source, the sample temperature in PanelTemp.
    void BeginRun() override;
    // The fixed-wavelength end, then the counts labels back and the count
    // and temperature panels hidden.
    void EndRun() override;

protected:
    // The statistics byte and the second array: the arithmetic carries
    // them with the values (DataNoise.h).
    NoiseFields Noise() override { return {&FStatistics, &FSecondData}; }
    // The data and, with statistics 2, the second array.
    void WriteDecayData(vexa::NativeWriter& file) const;
    void ReadDecayData(vexa::NativeReader& file);

    int32_t FTimeVersion = 100;
    int32_t FRepeats = 0;
    float FAcqTime = 0;
    float FTemperature = 0;
    std::string FTempUnit;
    uint8_t FLampKind = vexa::LampUnknown;
    TLampSettingsBlock FLampBlock{};
    float FIris = 0; // memory only
    uint8_t FTcspcKind = 2;
    TTcspcProperties FTcspc;
    TLifetimeSetupParams FCardSetup{}; // memory only
    uint8_t FStatistics = 0;
    vexa::FloatArray FSecondData;
};

// Created by the kinetic runs with type code 5000 and the type name
// "Kinetic Scan"; no fields of its own: it is written, read and copied as a
// TTimeScan.
class TKineticScan : public TTimeScan {
public:
    static constexpr const char* TypeName = "Kinetic Scan";
    explicit TKineticScan(const std::string& name)
        : TTimeScan(name, 5000, TypeName)
    {
    }
};

class TTimeAnisoScan : public TTimeScan {
public:
    TTimeAnisoScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    // Also copies the record version.
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TTimeScan's + 8.
    int32_t HeaderSize() const;
    void ImportVugRecord(const TVugFile& vug) override;

    void SetGFactor(float value) { FGFactor = value; }
    float GetGFactor() const { return FGFactor; }

protected:
    int32_t FAnisoVersion = 100;
    float FGFactor = 0;
};

class TLifetimeTempScan : public TTimeScan {
public:
    TLifetimeTempScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TTimeScan's + 16.
    int32_t HeaderSize() const;

    // Three reserved values, 0 in new scans, kept unchanged.
    int32_t ReservedA = 0;
    int32_t ReservedB = 0;
    int32_t ReservedC = 0;

protected:
    int32_t FLtTempVersion = 100;
};
