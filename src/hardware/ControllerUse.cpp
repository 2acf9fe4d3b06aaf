/*
 * Guards the shared controller and records the program folder. The two scope classes undo in their
 * destructors only what their constructors achieved, so an early return still releases the
 * controller.
 */
#include "hardware/ControllerUse.h"

#include "hardware/ControllerLibrary.h"
#include "platform/DynamicLibrary.h"
#include "hardware/HardwareKeys.h"
#include "platform/Registry.h"
#include "platform/UiService.h"

namespace vexa {

bool ControllerBusy(const char* tag)
{
    return controller().VorbMonitorBusy(tag) != 0;
}

ControllerActivity::ControllerActivity(std::string enterText, std::string exitText)
    : exitText_(std::move(exitText))
{
    // An answer other than 0 means not entered, and the destructor then sends no exit text.
    entered_ = controller().VorbActive(1, enterText.c_str()) == 0;
}

ControllerActivity::~ControllerActivity()
{
    if (entered_)
        controller().VorbActive(0, exitText_.c_str());
}

ControllerTransaction::ControllerTransaction(std::string tag) : tag_(std::move(tag))
{
    // A busy controller leaves started_ unset, so the destructor does not clear a tag this object
    // never set.
    if (ControllerBusy(tag_.c_str()))
        return;
    controller().VorbSetBusy(tag_.c_str());
    started_ = true;
}

ControllerTransaction::~ControllerTransaction()
{
    if (started_)
        controller().VorbClearBusy(tag_.c_str());
}

int WaitControllerFree(VorbHwnd hwnd, const char* tag)
{
    // The first success ends the loop; the message appears only after the last attempt fails.
    for (int attempt = 0; attempt < ControllerFreeAttempts; ++attempt) {
        if (controller().VorbWaitUntilFree(hwnd, tag) == 0)
            return 0;
    }
    messageBox(QStringLiteral("Serial port is continuously occupied\nExiting initialisation of scan"),
               QStringLiteral("Error"), MsgIcon::Error);
    return ControllerOccupiedResult;
}

void RegisterRootDir(std::string& folder)
{
    std::string dir = executableFolder();
    // "/opt/app//" becomes "/opt/app", while a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty()) {
        folder = "./";
        return;
    }
    Registry& reg = Registry::instance();
    // The key is never created here; folder is set whether or not it exists.
    if (reg.keyExists(Hive::LocalMachine, HardwareRootKey))
        reg.writeString(Hive::LocalMachine, HardwareRootKey, "RootDir", dir);
    folder = dir;
}

} // namespace vexa
