#pragma once
// The light sources on the excitation arm's ports. Switching a lamp on first
// turns the excitation arm's mirrors to the lamp's port (when the arm is
// given). TShutteredLamp is the steady-state lamp switched by a shutter; when
// it is not fitted it stands for an external source named "Special".
//
// Switching answers the controller's answer (0 success); the on flag follows
// what the hardware did: a step that fails leaves it as it was.

#include "hardware/HardwareKey.h"
#include "hardware/TBasicDevice.h"

#include <cstdint>
#include <memory>
#include <string>

class TDualMirrorDevice;

class TBaseLamp {
public:
    // Present, Port and Name when held (false, 0, "").
    explicit TBaseLamp(const vexa::HardwareKey& key);
    virtual ~TBaseLamp() = default;
    TBaseLamp(const TBaseLamp&) = delete;
    TBaseLamp& operator=(const TBaseLamp&) = delete;

    virtual int32_t SwitchOn() { return 0; }
    virtual int32_t SwitchOff() { return 0; }

    void GetName(std::string& name) const { name = Name; }
    int GetPort() const { return Port; }
    // Turns the excitation arm's mirrors to the lamp's port.
    int32_t SelectPort(TDualMirrorDevice& excitationMirrors) const;
    // The same with its own ExcitationMirrors (0 when it has none).
    int32_t SelectOwnPort() const;
    // SelectOwnPort, sending nothing to a mirror the controller confirmed
    // where the port needs it (TDualMirrorDevice::FacePort).
    int32_t FaceOwnPort() const;

    bool Present = false;
    int32_t Port = 0; // 0 to 2
    std::string Name;
    // The excitation arm's mirrors (not owned; may be null: nothing to turn).
    TDualMirrorDevice* ExcitationMirrors = nullptr;
};

class TControlledLamp : public TBaseLamp {
public:
    using TBaseLamp::TBaseLamp;
    bool On = false;
};

class TShutteredLamp : public TControlledLamp {
public:
    // keyPath: "Lamps\Xe"; the shutter from its "Shutter" subkey. A lamp that
    // is not present is named "Special".
    explicit TShutteredLamp(const vexa::HardwareKey& key);

    int32_t Initialise(int32_t mode) { return Shutter->Initialise(mode); }
    // Mirrors to the lamp's port, then the shutter open (1), unless it is
    // known to be open (TBasicDevice::MoveUnlessAt).
    int32_t SwitchOn() override;
    // The shutter closed (0), unless it is known to be closed.
    int32_t SwitchOff() override;

    std::unique_ptr<TBasicDevice> Shutter;
};
