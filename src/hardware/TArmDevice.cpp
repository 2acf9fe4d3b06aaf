/*
 * Builds one arm's devices from registry paths, starts them and reports the settings they stand
 * at. KeysOf supplies the paths, the constructor creates the devices, and Initialise then passes
 * one shared mode through four of them. GetSettings starts from the mirrors' current port and
 * looks for a detector there. The count methods hold no state: they pick a row of names by arm
 * index and write through the installed status display.
 */
#include "hardware/TArmDevice.h"

#include "hardware/DeviceTexts.h"
#include "hardware/HardwareKeys.h"
#include "hardware/StatusDisplay.h"

namespace {
struct CountReadout {
    const char* panel;
    const char* armPanel;
    const char* label;
};
// Indexed by ArmIndex(), so the rows must stay in arm order; the 0 to 2 tests below match these
// three rows.
constexpr CountReadout CountReadouts[] = {
    {"PanelQcCount", "PanelEx", "ValueQcCount"},
    {"PanelEm1Count", "PanelEm1", "ValueEm1Count"},
    {"PanelEm2Count", "PanelEm2", "ValueEm2Count"},
};
} // namespace

TArmKeys TArmDevice::KeysOf(int arm)
{
    const std::string armKey = vexa::armKeyPath(arm);
    TArmKeys keys;
    keys.Mono = vexa::monoKeyPath(arm);
    keys.Polariser = armKey + "\\Polariser";
    if (arm == vexa::ArmExcitation) {
        const std::string qc = armKey + "\\QC Detector";
        keys.Detectors = {qc, qc + "\\Qc2", qc + "\\Qc3"};
    } else {
        for (size_t i = 0; i < keys.Detectors.size(); ++i)
            keys.Detectors[i] = armKey + "\\Detector" + std::to_string(i + 1);
    }
    // Built from keys.Mono, so it must follow that assignment.
    keys.Slit = keys.Mono + "\\ControlledSlits";
    return keys;
}

TArmDevice::TArmDevice(const TArmKeys& keys)
{
    // The monochromator comes first: the mirror pair takes its type and the slit its grooves.
    Mono = std::make_unique<TMonoDevice>(vexa::HardwareKey(keys.Mono));
    Mirrors = std::make_unique<TDualMirrorDevice>(keys.Mono);
    Mirrors->SetMonoType(Mono->Params->MonoTypeNum);
    Mirrors->LoadParams();
    Polariser = std::make_unique<TPolariserDevice>(vexa::HardwareKey(keys.Polariser));
    for (size_t i = 0; i < Detectors.size(); ++i)
        Detectors[i] = std::make_unique<TMuxDetector>(vexa::HardwareKey(keys.Detectors[i]));
    Slit = std::make_unique<TSlitDevice>(vexa::HardwareKey(keys.Slit));
    Slit->SetGrooves(*Mono);
}

int32_t TArmDevice::Initialise(int32_t& mode)
{
    int32_t first = 0;
    // Setting mode here puts every later device offline, whatever the failed one did to it. If the
    // mirrors answer 5 and the slit 7, the result is 5.
    auto step = [&](int32_t r) {
        if (r != 0) {
            mode = -1;
            if (first == 0)
                first = r;
        }
    };
    step(Mono->Initialise(mode));
    step(Mirrors->Initialise(mode));
    step(Polariser->Initialise(mode));
    step(Slit->Initialise(mode));
    return first;
}

bool TArmDevice::HasDetectorOnPort(int port) const
{
    for (const auto& d : Detectors) {
        if (d->Present && d->Port == port)
            return true;
    }
    return false;
}

int TArmDevice::DetectorOnPort(int port) const
{
    for (size_t i = 0; i < Detectors.size(); ++i) {
        if (Detectors[i]->Present && Detectors[i]->Port == port)
            return static_cast<int>(i);
    }
    return 0;
}

void TArmDevice::GetSettings(TWaveArmSettings& settings) const
{
    const int port = Mirrors->CurrentPort;
    const int index = DetectorOnPort(port);
    settings.DetIndex = static_cast<uint16_t>(index);
    // Index 0 also means "no match", so the port is tested again: an empty port gives DetIndex 0
    // with the name "None".
    settings.DetName = HasDetectorOnPort(port) ? Detectors[static_cast<size_t>(index)]->Name : "None";
    settings.Wavelength = Mono->Position;
    settings.PolIn = Polariser->InBeam ? 1 : 0;
    settings.PolAngle = Polariser->Position;
    settings.Slit = Slit->Bandpass;
}

void TArmDevice::ShowCountPanel() const
{
    const int arm = ArmIndex();
    if (arm < 0 || arm > 2)
        return;
    const CountReadout& c = CountReadouts[arm];
    // The count is reset before the panel appears, so no old value shows; pumping messages at the
    // end lets it be drawn before the caller goes on.
    ShowCount(0, 0.0);
    vexa::StatusDisplay& d = vexa::statusDisplay();
    d.alignPanelLeft(c.panel, c.armPanel);
    d.setPanelVisible(c.panel, true);
    d.processMessages();
}

void TArmDevice::HideCountPanel() const
{
    const int arm = ArmIndex();
    if (arm >= 0 && arm <= 2)
        vexa::statusDisplay().setPanelVisible(CountReadouts[arm].panel, false);
}

void TArmDevice::ShowCount(int decimals, double value) const
{
    const int arm = ArmIndex();
    if (arm >= 0 && arm <= 2)
        vexa::statusDisplay().setText(CountReadouts[arm].label, vexa::countText(decimals, value));
}
