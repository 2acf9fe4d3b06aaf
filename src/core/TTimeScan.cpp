/*
 * Stores, copies, imports and exports photon decay scans, and drives the run window while one is
 * measured. Each class handles its own fields and calls its parent for the rest, so a record is
 * built up base part first. The measured data come last in a record, so only the class that owns
 * the type code writes or reads them, after its own tail. The statistics byte ties the parts
 * together: at 2, a second array of variances is written, cropped and copied along with the
 * counts.
 */
#include "core/TTimeScan.h"

#include "core/MeasurementClasses.h"
#include "core/NumberFormat.h"
#include "core/ScanRun.h"
#include "core/TVugFile.h"
#include "core/TimeUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kTimeCode = 5000;
constexpr int32_t kAnisoCode = 5100;
constexpr int32_t kWrittenVersion = 100;
// These objects exist for their constructors, which tie a type code to its class at program start.
// A kinetic scan carries code 5000 too, so it comes back from a file as a plain TTimeScan.
const vexa::ScanClassRegistration<TTimeScan> timeRegistration(kTimeCode);
const vexa::ScanClassRegistration<TTimeAnisoScan> anisoRegistration(kAnisoCode);
const vexa::ScanClassRegistration<TLifetimeTempScan> lifetimeTempRegistration(7000);
} // namespace

TTimeScan::TTimeScan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TFixedWaveScan(name, typeCode, typeName, 2)
{
}

// Copies the decay fields only if the destination is also a TTimeScan, then lets the parent copy
// its share in either case. The in-memory iris setting and card setup are not carried over.
void TTimeScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TTimeScan*>(&dest)) {
        d->FRepeats = FRepeats;
        d->FAcqTime = FAcqTime;
        d->FTemperature = FTemperature;
        d->FTempUnit = FTempUnit;
        d->FStatistics = FStatistics;
        // Without statistics 2 the destination's array is emptied, so variances it held before
        // cannot be mistaken for those of the new data.
        if (FStatistics == 2)
            d->FSecondData = FSecondData;
        else
            d->FSecondData.clear();
        d->FLampKind = FLampKind;
        CopyLampBlock(FLampBlock, d->FLampBlock, FLampKind);
        d->FTcspcKind = FTcspcKind;
        d->FTcspc = FTcspc;
    }
    TFixedWaveScan::AssignTo(dest);
}

// Type code 0 matches neither 5000 nor 5100, so such an instance writes its decay data only after
// it has been given a real code.
std::unique_ptr<TMeasurement> TTimeScan::NewInstance() const
{
    return std::make_unique<TTimeScan>("", 0, "");
}

// The 22 is 19 bytes of fixed fields (version, repeats, acquisition time and temperature at 4
// each, and three single bytes) plus the terminating NULs of the three texts. With a 2-character
// unit, empty TCSPC texts and lamp kind 1 (26 bytes) this class adds 2 + 26 + 22 = 50. Any field
// added to WriteToFile must be counted here as well.
int32_t TTimeScan::HeaderSize() const
{
    return TFixedWaveScan::HeaderSize() + static_cast<int32_t>(FTempUnit.size()) +
           static_cast<int32_t>(FTcspc.RangeText.size()) +
           static_cast<int32_t>(FTcspc.DelayText.size()) + LampBlockSize(FLampKind) + 22;
}

void TTimeScan::WriteToFile(vexa::NativeWriter& file)
{
    // HeaderSize is not virtual, so this call would give a derived scan too small a size. Derived
    // classes therefore set FHeaderSize before calling this method, and the type code test leaves
    // their value alone.
    if (FTypeCode == kTimeCode)
        FHeaderSize = HeaderSize();
    TFixedWaveScan::WriteToFile(file);
    // The version held in memory is overwritten too, so a scan read with another version number is
    // 100 from its first write on.
    FTimeVersion = kWrittenVersion;
    file.writeInt32(FTimeVersion);
    file.writeInt32(FRepeats);
    file.writeFloat(FAcqTime);
    file.writeByte(FStatistics);
    file.writeFloat(FTemperature);
    WriteNulString(file, FTempUnit);
    file.writeByte(FLampKind);
    const std::string lampPart = vexa::LampBlockPart(FLampBlock, FLampKind);
    file.writeBytes(lampPart.data(), static_cast<int64_t>(lampPart.size()));
    file.writeByte(FTcspcKind);
    WriteNulString(file, FTcspc.RangeText);
    WriteNulString(file, FTcspc.DelayText);
    // For a derived type code the data must wait until the derived class has added its own fields.
    if (FTypeCode == kTimeCode)
        WriteDecayData(file);
}

// Fields are read in exactly the order WriteToFile writes them. The lamp kind has to be known
// before the lamp part, because it decides how many bytes follow.
void TTimeScan::ReadFromFile(vexa::NativeReader& file)
{
    TFixedWaveScan::ReadFromFile(file);
    FTimeVersion = file.readInt32();
    FRepeats = file.readInt32();
    FAcqTime = file.readFloat();
    FStatistics = file.readByte();
    FTemperature = file.readFloat();
    ReadNulString(file, FTempUnit);
    FLampKind = file.readByte();
    char lampPart[34];
    file.readBytes(lampPart, LampBlockSize(FLampKind));
    vexa::SetLampBlockPart(FLampBlock, FLampKind, lampPart);
    FTcspcKind = file.readByte();
    ReadNulString(file, FTcspc.RangeText);
    ReadNulString(file, FTcspc.DelayText);
    if (FTypeCode == kTimeCode)
        ReadDecayData(file);
}

void TTimeScan::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    TFixedWaveScan::NonFiniteFields(out);
    if (!std::isfinite(FAcqTime))
        out.emplace_back("acquisition time", FAcqTime);
    if (!std::isfinite(FTemperature))
        out.emplace_back("temperature", FTemperature);
    // These floats are tested whatever the lamp kind, so a bad value is reported even if the
    // current kind does not use it.
    const std::pair<const char*, float> lamp[] = {{"lamp EHT", FLampBlock.EHT},
                                                  {"lamp frequency", FLampBlock.Frequency},
                                                  {"lamp frequency read back", FLampBlock.FrequencyReadBack},
                                                  {"lamp gap", FLampBlock.Gap},
                                                  {"iris", FLampBlock.Iris}};
    for (const auto& [name, value] : lamp)
        if (!std::isfinite(value))
            out.emplace_back(name, value);
}

void TTimeScan::WriteDecayData(vexa::NativeWriter& file) const
{
    WriteData(file);
    if (FStatistics != 2)
        return;
    // writeFloats takes a bare pointer and a count, so a short array would be read past its end. A
    // longer one passes, and only its first PointCount values are written.
    if (FSecondData.size() < static_cast<size_t>(FPointCount))
        throw vexa::Exception("Scan '" + FDescription +
                              "' holds fewer variances than its point count");
    file.writeFloats(FSecondData.data(), FPointCount);
}

// Relies on the point count and the statistics byte having been read already, since they decide
// how much data follows.
void TTimeScan::ReadDecayData(vexa::NativeReader& file)
{
    ReadData(file);
    UpdateYRange();
    if (FStatistics == 2)
        FSecondData = file.readFloats(FPointCount);
}

void TTimeScan::SetTimeAxis(int32_t channels, int32_t repeats, float nsPerChannel, int32_t emArm,
                            float irisSetting)
{
    // The last point lies one step before channels times step, because the first is at 0. For
    // example, 1000 channels of 0.5 ns run from 0 to 499.5 ns.
    SetRange(0, nsPerChannel * static_cast<float>(channels - 1), nsPerChannel);
    FRepeats = repeats;
    FEmArm = emArm;
    FIris = irisSetting;
}

int32_t TTimeScan::SetRangeAndRepeats(float start, float stop, float step, int32_t repeats)
{
    SetRange(start, stop, step);
    FRepeats = repeats;
    return FPointCount;
}

void TTimeScan::DropLeadingPoints(int32_t index, int32_t count)
{
    TFixedWaveScan::DropLeadingPoints(index, count);
    if (FStatistics == 2)
        DropLeadingValues(FSecondData, index, count);
}

void TTimeScan::TruncatePoints(int32_t count)
{
    TFixedWaveScan::TruncatePoints(count);
    // A negative count is raised to 0 first, as casting it to size_t would ask for an enormous
    // array.
    if (FStatistics == 2)
        FSecondData.resize(static_cast<size_t>(std::max(count, 0)));
}

// The range test comes first, so a scan with a bad point count answers -1 even if it already holds
// data. Existing data are never overwritten.
int TTimeScan::AllocateData()
{
    if (FPointCount < 1 || FPointCount > MaxPoints)
        return -1;
    if (!FData.empty())
        return -2;
    FData.assign(static_cast<size_t>(FPointCount), 0.0f);
    return 0;
}

void TTimeScan::SetTemperature(const std::string& unit, float value)
{
    FTempUnit = unit;
    FTemperature = value;
}

void TTimeScan::SetLampBlock(uint8_t kind, const TLampSettingsBlock& block)
{
    FLampKind = kind;
    CopyLampBlock(block, FLampBlock, kind);
}

// The leading :: is needed to reach the free function of the same name, which this member hides.
void TTimeScan::SetTcspcProperties(int32_t kindValue, const std::string& rangeText,
                                   const std::string& delayText)
{
    ::SetTcspcProperties(FTcspc, FTcspcKind, kindValue, rangeText, delayText);
}

void TTimeScan::SetTcspcSettings(const TLifetimeSetupParams& record)
{
    FCardSetup = record;
    UnpackCardSettingsRecord(record, FTcspcKind, FTcspc);
}

int TTimeScan::WaitControllerFree(const std::string& tag)
{
    return vexa::runInstrument().WaitControllerFree(tag);
}

// The old reading is cleared before the instrument is asked, so a failed read does not leave it
// standing as if it were new. The window is updated whatever the result.
int TTimeScan::ReadTemperature()
{
    FTemperature = 0;
    FTempUnit.clear();
    float value = 0;
    std::string unit;
    const int result = vexa::runInstrument().ReadSampleTemperature(value, unit);
    FTemperature = value;
    FTempUnit = unit;
    vexa::RunWindow& window = vexa::runWindow();
    window.SetCaption("LabelTemp", FTempUnit);
    window.SetCaption("ValueTemp", FloatToStrFixed(FTemperature, 4, 1));
    return result;
}

void TTimeScan::BeginRun()
{
    vexa::RunWindow& window = vexa::runWindow();
    window.SetCaption("LampLabel", " Lamp ");
    window.SetCaption("LabelQcCounts", " Hz");
    // The temperature is read before its panel is shown, so the panel appears with its captions
    // filled. The result is not used, so a busy controller does not stop the run here.
    if (vexa::runInstrument().TemperatureSourcePresent()) {
        ReadTemperature();
        window.SetVisible("PanelTemp", true);
    }
}

void TTimeScan::EndRun()
{
    TFixedWaveScan::EndRun();
    vexa::RunWindow& window = vexa::runWindow();
    window.SetCaption("LampLabel", " ");
    window.SetCaption("LabelQcCounts", " counts");
    // Only the label of the emission arm in use is set back; any arm number other than 1 counts as
    // the second.
    window.SetCaption(FEmArm == 1 ? "LabelEm1Counts" : "LabelEm2Counts", " counts");
    window.SetVisible("PanelQcCount", false);
    window.SetVisible("PanelTemp", false);
}

// The parent import has to run first, because the point count and source name used below come from
// it.
void TTimeScan::ImportVugRecord(const TVugFile& vug)
{
    TFixedWaveScan::ImportVugRecord(vug);
    FAcqTime = vug.AcqTime;
    // A negative flag means that a second block holds variances. The array always gets PointCount
    // values: a short block is padded with zeros and a long one is cut. Other flags reduce to 1 or
    // 0, so a flag of 3 gives statistics 1.
    if (vug.DataFlag < 0) {
        FStatistics = 2;
        FSecondData.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
        std::copy_n(vug.SecondDataBlock.begin(),
                    std::min(FSecondData.size(), vug.SecondDataBlock.size()), FSecondData.begin());
    } else {
        FStatistics = vug.DataFlag >= 1 ? 1 : 0;
    }
    FTemperature = vug.extFloat(24);
    FTempUnit = VugTemperatureUnit(vug.extText(95));
    FRepeats = VugWholeNumber(vug, 28, "repeat count");
    if (FSourceName.find("nF") != std::string::npos) {
        FLampKind = vexa::LampNanosecond;
        FLampBlock.EHT = vug.extFloat(44);
        FLampBlock.Frequency = vug.extFloat(40);
        FLampBlock.FrequencyReadBack = vug.extFloat(36);
        FLampBlock.Gap = vug.extFloat(32);
        vexa::SetLampGas(FLampBlock, vug.extText(89));
        FLampBlock.Iris = vug.extFloat(16);
        ::SetTcspcProperties(FTcspc, FTcspcKind, 0, FormatTime(VugFiniteReal(vug, 48, "TCSPC time range")),
                             FormatTime(VugFiniteReal(vug, 52, "TCSPC delay")));
    } else if (FSourceName.find("\xB5" "F") != std::string::npos) {
        FLampKind = vexa::LampMicrosecond;
        FLampBlock.UsFrequency = VugWholeNumber(vug, 40, "lamp frequency");
        const std::string mcsTime = FormatTime(VugFiniteReal(vug, 44, "multichannel scaling time"));
        // The four bytes are copied as they stand, with no numeric conversion.
        std::memcpy(&FLampBlock.UsSpare, vug.ExtBlock.data() + 44, 4);
        ::SetTcspcProperties(FTcspc, FTcspcKind, 1, "", mcsTime);
    } else {
        ::SetTcspcProperties(FTcspc, FTcspcKind, 2, "", "");
    }
}

// Mirrors the import for the data flag: statistics 2 goes out as -1 and comes back as 2, while 0
// and 1 pass unchanged. It calls TScan's export directly, and a refusal there leaves the fields
// below untouched.
bool TTimeScan::ExportVugRecord(TVugFile& vug) const
{
    if (!TScan::ExportVugRecord(vug))
        return false;
    vug.FileType = 0;
    if (FStatistics == 2) {
        vug.DataFlag = -1;
        vug.SecondDataBlock.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
        std::copy_n(FSecondData.begin(), std::min(FSecondData.size(), vug.SecondDataBlock.size()),
                    vug.SecondDataBlock.begin());
    } else {
        vug.DataFlag = FStatistics;
    }
    vug.AcqTime = FAcqTime;
    return true;
}

// --- TTimeAnisoScan ----------------------------------------------------------

TTimeAnisoScan::TTimeAnisoScan(const std::string& name, int32_t typeCode,
                               const std::string& typeName)
    : TTimeScan(name, typeCode, typeName)
{
}

void TTimeAnisoScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TTimeAnisoScan*>(&dest)) {
        d->FAnisoVersion = FAnisoVersion;
        d->FGFactor = FGFactor;
    }
    TTimeScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TTimeAnisoScan::NewInstance() const
{
    return std::make_unique<TTimeAnisoScan>("", 0, "");
}

int32_t TTimeAnisoScan::HeaderSize() const
{
    // Version and G factor, 4 bytes each.
    return TTimeScan::HeaderSize() + 8;
}

void TTimeAnisoScan::WriteToFile(vexa::NativeWriter& file)
{
    // Set before the parent writes, and kept, because the parent replaces it only for type code
    // 5000.
    if (FTypeCode == kAnisoCode)
        FHeaderSize = HeaderSize();
    TTimeScan::WriteToFile(file);
    FAnisoVersion = kWrittenVersion;
    file.writeInt32(FAnisoVersion);
    file.writeFloat(FGFactor);
    if (FTypeCode == kAnisoCode)
        WriteDecayData(file);
}

void TTimeAnisoScan::ReadFromFile(vexa::NativeReader& file)
{
    TTimeScan::ReadFromFile(file);
    FAnisoVersion = file.readInt32();
    FGFactor = file.readFloat();
    if (FTypeCode == kAnisoCode)
        ReadDecayData(file);
}

void TTimeAnisoScan::ImportVugRecord(const TVugFile& vug)
{
    TTimeScan::ImportVugRecord(vug);
    FGFactor = vug.extFloat(56);
}

// --- TLifetimeTempScan -------------------------------------------------------

TLifetimeTempScan::TLifetimeTempScan(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TTimeScan(name, typeCode, typeName)
{
}

void TLifetimeTempScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TLifetimeTempScan*>(&dest)) {
        d->ReservedA = ReservedA;
        d->ReservedB = ReservedB;
        d->ReservedC = ReservedC;
    }
    TTimeScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TLifetimeTempScan::NewInstance() const
{
    return std::make_unique<TLifetimeTempScan>("", 0, "");
}

int32_t TLifetimeTempScan::HeaderSize() const
{
    // Four int32 values: the version and the three reserved ones.
    return TTimeScan::HeaderSize() + 16;
}

void TLifetimeTempScan::WriteToFile(vexa::NativeWriter& file)
{
    FHeaderSize = HeaderSize();
    TTimeScan::WriteToFile(file);
    FLtTempVersion = kWrittenVersion;
    file.writeInt32(FLtTempVersion);
    // The file keeps them in the order B, C, A.
    file.writeInt32(ReservedB);
    file.writeInt32(ReservedC);
    file.writeInt32(ReservedA);
    WriteDecayData(file);
}

void TLifetimeTempScan::ReadFromFile(vexa::NativeReader& file)
{
    TTimeScan::ReadFromFile(file);
    FLtTempVersion = file.readInt32();
    // Must follow the B, C, A order used in writing, or the reserved values would change places
    // with each load and save.
    ReservedB = file.readInt32();
    ReservedC = file.readInt32();
    ReservedA = file.readInt32();
    ReadDecayData(file);
}
