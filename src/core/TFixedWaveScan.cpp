/*
 * Prepares, corrects and stores scans taken with both monochromators standing still, here a
 * temperature scan. PositionArms sets up sample, optics, detector and lamp, while BeginRun and
 * EndRun bracket a run in the window. ApplyCorrections leaves FData alone and builds a corrected
 * copy from the flags and factors held beside it. Records are written base part first with the
 * data at the very end, and the readers mirror that order.
 */
#include "core/TFixedWaveScan.h"

#include "core/MeasurementClasses.h"
#include "core/NumberFormat.h"
#include "core/ScanLoop.h"
#include "core/ScanRun.h"
#include "core/TCorrFiles.h"
#include "core/TVugFile.h"

#include <cmath>
#include <functional>

namespace {
const vexa::ScanClassRegistration<TTemperatureScan> registration(400);
constexpr int32_t kWrittenVersion = 100;

// Reads a stored flag byte: anything but 0 is set.
bool readFlag(vexa::NativeReader& file)
{
    return file.readByte() != 0;
}
} // namespace

TFixedWaveScan::TFixedWaveScan(const std::string& name, int32_t typeCode,
                               const std::string& typeName, int32_t plotKind)
    : TScan(name, typeCode, typeName, plotKind)
{
}

void TFixedWaveScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TFixedWaveScan*>(&dest)) {
        d->FSourceName = FSourceName;
        d->FExSettings.Assign(FExSettings);
        d->FEmSettings.Assign(FEmSettings);
        d->FEmArm = FEmArm;
        d->FStored = FStored;
        d->FApplied = FApplied;
        d->FExFactor = FExFactor;
        d->FEmFactor = FEmFactor;
        d->FReserved = FReserved;
    }
    TScan::AssignTo(dest);
}

int32_t TFixedWaveScan::HeaderSize() const
{
    // 24 covers the version 4, the name's closing zero byte 1, the arm 4, three flags 3, two
    // factors 8 and the reserved 4.
    return TScan::HeaderSize() + static_cast<int32_t>(FSourceName.size()) +
           FExSettings.RecordSize() + FEmSettings.RecordSize() + 24;
}

void TFixedWaveScan::WriteToFile(vexa::NativeWriter& file)
{
    TScan::WriteToFile(file);
    FFixedVersion = kWrittenVersion;
    file.writeInt32(FFixedVersion);
    WriteNulString(file, FSourceName);
    FExSettings.WriteToFile(file);
    FEmSettings.WriteToFile(file);
    file.writeInt32(FEmArm);
    for (bool flag : FStored)
        file.writeByte(flag ? 1 : 0);
    file.writeFloat(FExFactor);
    file.writeFloat(FEmFactor);
    file.writeBytes(&FReserved, 4);
}

void TFixedWaveScan::ReadFromFile(vexa::NativeReader& file)
{
    TScan::ReadFromFile(file);
    FFixedVersion = file.readInt32();
    ReadNulString(file, FSourceName);
    FExSettings.ReadFromFile(file);
    FEmSettings.ReadFromFile(file);
    FEmArm = file.readInt32();
    for (bool& flag : FStored)
        flag = readFlag(file);
    // Only the stored flags are in the file; a loaded scan starts with the same set applied.
    FApplied = FStored;
    FExFactor = file.readFloat();
    FEmFactor = file.readFloat();
    file.readBytes(&FReserved, 4);
}

void TFixedWaveScan::SetCorrectionFlags(bool excitation, bool emission, bool reference)
{
    // The array order differs from the arguments: 0 reference, 1 excitation, 2 emission, as
    // ApplyCorrections indexes it. The applied flags are left alone, so this call by itself does
    // not change the corrected values.
    FStored = {reference, excitation, emission};
}

void TFixedWaveScan::GetCorrectionFlags(std::array<bool, 3>& stored,
                                        std::array<bool, 3>& applied) const
{
    stored = FStored;
    applied = FApplied;
}

void TFixedWaveScan::GetCorrectionFactor(int kind, float& factor) const
{
    TCorrFile* file = CorrFiles().ForKind(kind, FEmSettings.DetIndex);
    // No curve applies to this kind or detector; 0 is also the factor that ApplyCorrections skips.
    if (!file) {
        factor = 0;
        return;
    }
    factor = file->LoadedValueAt(kind == 0 ? FExSettings.Wavelength : FEmSettings.Wavelength);
}

void TFixedWaveScan::ApplyCorrections(vexa::FloatArray& values)
{
    // Works on a copy, so repeated calls do not divide the same data twice. Points missing from
    // FData are padded with 0 up to FPointCount.
    values.assign(FData.begin(), FData.begin() + static_cast<ptrdiff_t>(pointsInData()));
    values.resize(static_cast<size_t>(std::max(FPointCount, 0)));
    // One notice serves both divisions, so however many points are refused the operator sees a
    // single message.
    ZeroCorrectionNotice notice;
    auto divideAll = [&](float factor, float wavelength) {
        for (float& v : values)
            DivideByCorrection(v, factor, wavelength, notice);
    };
    // A factor of 0 is skipped silently; a negative one reaches DivideByCorrection, which leaves
    // the values and notes the wavelength. With factors 0.8 and 0.5 both applied, 1200 becomes
    // 1500 and then 3000.
    if (FApplied[1] && FExFactor != 0)
        divideAll(FExFactor, FExSettings.Wavelength);
    if (FApplied[2] && FEmFactor != 0)
        divideAll(FEmFactor, FEmSettings.Wavelength);
    notice.Show();
    SetYRangeFromData(std::span<const float>(values.data(), values.size()));
}

int TFixedWaveScan::PositionArms(vexa::SwitchableLamp& lamp, int sampleIndex)
{
    // A scan that names no emission arm cannot be positioned: refuse before
    // anything moves rather than drive the wrong arm.
    if (FEmArm != 1 && FEmArm != 2)
        return vexa::RunHardwareError;
    vexa::RunInstrument& hw = vexa::runInstrument();
    vexa::RunWindow& window = vexa::runWindow();
    const int em = FEmArm;
    // The list order is the order of movement. The lamp comes last, so an abort or failure before
    // it means this call does not light it. Holder positions count from 1, hence index 0 moves to
    // 1.0. The lambdas refer to locals and must not outlive this call.
    const std::array<std::function<int()>, 9> steps{{
        [&] { return hw.MoveSampleHolder(static_cast<float>(sampleIndex + 1)); },
        [&] { return hw.MoveMonochromator(0, FExSettings.Wavelength); },
        [&] { return hw.SetPolariser(0, FExSettings.PolIn != 0, FExSettings.PolAngle); },
        [&] { return hw.SetSlit(0, FExSettings.Slit); },
        [&] { return hw.MoveMonochromator(em, FEmSettings.Wavelength); },
        [&] { return hw.SetPolariser(em, FEmSettings.PolIn != 0, FEmSettings.PolAngle); },
        [&] { return hw.SetSlit(em, FEmSettings.Slit); },
        [&] { return hw.SelectDetector(em, FEmSettings.DetIndex); },
        [&] { return lamp.SwitchOn(); },
    }};
    // An abort is noticed between steps only; a step under way finishes first. A non-zero answer
    // ends the sequence, and nothing already moved is moved back.
    for (const auto& step : steps) {
        if (window.AbortRequested())
            return vexa::RunStopped;
        if (step() != 0)
            return vexa::RunHardwareError;
    }
    // Catches an abort requested during the last step; the lamp has been switched on by then, and
    // this method does not switch it off.
    return window.AbortRequested() ? vexa::RunStopped : vexa::RunDone;
}

// Pair with EndRun and keep FEmArm unchanged in between, because EndRun hides the count panel of
// the arm it finds then.
void TFixedWaveScan::BeginRun()
{
    vexa::RunWindow& window = vexa::runWindow();
    window.BeginMeasurement();
    vexa::runInstrument().ShowCountPanel(FEmArm);
    window.SetCaption("OperationPanel", "  Initialising Scan...");
}

void TFixedWaveScan::EndRun()
{
    vexa::RunWindow& window = vexa::runWindow();
    window.SetVisible("RepeatsPanel", false);
    vexa::runInstrument().HideCountPanel(FEmArm);
    window.EndMeasurement();
    window.SetCaption("OperationPanel", "");
}

void TFixedWaveScan::ImportVugRecord(const TVugFile& vug)
{
    TScan::ImportVugRecord(vug);
    // Both arms have the same fields at different offsets of the extended block: floats at 0, 4, 8
    // and 12, texts at 80 and 83. One polariser text yields both presence and angle.
    auto arm = [&](TWaveArmSettings& settings, int wavelengthAt, int polariserAt, int slitAt) {
        settings.Wavelength = vug.extFloat(wavelengthAt);
        const std::string polariser = vug.extText(polariserAt);
        settings.PolIn = VugPolariserPresent(polariser) ? 1 : 0;
        settings.PolAngle = VugPolariserAngle(polariser);
        settings.Slit = vug.extFloat(slitAt);
    };
    arm(FExSettings, 0, 80, 8);
    arm(FEmSettings, 4, 83, 12);
    FEmArm = 1;
    FSourceName = vug.extText(86);
    // The cast in the second test matters: where char is signed, byte 0xE6 reads as -26 and would
    // not equal 230.
    if (FSourceName.empty())
        FSourceName = "External";
    else if (static_cast<unsigned char>(FSourceName[0]) == 0xE6)
        FSourceName[0] = '\xB5'; // the legacy code page's micro sign
}

// --- TTemperatureScan --------------------------------------------------------

TTemperatureScan::TTemperatureScan(const std::string& name, int32_t typeCode,
                                   const std::string& typeName)
    : TFixedWaveScan(name, typeCode, typeName, 8)
{
}

void TTemperatureScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TTemperatureScan*>(&dest)) {
        d->FDwell = FDwell;
        d->FTolerance = FTolerance;
        d->FStabilisation = FStabilisation;
    }
    TFixedWaveScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TTemperatureScan::NewInstance() const
{
    return std::make_unique<TTemperatureScan>("", 0, "");
}

void TTemperatureScan::WriteToFile(vexa::NativeWriter& file)
{
    TFixedWaveScan::WriteToFile(file);
    FTempVersion = kWrittenVersion;
    file.writeInt32(FTempVersion);
    file.writeFloat(FTolerance);
    file.writeInt32(FStabilisation);
    file.writeFloat(FDwell);
    // The data closes the record, so new fields must go before it, here and in ReadFromFile alike.
    WriteData(file);
}

void TTemperatureScan::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    // The stabilisation time is an integer and cannot be non-finite, so only the two floats are
    // tested here.
    TFixedWaveScan::NonFiniteFields(out);
    if (!std::isfinite(FTolerance))
        out.emplace_back("temperature tolerance", FTolerance);
    if (!std::isfinite(FDwell))
        out.emplace_back("dwell time", FDwell);
}

void TTemperatureScan::ReadFromFile(vexa::NativeReader& file)
{
    TFixedWaveScan::ReadFromFile(file);
    FTempVersion = file.readInt32();
    FTolerance = file.readFloat();
    FStabilisation = file.readInt32();
    FDwell = file.readFloat();
    ReadData(file);
    UpdateYRange();
}

void TTemperatureScan::SetParameters(float start, float stop, float step, float tolerance,
                                     int32_t stabilisationS, float dwellS, bool automaticPid)
{
    SetRange(start, stop, step);
    FTolerance = tolerance;
    FStabilisation = stabilisationS;
    FDwell = dwellS;
    FAutoPid = automaticPid;
}

void TTemperatureScan::AddInfoRows(std::vector<std::string>& names,
                                   std::vector<std::string>& values) const
{
    AddRangeRows(names, values);
    names.emplace_back("Dwell ");
    values.push_back(vexa::Format("%.2fs", static_cast<double>(FDwell)));
    names.emplace_back("Ex ");
    values.push_back(vexa::Format("%.2fnm", static_cast<double>(FExSettings.Wavelength)));
    AddArmSettingsRows(FExSettings, "Ex", names, values);
    names.emplace_back("Em ");
    values.push_back(vexa::Format("%.2fnm", static_cast<double>(FEmSettings.Wavelength)));
    AddArmSettingsRows(FEmSettings, "Em", names, values);
}

void TTemperatureScan::ImportVugRecord(const TVugFile& vug)
{
    TFixedWaveScan::ImportVugRecord(vug);
    // Tolerance and stabilisation are not set by this import.
    FDwell = vug.extFloat(20);
}
