#include "shell/VexaProgram.h"

#include "core/PlotAxisDefaults.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "plots/TPlotContourOptions.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"

#include <QApplication>

namespace vexa {

MapConversionOptions WindowOptionsForModel::MapConversion() const
{
    MapConversionOptions o;
    if (const TWindowOptions* w = main_ ? main_->WindowOptions() : nullptr) {
        o.appendFileNames = w->ApplyFilenames();
        o.temperatureTolerance = w->TemperatureTolerance();
    }
    return o;
}

bool WindowOptionsForModel::CorrectOldFilesOnOpen() const
{
    const TWindowOptions* w = main_ ? main_->WindowOptions() : nullptr;
    return w ? w->CorrectOnOpen() : true;
}

VexaProgram::VexaProgram()
{
    installPlotWindowFactory(&windowFactory_);
    installPlotAxisDefaults(&axisDefaults_);
    analysisDialogs_.SetDetectorNames(&detectorNames_);
    installAnalysisDialogFactory(&analysisDialogs_);
    installPeakSearch(&peakSearch_);
    installWindowViewFactory(&views_);
    installPropertyDialogFactory(&propertyDialogs_);
    installExportDialogFactory(&exportDialogs_);
    installModelOptions(&modelOptions_);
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
    installExportDialogFactory(nullptr);
    installWindowViewFactory(nullptr);
    installPeakSearch(nullptr);
    installAnalysisDialogFactory(nullptr);
    installPropertyDialogFactory(nullptr);
    installPlotAxisDefaults(nullptr);
    installPlotWindowFactory(nullptr);
    setApplicationHandle(nullptr);
}

TQAZAppForm& VexaProgram::Start(const QStringList& commandLineFiles)
{
    LoadContourOptions(globalContourOptions());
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
