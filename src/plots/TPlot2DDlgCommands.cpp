// The plot window's commands: saving, printing, SVG pictures and the
// clipboard, view switching, cursor, grid and zoom, the commands that open
// other subsystems' dialogs, split, extract and join, and the text grid.
#include "plots/TPlot2DDlg.h"

#include "core/FilePath.h"
#include "core/MeasurementFiles.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "plots/PlotWindowHooks.h"
#include "platform/Registry.h"
#include "widgets/TFloSpEdit.h"
#include "plots/TFormPrint.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "platform/UiService.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

void mainButton(const char* name, int enabled, int down = -1, const QString& hint = {})
{
    if (auto& f = vexa::plotWindowHooks().setMainButton)
        f(name, enabled, down, hint);
}

void updateScaleButtons()
{
    if (auto& f = vexa::plotWindowHooks().updateScaleButtons)
        f();
}

int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// Characters a file name cannot carry.
bool hasInvalidFileNameCharacters(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 32 || std::string_view("\"*/:<>?\\|").find(char(c)) != std::string_view::npos)
            return true;
    return false;
}

constexpr int kMinClientSide = 90;

const char* const kWindowOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions";

} // namespace

bool TPlot2DDlg::windowOption(const char* name) const
{
    // The window options' defaults: close the source on split and join,
    // keep it on extract, append the file names.
    const bool fallback = std::string_view(name) != "CloseOnExtract";
    try {
        const auto v = vexa::Registry::instance().readValue(vexa::Hive::CurrentUser,
                                                            kWindowOptionsKey, name);
        if (v && v->type == vexa::RegType::DWord)
            return v->dword != 0;
    } catch (const vexa::ERegistryError&) {
    }
    return fallback;
}

void TPlot2DDlg::closeAfterCommand()
{
    askToSave_ = false;
    close();
}

// ---- saving

QString TPlot2DDlg::measurementFilter() const
{
    return container_->IsSpectralContainer() ? QStringLiteral("QAZ Spectral Measurement (*.fs *.FS)")
                                             : QStringLiteral("QAZ Lifetime Measurement (*.fl *.FL)");
}

bool TPlot2DDlg::Save()
{
    if (container_->HasFile && !container_->GetDescription().empty()) {
        container_->Save();
        if (auto& f = vexa::plotWindowHooks().addRecentFile; f && container_->Saved)
            f(container_->GetFileName());
        // A write that failed was reported by the container; not saved.
        return container_->Saved;
    }
    return SaveAsDialog();
}

bool TPlot2DDlg::SaveAsDialog()
{
    const uint8_t view = engine_->viewMode;
    vexa::FileDialogCall call;
    call.caption = QStringLiteral("Save As");
    call.filter = measurementFilter();
    // The 3-D and text views are saved only as measurements.
    if (view != vexa::View3D && view != vexa::ViewText)
        call.filter += QStringLiteral(";;Windows MetaFile (*.svg)");
    call.defaultSuffix = container_->IsSpectralContainer() ? QStringLiteral("fs")
                                                           : QStringLiteral("fl");
    std::string proposed = container_->GetDescription();
    if (hasInvalidFileNameCharacters(proposed)) {
        vexa::messageBox(QStringLiteral("Invalid filename characters in Container Description"),
                         QStringLiteral("File  Save As"), vexa::MsgIcon::Information);
        proposed.clear();
    }
    call.fileName = QString::fromLatin1(proposed);
    const auto& hooks = vexa::plotWindowHooks();
    if (hooks.dataFolder)
        call.folder = hooks.dataFolder();
    const auto name = vexa::ui().saveFileName(call);
    if (!name)
        return false;
    const bool picture = name->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    if (picture && call.filter.contains(QLatin1String("*.svg")))
        return SaveMetafile(*name);
    container_->SaveAs(vexa::pathFromQString(*name));
    SetCaption(container_->GetDescription());
    for (TPlot2DDlg* w : openWindows())
        w->CreateChildWindowItems();
    if (container_->Saved) {
        if (hooks.addRecentFile)
            hooks.addRecentFile(container_->GetFileName());
        if (hooks.setDataFolder)
            hooks.setDataFolder(QFileInfo(*name).absolutePath());
    }
    // A failed write was reported by the container; the data are not saved.
    return container_->Saved;
}

// ---- pictures

QByteArray TPlot2DDlg::MakeMetafile(int height, int width)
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
        svg.setTitle(QStringLiteral("Vexa - ") + QString::fromLatin1(caption_));
        svg.setDescription(QString::fromLatin1(container_->GetTypeName()));
        QPainter p(&svg);
        engine_->SetTargetCanvas(vexa::PlotTarget::Metafile, 0, 0, width, height);
        engine_->ticksDirty = true;
        fillInfoBlock();
        engine_->DrawPlot(p);
    }
    engine_->SetTargetCanvas(vexa::PlotTarget::Window, 0, 0, this->width(), this->height());
    engine_->ticksDirty = true;
    Redraw();
    return bytes;
}

bool TPlot2DDlg::SaveMetafile(const QString& path, int w, int h)
{
    const QByteArray svg = MakeMetafile(h, w);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.commit()) {
        vexa::messageBox(QStringLiteral("Cannot write ") + path, QStringLiteral("Metafile"),
                         vexa::MsgIcon::Error);
        return false;
    }
    return true;
}

bool TPlot2DDlg::SaveMetafile(const QString& path)
{
    TFormMetaFileProperties form(this);
    form.annotationCheckBox()->setEnabled(!engine_->cursorShown);
    if (form.exec() != QDialog::Accepted)
        return false;
    engine_->includeAnnotation = form.includeAnnotation();
    return SaveMetafile(path, form.GetWidth(), form.GetHeight());
}

void TPlot2DDlg::EditCopyItemClick()
{
    const uint8_t view = engine_->viewMode;
    if (view != vexa::ViewPlot2D && view != vexa::ViewContour && view != vexa::View2F)
        return;
    const QByteArray svg = MakeMetafile(height(), width());
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    if (!bufferValid_)
        renderBuffer();
    data->setImageData(buffer_);
    QApplication::clipboard()->setMimeData(data);
}

// ---- printing

void TPlot2DDlg::PrintPlot(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    const int pw = printer.width(), ph = printer.height();
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    if (landscape)
        engine_->SetTargetCanvas(vexa::PlotTarget::Printer, 0, roundHalfEven(ph / 15.0), pw, ph);
    else
        engine_->SetTargetCanvas(vexa::PlotTarget::Printer, roundHalfEven(pw / 15.0),
                                 roundHalfEven(ph / 25.0), pw, ph + roundHalfEven(ph / 25.0));
    ClearTitleLines();
    AddTitleLine(caption_);
    AddTitleLine(GetHeaderTitle());
    engine_->ticksDirty = true;
    fillInfoBlock();
    const auto& logo = vexa::plotWindowHooks().mainWindowLogo;
    engine_->logo = logo ? logo() : QImage();
    engine_->DrawPlot(p);
    p.end();
    ClearTitleLines();
    AddTitleLine(GetHeaderTitle());
    engine_->SetTargetCanvas(vexa::PlotTarget::Window, 0, 0, width(), height());
    engine_->ticksDirty = true;
    Redraw();
}

void TPlot2DDlg::Print1Click()
{
    Print1Click(vexa::plotPrinter());
}

void TPlot2DDlg::Print1Click(QPrinter& printer)
{
    const uint8_t view = engine_->viewMode;
    const bool plotView = view == vexa::ViewPlot2D || view == vexa::View2F;
    bool ok;
    if (plotView) {
        TFormPrint form(this, &printer);
        ok = form.exec() == QDialog::Accepted;
        // The settings chosen in the form stay with the window either way.
        form.GetSettings(engine_->printOptions);
    } else {
        ok = vexa::ui().choosePrinter(printer);
    }
    if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        if ((view == vexa::ViewPlot2D || view == vexa::ViewContour) && !landscape) {
            if (vexa::messageBox(QStringLiteral("The printer's page orientation is set to Portrait,\n"
                                                "do you want to change it to Landscape?"),
                                 QStringLiteral("Warning"), vexa::MsgIcon::Warning,
                                 vexa::MsgButtons::YesNo)
                == vexa::MrYes)
                printer.setPageOrientation(QPageLayout::Landscape);
        } else if (view == vexa::View2F && landscape) {
            if (vexa::messageBox(QStringLiteral("The printer's page orientation is set to Landscape,\n"
                                                "do you want to change it to Portrait?"),
                                 QStringLiteral("Warning"), vexa::MsgIcon::Warning,
                                 vexa::MsgButtons::YesNo)
                == vexa::MrYes)
                printer.setPageOrientation(QPageLayout::Portrait);
        }
        QCoreApplication::processEvents();
        const bool named = vexa::preparePrinterForJob(
            printer, QString::fromLatin1(container_->GetDescription() + " - Vexa"));
        if (plotView)
            PrintPlot(printer);
        else
            vexa::runPlotAction("PrintView", *this);
        if (named)
            printer.setOutputFileName(QString());
        QApplication::restoreOverrideCursor();
    }
    bufferValid_ = false;
    update();
}

// ---- tool-bar buttons

void TPlot2DDlg::ToolbarCommand(ToolCommand command, bool checked)
{
    using C = ToolCommand;
    switch (command) {
    case C::Save: Save(); break;
    case C::Print: Print1Click(); break;
    case C::ExportAscii: DataExportClick(); break;
    case C::JoinVisible: ItemJoinVisibleClick(); break;
    case C::Extract: PopUpExtractClick(); break;
    case C::Split: PopUpSplitClick(); break;
    case C::Grid:
        if (checked != item(QStringLiteral("PopUpGrid"))->isChecked())
            PopUpGridClick();
        break;
    case C::Cursor:
        if (checked != item(QStringLiteral("PopUpYCursor"))->isChecked())
            PopUpYCursorClick();
        break;
    case C::Peaks: PeaksCommand(); break;
    case C::ZoomIn: PopUpZoomInClick(); break;
    case C::ZoomOut: PopUpZoomOutClick(); break;
    case C::Properties: PropertiesClick(); break;
    case C::View3D: As3DPlot1Click(); break;
    case C::ViewText: AsText1Click(); break;
    case C::View2D: As2DPlot1Click(); break;
    case C::ViewContour: AsContourPlot1Click(); break;
    case C::PlotOptions: PopUpPlotOptionsClick(); break;
    case C::Normalise: PopUpNormaliseClick(); break;
    case C::Logarithmic: SetLogarithmic(true); break;
    case C::Linear: SetLogarithmic(false); break;
    }
}

int TPlot2DDlg::LogarithmicState() const
{
    if (engine_->viewMode == vexa::ViewText)
        return -1;
    return engine_->kindDetails().YScale == 1 ? 1 : 0;
}

// ---- views

void TPlot2DDlg::As2DPlot1Click()
{
    if (!SetViewMode(vexa::ViewPlot2D))
        return;
    mainButton("Normalise", 0);
    setItemsChecked({"As2DPlot1", "As2DPlot2"}, true);
    mainButton("View2D", -1, 1);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    SyncToolbar();
    grid_->hide();
    if (cursorWasOn_ && !engine_->cursorShown)
        PopUpYCursorClick();
    cursorWasOn_ = false;
    updateScaleButtons();
}

void TPlot2DDlg::As2FPlot1Click()
{
    if (!SetViewMode(vexa::View2F))
        return;
    mainButton("Normalise", 0);
    setItemsChecked({"As2FPlot1", "As2FPlot2"}, true);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    grid_->hide();
    if (cursorWasOn_ && !engine_->cursorShown)
        PopUpYCursorClick();
    cursorWasOn_ = false;
    updateScaleButtons();
}

void TPlot2DDlg::AsContourPlot1Click()
{
    if (container_->ScanCount() < 2) {
        vexa::messageBox(
            QStringLiteral("Sorry, you must have at least two plots available to create a contour plot."),
            QStringLiteral("Error"), vexa::MsgIcon::Error);
        return;
    }
    PopUpZoomOutClick();
    if (!SetViewMode(vexa::ViewContour))
        return;
    setItemsChecked({"AsContourPlot1", "AsContourPlot2"}, true);
    mainButton("ViewContour", -1, 1);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    setItemsEnabled({"ViewPeaksItem", "PopUpPeaks", "Properties", "intempropt"}, false);
    mainButton("Peaks", 0);
    grid_->hide();
    setItemsEnabled({"PopUpNormalise", "Normalise1"}, true);
    setItemsEnabled({"InsertScansItem", "DeleteScansItem", "PopupInsertScans", "PopupDeleteScans",
                     "ItemSplit", "PopUpSplit", "PopUpCropRange", "ItemJoinVisible"},
                    false);
    mainButton("Join", 0);
    mainButton("Split", 0);
    updateScaleButtons();
}

void TPlot2DDlg::As3DPlot1Click()
{
    const bool cursorOn = item(QStringLiteral("PopUpYCursor"))->isChecked();
    if (!CanShowView(vexa::View3D))
        return;
    if (cursorOn)
        PopUpYCursorClick();
    cursorWasOn_ = cursorOn;
    if (!SetViewMode(vexa::View3D))
        return;
    mainButton("Normalise", 0);
    setItemsChecked({"As3DPlot1", "As3DPlot2"}, true);
    mainButton("View3D", -1, 1);
    ShowPlotMenus(false);
    EnableViewCommands(false);
    grid_->hide();
    updateScaleButtons();
}

void TPlot2DDlg::AsText1Click()
{
    if (!CanShowView(vexa::ViewText))
        return;
    if (container_->ScanCount() < 2) {
        if (container_->ScanCount() == 1)
            SetTextViewScan(container_.get(), &container_->GetScan(0));
    } else {
        textScan_ = nullptr;
        vexa::runPlotAction("TDatalistSelectDlg", *this);
    }
    if (!textScan_) {
        for (const char* b : {"View2D", "View3D", "ViewContour"}) {
            const char* itemName = std::string_view(b) == "View2D" ? "As2DPlot1"
                : std::string_view(b) == "View3D" ? "As3DPlot1" : "AsContourPlot1";
            mainButton(b, -1, item(QString::fromLatin1(itemName))->isChecked() ? 1 : 0);
        }
        return;
    }
    const bool cursorOn = item(QStringLiteral("PopUpYCursor"))->isChecked();
    if (cursorOn)
        PopUpYCursorClick();
    cursorWasOn_ = cursorOn;
    if (!SetViewMode(vexa::ViewText))
        return;
    setItemsChecked({"AsText1", "AsText2"}, true);
    mainButton("ViewText", -1, 1);
    ShowPlotMenus(false);
    EnableViewCommands(false);
    mainButton("Normalise", 0);
    grid_->show();
    LayoutTextGrid();
    mainButton("Logarithmic", 0);
    mainButton("Linear", 0);
}

// ---- cursor, grid, zoom

void TPlot2DDlg::PopUpYCursorClick()
{
    QAction* popup = item(QStringLiteral("PopUpYCursor"));
    const bool on = !popup->isChecked();
    setItemsChecked({"PopUpYCursor", "CursorItem"}, on);
    mainButton("Cursor", -1, on ? 1 : 0, on ? QStringLiteral("Cursor Off|") : QStringLiteral("Cursor On|"));
    if (engine_->viewMode == vexa::ViewContour) {
        vexa::runPlotAction("ContourCursor", *this);
        return;
    }
    SetCursorShown(on);
    if (on) {
        setCursor(Qt::CrossCursor);
        engine_->cursorX = -1;
        onBuffer([&](QPainter& p) { engine_->MoveCursor(p, engine_->visXMin); });
    } else {
        unsetCursor();
    }
}

void TPlot2DDlg::PopUpGridClick()
{
    const bool on = !item(QStringLiteral("PopUpGrid"))->isChecked();
    setItemsChecked({"PopUpGrid", "ViewGridItem"}, on);
    if (engine_->viewMode == vexa::ViewContour) {
        vexa::runPlotAction("ContourGrid", *this);
    } else {
        mainButton("Grid", -1, on ? 1 : 0, on ? QStringLiteral("Grid Off|") : QStringLiteral("Grid On|"));
        SetGrid(on);
    }
    bufferValid_ = false;
    update();
}

void TPlot2DDlg::PopUpNormaliseClick()
{
    if (engine_->viewMode != vexa::ViewContour)
        return;
    const bool on = !item(QStringLiteral("PopUpNormalise"))->isChecked();
    setItemsChecked({"PopUpNormalise", "Normalise1"}, on);
    mainButton("Normalise", -1, on ? 1 : 0);
    vexa::runPlotAction("ContourNormalise", *this);
}

void TPlot2DDlg::PopUpZoomInClick()
{
    ArmZoom();
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, true);
    mainButton("ZoomIn", -1, 1);
}

void TPlot2DDlg::zoomBandDone()
{
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, true);
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, true);
    mainButton("ZoomIn", -1, 0);
    mainButton("ZoomOut", 1);
}

void TPlot2DDlg::PopUpZoomOutClick()
{
    UnZoom();
    unsetCursor();
    zoomArmed_ = false;
    bandDragging_ = false;
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, false);
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, false);
    mainButton("ZoomOut", 0);
    if (engine_->viewMode == vexa::ViewContour)
        vexa::runPlotAction("ContourZoomOut", *this);
}

// ---- other subsystems' dialogs

void TPlot2DDlg::PropertiesClick()
{
    const TMeasContainer& c = *container_;
    const bool spectral = c.IsSpectralContainer();
    if (vexa::isMapContainer(c) && c.ScanCount() > 1) {
        vexa::runPlotAction(spectral ? "TPropSpecMapContDlg" : "TPropTimeMapContDlg", *this);
        return;
    }
    const std::string dialog = spectral ? "TPropSpecContDlg" : "TPropTimeContDlg";
    // With one scan the container's dialog goes straight to that scan's
    // properties.
    vexa::runPlotAction(c.ScanCount() == 1 ? dialog + ".btnPropGenContListClick" : dialog, *this);
}

void TPlot2DDlg::DataExportClick()
{
    vexa::runPlotAction("TExportOptionDlg", *this);
}

void TPlot2DDlg::PopUpCropRangeClick()
{
    vexa::runPlotAction("TDataCropRangeDlg", *this);
}

void TPlot2DDlg::PopupInsertScansClick()
{
    vexa::runPlotAction("TDataScanInsertDlg", *this);
}

void TPlot2DDlg::PopupDeleteScansClick()
{
    vexa::runPlotAction("TDataScanDeleteDlg", *this);
}

void TPlot2DDlg::PopUpExtractClick()
{
    if (vexa::runPlotAction("TExtractDlg", *this) == vexa::MrOk && windowOption("CloseOnExtract"))
        closeAfterCommand();
}

// ---- split, join, close all

namespace {
bool& rebuildFlag()
{
    static bool on = true;
    return on;
}
} // namespace

bool TPlot2DDlg::windowMenuRebuild()
{
    return rebuildFlag();
}

void TPlot2DDlg::setWindowMenuRebuild(bool on)
{
    rebuildFlag() = on;
}

void TPlot2DDlg::PopUpSplitClick()
{
    setWindowMenuRebuild(false);
    container_->SplitIntoContainers();
    if (windowOption("CloseOnSplit"))
        closeAfterCommand();
    setWindowMenuRebuild(true);
    for (TPlot2DDlg* w : openWindows())
        w->CreateChildWindowItems();
}

TMeasContainer* TPlot2DDlg::ItemJoinVisibleClick()
{
    const std::vector<TPlot2DDlg*> windows = openWindows();
    if (windows.size() < 2)
        return nullptr;
    const bool spectral = container_->IsSpectralContainer();
    auto joined = std::make_unique<TMeasContainer>("Multi Scans", spectral ? 1000 : 1500,
                                                   "Multiple Scans");
    const bool appendNames = windowOption("ApplyFilenames");
    const bool closeSources = windowOption("CloseOnJoin");
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        TPlot2DDlg* w = *it;
        const TMeasContainer& source = w->container();
        if (w->isMinimized() || !joined->CanJoinTypeCode(source.GetTypeCode()))
            continue;
        for (int i = 0; i < source.ScanCount(); ++i) {
            std::unique_ptr<TMeasurement> copy = CopyScan(source.GetScan(i));
            if (appendNames && source.ScanCount() > 1)
                copy->SetDescription(copy->GetDescription() + "(" + source.GetDescription() + ")");
            joined->AddScan(std::move(copy));
        }
        if (closeSources)
            w->closeAfterCommand();
    }
    // The map conversion may take the joined scans; when it gives nothing
    // (or an empty map) the plain container is shown, so no scan is lost.
    std::unique_ptr<TMeasContainer> map;
    if (auto& convert = vexa::plotWindowHooks().convertToMap)
        map = convert(*joined);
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
    return shown;
}

void TPlot2DDlg::CloseAllItemClick()
{
    const std::vector<TPlot2DDlg*> windows = openWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto& f = vexa::plotWindowHooks().setCloseAll)
            f(true);
        (*it)->close();
    }
}

// ---- the text grid

void TPlot2DDlg::buildTextGrid()
{
    grid_ = new QTableWidget(this);
    grid_->setObjectName("StringGrid1");
    grid_->hide();
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setColumnCount(11);
    connect(grid_, &QTableWidget::cellChanged, this, [this](int r, int c) {
        if (fillingGrid_)
            return;
        try {
            StringGrid1SetEditText(c, r, grid_->item(r, c) ? grid_->item(r, c)->text() : QString());
        } catch (const std::exception& e) {
            vexa::messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error"),
                             vexa::MsgIcon::Error);
        }
    });
}

void TPlot2DDlg::SetTextViewScan(TMeasContainer* container, TMeasurement* scan)
{
    textContainer_ = container;
    textScan_ = scan;
}

void TPlot2DDlg::LayoutTextGrid()
{
    const int W = std::max(width(), kMinClientSide), H = std::max(height(), kMinClientSide);
    const int wm = roundHalfEven(W / 30.0), hm = roundHalfEven(H / 30.0);
    const auto* scan = dynamic_cast<const TScan*>(textScan_);
    const int points = scan ? std::max(0, scan->GetPointCount()) : 0;
    fillingGrid_ = true;
    grid_->setGeometry(wm, H * 2 / 5 + hm / 2, W - 2 * wm, 14 * std::max(1, (H * 3 / 5 - hm) / 14));
    grid_->setRowCount(points / 10 + 2);
    grid_->horizontalHeader()->setDefaultSectionSize(std::max(1, (W - 2 * wm) * 2 / 23));
    grid_->verticalHeader()->setDefaultSectionSize(std::max(1, (H * 3 / 5 - hm) / 14));
    // Only the cells of the scan's points can be edited.
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < 11; ++c) {
            auto* cell = new QTableWidgetItem;
            const int index = (r - 1) * 10 + c;  // 1-based point number
            if (r < 1 || c < 1 || index > points)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, c, cell);
        }
    fillingGrid_ = false;
}

void TPlot2DDlg::StringGrid1SetEditText(int column, int row, const QString& text)
{
    if (column < 1 || row < 1)
        return;
    auto* scan = dynamic_cast<TScan*>(textScan_);
    if (!scan)
        return;
    const int index = (row - 1) * 10 + column - 1;
    const int points = int(std::min<size_t>(scan->Data().size(),
                                            size_t(std::max(scan->GetPointCount(), 0))));
    if (index >= points)
        return;
    const auto invalid = [&] {
        std::string message(1, '\'');
        message += text.toStdString();
        message += "' is not a valid floating point value";
        return vexa::Exception(message);
    };
    double value = 0;
    // "nan", "inf" and hexadecimal are no numbers here.
    if (!text.trimmed().isEmpty() && !vexa::parseFloSpText(text, value))
        throw invalid();
    double factor = 1;
    if (auto& f = vexa::plotWindowHooks().textDisplayFactor)
        factor = f(*this);
    const float stored = float(value * factor);
    if (!std::isfinite(stored))
        throw invalid();
    scan->Data()[size_t(index)] = stored;
    ReloadTraces();
    Redraw();
    if (textContainer_)
        textContainer_->Saved = false;
}
