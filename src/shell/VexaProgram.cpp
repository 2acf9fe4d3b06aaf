#include "shell/VexaProgram.h"

#include "core/FilePath.h"
#include "core/PlotAxisDefaults.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "platform/Registry.h"
#include "platform/UiService.h"
#include "plots/TPlotContourOptions.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"
#include "shell/VexaApplication.h"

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

namespace {

QString damagedRegistryText(const SetAsideHive& hive)
{
    return QStringLiteral("The registry file\n%1\nis damaged (%2).\n\n"
                          "It has been kept as\n%3\nand Vexa starts with a new, empty one: import "
                          "the installation's 'Vexa.reg' again to restore the configuration.")
        .arg(pathToQString(hive.file), QString::fromLatin1(hive.reason), pathToQString(hive.keptAs));
}

} // namespace

TQAZAppForm& VexaProgram::Start(const std::vector<std::string>& commandLineFiles)
{
    // A damaged hive would fail the first read of whichever part comes
    // first; set it aside here, where the operator can be told.
    for (const SetAsideHive& hive : Registry::openInstanceSettingDamagedAside())
        messageBox(damagedRegistryText(hive), QStringLiteral("Registry Error"), MsgIcon::Error);
    // The contour options create their key below the program's: without a
    // configuration nothing may be written there, so that the main window
    // reports it missing now and at every start until it is installed.
    if (Registry::instance().keyExists(Hive::CurrentUser, kConfigKey))
        LoadContourOptions(globalContourOptions());
    startProgram(forms_, commandLineFiles, shell_.services());
    return *forms_.mainForm;
}

int VexaProgram::Run(QApplication& app)
{
    // The arguments as the operating system gave them: a file name that is
    // not valid UTF-8 has no QString to pass through.
    std::vector<std::string> files;
    if (const auto* vexaApp = dynamic_cast<const VexaApplication*>(&app)) {
        files = vexaApp->CommandLineFiles();
    } else {
        const QStringList arguments = QApplication::arguments();
        for (qsizetype i = 1; i < arguments.size(); ++i)
            files.push_back(pathFromQString(arguments[i]));
    }
    try {
        if (Start(files).TerminationRequested())
            return 0;
    } catch (const ERegistryError& e) {
        // A registry that cannot be opened or set aside: nothing can run
        // without it.
        messageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Registry Error"), MsgIcon::Error);
        Close();
        return 1;
    }
    const int rc = app.exec();
    Close();
    return rc;
}

void VexaProgram::Close()
{
    forms_.mainForm.reset();
    forms_.windowOptions = nullptr;
    forms_.instrumentLock.reset();
}

} // namespace vexa
