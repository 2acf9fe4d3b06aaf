/*
 * Copies, stores and reloads a measurement in layers: the copy, write and read methods leave the
 * shared part to TMeasurement and handle the description, version, point count and container link
 * here. The reader takes the fields in the writer's order, so the two must change together.
 */
#include "core/TSingleMeas.h"

TSingleMeas::TSingleMeas(const std::string& name, int32_t typeCode, const std::string& typeName,
                         int32_t plotKind)
    : TMeasurement(name, typeCode, typeName, plotKind)
{
}

void TSingleMeas::AssignTo(TMeasurement& dest) const
{
    if (auto* d = dynamic_cast<TSingleMeas*>(&dest)) {
        d->FPointCount = FPointCount;
        d->FContainer = FContainer;
    }
    TMeasurement::AssignTo(dest);
}

std::unique_ptr<TMeasurement> TSingleMeas::NewInstance() const
{
    return std::make_unique<TSingleMeas>("", 0, "", FPlotKind);
}

void TSingleMeas::WriteToFile(vexa::NativeWriter& file)
{
    TMeasurement::WriteToFile(file);
    WriteNulString(file, FDescription);
    file.writeInt32(FSingleMeasVersion);
    file.writeInt32(FPointCount);
}

void TSingleMeas::ReadFromFile(vexa::NativeReader& file)
{
    TMeasurement::ReadFromFile(file);
    ReadNulString(file, FDescription);
    FSingleMeasVersion = file.readInt32();
    FPointCount = file.readInt32();
    if (FPointCount < 0)
        throw EInOutError("Damaged record: scan '" + FDescription + "' has the point count " +
                          std::to_string(FPointCount));
}

int32_t TSingleMeas::HeaderSize() const
{
    // The 9 bytes are the description's closing NUL (1) and two int32 fields (8), so a 3-character
    // description adds 12.
    return TMeasurement::HeaderSize() + static_cast<int32_t>(FDescription.size()) + 9;
}
