// The plot window's menus: the main menu that the main window shows while
// the window is active, the pop-up menu, and the rules that keep their
// items and the main window's tool-bar buttons in step with the view.
#include "plots/TPlot2DDlg.h"

#include "plots/PlotActions.h"
#include "plots/PlotWindowHooks.h"
#include "platform/Registry.h"
#include "core/TMeasContainer.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace {

// Merge groups of the menus in the main window's menu bar.
enum MenuGroup { kFile = 0, kEdit = 1, kView = 2, kData = 3, kOptions = 7, kWindow = 8, kHelp = 9 };

void mainCommand(const char* handler)
{
    if (auto& f = vexa::plotWindowHooks().mainWindowCommand)
        f(handler);
}

void mainButton(const char* name, int enabled, int down = -1, const QString& hint = {})
{
    if (auto& f = vexa::plotWindowHooks().setMainButton)
        f(name, enabled, down, hint);
}

bool lampPresent(const char* kind)
{
    const std::string key = std::string("\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Lamps\\") + kind;
    try {
        const auto v = vexa::Registry::instance().readValue(vexa::Hive::LocalMachine, key, "Present");
        if (!v)
            return false;
        if (v->type == vexa::RegType::DWord)
            return v->dword != 0;
        if (v->type == vexa::RegType::Binary)
            return !v->data.empty() && v->data[0] != 0;
        return v->data == "1" || v->data == "True" || v->data == "true";
    } catch (const vexa::ERegistryError&) {
        return false;
    }
}

} // namespace

QAction* TPlot2DDlg::item(const QString& objectName) const
{
    return items_.value(objectName, nullptr);
}

QMenu* TPlot2DDlg::menu(const QString& objectName) const
{
    return menus_.value(objectName, nullptr);
}

QAction* TPlot2DDlg::addItem(QMenu* m, const char* name, const QString& caption,
                             std::function<void()> fn)
{
    QAction* a = m->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (fn)
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
    items_.insert(a->objectName(), a);
    return a;
}

QMenu* TPlot2DDlg::addMenu(const char* name, const QString& caption, int groupIndex)
{
    auto* m = new QMenu(caption, this);
    m->setObjectName(QString::fromLatin1(name));
    m->setProperty("groupIndex", groupIndex);
    menus_.insert(m->objectName(), m);
    items_.insert(m->objectName(), m->menuAction());
    mergedMenus_.push_back(m);
    return m;
}

QMenu* TPlot2DDlg::addSubMenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    menus_.insert(m->objectName(), m);
    items_.insert(m->objectName(), m->menuAction());
    return m;
}

void TPlot2DDlg::setItemsVisible(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QAction* a = item(QString::fromLatin1(n)))
            a->setVisible(on);
}

void TPlot2DDlg::setItemsEnabled(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QAction* a = item(QString::fromLatin1(n)))
            a->setEnabled(on);
}

void TPlot2DDlg::setItemsChecked(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QAction* a = item(QString::fromLatin1(n)))
            a->setChecked(on);
}

std::function<void()> TPlot2DDlg::dialogCommand(const char* dialog)
{
    return [this, dialog] { vexa::runPlotAction(dialog, *this); };
}

QMenu* TPlot2DDlg::addCombineAndScaleItems(QMenu* data)
{
    QMenu* combine = addSubMenu(data, "CombineItem", "C&ombine");
    addItem(combine, "CombineAddItem", "&Add...", dialogCommand("TDataAddDlg"));
    addItem(combine, "CombineSubtractItem", "&Subtract...", dialogCommand("TDataSubtractDlg"));
    addItem(combine, "CombineMultiplyItem", "&Multiply...", dialogCommand("TDataMultiplyDlg"));
    addItem(combine, "CombineDivideItem", "&Divide...", dialogCommand("TDataDivideDlg"));
    addItem(data, "ScaleItem", "&Scale...", dialogCommand("TDataScaleDlg"));
    addItem(data, "NormaliseItem", "&Normalise...", dialogCommand("TDataNormaliseDlg"));
    addItem(data, "BaselineItem", "S&ubtract Baseline...", dialogCommand("TDataSubBaseLineDlg"));
    addItem(data, "CropRangeItem", "&Crop Range...", dialogCommand("TDataCropRangeDlg"));
    return combine;
}

void TPlot2DDlg::BuildMenus()
{
    auto main = [](const char* handler) { return [handler] { mainCommand(handler); }; };
    auto mainThenCopy = [this](const char* handler) {
        return [this, handler] {
            mainCommand(handler);
            CopyMainMenuState();
        };
    };

    // ---- File
    QMenu* file = addMenu("FileMenu", "&File", kFile);
    addItem(file, "VexaNewMeasurement", "New Measurement...", main("VexaNewMeasurementClick"));
    addItem(file, "NewTimeTaggedMeasurement1", QString())->setVisible(false);
    QAction* multi = addItem(file, "VexaMultipleMeasurement", "Multiple Measurements...");
    multi->setVisible(false);
    multi->setEnabled(false);
    QMenu* lt = addSubMenu(file, "FileNewLifetimeItem", "New Lifetime Measurement");
    lt->menuAction()->setVisible(false);
    addItem(lt, "LTManualTCSPCItem", "Manual...", mainThenCopy("LTManualTCSPCItemClick"));
    addItem(lt, "LTXrayMicroItem", "Microscope (ext)", mainThenCopy("LTXRayMicroItemClick"))
        ->setVisible(false);
    addItem(lt, "LTMultipleItem", "Multiple...", main("LTMultipleItemClick"));
    QMenu* tres = addSubMenu(lt, "TRESItem", "TRES");
    addItem(tres, "LTExScanItem", "Excitation Scan...", main("LTExScanItemClick"));
    addItem(tres, "LTEmScanItem", "Emission Scan...", main("LTEmScanItemClick"));
    addItem(lt, "LTAnisoItem", "Anisotropy...", main("LTAnisoItemClick"));
    addItem(lt, "LTTempItem", "Temperature...", main("LTTempItemClick"));
    items_.insert("AutoSeparator", lt->addSeparator());
    QMenu* sp = addSubMenu(file, "FileNewItem", "New Spectral Measurement");
    sp->menuAction()->setVisible(false);
    addItem(sp, "EmScanItem", "E&mission Scan...", main("EmScanItemClick"));
    addItem(sp, "ExScanItem", "E&xcitation Scan...", main("ExScanItemClick"));
    addItem(sp, "SynScanItem", "&Synchronous Scan...", main("SynScanItemClick"));
    QMenu* corr = addSubMenu(sp, "CorrScanItem", "&Correction Scan");
    addItem(corr, "Em1CorrScanItem", "Emission &1...", main("Em1CorrScanItemClick"));
    addItem(corr, "Em2CorrScanItem", "Emission &2...", main("Em2CorrScanItemClick"));
    addItem(corr, "ExCorrScanitem", "E&x. (Ref. Detector) ...", main("ExCorrScanItemClick"));
    QMenu* aniso = addSubMenu(sp, "AnisoScanItem", "&Anisotropy Scan");
    addItem(aniso, "EmAnisoScanItem", "Emission...", main("EmAnisoScanItemClick"));
    addItem(aniso, "ExAnisoScanItem", "Excitation...", main("ExAnisoScanItemClick"));
    addItem(sp, "KineticScanItem", "Kinetic Scan", main("KineticScanItemClick"))->setVisible(false);
    addItem(sp, "TempScanItem", "&Temperature Scan...", main("TempScanItemClick"));
    items_.insert("MapDivider", sp->addSeparator());
    addItem(sp, "EmMapItem", "Emission &Map...", main("EmMapItemClick"));
    addItem(sp, "SynMapItem", "S&ynchronous Map...", main("SynMapItemClick"));
    addItem(sp, "TempMapItem", "T&emperature Map...", main("TempMapItemClick"));
    QAction* open = addItem(file, "OpenItem", "&Open...", main("OpenItemClick"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    open->setStatusTip(QStringLiteral("Open a file"));
    QAction* browse = addItem(file, "FileBrowse11", "FileBrowse1", [] {
        if (auto& f = vexa::plotWindowHooks().showFileBrowser)
            f();
    });
    browse->setVisible(false);
    browse->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    addSubMenu(file, "RecentFiles1", "&Recent Files");
    items_.insert("bar1", file->addSeparator());
    addItem(file, "SaveItem", "&Save", [this] { Save(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(file, "SaveAsItem", "Save &As...", [this] { SaveAsDialog(); });
    addItem(file, "CloseItem", "&Close", [this] { close(); });
    addItem(file, "CloseAllItem", "C&lose All", [this] { CloseAllItemClick(); });
    items_.insert("N7", file->addSeparator());
    addItem(file, "intempropt", "Properties...", [this] { PropertiesClick(); });
    items_.insert("N3", file->addSeparator());
    addItem(file, "ImportfromOscilloscope1", "Import from Oscilloscope",
            main("ImportFromOscilloscope1Click"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    addItem(file, "ImportVUGItem", "&Import VUG...", main("ImportVUGItemClick"));
    addItem(file, "ImportASCIIItem", "I&mport ASCII...", main("ImportASCIIItemClick"));
    addItem(file, "DataExport", "&Export ASCII ...", [this] { DataExportClick(); });
    items_.insert("N1", file->addSeparator());
    addItem(file, "PrintSetupItem", "P&rint Setup...", main("Printsetup1Click"));
    addItem(file, "Print1", "&Print...", [this] { Print1Click(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    items_.insert("N2", file->addSeparator());
    QAction* exit = addItem(file, "ExitItem", "E&xit", [this] {
        mainButton("Data", 0);
        // The program's end destroys this window and the menu that is still
        // handling the click or key, so it runs once the menu is done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = QPointer<TPlot2DDlg>(this)] {
                mainCommand("ExitItemClick");
                // The end was refused: the window is still the active one and
                // gets its buttons back.
                if (self)
                    self->SyncToolbar();
            },
            Qt::QueuedConnection);
    });
    exit->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    exit->setStatusTip(QStringLiteral("Exit application"));

    // ---- Edit
    QMenu* edit = addMenu("Edit1", "&Edit", kEdit);
    addItem(edit, "EditCopyItem", "&Copy", [this] { EditCopyItemClick(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));

    // ---- View
    QMenu* view = addMenu("ViewMenu", "&View", kView);
    addItem(view, "nFLampSetup", "nF Lamp Setup", main("nFlampSetupClick"));
    addItem(view, "uFLampSetup", QString::fromUtf8("\u00B5F Lamp Setup ..."), main("uFLampSetUpClick"));
    addItem(view, "SigRateItem", "Signal &Rate...", main("SigRateItemClick"));
    items_.insert("ViewDiv2", view->addSeparator());
    auto* viewGroup = new QActionGroup(this);
    auto* popupGroup = new QActionGroup(this);
    struct ViewItem {
        const char* main;
        const char* popup;
        const char* caption;
        void (TPlot2DDlg::*fn)();
    };
    const ViewItem views[] = {
        {"As2DPlot1", "As2DPlot2", "As &2D Plot", &TPlot2DDlg::As2DPlot1Click},
        {"AsContourPlot1", "AsContourPlot2", "As &Contour Plot", &TPlot2DDlg::AsContourPlot1Click},
        {"As2FPlot1", "As2FPlot2", "As 2&F Plot", &TPlot2DDlg::As2FPlot1Click},
        {"As3DPlot1", "As3DPlot2", "As &3D Plot", &TPlot2DDlg::As3DPlot1Click},
        {"AsText1", "AsText2", "As Te&xt", &TPlot2DDlg::AsText1Click},
    };
    for (const ViewItem& v : views) {
        QAction* a = addItem(view, v.main, v.caption, [this, fn = v.fn] { (this->*fn)(); });
        a->setCheckable(true);
        viewGroup->addAction(a);
    }
    items_.insert("N4", view->addSeparator());
    addItem(view, "PlotOptionsItem", "&Plot Options...", [this] { PopUpPlotOptionsClick(); });
    addItem(view, "ZoomInItem", "&Zoom In", [this] { PopUpZoomInClick(); })->setCheckable(true);
    addItem(view, "ZoomOutItem", "Zoom &Out", [this] { PopUpZoomOutClick(); });
    addItem(view, "CursorItem", "C&ursor", [this] { PopUpYCursorClick(); })->setCheckable(true);
    addItem(view, "ViewGridItem", "&Grid", [this] { PopUpGridClick(); })->setCheckable(true);
    addItem(view, "ViewPeaksItem", "Pea&ks")->setCheckable(true);
    addItem(view, "Normalise1", "&Normalise", [this] { PopUpNormaliseClick(); })->setCheckable(true);
    items_.insert("N5", view->addSeparator());
    addItem(view, "StatusBarItem", "&Status Bar", [this] {
        mainCommand("StatusBarItemClick");
        CopyMainMenuState();
    })->setCheckable(true);
    addItem(view, "ToolBarItem", "&Tool Bar", [this] {
        mainCommand("ToolBarItemClick");
        CopyMainMenuState();
    })->setCheckable(true);

    // ---- Data (filled by the descendants)
    QMenu* data = addMenu("DataMenu", "&Data", kData);
    data->menuAction()->setVisible(false);

    // ---- Options
    QMenu* options = addMenu("OptionsMenu", "&Options", kOptions);
    QMenu* defaults = addSubMenu(options, "PlotDefaultItem", "Plot &Defaults...");
    addItem(defaults, "Plot2DDefaultsItem", "&2D...", main("Plot2DDefaultsItemClick"));
    addItem(defaults, "Plot3DDefaultsItem", "&3D...", main("Plot3DDefaultsItemClick"));
    addItem(defaults, "Contour1", "&Contour...", main("PlotContourDefaultsItemClick"));
    addItem(options, "WindowOptionItem", "&Window Options...", main("WindowOptionsItemClick"));
    items_.insert("HardwareConfigSep", options->addSeparator());
    addItem(options, "HardwareConfigItem", "&Hardware Configuration...", main("HardwareConfig1Click"));
    addItem(options, "WembConfigItem", "&Wemb Configuration...", main("WembConfiguration1Click"));
    addItem(options, "DriverDetails1", "Dri&vers && Cards...", main("DisplayConfigurationClick"));

    // ---- Window
    QMenu* window = addMenu("WindowMenu", "&Window", kWindow);
    addItem(window, "TileVerticallyItem", "&Tile Vertically", main("TileVertClick"));
    addItem(window, "TileHorizontallyItem", "Tile &Horizontally", main("TileHorizClick"));
    addItem(window, "CascadeItem", "&Cascade", main("Cascade1Click"));
    addItem(window, "ArrangeIconsItem", "&Arrange Icons", main("ArrangeIcons1Click"));
    window->addSeparator();
    addItem(window, "ItemExtract", "&Extract...", [this] { PopUpExtractClick(); });
    addItem(window, "ItemSplit", "&Split", [this] { PopUpSplitClick(); });
    addItem(window, "ItemJoinVisible", "&Join Visible", [this] { ItemJoinVisibleClick(); });
    addItem(window, "InsertScansItem", "&Insert scans", [this] { PopupInsertScansClick(); });
    addItem(window, "DeleteScansItem", "&Delete scans", [this] { PopupDeleteScansClick(); });
    items_.insert("ChildSeparator", window->addSeparator());
    connect(window, &QMenu::aboutToShow, this, [this] { CreateChildWindowItems(); });

    // ---- Help
    QMenu* help = addMenu("HelpMenu", "&Help", kHelp);
    addItem(help, "HelpTopics1", "&Help Topics", main("HelpTopics1Click"));
    addItem(help, "AboutItem", "&About...", main("About2Click"));

    // ---- pop-up menu
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    connect(popup_, &QMenu::aboutToShow, this, [this] { OnMenuPopup(); });
    // The pop-up Zoom In arms zoom like the View menu's item and the "[" key.
    addItem(popup_, "PopUpZoomIn", "&Zoom In", [this] { PopUpZoomInClick(); })->setCheckable(true);
    addItem(popup_, "PopUpZoomOut", "Zoom &Out", [this] { PopUpZoomOutClick(); });
    addItem(popup_, "PopUpCropRange", "&Crop Range...", [this] { PopUpCropRangeClick(); });
    items_.insert("PopSep1", popup_->addSeparator());
    QMenu* popView = addSubMenu(popup_, "PopUpView", "View");
    for (const ViewItem& v : views) {
        QAction* a = addItem(popView, v.popup, v.caption, [this, fn = v.fn] { (this->*fn)(); });
        a->setCheckable(true);
        popupGroup->addAction(a);
    }
    items_.insert("PopupViewDiv1", popup_->addSeparator());
    addItem(popup_, "PopUpYCursor", "C&ursor", [this] { PopUpYCursorClick(); })->setCheckable(true);
    addItem(popup_, "PopUpGrid", "&Grid", [this] { PopUpGridClick(); })->setCheckable(true);
    addItem(popup_, "PopUpNormalise", "&Normalise", [this] { PopUpNormaliseClick(); })
        ->setCheckable(true);
    addItem(popup_, "PopUpPlotOptions", "&Plot Options...", [this] { PopUpPlotOptionsClick(); });
    items_.insert("Plot2dSeperator", popup_->addSeparator());
    addItem(popup_, "PopUpSplit", "&Split", [this] { PopUpSplitClick(); });
    addItem(popup_, "PopUpExtract", "&Extract...", [this] { PopUpExtractClick(); });
    items_.insert("N6", popup_->addSeparator());
    addItem(popup_, "PopupInsertScans", "&Insert scans", [this] { PopupInsertScansClick(); });
    addItem(popup_, "PopupDeleteScans", "&Delete scans", [this] { PopupDeleteScansClick(); });
    items_.insert("N9", popup_->addSeparator());
    addItem(popup_, "Properties", "P&roperties...", [this] { PropertiesClick(); });

    // Design state.
    setItemsChecked({"As2DPlot1", "As2DPlot2"}, true);
    setItemsVisible({"As2FPlot1", "As2FPlot2", "ZoomOutItem", "PopUpZoomOut", "PopUpCropRange"},
                    false);
    setItemsEnabled({"As2FPlot1", "As2FPlot2"}, false);
    setItemsEnabled({"PopUpNormalise", "Normalise1"}, false);
}

void TPlot2DDlg::contextMenuEvent(QContextMenuEvent* e)
{
    popup_->popup(e->globalPos());
}

// ---- menu state

void TPlot2DDlg::UpdateMenus()
{
    const TMeasContainer& c = *container_;
    const bool live = engine_->live;
    const bool several = c.ScanCount() > 1;
    const int windows = int(openWindows().size());
    if (live) {
        setItemsVisible({"Plot2dSeperator", "ItemJoinVisible"}, false);
        mainButton("Join", 0);
    } else {
        setItemsVisible({"Plot2dSeperator"}, several);
        if (windows > 1) {
            setItemsVisible({"ItemJoinVisible"}, true);
            mainButton("Join", 1);
        }
    }
    setItemsVisible({"InsertScansItem", "DeleteScansItem", "ChildSeparator"}, !live);
    const bool separator = item("Plot2dSeperator")->isVisible();
    setItemsVisible({"ItemSplit", "PopUpSplit", "ItemExtract", "PopUpExtract"}, separator);
    mainButton("Split", separator ? 1 : 0);
    mainButton("Extract", separator ? 1 : 0);
    // A view this program does not carry is not offered: its command would
    // do nothing and leave its button pressed.
    const bool surfaces = several && !live && c.HasUniformStep();
    const bool solid = surfaces && CanShowView(vexa::View3D);
    const bool contour = surfaces && CanShowView(vexa::ViewContour);
    const bool text = CanShowView(vexa::ViewText);
    setItemsVisible({"As3DPlot1", "As3DPlot2"}, solid);
    setItemsVisible({"AsContourPlot1", "AsContourPlot2"}, contour);
    mainButton("View3D", solid ? 1 : 0);
    mainButton("ViewContour", contour ? 1 : 0);
    setItemsEnabled({"AsText1", "AsText2"}, text);
    setItemsEnabled({"PlotOptionsItem", "PopUpPlotOptions"}, !live);
    mainButton("ViewText", text ? 1 : 0);
}

void TPlot2DDlg::ShowPlotMenus(bool show)
{
    const bool zoomedOut = engine_->zoomed && show;
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, zoomedOut);
    setItemsVisible({"PopUpZoomIn", "PopSep1", "PopUpYCursor", "PopUpGrid", "PopupViewDiv1",
                     "ZoomInItem", "CursorItem", "ViewGridItem"},
                    show);
    setItemsEnabled({"EditCopyItem"}, show);
}

void TPlot2DDlg::EnableViewCommands(bool on)
{
    for (const char* b : {"ZoomIn", "Cursor", "Grid", "Peaks", "Join", "Split"})
        mainButton(b, on ? 1 : 0);
    mainButton("ZoomOut", item("PopUpZoomOut")->isVisible() ? 1 : 0);
    setItemsEnabled({"InsertScansItem", "DeleteScansItem", "ItemSplit", "ItemJoinVisible",
                     "PopupInsertScans", "PopupDeleteScans", "PopUpSplit", "PopUpCropRange",
                     "PopUpZoomIn", "PopUpZoomOut", "ZoomInItem", "ZoomOutItem"},
                    on);
}

void TPlot2DDlg::EnableAs2FItems()
{
    const bool fit = container_->HasFitSet();
    setItemsVisible({"As2FPlot1", "As2FPlot2"}, fit);
    setItemsEnabled({"As2FPlot1", "As2FPlot2"}, fit);
}

void TPlot2DDlg::SyncToolbar()
{
    UpdateMenus();
    mainButton("Data", 1);
    const vexa::Plot2DEngine& e = *engine_;
    mainButton("PlotOptions", item("PlotOptionsItem")->isEnabled() ? 1 : 0);
    mainButton("View2D", item("As2DPlot1")->isVisible() ? 1 : 0);
    mainButton("View3D", item("As3DPlot1")->isVisible() ? 1 : 0);
    mainButton("ViewContour", item("AsContourPlot1")->isVisible() ? 1 : 0);
    mainButton("ViewText", item("AsText1")->isEnabled() ? 1 : 0);
    mainButton("Extract", item("ItemExtract")->isVisible() ? 1 : 0);
    mainButton("Split", item("ItemSplit")->isVisible() ? 1 : 0);
    mainButton("Join", item("ItemJoinVisible")->isVisible() ? 1 : 0);
    auto hint = [](const char* what, bool down) {
        return QString::fromLatin1(what) + (down ? " Off|" : " On|");
    };
    switch (e.viewMode) {
    case vexa::ViewPlot2D:
    case vexa::View2F:
        EnableViewCommands(true);
        mainButton("View2D", -1, 1);
        mainButton("ZoomIn", -1, zoomArmed_ ? 1 : 0);
        mainButton("ZoomOut", item("PopUpZoomOut")->isVisible() ? 1 : 0);
        setItemsChecked({"PopUpYCursor", "CursorItem"}, e.options.ShowCursor);
        mainButton("Cursor", -1, e.options.ShowCursor, hint("Cursor", e.options.ShowCursor));
        mainButton("Grid", -1, e.options.DrawGrid, hint("Grid", e.options.DrawGrid));
        mainButton("Peaks", -1, e.options.ShowPeaks, hint("Peaks", e.options.ShowPeaks));
        break;
    case vexa::View3D:
        EnableViewCommands(false);
        mainButton("View3D", -1, 1);
        break;
    case vexa::ViewContour:
        EnableViewCommands(true);
        mainButton("ViewContour", -1, 1);
        break;
    default:
        EnableViewCommands(false);
        mainButton("ViewText", -1, 1);
        break;
    }
    // A decay with its fit has no contour view.
    if (plotKind() == 5) {
        mainButton("ViewContour", 0);
        setItemsEnabled({"AsContourPlot1", "AsContourPlot2"}, false);
    }
}

void TPlot2DDlg::OnMenuPopup()
{
    const bool live = engine_->live;
    setItemsEnabled({"PopupInsertScans", "PopupDeleteScans"}, !live);
    if (vexa::isMapContainer(*container_))
        setItemsEnabled({"PopupInsertScans"}, false);
}

void TPlot2DDlg::CopyMainMenuState()
{
    auto& query = vexa::plotWindowHooks().mainMenuItem;
    if (!query)
        return;
    using State = vexa::PlotWindowHooks::MenuItemState;
    auto copy = [&](const char* name, bool enabled) {
        State s;
        QAction* a = item(QString::fromLatin1(name));
        if (a && query(name, s)) {
            a->setVisible(s.visible);
            if (enabled)
                a->setEnabled(s.enabled);
            if (a->isCheckable())
                a->setChecked(s.checked);
        }
    };
    for (const char* n : {"FileNewItem", "FileNewLifetimeItem", "VexaNewMeasurement", "nFLampSetup",
                          "uFLampSetup", "SigRateItem"})
        copy(n, true);
    for (const char* n : {"EmScanItem", "ExScanItem", "SynScanItem", "CorrScanItem",
                          "AnisoScanItem", "KineticScanItem", "TempScanItem", "EmMapItem",
                          "SynMapItem", "LTManualTCSPCItem", "LTXrayMicroItem", "LTMultipleItem",
                          "TRESItem", "LTExScanItem", "LTEmScanItem", "LTAnisoItem", "LTTempItem",
                          "AutoSeparator", "N2", "StatusBarItem", "ToolBarItem"})
        copy(n, false);
    item("MapDivider")->setVisible(item("EmMapItem")->isVisible());
    State s;
    if (query("HardwareConfigItem", s)) {
        setItemsVisible({"HardwareConfigItem", "HardwareConfigSep"}, s.visible);
    }
    if (query("WembConfigItem", s))
        setItemsVisible({"WembConfigItem"}, s.visible);
    if (query("DriverDetails1", s))
        setItemsVisible({"DriverDetails1"}, s.visible);
    // While a measurement runs the data items of the Window menu wait.
    if (query("FileNewLifetimeItem", s))
        setItemsEnabled({"ItemExtract", "DeleteScansItem", "InsertScansItem", "ItemJoinVisible",
                         "ItemSplit"},
                        s.enabled);
}

void TPlot2DDlg::ShowLampMenuItems()
{
    setItemsVisible({"nFLampSetup"}, lampPresent("ns"));
    setItemsVisible({"uFLampSetup"}, lampPresent("us"));
}

void TPlot2DDlg::CreateChildWindowItems()
{
    QMenu* window = menu(QStringLiteral("WindowMenu"));
    if (!window || !windowMenuRebuild())
        return;
    for (QAction* a : window->actions()) {
        if (a->property("childWindow").isValid()) {
            window->removeAction(a);
            a->deleteLater();
        }
    }
    int n = 0;
    for (TPlot2DDlg* w : openWindows()) {
        QAction* a = window->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setProperty("childWindow", true);
        a->setCheckable(true);
        a->setChecked(w == this);
        QPointer<TPlot2DDlg> target(w);
        connect(a, &QAction::triggered, this, [target] {
            if (!target)
                return;
            // On the MDI area the frame is what becomes active.
            auto* frame = qobject_cast<QMdiSubWindow*>(target->parentWidget());
            if (frame && frame->mdiArea()) {
                frame->mdiArea()->setActiveSubWindow(frame);
                return;
            }
            target->raise();
            target->activateWindow();
        });
    }
}
