/*
 * Default bodies of the shell hooks that do more than return a constant: the root folder, the run
 * scope and the plot-window lookup.
 */
#include "shell/ShellServices.h"

#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "platform/RunScope.h"

#include <QWidget>

namespace vexa {

std::string InstrumentServices::RootFolderStartup()
{
    const std::string folder = executableFolder();
    Registry::instance().writeString(Hive::LocalMachine, kHardwareKey, "RootDir", folder);
    return folder;
}

void ShellForms::RunMeasurement(const std::function<void()>& command)
{
    // Held until the command returns or throws.
    const RunScope scope;
    command();
}

ShellPlotWindow* ShellForms::PlotWindowOf(QWidget* widget)
{
    return dynamic_cast<ShellPlotWindow*>(widget);
}

} // namespace vexa
