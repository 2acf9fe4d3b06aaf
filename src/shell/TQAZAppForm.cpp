#include "shell/TQAZAppForm.h"
#include "shell/TQAZAppFormHelpers.h"

#include "acquisition/ConfirmStopMeasurement.h"
#include "core/TypedValueError.h"
#include "hardware/QazScope.h"
#include "platform/Registry.h"
#include "platform/RunScope.h"
#include "shell/TFormSplash.h"
#include "shell/THistoryList.h"
#include "shell/TWindowOptions.h"
#include "shell/WorkAreaGate.h"
#include "platform/UiService.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

using vexa::latin1;

namespace vexa {

void reportException(const std::exception& e)
{
    messageBox(shownMessage(e), QApplication::applicationName(), MsgIcon::Error);
}

} // namespace vexa

TQAZAppForm::TQAZAppForm(bool hardwareOwner, vexa::MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), hardwareOwner_(hardwareOwner), services_(services), mdi_(new QMdiArea(this))
{
    // Looked at before anything else runs: the window options create their
    // key below the configuration key, which would hide a missing one.
    configurationFound_ = vexa::Registry::instance().keyExists(vexa::Hive::CurrentUser, vexa::kConfigKey);
    setObjectName("QAZAppForm");
    setWindowTitle("Vexa");
    setCentralWidget(mdi_);
    gate_ = std::make_unique<vexa::WorkAreaGate>(*this);
    resize(1024, 720);
    vexa::setDialogParent(this);

    // FormCreate: the splash first, so that it paints while the rest starts.
    splash_ = new TFormSplash(nullptr);
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    timerSplash_ = new QTimer(this);
    timerSplash_->setObjectName("TimerSplash");
    timerSplash_->setInterval(1000);
    connect(timerSplash_, &QTimer::timeout, this, &TQAZAppForm::TimerSplashTimer);
    splash_->show();
    QCoreApplication::processEvents();

    buildMenus();
    buildToolBar();
    buildStatusPanels();
    MergeMenus();
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        MergeMenus();
        UpdateScaleButtons();
    });
    UpdateScaleButtons();
    for (int i = 0; i < historyList_->GetCount(); ++i)
        recentNames_.append(vexa::pathToQString(THistoryList::ItemFileName(historyList_->GetItem(i))));
    createOscInst();
    // A menu update asked for while a run is on the stack (the manual window
    // closed after Stop) keeps the new-measurement commands off; it is made
    // once the outermost run has returned.
    vexa::RunScope::whenRunsEnd(*this, [this] {
        if (std::exchange(menusAfterRun_, false))
            UpdateMenuItems(0);
    });
    // Whatever starts a run (a set-up, the manual window's New or Add, a
    // lamp set-up), the commands that change the instrument go off with it.
    vexa::RunScope::whenRunsStart(*this, [this] { UpdateMenuItems(0); });
}

void TQAZAppForm::createOscInst()
{
    using namespace vexa;
    // The design values, in the order the window has always applied them.
    // Without a session each instrument value only leaves the component's
    // no-connection status; the model loads its vocabulary and scale lists.
    oscInst_ = std::make_unique<TqazScope>();
    TqazScope& o = *oscInst_;
    o.CompressEnabled = false;
    o.CompressRatio = TCompressRatio::cr1;
    o.SetDataChan(TChannel::ch1);
    o.DataFormat = TDataFormat::dfTekBinary;
    o.DataStart = 1;
    o.SetDelayState(false);
    o.DataStop = 10000;
    o.SetLockedPanel(false);
    o.SetRecordLength(0);
    o.SetScopeAvg(0);
    o.SetScopeMode(TAcqMode::amSam);
    o.SetScopeRun(false);
    o.SetScopeType(TScopeModel::smTDS3012);
    o.SetStopMethod(TAcqStop::asRunSt);
    o.SetTrigChan(TChannel::ch1);
    o.SetTrigSlope(TTrigSlope::slRise);
}

TQAZAppForm::~TQAZAppForm()
{
    // The MDI area reports activations while its children are destroyed,
    // after this part of the window is gone.
    disconnect(mdi_, nullptr, this, nullptr);
    delete splash_.data();
    if (vexa::dialogParent() == this)
        vexa::setDialogParent(nullptr);
}

template <class T>
T* TQAZAppForm::ownChild(const char* objectName) const
{
    const QString name = QString::fromLatin1(objectName);
    for (QObject* child : children()) {
        if (child == mdi_)
            continue;
        if (auto* t = qobject_cast<T*>(child); t && t->objectName() == name)
            return t;
        if (T* t = child->findChild<T*>(name))
            return t;
    }
    return nullptr;
}

QAction* TQAZAppForm::Item(const char* objectName) const
{
    return ownChild<QAction>(objectName);
}

QToolButton* TQAZAppForm::Button(const char* objectName) const
{
    return ownChild<QToolButton>(objectName);
}

QAction* TQAZAppForm::Item(vexa::MainItem item) const
{
    const char* name = vexa::sharedMenuItem(item).name;
    return name ? Item(name) : nullptr;
}

QToolButton* TQAZAppForm::Button(vexa::PlotButton button) const
{
    auto it = plotButtons_.find(button);
    return it != plotButtons_.end() ? it->second : nullptr;
}

void TQAZAppForm::RunItem(vexa::MainItem item)
{
    using vexa::MainItem;
    // The Window menu is the plot windows' own; its layout commands are
    // the main window's.
    static const std::pair<MainItem, void (TQAZAppForm::*)()> layout[] = {
        {MainItem::TileVertically, &TQAZAppForm::TileVertically},
        {MainItem::TileHorizontally, &TQAZAppForm::TileHorizontally},
        {MainItem::Cascade, &TQAZAppForm::Cascade},
        {MainItem::ArrangeIcons, &TQAZAppForm::ArrangeIcons},
    };
    for (const auto& [which, command] : layout)
        if (which == item) {
            (this->*command)();
            return;
        }
    if (QAction* a = Item(item))
        a->trigger();
}

QWidget* TQAZAppForm::Panel(const char* objectName) const
{
    return ownChild<QWidget>(objectName);
}

QLabel* TQAZAppForm::Label(const char* objectName) const
{
    return ownChild<QLabel>(objectName);
}

QPixmap TQAZAppForm::ImageLogo() const
{
    return TFormSplash::Logo();
}

QWidget* TQAZAppForm::SpeedPanel() const
{
    return speedPanel_;
}

void TQAZAppForm::setButtonVisible(QToolButton* b, bool visible)
{
    auto it = toolBarActions_.find(b);
    if (it != toolBarActions_.end())
        it->second->setVisible(visible);
}

bool TQAZAppForm::ButtonVisible(const char* objectName) const
{
    auto it = toolBarActions_.find(Button(objectName));
    return it != toolBarActions_.end() && it->second->isVisible();
}

// --- abort state --------------------------------------------------------------

void TQAZAppForm::BeginMeasurement()
{
    abortBtn_->setChecked(false);
    abortBtn_->setEnabled(true);
    measuring_ = true;
}

void TQAZAppForm::EndMeasurement()
{
    abortBtn_->setChecked(false);
    abortBtn_->setEnabled(false);
    measuring_ = false;
    vexa::messageBeep(vexa::BeepType::Default);
}

bool TQAZAppForm::AbortRequested() const
{
    return abortBtn_->isChecked();
}

void TQAZAppForm::AbortBtnClick()
{
    abortBtn_->setChecked(true);
}

namespace {

// F1 in any window of the program, and the help button of a dialog's title
// bar (which asks the application for its "What's This?" mode).
bool isHelpRequest(const QObject* watched, const QEvent* e)
{
    if (e->type() == QEvent::EnterWhatsThisMode)
        return true;
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(e);
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool TQAZAppForm::eventFilter(QObject* watched, QEvent* e)
{
    // Every route to help says what Help Topics says, from whichever window
    // it is asked (the dialogs of every folder and of the card library
    // pass here); a request while that message is up adds nothing.
    if (isHelpRequest(watched, e)) {
        if (!helpShown_) {
            helpShown_ = true;
            const auto done = qScopeGuard([this] { helpShown_ = false; });
            HelpTopicsClick();
        }
        return true;
    }
    if (e->type() != QEvent::KeyPress || !abortBtn_ || !abortBtn_->isEnabled() || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QMainWindow::eventFilter(watched, e);
    // An open menu and a modal dialog (a question the run asks among them)
    // take Esc as their own: it closes them.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return QMainWindow::eventFilter(watched, e);
    abortShortcut_->trigger();
    return true;
}

int TQAZAppForm::CloseQuestion(const std::string& kind, const std::string& name)
{
    return ShowCloseQuery(closing_, static_cast<int>(mdi_->subWindowList().size()), kind, name);
}

int TQAZAppForm::ConfirmStopMeasurement()
{
    return vexa::ConfirmStopMeasurement([this] { BeginMeasurement(); });
}

// --- menus and buttons ----------------------------------------------------------

void TQAZAppForm::UpdateMenuItems(int)
{
    // An instrument with every device turns on the automated submenus and the
    // rate monitor, which the plain rule keeps hidden.
    const bool showAll = ShowAllMeasurements();
    Item("FileNewSpectralItem")->setVisible(showAll);
    Item("FileNewLifetimeItem")->setVisible(showAll);

    QAction* newMeas = Item("VexaNewMeasurement");
    newMeas->setVisible(true);
    // A set-up dialog or its run has ended: the commands it turned off come
    // back, unless the manual window is open or another set-up command still
    // is (a refused command updates the menus inside a run), or a run is
    // still on the stack (they come back once it has returned).
    const bool running = vexa::RunScope::active();
    menusAfterRun_ = menusAfterRun_ || running;
    const bool setupOpen = setupCommands_ > 0 || running;
    const bool idle = !manualWindow_ && !setupOpen;
    newMeas->setEnabled(!setupOpen);
    Item("ActionNewTT")->setEnabled(newMeas->isEnabled());
    Item("FileNewSpectralItem")->setEnabled(idle);
    QToolButton* newLifetime = Button("SpeedbuttonNewLifetime");
    setButtonVisible(newLifetime, newMeas->isVisible());
    newLifetime->setEnabled(newMeas->isEnabled() && hardwareOwner_);

    QAction* sigRate = Item("SigRateItem");
    sigRate->setVisible(showAll);
    sigRate->setEnabled(idle);
    setButtonVisible(Button("SpeedButtonSigRate"), sigRate->isVisible());
    Button("SpeedButtonSigRate")->setEnabled(sigRate->isEnabled());

    // Every other command that changes the instrument is off while a run is
    // on the stack: the run measures through the light path it set.
    for (const vexa::SharedMenuItem& shared : vexa::kSharedMenuItems) {
        QAction* a = vexa::changesInstrument(shared.item) ? Item(shared.item) : nullptr;
        if (a && a != newMeas && a != Item("ActionNewTT") && a != Item("FileNewSpectralItem") && a != sigRate)
            a->setEnabled(!running);
    }

    const bool lampsOrRate = Item("nFlampSetup")->isVisible() || Item("uFLampSetUp")->isVisible()
                             || sigRate->isVisible();
    const bool bars = Item("StatusBarItem")->isVisible() || Item("ToolBarItem")->isVisible();
    statusSeparator_->setVisible(lampsOrRate && bars);

    for (vexa::ShellPlotWindow* w : PlotWindows())
        w->CopyMainMenuState();
}

bool TQAZAppForm::ShowAllMeasurements()
{
    const auto v = vexa::Registry::instance().readValue(vexa::Hive::CurrentUser, vexa::kConfigKey,
                                                        "ShowAllMeasurements");
    return v && v->type == vexa::RegType::DWord && v->dword == 1;
}

void TQAZAppForm::DisableNewMeasurementItems()
{
    for (const char* n : {"VexaNewMeasurement", "FileNewSpectralItem", "ActionNewTT", "SigRateItem"})
        Item(n)->setEnabled(false);
    Button("SpeedbuttonNewLifetime")->setEnabled(false);
    Button("SpeedButtonSigRate")->setEnabled(Item("SigRateItem")->isEnabled());
    for (vexa::ShellPlotWindow* w : PlotWindows())
        w->CopyMainMenuState();
}

void TQAZAppForm::SyncPopupMenus()
{
    for (auto& [popup, main] : popupTwins_)
        popup->setVisible(main->isVisible());
}

void TQAZAppForm::EnableDataButtons(bool enabled)
{
    for (const char* n : {"SaveBtn", "SpeedButtonPrint", "As2DPlotSpeedBtn", "As3DPlotSpeedBtn",
                          "AsTextSpeedBtn", "AsContourPlotSpeedBtn", "PlotOptionsSpeedBtn",
                          "ExportSpeedBtn", "ZoomInSpeedBtn", "ZoomOutSpeedBtn", "GridSpeedBtn",
                          "CursorSpeedBtn", "PeaksSpeedBtn", "PropertiesSpeedBtn", "JoinSpeedBtn",
                          "SplitSpeedBtn", "ExtractSpeedBtn"})
        Button(n)->setEnabled(enabled);
    UpdateScaleButtons();
    EnableScaleButtons(enabled);
    if (!enabled)
        releaseDataButtons();
}

// Disabled view and scale buttons show no window's state: they come up.
// Their exclusive groups would keep one of them pressed.
void TQAZAppForm::releaseDataButtons()
{
    for (QButtonGroup* group : {viewButtons_, scaleButtons_}) {
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    }
}

void TQAZAppForm::UpdateScaleButtons()
{
    vexa::ShellPlotWindow* w = ActivePlotWindow();
    if (!w) {
        EnableScaleButtons(false);
        return;
    }
    EnableScaleButtons(true);
    const int state = w->LogarithmicState();
    if (state > 0)
        Button("SpeedButtonLogarithmic")->setChecked(true);
    else if (state == 0)
        Button("SpeedButtonLinear")->setChecked(true);
}

void TQAZAppForm::EnableScaleButtons(bool enabled)
{
    Button("SpeedButtonLogarithmic")->setEnabled(enabled);
    Button("SpeedButtonLinear")->setEnabled(enabled);
}

int TQAZAppForm::GetClientTop() const
{
    return mdi_->mapToGlobal(QPoint(0, 0)).y() + 2;
}

void TQAZAppForm::UpdateStatusBar(int arg)
{
    if (arg < 0) {
        statusPanel1_->hide();
        statusPanel2_->hide();
    } else {
        for (const char* n : {"PanelEm2Count", "PanelEm1Count", "PanelQcCount"})
            Panel(n)->hide();
        if (!services_.instrument.HasSecondEmissionArm())
            Panel("PanelEm2")->hide();
    }
    Label("OperationPanel")->clear();
}

void TQAZAppForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    layoutStatusPanels();
}

// --- plot windows ---------------------------------------------------------------

vexa::ShellPlotWindow* TQAZAppForm::PlotWindowOf(QWidget* widget) const
{
    if (!widget)
        return nullptr;
    return services_.forms.PlotWindowOf(widget);
}

vexa::ShellPlotWindow* TQAZAppForm::ActivePlotWindow() const
{
    QMdiSubWindow* sw = mdi_->activeSubWindow();
    return sw ? PlotWindowOf(sw->widget()) : nullptr;
}

std::vector<vexa::ShellPlotWindow*> TQAZAppForm::PlotWindows() const
{
    std::vector<vexa::ShellPlotWindow*> out;
    for (QMdiSubWindow* sw : mdi_->subWindowList())
        if (auto* w = PlotWindowOf(sw->widget()))
            out.push_back(w);
    return out;
}

void TQAZAppForm::MergeMenus()
{
    std::vector<std::pair<int, QMenu*>> merged = mainMenus_;
    if (vexa::ShellPlotWindow* w = ActivePlotWindow()) {
        for (QMenu* m : w->MergedMenus()) {
            const int group = m->property("groupIndex").toInt();
            auto same = std::find_if(merged.begin(), merged.end(),
                                     [group](const auto& p) { return p.first == group; });
            if (same != merged.end())
                same->second = m;
            else
                merged.emplace_back(group, m);
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    QMenuBar* bar = menuBar();
    for (QAction* a : bar->actions())
        bar->removeAction(a);
    for (auto& [group, menu] : merged)
        bar->addAction(menu->menuAction());
}

void TQAZAppForm::forward(vexa::PlotButton button, bool checked)
{
    if (vexa::ShellPlotWindow* w = ActivePlotWindow()) {
        try {
            w->PlotCommand(button, checked);
        } catch (const std::exception& e) {
            vexa::reportException(e);
        }
    }
}

// --- recent files -----------------------------------------------------------------

void TQAZAppForm::AddRecentFile(const QString& fileName)
{
    recentNames_.prepend(fileName);
}

void TQAZAppForm::ApplyHistorySize()
{
    const int n = windowOptions_ ? windowOptions_->HistoryCount() : 5;
    for (vexa::ShellPlotWindow* w : PlotWindows())
        if (THistoryList* l = w->HistoryList())
            l->SetMaxItems(n);
    historyList_->SetMaxItems(n);
}

void TQAZAppForm::RebuildHistoryMenu(THistoryList* list)
{
    ApplyHistorySize();
    if (recentNames_.size() < list->GetCount())
        return;
    for (int i = static_cast<int>(recentNames_.size()) - 1; i >= 0; --i) {
        const std::string name = vexa::pathFromQString(recentNames_[i]);
        const std::string caption = "&" + std::to_string(i + 1) + "  "
                                    + vexa::menuText(vexa::pathFromQString(QFileInfo(recentNames_[i]).fileName()));
        list->AddItem(name, caption);
    }
}

void TQAZAppForm::StoreHistory()
{
    historyList_->SaveToRegistry();
    recentNames_.clear();
    for (int i = 0; i < historyList_->GetCount(); ++i)
        recentNames_.append(vexa::pathToQString(THistoryList::ItemFileName(historyList_->GetItem(i))));
}

// --- window layout ------------------------------------------------------------

namespace {

QList<QMdiSubWindow*> normalWindows(QMdiArea* mdi)
{
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : mdi->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized())
            out.append(w);
    return out;
}

} // namespace

void TQAZAppForm::TileHorizontally()
{
    // One above the other, each the full width.
    const QList<QMdiSubWindow*> ws = normalWindows(mdi_);
    const QRect area = mdi_->viewport()->rect();
    for (int i = 0; i < ws.size(); ++i) {
        const int top = area.height() * i / static_cast<int>(ws.size());
        const int bottom = area.height() * (i + 1) / static_cast<int>(ws.size());
        ws[i]->showNormal();
        ws[i]->setGeometry(0, top, area.width(), bottom - top);
    }
}

void TQAZAppForm::TileVertically()
{
    // Side by side, each the full height.
    const QList<QMdiSubWindow*> ws = normalWindows(mdi_);
    const QRect area = mdi_->viewport()->rect();
    for (int i = 0; i < ws.size(); ++i) {
        const int left = area.width() * i / static_cast<int>(ws.size());
        const int right = area.width() * (i + 1) / static_cast<int>(ws.size());
        ws[i]->showNormal();
        ws[i]->setGeometry(left, 0, right - left, area.height());
    }
}

void TQAZAppForm::Cascade()
{
    mdi_->cascadeSubWindows();
}

void TQAZAppForm::ArrangeIcons()
{
    // The minimised windows in a row along the bottom.
    int x = 0;
    const int bottom = mdi_->viewport()->height();
    for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized())
            continue;
        w->move(x, bottom - w->height());
        x += w->width();
    }
}
