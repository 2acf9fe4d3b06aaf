#pragma once
// Devices that the controller moves. TBasicDevice is a device with a
// controller number, a position in controller steps and an initial position
// (port mirrors, shutters). TRangeDevice adds a range and a resolution in
// position units per controller step, and shows its position in the main
// window's readout; plain TRangeDevice objects are the sample holder and the
// iris.
//
// Start-up modes (Initialise): 0 move to the initial position, 1 read the
// present position, -1 offline (take the initial position, touch no
// hardware). A device that is not present answers 0 to every command and
// sends nothing. Controller answers are passed on unchanged (0 success).
// Positions cross to the controller as steps rounded to the nearest
// integer, halves to even; a step count beyond 32 bits raises EOverflow.
//
// What the program holds of a device's state (its position; a polariser's
// place in or out of the beam) is only what the controller confirmed. A
// command given up on (no answer in time, a garbled answer, a wait the
// operator ended) may have been carried out or not: the device's state is
// unknown from then on, until a command that sets or reads it succeeds. So
// a command that is skipped where the device already stands as wanted
// (MoveUnlessAt) is sent again after any failure, whatever was believed.
// Every controller command of a device, in each derived class too, passes
// its answer through Answered.

#include "hardware/HardwareKey.h"

#include <cstdint>
#include <string>

class TBasicDevice {
public:
    // All fields zero, no registry.
    TBasicDevice() = default;
    // Zero, then the values of key.
    explicit TBasicDevice(const vexa::HardwareKey& key);
    virtual ~TBasicDevice() = default;
    TBasicDevice(const TBasicDevice&) = delete;
    TBasicDevice& operator=(const TBasicDevice&) = delete;

    // Present, DeviceNum, InitialPos: false, 0, 0 unless the key holds them.
    virtual void LoadFromRegistry(const vexa::HardwareKey& key);

    // Mode 0 moves to the initial position, mode 1 reads the position; any
    // other mode, or a device not present, takes the initial position.
    int32_t Initialise(int32_t mode);
    // VorbSetDevice with the position rounded; stores it on success.
    int32_t MoveTo(float position);
    // VorbReadDevice; the position on success.
    int32_t ReadPosition();
    // MoveTo, unless the device is known to stand at position already (0).
    int32_t MoveUnlessAt(float position);
    // The controller confirmed the state held (Position, ...) and no command
    // to the device has failed since.
    bool StateKnown() const { return StateKnown_; }

    float Position = 0.0f;
    int32_t DeviceNum = 0;
    float InitialPos = 0.0f;
    bool Present = false;

protected:
    // The controller's answer to a command to this device, passed on: a
    // failure leaves the device's state unknown.
    int32_t Answered(int32_t answer);
    // Position as the controller confirmed it (a move or a read succeeded).
    void ConfirmPosition(float position);
    // Position taken without the controller (offline, not present).
    void AssumePosition(float position);

private:
    bool StateKnown_ = false;
};

class TRangeDevice : public TBasicDevice {
public:
    TRangeDevice() = default;
    explicit TRangeDevice(const vexa::HardwareKey& key);

    // The basic values, then RangeLo, RangeHi, Resolution (0 unless held).
    // A present device with no resolution cannot convert positions: it is
    // treated as not present, and a message names it.
    void LoadFromRegistry(const vexa::HardwareKey& key) override;

    // As TBasicDevice::Initialise, with the readout; a non-zero answer turns
    // mode to -1 (offline) for the devices initialised after this one.
    virtual int32_t Initialise(int32_t& mode);
    // VorbSetDevice with position / Resolution rounded; on success the
    // position is stored. The readout is updated in either case.
    virtual int32_t MoveTo(float position);
    // VorbReadDevice; on success position := steps x Resolution.
    int32_t ReadPosition();
    virtual void ShowPosition();

    // Into RangeLo .. RangeHi.
    void ClampToRange(float& position) const;
    // 0 when RangeLo <= position <= RangeHi, else -1.
    int32_t CheckRange(float position) const;

    // The readout before a move: a move of 5 units or more greys the readout,
    // shows "Moving ..." and the busy cursor until the next ShowPosition.
    void BeginMove(float target);
    static void GreyLabel(const std::string& label);
    static void ShowLabelText(const std::string& label, const std::string& text);

    bool MovingDisplay = false;
    float RangeLo = 0.0f;
    float RangeHi = 0.0f;
    float Resolution = 0.0f; // position units per step (a slit: steps per unit)

protected:
    // The text of the readout; a slit shows its bandpass.
    virtual std::string ReadoutText() const;
    // Ends the moving display: clears "Moving ...", the busy cursor.
    void EndMoveDisplay();
    // Present with a zero resolution: not present, reported once.
    void RefuseWithoutResolution(const char* what);
};
