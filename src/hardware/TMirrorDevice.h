#pragma once
// The port mirrors of an arm. A TMirrorDevice is a basic device whose
// values come from its TMirrorParams record (reloaded at each
// initialisation); its positions are the controller's own, 0 or 1.
// TDualMirrorDevice steers the arm's light to port 0, 1 or 2 with one or two
// mirrors; mirror 2's MonoPort says which mirror-1 position it pairs with.

#include "hardware/TBasicDevice.h"
#include "hardware/TRegistryParams.h"

#include <memory>

class TMirrorDevice : public TBasicDevice {
public:
    // A device without values; its record on keyPath (created when missing).
    explicit TMirrorDevice(const std::string& keyPath);

    // The record's Load; then Present, DeviceNum, InitialPos and MonoPort.
    void LoadParams();
    // LoadParams, then TBasicDevice::Initialise; a non-zero answer turns
    // mode to -1.
    int32_t Initialise(int32_t& mode);

    std::unique_ptr<TMirrorParams> Params;
    int32_t MonoPort = 0;
};

class TDualMirrorDevice {
public:
    // Monochromator type with a single port mirror.
    static constexpr int SingleMirrorType = 3;

    // monoKeyPath: the arm's Mono key; the mirrors on its "Mirror2" and
    // "Mirror1" subkeys.
    explicit TDualMirrorDevice(const std::string& monoKeyPath);

    void SetMonoType(int type) { MonoType = static_cast<uint8_t>(type); }
    void LoadParams();
    bool HasTwoMirrors() const { return Mirror1->Present && Mirror2->Present; }

    // Mirror 1, then (unless single-mirror type) mirror 2; when both succeed
    // and the mode is not -1, the current port is read. A failure turns mode
    // to -1. Answers the first non-zero controller answer, else 0.
    int32_t Initialise(int32_t& mode);
    // Turns the mirrors to a port (0 to 2; another port moves nothing and
    // succeeds); on success the current port is that port.
    int32_t SelectPort(int port);
    // The same, leaving out each mirror the controller confirmed at the
    // position the port needs (TBasicDevice::MoveUnlessAt): nothing is sent
    // when the mirrors are known to face the port already.
    int32_t FacePort(int port);
    // The port the mirrors' positions give; stored as the current port.
    int ReadPort();

    uint8_t CurrentPort = 0;
    std::unique_ptr<TMirrorDevice> Mirror2;
    std::unique_ptr<TMirrorDevice> Mirror1;
    std::string MonoKeyPath;
    uint8_t MonoType = 0;

private:
    int32_t turnTo(int port, int32_t (TBasicDevice::*move)(float));
    bool twoMirrorMode() const { return HasTwoMirrors() && MonoType != SingleMirrorType; }
};
