// The main window's hardware windows, each over the program's device
// objects; with no devices (or no such lamp) the command does nothing.

#include "hardware/Devices.h"
#include "hardware/TSignalRate.h"
#include "hardware/TnFLampSetupDlg.h"
#include "hardware/TuFLampSetupDlg.h"
#include "shell/ProgramParts.h"
#include "shell/TQAZAppForm.h"

namespace vexa {

void ProgramShellServices::ShowNsLampSetup(QWidget* owner)
{
    if (!devicesCreated() || !devices().nsLamp)
        return;
    TnFLampSetupDlg dlg(owner, *devices().nsLamp);
    dlg.exec();
}

void ProgramShellServices::ShowSignalRate(QWidget* owner)
{
    if (!devicesCreated())
        return;
    TSignalRate dlg(owner);
    dlg.ImportFromOscilloscope = [this] {
        if (main_)
            main_->ImportFromOscilloscope1Click();
    };
    dlg.exec();
}

void ProgramShellServices::ShowUsLampSetup(QWidget* owner)
{
    if (!devicesCreated() || !devices().usLamp)
        return;
    TuFLampSetupDlg dlg(owner, *devices().usLamp);
    dlg.exec();
}

} // namespace vexa
