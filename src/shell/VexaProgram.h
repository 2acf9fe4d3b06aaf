#pragma once
// The life of the process: who owns the instrument, the forms that live for
// the whole run, the main window's first show, the message loop.

#include <QStringList>

#include <memory>

class QApplication;
class TQAZAppForm;
class TWindowOptions;

namespace vexa {

// The forms of one run, in the order they are created.
struct ProgramForms {
    std::unique_ptr<TQAZAppForm> mainForm;
    TWindowOptions* windowOptions = nullptr; // owned by the main window
};

// Entry steps and the main window's first show, without the message loop:
// takes the instrument mutex (a second instance runs without hardware),
// titles the application "Vexa", creates the main window, the window options
// and the correction-files form, shows the main window maximised and runs its
// show. The caller checks mainForm->TerminationRequested().
ProgramForms startProgram(const QStringList& commandLineFiles);

// The whole program: startProgram with the command line's arguments, then
// the message loop unless the start asked to end. Returns the exit code.
int runProgram(QApplication& app);

} // namespace vexa
