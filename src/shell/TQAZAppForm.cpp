#include "TQAZAppForm.h"

#include "DynamicLibrary.h"
#include "HelpFile.h"
#include "Registry.h"
#include "TFormFileInformation.h"
#include "TFormSplash.h"
#include "THistoryList.h"
#include "TWindowOptions.h"
#include "UiService.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using vexa::SetupKind;

namespace {

TQAZAppForm* g_mainForm = nullptr;

const char* const kNoConfigText =
    "No configuration data has been found in system registry.\n"
    "To update it, please insert the last installation disk\n"
    "and double click on file 'Vexa.reg'";
const char* const kNotOwnerText =
    "Another QAZ program has control of the VORB hardware,\n"
    "all hardware control options will be disabled.";
const char* const kBusyText = "Cannot open dialog as a measurement is in progress";

struct SetupDef {
    SetupKind kind;
    const char* activity;
    const char* refusalCaption;
    bool lifetime;
};

const SetupDef kSetups[] = {
    {SetupKind::EmScan, "EmSetup", "Open Em Scan", false},
    {SetupKind::ExScan, "ExSetup", "Open Ex Scan", false},
    {SetupKind::SynScan, "SynSetup", "Open Syn Scan", false},
    {SetupKind::SynMap, "SynMapSetup", "Open Syn Scan", false},
    {SetupKind::EmMap, "EmMapSetup", "Open Em Scan", false},
    {SetupKind::TempMap, "TempMapSetup", "Open Temperature Map", false},
    {SetupKind::ExCorrScan, "ExCorrScan", "Open Ex Corr Scan", false},
    {SetupKind::Em1CorrScan, "Em1CorrScan", "Open Em1 Corr Scan", false},
    {SetupKind::Em2CorrScan, "Em2CorrScan", "Open Em2 Corr Scan", false},
    {SetupKind::EmAnisoScan, "EmAnisoSetup", "Open Em Aniso Scan", false},
    {SetupKind::ExAnisoScan, "ExAnisoSetup", "Open Ex Aniso Scan", false},
    {SetupKind::LTMultiple, "Multiple Lifetime Scan", "Open Multiple Lifetime Scan", true},
    {SetupKind::LTExScan, "ExSetup", "Open Ex Scan", true},
    {SetupKind::LTEmScan, "EmSetup", "Open Em Scan", true},
    {SetupKind::LTAniso, "Anisotropy Lifetime Scan", "Open Anisotropy Lifetime Scan", true},
    {SetupKind::LTTemp, "Temperature Setup", "Open Temperature Scan", true},
};

int vorbActive(int on, const std::string& text)
{
    auto& f = vexa::shellServices().vorbActive;
    return f ? f(on, text) : 0;
}

std::string latin1(const QString& s)
{
    return s.toLatin1().toStdString();
}

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace

namespace vexa {

void reportException(const std::exception& e)
{
    messageBox(QString::fromLatin1(e.what()), QApplication::applicationName(), MsgIcon::Error);
}

} // namespace vexa

TQAZAppForm::TQAZAppForm(bool hardwareOwner, QWidget* parent)
    : QMainWindow(parent), hardwareOwner_(hardwareOwner), mdi_(new QMdiArea(this))
{
    g_mainForm = this;
    setObjectName("QAZAppForm");
    setWindowTitle("Vexa");
    setCentralWidget(mdi_);
    resize(1024, 720);
    vexa::setDialogParent(this);

    // FormCreate: the splash first, so that it paints while the rest starts.
    splash_ = new TFormSplash(nullptr);
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    timerSplash_ = new QTimer(this);
    timerSplash_->setObjectName("TimerSplash");
    timerSplash_->setInterval(1000);
    connect(timerSplash_, &QTimer::timeout, this, [this] {
        timerSplash_->stop();
        if (splash_) {
            splash_->close();
            splash_ = nullptr;
        }
    });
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
        recentNames_.append(QString::fromLatin1(THistoryList::ItemFileName(historyList_->GetItem(i))));
}

TQAZAppForm::~TQAZAppForm()
{
    if (splash_)
        delete splash_;
    if (g_mainForm == this)
        g_mainForm = nullptr;
    if (vexa::dialogParent() == this)
        vexa::setDialogParent(nullptr);
}

TQAZAppForm* TQAZAppForm::Instance()
{
    return g_mainForm;
}

QAction* TQAZAppForm::Item(const char* objectName) const
{
    return findChild<QAction*>(objectName);
}

QToolButton* TQAZAppForm::Button(const char* objectName) const
{
    return findChild<QToolButton*>(objectName);
}

QWidget* TQAZAppForm::Panel(const char* objectName) const
{
    return findChild<QWidget*>(objectName);
}

QLabel* TQAZAppForm::Label(const char* objectName) const
{
    return findChild<QLabel*>(objectName);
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

// --- start-up ---------------------------------------------------------------

void TQAZAppForm::requestTermination()
{
    terminate_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TQAZAppForm::FormShow(const QStringList& commandLineFiles)
{
    vexa::ShellServices& s = vexa::shellServices();
    vexa::Registry& reg = vexa::Registry::instance();

    if (s.rootFolderStartup) {
        programFolder_ = QString::fromLatin1(s.rootFolderStartup());
    } else {
        programFolder_ = QString::fromStdString(vexa::executableFolder());
        reg.writeString(vexa::Hive::LocalMachine, vexa::kHardwareKey, "RootDir", latin1(programFolder_));
    }
    if (windowOptions_)
        windowOptions_->SetProgramFolder(programFolder_);

    if (!reg.keyExists(vexa::Hive::CurrentUser, vexa::kConfigKey)) {
        vexa::messageBox(kNoConfigText, "Installation Error", vexa::MsgIcon::Error);
        requestTermination();
        return;
    }

    int r = -1;
    if (!hardwareOwner_)
        vexa::messageBox(kNotOwnerText, "Pryn hardware control", vexa::MsgIcon::Warning);
    else
        r = s.initialiseController ? s.initialiseController(this) : 0;
    cardIndex_ = 3;
    if (r == 3) {
        // The controller asked to end the program: no files are opened and
        // the card library is not loaded.
        requestTermination();
        return;
    }
    if (r < 0) {
        statusPanel1_->hide();
        statusPanel2_->hide();
    }
    const int mode = r != 0 ? -1 : (s.initialiseAll ? s.initialiseAll(this, 0, 1) : 0);
    if (s.initialiseDevices)
        s.initialiseDevices(mode);
    UpdateMenuItems(0);
    UpdateStatusBar(-1);
    SyncPopupMenus();
    Button("SaveBtn")->setEnabled(false);

    if (windowOptions_)
        historyList_->SetMaxItems(windowOptions_->HistoryCount());
    LoadInitialDirs();
    // A failing step is reported and the steps after it still run: the
    // splash must close and the card must be probed whatever a file holds.
    try {
        OpenCommandLineFiles(commandLineFiles);
    } catch (const std::exception& e) {
        vexa::reportException(e);
    }
    ShowLampMenuItems(false);

    vexa::CardProbe probe;
    try {
        if (s.probeCardLibrary)
            probe = s.probeCardLibrary(this);
    } catch (const std::exception& e) {
        probe = {};
        vexa::reportException(e);
    }
    cardUsable_ = probe.usable;
    if (!cardUsable_)
        DisableNewMeasurementItems();
    Item("ActionNewTT")->setVisible(probe.bankSize != 0);

    if (splash_)
        splash_->setWindowFlag(Qt::WindowStaysOnTopHint, true), splash_->show();
    timerSplash_->start();
}

void TQAZAppForm::LoadInitialDirs()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = std::string(vexa::kConfigKey) + "\\Paths";
    reg.createKey(vexa::Hive::CurrentUser, key);
    auto read = [&](const char* name) {
        const auto v = reg.readValue(vexa::Hive::CurrentUser, key, name);
        return v && v->type == vexa::RegType::String ? QString::fromLatin1(v->data) : QDir::currentPath();
    };
    openDir_ = read("DataDir");
    importDir_ = read("ImportDir");
}

void TQAZAppForm::SaveInitialDirs()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = std::string(vexa::kConfigKey) + "\\Paths";
    reg.writeString(vexa::Hive::CurrentUser, key, "DataDir", latin1(openDir_));
    reg.writeString(vexa::Hive::CurrentUser, key, "ImportDir", latin1(importDir_));
}

void TQAZAppForm::openFiles(const std::vector<std::string>& files)
{
    auto& open = vexa::shellServices().openMeasurementFiles;
    vexa::ShellFlags& flags = vexa::shellFlags();
    flags.windowMenuRebuild = false;
    try {
        if (open)
            open(files, windowOptions_ ? windowOptions_->JoinOnOpen() : true);
    } catch (...) {
        flags.windowMenuRebuild = true;
        throw;
    }
    flags.windowMenuRebuild = true;
    if (vexa::PlotWindow* w = ActivePlotWindow())
        w->CreateChildWindowItems();
}

void TQAZAppForm::OpenCommandLineFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    std::vector<std::string> list;
    for (const QString& f : files)
        list.push_back(latin1(f));
    openFiles(list);
}

void TQAZAppForm::ShowLampMenuItems(bool allowed)
{
    vexa::Registry& reg = vexa::Registry::instance();
    auto present = [&](const char* lamp) {
        const std::string key = std::string(vexa::kHardwareKey) + "\\Lamps\\" + lamp;
        reg.createKey(vexa::Hive::LocalMachine, key);
        const auto v = reg.readValue(vexa::Hive::LocalMachine, key, "Present");
        return v && v->type == vexa::RegType::DWord && v->dword != 0;
    };
    Item("nFlampSetup")->setVisible(allowed && present("ns"));
    Item("uFLampSetUp")->setVisible(allowed && present("us"));
}

// --- shut-down --------------------------------------------------------------

void TQAZAppForm::ExitItemClick()
{
    vexa::shellFlags().applicationClosing = true;
    close();
}

void TQAZAppForm::closeEvent(QCloseEvent* e)
{
    if (closed_) {
        e->accept();
        return;
    }
    vexa::ShellFlags& flags = vexa::shellFlags();
    flags.applicationClosing = true;
    // Every plot window is asked in turn; one that refuses (Cancel) stops
    // the whole shut-down.
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        if (!w->close()) {
            flags.applicationClosing = false;
            flags.closeAll = false;
            e->ignore();
            return;
        }
    }
    FormClose();
    e->accept();
}

void TQAZAppForm::FormClose()
{
    closed_ = true;
    vexa::ShellServices& s = vexa::shellServices();
    StoreHistory();
    recentNames_.clear();
    if (Item("nFlampSetup")->isVisible() && s.nsLampFrequencyOff)
        s.nsLampFrequencyOff();
    if (Item("uFLampSetUp")->isVisible() && s.usLampSwitchOff)
        s.usLampSwitchOff();
    SaveInitialDirs();
    if (manualWindow_) {
        manualWindow_->Widget()->close();
        manualWindow_.reset();
    }
    if (s.freeDevices)
        s.freeDevices();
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

int TQAZAppForm::ConfirmStopMeasurement()
{
    if (vexa::messageBox("Stop measurement ?", "Confirm scan termination", vexa::MsgIcon::Question,
                         vexa::MsgButtons::YesNo) == vexa::MrYes)
        return 3;
    BeginMeasurement();
    return 0;
}

// --- menus and buttons ----------------------------------------------------------

void TQAZAppForm::UpdateMenuItems(int)
{
    Item("FileNewSpectralItem")->setVisible(false);
    Item("FileNewLifetimeItem")->setVisible(false);

    QAction* newMeas = Item("VexaNewMeasurement");
    newMeas->setVisible(true);
    // A card library that failed its probe keeps the measurement commands off.
    newMeas->setEnabled(cardUsable_);
    Item("ActionNewTT")->setEnabled(newMeas->isEnabled());
    QToolButton* newLifetime = Button("SpeedbuttonNewLifetime");
    setButtonVisible(newLifetime, newMeas->isVisible());
    newLifetime->setEnabled(newMeas->isEnabled() && hardwareOwner_);

    QAction* sigRate = Item("SigRateItem");
    sigRate->setVisible(false);
    setButtonVisible(Button("SpeedButtonSigRate"), sigRate->isVisible());
    Button("SpeedButtonSigRate")->setEnabled(sigRate->isEnabled());

    const bool lampsOrRate = Item("nFlampSetup")->isVisible() || Item("uFLampSetUp")->isVisible()
                             || sigRate->isVisible();
    const bool bars = Item("StatusBarItem")->isVisible() || Item("ToolBarItem")->isVisible();
    statusSeparator_->setVisible(lampsOrRate && bars);

    for (vexa::PlotWindow* w : PlotWindows())
        w->CopyMainMenuState();
}

void TQAZAppForm::DisableNewMeasurementItems()
{
    for (const char* n : {"VexaNewMeasurement", "FileNewSpectralItem", "ActionNewTT", "SigRateItem"})
        Item(n)->setEnabled(false);
    Button("SpeedbuttonNewLifetime")->setEnabled(false);
    Button("SpeedButtonSigRate")->setEnabled(Item("SigRateItem")->isEnabled());
    for (vexa::PlotWindow* w : PlotWindows())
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
}

void TQAZAppForm::UpdateScaleButtons()
{
    vexa::PlotWindow* w = ActivePlotWindow();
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
        auto& second = vexa::shellServices().hasSecondEmissionArm;
        if (second && !second())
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

vexa::PlotWindow* TQAZAppForm::ActivePlotWindow() const
{
    QMdiSubWindow* sw = mdi_->activeSubWindow();
    return sw ? dynamic_cast<vexa::PlotWindow*>(sw->widget()) : nullptr;
}

std::vector<vexa::PlotWindow*> TQAZAppForm::PlotWindows() const
{
    std::vector<vexa::PlotWindow*> out;
    for (QMdiSubWindow* sw : mdi_->subWindowList())
        if (auto* w = dynamic_cast<vexa::PlotWindow*>(sw->widget()))
            out.push_back(w);
    return out;
}

void TQAZAppForm::MergeMenus()
{
    std::vector<std::pair<int, QMenu*>> merged = mainMenus_;
    if (vexa::PlotWindow* w = ActivePlotWindow()) {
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

void TQAZAppForm::forward(vexa::PlotWindow::Command command, bool checked)
{
    if (vexa::PlotWindow* w = ActivePlotWindow()) {
        try {
            w->PlotCommand(command, checked);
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
    for (vexa::PlotWindow* w : PlotWindows())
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
        const std::string name = latin1(recentNames_[i]);
        const std::string caption = "&" + std::to_string(i + 1) + "  "
                                    + vexa::menuText(latin1(QFileInfo(recentNames_[i]).fileName()));
        list->AddItem(name, caption);
    }
}

void TQAZAppForm::StoreHistory()
{
    historyList_->SaveToRegistry();
    recentNames_.clear();
    for (int i = 0; i < historyList_->GetCount(); ++i)
        recentNames_.append(QString::fromLatin1(THistoryList::ItemFileName(historyList_->GetItem(i))));
}

// --- commands ---------------------------------------------------------------------

void TQAZAppForm::OpenItemClick()
{
    vexa::FileDialogCall call;
    call.caption = "Open";
    call.folder = openDir_;
    call.filter = "QAZ Measurements (*.fl *.fs);;All Files (*);;QAZ Lifetime Measurements (*.fl);;"
                  "QAZ Spectral Measurements (*.fs)";
    const auto chosen = vexa::ui().openFileNames(call);
    if (!chosen || chosen->isEmpty())
        return;
    QStringList files = *chosen;
    for (const QString& f : files)
        AddRecentFile(f);
    RebuildHistoryMenu(historyList_);
    StoreHistory();
    if (vexa::PlotWindow* w = ActivePlotWindow())
        if (THistoryList* l = w->HistoryList())
            for (const QString& f : files)
                l->AddItem(latin1(f), std::string());
    if (files.size() > 1)
        files.swapItemsAt(0, files.size() - 1);
    std::vector<std::string> list;
    for (const QString& f : files)
        list.push_back(latin1(f));
    openFiles(list);
    openDir_ = folderOf(files.first());
    UpdateScaleButtons();
}

void TQAZAppForm::HistoryListClick(const std::string& fileName)
{
    openFiles({fileName});
    openDir_ = folderOf(QString::fromLatin1(fileName));
}

void TQAZAppForm::LTManualTCSPCItemClick(int mode)
{
    if (!manualWindow_) {
        auto& create = vexa::shellServices().createManualWindow;
        if (!create)
            return;
        manualWindow_ = create(this);
        if (!manualWindow_)
            return;
    }
    manualWindow_->SetMode(mode);
    manualWindow_->Widget()->hide();
    DisableNewMeasurementItems();
    if (manualWindow_->CardError()) {
        vexa::messageBox("Darvo Card not detected.", "Darvo Error", vexa::MsgIcon::Warning);
        manualWindow_.reset();
        // The window is gone: the commands must not stay disabled.
        UpdateMenuItems(0);
        return;
    }
    manualWindow_->Widget()->show();
}

void TQAZAppForm::ManualWindowClosed()
{
    if (!manualWindow_)
        return;
    // The window calls this from its own close: it is freed once that returns.
    auto* closing = manualWindow_.release();
    QTimer::singleShot(0, this, [closing] { delete closing; });
    Item("VexaNewMeasurement")->setEnabled(true);
    Item("FileNewSpectralItem")->setEnabled(true);
    Button("SpeedbuttonNewLifetime")->setEnabled(true);
    UpdateMenuItems(0);
}

void TQAZAppForm::runSetupLoop(SetupKind kind, bool lifetime)
{
    auto& create = vexa::shellServices().createSetupDialog;
    std::unique_ptr<vexa::SetupDialog> dlg = create ? create(kind, this) : nullptr;
    if (!dlg)
        return;
    int r = 4;
    while (r == 4) {
        if (lifetime && dlg->ErrorFlag()) {
            r = 3;
            break;
        }
        QCoreApplication::processEvents();
        r = dlg->ShowModal();
        if (r == 1)
            r = dlg->Run();
    }
}

void TQAZAppForm::RunSetupCommand(SetupKind kind)
{
    if (kind == SetupKind::Kinetic) {
        KineticScanItemClick();
        return;
    }
    if (kind == SetupKind::TempScanWaterBath || kind == SetupKind::TempScanCryostat) {
        TempScanItemClick();
        return;
    }
    const SetupDef* def = nullptr;
    for (const SetupDef& d : kSetups)
        if (d.kind == kind)
            def = &d;
    DisableNewMeasurementItems();
    const std::string x = def->activity;
    if (vorbActive(1, "Entering " + x + "...") != 0) {
        vexa::messageBox(kBusyText, def->refusalCaption, vexa::MsgIcon::Error);
        UpdateMenuItems(0);
        return;
    }
    try {
        runSetupLoop(kind, def->lifetime);
    } catch (...) {
        // Later commands must not find the controller locked.
        vorbActive(0, "...Exited " + x);
        UpdateMenuItems(0);
        throw;
    }
    vorbActive(0, "...Exited " + x);
    UpdateMenuItems(0);
}

void TQAZAppForm::TempScanItemClick()
{
    vexa::ShellServices& s = vexa::shellServices();
    DisableNewMeasurementItems();
    SetupKind kind;
    std::string exitText;
    if (s.temperatureSensorPresent && s.temperatureSensorPresent()
        && vorbActive(1, "Entering TempScanSetup...") == 0) {
        kind = SetupKind::TempScanWaterBath;
        exitText = "...Exited TempScanSetup";
    } else if (s.cryostatPresent && s.cryostatPresent()
               && vorbActive(1, "Enterting TempCryostatScanSetup...") == 0) {
        kind = SetupKind::TempScanCryostat;
        exitText = "...Exited TempCryostatScanSetup";
    } else {
        vexa::messageBox(kBusyText, "Open Temperature Scan", vexa::MsgIcon::Error);
        UpdateMenuItems(0);
        return;
    }
    try {
        runSetupLoop(kind, false);
    } catch (...) {
        vorbActive(0, exitText);
        UpdateMenuItems(0);
        throw;
    }
    vorbActive(0, exitText);
    UpdateMenuItems(0);
}

void TQAZAppForm::KineticScanItemClick()
{
    DisableNewMeasurementItems();
    try {
        runSetupLoop(SetupKind::Kinetic, false);
    } catch (...) {
        UpdateMenuItems(0);
        throw;
    }
    UpdateMenuItems(0);
}

void TQAZAppForm::SigRateItemClick()
{
    if (vorbActive(1, "Entering SignalRate...") != 0) {
        vexa::messageBox(kBusyText, "Open Signal Rate", vexa::MsgIcon::Error);
        return;
    }
    try {
        if (auto& f = vexa::shellServices().showSignalRate)
            f(this);
    } catch (...) {
        vorbActive(0, "...Exited SignalRate");
        throw;
    }
    vorbActive(0, "...Exited SignalRate");
}

void TQAZAppForm::ImportVUGItemClick()
{
    auto& run = vexa::shellServices().runVugImport;
    if (!run)
        return;
    int r;
    do {
        r = run(this, importDir_);
    } while (r == 4);
}

void TQAZAppForm::ImportASCIIItemClick()
{
    vexa::FileDialogCall call;
    call.caption = "Import";
    call.folder = importDir_;
    // Matches ".txt" and ".TXT": the file systems here tell case apart.
    call.filter = "Any files (*);;Data files (*.DAT *.dat);;Text files (*.TXT *.txt)";
    const auto chosen = vexa::ui().openFileNames(call);
    if (!chosen || chosen->isEmpty())
        return;
    if (auto& f = vexa::shellServices().importAsciiFiles)
        f(this, *chosen);
    importDir_ = folderOf(chosen->first());
}

void TQAZAppForm::PrintSetupClick()
{
    QPrinter printer;
    vexa::ui().choosePrinter(printer);
}

void TQAZAppForm::CorrFileitemClick()
{
    if (auto& f = vexa::shellServices().showCorrectionFiles)
        f(this);
}

void TQAZAppForm::WindowOptionsItemClick()
{
    if (windowOptions_)
        windowOptions_->exec();
    ApplyHistorySize();
}

void TQAZAppForm::HelpTopicsClick()
{
    vexa::openHelpFile(programFolder_ + "/Help/Pryn.hlp");
}

void TQAZAppForm::AboutClick()
{
    TFormAboutBox about(this);
    about.exec();
}

void TQAZAppForm::FileInformation1Click()
{
    TFormFileInformation browser(this, openDir_);
    browser.exec();
    openDir_ = browser.CurrentFolder();
}
