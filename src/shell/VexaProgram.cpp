#include "shell/VexaProgram.h"

#include "core/PlotAxisDefaults.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "hardware/StatusDisplay.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"

#include <QApplication>

namespace vexa {

namespace {

// The window options the model reads while the program runs; their
// defaults while the window-options form does not exist.
void installModelOptions(const MainWindowPointer* main)
{
    if (!main) {
        installMapConversionOptions(nullptr);
        installCorrectOnOpenOption(nullptr);
        return;
    }
    auto options = [main]() -> const TWindowOptions* {
        return *main ? (*main)->WindowOptions() : nullptr;
    };
    installMapConversionOptions([options] {
        MapConversionOptions o;
        if (const TWindowOptions* w = options()) {
            o.appendFileNames = w->ApplyFilenames();
            o.temperatureTolerance = w->TemperatureTolerance();
        }
        return o;
    });
    installCorrectOnOpenOption([options] {
        const TWindowOptions* w = options();
        return w ? w->CorrectOnOpen() : true;
    });
}

} // namespace

VexaProgram::VexaProgram()
{
    installPlotWindowFactory(&windowFactory_);
    installPlotAxisDefaults(&axisDefaults_);
    installModelOptions(&forms_.mainForm);
    installStatusDisplay(&status_);
    installRunInstrument(&runInstrument_);
    installRunWindow(&runWindow_);
}

VexaProgram::~VexaProgram()
{
    Close();
    installRunWindow(nullptr);
    installRunInstrument(nullptr);
    installStatusDisplay(nullptr);
    installModelOptions(nullptr);
    installPlotAxisDefaults(nullptr);
    installPlotWindowFactory(nullptr);
    setApplicationHandle(nullptr);
}

TQAZAppForm& VexaProgram::Start(const QStringList& commandLineFiles)
{
    startProgram(forms_, commandLineFiles, shell_.services());
    return *forms_.mainForm;
}

int VexaProgram::Run(QApplication& app)
{
    QStringList files = QApplication::arguments();
    if (!files.isEmpty())
        files.removeFirst();
    if (Start(files).TerminationRequested())
        return 0;
    const int rc = app.exec();
    Close();
    return rc;
}

void VexaProgram::Close()
{
    forms_.mainForm.reset();
    forms_.windowOptions = nullptr;
}

} // namespace vexa
