#pragma once
// The controller library's run-time state: the values the controller
// protocol starts from and its two serial links. Without a configured
// controller port the exports never change it.

#include "controllerlib/SerialLink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

struct VorbState {
    int32_t ControllerActive = 0;
    int32_t ControllerReady = 0;
    int32_t ControllerInitialised = 0;
    int32_t ControllerBusy = 0;
    int32_t ControllerUse = 15;        // hardware configuration word
    int32_t ControllerInterface = 0;   // 0 serial, otherwise GPIB
    int32_t ControllerGPIBIndex = 0;
    int32_t ControllerDescriptor = 0;
    int32_t CryostatDescriptor = 0;
    int32_t ControllerDebug = 1;
    int32_t uFLampFreq = 0;            // Hz
    int32_t uFLampPeriod = 0;
    float uFLampDelay = 0.1f;          // ms
    std::array<int32_t, 4> MirrorPos{};
    std::array<int32_t, 4> PolAngle{};
    int32_t XeShutterPos = 0;
    int32_t SuShutterPos = 0;
    vorb::COMM ControllerComm;
    vorb::COMM CryostatComm;
    // Letter and device ("M,26") of each command given up on (timed out,
    // aborted) whose reply may still come, oldest first.
    std::vector<std::string> UnansweredCommands;
    bool controllerOpen = false;      // the controller's interface is set up
    bool cryostatOpen = false;
    std::array<int32_t, 57> DeviceCalib{}; // last calibration value read per device
};

// The library's one state object.
VorbState& vorbState();

} // namespace vexa
