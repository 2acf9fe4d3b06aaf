// The plot windows on the main window: the adapter through which the main
// window drives a TPlot2DDlg, and the hooks through which a plot window
// reaches the main window.

#include "shell/ProgramParts.h"
#include "shell/ProgramServices.h"

#include "plots/PlotWindowHooks.h"
#include "shell/ShellServices.h"
#include "shell/TCloseQueryDlg.h"
#include "shell/TFormFileInformation.h"
#include "core/TMapContainer.h"
#include "shell/THistoryList.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"

#include <QAction>
#include "core/FilePath.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

#include <cstring>

namespace vexa {

namespace {

using Command = ShellPlotWindow::Command;
using ToolCommand = TPlot2DDlg::ToolCommand;
// The two command lists are the same buttons in the same order.
static_assert(int(Command::Save) == int(ToolCommand::Save)
              && int(Command::Properties) == int(ToolCommand::Properties)
              && int(Command::Linear) == int(ToolCommand::Linear));

// A plot window as the main window sees it. A child object of the window,
// so that it goes with it; it owns the window's recent-files list, whose
// base menu is the window's "&Recent Files" (the window's File menu takes
// the main one's place while the window is active).
class PlotWindowAdapter : public QObject, public ShellPlotWindow {
public:
    explicit PlotWindowAdapter(TPlot2DDlg& window) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("ShellPlotWindow"));
        history_ = new THistoryList(this);
        history_->SetRegPath("QAZ\\Pryn");
        history_->SetRegKey("MRUList");
        history_->SetBaseMenu(window.menu(QStringLiteral("RecentFiles1")));
        history_->OnClick = [](QObject*, const std::string& fileName) {
            TQAZAppForm* main = programMainWindow();
            if (!main)
                return;
            try {
                main->HistoryListClick(fileName);
            } catch (const std::exception& e) {
                reportException(e);
            }
        };
        history_->SetMaxItems(9999);
    }

    static PlotWindowAdapter* of(QWidget* widget)
    {
        auto* window = qobject_cast<TPlot2DDlg*>(widget);
        if (!window)
            return nullptr;
        auto* adapter = window->findChild<PlotWindowAdapter*>(QStringLiteral("ShellPlotWindow"),
                                                              Qt::FindDirectChildrenOnly);
        return adapter ? adapter : new PlotWindowAdapter(*window);
    }

    QList<QMenu*> MergedMenus() override { return window_.MergedMenus(); }
    THistoryList* HistoryList() override { return history_; }
    bool CloseQuery() override { return window_.CloseQuery(); }
    void CopyMainMenuState() override { window_.CopyMainMenuState(); }
    void CreateChildWindowItems() override { window_.CreateChildWindowItems(); }
    void PlotCommand(Command command, bool checked) override
    {
        window_.ToolbarCommand(static_cast<ToolCommand>(command), checked);
    }
    int LogarithmicState() const override { return window_.LogarithmicState(); }
    void SuppressSavePrompt() override { window_.SuppressSavePrompt(); }

private:
    TPlot2DDlg& window_;
    THistoryList* history_ = nullptr;
};

// The plot window's names of main-menu items where the main window's
// differ.
const std::pair<const char*, const char*> kMenuItemNames[] = {
    {"FileNewItem", "FileNewSpectralItem"},  {"nFLampSetup", "nFlampSetup"},
    {"uFLampSetup", "uFLampSetUp"},          {"LTXrayMicroItem", "LTXRayMicroItem"},
    {"TRESItem", "LTTRESItem"},              {"HardwareConfigItem", "HardwareConfig1"},
    {"WembConfigItem", "WembConfiguration1"}, {"DriverDetails1", "DisplayConfiguration"},
};

// Handlers the plot windows name that are no menu item of the main window.
const std::pair<const char*, void (TQAZAppForm::*)()> kWindowCommands[] = {
    {"TileVertClick", &TQAZAppForm::TileVertically},
    {"TileHorizClick", &TQAZAppForm::TileHorizontally},
    {"Cascade1Click", &TQAZAppForm::Cascade},
    {"ArrangeIcons1Click", &TQAZAppForm::ArrangeIcons},
};

// Handlers whose main-menu item is not the handler's name less "Click".
const std::pair<const char*, const char*> kHandlerItems[] = {
    {"Plot2DDefaultsItemClick", "PlotDefaults2DItem"},
    {"Plot3DDefaultsItemClick", "PlotDefaults3DItem"},
    {"PlotContourDefaultsItemClick", "PlotDefaultsContourItem"},
};

// The main window's tool-bar buttons by the plot windows' names.
const std::pair<const char*, const char*> kButtons[] = {
    {"ZoomIn", "ZoomInSpeedBtn"},        {"ZoomOut", "ZoomOutSpeedBtn"},
    {"Cursor", "CursorSpeedBtn"},        {"Grid", "GridSpeedBtn"},
    {"Peaks", "PeaksSpeedBtn"},          {"Join", "JoinSpeedBtn"},
    {"Split", "SplitSpeedBtn"},          {"Extract", "ExtractSpeedBtn"},
    {"View2D", "As2DPlotSpeedBtn"},      {"View3D", "As3DPlotSpeedBtn"},
    {"ViewContour", "AsContourPlotSpeedBtn"}, {"ViewText", "AsTextSpeedBtn"},
    {"PlotOptions", "PlotOptionsSpeedBtn"}, {"Normalise", "NormaliseSpeedButton"},
    {"Logarithmic", "SpeedButtonLogarithmic"}, {"Linear", "SpeedButtonLinear"},
};

template <class T, size_t N>
const T* lookup(const std::pair<const char*, T> (&table)[N], const std::string& name)
{
    for (const auto& [key, value] : table)
        if (name == key)
            return &value;
    return nullptr;
}

// A plot window's main-window command: the main menu item of the handler
// runs as if chosen there (a disabled item does nothing; an item without a
// command of its own is empty).
void runMainWindowCommand(const std::string& handler)
{
    TQAZAppForm* main = programMainWindow();
    if (!main)
        return;
    if (const auto* command = lookup(kWindowCommands, handler)) {
        (main->**command)();
        return;
    }
    std::string name;
    if (const char* const* item = lookup(kHandlerItems, handler))
        name = *item;
    else if (handler.size() > 5 && handler.compare(handler.size() - 5, 5, "Click") == 0)
        name = handler.substr(0, handler.size() - 5);
    if (QAction* a = name.empty() ? nullptr : main->Item(name.c_str()))
        a->trigger();
}

bool mainMenuItem(const std::string& plotName, PlotWindowHooks::MenuItemState& state)
{
    TQAZAppForm* main = programMainWindow();
    if (!main)
        return false;
    const char* const* alias = lookup(kMenuItemNames, plotName);
    QAction* a = main->Item(alias ? *alias : plotName.c_str());
    if (!a)
        return false;
    state.visible = a->isVisible();
    state.enabled = a->isEnabled();
    state.checked = a->isChecked();
    return true;
}

void setMainButton(const std::string& name, int enabled, int down, const QString& hint)
{
    TQAZAppForm* main = programMainWindow();
    if (!main)
        return;
    if (name == "Data") {
        if (enabled >= 0)
            main->EnableDataButtons(enabled != 0);
        return;
    }
    const char* const* object = lookup(kButtons, name);
    QToolButton* b = object ? main->Button(*object) : nullptr;
    if (!b)
        return;
    if (enabled >= 0)
        b->setEnabled(enabled != 0);
    if (down >= 0 && b->isCheckable())
        b->setChecked(down != 0);
    if (!hint.isEmpty())
        b->setToolTip(hint.section('|', 0, 0));
}

// A saved file joins the recent-files lists: the main list (stored, so that
// the file survives the next store from the main list) and every plot
// window's.
void addRecentFile(const std::string& path)
{
    TQAZAppForm* main = programMainWindow();
    if (!main)
        return;
    main->AddRecentFile(vexa::pathToQString(path));
    main->RebuildHistoryMenu(main->HistoryList());
    for (ShellPlotWindow* w : main->PlotWindows())
        if (THistoryList* list = w->HistoryList())
            main->RebuildHistoryMenu(list);
    main->StoreHistory();
}

// A plot window became the active MDI child.
void plotWindowActivated(QMdiSubWindow* sub)
{
    TQAZAppForm* main = programMainWindow();
    auto* window = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    if (!main || !window)
        return;
    window->SyncToolbar();
    window->CreateChildWindowItems();
    main->setWindowTitle("Vexa - " + window->windowTitle());
    shellFlags().askToSave = true;
    main->RebuildHistoryMenu(PlotWindowAdapter::of(window)->HistoryList());
}

void showOnMdiArea(QWidget* window)
{
    TQAZAppForm* main = programMainWindow();
    if (!main) {
        window->show();
        return;
    }
    QMdiArea* mdi = main->mdiArea();
    if (!mdi->property("plotActivation").toBool()) {
        mdi->setProperty("plotActivation", true);
        QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi, &plotWindowActivated);
    }
    const QSize size = window->size();
    QMdiSubWindow* sub = mdi->addSubWindow(window);
    // A window that closes itself (its File menu, Close All) takes its
    // frame with it.
    QObject::connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
    shellFlags().closeAll = false;
    sub->show();
    // The frame takes the window's own size.
    sub->resize(size + (sub->size() - window->size()));
    if (PlotWindowAdapter* adapter = PlotWindowAdapter::of(window)) {
        main->ApplyHistorySize();
        main->RebuildHistoryMenu(adapter->HistoryList());
    }
}

// A plot window was created or closed: with none left the data buttons go
// off and the title is the program's again; the recent files are stored.
void plotWindowListChanged()
{
    TQAZAppForm* main = programMainWindow();
    if (!main)
        return;
    if (TPlot2DDlg::openWindows().empty()) {
        main->EnableDataButtons(false);
        main->setWindowTitle(QStringLiteral("Vexa"));
    }
    main->StoreHistory();
}

} // namespace

ShellPlotWindow* shellPlotWindowOf(QWidget* widget)
{
    return PlotWindowAdapter::of(widget);
}

void installPlotWindowHooks()
{
    PlotWindowHooks& h = plotWindowHooks();
    h.closeQuery = [](const std::string& kind, const std::string& name) {
        return ShowCloseQuery(kind, name);
    };
    h.askToSave = [] { return shellFlags().askToSave; };
    h.setAskToSave = [](bool on) { shellFlags().askToSave = on; };
    h.setCloseAll = [](bool on) { shellFlags().closeAll = on; };
    h.showWindow = showOnMdiArea;
    h.setApplicationTitle = [](const QString& title) {
        if (TQAZAppForm* main = programMainWindow())
            main->setWindowTitle(title);
    };
    h.windowListChanged = plotWindowListChanged;
    h.updateScaleButtons = [] {
        if (TQAZAppForm* main = programMainWindow())
            main->UpdateScaleButtons();
    };
    h.zoomChanged = [](bool zoomed) {
        TQAZAppForm* main = programMainWindow();
        if (!main)
            return;
        main->Button("ZoomInSpeedBtn")->setChecked(false);
        if (zoomed)
            main->Button("ZoomOutSpeedBtn")->setEnabled(true);
    };
    h.abortMeasurement = [] {
        TQAZAppForm* main = programMainWindow();
        if (main && main->Button("AbortBtn")->isEnabled())
            main->AbortBtnClick();
    };
    h.convertToMap = ConvertContainerToMap;
    h.mainWindowCommand = runMainWindowCommand;
    h.mainMenuItem = mainMenuItem;
    h.setMainButton = setMainButton;
    h.addRecentFile = addRecentFile;
    h.dataFolder = [] {
        TQAZAppForm* main = programMainWindow();
        return main ? main->OpenDir() : QString();
    };
    h.setDataFolder = [](const QString& folder) {
        if (TQAZAppForm* main = programMainWindow())
            main->SetOpenDir(folder);
    };
    h.mdiClientArea = [] {
        TQAZAppForm* main = programMainWindow();
        return main ? main->mdiArea()->viewport()->rect() : QRect();
    };
    h.mainWindowLogo = [] {
        TQAZAppForm* main = programMainWindow();
        return main ? main->ImageLogo().toImage() : QImage();
    };
    h.showFileBrowser = [] {
        TQAZAppForm* main = programMainWindow();
        if (auto* browser = main ? main->findChild<TFormFileInformation*>() : nullptr) {
            browser->raise();
            browser->activateWindow();
        }
    };
}

} // namespace vexa
