#pragma once
// The instrument's device objects, created from the hardware configuration
// when the main window is first shown and freed when it closes. Between the
// two every object exists (not present when its key is missing), so callers
// never meet a missing device; before and after, all are null.
//
// Start-up modes: 0 move every device to its initial position, 1 read the
// present positions, -1 offline (initial positions, no hardware touched). A
// device that fails to initialise turns the mode to -1 for the devices after
// it; an instrument without a detector on its emission arms runs offline.

#include "hardware/TArmDevice.h"
#include "hardware/TBaseLamp.h"
#include "hardware/TBasicDevice.h"
#include "hardware/TPorts.h"
#include "hardware/TRegistryParams.h"
#include "hardware/TTempDetector.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"

#include <array>
#include <memory>
#include <string>

namespace vexa {

struct DeviceSet {
    std::string ProgramFolder;
    std::array<std::unique_ptr<TArmDevice>, 3> Arms; // excitation, emission 1, emission 2
    std::unique_ptr<TRangeDevice> SampleHolder;
    std::unique_ptr<TRangeDevice> Iris;
    std::unique_ptr<TTempDetector> TempSensor;
    std::unique_ptr<TCryostat> Cryostat;
    std::unique_ptr<TusLamp> usLamp;
    std::unique_ptr<TnFLamp> nsLamp;
    std::unique_ptr<TShutteredLamp> XeLamp;
    std::unique_ptr<TPorts> Ports;
    std::unique_ptr<THUXParams> ControllerParams;
    std::unique_ptr<TXrayMicroParams> XrayMicroParams;
    bool TwoEmissionArms = false; // "Geometry": a second emission arm
};

// The global device objects.
DeviceSet& devices();
// Whether the devices exist (between start-up and shut-down).
bool devicesCreated();

// Registers the program folder (RootDir) and keeps it; returns it.
std::string InitRootDir();

// The start-up mode the controller's initialisation gives: 0 when both
// VorbInitialiseController and VorbInitialiseAll answered 0, else -1.
int32_t StartupMode(int32_t initialiseControllerResult, int32_t initialiseAllResult);

// Creates every device object from the registry and initialises it with
// mode, inside the activity bracket "Setting initial positions..." /
// "...set initial positions". When the controller refuses the activity the
// objects are still created, offline (mode -1). Builds the port table last;
// without a detector on either emission arm the mode ends -1. Devices that
// exist already are freed first. A configuration value of the wrong type
// is told and replaced by its default (TRegIniQAZ).
void InitialiseDevices(int32_t& mode);

// The main window's start-up in one call: the mode from the controller's
// two results, the devices; answers the resulting mode.
int32_t CreateDevices(int32_t initialiseControllerResult, int32_t initialiseAllResult);

// Frees every device object (ports first) and clears the flags.
void FreeDevices();

// What the main window asks of the devices (all false / 0 while no devices
// exist).
bool hasSecondEmissionArm();
bool temperatureSensorPresent();
bool cryostatPresent();
// Shut-down: the nanosecond lamp's frequency set to 0 and sent; the
// microsecond lamp switched off. Answer the controller's answer.
int32_t StopNanosecondLamp();
int32_t SwitchOffMicrosecondLamp();

} // namespace vexa
