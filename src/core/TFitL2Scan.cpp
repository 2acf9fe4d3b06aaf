/*
 * Copies and serialises the result curve of a global fit, whose record nests as the scan, the fit
 * tail, then this tail with its data last. The reader takes back field by field what the writer
 * puts out, so those two and HeaderSize must change together. An index outside the parameter list
 * is ignored or answered with an empty record, not raised as an error.
 */
#include "core/TFitL2Scan.h"

#include "core/MeasurementClasses.h"

#include <algorithm>

namespace {
constexpr int32_t kParameterBytes = 9;
const vexa::ScanClassRegistration<TFitL2Scan> registration(6200);
} // namespace

TFitL2Scan::TFitL2Scan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TFitScan(name, typeCode, typeName)
{
}

void TFitL2Scan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TFitL2Scan*>(&dest)) {
        d->FModelKind = FModelKind;
        d->FParameters = FParameters;
    }
    TFitScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TFitL2Scan::NewInstance() const
{
    return std::make_unique<TFitL2Scan>("", 0, "");
}

int32_t TFitL2Scan::HeaderSize() const
{
    // The 12 bytes are the version, model kind and count; with 3 parameters this tail adds 27 + 12
    // = 39.
    return TFitScan::HeaderSize() + kParameterBytes * GetParameterCount() + 12;
}

void TFitL2Scan::WriteToFile(vexa::NativeWriter& file)
{
    FHeaderSize = HeaderSize();
    TFitScan::WriteToFile(file);
    file.writeInt32(FL2Version);
    file.writeInt32(FModelKind);
    file.writeInt32(GetParameterCount());
    for (const TFitParameter& p : FParameters)
        writeParameter(file, p);
    WriteData(file);
}

void TFitL2Scan::ReadFromFile(vexa::NativeReader& file)
{
    TFitScan::ReadFromFile(file);
    FL2Version = file.readInt32();
    FModelKind = file.readInt32();
    const int32_t n = file.readInt32();
    if (n < 0)
        throw EInOutError("Negative parameter count in scan '" + FDescription + "'");
    // Widened to 64 bits first: a damaged count of 300,000,000 needs 2,700,000,000 bytes, which
    // int32 cannot hold.
    file.require(int64_t{n} * kParameterBytes);
    FParameters.resize(static_cast<size_t>(n));
    for (TFitParameter& p : FParameters)
        p = readParameter(file);
    ReadFitData(file);
}

void TFitL2Scan::SetParameterCount(int32_t n)
{
    FParameters.resize(static_cast<size_t>(std::max(n, 0)));
}

TFitParameter TFitL2Scan::GetParameter(int32_t index) const
{
    if (index < 0 || index >= GetParameterCount())
        return {};
    return FParameters[static_cast<size_t>(index)];
}

void TFitL2Scan::SetParameter(int32_t index, bool fixed, float deviation, float value)
{
    if (index < 0 || index >= GetParameterCount())
        return;
    // The record holds the value before the deviation, the reverse of this method's arguments.
    FParameters[static_cast<size_t>(index)] = {static_cast<uint8_t>(fixed ? 1 : 0), value, deviation};
}
