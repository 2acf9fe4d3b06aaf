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

int32_t TBaseLamp::SelectOwnPort() const
{
    return ExcitationMirrors ? SelectPort(*ExcitationMirrors) : 0;
}

int32_t TBaseLamp::FaceOwnPort() const
{
    return ExcitationMirrors ? ExcitationMirrors->FacePort(Port) : 0;
}

// ---- TShutteredLamp

TShutteredLamp::TShutteredLamp(const vexa::HardwareKey& key)
    : TControlledLamp(key), Shutter(std::make_unique<TBasicDevice>(key.subKey("Shutter")))
{
    if (!Present)
        Name = "Special";
}

// The shutter is left alone only where it is known to stand as wanted: a
// switch that failed may have been carried out all the same.
int32_t TShutteredLamp::SwitchOn()
{
    const int32_t r = SelectOwnPort();
    if (r != 0)
        return r;
    const int32_t opened = Shutter->MoveUnlessAt(1);
    if (opened == 0)
        On = true;
    return opened;
}

int32_t TShutteredLamp::SwitchOff()
{
    const int32_t r = Shutter->MoveUnlessAt(0);
    if (r == 0)
        On = false;
    return r;
}
