/*
 * Drives the microsecond flash lamp through the controller. Switching on, switching off,
 * initialising and changing the frequency of a burning lamp all go through Program, which sends
 * the latency and then the frequency; frequency 0 is how the lamp is stopped. On decides whether a
 * new frequency is sent at once or waits for the next start.
 */
#include "hardware/TusLamp.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "hardware/TRegistryParams.h"

using vexa::controller;

bool TusLamp::FineFrequencyFor(const std::string& fpgaVersion, const std::string& uprocVersion)
{
    return fpgaVersion >= "V2" && uprocVersion >= "V3";
}

TusLamp::TusLamp(const vexa::HardwareKey& key, const THUXParams* controllerParams)
    : TControlledLamp(key)
{
    // Decided before the frequency is read, because it selects the stored value's name here and
    // the controller call in Program.
    FineFrequency = controllerParams
                    && FineFrequencyFor(controllerParams->FpgaVersion, controllerParams->UprocVersion);
    if (FineFrequency)
        Frequency = static_cast<float>(key.readFloat("FrequencyFine", Frequency));
    else
        Frequency = static_cast<float>(key.readInteger("Frequency", static_cast<int32_t>(Frequency)));
    DelayMs = static_cast<float>(key.readFloat("msDelay", DelayMs));
    Latency = key.readInteger("Latency", Latency);
    Shutter = std::make_unique<TBasicDevice>(key.subKey("Shutter"));
    HasShutter = Shutter->Present && Port == 1;
}

int32_t TusLamp::Initialise(int32_t mode)
{
    if (!Present || mode != 0)
        return 0;
    const int32_t r = Program(0.0f, DelayMs);
    if (r == 0 && HasShutter)
        return Shutter->Initialise(mode);
    return r;
}

int32_t TusLamp::Program(float frequency, float delayMs)
{
    const VorbHwnd h = vexa::applicationHandle();
    vexa::ControllerLibrary& c = controller();
    // Nothing is sent while another part of the program holds the
    // controller: that would interleave with its transaction.
    if (const int32_t busy = c.VorbWaitUntilFree(h, BusyTag); busy != 0)
        return busy;
    c.VorbSetBusy(BusyTag);
    const int32_t latency = c.VorbSetuFLampLatency(h, Latency);
    // Cleared before the answer is looked at, so that a refusal does not leave the controller
    // locked.
    c.VorbClearBusy(BusyTag);
    if (latency != 0)
        return latency;

    // The lock was given up after the latency, so another part of the program may have taken it
    // since; hence the second wait.
    if (const int32_t busy = c.VorbWaitUntilFree(h, BusyTag); busy != 0)
        return busy;
    c.VorbSetBusy(BusyTag);
    const int32_t r = FineFrequency ? c.VorbSetuFLampFine(h, frequency, delayMs)
                                    : c.VorbSetuFLamp(h, vexa::roundToInt32(frequency), delayMs);
    c.VorbClearBusy(BusyTag);
    return r;
}

int32_t TusLamp::SetFrequency(float frequency)
{
    // Stored before the controller is asked, so a refused value stays in Frequency until the
    // caller puts the old one back.
    Frequency = frequency;
    return On ? Program(frequency, KeepDelay) : 0;
}

int32_t TusLamp::SwitchOn()
{
    // Flashing comes last, once mirrors and shutter are in place; On is set only if each step
    // answered 0.
    int32_t r = SelectOwnPort();
    if (r == 0 && HasShutter)
        r = Shutter->MoveUnlessAt(1);
    if (r == 0)
        r = Program(Frequency, KeepDelay);
    if (r == 0)
        On = true;
    return r;
}

int32_t TusLamp::SwitchOff()
{
    // The flashes stop before the shutter moves; if that is refused, the shutter is not touched
    // and On stays as it was.
    int32_t r = Program(0.0f, KeepDelay);
    if (r != 0)
        return r;
    if (HasShutter)
        r = Shutter->MoveUnlessAt(0);
    if (r == 0)
        On = false;
    return r;
}
