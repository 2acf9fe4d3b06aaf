#pragma once
// The rules every caller follows with the controller: the activity bracket
// around commands that occupy the hardware for longer, the busy lock around
// single transactions started from timers and buttons, and the program
// folder registered in the hardware configuration. All on the GUI thread;
// the busy lock orders the program's own timers and handlers, which can
// interleave through message pumping. It is not a thread lock.

#include "controllerlib/Vorb.h"

#include <string>

namespace vexa {

// True when another part of the program holds the controller's busy lock
// (VorbMonitorBusy(tag) answered non-zero).
bool ControllerBusy(const char* tag);

// Activity bracket: VorbActive(1, enterText) on construction; when that
// answered 0 the command may run, and VorbActive(0, exitText) follows on
// destruction. Texts such as "Entering EmSetup..." and "...Exited EmSetup".
class ControllerActivity {
public:
    ControllerActivity(std::string enterText, std::string exitText);
    ~ControllerActivity();
    ControllerActivity(const ControllerActivity&) = delete;
    ControllerActivity& operator=(const ControllerActivity&) = delete;

    // The controller accepted the activity; when false the command must not
    // start (another measurement is in progress).
    bool entered() const { return entered_; }

private:
    std::string exitText_;
    bool entered_ = false;
};

// Busy-lock bracket of one transaction: when the lock is free for tag,
// VorbSetBusy(tag) now and VorbClearBusy(tag) on destruction. When another
// part holds it, nothing is sent and started() is false: a button handler
// then records its pending action for its timer to replay, a timer tick is
// skipped.
class ControllerTransaction {
public:
    explicit ControllerTransaction(std::string tag);
    ~ControllerTransaction();
    ControllerTransaction(const ControllerTransaction&) = delete;
    ControllerTransaction& operator=(const ControllerTransaction&) = delete;

    bool started() const { return started_; }

private:
    std::string tag_;
    bool started_ = false;
};

// Acquisition result of a scan initialisation that could not get the
// controller.
inline constexpr int ControllerOccupiedResult = 10;
inline constexpr int ControllerFreeAttempts = 5;

// Waits for the controller before a scan initialises: up to five
// VorbWaitUntilFree(hwnd, tag); 0 as soon as one answers 0. After the fifth
// non-zero answer shows "Serial port is continuously occupied\nExiting
// initialisation of scan" (caption "Error", error icon) and gives 10.
int WaitControllerFree(VorbHwnd hwnd, const char* tag);

// Registers the program folder (without a trailing separator) as the
// string value RootDir of the hardware root key and returns it in folder.
// The key is not created: an installation without hardware configuration
// gets no value. An empty folder gives "./" and writes nothing.
void RegisterRootDir(std::string& folder);

} // namespace vexa
