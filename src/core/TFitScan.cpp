/*
 * Stores, copies and imports the curves a decay fit leaves behind. A record grows from the front:
 * TScan's part, the fit tail, the leaf class's own fields and, last, the data. TFitScan itself
 * handles the data for type code 6010 only, so the other leaf classes write and read theirs after
 * their own fields. Writers settle the header size before the base part goes out, and a reader
 * must follow its writer field by field.
 */
#include "core/TFitScan.h"

#include "core/MeasurementClasses.h"
#include "core/NumberFormat.h"
#include "core/TVugFile.h"
#include "core/TimeUnits.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kAutoCorrCode = 6010;
constexpr int32_t kParameterBytes = 9;

const vexa::ScanClassRegistration<TFitAutoCorrScan, TFitScan> autoCorrRegistration(kAutoCorrCode);
const vexa::ScanClassRegistration<TFitResidualsScan> residualsRegistration(6000);
const vexa::ScanClassRegistration<TFitExponentialScan> exponentialRegistration(6100);
} // namespace

// Written field by field, 1 + 4 + 4 = 9 bytes, because the struct in memory carries padding after
// the fixed byte and is larger.
void writeParameter(vexa::NativeWriter& file, const TFitParameter& p)
{
    file.writeByte(p.Fixed);
    file.writeFloat(p.Value);
    file.writeFloat(p.StdDev);
}

TFitParameter readParameter(vexa::NativeReader& file)
{
    TFitParameter p;
    p.Fixed = file.readByte();
    p.Value = file.readFloat();
    p.StdDev = file.readFloat();
    return p;
}

// --- TFitScan -----------------------------------------------------------------

TFitScan::TFitScan(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TScan(name, typeCode, typeName, 5)
{
}

void TFitScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TFitScan*>(&dest)) {
        d->FDegreesOfFreedom = FDegreesOfFreedom;
        d->FChiSquare = FChiSquare;
    }
    TScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TFitScan::NewInstance() const
{
    return std::make_unique<TFitScan>("", 0, "");
}

int32_t TFitScan::HeaderSize() const
{
    return TScan::HeaderSize() + 12;
}

void TFitScan::WriteToFile(vexa::NativeWriter& file)
{
    // Code 6010 has no writer of its own, so its size is set here; the other leaf classes here set
    // theirs before calling, with their longer tails counted.
    if (FTypeCode == kAutoCorrCode)
        FHeaderSize = HeaderSize();
    TScan::WriteToFile(file);
    file.writeInt32(FFitVersion);
    file.writeInt32(FDegreesOfFreedom);
    file.writeFloat(FChiSquare);
    if (FTypeCode == kAutoCorrCode)
        WriteData(file);
}

void TFitScan::ReadFromFile(vexa::NativeReader& file)
{
    TScan::ReadFromFile(file);
    FFitVersion = file.readInt32();
    FDegreesOfFreedom = file.readInt32();
    FChiSquare = file.readFloat();
    // For the other codes the leaf class's fields come next in the file, so reading data here
    // would take those bytes for values.
    if (FTypeCode == kAutoCorrCode)
        ReadFitData(file);
}

void TFitScan::ReadFitData(vexa::NativeReader& file)
{
    ReadData(file);
    UpdateYRange();
}

void TFitScan::ImportVugRecord(const TVugFile& vug)
{
    TScan::ImportVugRecord(vug);
    FDegreesOfFreedom = vug.DataFlag;
    FChiSquare = vug.AcqTime;
}

std::unique_ptr<TMeasurement> TFitAutoCorrScan::NewInstance() const
{
    return std::make_unique<TFitAutoCorrScan>("", 0, "");
}

// --- TFitResidualsScan -------------------------------------------------------

TFitResidualsScan::TFitResidualsScan(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TFitScan(name, typeCode, typeName)
{
}

void TFitResidualsScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TFitResidualsScan*>(&dest))
        d->FStatistics = FStatistics;
    TFitScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TFitResidualsScan::NewInstance() const
{
    return std::make_unique<TFitResidualsScan>("", 0, "");
}

int32_t TFitResidualsScan::HeaderSize() const
{
    return TFitScan::HeaderSize() + 24;
}

void TFitResidualsScan::WriteToFile(vexa::NativeWriter& file)
{
    FHeaderSize = HeaderSize();
    TFitScan::WriteToFile(file);
    file.writeInt32(FResidualsVersion);
    for (float v : FStatistics)
        file.writeFloat(v);
    WriteData(file);
}

void TFitResidualsScan::ReadFromFile(vexa::NativeReader& file)
{
    TFitScan::ReadFromFile(file);
    FResidualsVersion = file.readInt32();
    for (float& v : FStatistics)
        v = file.readFloat();
    ReadFitData(file);
}

void TFitResidualsScan::ImportVugRecord(const TVugFile& vug)
{
    TFitScan::ImportVugRecord(vug);
    // The statistics are packed floats: index 4 is read at byte 16 and ends the 20 bytes.
    for (size_t i = 0; i < FStatistics.size(); ++i)
        FStatistics[i] = vug.extFloat(static_cast<int>(4 * i));
}

// --- TFitExponentialScan -----------------------------------------------------

TFitExponentialScan::TFitExponentialScan(const std::string& name, int32_t typeCode,
                                         const std::string& typeName)
    : TFitScan(name, typeCode, typeName)
{
}

void TFitExponentialScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TFitExponentialScan*>(&dest)) {
        d->Background = Background;
        d->FAmplitudes = FAmplitudes;
        d->FLifetimes = FLifetimes;
        // Going through SetShift clears the target's old shift record when this scan has none.
        d->SetShift(FShiftPresent, FShift);
    }
    TFitScan::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TFitExponentialScan::NewInstance() const
{
    return std::make_unique<TFitExponentialScan>("", 0, "");
}

int32_t TFitExponentialScan::HeaderSize() const
{
    // The closing 18 is version 4, count 4, shift flag 1 and background 9. Two exponentials with a
    // shift give 36 + 9 + 18 = 63 bytes beyond the fit tail.
    return TFitScan::HeaderSize() + 2 * kParameterBytes * GetExponentialCount() +
           (FShiftPresent ? kParameterBytes : 0) + 18;
}

// The two arrays must keep equal lengths: GetExponentialCount looks at the amplitudes only, and
// the writer stores that count for both. Resizing just one through Amplitudes() or Lifetimes()
// would break the record.
void TFitExponentialScan::SetExponentialCount(int32_t n)
{
    const size_t count = static_cast<size_t>(std::max(n, 0));
    FAmplitudes.resize(count);
    FLifetimes.resize(count);
}

void TFitExponentialScan::SetShift(bool present, const TFitParameter& shift)
{
    FShiftPresent = present;
    FShift = present ? shift : TFitParameter{};
}

void TFitExponentialScan::WriteToFile(vexa::NativeWriter& file)
{
    FHeaderSize = HeaderSize();
    TFitScan::WriteToFile(file);
    file.writeInt32(FExpVersion);
    file.writeInt32(GetExponentialCount());
    file.writeByte(FShiftPresent ? 1 : 0);
    writeParameter(file, Background);
    for (const TFitParameter& p : FAmplitudes)
        writeParameter(file, p);
    for (const TFitParameter& p : FLifetimes)
        writeParameter(file, p);
    if (FShiftPresent)
        writeParameter(file, FShift);
    WriteData(file);
}

void TFitExponentialScan::ReadFromFile(vexa::NativeReader& file)
{
    TFitScan::ReadFromFile(file);
    FExpVersion = file.readInt32();
    const int32_t n = file.readInt32();
    const uint8_t shiftPresent = file.readByte();
    // Checked before the arrays are sized, so that a damaged count cannot
    // ask for more memory than the file could fill.
    if (n < 0)
        throw vexa::readBeyondEnd();
    // Counts the background and both arrays, so n = 4 needs 9 records or 81 bytes; a shift is not
    // in the sum. The 64-bit 2 keeps a large n from overflowing.
    file.require((int64_t{2} * n + 1) * kParameterBytes);
    Background = readParameter(file);
    SetExponentialCount(n);
    for (TFitParameter& p : FAmplitudes)
        p = readParameter(file);
    for (TFitParameter& p : FLifetimes)
        p = readParameter(file);
    // Any byte other than 1 announces no shift record.
    SetShift(shiftPresent == 1, shiftPresent == 1 ? readParameter(file) : TFitParameter{});
    ReadFitData(file);
}

void TFitExponentialScan::AddInfoRows(std::vector<std::string>& names,
                                      std::vector<std::string>& values) const
{
    double scaledStep = 0;
    std::string unit;
    // Lifetimes are held in channels, so each is multiplied by the step in the chosen unit: 50
    // channels at a scaled step of 0.5 show as 25.00.
    ScaleNsToUnit(FStep, scaledStep, unit);
    for (size_t i = 0; i < FLifetimes.size(); ++i) {
        names.push_back("t" + std::to_string(i + 1) + "  ");
        values.push_back(
            vexa::Format("%.2f", static_cast<double>(FLifetimes[i].Value) * scaledStep) + unit);
    }
    names.emplace_back("c2  ");
    values.push_back(vexa::Format("%.3f", static_cast<double>(FChiSquare)));
}

void TFitExponentialScan::ImportVugRecord(const TVugFile& vug)
{
    TFitScan::ImportVugRecord(vug);
    // The table has ten slots: background, four amplitude and lifetime
    // pairs, the shift. A larger count would ask for slots that are not
    // there.
    SetExponentialCount(std::clamp<int32_t>(vug.FileType, 0, MaxExponentials));
    VugFitParameter(vug, 0, Background);
    // Amplitudes sit in the odd slots and lifetimes in the even ones: the first pair uses 1 and 2,
    // the fourth 7 and 8, which leaves 9 for the shift.
    for (size_t i = 0; i < FAmplitudes.size(); ++i) {
        VugFitParameter(vug, static_cast<int>(2 * i + 1), FAmplitudes[i]);
        VugFitParameter(vug, static_cast<int>(2 * i + 2), FLifetimes[i]);
    }
    TFitParameter shift;
    VugFitParameter(vug, 9, shift);
    // Only a held shift of exactly 0 counts as absent; a held shift of another value, or a fitted
    // one that came out as 0, is kept.
    const bool present = !(shift.Fixed == 1 && shift.Value == 0);
    SetShift(present, shift);
}

void VugFitParameter(const TVugFile& vug, int slot, TFitParameter& parameter)
{
    // Cleared first, so a slot outside the table leaves an empty parameter rather than old values.
    parameter = TFitParameter{};
    if (slot < 0 || slot > 9)
        return;
    // Values fill bytes 0 to 39 and errors 40 to 79, so slot 9 has its value at 36 and its error
    // at 76.
    parameter.Value = vug.extFloat(4 * slot);
    const float error = vug.extFloat(40 + 4 * slot);
    // The exact comparison works because float32 represents -1 exactly; any other number, negative
    // ones included, is taken as the deviation.
    if (error == -1.0f) {
        parameter.Fixed = 1;
        parameter.StdDev = 0;
    } else {
        parameter.Fixed = 0;
        parameter.StdDev = error;
    }
}
