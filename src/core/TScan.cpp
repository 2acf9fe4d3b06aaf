#include "core/TScan.h"

#include "core/DataNoise.h"
#include "core/NumberFormat.h"
#include "core/TVugFile.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cmath>

namespace {

// A record whose axis or counts cannot be taken as stored, named by its scan.
EInOutError damagedRecord(const std::string& description, const char* what, float value)
{
    return EInOutError("Damaged record: scan '" + description + "' has the " + what + " " +
                       vexa::Format("%g", double(value)));
}

} // namespace

TScan::TScan(const std::string& name, int32_t typeCode, const std::string& typeName,
             int32_t plotKind)
    : TSingleMeas(name, typeCode, typeName, plotKind)
{
}

void TScan::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TScan*>(&dest)) {
        d->FStep = FStep;
        d->FData.assign(FData.begin(), FData.begin() + static_cast<ptrdiff_t>(pointsInData()));
        d->FData.resize(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    }
    TSingleMeas::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TScan::NewInstance() const
{
    return std::make_unique<TScan>("", 0, "", FPlotKind);
}

void TScan::WriteToFile(vexa::NativeWriter& file)
{
    TSingleMeas::WriteToFile(file);
    file.writeInt32(FScanVersion);
    file.writeFloat(FStep);
}

void TScan::ReadFromFile(vexa::NativeReader& file)
{
    TSingleMeas::ReadFromFile(file);
    FScanVersion = file.readInt32();
    FStep = file.readFloat();
    // Every x of the scan is XMin + i * Step: without a finite start and a
    // finite, non-zero step its points have no axis to show or fit on, nor
    // without a finite end the window that shows them. A scan without
    // points needs none. A negative step (a falling axis, as files saved
    // before every axis was kept rising hold) is read as stored; the
    // container that reads the scan makes it rising.
    if (FPointCount == 0)
        return;
    if (!std::isfinite(FStep) || FStep == 0)
        throw damagedRecord(FDescription, "step", FStep);
    if (!std::isfinite(FXMin))
        throw damagedRecord(FDescription, "start", FXMin);
    if (!std::isfinite(FXMax))
        throw damagedRecord(FDescription, "end", FXMax);
}

int32_t TScan::HeaderSize() const
{
    return TSingleMeas::HeaderSize() + 8;
}

void TScan::WriteData(vexa::NativeWriter& file) const
{
    if (FPointCount < 0 || FData.size() < static_cast<size_t>(FPointCount))
        throw vexa::Exception("Scan '" + FDescription + "' holds fewer data values than its point count");
    file.writeFloats(FData.data(), FPointCount);
}

void TScan::ReadData(vexa::NativeReader& file)
{
    FData = file.readFloats(FPointCount);
}

size_t TScan::pointsInData() const
{
    return std::min(FData.size(), static_cast<size_t>(std::max(FPointCount, 0)));
}

void TScan::ImportVugRecord(const TVugFile& vug)
{
    // The point count follows from start, end and step: without finite ones
    // there is no axis to place the record's values on.
    if (!std::isfinite(vug.DerivedStep) || vug.DerivedStep == 0)
        throw damagedRecord(FDescription, "step", vug.DerivedStep);
    if (!std::isfinite(vug.XStart))
        throw damagedRecord(FDescription, "start", vug.XStart);
    if (!std::isfinite(vug.XEnd))
        throw damagedRecord(FDescription, "end", vug.XEnd);
    SetAxisTitles(vug.XTitle, vug.XUnit, vug.YTitle);
    SetRange(vug.XStart, vug.XEnd, vug.DerivedStep);
    FData.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    const size_t n = std::min(FData.size(), vug.DataBlock.size());
    std::copy_n(vug.DataBlock.begin(), n, FData.begin());
    UpdateYRange();
}

bool TScan::MakeAxisRising()
{
    if (!(FStep < 0))
        return false;
    const int32_t n = std::max(FPointCount, 0);
    // The x the scan gives its last point (the grid rule of UpdatePointCount).
    const float last = n > 0 ? static_cast<float>(FXMin + static_cast<long double>(FStep) * (n - 1)) : FXMin;
    if (!std::isfinite(last))
        throw damagedRecord(FDescription, "end", last);
    ReversePointArrays();
    FPeakMarks.clear();
    FXMax = FXMin;
    FXMin = last;
    FStep = -FStep;
    // Found again from the values in their new order, as reading the saved
    // scan finds it (of equal values, a zero's sign is the first one's).
    UpdateYRange();
    return true;
}

void TScan::ReversePointArrays()
{
    ReverseValues(FData, FPointCount);
    const NoiseFields noise = Noise();
    if (noise.mode && *noise.mode == vexa::kVariancesNoise)
        ReverseValues(*noise.variances, FPointCount);
}

void TScan::ReverseValues(vexa::FloatArray& values, int32_t count)
{
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (values.size() >= n)
        std::reverse(values.begin(), values.begin() + static_cast<ptrdiff_t>(n));
}

int32_t TScan::VugWholeNumber(const TVugFile& vug, int offset, const char* what) const
{
    const float value = vug.extFloat(offset);
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        throw damagedRecord(FDescription, what, value);
    return vexa::roundToInt(value);
}

float TScan::VugFiniteReal(const TVugFile& vug, int offset, const char* what) const
{
    const float value = vug.extFloat(offset);
    if (!std::isfinite(value))
        throw damagedRecord(FDescription, what, value);
    return value;
}

bool TScan::ExportVugRecord(TVugFile& vug) const
{
    auto refuse = [](const char* text) {
        vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Vug Export Error"),
                         vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
        return false;
    };
    if (FPointCount > 4096)
        return refuse("Cannot export Scan with > 4096 data points");
    // The legacy format counts x in channels of one step: without a step
    // there is no channel to write.
    if (FStep == 0)
        return refuse("Cannot export Scan with a zero Step");
    const double channel = static_cast<double>(FXMin) / static_cast<double>(FStep);
    if (!std::isfinite(channel))
        return refuse("Cannot export Scan: its first channel is not a number");
    double first = std::nearbyint(channel);
    double last = first + FPointCount - 1;
    const bool offset = last > 4095;
    // Only a far negative start is left that the 16-bit channel cannot hold
    // (a large positive one is offset to channel 1 below).
    if (!offset && first < -32768)
        return refuse("Cannot export Scan with a first channel below -32768");

    vug.Reserved1 = 0;
    vug.Reserved2 = 0;
    vug.ExtFlag = 0;
    if (offset) {
        vexa::messageBox(QStringLiteral("Hi Channel > 4095...offsetting data"),
                         QStringLiteral("Vug Export"), vexa::MsgIcon::Information,
                         vexa::MsgButtons::Ok);
        last = last - first + 1;
        first = 1;
    }
    vug.FirstChannel = static_cast<int16_t>(first);
    vug.LastChannel = static_cast<int16_t>(last);
    vug.XStep = FStep;
    vug.HeaderBRest.fill(0.0f);
    vug.DataBlock.assign(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
    std::copy_n(FData.begin(), pointsInData(), vug.DataBlock.begin());
    return true;
}
