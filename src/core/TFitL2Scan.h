#pragma once
// The result curve of a level-2 (global) fit: a fit scan (type code 6200)
// that keeps the fit's model kind and its parameter records as the fit
// dialog showed them (lifetimes in the x unit, the shift in channels).
//
// Record tail (after the TFitScan tail; N = PointCount): version int32
// (written as held, 100 when new), model kind int32 (0 none, 1 micellar),
// parameter count n int32, n parameter records (TFitParameter, 9 bytes
// each), data N float32. Reading sets the y range from the data; a count
// below 0 or one whose records need more bytes than remain raises
// EInOutError before anything is allocated.

#include "core/TFitScan.h"

#include <vector>

class TFitL2Scan : public TFitScan {
public:
    // Model kinds.
    static constexpr int32_t NoModel = 0;
    static constexpr int32_t MicellarModel = 1;

    TFitL2Scan(const std::string& name, int32_t typeCode, const std::string& typeName);

    // The model kind and the parameter records, then the fit scan's fields.
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TFitScan's + 9 n + 12.
    int32_t HeaderSize() const;

    int32_t GetModelKind() const { return FModelKind; }
    void SetModelKind(int32_t kind) { FModelKind = kind; }
    int32_t GetParameterCount() const { return static_cast<int32_t>(FParameters.size()); }
    // n records (new ones empty); a negative n counts as 0.
    void SetParameterCount(int32_t n);
    // A copy of record `index`; an empty record for an index out of range.
    TFitParameter GetParameter(int32_t index) const;
    // Fills record `index`; an index out of range changes nothing.
    void SetParameter(int32_t index, bool fixed, float deviation, float value);

protected:
    int32_t FL2Version = 100;
    int32_t FModelKind = NoModel;
    std::vector<TFitParameter> FParameters;
};
