#include "plots/PlotWindowCommands.h"

#include "core/FilePath.h"
#include "core/MeasurementFiles.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "platform/Registry.h"
#include "platform/UiService.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "plots/TFormPrint.h"
#include "plots/TPlot2DDlg.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vexa {

namespace {

int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

const char* const kWindowOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions";

} // namespace

TMeasContainer& PlotWindowCommands::container()
{
    return window_.container();
}

Plot2DEngine& PlotWindowCommands::engine()
{
    return window_.engine();
}

bool PlotWindowCommands::windowOption(const char* name)
{
    // The window options' defaults: close the source on split and join,
    // keep it on extract, append the file names.
    const bool fallback = std::string_view(name) != "CloseOnExtract";
    try {
        const auto v = Registry::instance().readValue(Hive::CurrentUser, kWindowOptionsKey, name);
        if (v && v->type == RegType::DWord)
            return v->dword != 0;
    } catch (const ERegistryError&) {
    }
    return fallback;
}

// ---- saving

bool PlotWindowCommands::Save()
{
    if (container().HasFile && !container().GetDescription().empty()) {
        // A write that failed was reported by the container; not saved.
        if (!container().Save())
            return false;
        window_.mainWindow().AddRecentFile(container().GetFileName());
        return true;
    }
    return SaveAs();
}

bool PlotWindowCommands::SaveAs()
{
    const uint8_t view = engine().viewMode;
    FileDialogCall call;
    call.caption = QStringLiteral("Save As");
    call.filter = window_.measurementFilter();
    // The 3-D and text views are saved only as measurements.
    if (view != View3D && view != ViewText)
        call.filter += QStringLiteral(";;Windows MetaFile (*.svg)");
    call.defaultSuffix = container().IsSpectralContainer() ? QStringLiteral("fs")
                                                           : QStringLiteral("fl");
    // The file the measurement came from, as it is spelt; else every
    // description the program holds is offered as a file name: the
    // characters no file name carries are replaced, never the whole name.
    call.fileName = container().OwnFileName();
    if (call.fileName.isEmpty())
        call.fileName = QString::fromLatin1(vexa::fileNameOfDescription(container().ProposedFileName()));
    call.folder = window_.mainWindow().DataFolder();
    const auto name = ui().saveFileName(call);
    if (!name)
        return false;
    const bool picture = name->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (picture && call.filter.contains(QLatin1String("*.svg")))
        return SavePicture(*name);
    // A failed write was reported by the container and changed no name: the
    // data are not saved, whatever was saved before.
    if (!container().SaveAs(pathFromQString(*name)))
        return false;
    window_.SetCaption(container().GetDescription());
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        w->CreateChildWindowItems();
    window_.mainWindow().AddRecentFile(container().GetFileName());
    window_.mainWindow().SetDataFolder(QFileInfo(*name).absolutePath());
    return true;
}

// ---- pictures

QByteArray PlotWindowCommands::Picture(int height, int width)
{
    width = std::clamp(width, 1, 10000);
    height = std::clamp(height, 1, 10000);
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        // The picture names the program as its creator and the measurement
        // kind as its description.
        svg.setTitle(QStringLiteral("Vexa - ") + QString::fromLatin1(window_.caption_));
        svg.setDescription(QString::fromLatin1(container().GetTypeName()));
        QPainter p(&svg);
        WindowView* shown = window_.view();
        if (!shown || !shown->DrawPicture(p, QSize(width, height))) {
            engine().SetTargetCanvas(PlotTarget::Metafile, 0, 0, width, height);
            engine().InvalidateTicks();
            window_.fillInfoBlock();
            engine().DrawPlot(p);
        }
    }
    engine().SetTargetCanvas(PlotTarget::Window, 0, 0, window_.width(), window_.height());
    engine().InvalidateTicks();
    window_.Redraw();
    return bytes;
}

bool PlotWindowCommands::SavePicture(const QString& path, int w, int h)
{
    const QByteArray svg = Picture(h, w);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.commit()) {
        messageBox(QStringLiteral("Cannot write ") + path, QStringLiteral("Metafile"),
                   MsgIcon::Error);
        return false;
    }
    return true;
}

bool PlotWindowCommands::SavePicture(const QString& path)
{
    TFormMetaFileProperties form(&window_);
    form.annotationCheckBox()->setEnabled(!engine().cursorShown);
    if (form.exec() != QDialog::Accepted)
        return false;
    engine().includeAnnotation = form.includeAnnotation();
    return SavePicture(path, form.GetWidth(), form.GetHeight());
}

void PlotWindowCommands::CopyToClipboard()
{
    const uint8_t view = engine().viewMode;
    if (view != ViewPlot2D && view != ViewContour && view != View2F)
        return;
    const QByteArray svg = Picture(window_.height(), window_.width());
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    if (!window_.bufferValid_)
        window_.renderBuffer();
    data->setImageData(window_.buffer_);
    QApplication::clipboard()->setMimeData(data);
}

// ---- printing

void PlotWindowCommands::PrintPlot(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    const int pw = printer.width(), ph = printer.height();
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    if (landscape)
        engine().SetTargetCanvas(PlotTarget::Printer, 0, roundHalfEven(ph / 15.0), pw, ph);
    else
        engine().SetTargetCanvas(PlotTarget::Printer, roundHalfEven(pw / 15.0),
                                 roundHalfEven(ph / 25.0), pw, ph + roundHalfEven(ph / 25.0));
    window_.ClearTitleLines();
    window_.AddTitleLine(window_.caption_);
    window_.AddTitleLine(window_.GetHeaderTitle());
    engine().InvalidateTicks();
    window_.fillInfoBlock();
    engine().logo = window_.mainWindow().Logo();
    engine().DrawPlot(p);
    p.end();
    window_.ClearTitleLines();
    window_.AddTitleLine(window_.GetHeaderTitle());
    engine().SetTargetCanvas(PlotTarget::Window, 0, 0, window_.width(), window_.height());
    engine().InvalidateTicks();
    window_.Redraw();
}

void PlotWindowCommands::Print(QPrinter& printer)
{
    const uint8_t view = engine().viewMode;
    const bool plotView = view == ViewPlot2D || view == View2F;
    bool ok;
    if (plotView) {
        TFormPrint form(&window_, &printer);
        ok = form.exec() == QDialog::Accepted;
        // The settings chosen in the form stay with the window either way.
        form.GetSettings(engine().printOptions);
    } else {
        ok = ui().choosePrinter(printer);
    }
    if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        if ((view == ViewPlot2D || view == ViewContour) && !landscape) {
            if (messageBox(QStringLiteral("The printer's page orientation is set to Portrait,\n"
                                          "do you want to change it to Landscape?"),
                           QStringLiteral("Warning"), MsgIcon::Warning, MsgButtons::YesNo)
                == MrYes)
                printer.setPageOrientation(QPageLayout::Landscape);
        } else if (view == View2F && landscape) {
            if (messageBox(QStringLiteral("The printer's page orientation is set to Landscape,\n"
                                          "do you want to change it to Portrait?"),
                           QStringLiteral("Warning"), MsgIcon::Warning, MsgButtons::YesNo)
                == MrYes)
                printer.setPageOrientation(QPageLayout::Portrait);
        }
        QCoreApplication::processEvents();
        const bool named = preparePrinterForJob(
            printer, QString::fromLatin1(container().GetDescription() + " - Vexa"));
        if (plotView)
            PrintPlot(printer);
        else if (WindowView* shown = window_.view())
            shown->Print(printer);
        if (named)
            printer.setOutputFileName(QString());
        QApplication::restoreOverrideCursor();
    }
    window_.bufferValid_ = false;
    window_.update();
}

// ---- export, extract, split, join, close all

void PlotWindowCommands::Export()
{
    showExportDialog(ExportDialog::AsciiOptions, window_);
}

// A command that closes its source windows (the window options' "Close
// ... on ..." on) closes each as the operator's close does: one unsaved asks
// to be saved first, and stays on Cancel; the command's result holds a copy
// of the data and is not the measurement itself.
void PlotWindowCommands::Extract()
{
    if (showAnalysisDialog(AnalysisDialog::Extract, window_) == MrOk && windowOption("CloseOnExtract"))
        window_.close();
}

void PlotWindowCommands::Split()
{
    TPlot2DDlg::setWindowMenuRebuild(false);
    container().SplitIntoContainers();
    if (windowOption("CloseOnSplit"))
        window_.close();
    TPlot2DDlg::setWindowMenuRebuild(true);
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        w->CreateChildWindowItems();
}

TMeasContainer* PlotWindowCommands::JoinVisible()
{
    const std::vector<TPlot2DDlg*> windows = TPlot2DDlg::openWindows();
    if (windows.size() < 2)
        return nullptr;
    const bool spectral = container().IsSpectralContainer();
    auto joined = std::make_unique<TMeasContainer>("Multi Scans", spectral ? 1000 : 1500,
                                                   "Multiple Scans");
    const bool appendNames = windowOption("ApplyFilenames");
    const bool closeSources = windowOption("CloseOnJoin");
    std::vector<QPointer<TPlot2DDlg>> sources;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        TPlot2DDlg* w = *it;
        const TMeasContainer& source = w->container();
        if (w->isMinimized() || !joined->CanJoinTypeCode(source.GetTypeCode()))
            continue;
        for (int i = 0; i < source.ScanCount(); ++i) {
            std::unique_ptr<TMeasurement> copy = CopyScan(source.GetScan(i));
            if (appendNames && source.ScanCount() > 1)
                copy->SetDescription(copy->GetDescription() + "(" + source.GetDescription() + ")");
            // The scan a run is still measuring into its window (the last)
            // is copied as it stands: less than the run will give.
            if (w->live() && i == source.ScanCount() - 1)
                copy->SetDescription(copy->GetDescription() + " (partial)");
            joined->AddScan(std::move(copy));
        }
        if (closeSources)
            sources.emplace_back(w);
    }
    // The map conversion may take the joined scans; when it gives nothing
    // (or an empty map) the plain container is shown, so no scan is lost.
    std::unique_ptr<TMeasContainer> map = ConvertContainerToMap(*joined);
    TMeasContainer* shown = nullptr;
    if (map && map->ScanCount() > 0) {
        shown = map.get();
        map->CreatePlotWindow();
        map.release();
    } else if (joined->ScanCount() > 0) {
        shown = joined.get();
        joined->CreatePlotWindow();
        joined.release();
    }
    // Closed once the joined window shows: a save question pumps messages,
    // and the operator may close a source meanwhile.
    for (const QPointer<TPlot2DDlg>& w : sources)
        if (w)
            w->close();
    return shown;
}

void PlotWindowCommands::CloseAll()
{
    // Each window once, the last first. A save question lets the program
    // handle its messages: a window may open meanwhile (and clear the
    // close-all mark) or close and be freed. The windows are looked up
    // again after every close, so that one opened meanwhile is closed too
    // and no freed one is touched; the mark is set again for each. A
    // window the operator keeps (Cancel, a save that did not happen) ends
    // Close All: the windows before it stay too. One that a run holds
    // refuses on its own, and the rest still close.
    MainWindowPort& main = window_.mainWindow();
    std::vector<QPointer<TPlot2DDlg>> asked;
    const auto wasAsked = [&asked](const TPlot2DDlg* w) {
        return std::any_of(asked.begin(), asked.end(), [w](const QPointer<TPlot2DDlg>& a) { return a == w; });
    };
    for (;;) {
        const std::vector<TPlot2DDlg*>& open = TPlot2DDlg::openWindows();
        const auto next = std::find_if(open.rbegin(), open.rend(), [&](TPlot2DDlg* w) { return !wasAsked(w); });
        if (next == open.rend())
            return;
        TPlot2DDlg* w = *next;
        asked.emplace_back(w);
        main.SetCloseAll(true);
        w->closeKept_ = false;
        QPointer<TPlot2DDlg> closing = w;
        if (!w->close() && closing && closing->closeKept_)
            return;
    }
}

} // namespace vexa
