#include "acquisition/LightPath.h"

#include "core/ScanRun.h"
#include "hardware/Devices.h"
#include "hardware/SignalRateRules.h"
#include "hardware/TArmDevice.h"
#include "hardware/TSigRateParams.h"
#include "platform/UiService.h"

namespace vexa {

namespace {

int refuse(const char* text)
{
    messageBox(text, "Error", MsgIcon::Error);
    return RunHardwareError;
}

} // namespace

TBaseLamp* SampleLamp(const TSigRateParams& sample)
{
    if (!devicesCreated() || !devices().Ports)
        return nullptr;
    const TPorts& ports = *devices().Ports;
    const auto port = SampleLampPort(sample.LampIndex, [&](int32_t p) { return ports.IsLampInstalled(p); });
    return port ? &ports.GetLamp(*port) : nullptr;
}

int SetUpLightPath(const TSigRateParams& sample)
{
    if (!devicesCreated())
        return RunDone;
    DeviceSet& d = devices();
    TBaseLamp* lamp = SampleLamp(sample);
    if (lamp && d.Arms[0] && d.Arms[0]->Mirrors && lamp->SelectPort(*d.Arms[0]->Mirrors) != 0)
        return refuse("Error occurred while changing lamp");
    const TWaveArmSettings* em[] = {sample.Em1Settings.get(), sample.Em2Settings.get()};
    for (int arm = 1; arm <= 2; ++arm) {
        const bool measured = arm == 1 ? sample.Mode != 1 : sample.Mode != 0 && d.TwoEmissionArms;
        TArmDevice* a = d.Arms[static_cast<size_t>(arm)].get();
        const TWaveArmSettings* settings = em[arm - 1];
        if (!measured || !a || !a->Mirrors || !settings || settings->DetIndex > 2)
            continue;
        const TMuxDetector* detector = a->Detectors[settings->DetIndex].get();
        if (detector && detector->SelectPort(*a->Mirrors) != 0)
            return refuse("Error occurred while selecting port");
    }
    // The flash lamp fires only when its operator says so.
    if (lamp && !dynamic_cast<TnFLamp*>(lamp) && lamp->SwitchOn() != 0)
        return refuse("Error occurred while switching lamp on");
    return RunDone;
}

} // namespace vexa
