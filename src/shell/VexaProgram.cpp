#include "shell/VexaProgram.h"

#include "platform/InstrumentMutex.h"
#include "shell/ShellServices.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"

#include <QApplication>
#include <QScreen>

namespace vexa {

ProgramForms startProgram(const QStringList& commandLineFiles)
{
    // Only the process holding the mutex drives the controller; another
    // instance still starts and works offline.
    const bool owner = acquireInstrumentMutex() == MutexState::Owned;
    QApplication::setApplicationName("Vexa");

    ProgramForms forms;
    forms.mainForm = std::make_unique<TQAZAppForm>(owner);
    // Without a configuration the show only reports it and ends; the forms
    // below would write their keys into the missing configuration and make
    // the next start believe it was installed.
    if (forms.mainForm->ConfigurationFound()) {
        forms.windowOptions = new TWindowOptions(forms.mainForm.get());
        forms.mainForm->SetWindowOptions(forms.windowOptions);
        if (auto& create = shellServices().createCorrectionFilesForm)
            create(forms.mainForm.get());
    }

    // Also where no window manager maximises it (a bare X server).
    if (QScreen* screen = forms.mainForm->screen())
        forms.mainForm->setGeometry(screen->availableGeometry());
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
