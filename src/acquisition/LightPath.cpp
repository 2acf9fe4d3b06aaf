/*
 * Turns the instrument to a sample's light path, and separately inspects a light path without
 * moving anything. SetUpLightPath works in a fixed order, mirrors to the lamp, mirrors to the
 * detectors, polarisers, then the lamp itself, and stops at the first step that fails. The fault
 * functions instead collect what they find, and the Confirm functions join those lines into one
 * question. Set-up and decay check share SampleLamp and the same rule for which arms a sample
 * uses, so they look at the same lamp and arms.
 */
#include "acquisition/LightPath.h"

#include "core/ScanRun.h"
#include "hardware/Devices.h"
#include "hardware/SignalRate.h"
#include "hardware/SignalRateRules.h"
#include "hardware/TBaseLamp.h"
#include "hardware/TDetector.h"
#include "hardware/TArmDevice.h"
#include "hardware/TPolariserDevice.h"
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
    // Answered whether or not a box was shown here, so a failed step can return this call
    // directly.
    return RunHardwareError;
}

// Whether the sample's light passes the arm (0 excitation, 1 and 2 the
// emission arms its mode measures on).
bool passes(const TSigRateParams& sample, const DeviceSet& d, int arm)
{
    if (arm == 0)
        return true;
    // Mode 0 uses arm 1, mode 1 arm 2 and mode 2 both, but arm 2 counts only on an instrument with
    // two emission arms. Mode 2 on a single-arm instrument therefore passes arm 1 alone.
    return arm == 1 ? sample.Mode != 1 : sample.Mode != 0 && d.TwoEmissionArms;
}

} // namespace

TBaseLamp* SampleLamp(const TSigRateParams& sample)
{
    // The devices can exist without their ports, so both are tested before the ports are read.
    if (!devicesCreated() || !devices().Ports)
        return nullptr;
    const TPorts& ports = *devices().Ports;
    // The choice of port is left to SampleLampPort, which asks through the callback which ports
    // have a lamp. No port in the answer means no lamp.
    const auto port = SampleLampPort(sample.LampIndex, [&](int32_t p) { return ports.IsLampInstalled(p); });
    return port ? &ports.GetLamp(*port) : nullptr;
}

int SetUpLightPath(const TSigRateParams& sample, RunPolarisers polarisers)
{
    if (!devicesCreated())
        return RunDone;
    DeviceSet& d = devices();
    TBaseLamp* lamp = SampleLamp(sample);
    // Without a lamp, or without mirrors on the excitation arm, this step is passed over and not
    // reported; DecayLightPathFaults is what tells of a missing lamp.
    if (lamp && d.Arms[0] && d.Arms[0]->Mirrors && lamp->SelectPort(*d.Arms[0]->Mirrors) != 0)
        return refuse("Error occurred while changing lamp");
    // Indexed by arm - 1, as the excitation arm is not among them. Either entry may be null when
    // the sample stores no settings for that arm.
    const TWaveArmSettings* em[] = {sample.Em1Settings.get(), sample.Em2Settings.get()};
    for (int arm = 1; arm <= 2; ++arm) {
        TArmDevice* a = d.Arms[static_cast<size_t>(arm)].get();
        const TWaveArmSettings* settings = em[arm - 1];
        // The detector index is checked before it is used below. An arm that is unused, not fitted
        // or without settings is skipped and does not fail the set-up.
        if (!passes(sample, d, arm) || !a || !a->Mirrors || !settings || settings->DetIndex > 2)
            continue;
        const TMuxDetector* detector = a->Detectors[settings->DetIndex].get();
        if (detector && detector->SelectPort(*a->Mirrors) != 0)
            return refuse("Error occurred while selecting port");
    }
    // Every polariser the light passes on its way to the detectors read is
    // turned to the sample's angle. In or out of the beam is the operator's
    // hand: the run keeps what is known of it, so that a later run that
    // needs a polariser in does not ask for what nobody moved.
    if (polarisers == RunPolarisers::FromSample) {
        // Indexed by the arm itself, unlike em above, because the excitation polariser is turned
        // here too.
        const TWaveArmSettings* arms[] = {sample.ExSettings.get(), em[0], em[1]};
        for (int arm = 0; arm <= 2; ++arm) {
            TArmDevice* a = d.Arms[static_cast<size_t>(arm)].get();
            const TWaveArmSettings* settings = arms[arm];
            if (!passes(sample, d, arm) || !a || !a->Polariser || !settings)
                continue;
            if (a->Polariser->SetPolariser(a->Polariser->InBeam, settings->PolAngle) != 0)
                return refuse("Error occurred while setting polariser");
        }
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
    // Exactly one of the cases applies. A TnFLamp is at fault only while off, a TusLamp adds no
    // line whether on or off, and other lamps are named as giving no pulses.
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
        const TArmDevice* a = d.Arms[static_cast<size_t>(arm)].get();
        const TWaveArmSettings* settings = em[arm - 1];
        // Mirrors are not asked for here, unlike in the set-up: an arm with fixed optics still
        // needs a detector the card can read.
        if (!passes(sample, d, arm) || !a || !settings)
            continue;
        // An index above 2 becomes a null detector and is reported as missing, where
        // SetUpLightPath would pass the arm over silently.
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

namespace {

// The light-path question: what was found, one line each; true when nothing
// was or the operator answered Yes.
bool confirmFaults(const std::string& cannot, const std::string& lines)
{
    // Nothing found means no box at all, so a run with a good light path starts without a
    // question.
    if (lines.empty())
        return true;
    const std::string text = "The light path cannot give " + cannot + ":\n" + lines + "\nMeasure anyway?";
    // Only Yes goes on; any other answer counts as a refusal.
    return messageBox(QString::fromLatin1(text.c_str()), "Light Path", MsgIcon::Warning, MsgButtons::YesNo,
                      MrNo)
           == MrYes;
}

} // namespace

bool ConfirmDecayLightPaths(const std::vector<std::pair<int, const TSigRateParams*>>& samples)
{
    std::string text;
    // One line per fault, so a sample can appear more than once, as in "Sample 2: Emission 1 has
    // no detector". The sample pointers must not be null.
    for (const auto& [number, sample] : samples)
        for (const std::string& fault : DecayLightPathFaults(*sample))
            text += "Sample " + std::to_string(number) + ": " + fault + "\n";
    return confirmFaults("a decay", text);
}

std::vector<std::string> CorrectionLightPathFaults(int arm, const TBaseLamp* lamp,
                                                   const std::string& lampSource, int detector)
{
    std::vector<std::string> faults;
    // An arm outside 0 to 2 gives no faults, and the test keeps the array accesses below in range.
    if (!devicesCreated() || arm < 0 || arm > 2)
        return faults;
    const std::string arms[] = {"Excitation", "Emission 1", "Emission 2"};
    const std::string& name = arms[arm];
    if (arm == 0) {
        if (!lamp)
            faults.push_back("no lamp lights it");
        else if (!lamp->Present)
            faults.push_back("the " + lamp->Name + " is not fitted");
    } else if (lampSource.find_first_not_of(" \t") == std::string::npos) {
        // A source name made up only of spaces and tabs counts as none.
        faults.push_back("no lamp source is named in front of " + name);
    }
    const TArmDevice* a = devices().Arms[static_cast<size_t>(arm)].get();
    // A missing arm or a detector index outside 0 to 2 gives null, reported below as no detector.
    const TMuxDetector* d = a && detector >= 0 && detector <= 2 ? a->Detectors[static_cast<size_t>(detector)].get() : nullptr;
    // At most one detector fault is added. The count-rate gap is looked up only once the detector
    // is known to be fitted, and it counts only for a detector of Kind 0.
    if (!d || !d->Present)
        faults.push_back(name + " has no detector");
    else if (const std::string gap = SignalRateGap(d->MuxChan); d->Kind == 0 && !gap.empty())
        faults.push_back(name + "'s " + d->Name + " cannot be read: " + gap);
    return faults;
}

bool ConfirmCorrectionLightPath(int arm, const TBaseLamp* lamp, const std::string& lampSource, int detector)
{
    std::string text;
    for (const std::string& fault : CorrectionLightPathFaults(arm, lamp, lampSource, detector))
        text += fault + "\n";
    // The word completes the question's first line: "The light path cannot give light:".
    return confirmFaults("light", text);
}

} // namespace vexa
