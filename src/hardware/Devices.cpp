/*
 * Owns the one global set of device objects and controls its lifetime. CreateDevices derives the
 * start mode and hands it by reference through InitialiseDevices to createDevices, where a failure
 * turns it to -1 for what follows. The created flag is raised only after the whole set is built,
 * and the query and shut-down functions test it before they touch a device pointer.
 */
#include "hardware/Devices.h"

#include "hardware/ControllerUse.h"
#include "hardware/HardwareKeys.h"

namespace vexa {

namespace {
DeviceSet g_devices;
bool g_created = false;

HardwareKey rootKey(const std::string& sub)
{
    // An empty sub names the hardware root itself, without a trailing backslash.
    return HardwareKey(std::string(HardwareRootKey) + (sub.empty() ? "" : "\\" + sub));
}

// The sample and lamp keys are created when missing, as the configuration
// tools expect to find them.
HardwareKey createdKey(const std::string& sub)
{
    HardwareKey key = rootKey(sub);
    key.create();
    return key;
}
} // namespace

DeviceSet& devices()
{
    return g_devices;
}

bool devicesCreated()
{
    return g_created;
}

std::string InitRootDir()
{
    // The call changes ProgramFolder in place, so the stored and the returned folder are the same
    // text.
    RegisterRootDir(g_devices.ProgramFolder);
    return g_devices.ProgramFolder;
}

int32_t StartupMode(int32_t initialiseControllerResult, int32_t initialiseAllResult)
{
    return initialiseControllerResult == 0 && initialiseAllResult == 0 ? 0 : -1;
}

namespace {
void createDevices(int32_t& mode)
{
    DeviceSet& d = g_devices;
    {
        // The inner braces end this bracket before the port table is built; an exception also ends
        // it, before the caller's handler frees the devices.
        ControllerActivity activity("Setting initial positions...", "...set initial positions");
        // Another activity holds the controller: the devices are built all
        // the same, but must not touch the hardware.
        if (!activity.entered())
            mode = -1;

        // Loaded ahead of the lamps because the microsecond lamp is given a pointer to these
        // parameters.
        d.ControllerParams = std::make_unique<THUXParams>(HardwareRootKey);
        d.ControllerParams->Load();
        d.XrayMicroParams = std::make_unique<TXrayMicroParams>(XrayMicroKey);
        d.XrayMicroParams->Load();
        for (int arm = ArmExcitation; arm <= ArmEmission2; ++arm) {
            auto& a = d.Arms[static_cast<size_t>(arm)];
            a = std::make_unique<TArmDevice>(TArmDevice::KeysOf(arm));
            a->Initialise(mode);
        }
        d.SampleHolder = std::make_unique<TRangeDevice>(createdKey("Sample\\Holder"));
        d.SampleHolder->Initialise(mode);
        d.TempSensor = std::make_unique<TTempDetector>(createdKey("Sample\\TempSensor"));
        d.Cryostat = std::make_unique<TCryostat>(createdKey("Sample\\Cryostat"));
        d.Cryostat->Initialise(mode);

        // A lamp that the controller failed to set up takes the devices
        // after it offline, as a positioning device does: a controller that
        // has stopped answering would otherwise keep each of them waiting
        // for its reply's time-out.
        auto lampStep = [&mode](int32_t r) {
            if (r != 0)
                mode = -1;
        };
        // The excitation arm stays the owner of the mirrors; the lamps borrow the pointer and get
        // it before their Initialise runs.
        TDualMirrorDevice* exMirrors = d.Arms[ArmExcitation]->Mirrors.get();
        d.usLamp = std::make_unique<TusLamp>(createdKey("Lamps\\us"), d.ControllerParams.get());
        d.usLamp->ExcitationMirrors = exMirrors;
        lampStep(d.usLamp->Initialise(mode));
        d.nsLamp = std::make_unique<TnFLamp>(createdKey("Lamps\\ns"));
        d.nsLamp->ExcitationMirrors = exMirrors;
        lampStep(d.nsLamp->Initialise(mode));
        d.XeLamp = std::make_unique<TShutteredLamp>(createdKey("Lamps\\Xe"));
        d.XeLamp->ExcitationMirrors = exMirrors;
        lampStep(d.XeLamp->Initialise(mode));

        // The empty name opens the hardware root, which is created here if it is missing.
        d.TwoEmissionArms = createdKey("").readBool("Geometry", false);
        d.Iris = std::make_unique<TRangeDevice>(createdKey("Lamps\\Iris"));
        d.Iris->Initialise(mode);
    }
    // The table takes plain pointers to the lamps and emission arms, so these must be built first.
    d.Ports = std::make_unique<TPorts>(d.usLamp.get(), d.nsLamp.get(), d.XeLamp.get(),
                                       d.Arms[ArmEmission1].get(), d.Arms[ArmEmission2].get());
    // This changes only the mode handed back; the devices above have already been initialised with
    // the earlier one.
    if (mode != -1 && !d.Ports->Arm1HasDetector && !d.Ports->Arm2HasDetector)
        mode = -1;
}
} // namespace

void InitialiseDevices(int32_t& mode)
{
    if (g_created)
        FreeDevices();
    try {
        createDevices(mode);
    } catch (...) {
        // A damaged configuration value: no half-built set is left behind.
        FreeDevices();
        throw;
    }
    // Set last, so the queries below still answer false while the set is being built.
    g_created = true;
}

int32_t CreateDevices(int32_t initialiseControllerResult, int32_t initialiseAllResult)
{
    int32_t mode = StartupMode(initialiseControllerResult, initialiseAllResult);
    InitialiseDevices(mode);
    return mode;
}

void FreeDevices()
{
    DeviceSet& d = g_devices;
    // The port table was built from pointers to the lamps and arms, so it goes before them.
    d.Ports.reset();
    for (auto& a : d.Arms)
        a.reset();
    d.SampleHolder.reset();
    d.TempSensor.reset();
    d.Cryostat.reset();
    d.nsLamp.reset();
    d.usLamp.reset();
    d.XeLamp.reset();
    d.Iris.reset();
    // ProgramFolder is not cleared, so the registered folder outlasts a rebuild of the devices.
    d.TwoEmissionArms = false;
    d.ControllerParams.reset();
    d.XrayMicroParams.reset();
    g_created = false;
}

bool hasSecondEmissionArm()
{
    return g_created && g_devices.TwoEmissionArms;
}

bool temperatureSensorPresent()
{
    // The flag must be tested first: before creation the pointer is null.
    return g_created && g_devices.TempSensor->Present;
}

bool cryostatPresent()
{
    return g_created && g_devices.Cryostat->Present;
}

int32_t StopNanosecondLamp()
{
    if (!g_created)
        return 0;
    g_devices.nsLamp->Frequency = 0.0f;
    return g_devices.nsLamp->ApplyFrequency();
}

int32_t SwitchOffMicrosecondLamp()
{
    return g_created ? g_devices.usLamp->SwitchOff() : 0;
}

} // namespace vexa
