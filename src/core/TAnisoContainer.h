#pragma once
// Anisotropy containers: the scans of one polarisation measurement, taken
// with the excitation and emission polarisers vertical-vertical,
// vertical-horizontal, horizontal-vertical and horizontal-horizontal (type
// names containing "VV", "VH", "HV", "HH"), and the G factor and anisotropy
// r computed from them.
//
//   class                parent           code  header tail
//   TAnisoExContainer    TAnisoContainer  1100  version int32, G float32
//   TAnisoEmContainer    TAnisoContainer  1200  none
//   TAnisoTimeContainer  TAnisoContainer  1510  G float32
//
// Spectral sets look only at TExEmSpectralScan members, decay sets only at
// TTimeScan members; the first match in container order is taken. The
// calculations tell the operator why they cannot produce a result
// (captions "Error" and "Data Compatibility Error") and then answer
// nullptr; their results belong to the caller, which adds them to a
// container. Every divisor is checked before it is used: a zero divisor or a
// result that does not fit a float32 is reported as the calculation's
// error, never stored.

#include "core/TMeasContainer.h"

#include <memory>

class TScan;
class TExEmSpectralScan;
class TTimeScan;
class TTimeAnisoScan;

// result := numerator / denominator and true when the denominator is not 0;
// otherwise result := defaultValue and false.
bool DivideOrDefault(float& result, float defaultValue, float denominator, float numerator);

class TAnisoContainer : public TMeasContainer {
public:
    using TMeasContainer::TMeasContainer;

    // The first excitation or emission scan whose type name contains text.
    TExEmSpectralScan* FindPolarisedScan(const std::string& text) const;
    // Equal steps, starts and stops (exact float32 equality); otherwise the
    // operator is told which differs and the answer is false.
    bool CheckCompatible(const TScan& a, const TScan& b) const;
    // r = (G x VV - VH) / (G x VV + 2 x VH) point by point over the corrected
    // "VV" and "VH" spectra (excitation sets): a corrected copy of VV named
    // "<first 4 of VV's description>Aniso", type name "Anisotropy" + VV's
    // type name from its first " E", y title "Anisotropy", polarisers out.
    std::unique_ptr<TScan> CalcAnisotropy(float gFactor);
};

class TAnisoExContainer : public TAnisoContainer {
public:
    TAnisoExContainer(const std::string& name, int32_t typeCode, const std::string& typeName);

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // The G factor, then the measurement fields; not the version.
    void AssignTo(TMeasurement& dest) const override;
    // TMeasContainer's + 8.
    int32_t HeaderSize() const override;
    void ReadHeader(vexa::NativeReader& file, int32_t& scanCount) override;
    void WriteHeader(vexa::NativeWriter& file, int32_t scanCount) override;

    float GetGFactor() const { return FGFactor; }
    void SetGFactor(float g) { FGFactor = g; }

protected:
    int32_t FAnisoVersion = 100;
    float FGFactor = 0;
};

class TAnisoEmContainer : public TAnisoContainer {
public:
    using TAnisoContainer::TAnisoContainer;
    using TAnisoContainer::CalcAnisotropy;

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // G(λ) = HH / HV point by point over the corrected "HV" and "HH"
    // spectra, 0 where HV is 0: a corrected copy of HV named "<first 4 of
    // HV's description>G Factor", type name "Emission Scan G Factor".
    std::unique_ptr<TScan> CalcGFactorCurve();
    // As the one-G anisotropy, with G(λ) taken point by point from the
    // G-factor spectrum's data as they stand.
    std::unique_ptr<TScan> CalcAnisotropy(const TScan* gFactorScan);
};

class TAnisoTimeContainer : public TAnisoContainer {
public:
    using TAnisoContainer::TAnisoContainer;

    std::unique_ptr<TMeasContainer> NewContainer(const std::string& name, int32_t typeCode,
                                                 const std::string& typeName) const override;
    // TMeasContainer's + 4.
    int32_t HeaderSize() const override;
    void ReadHeader(vexa::NativeReader& file, int32_t& scanCount) override;
    void WriteHeader(vexa::NativeWriter& file, int32_t scanCount) override;

    // The first decay whose type name contains text.
    TTimeScan* FindDecay(const std::string& text) const;
    // G = sum(HH) / sum(HV) over the "HV" and "HH" decays, stored and
    // returned; missing or incompatible decays leave the stored G; a zero HV
    // sum stores 1.
    float CalcGFactor();
    // G = HH sum / HV sum; 1 (told) when the HV sum is 0. Stored and returned.
    float SetGFactorFromSums(float hvSum, float hhSum);
    // Stores G, then the anisotropy decay of the raw "VV" and "VH" decays:
    // r = (G v - h) / (G v + 2 h), 1 where the divisor is 0, held within
    // -0.65 .. 1.05, with its variance r^2 ((G^2 v + h) / N^2 + (G^2 v + 4 h)
    // / D^2) (a term with a zero divisor counts 0) as the second array,
    // cropped to the channels from the first to the last with counts in VV
    // or VH (none: told, nullptr). The
    // decay is VV's copy as a TTimeAnisoScan (5100) named "Aniso", type name
    // "Anisotropy Time Scan", y title "Anisotropy", carrying G, the summed
    // acquisition times and the mean temperature when both units agree.
    std::unique_ptr<TTimeAnisoScan> CalcAnisotropy(float gFactor);

    float GetGFactor() const { return FGFactor; }
    void SetGFactor(float g) { FGFactor = g; }

protected:
    float FGFactor = 0;
};
