#pragma once
// The signal-rate monitor's settings of one sample position while it is
// open: the three arms, the iris setting and the sample's lamp with its port.
// Their stored form is TSigRateParams.

#include "core/TArmSettings.h"

#include <cstdint>
#include <memory>

class TBaseLamp;
class TSigRateParams;

class TSampleInfo {
public:
    TSampleInfo();

    // Copies the arms, iris setting and lamp index from / into the stored
    // record of the same sample.
    void LoadFrom(const TSigRateParams& params);
    void StoreInto(TSigRateParams& params) const;

    std::unique_ptr<TWaveArmSettings> Em1Settings;
    std::unique_ptr<TWaveArmSettings> Em2Settings;
    std::unique_ptr<TWaveArmSettings> ExSettings;
    int32_t IrisSetting = 0;
    TBaseLamp* Lamp = nullptr; // not owned; none until a lamp is chosen
    int32_t LampIndex = 0;     // the lamp's port, 0 to 2
};
