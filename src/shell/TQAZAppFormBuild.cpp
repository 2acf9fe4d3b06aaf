// Construction of the main window's menus, tool bar and status panels.

#include "shell/TQAZAppForm.h"

#include "shell/THistoryList.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QIcon>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

using vexa::MainItem;
using vexa::SetupKind;
using Cmd = vexa::PlotButton;

namespace {

// Merge groups of the main menus (a plot window's menu of the same group
// takes the place of the main one while the window is active).
constexpr int kGroupFile = 0, kGroupEdit = 1, kGroupView = 2, kGroupOptions = 7, kGroupHelp = 9;

// The label belongs to its parent through Qt's ownership. Its object name is the handle for later
// access: layoutStatusPanels finds the operation panel as Panel("OperationPanel"), so a renamed
// label has to be renamed there too.
QLabel* panelLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

// A readout panel of the first status panel: the arm title and the device
// readouts that the device layer writes by object name.
QFrame* readoutPanel(QWidget* parent, const char* name,
                     std::initializer_list<std::pair<const char*, const char*>> labels)
{
    // Labels are created even for an empty text, because the readouts start blank and are filled
    // later through their object names. The frame owns the layout and the labels.
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* lay = new QHBoxLayout(f);
    lay->setContentsMargins(3, 0, 3, 0);
    lay->setSpacing(0);
    // The count test in this loop holds just once: the first label makes the count 1, the spacer
    // then makes it 2, and the second label takes it to 3. The readouts after the caption
    // therefore stand side by side with no gap, as the layout's own spacing is 0.
    for (const auto& [labelName, text] : labels) {
        auto* l = new QLabel(QString::fromLatin1(text), f);
        l->setObjectName(labelName);
        lay->addWidget(l);
        // The caption (an arm's with its grating's name) ends in a word:
        // a gap keeps the readout after it from joining that word.
        if (lay->count() == 1)
            lay->addSpacing(6);
    }
    return f;
}

// A status panel of a value and a unit label ("00000000" " counts  ").
QFrame* valuePanel(QWidget* parent, const char* name, const char* valueName, const QString& value,
                   const char* unitName, const QString& unit)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* lay = new QHBoxLayout(f);
    lay->setContentsMargins(3, 0, 3, 0);
    auto* v = new QLabel(value, f);
    v->setObjectName(valueName);
    auto* u = new QLabel(unit, f);
    u->setObjectName(unitName);
    lay->addWidget(v);
    lay->addWidget(u);
    // buildStatusPanels places the count panels by hand and reads width() straight after this
    // call. Without adjustSize a frame that was never shown would still report Qt's default size
    // instead of the width its two labels need.
    f->adjustSize();
    return f;
}

} // namespace

// The menu owns the action. The object name matters as much as the caption, since Item() finds the
// action by it when items are hidden, mirrored in the pop-up menus or triggered from the tool bar.
QAction* TQAZAppForm::addItem(QMenu* menu, const char* name, const char* text, const QKeySequence& key)
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

// Name, caption and shortcut come from the shared table, so a change there reaches the menu
// without an edit here. An empty shortcut text becomes an empty key sequence, which the other
// overload does not set.
QAction* TQAZAppForm::addItem(QMenu* menu, MainItem item)
{
    const vexa::SharedMenuItem& shared = vexa::sharedMenuItem(item);
    return addItem(menu, shared.name, shared.caption, QKeySequence(QString::fromLatin1(shared.shortcut)));
}

QMenu* TQAZAppForm::addSubmenu(QMenu* parent, MainItem item)
{
    const vexa::SharedMenuItem& shared = vexa::sharedMenuItem(item);
    QMenu* m = parent->addMenu(QString::fromUtf8(shared.caption));
    m->setObjectName(shared.name);
    // The menu and the action that represents it in the parent carry the same name. They differ in
    // type, so a lookup for an action by this name gets the entry whose visibility shows or hides
    // the whole submenu.
    m->menuAction()->setObjectName(shared.name);
    return m;
}

void TQAZAppForm::buildMenus()
{
    // Wraps a command so that a std::exception ends in a message box: Qt does not support
    // exceptions that leave a slot and pass through its event loop. The result holds its own copy
    // of f, so it stays valid as a connection after buildMenus has returned. The helpers on, later
    // and setup capture these locals by reference and may be used only inside this function.
    auto guarded = [this](auto f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                vexa::reportException(e);
            }
        };
    };
    // Runs the command directly within the triggered signal, while the menu's code is still on the
    // stack. This suits commands that open a window or dialog; those that measure go through
    // later.
    auto on = [&](QAction* a, auto f) { connect(a, &QAction::triggered, this, guarded(f)); };
    // A command that measures or waits pumps messages for as long as it
    // runs. Inside the item's slot the menu that sent it is still on the
    // stack, and a plot window's menu goes with its window when the
    // operator closes that window meanwhile: the command starts once the
    // menu has returned.
    // It starts as every measurement does (RunMeasurement): nothing the
    // operator closes meanwhile is freed while it runs (a run scope), and
    // what it measures is copied while it counts.
    auto later = [&](QAction* a, auto f) {
        // The guard is inside run, so an exception is caught before it could travel through
        // RunMeasurement.
        connect(a, &QAction::triggered, this, [this, run = guarded(f)] {
            // The queued call is posted with the main window as its receiver, so Qt drops it if
            // the window is destroyed before the event loop gets to it.
            QMetaObject::invokeMethod(
                this,
                [this, run] { services_.forms.RunMeasurement(run); },
                Qt::QueuedConnection);
        });
    };
    auto setup = [&](QMenu* m, MainItem item, SetupKind kind) {
        later(addItem(m, item), [this, kind] { RunSetupCommand(kind); });
    };

    // File
    QMenu* file = new QMenu("&File", this);
    file->setObjectName("FileMenu");
    // Mode 0 opens the manual window for a histogram measurement; the time-tagged item below
    // passes 2 to the same method.
    on(addItem(file, MainItem::NewMeasurement), [this] { LTManualTCSPCItemClick(0); });
    QAction* tt = addItem(file, MainItem::NewTimeTagged);
    tt->setStatusTip("New Time Tagged Measurement");
    tt->setToolTip("New Time Tagged Measurement");
    on(tt, [this] { LTManualTCSPCItemClick(2); });
    addItem(file, MainItem::XRayMicro)->setVisible(false);

    QMenu* lifetime = addSubmenu(file, MainItem::NewLifetimeMenu);
    on(addItem(lifetime, MainItem::ManualMeasurement), [this] { LTManualTCSPCItemClick(0); });
    setup(lifetime, MainItem::LTMultiple, SetupKind::LTMultiple);
    QMenu* tres = addSubmenu(lifetime, MainItem::TresMenu);
    setup(tres, MainItem::LTExScan, SetupKind::LTExScan);
    setup(tres, MainItem::LTEmScan, SetupKind::LTEmScan);
    setup(lifetime, MainItem::LTAniso, SetupKind::LTAniso);
    setup(lifetime, MainItem::LTTemp, SetupKind::LTTemp);
    // Hides just the entry in the File menu. The items inside keep their own visible and enabled
    // states, and the pop-up menu built further down still mirrors them.
    lifetime->menuAction()->setVisible(false);

    QMenu* spectral = addSubmenu(file, MainItem::NewSpectralMenu);
    setup(spectral, MainItem::EmScan, SetupKind::EmScan);
    setup(spectral, MainItem::ExScan, SetupKind::ExScan);
    setup(spectral, MainItem::SynScan, SetupKind::SynScan);
    QMenu* corr = addSubmenu(spectral, MainItem::CorrScanMenu);
    setup(corr, MainItem::Em1CorrScan, SetupKind::Em1CorrScan);
    setup(corr, MainItem::Em2CorrScan, SetupKind::Em2CorrScan);
    setup(corr, MainItem::ExCorrScan, SetupKind::ExCorrScan);
    QMenu* aniso = addSubmenu(spectral, MainItem::AnisoScanMenu);
    setup(aniso, MainItem::EmAnisoScan, SetupKind::EmAnisoScan);
    setup(aniso, MainItem::ExAnisoScan, SetupKind::ExAnisoScan);
    // This command and the temperature scan have their own click methods instead of a SetupKind,
    // so they use later directly and not setup.
    later(addItem(spectral, MainItem::KineticScan), [this] { KineticScanItemClick(); });
    later(addItem(spectral, MainItem::TempScan), [this] { TempScanItemClick(); });
    // The separator has a name because the pop-up menu looks it up like an item, to draw its own
    // line at the same place.
    spectral->addSeparator()->setObjectName("MapSeparator");
    setup(spectral, MainItem::EmMap, SetupKind::EmMap);
    setup(spectral, MainItem::SynMap, SetupKind::SynMap);
    setup(spectral, MainItem::TempMap, SetupKind::TempMap);
    spectral->menuAction()->setVisible(false);

    file->addSeparator();
    on(addItem(file, MainItem::Open), [this] { OpenItemClick(); });
    // Has to exist before the history list is set up below, which takes it as its base menu.
    recentMenu_ = addSubmenu(file, MainItem::RecentFiles);
    QAction* importFromOsc = addItem(file, MainItem::ImportOscilloscope);
    on(importFromOsc, [this] { ImportFromOscilloscope1Click(); });
    importFromOsc->setVisible(false);
    file->addSeparator();
    on(addItem(file, MainItem::ImportVug), [this] { ImportVUGItemClick(); });
    on(addItem(file, MainItem::ImportAscii), [this] { ImportASCIIItemClick(); });
    file->addSeparator();
    on(addItem(file, MainItem::PrintSetup), [this] { PrintSetupClick(); });
    file->addSeparator();
    on(addItem(file, MainItem::Exit), [this] { ExitItemClick(); });

    // Edit
    QMenu* edit = new QMenu("&Edit", this);
    edit->setObjectName("EditMenu");
    // While the item is disabled, its Ctrl+C shortcut is inactive as well, so it does not take the
    // key from the widget that has the focus.
    addItem(edit, "EditCopyItem", "&Copy", QKeySequence("Ctrl+C"))->setEnabled(false);

    // View
    QMenu* view = new QMenu("&View", this);
    view->setObjectName("ViewMenu");
    later(addItem(view, MainItem::NsLampSetup), [this] { services_.forms.ShowNsLampSetup(this); });
    later(addItem(view, MainItem::UsLampSetup), [this] { services_.forms.ShowUsLampSetup(this); });
    later(addItem(view, MainItem::SignalRate), [this] { SigRateItemClick(); });
    statusSeparator_ = view->addSeparator();
    statusSeparator_->setObjectName("StatusSeparator");
    QAction* statusBarItem = addItem(view, MainItem::StatusBar);
    statusBarItem->setCheckable(true);
    // Checked before the signal is connected: the slot uses the two status panels, which are still
    // null until buildStatusPanels has run, and setChecked(true) would call it at once.
    statusBarItem->setChecked(true);
    connect(statusBarItem, &QAction::toggled, this, [this](bool on) {
        statusPanel1_->setVisible(on);
        statusPanel2_->setVisible(on);
    });
    QAction* toolBarItem = addItem(view, MainItem::ToolBar);
    toolBarItem->setCheckable(true);
    // The slot for this item is connected at the end of the method for the same reason:
    // speedPanel_ is null until buildToolBar creates it.
    toolBarItem->setChecked(true);
    // The names must match the shared table letter by letter, including the uneven capitals of the
    // two lamp items, because the result of Item() is used without a check.
    for (const char* n : {"nFlampSetup", "uFLampSetUp", "SigRateItem", "StatusBarItem"})
        Item(n)->setVisible(false);

    // Options
    QMenu* options = new QMenu("&Options", this);
    options->setObjectName("OptionsMenu");
    QMenu* defaults = addSubmenu(options, MainItem::PlotDefaultsMenu);
    on(addItem(defaults, MainItem::PlotDefaults2D), [this] { services_.forms.ShowPlotOptions2D(this); });
    on(addItem(defaults, MainItem::PlotDefaults3D), [this] { services_.forms.ShowPlotOptions3D(this); });
    on(addItem(defaults, MainItem::PlotDefaultsContour), [this] { services_.forms.ShowContourOptions(this); });
    on(addItem(options, MainItem::CorrectionFiles), [this] { CorrFileitemClick(); });
    on(addItem(options, MainItem::WindowOptions), [this] { WindowOptionsItemClick(); });
    // Configuration commands that have nothing to offer yet. "Correction
    // Files..." stays in view: it is the only way to choose the files that
    // Data > Correction needs.
    addItem(options, MainItem::HardwareConfig);
    addItem(options, MainItem::SoftwareConfig);
    addItem(options, MainItem::WembConfig);
    for (const char* n : {"HardwareConfig1", "DisplayConfiguration", "WembConfiguration1"})
        Item(n)->setVisible(false);

    // Help
    QMenu* help = new QMenu("&Help", this);
    help->setObjectName("HelpMenu");
    on(addItem(help, MainItem::HelpTopics), [this] { HelpTopicsClick(); });
    on(addItem(help, MainItem::About), [this] { AboutClick(); });

    // Each menu is listed with its merge group, in rising order of the group. The menus are not
    // put on the menu bar here; MergeMenus builds the bar.
    mainMenus_ = {{kGroupFile, file}, {kGroupEdit, edit}, {kGroupView, view},
                  {kGroupOptions, options}, {kGroupHelp, help}};
    for (auto& [group, menu] : mainMenus_)
        menu->setProperty("groupIndex", group);

    // The tool bar's two pop-up menus mirror the new-measurement submenus.
    fileNewSpectralPopupMenu_ = new QMenu(this);
    fileNewSpectralPopupMenu_->setObjectName("FileNewSpectralPopupMenu");
    fileNewLifetimePopupMenu_ = new QMenu(this);
    fileNewLifetimePopupMenu_->setObjectName("FileNewLifetimePopupMenu");
    // Makes the pop-up counterpart of a main item. Choosing it triggers the main item, so the
    // command, its queued start and its error report exist once. The title of a submenu becomes a
    // plain entry without a connection, as its action has no command of its own. The caption is
    // copied just this once and the shortcut stays with the main item.
    auto twin = [this](QMenu* popup, QAction* main) {
        QAction* a = main->isSeparator() ? popup->addSeparator() : popup->addAction(main->text());
        a->setObjectName(QString("Popup") + main->objectName());
        if (!main->isSeparator() && !main->menu())
            connect(a, &QAction::triggered, main, &QAction::trigger);
        // The pair is kept because nothing connects the two items' visible or enabled states here;
        // bringing the twin up to date later needs both pointers.
        popupTwins_.emplace_back(a, main);
    };
    // The list sets the order of the pop-up. It is flat: the entries of a submenu follow its
    // title, as Em1CorrScanItem follows CorrScanItem. The main items must all have been added by
    // now.
    for (const char* n : {"EmScanItem", "ExScanItem", "SynScanItem", "CorrScanItem", "Em1CorrScanItem",
                          "Em2CorrScanItem", "ExCorrScanItem", "AnisoScanItem", "EmAnisoScanItem",
                          "ExAnisoScanItem", "TempScanItem", "MapSeparator", "EmMapItem",
                          "SynMapItem", "TempMapItem"})
        twin(fileNewSpectralPopupMenu_, Item(n));
    for (const char* n : {"LTManualTCSPCItem", "LTMultipleItem", "LTTRESItem", "LTExScanItem",
                          "LTEmScanItem", "LTAnisoItem", "LTTempItem"})
        twin(fileNewLifetimePopupMenu_, Item(n));

    historyList_ = new THistoryList(this);
    historyList_->setObjectName("HistoryList");
    historyList_->SetRegPath("QAZ\\Pryn");
    historyList_->SetRegKey("MRUList");
    historyList_->SetBaseMenu(recentMenu_);
    // The callback receives the file name, so the argument-free guarded wrapper does not fit and
    // its catch is repeated here.
    historyList_->OnClick = [this](QObject*, const std::string& f) {
        try {
            HistoryListClick(f);
        } catch (const std::exception& e) {
            vexa::reportException(e);
        }
    };
    historyList_->SetMaxItems(9999);

    connect(toolBarItem, &QAction::toggled, this, [this](bool on) { speedPanel_->setVisible(on); });
}

// Needs speedPanel_, and the order of the calls is the order on the tool bar. The hint is cut at
// the first bar: "Save|" gives "Save", while "Normalisation" has no bar and stays whole. The glyph
// may be empty but not null, since its first character is read.
QToolButton* TQAZAppForm::addButton(const char* name, const char* hint, const char* glyph,
                                    bool checkable, bool enabled)
{
    auto* b = new QToolButton(speedPanel_);
    b->setObjectName(name);
    b->setToolTip(QString::fromLatin1(hint).section('|', 0, 0));
    // Vector pictures, drawn at the screen's own resolution at any scale.
    if (*glyph)
        b->setIcon(QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(glyph))));
    b->setCheckable(checkable);
    b->setEnabled(enabled);
    // addWidget wraps the button in an action, and the tool bar shows or hides the button through
    // that action, not through the button's own visibility. The map keeps the action reachable
    // from the button.
    toolBarActions_[b] = speedPanel_->addWidget(b);
    return b;
}

// Has to run after buildMenus, because the time-tagged button connects to the menu item
// ActionNewTT while the bar is being built.
void TQAZAppForm::buildToolBar()
{
    speedPanel_ = addToolBar("SpeedPanel");
    speedPanel_->setObjectName("SpeedPanel");
    speedPanel_->setMovable(false);
    speedPanel_->setIconSize(QSize(24, 24));

    // A button for the active plot window: disabled at the start, filed under its command and sent
    // through forward with its checked state. A checkable button such as Grid sends true when
    // pressed in and false when released; a plain one sends false.
    auto plotButton = [this](const char* name, const char* hint, const char* glyph, Cmd cmd,
                             bool checkable = false) {
        QToolButton* b = addButton(name, hint, glyph, checkable, false);
        plotButtons_[cmd] = b;
        connect(b, &QToolButton::clicked, this, [this, cmd](bool checked) { forward(cmd, checked); });
        return b;
    };
    // Triggers the menu item instead of calling the command, so a disabled item blocks the button
    // too and exceptions meet the item's guard.
    connect(addButton("OpenBtn", "Open|", "open"), &QToolButton::clicked, this, [this] {
        Item("OpenItem")->trigger();
    });
    plotButton("SaveBtn", "Save|", "save", Cmd::Save);
    plotButton("SpeedButtonPrint", "Print|", "print", Cmd::Print);
    connect(addButton("ImportSpeedBtn", "Import VUG|", "import"), &QToolButton::clicked, this,
            [this] { Item("ImportVUGItem")->trigger(); });
    plotButton("ExportSpeedBtn", "Export ASCII|", "export", Cmd::ExportAscii);
    speedPanel_->addSeparator();
    plotButton("JoinSpeedBtn", "Join Visible|", "join", Cmd::Join);
    plotButton("ExtractSpeedBtn", "Extract|", "extract", Cmd::Extract);
    plotButton("SplitSpeedBtn", "Split|", "split", Cmd::Split);
    speedPanel_->addSeparator();
    plotButton("GridSpeedBtn", "Grid On|", "grid", Cmd::Grid, true);
    plotButton("PeaksSpeedBtn", "Peaks On|", "peaks", Cmd::Peaks, true);
    plotButton("ZoomInSpeedBtn", "Zoom In|", "zoomin", Cmd::ZoomIn, true);
    plotButton("PropertiesSpeedBtn", "Properties|", "properties", Cmd::Properties);
    plotButton("CursorSpeedBtn", "Cursor On|", "cursor", Cmd::Cursor, true);
    QToolButton* zoomOut = plotButton("ZoomOutSpeedBtn", "Zoom Out|", "zoomout", Cmd::ZoomOut);
    // The second slot on this button; Qt calls slots in the order of connection, so ZoomOut is
    // forwarded first. setChecked does not emit clicked, so releasing Zoom In sends no command of
    // its own.
    connect(zoomOut, &QToolButton::clicked, this, [this] { Button("ZoomInSpeedBtn")->setChecked(false); });
    speedPanel_->addSeparator();
    QToolButton* newLifetime = addButton("SpeedbuttonNewLifetime", "New Lifetime Measurement", "newlifetime");
    connect(newLifetime, &QToolButton::clicked, this, [this] {
        try {
            LTManualTCSPCItemClick(0);
        } catch (const std::exception& e) {
            vexa::reportException(e);
        }
    });
    // Without this policy Qt does not emit customContextMenuRequested. The left click opens the
    // manual window, the right click the list of lifetime measurements.
    newLifetime->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the button's coordinates, while popup expects screen coordinates.
    // popup returns at once and does not wait for a choice.
    connect(newLifetime, &QWidget::customContextMenuRequested, this, [this, newLifetime](QPoint p) {
        fileNewLifetimePopupMenu_->popup(newLifetime->mapToGlobal(p));
    });
    speedPanel_->addSeparator();
    // A button group is exclusive by default: checking one view releases the others, and a click
    // on the checked button leaves it checked. The click is still forwarded, with true.
    auto* views = viewButtons_ = new QButtonGroup(this);
    views->addButton(plotButton("As3DPlotSpeedBtn", "View as 3D Plot|", "view3d", Cmd::View3D, true));
    views->addButton(plotButton("AsTextSpeedBtn", "View As Text|", "viewtext", Cmd::ViewText, true));
    views->addButton(plotButton("As2DPlotSpeedBtn", "View as 2D Plot|", "view2d", Cmd::View2D, true));
    plotButton("PlotOptionsSpeedBtn", "Plot Options|", "plotoptions", Cmd::PlotOptions);
    // The button follows the menu item's state but keeps its own glyph and
    // hint (as the item's default button it would take the item's text).
    QToolButton* tt = addButton("SpeedButtonNewTimeTagged", "New Time Tagged Measurement", "newtimetagged");
    connect(tt, &QToolButton::clicked, Item("ActionNewTT"), &QAction::trigger);
    // The changed signal covers visibility as well as the enabled state, so one slot copies both.
    // Visibility goes through setButtonVisible because the button sits on the tool bar.
    connect(Item("ActionNewTT"), &QAction::changed, this, [this, tt] {
        setButtonVisible(tt, Item("ActionNewTT")->isVisible());
        tt->setEnabled(Item("ActionNewTT")->isEnabled());
    });
    QToolButton* sigRate = addButton("SpeedButtonSigRate", "View Signal Rate", "signalrate");
    connect(sigRate, &QToolButton::clicked, this, [this] { SigRateItemClick(); });
    speedPanel_->addSeparator();
    auto* scale = scaleButtons_ = new QButtonGroup(this);
    scale->addButton(plotButton("SpeedButtonLogarithmic", "Logarithmic Scale|", "logarithmic", Cmd::Logarithmic, true));
    scale->addButton(plotButton("SpeedButtonLinear", "Linear Scale|", "linear", Cmd::Linear, true));
    QToolButton* contour = plotButton("AsContourPlotSpeedBtn", "View as Contour Plot|", "contour", Cmd::ViewContour, true);
    // Belongs to the view group although it stands after the scale buttons; the place on the bar
    // follows creation, the exclusive choice follows the group.
    views->addButton(contour);
    // Runs after the view command has been forwarded, so these two states are set last. The
    // buttons are looked up at the click, as the Normalise button is created only after this
    // connection.
    connect(contour, &QToolButton::clicked, this, [this] {
        Button("NormaliseSpeedButton")->setEnabled(true);
        Button("PeaksSpeedBtn")->setEnabled(false);
    });
    // Normalise carries its caption, not a picture.
    QToolButton* normalise = plotButton("NormaliseSpeedButton", "Normalisation", "", Cmd::Normalise, true);
    normalise->setText("N");

    // The abort state: a button that is never shown, pressed by Esc and by the
    // stop buttons of the measuring windows.
    abortBtn_ = new QToolButton(this);
    abortBtn_->setObjectName("AbortBtn");
    abortBtn_->setToolTip("Abort Scan");
    abortBtn_->setCheckable(true);
    // The enabled state carries meaning beyond the button: the Esc action below ignores a disabled
    // button, and layoutStatusPanels applies its width rule only while it is enabled.
    abortBtn_->setEnabled(false);
    abortBtn_->hide();
    // Esc reaches it through the program-wide key filter (eventFilter), not
    // a window shortcut, which a focus outside the main window's widgets
    // never triggers.
    auto* esc = abortShortcut_ = new QAction(this);
    esc->setObjectName("AbortShortcut");
    addAction(esc);
    connect(esc, &QAction::triggered, this, [this] {
        if (abortBtn_->isEnabled())
            AbortBtnClick();
    });
    // Installed last, because from here on eventFilter can be called for the events of objects
    // throughout the program, and the button and action it depends on exist by now. Qt drops the
    // filter by itself when the window is destroyed.
    qApp->installEventFilter(this);
}

void TQAZAppForm::buildStatusPanels()
{
    auto* holder = new QWidget(this);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);

    statusPanel1_ = new QWidget(holder);
    statusPanel1_->setObjectName("StatusPanel1");
    auto* h = new QHBoxLayout(statusPanel1_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    // The stretch of 1 gives the operation text the spare width; the panels after it have no
    // stretch.
    h->addWidget(panelLabel(statusPanel1_, "OperationPanel", QString()), 1);
    // The two labels swap their usual roles here: the caption stands in front, and the value comes
    // second under the name ValueRepeat.
    QFrame* repeats = valuePanel(statusPanel1_, "RepeatsPanel", "LabelRepeat", "Repeat", "ValueRepeat", "999/999");
    repeats->hide();
    h->addWidget(repeats);
    h->addWidget(readoutPanel(statusPanel1_, "PanelSam", {{"LabelSam", "Sample  "}, {"ValueSamPos", ""}}));
    // The capitals differ between ValueEm1Wave and ValueEM1Slit, and again for the second arm. The
    // readouts are written by these names, so the spelling must stay as it is.
    h->addWidget(readoutPanel(statusPanel1_, "PanelEm1",
                              {{"LabelEm1", "Emission 1  "}, {"ValueEm1Wave", ""}, {"ValueEM1Slit", ""},
                               {"ValueEm1Pol", ""}}));
    h->addWidget(readoutPanel(statusPanel1_, "PanelEm2",
                              {{"LabelEm2", "Emission 2  "}, {"ValueEm2Wave", ""}, {"ValueEM2Slit", ""},
                               {"ValueEm2Pol", ""}}));
    h->addWidget(readoutPanel(statusPanel1_, "PanelEx",
                              {{"LabelEx", "Excitation  "}, {"ValueExWave", ""}, {"ValueExSlit", ""},
                               {"ValueExPol", ""}}));

    // The count panels are placed by their arms; no layout here.
    statusPanel2_ = new QWidget(holder);
    statusPanel2_->setObjectName("StatusPanel2");
    // A widget without a layout has no size hint of its own, so the holder's layout could squeeze
    // it flat without this minimum.
    statusPanel2_->setMinimumHeight(22);
    int x = 0;
    struct CountPanel {
        const char* panel;
        const char* value;
        const char* unit;
    };
    for (const CountPanel& c : {CountPanel{"PanelQcCount", "ValueQcCount", "LabelQcCounts"},
                                CountPanel{"PanelEm1Count", "ValueEm1Count", "LabelEm1Counts"},
                                CountPanel{"PanelEm2Count", "ValueEm2Count", "LabelEm2Counts"}}) {
        // The eight zeros reserve the width at which the panel is fixed, since no layout widens it
        // later. With frames 90 pixels wide, the three would stand at 0, 92 and 184.
        QFrame* f = valuePanel(statusPanel2_, c.panel, c.value, "00000000", c.unit, " counts  ");
        f->move(x, 0);
        x += f->width() + 2;
        // An explicit hide holds when the parent is shown. The slots stay reserved, so a panel
        // that appears later does not shift its neighbours.
        f->hide();
    }
    auto* lamp = new QLabel(statusPanel2_);
    lamp->setObjectName("LampLabel");
    lamp->move(x, 3);
    // The literal is split after \xB0 because a hex escape takes in every hex digit that follows,
    // and C is one. The byte is the degree sign in Latin-1, hence fromLatin1. The panel gets its
    // position from layoutStatusPanels.
    QFrame* temp = valuePanel(statusPanel2_, "PanelTemp", "ValueTemp", "273.3", "LabelTemp",
                              QString::fromLatin1(" \xB0" "C "));
    temp->hide();

    v->addWidget(statusPanel1_);
    v->addWidget(statusPanel2_);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(holder, 1);
}

// Places what no layout manages, from the current geometry. The result holds for that geometry
// alone, so it has to be called again when the widths change.
void TQAZAppForm::layoutStatusPanels()
{
    QWidget* op = Panel("OperationPanel");
    QWidget* repeats = Panel("RepeatsPanel");
    // Both panels share one parent, so the difference of their x values is the room left for the
    // operation text. With the panels at 0 and 150, 150 is below 160 and the repeat panel gives
    // way during a run. This method only hides it; showing it again is left to the caller's side.
    if (abortBtn_->isEnabled() && repeats->isVisible() && repeats->x() - op->x() < 160)
        repeats->hide();
    // The temperature panel lines up with the sample panel's right edge.
    QWidget* temp = Panel("PanelTemp");
    QWidget* sam = Panel("PanelSam");
    // The sample and temperature panels have different parents, so the edge is converted through
    // the main window's coordinates. With the edge at 500, the second status panel starting at 4
    // and a temperature panel 60 wide, left becomes 500 - 4 - 60 = 436.
    const int samRight = sam->mapTo(this, QPoint(sam->width(), 0)).x();
    const int left = statusPanel2_->mapFrom(this, QPoint(samRight, 0)).x() - temp->width();
    temp->move(left, 0);
}
