#include "hardware/TBaseLamp.h"

#include "hardware/TMirrorDevice.h"

// ---- TBaseLamp

TBaseLamp::TBaseLamp(const vexa::HardwareKey& key)
    : Present(key.readBool("Present", false)), Port(key.readInteger("Port", 0)),
      Name(key.readString("Name", ""))
{
}

int32_t TBaseLamp::SelectPort(TDualMirrorDevice& excitationMirrors) const
{
    return excitationMirrors.SelectPort(Port);
}

int32_t TBaseLamp::selectOwnPort() const
{
    return ExcitationMirrors ? SelectPort(*ExcitationMirrors) : 0;
}

// ---- TShutteredLamp

TShutteredLamp::TShutteredLamp(const vexa::HardwareKey& key)
    : TControlledLamp(key), Shutter(std::make_unique<TBasicDevice>(key.subKey("Shutter")))
{
    if (!Present)
        Name = "Special";
}

int32_t TShutteredLamp::SwitchOn()
{
    const int32_t r = selectOwnPort();
    if (r != 0 || On)
        return r;
    const int32_t opened = Shutter->MoveTo(1);
    if (opened == 0)
        On = true;
    return opened;
}

int32_t TShutteredLamp::SwitchOff()
{
    if (!On)
        return 0;
    const int32_t r = Shutter->MoveTo(0);
    if (r == 0)
        On = false;
    return r;
}
