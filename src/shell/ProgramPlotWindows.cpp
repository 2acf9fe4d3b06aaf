// The plot windows on the main window: the adapter through which the main
// window drives a TPlot2DDlg, and the main window's port through which a
// plot window reaches the main window.

#include "shell/ProgramParts.h"
#include "shell/ProgramServices.h"

#include "plots/MainWindowPort.h"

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
    void PlotCommand(PlotButton button, bool checked) override
    {
        window_.ToolbarCommand(button, checked);
    }
    int LogarithmicState() const override { return window_.LogarithmicState(); }
    void SuppressSavePrompt() override { window_.SuppressSavePrompt(); }

private:
    TPlot2DDlg& window_;
    THistoryList* history_ = nullptr;
};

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

// The main window as its plot windows see it.
class MainWindowPlotPort : public MainWindowPort {
public:
    void RunItem(MainItem item) override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->RunItem(item);
    }
    std::optional<MainItemState> ItemState(MainItem item) const override
    {
        TQAZAppForm* main = programMainWindow();
        QAction* a = main ? main->Item(item) : nullptr;
        if (!a)
            return std::nullopt;
        return MainItemState{a->isVisible(), a->isEnabled(), a->isChecked()};
    }
    void EnableButton(PlotButton button, bool enabled) override
    {
        if (QToolButton* b = plotButton(button))
            b->setEnabled(enabled);
    }
    void SetButtonDown(PlotButton button, bool down, const QString& hint) override
    {
        QToolButton* b = plotButton(button);
        if (!b)
            return;
        if (b->isCheckable())
            b->setChecked(down);
        if (!hint.isEmpty())
            b->setToolTip(hint.section('|', 0, 0));
    }
    void EnableDataButtons(bool enabled) override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->EnableDataButtons(enabled);
    }
    void UpdateScaleButtons() override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->UpdateScaleButtons();
    }
    void AbortMeasurement() override
    {
        TQAZAppForm* main = programMainWindow();
        if (main && main->Button("AbortBtn")->isEnabled())
            main->AbortBtnClick();
    }
    void ShowWindow(QWidget* window) override { showOnMdiArea(window); }
    void SetApplicationTitle(const QString& title) override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->setWindowTitle(title);
    }
    void WindowListChanged() override { plotWindowListChanged(); }
    QRect ClientArea() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->mdiArea()->viewport()->rect() : QRect();
    }
    void ShowFileBrowser() override
    {
        TQAZAppForm* main = programMainWindow();
        if (auto* browser = main ? main->findChild<TFormFileInformation*>() : nullptr) {
            browser->raise();
            browser->activateWindow();
        }
    }
    QImage Logo() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->ImageLogo().toImage() : QImage();
    }
    void AddRecentFile(const std::string& path) override { addRecentFile(path); }
    int CloseQuery(const std::string& kind, const std::string& name) override
    {
        return ShowCloseQuery(kind, name);
    }
    bool AskToSave() const override { return shellFlags().askToSave; }
    void SetAskToSave(bool on) override { shellFlags().askToSave = on; }
    void SetCloseAll(bool on) override { shellFlags().closeAll = on; }

private:
    static QToolButton* plotButton(PlotButton button)
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->Button(button) : nullptr;
    }
};

} // namespace

ShellPlotWindow* shellPlotWindowOf(QWidget* widget)
{
    return PlotWindowAdapter::of(widget);
}

MainWindowPort& plotWindowPort()
{
    static MainWindowPlotPort port;
    return port;
}

} // namespace vexa
