#include "shell/ProgramStart.h"

#include "platform/InstrumentMutex.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"

#include <QApplication>
#include <QScreen>

namespace vexa {

void startProgram(ProgramForms& forms, const std::vector<std::string>& commandLineFiles,
                  const MainWindowServices& services)
{
    // Only the process holding the mutex drives the controller; another
    // instance still starts and works offline.
    forms.instrumentLock.reset();
    forms.instrumentLock = std::make_unique<InstrumentLock>();
    const bool owner = forms.instrumentLock->state() == MutexState::Owned;
    QApplication::setApplicationName("Vexa");

    forms.windowOptions = nullptr;
    forms.mainForm = std::make_unique<TQAZAppForm>(owner, services);
    // Without a configuration the show only reports it and ends; the forms
    // below would write their keys into the missing configuration and make
    // the next start believe it was installed.
    if (forms.mainForm->ConfigurationFound()) {
        forms.windowOptions = new TWindowOptions(forms.mainForm.get());
        forms.mainForm->SetWindowOptions(forms.windowOptions);
        services.forms.CreateCorrectionFilesForm(forms.mainForm.get());
    }

    // Also where no window manager maximises it (a bare X server).
    if (QScreen* screen = forms.mainForm->screen())
        forms.mainForm->setGeometry(screen->availableGeometry());
    forms.mainForm->showMaximized();
    forms.mainForm->FormShow(commandLineFiles);
}

} // namespace vexa
