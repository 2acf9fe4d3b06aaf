#pragma once
// The controller's device numbers (0 to 56) and their display names, used
// in the "Moving" texts and the controller's messages.

#include <string>

namespace vexa {

// The device numbers the program drives itself; the iris, shutters and the
// other devices take the DeviceNum of their registry keys.
enum ControllerDevice : int {
    DevExMono = 1, DevEm1Mono = 2, DevEm2Mono = 3,               // stepper monochromators
    DevExMirror1 = 5, DevEm1Mirror1 = 6, DevEm2Mirror1 = 7,      // first port mirrors
    DevExPolariser = 9, DevEm1Polariser = 10, DevEm2Polariser = 11,
    DevSampleHolder = 14,
    DevExMirror2 = 29, DevEm1Mirror2 = 30, DevEm2Mirror2 = 31,   // second port mirrors
    DevExSlit = 38, DevEm1Slit = 39, DevEm2Slit = 40,
    DevExMicroMono = 48, DevEm1MicroMono = 49, DevEm2MicroMono = 50, // micro-stepper drive A
    DevExMicroMonoB = 51, DevEm1MicroMonoB = 52,                 // micro-stepper drive B
};

inline constexpr int ControllerDeviceCount = 57;

// Display name of a device number (Latin-1, at most 20 characters); a
// number outside 0..56 gives "Device <number>", as the unnamed entries do.
std::string controllerDeviceName(int device);

} // namespace vexa
