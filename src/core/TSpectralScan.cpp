#include "TSpectralScan.h"

#include "MeasurementClasses.h"
#include "NumberFormat.h"
#include "TCorrFiles.h"
#include "TVugFile.h"

namespace {
const vexa::ScanClassRegistration<TSpectralScan> registration(100);
constexpr int32_t kSpectralCode = 100;
constexpr int32_t kWrittenVersion = 110;
} // namespace

TSpectralScan::TSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TScan(name, typeCode, typeName, 1)
{
}

void TSpectralScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TSpectralScan*>(&dest)) {
        d->FDwell = FDwell;
        d->FRepeats = FRepeats;
        d->FLampSource = FLampSource;
        d->FArmSettings.Assign(FArmSettings);
        d->FTemperature = FTemperature;
        d->FTempUnit = FTempUnit;
    }
    TScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TSpectralScan::NewInstance() const
{
    return std::make_unique<TSpectralScan>("", 0, "");
}

int32_t TSpectralScan::HeaderSize() const
{
    return TScan::HeaderSize() + static_cast<int32_t>(FLampSource.size()) +
           FArmSettings.RecordSize() + static_cast<int32_t>(FTempUnit.size()) + 18;
}

void TSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    if (FTypeCode == kSpectralCode)
        FHeaderSize = HeaderSize();
    TScan::WriteToFile(file);
    FSpectralVersion = kWrittenVersion;
    file.writeInt32(FSpectralVersion);
    file.writeFloat(FDwell);
    file.writeInt32(FRepeats);
    WriteNulString(file, FLampSource);
    FArmSettings.WriteToFile(file);
    file.writeFloat(FTemperature);
    WriteNulString(file, FTempUnit);
    if (FTypeCode == kSpectralCode)
        WriteData(file);
}

void TSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TScan::ReadFromFile(file);
    FSpectralVersion = file.readInt32();
    FDwell = file.readFloat();
    FRepeats = file.readInt32();
    ReadNulString(file, FLampSource);
    FArmSettings.ReadFromFile(file);
    if (FSpectralVersion > 100) {
        FTemperature = file.readFloat();
        ReadNulString(file, FTempUnit);
    }
    if (FTypeCode == kSpectralCode) {
        ReadData(file);
        UpdateYRange();
    }
}

void TSpectralScan::SetScanParameters(float start, float stop, float step, float dwellS,
                                      int32_t repeats)
{
    SetRange(start, stop, step);
    FDwell = dwellS;
    FRepeats = repeats;
}

void TSpectralScan::SetTemperature(const std::string& unit, float value)
{
    FTempUnit = unit;
    FTemperature = value;
}

void TSpectralScan::GetTemperature(float& value, std::string& unit) const
{
    value = FTemperature;
    unit = FTempUnit;
}

void TSpectralScan::AddRangeRows(std::vector<std::string>& names,
                                 std::vector<std::string>& values) const
{
    TScan::AddRangeRows(names, values);
    names.emplace_back("Dwell ");
    values.push_back(vexa::Format("%.2fs", static_cast<double>(FDwell)));
    names.emplace_back("Repeats ");
    values.push_back(vexa::Format("%d", FRepeats));
}

void TSpectralScan::AddInfoRows(std::vector<std::string>& names,
                                std::vector<std::string>& values) const
{
    AddRangeRows(names, values);
    const bool excitation = GetTypeName().find("Ex") != std::string::npos;
    AddArmSettingsRows(FArmSettings, excitation ? "Ex" : "Em", names, values);
    AddTemperatureRow(names, values);
}

void TSpectralScan::AddTemperatureRow(std::vector<std::string>& names,
                                      std::vector<std::string>& values) const
{
    if (FTempUnit.empty())
        return;
    names.emplace_back("Temp ");
    values.push_back(vexa::Format("%.2f%s", static_cast<double>(FTemperature), FTempUnit.c_str()));
}

void TSpectralScan::GetCorrection(vexa::FloatArray& values, int /*kind*/) const
{
    values.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    TCorrFile& file = CorrFiles().File(TCorrFiles::RefDetector);
    if (!file.GetFileName().empty())
        file.FillNormalised(*this, values);
}

void TSpectralScan::ImportVugRecord(const TVugFile& vug)
{
    TScan::ImportVugRecord(vug);
    FDwell = vug.extFloat(20);
    // Absorption and emission files were scanned by the emission arm.
    const bool emissionArm = vug.ScanKind == 101 || vug.ScanKind == 102;
    const std::string polariser = vug.extText(emissionArm ? 83 : 80);
    FArmSettings.PolIn = VugPolariserPresent(polariser) ? 1 : 0;
    FArmSettings.PolAngle = VugPolariserAngle(polariser);
    FArmSettings.Slit = vug.extFloat(emissionArm ? 12 : 8);
    FTemperature = vug.extFloat(24);
    FTempUnit = VugTemperatureUnit(vug.extText(95));
    FRepeats = vexa::roundToInt(vug.extFloat(28));
}
