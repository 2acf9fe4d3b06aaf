/*
 * Holds the flash lamp's set-up and carries it to the controller. On decides which frequency goes
 * out, so a change of On has effect only once a frequency has been sent. SwitchOn and SwitchOff
 * change it only after the controller has accepted.
 */
#include "hardware/TnFLamp.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/SignalRate.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"

using vexa::controller;

TnFLamp::TnFLamp(const vexa::HardwareKey& key) : TControlledLamp(key)
{
    Frequency = static_cast<float>(key.readFloat("Frequency", Frequency));
    EHT = static_cast<float>(key.readFloat("EHT", EHT));
    Gas = key.readString("Gas", Gas);
    Gap = static_cast<float>(key.readFloat("Gap", Gap));
    MuxChan = key.readInteger("MuxChan", MuxChan);
}

int32_t TnFLamp::Initialise(int32_t mode)
{
    return Present && mode == 0 ? SwitchOff() : 0;
}

int32_t TnFLamp::SetEHT()
{
    return controller().VorbSetnFEHT(vexa::applicationHandle(), EHT);
}

int32_t TnFLamp::ApplyFrequency()
{
    return controller().VorbSetnFFreq(vexa::applicationHandle(), On ? Frequency : 0.0f);
}

int32_t TnFLamp::ReadStatus()
{
    // Expected values serve as starting values for the reads. Pressure is passed in place, while
    // EHTRead and Intensity change only when the lamp read answers 0.
    Pressure = On ? 1.0f : 0.0f;
    int32_t rate = On ? vexa::roundToInt32(Frequency * 1000.0) : 0;
    float eht = EHT;
    float intensity = Intensity / 10.0f;
    int32_t r = controller().VorbReadnFLamp(vexa::applicationHandle(), &eht, &Pressure, &intensity);
    if (r == 0) {
        EHTRead = eht;
        Intensity = intensity * 10.0f;
        r = vexa::ReadSignalRate(vexa::applicationHandle(), rate, MuxChan, 1);
    }
    SignalRate = static_cast<float>(rate * 10.0);
    return r;
}

int32_t TnFLamp::SwitchOn()
{
    if (Frequency == 0.0f)
        return 1;
    // The voltage goes first, so flashing is never requested after a refused EHT.
    if (SetEHT() != 0)
        return 1;
    if (controller().VorbSetnFFreq(vexa::applicationHandle(), Frequency) != 0)
        return 1;
    On = true;
    return 0;
}

int32_t TnFLamp::SwitchOff()
{
    if (controller().VorbSetnFFreq(vexa::applicationHandle(), 0.0f) != 0)
        return 1;
    On = false;
    return 0;
}
