/*
 * Stores sets of scans whose order forms a second axis, and the multiple-measurement set, as files
 * that read back into the same class. Registrations at start-up tie each type code to its class,
 * and NewContainer gives a copy the class of its source. Header size, reading and writing each
 * call the parent first and then handle the class's own tail, so the three have to change
 * together: a field written but not read, or read in another order, shifts everything after it.
 * The axis values are independent of the scans held, so code that adds or removes rows must also
 * update the axis.
 */
#include "core/TMapContainer.h"

#include "core/CoreExceptions.h"
#include "core/MeasurementClasses.h"
#include "core/FilePath.h"
#include "core/NumberFormat.h"
#include "platform/UiService.h"

#include <cmath>

namespace {
// These constants exist for what their constructors do during static initialisation; nothing reads
// them afterwards. The code has to match the class exactly, because TMeasContainer::LoadFromFile
// creates an object from the stored code and refuses the file if its class is not that of the
// container being read.
const vexa::ContainerClassRegistration<TMapContainer> mapRegistration(1300);
const vexa::ContainerClassRegistration<TTempMapContainer> tempMapRegistration(1400);
const vexa::ContainerClassRegistration<TTRESContainer> tresRegistration(1501);
const vexa::ContainerClassRegistration<TTempTimeContainer> tempTimeRegistration(1502);
const vexa::ContainerClassRegistration<TMultiContainer> multiRegistration(1520);

template <class T>
std::unique_ptr<TMeasContainer> make(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
{
    // T needs a constructor callable with these three arguments. For TMultiContainer the fourth is
    // left at its default, so a new container made this way starts with a y maximum of 1000.
    return std::make_unique<T>(name, typeCode, typeName);
}
} // namespace

TMapContainer::TMapContainer(const std::string& name, int32_t typeCode, const std::string& typeName)
    : TMeasContainer(name, typeCode, typeName)
{
}

std::unique_ptr<TMeasContainer> TMapContainer::NewContainer(const std::string& name,
                                                            int32_t typeCode,
                                                            const std::string& typeName) const
{
    return make<TMapContainer>(name, typeCode, typeName);
}

void TMapContainer::AssignTo(TMeasurement& dest) const
{
    // A destination of another class has no axis to receive, so only the measurement fields are
    // passed on. The cast also succeeds for classes derived from TMapContainer, which therefore
    // take the axis too.
    if (auto* d = dynamic_cast<TMapContainer*>(&dest)) {
        d->FMapStart = FMapStart;
        d->FMapStop = FMapStop;
        d->FMapStep = FMapStep;
        d->FMapTitle = FMapTitle;
        d->FMapUnit = FMapUnit;
    }
    TMeasContainer::AssignTo(dest);
}

int32_t TMapContainer::HeaderSize() const
{
    // The 18 is 4 bytes of version, 12 of three floats and one closing NUL for each text. A title
    // of 11 characters and a unit of 1 thus add 11 + 1 + 18 = 30 bytes.
    return TMeasContainer::HeaderSize() + static_cast<int32_t>(FMapTitle.size() + FMapUnit.size()) +
           18;
}

void TMapContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMeasContainer::ReadHeader(file, scanCount);
    FMapVersion = file.readInt32();
    FMapStart = file.readFloat();
    FMapStop = file.readFloat();
    FMapStep = file.readFloat();
    FMapTitle = file.readNulString();
    FMapUnit = file.readNulString();
    // The contour and 3-D views place row i at start + i x step: rows on an
    // axis that is not a number have nowhere to be drawn. A map without rows
    // needs no axis. A step of 0 is kept: a conversion could write one for
    // rows that stood within its tolerance of each other; the views then
    // draw the rows evenly in their stored order, and the reading tells it.
    auto damaged = [](const char* what, float value) {
        // Only builds the exception; the caller throws it. %g prints a NaN or an infinity as a
        // word, so the message shows what was stored.
        return EInOutError(std::string("Damaged header: the map axis has the ") + what + " " +
                           vexa::Format("%g", double(value)));
    };
    // The whole tail has been consumed before this return, so a derived class can go on reading
    // its own fields at the right place even for an empty map.
    if (scanCount == 0)
        return;
    if (!std::isfinite(FMapStart))
        throw damaged("start", FMapStart);
    if (!std::isfinite(FMapStop))
        throw damaged("stop", FMapStop);
    if (!std::isfinite(FMapStep))
        throw damaged("step", FMapStep);
}

void TMapContainer::ReportLoadWarnings(const std::string& path,
                                       const std::vector<std::pair<std::string, float>>& header) const
{
    TMeasContainer::ReportLoadWarnings(path, header);
    // A single row stands at the start whatever the step is. The scans have been read by now, so
    // ScanCount is the number really held, which can be below the header's count when reading
    // stopped early.
    if (FMapStep != 0 || ScanCount() < 2)
        return;
    vexa::messageBox(QStringLiteral("File ") + vexa::pathToQString(path) +
                         QStringLiteral(" holds a map whose axis does not advance (its step is 0).\n"
                                        "Its rows are shown evenly from ") +
                         QString::fromStdString(vexa::Format("%g", double(FMapStart))) + QStringLiteral(" to ") +
                         QString::fromStdString(vexa::Format("%g", double(FMapStop))) +
                         QStringLiteral(" in the order they were stored."),
                     QStringLiteral("Load measurement"), vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
}

void TMapContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMeasContainer::WriteHeader(file, scanCount);
    file.writeInt32(FMapVersion);
    file.writeFloat(FMapStart);
    file.writeFloat(FMapStop);
    file.writeFloat(FMapStep);
    file.writeNulString(FMapTitle);
    file.writeNulString(FMapUnit);
}

void TMapContainer::GetMapAxis(float& start, float& stop, float& step) const
{
    start = FMapStart;
    stop = FMapStop;
    step = FMapStep;
}

void UpdateMapAxisStop(TMapContainer* container, float x)
{
    if (!container)
        return;
    float start = 0, stop = 0, step = 0;
    container->GetMapAxis(start, stop, step);
    container->SetMapAxis(start, x, step);
}

// The values are stored unchecked, so the caller keeps stop in line with start, step and the
// number of rows. They must be finite once there are rows, or ReadHeader will refuse the saved
// file.
void TMapContainer::SetMapAxis(float start, float stop, float step)
{
    FMapStart = start;
    FMapStop = stop;
    FMapStep = step;
}

void TMapContainer::SetMapAxisTitles(const std::string& title, const std::string& unit)
{
    FMapTitle = title;
    FMapUnit = unit;
}

void TMapContainer::CropMapAxis(int first, int last)
{
    // The old start is kept because the next line overwrites it and the stop is counted from it
    // too. With start 400, step 10 and rows 2 to 5 the axis becomes 420 to 450; counted from the
    // new start, the stop would be 470.
    const float start = FMapStart;
    FMapStart = start + static_cast<float>(first) * FMapStep;
    FMapStop = start + static_cast<float>(last) * FMapStep;
}

// --- TTempMapContainer ---------------------------------------------------------

TTempMapContainer::TTempMapContainer(const std::string& name, int32_t typeCode,
                                     const std::string& typeName)
    : TMapContainer(name, typeCode, typeName)
{
}

std::unique_ptr<TMeasContainer> TTempMapContainer::NewContainer(const std::string& name,
                                                                int32_t typeCode,
                                                                const std::string& typeName) const
{
    return make<TTempMapContainer>(name, typeCode, typeName);
}

void TTempMapContainer::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TTempMapContainer*>(&dest)) {
        d->FTempBand = FTempBand;
        d->FStabilisationS = FStabilisationS;
    }
    TMapContainer::AssignTo(dest);
}

int32_t TTempMapContainer::HeaderSize() const
{
    // Three fields of 4 bytes each: version, band and period.
    return TMapContainer::HeaderSize() + 12;
}

void TTempMapContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMapContainer::ReadHeader(file, scanCount);
    FTempMapVersion = file.readInt32();
    FTempBand = file.readFloat();
    FStabilisationS = file.readInt32();
}

// A band that is not finite does not stop the load, unlike a damaged map axis: it is kept and
// listed here, so that the load warning can tell it.
void TTempMapContainer::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    TMapContainer::NonFiniteFields(out);
    if (!std::isfinite(FTempBand))
        out.emplace_back("temperature band", FTempBand);
}

void TTempMapContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMapContainer::WriteHeader(file, scanCount);
    file.writeInt32(FTempMapVersion);
    file.writeFloat(FTempBand);
    file.writeInt32(FStabilisationS);
}

// The class adds no fields but still needs this override: the inherited one would make a plain
// TMapContainer, whose class no longer matches the type code.
std::unique_ptr<TMeasContainer> TTRESContainer::NewContainer(const std::string& name,
                                                             int32_t typeCode,
                                                             const std::string& typeName) const
{
    return make<TTRESContainer>(name, typeCode, typeName);
}

std::unique_ptr<TMeasContainer> TTempTimeContainer::NewContainer(const std::string& name,
                                                                 int32_t typeCode,
                                                                 const std::string& typeName) const
{
    return make<TTempTimeContainer>(name, typeCode, typeName);
}

// --- TMultiContainer -----------------------------------------------------------

TMultiContainer::TMultiContainer(const std::string& name, int32_t typeCode,
                                 const std::string& typeName, float initialYMax)
    : TMeasContainer(name, typeCode, typeName)
{
    // The base constructor has already set the y range to 0 .. 100; only the upper end is
    // replaced.
    FYMax = initialYMax;
}

std::unique_ptr<TMeasContainer> TMultiContainer::NewContainer(const std::string& name,
                                                              int32_t typeCode,
                                                              const std::string& typeName) const
{
    return make<TMultiContainer>(name, typeCode, typeName);
}

int32_t TMultiContainer::HeaderSize() const
{
    return TMeasContainer::HeaderSize() + 2;
}

void TMultiContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMeasContainer::ReadHeader(file, scanCount);
    // Both bytes must be consumed although nothing here interprets them, because the first scan
    // record follows directly.
    Reserved[0] = file.readByte();
    Reserved[1] = file.readByte();
}

void TMultiContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMeasContainer::WriteHeader(file, scanCount);
    file.writeByte(Reserved[0]);
    file.writeByte(Reserved[1]);
}
