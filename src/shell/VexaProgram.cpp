#include "VexaProgram.h"

#include "InstrumentMutex.h"
#include "ShellServices.h"
#include "TQAZAppForm.h"
#include "TWindowOptions.h"

#include <QApplication>

namespace vexa {

ProgramForms startProgram(const QStringList& commandLineFiles)
{
    // Only the process holding the mutex drives the controller; another
    // instance still starts and works offline.
    const bool owner = acquireInstrumentMutex() == MutexState::Owned;
    QApplication::setApplicationName("Vexa");

    ProgramForms forms;
    forms.mainForm = std::make_unique<TQAZAppForm>(owner);
    forms.windowOptions = new TWindowOptions(forms.mainForm.get());
    forms.mainForm->SetWindowOptions(forms.windowOptions);
    if (auto& create = shellServices().createCorrectionFilesForm)
        create(forms.mainForm.get());

    forms.mainForm->showMaximized();
    forms.mainForm->FormShow(commandLineFiles);
    return forms;
}

int runProgram(QApplication& app)
{
    QStringList files = QApplication::arguments();
    if (!files.isEmpty())
        files.removeFirst();
    ProgramForms forms = startProgram(files);
    if (forms.mainForm->TerminationRequested())
        return 0;
    const int rc = app.exec();
    forms.mainForm.reset();
    return rc;
}

} // namespace vexa
