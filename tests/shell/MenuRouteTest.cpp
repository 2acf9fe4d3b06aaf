// The menus as the operator meets them: the program started with the
// shipped configuration, plot windows of each kind made by the model's own
// factory, every item read from the main window's menu bar. Items are
// checked for what they offer, then each reachable item is chosen once and
// must open a dialog or change the windows' state: none may do nothing.
#include "core/TAnisoContainer.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/Clock.h"
#include "plots/Plot2DEngine.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlotContourOptions.h"
#include "ScriptedUi.h"
#include "ShellTestSupport.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <set>

namespace {

using vexa::test::decay;
using vexa::test::spectrum;

// Every item of a menu and its sub-menus with whether the operator can
// reach it (it and every menu above it shown and enabled).
void collect(QMenu* menu, bool reachable, std::vector<std::pair<QAction*, bool>>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const bool here = reachable && a->isVisible() && a->isEnabled();
        if (QMenu* sub = a->menu())
            collect(sub, here, out);
        else
            out.emplace_back(a, here);
    }
}

// Closes each modal dialog as it appears, counting them: with the button
// named `accept` when it has one, else rejected.
class ModalCloser {
public:
    explicit ModalCloser(const char* accept = nullptr)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, accept] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                if (auto* ok = accept ? d->findChild<QPushButton*>(QString::fromLatin1(accept)) : nullptr)
                    ok->click();
                else
                    d->done(QDialog::Rejected);
            }
        });
        timer_.start();
    }
    int shown = 0;

private:
    QTimer timer_;
};

class MenuRouteTest : public ::testing::Test {
protected:
    MenuRouteTest() { ui.setAutoAnswerMessages(true); }
    ~MenuRouteTest() override
    {
        QObject::disconnect(clipboardWatch);
        program->Close();
    }

    // A window for the container, made as the model makes it (the window
    // owns the container), and active.
    TPlot2DDlg* show(std::unique_ptr<TMeasContainer> c)
    {
        c->UpdateXRange();
        TMeasContainer* owned = c.release();
        owned->CreatePlotWindow();
        auto* w = dynamic_cast<TPlot2DDlg*>(owned->GetPlotWindow());
        if (w)
            activate(w);
        return w;
    }
    void activate(TPlot2DDlg* w)
    {
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        if (frame)
            main->mdiArea()->setActiveSubWindow(frame);
    }
    // The items of the main window's menu bar as it stands.
    std::vector<std::pair<QAction*, bool>> menuBarItems() const
    {
        std::vector<std::pair<QAction*, bool>> out;
        for (QAction* a : main->menuBar()->actions())
            if (QMenu* m = a->menu())
                collect(m, a->isVisible() && a->isEnabled(), out);
        return out;
    }
    QAction* reachableItem(const char* name) const
    {
        for (const auto& [a, reachable] : menuBarItems())
            if (a->objectName() == QLatin1String(name))
                return reachable ? a : nullptr;
        return nullptr;
    }
    bool offered(const char* name) const { return reachableItem(name) != nullptr; }

    // What an item can change: the windows, their views, data and items,
    // the bars and the clipboard.
    QStringList state() const
    {
        QStringList s;
        const QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
        for (QMdiSubWindow* sw : main->mdiArea()->subWindowList()) {
            const QRect g = sw->geometry();
            s << QStringLiteral("%1 %2,%3 %4x%5 %6%7")
                     .arg(sw->windowTitle())
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(int(sw->windowState()))
                     .arg(sw == active ? " active" : "");
            if (auto* w = qobject_cast<TPlot2DDlg*>(sw->widget())) {
                s << QStringLiteral("view %1 scans %2 saved %3 zoom %4%5 cursor %6")
                         .arg(w->viewMode())
                         .arg(w->container().ScanCount())
                         .arg(w->container().Saved)
                         .arg(w->zoomArmed())
                         .arg(w->zoomed())
                         .arg(w->cursorShown());
                for (QAction* a : w->findChildren<QAction*>())
                    s << a->objectName() + QString::number(a->isChecked());
            }
        }
        for (QAction* a : main->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            s << a->objectName() + QString::number(a->isChecked());
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible())
                s << QString::fromLatin1(t->metaObject()->className());
        s << QString::number(main->SpeedPanel()->isHidden()) << QString::number(main->statusBar()->isHidden())
          << QString::number(clipboardChanges) << QString::number(main->ManualWindowFlag());
        return s;
    }
    int dialogsSoFar(const ModalCloser& closer) const
    {
        return closer.shown + int(ui.messages().size() + ui.fileDialogs().size()) + ui.printerDialogs()
               + ui.colourDialogs() + ui.fontDialogs();
    }
    // Chooses every reachable item of the menu bar once; each must open a
    // dialog or change the state. Answers the names of the items chosen.
    std::set<QString> chooseEveryItem(const std::set<QString>& leftOut)
    {
        std::set<QString> chosen;
        ModalCloser closer;
        for (int i = 0; i < 40; ++i) {
            ui.answerFile(std::nullopt);
            ui.answerFiles(std::nullopt);
            ui.answerPrinter(false);
            ui.answerColour(std::nullopt);
            ui.answerFont(std::nullopt);
        }
        const QPointer<QMdiSubWindow> home = main->mdiArea()->activeSubWindow();
        std::vector<QPointer<QAction>> items;
        for (const auto& entry : menuBarItems())
            items.emplace_back(entry.first);
        for (const QPointer<QAction>& item : items) {
            // An earlier item may have taken this one away (another view,
            // a closed window).
            const auto now = menuBarItems();
            const auto found = std::find_if(now.begin(), now.end(), [&](const auto& p) { return p.first == item; });
            if (!item || found == now.end() || !found->second || leftOut.count(item->objectName()))
                continue;
            // Choosing what is already chosen (the view shown, this window in
            // the window list) is no command.
            if (item->isChecked() && (item->actionGroup() || item->property("childWindow").isValid()))
                continue;
            const QString name = item->objectName();
            SCOPED_TRACE(name.toStdString() + " \"" + item->text().toStdString() + "\"");
            const QStringList before = state();
            const int dialogs = dialogsSoFar(closer);
            item->trigger();
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialogsSoFar(closer) > dialogs || state() != before) << "the item did nothing";
            chosen.insert(name);
            // Back to the window under test, with what the item opened put away.
            vexa::test::putAwayAfterItem(*main, home);
        }
        return chosen;
    }

    bool configured = vexa::test::shippedConfiguration();
    vexa::ManualClock clock{0, 1};
    vexa::ScopedClock clockScope{clock};
    vexa::test::ScriptedUi ui;
    std::unique_ptr<vexa::VexaProgram> program = std::make_unique<vexa::VexaProgram>();
    TQAZAppForm* main = &program->Start({});
    int clipboardChanges = 0;
    QMetaObject::Connection clipboardWatch = QObject::connect(
        QApplication::clipboard(), &QClipboard::dataChanged, [this] { ++clipboardChanges; });
};

// The end of the program and the closing of windows are tried by the
// shut-down tests; here they would take the windows under test away. The
// window arrangement depends on the size of an MDI area that the headless
// main window does not lay out; the main window's tests try it.
const std::set<QString> kEnds = {"ExitItem", "CloseItem", "CloseAllItem", "TileVerticallyItem",
                                 "TileHorizontallyItem", "CascadeItem", "ArrangeIconsItem"};

TEST_F(MenuRouteTest, ShippedInstrumentOffersEveryMeasurementAndLevelTwoFit)
{
    EXPECT_TRUE(offered("VexaNewMeasurement"));
    EXPECT_TRUE(offered("EmScanItem"));
    EXPECT_TRUE(offered("LTMultipleItem"));
    EXPECT_TRUE(offered("SigRateItem"));
    // The oscilloscope has no session: its import is hidden.
    EXPECT_FALSE(offered("ImportFromOscilloscope1"));

    auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
    c->AddScan(decay("d1"));
    TPlot2DDlg* w = show(std::move(c));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(offered("MicellarItem"));
    EXPECT_TRUE(offered("ExponentialFit1") || offered("TailFit1"));
    EXPECT_FALSE(offered("ImportfromOscilloscope1"));
    // The new-measurement commands of the main window, with its keys.
    QAction* newMeasurement = reachableItem("VexaNewMeasurement");
    ASSERT_NE(newMeasurement, nullptr);
    EXPECT_EQ(newMeasurement->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QAction* timeTagged = w->item(QStringLiteral("NewTimeTaggedMeasurement1"));
    EXPECT_EQ(timeTagged->text(), main->Item("ActionNewTT")->text());
    EXPECT_EQ(timeTagged->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(timeTagged->isVisible(), main->Item("ActionNewTT")->isVisible());
    EXPECT_TRUE(offered("EditCopyItem"));

    // Copy draws the 2-D picture: offered in the 2-D view, not in the 3-D
    // and text views. Lifetime and spectral windows offer both views.
    struct ViewCase {
        const char* item;
        uint8_t mode;
    };
    for (const bool spectral : {false, true}) {
        for (const ViewCase view : {ViewCase{"As3DPlot1", vexa::View3D}, ViewCase{"AsText1", vexa::ViewText}}) {
            SCOPED_TRACE(std::string(spectral ? "spectral " : "lifetime ") + view.item);
            std::unique_ptr<TMeasContainer> more;
            if (spectral) {
                more = std::make_unique<TMeasContainer>("Spectra", 1000, "Multiple Scans");
                more->AddScan(spectrum("a", "Emission Scan"));
                more->AddScan(spectrum("b", "Emission Scan"));
            } else {
                more = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
                more->AddScan(decay("a"));
                more->AddScan(decay("b"));
            }
            TPlot2DDlg* pair = show(std::move(more));
            ASSERT_NE(pair, nullptr);
            ASSERT_EQ(pair->viewMode(), vexa::ViewPlot2D);
            EXPECT_TRUE(offered("EditCopyItem"));
            QAction* item = reachableItem(view.item);
            ASSERT_NE(item, nullptr) << "the window does not offer the view";
            ui.answerMessage(vexa::MrOk);
            // The text view asks which scan to list: the first, as offered.
            ModalCloser closer("Button1");
            item->trigger();
            EXPECT_EQ(pair->viewMode(), view.mode);
            EXPECT_FALSE(offered("EditCopyItem"));
        }
    }
}

TEST_F(MenuRouteTest, DataMenuFollowsTheDecaysAndThePolarisedPair)
{
    // Two decays: no single decay to fit.
    auto two = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    two->AddScan(decay("a"));
    two->AddScan(decay("b"));
    show(std::move(two));
    EXPECT_FALSE(offered("TailFit1"));
    // A decay and its response: the fit is offered.
    auto pair = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    pair->AddScan(decay("irf", "Instrument Response Time Scan"));
    pair->AddScan(decay("sample"));
    show(std::move(pair));
    EXPECT_TRUE(offered("TailFit1"));
    EXPECT_TRUE(offered("ReconvolutionFit1"));

    // The emission anisotropy run names its scans "<arm> V-V"; their type
    // names tell the polarisation.
    auto aniso = std::make_unique<TAnisoEmContainer>("Aniso", 1200, "Emission Anisotropy");
    aniso->AddScan(spectrum("Em1 V-V", "VV Emission Scan"));
    TAnisoEmContainer& set = *aniso;
    TPlot2DDlg* w = show(std::move(aniso));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(offered("AnisoEmItem"));
    // The second polarisation joins the window: the menu follows.
    set.AddScan(spectrum("Em1 V-H", "VH Emission Scan"));
    w->ReloadTraces();
    EXPECT_TRUE(offered("AnisoEmItem"));
}

// The window's View items and pop-up follow the view chosen through the
// menu bar: the contour view's cursor, grid and normalise switches and its
// disabled peaks stay with it, and the first Grid click of the 2-D view
// after it draws the grid.
TEST_F(MenuRouteTest, ViewItemsFollowTheViewChosen)
{
    TPlotContourOptions& contour = globalContourOptions();
    // Put back for the cases after this one, also when an assertion ends it.
    const auto restore = qScopeGuard([&contour, saved = contour] { contour = saved; });
    contour.ShowCursor = 1;
    contour.Normalise = 1;
    auto c = std::make_unique<TMeasContainer>("Spectra", 1000, "Multiple Scans");
    c->AddScan(spectrum("a", "Emission Scan"));
    c->AddScan(spectrum("b", "Emission Scan"));
    TPlot2DDlg* w = show(std::move(c));
    ASSERT_NE(w, nullptr);
    // The contour's grid switch the other way round from the plot's.
    const bool plotGrid = w->engine().options.DrawGrid;
    contour.ShowGrid = !plotGrid;
    ASSERT_FALSE(w->cursorShown());
    // The pop-up as the operator opens it on the window.
    const auto popupOffers = [&](const char* name) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 50), w->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(w, &e);
        std::vector<std::pair<QAction*, bool>> items;
        collect(w->popupMenu(), true, items);
        w->popupMenu()->close();
        for (const auto& [a, reachable] : items)
            if (a->objectName() == QLatin1String(name))
                return reachable;
        return false;
    };
    ModalCloser closer("Button1");  // the text view lists the first scan
    struct Step {
        const char* item;
        uint8_t mode;
    };
    const Step steps[] = {{"AsContourPlot1", vexa::ViewContour}, {"As2DPlot1", vexa::ViewPlot2D},
                          {"AsContourPlot1", vexa::ViewContour}, {"As3DPlot1", vexa::View3D},
                          {"AsContourPlot1", vexa::ViewContour}, {"AsText1", vexa::ViewText},
                          {"AsContourPlot1", vexa::ViewContour}, {"As2DPlot1", vexa::ViewPlot2D}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        QAction* view = reachableItem(step.item);
        ASSERT_NE(view, nullptr) << "the view is not offered";
        view->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(w->viewMode(), step.mode);
        const bool inContour = step.mode == vexa::ViewContour;
        const bool plot = step.mode == vexa::ViewPlot2D;
        EXPECT_EQ(offered("Normalise1"), inContour);
        EXPECT_EQ(popupOffers("PopUpNormalise"), inContour);
        EXPECT_EQ(offered("ViewPeaksItem"), !inContour);
        EXPECT_EQ(popupOffers("PopUpPeaks"), plot);
        EXPECT_EQ(offered("intempropt"), !inContour);
        for (const char* name : {"ViewGridItem", "PopUpGrid"})
            EXPECT_EQ(w->item(QString::fromLatin1(name))->isChecked(), inContour != plotGrid) << name;
        for (const char* name : {"CursorItem", "PopUpYCursor"})
            EXPECT_EQ(w->item(QString::fromLatin1(name))->isChecked(), inContour) << name;
        if (plot) {
            // Grid switched twice, each click taking effect.
            for (const bool drawn : {!plotGrid, plotGrid}) {
                QAction* grid = reachableItem("ViewGridItem");
                ASSERT_NE(grid, nullptr);
                grid->trigger();
                EXPECT_EQ(w->engine().options.DrawGrid, drawn);
                EXPECT_EQ(grid->isChecked(), drawn);
            }
        }
    }
}

TEST_F(MenuRouteTest, EveryItemOfTheMainWindowAndOfEachPlotWindowDoesSomething)
{
    {
        SCOPED_TRACE("main window");
        const std::set<QString> chosen = chooseEveryItem(kEnds);
        EXPECT_TRUE(chosen.count("VexaNewMeasurement"));
    }
    {
        SCOPED_TRACE("lifetime window");
        auto c = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
        c->AddScan(decay("irf", "Instrument Response Time Scan"));
        c->AddScan(decay("sample"));
        ASSERT_NE(show(std::move(c)), nullptr);
        const std::set<QString> chosen = chooseEveryItem(kEnds);
        for (const char* name : {"TailFit1", "MicellarItem", "MenuItemExportVug", "EditCopyItem", "intempropt"})
            EXPECT_TRUE(chosen.count(name)) << name;
    }
    {
        SCOPED_TRACE("spectral window");
        auto c = std::make_unique<TAnisoEmContainer>("Aniso", 1200, "Emission Anisotropy");
        c->AddScan(spectrum("Em1 V-V", "VV Emission Scan"));
        c->AddScan(spectrum("Em1 V-H", "VH Emission Scan"));
        ASSERT_NE(show(std::move(c)), nullptr);
        const std::set<QString> chosen = chooseEveryItem(kEnds);
        for (const char* name : {"AnisoEmItem", "SmoothItem", "CombineAddItem"})
            EXPECT_TRUE(chosen.count(name)) << name;
    }
}

} // namespace
