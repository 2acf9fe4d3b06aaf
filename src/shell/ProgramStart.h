#pragma once
// The start of the main window: who owns the instrument, the forms that
// live for the whole run, the main window's first show.

#include "platform/InstrumentMutex.h"
#include "shell/ShellServices.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TQAZAppForm;
class TWindowOptions;

namespace vexa {

// The forms of one run, in the order they are created, and the instrument
// lock the run holds (let go after the main window has gone).
struct ProgramForms {
    std::unique_ptr<InstrumentLock> instrumentLock;
    std::unique_ptr<TQAZAppForm> mainForm;
    TWindowOptions* windowOptions = nullptr; // owned by the main window
};

// Entry steps and the main window's first show, without the message loop:
// takes the instrument mutex for the run (a second instance runs without
// hardware),
// titles the application "Vexa", creates the main window on the services,
// the window options and the correction-files form into forms (where the
// services find the main window during its show), shows the main window
// maximised and runs its show. The caller checks
// mainForm->TerminationRequested().
void startProgram(ProgramForms& forms, const std::vector<std::string>& commandLineFiles,
                  const MainWindowServices& services);

} // namespace vexa
