/*
 * Copies, saves and loads the two laser-flash scans, each of which puts its settings records
 * behind the record of its base scan. Reading repeats the order of writing exactly. The type code
 * decides whether the data follows: a scan writes and reads it here only under its class's own
 * code, and otherwise stops after the settings. For the spectrum, the variances are a second array
 * that each operation on the points has to carry along.
 */
#include "core/TLpScans.h"

#include "core/MeasurementClasses.h"

#include <algorithm>

namespace {
constexpr int32_t kLpSpectralCode = 500;
constexpr int32_t kLpTimeCode = 5400;
// The registrations use the same constants as the tests in WriteToFile and ReadFromFile, so the
// code a class is registered under is also the one for which it handles data.
const vexa::ScanClassRegistration<TLpSpectralScan> lpSpectralRegistration(kLpSpectralCode);
const vexa::ScanClassRegistration<TLpTimeScan> lpTimeRegistration(kLpTimeCode);
} // namespace

TLpSpectralScan::TLpSpectralScan(const std::string& name, int32_t typeCode,
                                 const std::string& typeName)
    : TCorrSpectralScan(name, typeCode, typeName)
{
}

void TLpSpectralScan::AssignTo(TMeasurement& dest) const
{
    // A destination of another class makes the cast null and skips this block; the base call below
    // still runs.
    if (auto* d = dynamic_cast<TLpSpectralScan*>(&dest)) {
        FAcq.CopyTo(d->FAcq);
        d->FProbeArm.Assign(FProbeArm);
        FProbe.CopyTo(d->FProbe);
        FPump.CopyTo(d->FPump);
        FCamera.CopyTo(d->FCamera);
        // A copy keeps the variances: processing a spectrum must not turn
        // its noise model into a plain Poisson one.
        d->FStatistics = FStatistics;
        // Old variances of the destination go first, even when the source has none to replace
        // them.
        d->FSecondData.clear();
        if (FStatistics == 2) {
            // At most one variance per point is copied: 8 variances with 5 points give 5, 3 give
            // 3, and a negative point count gives none.
            const size_t n = std::min(FSecondData.size(), static_cast<size_t>(std::max(FPointCount, 0)));
            d->FSecondData.assign(FSecondData.begin(), FSecondData.begin() + static_cast<ptrdiff_t>(n));
        }
    }
    TCorrSpectralScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TLpSpectralScan::NewInstance() const
{
    return std::make_unique<TLpSpectralScan>("", 0, "");
}

int32_t TLpSpectralScan::HeaderSize() const
{
    // The 4 is the version and the 1 the statistics byte; data and variances are not counted.
    return TCorrSpectralScan::HeaderSize() + 4 + FAcq.RecordSize() + 1 + FProbeArm.RecordSize() +
           FProbe.RecordSize() + FPump.RecordSize() + FCamera.RecordSize();
}

void TLpSpectralScan::WriteToFile(vexa::NativeWriter& file)
{
    const bool ownData = FTypeCode == kLpSpectralCode;
    // Checked before the base class writes, so a refused scan leaves no partial record. The max
    // matters because a negative count cast to size_t would become huge and refuse every array.
    if (ownData && FStatistics == 2 && FSecondData.size() < static_cast<size_t>(std::max(FPointCount, 0)))
        throw vexa::Exception("Scan '" + FDescription +
                              "' holds fewer variances than its point count");
    // Set before the base class writes, so that FHeaderSize already covers this class's tail.
    if (ownData)
        FHeaderSize = HeaderSize();
    TCorrSpectralScan::WriteToFile(file);
    file.writeInt32(FLpVersion);
    FAcq.WriteToFile(file);
    file.writeByte(FStatistics);
    FProbeArm.WriteToFile(file);
    FProbe.WriteToFile(file);
    FPump.WriteToFile(file);
    FCamera.WriteToFile(file);
    if (!ownData)
        return;
    WriteData(file);
    if (FStatistics == 2)
        file.writeFloats(FSecondData.data(), FPointCount);
}

void TLpSpectralScan::ReadFromFile(vexa::NativeReader& file)
{
    TCorrSpectralScan::ReadFromFile(file);
    FLpVersion = file.readInt32();
    FAcq.ReadFromFile(file);
    FStatistics = file.readByte();
    // WriteToFile stores FStatistics, so changing only this copy in FAcq is not saved.
    FAcq.Statistics = FStatistics;
    FProbeArm.ReadFromFile(file);
    FProbe.ReadFromFile(file);
    FPump.ReadFromFile(file);
    FCamera.ReadFromFile(file);
    if (FTypeCode != kLpSpectralCode)
        return;
    ReadData(file);
    UpdateYRange();
    if (FStatistics == 2)
        FSecondData = file.readFloats(FPointCount);
}

void TLpSpectralScan::DropLeadingPoints(int32_t index, int32_t count)
{
    TCorrSpectralScan::DropLeadingPoints(index, count);
    // Uses the same index and count as the base call, so each remaining variance stays with its
    // point.
    if (FStatistics == 2)
        DropLeadingValues(FSecondData, index, count);
}

void TLpSpectralScan::TruncatePoints(int32_t count)
{
    TCorrSpectralScan::TruncatePoints(count);
    if (FStatistics == 2)
        FSecondData.resize(static_cast<size_t>(std::max(count, 0)));
}

void TLpSpectralScan::ReversePointArrays()
{
    TCorrSpectralScan::ReversePointArrays();
    // Without this the first point's variance would end up on the last point.
    if (FStatistics == 2)
        ReverseValues(FSecondData, FPointCount);
}

void TLpSpectralScan::ApplyCorrections(vexa::FloatArray& values)
{
    values.assign(FData.begin(), FData.begin() + static_cast<ptrdiff_t>(pointsInData()));
    // Pads with zeros when less data than points is held: 4 values with a point count of 6 end in
    // two zeros.
    values.resize(static_cast<size_t>(std::max(FPointCount, 0)));
    SetYRangeFromData(std::span<const float>(values.data(), values.size()));
}

// The caller must initialise the flags and names itself, since nothing is filled in here.
void TLpSpectralScan::GetCorrectionInfo(std::array<bool, 3>& /*stored*/,
                                        std::array<bool, 3>& /*applied*/,
                                        std::vector<std::string>& /*names*/) const
{
}

// --- TLpTimeScan ---------------------------------------------------------------

TLpTimeScan::TLpTimeScan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TTimeScan(name, typeCode, typeName)
{
}

void TLpTimeScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TLpTimeScan*>(&dest)) {
        FAcq.CopyTo(d->FAcq);
        d->FProbeArm.Assign(FProbeArm);
        FProbe.CopyTo(d->FProbe);
        FPump.CopyTo(d->FPump);
        FScope.CopyTo(d->FScope);
    }
    TTimeScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TLpTimeScan::NewInstance() const
{
    return std::make_unique<TLpTimeScan>("", 0, "");
}

int32_t TLpTimeScan::HeaderSize() const
{
    // No byte for the statistics is added, unlike in the spectrum: FStatistics is inherited and
    // this class does not write it itself.
    return TTimeScan::HeaderSize() + 4 + FAcq.RecordSize() + FProbeArm.RecordSize() +
           FProbe.RecordSize() + FPump.RecordSize() + FScope.RecordSize();
}

void TLpTimeScan::WriteToFile(vexa::NativeWriter& file)
{
    const bool ownData = FTypeCode == kLpTimeCode;
    if (ownData)
        FHeaderSize = HeaderSize();
    TTimeScan::WriteToFile(file);
    file.writeInt32(FLpVersion);
    FAcq.WriteToFile(file);
    FProbeArm.WriteToFile(file);
    FProbe.WriteToFile(file);
    FPump.WriteToFile(file);
    FScope.WriteToFile(file);
    // The data must come after the scope record, because ReadFromFile expects all settings first.
    if (ownData)
        WriteDecayData(file);
}

void TLpTimeScan::ReadFromFile(vexa::NativeReader& file)
{
    TTimeScan::ReadFromFile(file);
    FLpVersion = file.readInt32();
    FAcq.ReadFromFile(file);
    FProbeArm.ReadFromFile(file);
    FProbe.ReadFromFile(file);
    FPump.ReadFromFile(file);
    FScope.ReadFromFile(file);
    // FStatistics belongs to the base class and is passed on only after the base has read its
    // part.
    FAcq.Statistics = FStatistics;
    if (FTypeCode == kLpTimeCode)
        ReadDecayData(file);
}
