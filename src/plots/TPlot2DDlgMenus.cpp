// The plot window's menus: the main menu that the main window shows while
// the window is active, the pop-up menu, and the rules that keep their
// items and the main window's tool-bar buttons in step with the view.
#include "plots/TPlot2DDlg.h"

#include "plots/PlotActions.h"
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

using vexa::MainItem;
using vexa::PlotButton;

// Merge groups of the menus in the main window's menu bar.
enum MenuGroup { kFile = 0, kEdit = 1, kView = 2, kData = 3, kOptions = 7, kWindow = 8, kHelp = 9 };

// Reads the "Present" value from the machine-wide registry key of the named lamp kind. A value
// that does not exist and a registry that cannot be read both count as no lamp, so the caller gets
// a plain yes or no and needs no error handling of its own.
bool lampPresent(const char* kind)
{
    const std::string key = std::string("\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Lamps\\") + kind;
    try {
        const auto v = vexa::Registry::instance().readValue(vexa::Hive::LocalMachine, key, "Present");
        if (!v)
            return false;
        // The stored type decides how the value is read. A number counts as present when it is not
        // zero, so 2 works as well as 1.
        if (v->type == vexa::RegType::DWord)
            return v->dword != 0;
        // Binary data is judged by its first byte alone: 01 00 means present, 00 01 means absent,
        // and empty data means absent. The empty test must come first because the next test reads
        // element 0.
        if (v->type == vexa::RegType::Binary)
            return !v->data.empty() && v->data[0] != 0;
        // Other types are compared as exact text, so "TRUE" or "yes" gives false.
        return v->data == "1" || v->data == "True" || v->data == "true";
    } catch (const vexa::ERegistryError&) {
        return false;
    }
}

} // namespace

// Finds an action by its object name and gives null for a name that was not registered. The
// setItems helpers test for null, but UpdateMenus and SyncToolbar dereference the result directly,
// so the names they use must exist in BuildMenus.
QAction* TPlot2DDlg::item(const QString& objectName) const
{
    return items_.value(objectName, nullptr);
}

QMenu* TPlot2DDlg::menu(const QString& objectName) const
{
    return menus_.value(objectName, nullptr);
}

// Creates an action owned by the menu, connects its command and registers it under its name, which
// is how the state methods below find it. Names must be unique across the main menu and the
// pop-up, because a second item with the same name would take over the entry of the first. An
// empty function leaves the action without a command.
QAction* TPlot2DDlg::addItem(QMenu* m, const char* name, const QString& caption,
                             std::function<void()> fn)
{
    QAction* a = m->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // The signal is triggered, not toggled, so setChecked from code updates the check mark without
    // running the command. With the window as context object, the connection ends when the window
    // is destroyed.
    if (fn)
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
    items_.insert(a->objectName(), a);
    return a;
}

// Creates a top-level menu owned by this window. The order of calls is kept in mergedMenus_, and
// the group index travels with the menu as a property.
QMenu* TPlot2DDlg::addMenu(const char* name, const QString& caption, int groupIndex)
{
    auto* m = new QMenu(caption, this);
    m->setObjectName(QString::fromLatin1(name));
    m->setProperty("groupIndex", groupIndex);
    menus_.insert(m->objectName(), m);
    // Registering the menu's own action under the same name lets the item helpers hide or disable
    // a whole menu, as they do a single command.
    items_.insert(m->objectName(), m->menuAction());
    mergedMenus_.push_back(m);
    return m;
}

// Creates a menu inside another one and registers it both as a menu and as an item, as addMenu
// does. It is not put into mergedMenus_, since it is reached through its parent.
QMenu* TPlot2DDlg::addSubMenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    menus_.insert(m->objectName(), m);
    items_.insert(m->objectName(), m->menuAction());
    return m;
}

// Shows or hides items by name and skips names that are not registered. A separator or submenu can
// be named too, as long as BuildMenus put its action into items_.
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

// Sets check marks without running the commands. For an item in an exclusive group, checking it
// also clears the mark on the others of that group.
void TPlot2DDlg::setItemsChecked(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QAction* a = item(QString::fromLatin1(n)))
            a->setChecked(on);
}

// Builds an item whose name, caption and shortcut come from the shared table instead of from the
// caller. The shared name is what later lets mainItem find the action again from the same MainItem
// value.
QAction* TPlot2DDlg::addMainItem(QMenu* m, MainItem which, std::function<void()> fn)
{
    const vexa::SharedMenuItem& shared = vexa::sharedMenuItem(which);
    QAction* a = addItem(m, shared.windowName(), QString::fromUtf8(shared.windowCaption()), std::move(fn));
    // An empty shortcut text in the table means that the item gets no key.
    if (*shared.windowShortcut())
        a->setShortcut(QKeySequence(QString::fromLatin1(shared.windowShortcut())));
    return a;
}

QMenu* TPlot2DDlg::addMainSubMenu(QMenu* parent, MainItem which)
{
    const vexa::SharedMenuItem& shared = vexa::sharedMenuItem(which);
    return addSubMenu(parent, shared.windowName(), QString::fromUtf8(shared.windowCaption()));
}

// Translates a main window item into this window's action of the same command, or null if this
// window has not built one.
QAction* TPlot2DDlg::mainItem(MainItem which) const
{
    return item(QString::fromLatin1(vexa::sharedMenuItem(which).windowName()));
}

// Wraps the opening of an analysis dialog for this window as a command for addItem. The dialog
// kind is captured by value, so the function can outlive this call.
std::function<void()> TPlot2DDlg::dialogCommand(vexa::AnalysisDialog dialog)
{
    return [this, dialog] { vexa::showAnalysisDialog(dialog, *this); };
}

// Adds the combine submenu and the scaling commands to the given menu and returns the submenu, so
// that a caller can extend it. It does not show the menu itself, and BuildMenus leaves the Data
// menu hidden.
QMenu* TPlot2DDlg::addCombineAndScaleItems(QMenu* data)
{
    QMenu* combine = addSubMenu(data, "CombineItem", "C&ombine");
    addItem(combine, "CombineAddItem", "&Add...", dialogCommand(vexa::AnalysisDialog::Add));
    addItem(combine, "CombineSubtractItem", "&Subtract...", dialogCommand(vexa::AnalysisDialog::Subtract));
    addItem(combine, "CombineMultiplyItem", "&Multiply...", dialogCommand(vexa::AnalysisDialog::Multiply));
    addItem(combine, "CombineDivideItem", "&Divide...", dialogCommand(vexa::AnalysisDialog::Divide));
    addItem(data, "ScaleItem", "&Scale...", dialogCommand(vexa::AnalysisDialog::Scale));
    addItem(data, "NormaliseItem", "&Normalise...", dialogCommand(vexa::AnalysisDialog::Normalise));
    addItem(data, "BaselineItem", "S&ubtract Baseline...", dialogCommand(vexa::AnalysisDialog::SubtractBaseline));
    addItem(data, "CropRangeItem", "&Crop Range...", dialogCommand(vexa::AnalysisDialog::CropRange));
    return combine;
}

// Builds the menus and the pop-up in display order and then sets their starting state. It has to
// run before the state methods below, which look up items by the names registered here. Separators
// that are shown or hidden later are registered by name like commands.
void TPlot2DDlg::BuildMenus()
{
    // The inner function captures the window and the item by value, because this helper is a local
    // that is gone by the time the user clicks.
    auto main = [this](MainItem which) { return [this, which] { main_.RunItem(which); }; };
    // For commands after which the main window's own menu state may differ. Copying it back at
    // once corrects this window's items: a click on Status Bar flips the check mark here first,
    // and the copy then sets it to what the main window reports.
    auto mainThenCopy = [this](MainItem which) {
        return [this, which] {
            main_.RunItem(which);
            CopyMainMenuState();
        };
    };
    // An item that runs the main window's command of the same item.
    auto passOn = [&](QMenu* m, MainItem which) { return addMainItem(m, which, main(which)); };

    // ---- File
    QMenu* file = addMenu("FileMenu", "&File", kFile);
    passOn(file, MainItem::NewMeasurement);
    passOn(file, MainItem::NewTimeTagged);
    QAction* multi = addItem(file, "VexaMultipleMeasurement", "Multiple Measurements...");
    multi->setVisible(false);
    multi->setEnabled(false);
    QMenu* lt = addMainSubMenu(file, MainItem::NewLifetimeMenu);
    // The lifetime and spectral submenus start hidden. CopyMainMenuState shows them when the main
    // window's own submenus are visible.
    lt->menuAction()->setVisible(false);
    addMainItem(lt, MainItem::ManualMeasurement, mainThenCopy(MainItem::ManualMeasurement));
    addMainItem(lt, MainItem::XRayMicro, mainThenCopy(MainItem::XRayMicro))->setVisible(false);
    passOn(lt, MainItem::LTMultiple);
    QMenu* tres = addMainSubMenu(lt, MainItem::TresMenu);
    passOn(tres, MainItem::LTExScan);
    passOn(tres, MainItem::LTEmScan);
    passOn(lt, MainItem::LTAniso);
    passOn(lt, MainItem::LTTemp);
    items_.insert("AutoSeparator", lt->addSeparator());
    QMenu* sp = addMainSubMenu(file, MainItem::NewSpectralMenu);
    sp->menuAction()->setVisible(false);
    passOn(sp, MainItem::EmScan);
    passOn(sp, MainItem::ExScan);
    passOn(sp, MainItem::SynScan);
    QMenu* corr = addMainSubMenu(sp, MainItem::CorrScanMenu);
    passOn(corr, MainItem::Em1CorrScan);
    passOn(corr, MainItem::Em2CorrScan);
    passOn(corr, MainItem::ExCorrScan);
    QMenu* aniso = addMainSubMenu(sp, MainItem::AnisoScanMenu);
    passOn(aniso, MainItem::EmAnisoScan);
    passOn(aniso, MainItem::ExAnisoScan);
    passOn(sp, MainItem::KineticScan)->setVisible(false);
    passOn(sp, MainItem::TempScan);
    items_.insert("MapDivider", sp->addSeparator());
    passOn(sp, MainItem::EmMap);
    passOn(sp, MainItem::SynMap);
    passOn(sp, MainItem::TempMap);
    passOn(file, MainItem::Open)->setStatusTip(QStringLiteral("Open a file"));
    QAction* browse = addItem(file, "FileBrowse11", "FileBrowse1", [this] { main_.ShowFileBrowser(); });
    browse->setVisible(false);
    browse->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    addMainSubMenu(file, MainItem::RecentFiles);
    items_.insert("bar1", file->addSeparator());
    addItem(file, "SaveItem", "&Save", [this] { Save(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(file, "SaveAsItem", "Save &As...", [this] { SaveAsDialog(); });
    // The window's frame in the main window closes with it, as through the
    // title bar: the frame would otherwise stay, empty, until Qt frees the
    // window, and stay the active one with this window's menus.
    addItem(file, "CloseItem", "&Close", [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->close();
        else
            close();
    });
    addItem(file, "CloseAllItem", "C&lose All", [this] { CloseAllItemClick(); });
    items_.insert("N7", file->addSeparator());
    addItem(file, "intempropt", "Properties...", [this] { PropertiesClick(); });
    items_.insert("N3", file->addSeparator());
    passOn(file, MainItem::ImportOscilloscope);
    passOn(file, MainItem::ImportVug);
    passOn(file, MainItem::ImportAscii);
    addItem(file, "DataExport", "&Export ASCII ...", [this] { DataExportClick(); });
    items_.insert("N1", file->addSeparator());
    passOn(file, MainItem::PrintSetup);
    addItem(file, "Print1", "&Print...", [this] { Print1Click(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    items_.insert("N2", file->addSeparator());
    QAction* exit = addMainItem(file, MainItem::Exit, [this] {
        // The queued call may run after this window is gone. It therefore holds the window by
        // QPointer, reaches the main window through its own reference instead of through this
        // window, and is posted to the application object, since a call posted to the window would
        // be dropped with it.
        main_.EnableDataButtons(false);
        // The program's end destroys this window and the menu that is still
        // handling the click or key, so it runs once the menu is done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = QPointer<TPlot2DDlg>(this), &main = main_] {
                main.RunItem(MainItem::Exit);
                // The end was refused: the window is still the active one and
                // gets its buttons back.
                if (self)
                    self->SyncToolbar();
            },
            Qt::QueuedConnection);
    });
    exit->setStatusTip(QStringLiteral("Exit application"));

    // ---- Edit
    QMenu* edit = addMenu("Edit1", "&Edit", kEdit);
    addItem(edit, "EditCopyItem", "&Copy", [this] { EditCopyItemClick(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));

    // ---- View
    QMenu* view = addMenu("ViewMenu", "&View", kView);
    passOn(view, MainItem::NsLampSetup);
    passOn(view, MainItem::UsLampSetup);
    passOn(view, MainItem::SignalRate);
    items_.insert("ViewDiv2", view->addSeparator());
    // The View menu and the pop-up need separate groups. Action groups are exclusive by default,
    // so in a shared group checking As2DPlot1 would clear As2DPlot2, although both stand for the
    // same view.
    auto* viewGroup = new QActionGroup(this);
    auto* popupGroup = new QActionGroup(this);
    struct ViewItem {
        const char* main;
        const char* popup;
        const char* caption;
        void (TPlot2DDlg::*fn)();
    };
    // One table feeds both the View menu and the pop-up's View submenu, so a new row appears in
    // both with the same caption and command. The two names in a row must differ because they
    // share one name table.
    const ViewItem views[] = {
        {"As2DPlot1", "As2DPlot2", "As &2D Plot", &TPlot2DDlg::As2DPlot1Click},
        {"AsContourPlot1", "AsContourPlot2", "As &Contour Plot", &TPlot2DDlg::AsContourPlot1Click},
        {"As2FPlot1", "As2FPlot2", "As 2&F Plot", &TPlot2DDlg::As2FPlot1Click},
        {"As3DPlot1", "As3DPlot2", "As &3D Plot", &TPlot2DDlg::As3DPlot1Click},
        {"AsText1", "AsText2", "As Te&xt", &TPlot2DDlg::AsText1Click},
    };
    for (const ViewItem& v : views) {
        // The member pointer is copied into the command, since the table is local to this method.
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
    // These two must be checkable, because CopyMainMenuState copies the check mark just for
    // checkable items.
    addMainItem(view, MainItem::StatusBar, mainThenCopy(MainItem::StatusBar))->setCheckable(true);
    addMainItem(view, MainItem::ToolBar, mainThenCopy(MainItem::ToolBar))->setCheckable(true);

    // ---- Data (filled by the descendants)
    QMenu* data = addMenu("DataMenu", "&Data", kData);
    // An empty Data menu is of no use, so it stays hidden at the start.
    data->menuAction()->setVisible(false);

    // ---- Options
    QMenu* options = addMenu("OptionsMenu", "&Options", kOptions);
    QMenu* defaults = addMainSubMenu(options, MainItem::PlotDefaultsMenu);
    passOn(defaults, MainItem::PlotDefaults2D);
    passOn(defaults, MainItem::PlotDefaults3D);
    passOn(defaults, MainItem::PlotDefaultsContour);
    passOn(options, MainItem::WindowOptions);
    items_.insert("HardwareConfigSep", options->addSeparator());
    passOn(options, MainItem::HardwareConfig);
    passOn(options, MainItem::WembConfig);
    passOn(options, MainItem::SoftwareConfig);

    // ---- Window
    QMenu* window = addMenu("WindowMenu", "&Window", kWindow);
    passOn(window, MainItem::TileVertically);
    passOn(window, MainItem::TileHorizontally);
    passOn(window, MainItem::Cascade);
    passOn(window, MainItem::ArrangeIcons);
    window->addSeparator();
    addItem(window, "ItemExtract", "&Extract...", [this] { PopUpExtractClick(); });
    addItem(window, "ItemSplit", "&Split", [this] { PopUpSplitClick(); });
    addItem(window, "ItemJoinVisible", "&Join Visible", [this] { ItemJoinVisibleClick(); });
    addItem(window, "InsertScansItem", "&Insert scans", [this] { PopupInsertScansClick(); });
    addItem(window, "DeleteScansItem", "&Delete scans", [this] { PopupDeleteScansClick(); });
    items_.insert("ChildSeparator", window->addSeparator());
    // The list of open windows is rebuilt right before the menu opens, so windows opened, closed
    // or renamed in the meantime show up correctly without being tracked.
    connect(window, &QMenu::aboutToShow, this, [this] { CreateChildWindowItems(); });

    // ---- Help
    QMenu* help = addMenu("HelpMenu", "&Help", kHelp);
    passOn(help, MainItem::HelpTopics);
    passOn(help, MainItem::About);

    // ---- pop-up menu
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    // The state of the scan commands is refreshed on each opening, because a run may have started
    // or ended since the last one.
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
    // Zooming out and cropping make sense once the plot is zoomed, so they start hidden and
    // ShowPlotMenus brings them in. The 2F view stays hidden until EnableAs2FItems finds a fit.
    setItemsVisible({"As2FPlot1", "As2FPlot2", "ZoomOutItem", "PopUpZoomOut", "PopUpCropRange"},
                    false);
    setItemsEnabled({"As2FPlot1", "As2FPlot2"}, false);
    setItemsEnabled({"PopUpNormalise", "Normalise1"}, false);
}

void TPlot2DDlg::contextMenuEvent(QContextMenuEvent* e)
{
    // The call returns at once instead of waiting for a choice. Opening the menu emits
    // aboutToShow, which runs OnMenuPopup first.
    popup_->popup(e->globalPos());
}

// ---- menu state

void TPlot2DDlg::UpdateMenus()
{
    // Works out from the run state, the number of scans, the open windows and the step which
    // commands make sense, and applies the result to menu items and tool-bar buttons together.
    // Later code, SyncToolbar above all, reads the answers back from the items.
    const TMeasContainer& c = *container_;
    const bool live = engine_->live;
    const bool several = c.ScanCount() > 1;
    const int windows = int(openWindows().size());
    if (live) {
        setItemsVisible({"Plot2dSeperator", "ItemJoinVisible"}, false);
        main_.EnableButton(PlotButton::Join, false);
    } else {
        // Splitting and extracting need more than one scan. With three scans in a window that is
        // not live the separator is shown, and the code below then offers Split and Extract; with
        // one scan they are hidden.
        setItemsVisible({"Plot2dSeperator"}, several);
        if (windows > 1) {
            setItemsVisible({"ItemJoinVisible"}, true);
            main_.EnableButton(PlotButton::Join, true);
        }
    }
    setItemsVisible({"InsertScansItem", "DeleteScansItem", "ChildSeparator"}, !live);
    // The separator's flag carries the combined answer "several scans and not live" to the
    // commands it belongs to. isVisible reports the action's own flag, so this also works while
    // the menu is closed.
    const bool separator = item("Plot2dSeperator")->isVisible();
    setItemsVisible({"ItemSplit", "PopUpSplit", "ItemExtract", "PopUpExtract"}, separator);
    main_.EnableButton(PlotButton::Split, separator);
    main_.EnableButton(PlotButton::Extract, separator);
    // A view this program does not carry is not offered: its command would
    // do nothing and leave its button pressed.
    const bool surfaces = several && !live && c.HasUniformStep();
    // Both surface views need several scans with a uniform step and no live run. Five scans with
    // uneven steps offer neither, whatever CanShowView says.
    const bool solid = surfaces && CanShowView(vexa::View3D);
    const bool contour = surfaces && CanShowView(vexa::ViewContour);
    const bool text = CanShowView(vexa::ViewText);
    setItemsVisible({"As3DPlot1", "As3DPlot2"}, solid);
    setItemsVisible({"AsContourPlot1", "AsContourPlot2"}, contour);
    main_.EnableButton(PlotButton::View3D, solid);
    main_.EnableButton(PlotButton::ViewContour, contour);
    // The text view is greyed out instead of hidden, which is why SyncToolbar tests isEnabled for
    // it and isVisible for the other views.
    setItemsEnabled({"AsText1", "AsText2"}, text);
    setItemsEnabled({"PlotOptionsItem", "PopUpPlotOptions"}, !live);
    main_.EnableButton(PlotButton::ViewText, text);
}

// Shows or hides the commands that act on a drawn plot. Zoom Out and Crop Range also need a zoomed
// plot: with show true and no zoom, Zoom In appears while these two stay hidden.
void TPlot2DDlg::ShowPlotMenus(bool show)
{
    const bool zoomedOut = engine_->zoomed() && show;
    setItemsVisible({"PopUpZoomOut", "PopUpCropRange", "ZoomOutItem"}, zoomedOut);
    setItemsVisible({"PopUpZoomIn", "PopSep1", "PopUpYCursor", "PopUpGrid", "PopupViewDiv1",
                     "ZoomInItem", "CursorItem", "ViewGridItem"},
                    show);
    setItemsEnabled({"EditCopyItem"}, show);
}

void TPlot2DDlg::EnableViewCommands(bool on)
{
    for (PlotButton b : {PlotButton::ZoomIn, PlotButton::Cursor, PlotButton::Grid, PlotButton::Peaks,
                         PlotButton::Join, PlotButton::Split})
        main_.EnableButton(b, on);
    // Zoom Out does not follow the argument but the visibility of its pop-up item, so
    // ShowPlotMenus must have set that visibility before this runs.
    main_.EnableButton(PlotButton::ZoomOut, item("PopUpZoomOut")->isVisible());
    setItemsEnabled({"InsertScansItem", "DeleteScansItem", "ItemSplit", "ItemJoinVisible",
                     "PopupInsertScans", "PopupDeleteScans", "PopUpSplit", "PopUpCropRange",
                     "PopUpZoomIn", "PopUpZoomOut", "ZoomInItem", "ZoomOutItem"},
                    on);
}

// Offers the 2F view when the container holds a fit. Visibility and enabling are both set because
// BuildMenus switches both off.
void TPlot2DDlg::EnableAs2FItems()
{
    const bool fit = container_->HasFitSet();
    setItemsVisible({"As2FPlot1", "As2FPlot2"}, fit);
    setItemsEnabled({"As2FPlot1", "As2FPlot2"}, fit);
}

void TPlot2DDlg::SyncToolbar()
{
    // The menu items come first, because the buttons below are set from their visible and enabled
    // flags.
    UpdateMenus();
    // This general switch comes before the single buttons, so that the calls after it can still
    // turn off what the current data does not allow.
    main_.EnableDataButtons(true);
    const vexa::Plot2DEngine& e = *engine_;
    main_.EnableButton(PlotButton::PlotOptions, item("PlotOptionsItem")->isEnabled());
    main_.EnableButton(PlotButton::View2D, item("As2DPlot1")->isVisible());
    main_.EnableButton(PlotButton::View3D, item("As3DPlot1")->isVisible());
    main_.EnableButton(PlotButton::ViewContour, item("AsContourPlot1")->isVisible());
    main_.EnableButton(PlotButton::ViewText, item("AsText1")->isEnabled());
    main_.EnableButton(PlotButton::Extract, item("ItemExtract")->isVisible());
    main_.EnableButton(PlotButton::Split, item("ItemSplit")->isVisible());
    main_.EnableButton(PlotButton::Join, item("ItemJoinVisible")->isVisible());
    // The hint names the opposite of the present state: a pressed Cursor button gets "Cursor
    // Off|", a released one "Cursor On|".
    auto hint = [](const char* what, bool down) {
        return QString::fromLatin1(what) + (down ? " Off|" : " On|");
    };
    // Presses the button of the current view and sets the view commands to match. The 2D and 2F
    // views share one button and one set of commands.
    switch (e.viewMode) {
    case vexa::ViewPlot2D:
    case vexa::View2F:
        EnableViewCommands(true);
        main_.SetButtonDown(PlotButton::View2D, true);
        main_.SetButtonDown(PlotButton::ZoomIn, zoomArmed_);
        main_.EnableButton(PlotButton::ZoomOut, item("PopUpZoomOut")->isVisible());
        setItemsChecked({"PopUpYCursor", "CursorItem"}, e.options.ShowCursor);
        main_.SetButtonDown(PlotButton::Cursor, e.options.ShowCursor, hint("Cursor", e.options.ShowCursor));
        main_.SetButtonDown(PlotButton::Grid, e.options.DrawGrid, hint("Grid", e.options.DrawGrid));
        main_.SetButtonDown(PlotButton::Peaks, e.options.ShowPeaks, hint("Peaks", e.options.ShowPeaks));
        break;
    case vexa::View3D:
        EnableViewCommands(false);
        main_.SetButtonDown(PlotButton::View3D, true);
        break;
    case vexa::ViewContour:
        EnableViewCommands(true);
        main_.SetButtonDown(PlotButton::ViewContour, true);
        break;
    // The text view ends up here, as does a mode without a case of its own, so the Text button is
    // the fallback.
    default:
        EnableViewCommands(false);
        main_.SetButtonDown(PlotButton::ViewText, true);
        break;
    }
    // A decay with its fit has no contour view.
    if (plotKind() == 5) {
        // This must follow the switch and UpdateMenus, since it overrides the contour button set
        // from the item's visibility above. The menu items are greyed out, not hidden.
        main_.EnableButton(PlotButton::ViewContour, false);
        setItemsEnabled({"AsContourPlot1", "AsContourPlot2"}, false);
    }
}

void TPlot2DDlg::OnMenuPopup()
{
    const bool live = engine_->live;
    // Both scan commands are off during a live run. For a map, insertion is switched off as well,
    // and that test must come second, because this call would otherwise turn insertion on again. A
    // map that is not live therefore still offers Delete scans.
    setItemsEnabled({"PopupInsertScans", "PopupDeleteScans"}, !live);
    if (vexa::isMapContainer(*container_))
        setItemsEnabled({"PopupInsertScans"}, false);
}

// Brings this window's copies of the main window's items in line with the originals. The state is
// pulled, so it is as fresh as the last call.
void TPlot2DDlg::CopyMainMenuState()
{
    auto copy = [&](MainItem which, bool enabled) {
        QAction* a = mainItem(which);
        const std::optional<vexa::MainItemState> s = main_.ItemState(which);
        // An item that is not built here, or for which the main window reports no state, keeps
        // what it had.
        if (!a || !s)
            return;
        a->setVisible(s->visible);
        if (enabled)
            a->setEnabled(s->enabled);
        if (a->isCheckable())
            a->setChecked(s->checked);
    };
    // The oscilloscope import is hidden where the main window cannot import:
    // a visible item here would do nothing.
    for (MainItem n : {MainItem::NewSpectralMenu, MainItem::NewLifetimeMenu, MainItem::NewMeasurement,
                       MainItem::NewTimeTagged, MainItem::NsLampSetup, MainItem::UsLampSetup,
                       MainItem::SignalRate, MainItem::ImportOscilloscope})
        copy(n, true);
    // For these items visibility and check mark are copied but not the enabled flag. The loop over
    // the shared table further down sets that flag for the ones that change the instrument.
    for (MainItem n : {MainItem::EmScan, MainItem::ExScan, MainItem::SynScan, MainItem::CorrScanMenu,
                       MainItem::AnisoScanMenu, MainItem::KineticScan, MainItem::TempScan,
                       MainItem::EmMap, MainItem::SynMap, MainItem::ManualMeasurement,
                       MainItem::XRayMicro, MainItem::LTMultiple, MainItem::TresMenu,
                       MainItem::LTExScan, MainItem::LTEmScan, MainItem::LTAniso, MainItem::LTTemp,
                       MainItem::StatusBar, MainItem::ToolBar})
        copy(n, false);
    // The divider follows the map item, so this must come after the copying above. Both names are
    // looked up without a null test and must have been registered by BuildMenus.
    item("MapDivider")->setVisible(item("EmMapItem")->isVisible());
    // A command that changes the instrument is on here exactly when it is
    // on in the main window, which keeps all of them off during a run.
    for (const vexa::SharedMenuItem& shared : vexa::kSharedMenuItems) {
        // Commands that do not change the instrument yield null here and are skipped, which leaves
        // their enabled flag as it is.
        QAction* a = vexa::changesInstrument(shared.item) ? mainItem(shared.item) : nullptr;
        if (const auto s = a ? main_.ItemState(shared.item) : std::nullopt)
            a->setEnabled(s->enabled);
    }
    // The separator is shown and hidden together with the Hardware Config item.
    if (const auto s = main_.ItemState(MainItem::HardwareConfig))
        setItemsVisible({"HardwareConfigItem", "HardwareConfigSep"}, s->visible);
    if (const auto s = main_.ItemState(MainItem::WembConfig))
        setItemsVisible({"WembConfigItem"}, s->visible);
    if (const auto s = main_.ItemState(MainItem::SoftwareConfig))
        setItemsVisible({"DriverDetails1"}, s->visible);
    // The Window menu's data commands stay offered during a run: a window
    // the run fills refuses them itself and says why; any other window
    // takes them.
}

// Offers each lamp setup command according to its own registry entry. If the "ns" entry holds the
// number 1 and "us" has none, the first command is shown and the second hidden.
void TPlot2DDlg::ShowLampMenuItems()
{
    setItemsVisible({"nFLampSetup"}, lampPresent("ns"));
    setItemsVisible({"uFLampSetup"}, lampPresent("us"));
}

// Replaces the list of open windows at the end of the Window menu. When windowMenuRebuild returns
// false, the existing entries are left untouched.
void TPlot2DDlg::CreateChildWindowItems()
{
    QMenu* window = menu(QStringLiteral("WindowMenu"));
    if (!window || !windowMenuRebuild())
        return;
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it. The childWindow property marks the entries made by this method and keeps the fixed
    // commands from being removed.
    for (QAction* a : window->actions()) {
        if (a->property("childWindow").isValid()) {
            window->removeAction(a);
            // Removing an action from a menu does not delete it. The deletion is deferred in case
            // the action is still delivering its signal.
            a->deleteLater();
        }
    }
    int n = 0;
    for (TPlot2DDlg* w : openWindows()) {
        // Numbering starts at 1, so the first window reads "&1" plus its title. The title is
        // filled in last, so a "%1" inside it is not mistaken for a placeholder. These entries
        // stay out of items_ because they are thrown away at the next rebuild.
        QAction* a = window->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setProperty("childWindow", true);
        a->setCheckable(true);
        a->setChecked(w == this);
        // The listed window can be closed while its entry still exists. The guarded pointer turns
        // null then, and the click does nothing.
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
            // A window without a frame on an MDI area is brought to the front and activated
            // directly.
            target->raise();
            target->activateWindow();
        });
    }
}
