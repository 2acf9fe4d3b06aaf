// The plot windows on the main window: the adapter through which the main
// window drives a TPlot2DDlg, and the main window's port through which a
// plot window reaches the main window.

#include "shell/ProgramParts.h"

#include "core/FilePath.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TCloseQueryDlg.h"
#include "shell/TFormFileInformation.h"
#include "shell/THistoryList.h"
#include "shell/TQAZAppForm.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

#include <algorithm>

namespace vexa {

namespace {

// A plot window as the main window sees it. A child object of the window,
// so that it goes with it; it owns the window's recent-files list, whose
// base menu is the window's "&Recent Files" (the window's File menu takes
// the main one's place while the window is active).
class PlotWindowAdapter : public QObject, public ShellPlotWindow {
public:
    PlotWindowAdapter(TPlot2DDlg& window, TQAZAppForm& main) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("ShellPlotWindow"));
        history_ = new THistoryList(this);
        history_->SetRegPath("QAZ\\Pryn");
        history_->SetRegKey("MRUList");
        history_->SetBaseMenu(window.menu(QStringLiteral("RecentFiles1")));
        // The main window holds the MDI area, so it outlives the window.
        history_->OnClick = [&main](QObject*, const std::string& fileName) {
            try {
                main.HistoryListClick(fileName);
            } catch (const std::exception& e) {
                reportException(e);
            }
        };
        history_->SetMaxItems(9999);
    }

    static PlotWindowAdapter* of(QWidget* widget, TQAZAppForm& main)
    {
        auto* window = qobject_cast<TPlot2DDlg*>(widget);
        if (!window)
            return nullptr;
        auto* adapter = window->findChild<PlotWindowAdapter*>(QStringLiteral("ShellPlotWindow"),
                                                              Qt::FindDirectChildrenOnly);
        return adapter ? adapter : new PlotWindowAdapter(*window, main);
    }

    QList<QMenu*> MergedMenus() override { return window_.MergedMenus(); }
    THistoryList* HistoryList() override { return history_; }
    bool CloseQuery() override { return window_.CloseQuery(); }
    void CopyMainMenuState() override { window_.CopyMainMenuState(); }
    void CreateChildWindowItems() override { window_.CreateChildWindowItems(); }
    void PlotCommand(PlotButton button, bool checked) override { window_.ToolbarCommand(button, checked); }
    int LogarithmicState() const override { return window_.LogarithmicState(); }
    void SuppressSavePrompt() override { window_.SuppressSavePrompt(); }

private:
    TPlot2DDlg& window_;
    THistoryList* history_ = nullptr;
};

// A plot window became the active MDI child.
void plotWindowActivated(TQAZAppForm& main, QMdiSubWindow* sub)
{
    auto* window = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    if (!window)
        return;
    window->SyncToolbar();
    window->CreateChildWindowItems();
    main.setWindowTitle("Vexa - " + window->windowTitle());
    main.Closing().askToSave = true;
    main.RebuildHistoryMenu(PlotWindowAdapter::of(window, main)->HistoryList());
}

// A frame that would open past the area's edge moves into it, and one that
// would open under a window standing on top of the program (the manual
// window and the card's form at the screen's right edge) moves left of it,
// as far as the area allows, so that what it shows is read.
// A window that stays over the program's frames while the operator works;
// the splash is not one: it closes itself a second after the start, and a
// frame moved away from it would stay out of the way for nothing.
bool standsOnTop(const QWidget& top)
{
    return top.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && top.windowType() != Qt::SplashScreen;
}

void keepInSight(QMdiArea& mdi, QMdiSubWindow& sub)
{
    if (sub.isMaximized())
        return;
    // Wholly inside the area first: the area's placement of a new frame
    // may put part of it past the area's edge.
    const QSize area = mdi.viewport()->size();
    sub.move(std::max(0, std::min(sub.x(), area.width() - sub.width())),
             std::max(0, std::min(sub.y(), area.height() - sub.height())));
    // Moving left of one window on top can put the frame under another one
    // that was already passed (the splash in the middle of the screen while
    // the manual window stands at its edge): look again until none is in
    // the way, or the frame stands at the area's left edge. Each move goes
    // left, so this ends.
    const QPoint origin = mdi.viewport()->mapToGlobal(QPoint(0, 0));
    for (bool moved = true; moved && sub.x() > 0;) {
        moved = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !standsOnTop(*top))
                continue;
            const QRect standing = top->frameGeometry();
            if (!QRect(origin + sub.pos(), sub.size()).intersects(standing))
                continue;
            const int left = std::max(0, standing.left() - origin.x() - sub.width());
            if (left < sub.x()) {
                sub.move(left, sub.y());
                moved = true;
            }
        }
    }
}

} // namespace

ShellPlotWindow* plotWindowAdapter(QWidget* widget, const MainWindowPointer& main)
{
    return main ? PlotWindowAdapter::of(widget, *main) : nullptr;
}

void MainWindowPlotPort::RunItem(MainItem item)
{
    if (main_)
        main_->RunItem(item);
}

std::optional<MainItemState> MainWindowPlotPort::ItemState(MainItem item) const
{
    QAction* a = main_ ? main_->Item(item) : nullptr;
    if (!a)
        return std::nullopt;
    return MainItemState{a->isVisible(), a->isEnabled(), a->isChecked()};
}

bool MainWindowPlotPort::ShowAllMeasurements() const
{
    return TQAZAppForm::ShowAllMeasurements();
}

void MainWindowPlotPort::EnableButton(PlotButton button, bool enabled)
{
    if (QToolButton* b = main_ ? main_->Button(button) : nullptr)
        b->setEnabled(enabled);
}

void MainWindowPlotPort::SetButtonDown(PlotButton button, bool down, const QString& hint)
{
    QToolButton* b = main_ ? main_->Button(button) : nullptr;
    if (!b)
        return;
    if (b->isCheckable())
        b->setChecked(down);
    if (!hint.isEmpty())
        b->setToolTip(hint.section('|', 0, 0));
}

void MainWindowPlotPort::EnableDataButtons(bool enabled)
{
    if (main_)
        main_->EnableDataButtons(enabled);
}

void MainWindowPlotPort::UpdateScaleButtons()
{
    if (main_)
        main_->UpdateScaleButtons();
}

void MainWindowPlotPort::AbortMeasurement()
{
    if (main_ && main_->Button("AbortBtn")->isEnabled())
        main_->AbortBtnClick();
}

void MainWindowPlotPort::ShowWindow(QWidget* window)
{
    TQAZAppForm* main = main_.get();
    if (!main) {
        window->show();
        return;
    }
    QMdiArea* mdi = main->mdiArea();
    if (!mdi->property("plotActivation").toBool()) {
        mdi->setProperty("plotActivation", true);
        QObject::connect(mdi, &QMdiArea::subWindowActivated, mdi,
                         [main](QMdiSubWindow* sub) { plotWindowActivated(*main, sub); });
    }
    const QSize size = window->size();
    QMdiSubWindow* sub = mdi->addSubWindow(window);
    // A window that closes itself (its File menu, Close All) takes its
    // frame with it.
    QObject::connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
    main->Closing().closeAll = false;
    // The frame takes the window's own size before it shows: a window that
    // opens while the active one is maximised is maximised on its show and
    // must keep the whole area (and come back to this size when restored).
    // The frame's own parts (title bar, borders) are its margins: the
    // window inside has not been laid out yet.
    // A window never opens larger than the area, where its edges would be
    // out of sight.
    const QMargins frame = sub->contentsMargins();
    QSize framed = size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (const QSize area = mdi->viewport()->size(); mdi->isVisible() && !area.isEmpty())
        framed = framed.boundedTo(area);
    sub->resize(framed);
    sub->show();
    keepInSight(*mdi, *sub);
    if (PlotWindowAdapter* adapter = PlotWindowAdapter::of(window, *main)) {
        main->ApplyHistorySize();
        main->RebuildHistoryMenu(adapter->HistoryList());
    }
}

void MainWindowPlotPort::SetApplicationTitle(const QString& title)
{
    if (main_)
        main_->setWindowTitle(title);
}

// With no plot window left the data buttons go off and the title is the
// program's again; the recent files are stored.
void MainWindowPlotPort::WindowListChanged()
{
    if (!main_)
        return;
    if (TPlot2DDlg::openWindows().empty()) {
        main_->EnableDataButtons(false);
        main_->setWindowTitle(QStringLiteral("Vexa"));
    }
    main_->StoreHistory();
}

QRect MainWindowPlotPort::ClientArea() const
{
    return main_ ? main_->mdiArea()->viewport()->rect() : QRect();
}

void MainWindowPlotPort::ShowFileBrowser()
{
    if (auto* browser = main_ ? main_->findChild<TFormFileInformation*>() : nullptr) {
        browser->raise();
        browser->activateWindow();
    }
}

QImage MainWindowPlotPort::Logo() const
{
    return main_ ? main_->ImageLogo().toImage() : QImage();
}

// A saved file joins the recent-files lists: the main list (stored, so that
// the file survives the next store from the main list) and every plot
// window's.
void MainWindowPlotPort::AddRecentFile(const std::string& path)
{
    if (!main_)
        return;
    main_->AddRecentFile(pathToQString(path));
    main_->RebuildHistoryMenu(main_->HistoryList());
    for (ShellPlotWindow* w : main_->PlotWindows())
        if (THistoryList* list = w->HistoryList())
            main_->RebuildHistoryMenu(list);
    main_->StoreHistory();
}

QString MainWindowPlotPort::DataFolder() const
{
    return main_ ? main_->OpenDir() : QString();
}

void MainWindowPlotPort::SetDataFolder(const QString& folder)
{
    if (main_)
        main_->SetOpenDir(folder);
}

int MainWindowPlotPort::CloseQuery(const std::string& kind, const std::string& name)
{
    if (main_)
        return main_->CloseQuestion(kind, name);
    ClosingFlags alone;
    return ShowCloseQuery(alone, 1, kind, name);
}

bool MainWindowPlotPort::AskToSave() const
{
    return !main_ || main_->Closing().askToSave;
}

void MainWindowPlotPort::SetAskToSave(bool on)
{
    if (main_)
        main_->Closing().askToSave = on;
}

void MainWindowPlotPort::SetCloseAll(bool on)
{
    if (main_)
        main_->Closing().closeAll = on;
}

} // namespace vexa
