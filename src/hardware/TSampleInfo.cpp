/*
 * Carries one sample position's settings between the open monitor and its stored record, each arm
 * through Assign into an object that already exists.
 */
#include "hardware/TSampleInfo.h"

#include "hardware/TSigRateParams.h"

TSampleInfo::TSampleInfo()
    : Em1Settings(std::make_unique<TWaveArmSettings>()),
      Em2Settings(std::make_unique<TWaveArmSettings>()),
      ExSettings(std::make_unique<TWaveArmSettings>())
{
}

// Lamp is not set here; the caller must match it to the loaded LampIndex.
void TSampleInfo::LoadFrom(const TSigRateParams& params)
{
    ExSettings->Assign(*params.ExSettings);
    Em1Settings->Assign(*params.Em1Settings);
    Em2Settings->Assign(*params.Em2Settings);
    IrisSetting = params.IrisSetting;
    LampIndex = params.LampIndex;
}

void TSampleInfo::StoreInto(TSigRateParams& params) const
{
    params.ExSettings->Assign(*ExSettings);
    params.Em1Settings->Assign(*Em1Settings);
    params.Em2Settings->Assign(*Em2Settings);
    params.IrisSetting = IrisSetting;
    params.LampIndex = LampIndex;
}
