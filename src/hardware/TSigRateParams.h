#pragma once
// The stored settings of one sample position (1 to 3) of the sample holder,
// below HKEY_CURRENT_USER: the three arms' settings, the iris setting, the
// lamp and three values the signal-rate monitor keeps unchanged. The
// signal-rate monitor and the lifetime sample set-up share them.
//
// Keys: "\Software\Qorv\Vexa\6.10\SigRate\Sample<n>" with the subkeys
// "Excitation", "Emission1", "Emission2" (each: PolAngle, Wavelength, PolIn,
// SlitGap, DetNumber, DetName). TFLSample keeps three more values below the
// caller's base key + "\Sample<n>". Load creates the keys it reads; a real
// stored with another type or size is replaced by its default, with a
// warning.

#include "core/TArmSettings.h"
#include "platform/TRegIniQAZ.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TSigRateParams {
public:
    static constexpr const char* OwnKey = "\\Software\\Qorv\\Vexa\\6.10\\SigRate";

    // baseKey: the caller's key (opened, created when missing); sample 0..2.
    TSigRateParams(const std::string& baseKey, int sampleIndex);
    virtual ~TSigRateParams() = default;
    TSigRateParams(const TSigRateParams&) = delete;
    TSigRateParams& operator=(const TSigRateParams&) = delete;

    virtual void Load();
    virtual void Save();

    // The sample key: OwnKey + "\Sample" + the sample number.
    std::string SampleKey() const { return OwnKey + std::string("\\Sample") + SampleNumber; }

    std::unique_ptr<TWaveArmSettings> ExSettings;
    std::unique_ptr<TWaveArmSettings> Em1Settings;
    std::unique_ptr<TWaveArmSettings> Em2Settings;
    int32_t ExIncrement = 0;
    int32_t Em1Increment = 0;
    int32_t Em2Increment = 0;
    int32_t IrisSetting = 20;
    int32_t LampIndex = 0;
    int32_t Mode = 0;
    std::string BaseKey;
    std::string SampleNumber; // "1" to "3"

protected:
    std::unique_ptr<TRegIniQAZ> RegIni; // on BaseKey, HKEY_CURRENT_USER

private:
    std::array<std::pair<const char*, TWaveArmSettings*>, 3> arms() const;
};

class TFLSample : public TSigRateParams {
public:
    using TSigRateParams::TSigRateParams;

    // The inherited values, then CurrentSample, InstResponse and Live below
    // the base key + "\Sample<n>".
    void Load() override;
    void Save() override;

    int32_t CurrentSample = 0;
    bool InstResponse = false;
    bool Live = false;

private:
    std::string ownSampleKey() const { return BaseKey + "\\Sample" + SampleNumber; }
};
