/*
 * Maps two reserved port names, compared without regard to case, to emulators that are created on
 * first request and then kept. Starting and stopping take one mutex, so two threads that open the
 * same name share one instance and get the same terminal path.
 */
#include "controllerlib/emulator/EmulatedPorts.h"

#include "controllerlib/emulator/EmulatedController.h"
#include "controllerlib/emulator/EmulatedCryostat.h"
#include "instrument/World.h"

#include <memory>
#include <mutex>
#include <strings.h>

namespace vexa::vorb {

namespace {

struct Emulators {
    std::mutex mutex;
    std::unique_ptr<EmulatedController> controller;
    std::unique_ptr<EmulatedCryostat> cryostat;
};

Emulators& emulators()
{
    // The world outlives the emulators that attach it.
    vexa::instrument::World::instance();
    static Emulators e;
    return e;
}

bool same(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

} // namespace

bool isEmulatedPortName(const std::string& name)
{
    return same(name, EmulatedControllerPort) || same(name, EmulatedCryostatPort);
}

std::string startEmulatedPort(const std::string& name)
{
    Emulators& e = emulators();
    std::lock_guard lock(e.mutex);
    PtyEndpoint* endpoint = nullptr;
    if (same(name, EmulatedControllerPort)) {
        if (!e.controller)
            e.controller = std::make_unique<EmulatedController>(ControllerSettings::fromRegistry());
        endpoint = e.controller.get();
    } else if (same(name, EmulatedCryostatPort)) {
        if (!e.cryostat)
            e.cryostat = std::make_unique<EmulatedCryostat>();
        endpoint = e.cryostat.get();
    }
    // An unknown name and a pseudo-terminal that could not be set up both give an empty path.
    return endpoint && endpoint->ok() ? endpoint->terminalPath() : std::string();
}

void stopEmulatedPorts()
{
    Emulators& e = emulators();
    std::lock_guard lock(e.mutex);
    // Destroying an emulator joins its serving thread, so a start that waits on the mutex
    // meanwhile builds a new one afterwards.
    e.controller.reset();
    e.cryostat.reset();
}

} // namespace vexa::vorb
