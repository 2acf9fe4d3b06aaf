/*
 * Translates between a port number and the positions of one or two mirrors, in both directions.
 * Initialise brings up mirror 1 and then mirror 2 and reads the port back from their positions;
 * SelectPort and FacePort share turnTo and differ only in the move method they pass. turnTo and
 * ReadPort encode the same pairing table, so a change to one must be matched in the other.
 */
#include "hardware/TMirrorDevice.h"

#include "hardware/StepRounding.h"

// ---- TMirrorDevice

TMirrorDevice::TMirrorDevice(const std::string& keyPath)
    : Params(std::make_unique<TMirrorParams>(keyPath))
{
}

void TMirrorDevice::LoadParams()
{
    Params->Load();
    Present = Params->Present;
    DeviceNum = Params->DeviceNum;
    InitialPos = static_cast<float>(Params->InitialPos);
    MonoPort = Params->MonoPort;
}

int32_t TMirrorDevice::Initialise(int32_t& mode)
{
    // The record is reloaded first so that the base initialisation works with the current Present,
    // DeviceNum and InitialPos.
    LoadParams();
    const int32_t r = TBasicDevice::Initialise(mode);
    if (r != 0)
        mode = -1;
    return r;
}

// ---- TDualMirrorDevice

TDualMirrorDevice::TDualMirrorDevice(const std::string& monoKeyPath)
    : Mirror2(std::make_unique<TMirrorDevice>(monoKeyPath + "\\Mirror2")),
      Mirror1(std::make_unique<TMirrorDevice>(monoKeyPath + "\\Mirror1")),
      MonoKeyPath(monoKeyPath)
{
}

void TDualMirrorDevice::LoadParams()
{
    Mirror1->LoadParams();
    Mirror2->LoadParams();
}

int32_t TDualMirrorDevice::Initialise(int32_t& mode)
{
    int32_t r = Mirror1->Initialise(mode);
    // Both mirrors get the same mode variable, so a change made by mirror 1 is what mirror 2
    // starts from.
    if (r == 0 && MonoType != SingleMirrorType)
        r = Mirror2->Initialise(mode);
    if (r == 0 && mode != -1)
        ReadPort();
    return r;
}

int32_t TDualMirrorDevice::SelectPort(int port)
{
    return turnTo(port, &TBasicDevice::MoveTo);
}

int32_t TDualMirrorDevice::FacePort(int port)
{
    return turnTo(port, &TBasicDevice::MoveUnlessAt);
}

int32_t TDualMirrorDevice::turnTo(int port, int32_t (TBasicDevice::*move)(float))
{
    if (port < 0 || port > 2)
        return 0;
    int32_t r = 0;
    if (twoMirrorMode()) {
        // Mirror 2 at 1 passes the light of its paired port, at 0 it gives port 2. With pairing 0,
        // port 0 needs mirrors 1 and 2 at (0, 1), port 2 needs (0, 0), and port 1 needs only
        // mirror 1 at 1, so mirror 2 stays where it is.
        const int32_t pairing = Mirror2->MonoPort;
        switch (port) {
        case 0:
            r = ((*Mirror1).*move)(0);
            if (r == 0 && pairing == 0)
                r = ((*Mirror2).*move)(1);
            break;
        case 1:
            r = ((*Mirror1).*move)(1);
            if (r == 0 && pairing == 1)
                r = ((*Mirror2).*move)(1);
            break;
        default:
            r = ((*Mirror1).*move)(static_cast<float>(pairing));
            if (r == 0)
                r = ((*Mirror2).*move)(0);
            break;
        }
    } else {
        r = ((*Mirror1).*move)(static_cast<float>(port));
    }
    // After a failed move CurrentPort keeps its former value.
    if (r == 0)
        CurrentPort = static_cast<uint8_t>(port);
    return r;
}

int TDualMirrorDevice::ReadPort()
{
    // A failed read leaves that mirror's last position.
    Mirror1->ReadPosition();
    Mirror2->ReadPosition();
    const int32_t p1 = vexa::roundToInt32(Mirror1->Position);
    int port = 0;
    if (twoMirrorMode()) {
        const int32_t p2 = vexa::roundToInt32(Mirror2->Position);
        // The (0, 0) and (1, 0) cases depend on the pairing. With pairing 0, (0, 0) is port 2 and
        // (1, 0) is port 1; otherwise (0, 0) is port 0 and (1, 0) is port 2. Position pairs
        // outside the table give port 0.
        const bool pairsWithZero = Mirror2->MonoPort == 0;
        if (p1 == 0 && p2 == 1)
            port = 0;
        else if (p1 == 1 && p2 == 1)
            port = 1;
        else if (p1 == 0 && p2 == 0)
            port = pairsWithZero ? 2 : 0;
        else if (p1 == 1 && p2 == 0)
            port = pairsWithZero ? 1 : 2;
    } else {
        port = p1 >= 0 && p1 <= 2 ? p1 : 0;
    }
    CurrentPort = static_cast<uint8_t>(port);
    return port;
}
