#pragma once
// Curves made by a decay fit and stored beside the decay: the fitted
// multi-exponential curve with its parameters (TFitExponentialScan, 6100),
// the weighted residuals with their statistics (TFitResidualsScan, 6000) and
// the autocorrelation of the residuals (TFitAutoCorrScan, 6010). TFitScan is
// their base (plot kind 5) and has no type code of its own.
//
// Record tails (after the TScan record; N = PointCount):
//   TFitScan: version int32, degrees of freedom int32, chi-square float32;
//     then, for type code 6010 only, the data N float32.
//   TFitResidualsScan: version int32, Durbin-Watson float32, the four
//     percentages 4 x float32, data N float32.
//   TFitExponentialScan: version int32, n int32, shift present byte,
//     background (TFitParameter), n amplitudes, n lifetimes, the shift when
//     present, data N float32.
// A TFitParameter is 9 bytes: fixed byte, value float32, deviation float32.
// Record versions are written as held (100 from the constructor or as read).

#include "core/TScan.h"

#include <array>

struct TFitParameter {
    uint8_t Fixed = 0; // 1: held during the fit, no error estimate
    float Value = 0;
    float StdDev = 0;
    bool operator==(const TFitParameter&) const = default;
};

// The 9-byte record of a fit parameter in the native file.
void writeParameter(vexa::NativeWriter& file, const TFitParameter& p);
TFitParameter readParameter(vexa::NativeReader& file);

class TFitScan : public TScan {
public:
    TFitScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    // Also the degrees of freedom and the chi-square (not the version).
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    vexa::ScanFamily Family() const override { return vexa::ScanFamily::FitCurve; }
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TScan's + 12.
    int32_t HeaderSize() const;
    // Degrees of freedom from the first header's second word, chi-square
    // from the second header's first float.
    void ImportVugRecord(const TVugFile& vug) override;

    // The fit's degrees of freedom and its reduced chi-square (the 32-bit
    // value as it is).
    void SetParamA(int32_t degreesOfFreedom) { FDegreesOfFreedom = degreesOfFreedom; }
    void SetParamB(float chiSquare) { FChiSquare = chiSquare; }
    int32_t GetParamA() const { return FDegreesOfFreedom; }
    float GetParamB() const { return FChiSquare; }

protected:
    // The data as the leaf classes read them: y range from the values.
    void ReadFitData(vexa::NativeReader& file);

    int32_t FFitVersion = 100;
    int32_t FDegreesOfFreedom = 0;
    float FChiSquare = 0;
};

// The autocorrelation of weighted residuals; written and read as a TFitScan.
class TFitAutoCorrScan : public TFitScan {
public:
    using TFitScan::TFitScan;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    vexa::ScanFamily Family() const override { return vexa::ScanFamily::FitResiduals; }
};

class TFitResidualsScan : public TFitScan {
public:
    // [0] Durbin-Watson, [1]..[3] percent of residuals within 1, 2, 3,
    // [4] percent beyond 3.
    using Statistics = std::array<float, 5>;

    TFitResidualsScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    vexa::ScanFamily Family() const override { return vexa::ScanFamily::FitResiduals; }
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // TFitScan's + 24.
    int32_t HeaderSize() const;
    // Then the five statistics from the extended block's first 20 bytes.
    void ImportVugRecord(const TVugFile& vug) override;

    const Statistics& GetStatistics() const { return FStatistics; }
    void SetStatistics(const Statistics& statistics) { FStatistics = statistics; }

protected:
    int32_t FResidualsVersion = 100;
    Statistics FStatistics{};
};

class TFitExponentialScan : public TFitScan {
public:
    // The most exponentials a fit has (and a legacy record can describe).
    static constexpr int32_t MaxExponentials = 4;

    TFitExponentialScan(const std::string& name, int32_t typeCode, const std::string& typeName);

    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    // A count of exponentials below 0 or one whose parameter records need
    // more bytes than remain raises EInOutError before anything is allocated.
    void ReadFromFile(vexa::NativeReader& file);
    // TFitScan's + 18 n + 9 (with a shift) + 18.
    int32_t HeaderSize() const;
    // Per exponential "t<i>  " with the lifetime in the unit that suits the
    // step ("%.2f" + unit), then "c2  " with the chi-square ("%.3f").
    void AddInfoRows(std::vector<std::string>& names,
                     std::vector<std::string>& values) const override;
    // n from the record's type word (held to 0..4), the parameters from the
    // extended block's table of ten slots.
    void ImportVugRecord(const TVugFile& vug) override;

    // n exponentials: both arrays resized to n records.
    void SetExponentialCount(int32_t n);
    int32_t GetExponentialCount() const { return static_cast<int32_t>(FAmplitudes.size()); }
    TFitParameter Background;
    std::vector<TFitParameter>& Amplitudes() { return FAmplitudes; }
    const std::vector<TFitParameter>& Amplitudes() const { return FAmplitudes; }
    // Lifetimes in channels.
    std::vector<TFitParameter>& Lifetimes() { return FLifetimes; }
    const std::vector<TFitParameter>& Lifetimes() const { return FLifetimes; }
    bool HasShift() const { return FShiftPresent; }
    // Present with its record, or absent (the record is then forgotten).
    void SetShift(bool present, const TFitParameter& shift = {});
    const TFitParameter& GetShift() const { return FShift; }

protected:
    int32_t FExpVersion = 100;
    bool FShiftPresent = false;
    std::vector<TFitParameter> FAmplitudes;
    std::vector<TFitParameter> FLifetimes;
    TFitParameter FShift;
};

// One parameter from a legacy record's table of ten slots (value at byte
// 4k of the extended block, error at 40 + 4k): an error of exactly -1.0
// marks a held parameter (no deviation). Slots outside 0..9 give an empty
// parameter.
void VugFitParameter(const TVugFile& vug, int slot, TFitParameter& parameter);
