#pragma once
// TSingleMeas: one named measurement with a point count; the base of the
// scans. Record: the TMeasurement record, then Description NUL, Version
// int32 (100), PointCount int32.

#include "core/TMeasurement.h"

class TMeasContainer;

class TSingleMeas : public TMeasurement {
public:
    TSingleMeas(const std::string& name, int32_t typeCode, const std::string& typeName,
                int32_t plotKind);

    // Copies PointCount and Container (a copy points to the source's
    // container until it is added elsewhere), then the TMeasurement fields.
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    // Reads the TSingleMeas record. The description is taken as stored.
    // A negative point count raises EInOutError.
    void ReadFromFile(vexa::NativeReader& file);
    // A single measurement has no data of its own: its range stays.
    void UpdateYRange() override {}

    // TMeasurement's header size + len(Description) + 9.
    int32_t HeaderSize() const;

    int32_t GetPointCount() const { return FPointCount; }
    // The owning container, or nullptr; not owned.
    TMeasContainer* GetContainer() const { return FContainer; }
    void SetContainer(TMeasContainer* container) { FContainer = container; }

protected:
    int32_t FSingleMeasVersion = 100;
    int32_t FPointCount = 0;
    TMeasContainer* FContainer = nullptr;
};
