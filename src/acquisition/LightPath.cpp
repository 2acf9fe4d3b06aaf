#include "acquisition/LightPath.h"

#include "core/ScanRun.h"
#include "hardware/Devices.h"
#include "hardware/SignalRateRules.h"
#include "hardware/TArmDevice.h"
#include "hardware/TSigRateParams.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"

namespace vexa {

namespace {

// A step the controller failed: where its own report has been shown in
// this operation, that report is the one box.
int refuse(const char* text)
{
    if (!InstrumentFaultScope::faultShown(FaultSource::Controller))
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

std::vector<std::string> DecayLightPathFaults(const TSigRateParams& sample)
{
    std::vector<std::string> faults;
    if (!devicesCreated())
        return faults;
    const DeviceSet& d = devices();
    TBaseLamp* lamp = SampleLamp(sample);
    std::string name;
    if (!lamp) {
        faults.push_back("no lamp excites it");
    } else if (auto* ns = dynamic_cast<TnFLamp*>(lamp)) {
        if (!ns->IsOn()) {
            ns->GetName(name);
            faults.push_back("the " + name + " is off (start rate 0 Hz)");
        }
    } else if (!dynamic_cast<TusLamp*>(lamp)) {
        lamp->GetName(name);
        faults.push_back("the " + name + " gives no pulses to time a decay by");
    }
    const TWaveArmSettings* em[] = {sample.Em1Settings.get(), sample.Em2Settings.get()};
    for (int arm = 1; arm <= 2; ++arm) {
        const bool measured = arm == 1 ? sample.Mode != 1 : sample.Mode != 0 && d.TwoEmissionArms;
        const TArmDevice* a = d.Arms[static_cast<size_t>(arm)].get();
        const TWaveArmSettings* settings = em[arm - 1];
        if (!measured || !a || !settings)
            continue;
        const TMuxDetector* detector =
            settings->DetIndex <= 2 ? a->Detectors[settings->DetIndex].get() : nullptr;
        const std::string arms = arm == 1 ? "Emission 1" : "Emission 2";
        if (!detector || !detector->Present)
            faults.push_back(arms + " has no detector");
        else if (detector->MuxChan < 10 || detector->MuxChan > 19)
            faults.push_back(arms + " detects with the " + detector->Name + ", which the TCSPC card does not read");
    }
    return faults;
}

bool ConfirmDecayLightPaths(const std::vector<std::pair<int, const TSigRateParams*>>& samples)
{
    std::string text;
    for (const auto& [number, sample] : samples)
        for (const std::string& fault : DecayLightPathFaults(*sample))
            text += "Sample " + std::to_string(number) + ": " + fault + "\n";
    if (text.empty())
        return true;
    text = "The light path cannot give a decay:\n" + text + "\nMeasure anyway?";
    return messageBox(QString::fromLatin1(text.c_str()), "Light Path", MsgIcon::Warning, MsgButtons::YesNo,
                      MrNo)
           == MrYes;
}

} // namespace vexa
