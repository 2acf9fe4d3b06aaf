#pragma once
// The two scan kinds of a laser-flash photolysis instrument: the transient
// spectrum of a gated camera TLpSpectralScan (type code 500) and the kinetic
// trace of an oscilloscope TLpTimeScan (5400). The program makes them only
// by reading files and by copying; they carry the instrument's settings as
// property objects (TLpProperties.h).
//
// Record tails (N = PointCount; the statistics byte: 0 Poisson, 1 Gaussian,
// 2 variances kept as a second array):
//   TLpSpectralScan, after the TCorrSpectralScan tail: version int32
//     (written as held), TLpAcqProp, statistics byte, probe-arm
//     TWaveArmSettings, TLpProbeProp, TLpPumpProp, TLpCameraProp; then for
//     type code 500 the data and, with statistics 2, the variances.
//   TLpTimeScan, after the TTimeScan tail (which has no data for this
//     code): version int32 (written as held), TLpAcqProp, probe-arm
//     TWaveArmSettings, TLpProbeProp, TLpPumpProp, TLpScopeProp; then for
//     type code 5400 the data and, with statistics 2, the variances.
// Reading sets the acquisition properties' statistics to the scan's, and the
// y range from the data.

#include "core/TLpProperties.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

class TLpSpectralScan : public TCorrSpectralScan {
public:
    TLpSpectralScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    // The property objects, the statistics and the variances, then the
    // corrected spectral scan's fields.
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    // Variances shorter than the point count with statistics 2 raise
    // vexa::Exception before anything of the data is written.
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TCorrSpectralScan's + 4 + the acquisition record + 1 + the arm,
    // probe, pump and camera records.
    int32_t HeaderSize() const;
    // The variances follow the data point by point.
    void DropLeadingPoints(int32_t index, int32_t count) override;
    void TruncatePoints(int32_t count) override;

    // A laser-flash spectrum is drawn as stored whatever its flags say:
    // values := the data; YMin / YMax from them.
    void ApplyCorrections(vexa::FloatArray& values) override;
    // Leaves its outputs as they are.
    void GetCorrectionInfo(std::array<bool, 3>& stored, std::array<bool, 3>& applied,
                           std::vector<std::string>& names) const override;

    // The camera's gate delay in µs: the sort key and map axis value of
    // laser-flash spectral maps.
    double GetDelay() const { return FCamera.GateDelayUs; }

    TLpAcqProp& Acquisition() { return FAcq; }
    TLpCameraProp& Camera() { return FCamera; }
    TWaveArmSettings& ProbeArm() { return FProbeArm; }
    TLpProbeProp& Probe() { return FProbe; }
    TLpPumpProp& Pump() { return FPump; }
    const TLpAcqProp& Acquisition() const { return FAcq; }
    const TLpCameraProp& Camera() const { return FCamera; }
    const TWaveArmSettings& ProbeArm() const { return FProbeArm; }
    const TLpProbeProp& Probe() const { return FProbe; }
    const TLpPumpProp& Pump() const { return FPump; }
    uint8_t GetStatistics() const { return FStatistics; }
    void SetStatistics(uint8_t statistics) { FStatistics = statistics; }
    // The variances; hold PointCount values with statistics 2.
    vexa::FloatArray& SecondData() { return FSecondData; }
    const vexa::FloatArray& SecondData() const { return FSecondData; }
    int32_t GetLpVersion() const { return FLpVersion; }

protected:
    // The variances (statistics 2) follow the points too.
    void ReversePointArrays() override;

    int32_t FLpVersion = 100;
    TLpAcqProp FAcq;
    TLpCameraProp FCamera;
    TWaveArmSettings FProbeArm;
    TLpProbeProp FProbe;
    TLpPumpProp FPump;
    uint8_t FStatistics = 0;
    vexa::FloatArray FSecondData;
};

class TLpTimeScan : public TTimeScan {
public:
    TLpTimeScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    // The property objects, then the decay's fields (statistics and
    // variances included).
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TTimeScan's + 4 + the acquisition, arm, probe, pump and scope records.
    int32_t HeaderSize() const;

    TLpAcqProp& Acquisition() { return FAcq; }
    TWaveArmSettings& ProbeArm() { return FProbeArm; }
    TLpProbeProp& Probe() { return FProbe; }
    TLpPumpProp& Pump() { return FPump; }
    TLpScopeProp& Scope() { return FScope; }
    const TLpAcqProp& Acquisition() const { return FAcq; }
    const TWaveArmSettings& ProbeArm() const { return FProbeArm; }
    const TLpProbeProp& Probe() const { return FProbe; }
    const TLpPumpProp& Pump() const { return FPump; }
    const TLpScopeProp& Scope() const { return FScope; }
    int32_t GetLpVersion() const { return FLpVersion; }

protected:
    int32_t FLpVersion = 100;
    TLpAcqProp FAcq;
    TWaveArmSettings FProbeArm;
    TLpProbeProp FProbe;
    TLpPumpProp FPump;
    TLpScopeProp FScope;
};
