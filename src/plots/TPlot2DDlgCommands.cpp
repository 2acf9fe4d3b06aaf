// The plot window's commands: view switching, cursor, grid and zoom, the
// commands that open other subsystems' dialogs and the text grid. Those on
// the measurement as a whole (saving, pictures, printing, export, split,
// extract, join) run in PlotWindowCommands.
#include "plots/TPlot2DDlg.h"
#include "plots/TPlotContourOptions.h"

#include "core/FilePath.h"
#include "core/MeasurementFiles.h"
#include "core/CoreExceptions.h"
#include "core/TypedValueError.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "plots/PlotWindowCommands.h"
#include "platform/Registry.h"
#include "widgets/TFloSpEdit.h"
#include "plots/TDatalistDlg.h"
#include "plots/TFormPrint.h"
#include "core/TMapContainer.h"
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
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer and, in the default floating-point rounding mode, sends exact
// halves to the even neighbour: 105 / 30.0 = 3.5 gives 4, but 135 / 30.0 = 4.5 also gives 4.
int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// Smallest width and height the text grid is laid out for. At 90 the margins are still 3 pixels, a
// row is (54 - 3) / 14 = 3 pixels high and a column 84 * 2 / 23 = 7 wide, so a tiny window does
// not yield zero or negative sizes.
constexpr int kMinClientSide = 90;

} // namespace

QString TPlot2DDlg::measurementFilter() const
{
    return container_->IsSpectralContainer() ? QStringLiteral("QAZ Spectral Measurement (*.fs *.FS)")
                                             : QStringLiteral("QAZ Lifetime Measurement (*.fl *.FL)");
}

// ---- the commands on the measurement as a whole (PlotWindowCommands)

bool TPlot2DDlg::Save()
{
    return commands_->Save();
}

bool TPlot2DDlg::SaveAsDialog()
{
    return commands_->SaveAs();
}

// Height comes first here, while the SaveMetafile overload with a size takes width first. Both are
// plain ints, so swapped arguments compile without a warning.
QByteArray TPlot2DDlg::MakeMetafile(int height, int width)
{
    return commands_->Picture(height, width);
}

bool TPlot2DDlg::SaveMetafile(const QString& path, int width, int height)
{
    return commands_->SavePicture(path, width, height);
}

bool TPlot2DDlg::SaveMetafile(const QString& path)
{
    return commands_->SavePicture(path);
}

void TPlot2DDlg::EditCopyItemClick()
{
    commands_->CopyToClipboard();
}

void TPlot2DDlg::PrintPlot(QPrinter& printer)
{
    commands_->PrintPlot(printer);
}

void TPlot2DDlg::Print1Click()
{
    commands_->Print(vexa::plotPrinter());
}

void TPlot2DDlg::Print1Click(QPrinter& printer)
{
    commands_->Print(printer);
}

void TPlot2DDlg::DataExportClick()
{
    commands_->Export();
}

void TPlot2DDlg::PopUpExtractClick()
{
    commands_->Extract();
}

void TPlot2DDlg::PopUpSplitClick()
{
    commands_->Split();
}

TMeasContainer* TPlot2DDlg::ItemJoinVisibleClick()
{
    return commands_->JoinVisible();
}

void TPlot2DDlg::CloseAllItemClick()
{
    commands_->CloseAll();
}

// ---- tool-bar buttons

void TPlot2DDlg::ToolbarCommand(vexa::PlotButton button, bool checked)
{
    using C = vexa::PlotButton;
    switch (button) {
    case C::Save: Save(); break;
    case C::Print: Print1Click(); break;
    case C::ExportAscii: DataExportClick(); break;
    case C::Join: ItemJoinVisibleClick(); break;
    case C::Extract: PopUpExtractClick(); break;
    case C::Split: PopUpSplitClick(); break;
    // The click handlers invert the menu item's check mark instead of taking a state. They may
    // therefore run only when the button and the item disagree; a button that already matches the
    // item would otherwise switch the grid off again. The cursor button follows the same rule.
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
    // Two buttons stand for one setting. Each sets its scale outright and ignores checked, so
    // clicking a button that is already down does not toggle the scale.
    case C::Logarithmic: SetLogarithmic(true); break;
    case C::Linear: SetLogarithmic(false); break;
    }
}

int TPlot2DDlg::LogarithmicState() const
{
    if (engine_->viewMode == vexa::ViewText)
        return -1;
    // Only a YScale of 1 counts as logarithmic. The contour and 3-D views also report the plot
    // kind's scale; the text view alone has none.
    return engine_->kindDetails().YScale == 1 ? 1 : 0;
}

// ---- views

void TPlot2DDlg::As2DPlot1Click()
{
    // The switch comes first because a refused mode changes nothing: menus, buttons and grid must
    // then keep showing the old view.
    if (!SetViewMode(vexa::ViewPlot2D))
        return;
    main_.EnableButton(vexa::PlotButton::Normalise, false);
    setItemsChecked({"As2DPlot1", "As2DPlot2"}, true);
    main_.SetButtonDown(vexa::PlotButton::View2D, true);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    SyncToolbar();
    grid_->hide();
    // Brings back the cursor that hidePlotCursor took away. The click handler toggles, so it must
    // not run when the cursor is already shown, and it needs the 2-D mode set above, since in
    // contour mode it would address the view instead. The flag is then cleared so the restore
    // happens once.
    if (cursorWasOn_ && !engine_->cursorShown)
        PopUpYCursorClick();
    cursorWasOn_ = false;
    main_.UpdateScaleButtons();
}

// Follows the same path as As2DPlot1Click, including the cursor restore, but presses no view
// button down and does not run SyncToolbar.
void TPlot2DDlg::As2FPlot1Click()
{
    if (!SetViewMode(vexa::View2F))
        return;
    main_.EnableButton(vexa::PlotButton::Normalise, false);
    setItemsChecked({"As2FPlot1", "As2FPlot2"}, true);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    grid_->hide();
    if (cursorWasOn_ && !engine_->cursorShown)
        PopUpYCursorClick();
    cursorWasOn_ = false;
    main_.UpdateScaleButtons();
}

void TPlot2DDlg::AsContourPlot1Click()
{
    // Tested before the zoom is reset below, so a container with too few scans keeps its current
    // zoom.
    if (container_->ScanCount() < 2) {
        vexa::messageBox(
            QStringLiteral("Sorry, you must have at least two plots available to create a contour plot."),
            QStringLiteral("Error"), vexa::MsgIcon::Error);
        return;
    }
    // Runs while the old mode is still set: coming from a 2-D plot it resets the plot's own zoom
    // and the zoom items, and no view is notified.
    PopUpZoomOutClick();
    if (!SetViewMode(vexa::ViewContour))
        return;
    setItemsChecked({"AsContourPlot1", "AsContourPlot2"}, true);
    main_.SetButtonDown(vexa::PlotButton::ViewContour, true);
    // The view starts from the operator's contour options: the cursor, grid
    // and normalise items and buttons show their switches.
    const TPlotContourOptions& contour = globalContourOptions();
    ShowContourStates(contour.ShowCursor, contour.ShowGrid, contour.Normalise);
    ShowPlotMenus(true);
    EnableViewCommands(true);
    // These exceptions follow the general ShowPlotMenus and EnableViewCommands calls so that those
    // cannot undo them.
    setItemsEnabled({"ViewPeaksItem", "PopUpPeaks", "Properties", "intempropt"}, false);
    main_.EnableButton(vexa::PlotButton::Peaks, false);
    grid_->hide();
    setItemsEnabled({"PopUpNormalise", "Normalise1"}, true);
    setItemsEnabled({"InsertScansItem", "DeleteScansItem", "PopupInsertScans", "PopupDeleteScans",
                     "ItemSplit", "PopUpSplit", "PopUpCropRange", "ItemJoinVisible"},
                    false);
    main_.EnableButton(vexa::PlotButton::Join, false);
    main_.EnableButton(vexa::PlotButton::Split, false);
    // Must run before the range test below, which has the last word on the scale buttons. Values
    // from 0 to 0.8 span less than 1 and disable Logarithmic; values from 0 to 500 leave the
    // buttons as set here.
    main_.UpdateScaleButtons();
    // A map with negative values or less than one count of range has no
    // logarithmic contours.
    if (engine_->dataYMin() < 0 || engine_->dataYMax() - engine_->dataYMin() < 1) {
        main_.EnableButton(vexa::PlotButton::Logarithmic, false);
        main_.SetButtonDown(vexa::PlotButton::Linear, true);
    }
}

// Changes only the display, not the engine or the view. The marks still matter: the click handlers
// compute their next state by inverting them. The button texts name what the next click does, so a
// cursor that is on reads "Cursor Off".
void TPlot2DDlg::ShowContourStates(bool cursor, bool grid, bool normalise)
{
    setItemsChecked({"PopUpYCursor", "CursorItem"}, cursor);
    setItemsChecked({"PopUpGrid", "ViewGridItem"}, grid);
    setItemsChecked({"PopUpNormalise", "Normalise1"}, normalise);
    main_.SetButtonDown(vexa::PlotButton::Cursor, cursor,
                        cursor ? QStringLiteral("Cursor Off|") : QStringLiteral("Cursor On|"));
    main_.SetButtonDown(vexa::PlotButton::Grid, grid, grid ? QStringLiteral("Grid Off|") : QStringLiteral("Grid On|"));
    main_.SetButtonDown(vexa::PlotButton::Normalise, normalise);
}

// Availability is checked before hidePlotCursor, so a refused 3-D view does not cost the plot its
// cursor. The cursor in turn is hidden before the mode changes, because its handler acts according
// to the view mode still in force.
void TPlot2DDlg::As3DPlot1Click()
{
    if (!CanShowView(vexa::View3D))
        return;
    hidePlotCursor();
    if (!SetViewMode(vexa::View3D))
        return;
    main_.EnableButton(vexa::PlotButton::Normalise, false);
    setItemsChecked({"As3DPlot1", "As3DPlot2"}, true);
    main_.SetButtonDown(vexa::PlotButton::View3D, true);
    ShowPlotMenus(false);
    EnableViewCommands(false);
    grid_->hide();
    main_.UpdateScaleButtons();
}

void TPlot2DDlg::AsText1Click()
{
    if (!CanShowView(vexa::ViewText))
        return;
    if (container_->ScanCount() < 2) {
        if (container_->ScanCount() == 1)
            SetTextViewScan(container_.get(), &container_->GetScan(0));
    } else {
        // Cleared so that a choice that selects nothing is recognised below, instead of the
        // previously chosen scan being shown again. The factory pointer is used without a test
        // because CanShowView has already required a factory that offers the text view.
        textScan_ = nullptr;
        vexa::windowViewFactory()->ChooseTextViewScan(*this);
    }
    // Without a scan the view stays as it was. The buttons are set back from the menu items, which
    // still mark the current view: in the 2-D view, View2D goes down and the other two come up.
    if (!textScan_) {
        const std::pair<vexa::PlotButton, const char*> views[] = {
            {vexa::PlotButton::View2D, "As2DPlot1"},
            {vexa::PlotButton::View3D, "As3DPlot1"},
            {vexa::PlotButton::ViewContour, "AsContourPlot1"},
        };
        for (const auto& [button, itemName] : views)
            main_.SetButtonDown(button, item(QString::fromLatin1(itemName))->isChecked());
        return;
    }
    // Hidden only after a scan has been chosen, so abandoning the choice leaves the plot cursor
    // alone.
    hidePlotCursor();
    if (!SetViewMode(vexa::ViewText))
        return;
    setItemsChecked({"AsText1", "AsText2"}, true);
    main_.SetButtonDown(vexa::PlotButton::ViewText, true);
    ShowPlotMenus(false);
    EnableViewCommands(false);
    main_.EnableButton(vexa::PlotButton::Normalise, false);
    grid_->show();
    // Creates empty cells sized for the window and invalidates the buffer; the text view writes
    // the values on the next draw.
    LayoutTextGrid();
    main_.EnableButton(vexa::PlotButton::Logarithmic, false);
    main_.EnableButton(vexa::PlotButton::Linear, false);
}

// ---- cursor, grid, zoom

void TPlot2DDlg::hidePlotCursor()
{
    // Read from the menu item and not from cursorShown, because the item also carries the contour
    // view's switch; a contour cursor is thus switched off through its view too.
    const bool cursorOn = item(QStringLiteral("PopUpYCursor"))->isChecked();
    if (cursorOn)
        PopUpYCursorClick();
    // In the contour view the cursor items carry the contour's own switch:
    // it is no plot cursor to bring back, and what an earlier switch
    // remembered stays.
    if (engine_->viewMode != vexa::ViewContour)
        cursorWasOn_ = cursorOn;
}

// The pop-up item's check mark is the state being inverted. In the contour view the new state goes
// to the view and the engine's cursor is left untouched; in the other modes the engine's cursor is
// switched and the mouse pointer follows it.
void TPlot2DDlg::PopUpYCursorClick()
{
    QAction* popup = item(QStringLiteral("PopUpYCursor"));
    const bool on = !popup->isChecked();
    setItemsChecked({"PopUpYCursor", "CursorItem"}, on);
    main_.SetButtonDown(vexa::PlotButton::Cursor, on, on ? QStringLiteral("Cursor Off|") : QStringLiteral("Cursor On|"));
    if (engine_->viewMode == vexa::ViewContour) {
        if (view_)
            view_->CursorToggled();
        return;
    }
    SetCursorShown(on);
    if (on) {
        setCursor(Qt::CrossCursor);
        // The old position is discarded first, so the cursor starts at the left edge of the
        // visible range wherever it stood before. onBuffer renders an invalid buffer beforehand,
        // which puts the cursor on top of a finished plot.
        engine_->cursorX = -1;
        onBuffer([&](QPainter& p) { engine_->MoveCursor(p, engine_->visibleXMin()); });
    } else {
        unsetCursor();
    }
}

void TPlot2DDlg::PopUpGridClick()
{
    const bool on = !item(QStringLiteral("PopUpGrid"))->isChecked();
    setItemsChecked({"PopUpGrid", "ViewGridItem"}, on);
    if (engine_->viewMode == vexa::ViewContour) {
        if (view_)
            view_->GridToggled();
    } else {
        main_.SetButtonDown(vexa::PlotButton::Grid, on, on ? QStringLiteral("Grid Off|") : QStringLiteral("Grid On|"));
        SetGrid(on);
    }
    // The grid is part of the rendered picture, so update() alone would just copy the old image to
    // the screen.
    bufferValid_ = false;
    update();
}

// Normalising exists only in the contour view; in other modes the call returns before any item or
// button changes.
void TPlot2DDlg::PopUpNormaliseClick()
{
    if (engine_->viewMode != vexa::ViewContour)
        return;
    const bool on = !item(QStringLiteral("PopUpNormalise"))->isChecked();
    setItemsChecked({"PopUpNormalise", "Normalise1"}, on);
    main_.SetButtonDown(vexa::PlotButton::Normalise, on);
    if (view_)
        view_->NormaliseToggled();
}

void TPlot2DDlg::PopUpZoomInClick()
{
    ArmZoom();
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, true);
    main_.SetButtonDown(vexa::PlotButton::ZoomIn, true);
}

// Counterpart of PopUpZoomOutClick. The zoom-in items stay checked while the plot is zoomed,
// although the button is released, and zoom out and crop range become available.
void TPlot2DDlg::zoomBandDone()
{
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, true);
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, true);
    main_.SetButtonDown(vexa::PlotButton::ZoomIn, false);
    main_.EnableButton(vexa::PlotButton::ZoomOut, true);
}

// Also cancels a zoom that is merely armed or a band still being dragged, so it may be called when
// nothing is zoomed.
void TPlot2DDlg::PopUpZoomOutClick()
{
    UnZoom();
    unsetCursor();
    zoomArmed_ = false;
    bandDragging_ = false;
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, false);
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, false);
    main_.EnableButton(vexa::PlotButton::ZoomOut, false);
    // The contour view is told last, once the window's own zoom state is reset.
    if (engine_->viewMode == vexa::ViewContour && view_)
        view_->ZoomedOut();
}

// ---- other subsystems' dialogs

void TPlot2DDlg::PropertiesClick()
{
    using vexa::PropertyDialog;
    const TMeasContainer& c = *container_;
    const bool spectral = c.IsSpectralContainer();
    // With one scan the container's dialog goes straight to that scan's
    // properties.
    const bool single = c.ScanCount() == 1;
    PropertyDialog dialog = spectral ? (single ? PropertyDialog::SpectralSingleScan : PropertyDialog::SpectralContainer)
                                     : (single ? PropertyDialog::TimeSingleScan : PropertyDialog::TimeContainer);
    // Overrides the choice above only for maps with several scans. A spectral map with 5 scans
    // gets SpectralMap, while one with a single scan keeps SpectralSingleScan.
    if (vexa::isMapContainer(c) && c.ScanCount() > 1)
        dialog = spectral ? PropertyDialog::SpectralMap : PropertyDialog::TimeMap;
    // A property dialog can change what the Data menu offers (a decay marked
    // as the instrument response), even one cancelled afterwards.
    QPointer<TPlot2DDlg> self(this);
    vexa::showPropertyDialog(dialog, *this);
    // The window can be destroyed while the dialog is open. The QPointer is then null, and calling
    // a member would touch a deleted object.
    if (self)
        UpdateDataMenu();
}

void TPlot2DDlg::PopUpCropRangeClick()
{
    vexa::showAnalysisDialog(vexa::AnalysisDialog::CropRange, *this);
}

void TPlot2DDlg::PopupInsertScansClick()
{
    vexa::showAnalysisDialog(vexa::AnalysisDialog::InsertScans, *this);
}

void TPlot2DDlg::PopupDeleteScansClick()
{
    vexa::showAnalysisDialog(vexa::AnalysisDialog::DeleteScans, *this);
}

// ---- the Window menu's rebuild flag

namespace {
// One flag for all plot windows, on from the start. It is returned by reference so the setter can
// write through it.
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

// Turning the flag on again does not itself rebuild any menu; the caller has to trigger that.
void TPlot2DDlg::setWindowMenuRebuild(bool on)
{
    rebuildFlag() = on;
}

// ---- the text grid

void TPlot2DDlg::buildTextGrid()
{
    // The window is the Qt parent and deletes the grid.
    grid_ = new QTableWidget(this);
    grid_->setObjectName("StringGrid1");
    grid_->hide();
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    // Ten points per row in columns 1 to 10; column 0, like row 0, holds no point.
    grid_->setColumnCount(11);
    // cellChanged also fires when code sets cells, hence the fillingGrid_ guard. The signal passes
    // row then column, while StringGrid1SetEditText takes column then row.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int r, int c) {
        if (fillingGrid_)
            return;
        // An exception must not escape from a slot into Qt's event loop, so a refused entry ends
        // here as a message.
        try {
            StringGrid1SetEditText(c, r, grid_->item(r, c) ? grid_->item(r, c)->text() : QString());
        } catch (const std::exception& e) {
            vexa::messageBox(vexa::shownMessage(e), QStringLiteral("Error"), vexa::MsgIcon::Error);
            // The refused text is not the point's value: the grid lists the
            // stored values again.
            Redraw();
        }
    });
}

// Stores plain pointers without taking ownership. A container passed here must outlive its use,
// because textViewScan reads its scan list; a null container stands for the window's own.
void TPlot2DDlg::SetTextViewScan(TMeasContainer* container, TMeasurement* scan)
{
    textContainer_ = container;
    textScan_ = scan;
}

TMeasurement* TPlot2DDlg::textViewScan() const
{
    const TMeasContainer* c = textContainer_ ? textContainer_ : container_.get();
    // The remembered scan is only compared by address and not dereferenced, so a pointer to a scan
    // deleted since then does no harm in this search.
    for (int i = 0; c && textScan_ && i < c->ScanCount(); ++i)
        if (&c->GetScan(i) == textScan_)
            return textScan_;
    return nullptr;
}

void TPlot2DDlg::LayoutTextGrid()
{
    const int W = std::max(width(), kMinClientSide), H = std::max(height(), kMinClientSide);
    const int wm = roundHalfEven(W / 30.0), hm = roundHalfEven(H / 30.0);
    // No valid scan, or one that is not a TScan, counts as 0 points and gives a grid without
    // editable cells.
    const auto* scan = dynamic_cast<const TScan*>(textViewScan());
    const int points = scan ? std::max(0, scan->GetPointCount()) : 0;
    fillingGrid_ = true;
    // The grid fills the lower three fifths with a height of exactly 14 rows. For 600 x 400 the
    // margins are 20 and 13, the top is 160 + 6 = 166 and a row is 227 / 14 = 16 pixels, so the
    // height is 224.
    grid_->setGeometry(wm, H * 2 / 5 + hm / 2, W - 2 * wm, 14 * std::max(1, (H * 3 / 5 - hm) / 14));
    // One row for the heading plus the points: 25 points give 4 rows, the last holding points 21
    // to 25. An exact multiple such as 20 also gives 4, the last one without points.
    grid_->setRowCount(points / 10 + 2);
    grid_->horizontalHeader()->setDefaultSectionSize(std::max(1, (W - 2 * wm) * 2 / 23));
    grid_->verticalHeader()->setDefaultSectionSize(std::max(1, (H * 3 / 5 - hm) / 14));
    // Only the cells of the scan's points can be edited.
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < 11; ++c) {
            auto* cell = new QTableWidgetItem;
            // Row 3, column 5 is point 25; with 25 points, column 6 of that row is read-only.
            const int index = (r - 1) * 10 + c;  // 1-based point number
            if (r < 1 || c < 1 || index > points)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the cell and deletes the one it replaces.
            grid_->setItem(r, c, cell);
        }
    fillingGrid_ = false;
    // The text view fills the new cells when it draws next.
    bufferValid_ = false;
    update();
}

// Writes one edited cell back to the scan, undoing the display factor: with DataDigits of 3 the
// factor is 100, so typing 1.5 stores 150. Everything that can be refused is checked before the
// scan is changed.
void TPlot2DDlg::StringGrid1SetEditText(int column, int row, const QString& text)
{
    if (column < 1 || row < 1)
        return;
    auto* scan = dynamic_cast<TScan*>(textViewScan());
    if (!scan)
        return;
    // Zero-based here, unlike the point number in LayoutTextGrid: row 3, column 5 is index 24.
    const int index = (row - 1) * 10 + column - 1;
    // The smaller of the stored values and the reported point count is the limit, with a negative
    // count taken as 0, so the write below stays inside the vector.
    const int points = int(std::min<size_t>(scan->Data().size(),
                                            size_t(std::max(scan->GetPointCount(), 0))));
    if (index >= points)
        return;
    const auto invalid = [&] { return vexa::TypedValueError<EConvertError>(text, "floating point value"); };
    // Stays 0 for a blank text, so clearing a cell stores zero instead of raising an error.
    double value = 0;
    // "nan", "inf" and hexadecimal are no numbers here.
    if (!text.trimmed().isEmpty() && !vexa::parseFloSpText(text, value))
        throw invalid();
    // The cell showed the value divided by the report's factor; the scan
    // keeps counts.
    const float stored = float(value * std::pow(10.0, TDatalistDlg::DataDigits(*scan) - 1));
    // A number that is valid as a double can still exceed float, whose largest value is about
    // 3.4e38; 1e39 is refused here.
    if (!std::isfinite(stored))
        throw invalid();
    scan->Data()[size_t(index)] = stored;
    // The traces hold copies of the scan's data, so they must be rebuilt before the redraw can
    // show the new value.
    ReloadTraces();
    Redraw();
    if (textContainer_)
        textContainer_->Saved = false;
}
