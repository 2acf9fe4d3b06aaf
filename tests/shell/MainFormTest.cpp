/*
 * Drives the application's main window without instruments, real measurement windows or a user.
 * The fixture's services are stubs that tests replace at will, even after the form exists, and
 * ScriptedUi supplies answers to file and message boxes and records what was shown. Since such
 * boxes block, an answer has to be queued before the step that opens the box. Commands are started
 * through menu items, buttons or the form's own methods, and the outcome is read from widget
 * states, recorded messages and the log of controller claims. Commands that open a set-up dialog
 * from the menu need a pass of the event loop before their result can be seen.
 */
#include "ScriptedUi.h"
#include "hardware/QazScope.h"
#include "ShellFakes.h"
#include "ShellTestSupport.h"
#include "core/CoreExceptions.h"
#include "core/TypedValueError.h"
#include "platform/Registry.h"
#include "shell/TQAZAppForm.h"
#include "shell/TWindowOptions.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vexa::SetupKind;
using vexa::test::FakeManualWindow;
using vexa::test::FakePlotWindow;
using vexa::test::FakeSetupDialog;
using vexa::test::ScriptedUi;
using vexa::test::whenModal;
using Cmd = vexa::PlotButton;

// Holds a form that owns the hardware, together with the log and the answer of the stubbed
// controller.
class MainFormTest : public vexa::test::ShellFixture {
protected:
    MainFormTest()
    {
        form.SetWindowOptions(new TWindowOptions(&form));
        // Records claims ("1 Entering ...") and releases ("0 ...Exited ...") in the order they
        // come. Its return value is the controller's answer: 0 grants the claim, and tests set
        // busy to 1 to have it refused.
        services.vorbActive = [this](int on, const std::string& text) {
            activity.push_back(std::to_string(on) + " " + text);
            return busy;
        };
    }
    // The name must belong to an existing item, since the result is dereferenced unchecked.
    bool enabled(const char* item) { return form.Item(item)->isEnabled(); }
    // The window is activated explicitly because the form addresses the active sub-window. It
    // belongs to its sub-window, so the returned pointer must not be used once that has been
    // closed.
    FakePlotWindow* addPlotWindow()
    {
        auto* w = new FakePlotWindow;
        w->main = &form;
        QMdiSubWindow* sw = form.mdiArea()->addSubWindow(w);
        sw->show();
        form.mdiArea()->setActiveSubWindow(sw);
        return w;
    }
    std::vector<QString> menuBarTitles()
    {
        std::vector<QString> out;
        for (QAction* a : form.menuBar()->actions())
            out.push_back(a->text());
        return out;
    }

    // Declared before the form, so it exists while the form is built and is destroyed after it.
    ScriptedUi ui;
    TQAZAppForm form{true, services.services()};
    std::vector<std::string> activity;
    int busy = 0;
};

TEST_F(MainFormTest, MenusAndToolBarCarryTheirNamesCaptionsAndStartStates)
{
    EXPECT_EQ(form.windowTitle(), "Vexa");
    // "&Window" is absent here; it comes in with an active plot window.
    EXPECT_EQ(menuBarTitles(), (std::vector<QString>{"&File", "&Edit", "&View", "&Options", "&Help"}));
    struct Item {
        const char* name;
        const char* text;
        bool visible;
    };
    // The visible flag is the state straight after construction, before UpdateMenuItems has
    // applied its rules. In the micro sign's entry the string is split in two because F is a hex
    // digit and would otherwise be read as part of the \xB5 escape.
    const Item items[] = {
        {"VexaNewMeasurement", "New Measurement...", true},
        {"ActionNewTT", "New TimeTagged Measurement...", true},
        {"FileNewLifetimeItem", "New Measurement", false},
        {"FileNewSpectralItem", "&New Spectral Measurement", false},
        {"OpenItem", "&Open...", true},
        {"RecentFiles1", "&Recent Files", true},
        {"ImportFromOscilloscope1", "Import from Osc", false},
        {"ImportVUGItem", "&Import VUG...", true},
        {"ImportASCIIItem", "I&mport ASCII...", true},
        {"Printsetup1", "P&rint Setup...", true},
        {"ExitItem", "E&xit", true},
        {"EditCopyItem", "&Copy", true},
        {"nFlampSetup", "nF Lamp Setup ...", false},
        {"uFLampSetUp", "\xC2\xB5" "F Lamp Setup ...", false},
        {"SigRateItem", "Signal &Rate...", false},
        {"StatusBarItem", "&Status Bar", false},
        {"ToolBarItem", "&Tool Bar", true},
        {"PlotDefaultsItem", "&Plot Defaults", true},
        {"CorrFileitem", "&Correction Files...", true},
        {"WindowOptionsItem", "&Window Options...", true},
        {"HardwareConfig1", "&Hardware Device Configuration...", false},
        {"HelpTopics1", "&Help Topics", true},
        {"About2", "&About Vexa", true},
        {"EmScanItem", "E&mission Scan...", true},
        {"LTTempItem", "Temperature...", true},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.name);
        QAction* a = form.Item(i.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(i.text));
        EXPECT_EQ(a->isVisible(), i.visible);
    }
    EXPECT_EQ(form.Item("VexaNewMeasurement")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(form.Item("ActionNewTT")->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_EQ(form.Item("ExitItem")->shortcut(), QKeySequence("Alt+X"));
    EXPECT_FALSE(enabled("EditCopyItem"));
    EXPECT_TRUE(form.Item("ToolBarItem")->isChecked());

    struct Button {
        const char* name;
        const char* hint;
        bool enabled;
    };
    // With no plot window open, just the buttons that need no data are enabled: Open, Import VUG,
    // New Lifetime Measurement and View Signal Rate.
    const Button buttons[] = {
        {"OpenBtn", "Open", true}, {"SaveBtn", "Save", false}, {"SpeedButtonPrint", "Print", false},
        {"ImportSpeedBtn", "Import VUG", true}, {"ExportSpeedBtn", "Export ASCII", false},
        {"JoinSpeedBtn", "Join Visible", false}, {"ExtractSpeedBtn", "Extract", false},
        {"SplitSpeedBtn", "Split", false}, {"GridSpeedBtn", "Grid On", false},
        {"PeaksSpeedBtn", "Peaks On", false}, {"ZoomInSpeedBtn", "Zoom In", false},
        {"PropertiesSpeedBtn", "Properties", false}, {"CursorSpeedBtn", "Cursor On", false},
        {"ZoomOutSpeedBtn", "Zoom Out", false}, {"SpeedbuttonNewLifetime", "New Lifetime Measurement", true},
        {"As3DPlotSpeedBtn", "View as 3D Plot", false}, {"AsTextSpeedBtn", "View As Text", false},
        {"As2DPlotSpeedBtn", "View as 2D Plot", false}, {"PlotOptionsSpeedBtn", "Plot Options", false},
        {"SpeedButtonSigRate", "View Signal Rate", true},
        {"SpeedButtonLogarithmic", "Logarithmic Scale", false}, {"SpeedButtonLinear", "Linear Scale", false},
        {"AsContourPlotSpeedBtn", "View as Contour Plot", false},
        {"NormaliseSpeedButton", "Normalisation", false},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        QToolButton* t = form.Button(b.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->toolTip(), b.hint);
        EXPECT_EQ(t->isEnabled(), b.enabled);
    }
    QToolButton* abort = form.Button("AbortBtn");
    EXPECT_FALSE(abort->isVisible());
    EXPECT_FALSE(abort->isEnabled());
    for (const char* p : {"StatusPanel1", "StatusPanel2", "OperationPanel", "RepeatsPanel", "PanelEx",
                          "PanelEm1", "PanelEm2", "PanelSam", "PanelQcCount", "PanelEm1Count",
                          "PanelEm2Count", "PanelTemp", "ValueRepeat", "ValueTemp", "LabelTemp"})
        EXPECT_NE(form.Panel(p), nullptr) << p;
}

TEST_F(MainFormTest, OscilloscopeComponentStandsAtItsDesignValuesWithoutASession)
{
    using namespace vexa;
    const TqazScope& o = form.OscInst();
    // The model was assigned: the component alone starts with empty lists.
    ASSERT_EQ(o.TimeList.size(), 28u);
    EXPECT_EQ(o.TimeList.front(), "4 ns/div");
    EXPECT_EQ(o.TimeList.back(), "4 s/div");
    ASSERT_EQ(o.VoltsList.size(), 12u);
    EXPECT_EQ(o.VoltsList.back(), "5 V/div");
    // The instrument values were assigned with no session to send them on.
    EXPECT_EQ(o.Status, NoConnection);
    EXPECT_EQ(o.LastResult, 0);
    EXPECT_FALSE(form.OscInst().Visa().Connected());
    EXPECT_EQ(form.OscInst().Visa().Session(), 0u);
    EXPECT_FALSE(form.OscInst().ScopeRun());

    EXPECT_EQ(o.ScopeType(), TScopeModel::smTDS3012);
    EXPECT_EQ(o.DataChan(), TChannel::ch1);
    EXPECT_EQ(o.TrigChan(), TChannel::ch1);
    EXPECT_EQ(o.TrigSlope(), TTrigSlope::slRise);
    EXPECT_EQ(o.StopMethod(), TAcqStop::asRunSt);
    EXPECT_EQ(o.ScopeMode(), TAcqMode::amSam);
    EXPECT_EQ(o.DataStart, 1);
    EXPECT_EQ(o.DataStop, 10000);

    // "Import from Osc" is there, hidden, and does nothing with it.
    form.Item("ImportFromOscilloscope1")->trigger();
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(o.Status, NoConnection);
}

TEST_F(MainFormTest, ToolBarButtonsCarryPicturesOfTheirOwnDrawnAtTheScreensResolution)
{
    // Some opaque pixels: the picture was found and drawn.
    auto drawn = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128)
                    return true;
        return false;
    };
    QList<QImage> pictures;
    for (QToolButton* b : form.SpeedPanel()->findChildren<QToolButton*>()) {
        const QString name = b->objectName();
        // Names starting with "qt_" belong to buttons Qt creates itself, such as a tool bar's
        // extension arrow. The Normalise button is left out because it carries a caption, which is
        // checked at the end.
        if (name.startsWith("qt_") || name == "NormaliseSpeedButton")
            continue;
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(b->icon().isNull());
        // On a screen of twice the density the picture has twice the
        // pixels, not the same ones enlarged.
        const QPixmap single = b->icon().pixmap(QSize(24, 24), 1.0);
        const QPixmap dense = b->icon().pixmap(QSize(24, 24), 2.0);
        EXPECT_EQ(single.size(), QSize(24, 24));
        EXPECT_EQ(dense.size(), QSize(48, 48));
        EXPECT_TRUE(drawn(single.toImage()));
        EXPECT_TRUE(drawn(dense.toImage()));
        // Brought to one format so that the comparison looks at the pixels and not at how the
        // images are stored.
        const QImage picture = single.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(pictures.contains(picture)) << "the same picture as another button";
        pictures.append(picture);
    }
    // Without this count, a search that found no buttons would let the loop pass unnoticed.
    EXPECT_EQ(pictures.size(), 24);
    // Normalise shows its caption.
    EXPECT_TRUE(form.Button("NormaliseSpeedButton")->icon().isNull());
    EXPECT_EQ(form.Button("NormaliseSpeedButton")->text(), "N");
}

TEST_F(MainFormTest, EscapePressesAbortOnlyWhileMeasuring)
{
    // The window is shown and activated so that the simulated key press can reach its shortcut.
    form.show();
    form.activateWindow();
    QAction* esc = form.findChild<QAction*>("AbortShortcut");
    ASSERT_NE(esc, nullptr);

    // The Esc key, pressed on the window, and the action it triggers.
    QTest::keyClick(&form, Qt::Key_Escape);
    // Before BeginMeasurement neither the key nor the action may leave an abort request, or the
    // next measurement would start out already aborted.
    esc->trigger();
    EXPECT_FALSE(form.AbortRequested());
    form.BeginMeasurement();
    EXPECT_TRUE(form.Measuring());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.AbortRequested());

    ui.answerMessage(vexa::MrNo);
    // Answering No returns 0 and withdraws the abort request, so the measurement carries on and a
    // later Esc can ask again.
    EXPECT_EQ(form.ConfirmStopMeasurement(), 0);
    EXPECT_EQ(ui.messages().back().text, "Stop measurement ?");
    EXPECT_EQ(ui.messages().back().caption, "Confirm scan termination");
    EXPECT_EQ(ui.messages().back().buttons, vexa::MsgButtons::YesNo);
    EXPECT_EQ(ui.messages().back().icon, vexa::MsgIcon::Question);
    EXPECT_FALSE(form.AbortRequested());
    EXPECT_TRUE(form.Measuring());

    esc->trigger();
    ui.answerMessage(vexa::MrYes);
    // Answering Yes returns 3 and keeps the request standing until EndMeasurement clears it.
    EXPECT_EQ(form.ConfirmStopMeasurement(), 3);
    EXPECT_TRUE(form.AbortRequested());
    form.EndMeasurement();
    EXPECT_FALSE(form.AbortRequested());
    EXPECT_FALSE(form.Measuring());
    EXPECT_FALSE(form.Button("AbortBtn")->isEnabled());
    // One beep for the whole test, although Esc was used twice during the measurement and two
    // questions were asked.
    EXPECT_EQ(ui.beeps(), std::vector<vexa::BeepType>{vexa::BeepType::Default});
}

TEST_F(MainFormTest, MenuRuleOffersTheManualMeasurementAndHidesTheRest)
{
    // Shown by hand first, so that finding it hidden below proves UpdateMenuItems did it.
    form.Item("FileNewSpectralItem")->setVisible(true);
    // Locks the new-measurement commands, which UpdateMenuItems then has to release again,
    // tool-bar buttons included.
    form.DisableNewMeasurementItems();
    EXPECT_FALSE(enabled("VexaNewMeasurement"));
    EXPECT_FALSE(enabled("ActionNewTT"));
    EXPECT_FALSE(form.Button("SpeedbuttonNewLifetime")->isEnabled());
    QToolButton* tt = form.Button("SpeedButtonNewTimeTagged");
    EXPECT_FALSE(tt->isEnabled());
    form.UpdateMenuItems(0);
    // The time-tag button follows its item and keeps its glyph and hint.
    EXPECT_TRUE(tt->isEnabled());
    EXPECT_FALSE(tt->icon().isNull());
    EXPECT_EQ(tt->toolTip(), "New Time Tagged Measurement");
    EXPECT_FALSE(form.Item("FileNewSpectralItem")->isVisible());
    EXPECT_FALSE(form.Item("FileNewLifetimeItem")->isVisible());
    EXPECT_TRUE(enabled("VexaNewMeasurement"));
    EXPECT_TRUE(enabled("ActionNewTT"));
    EXPECT_TRUE(form.Button("SpeedbuttonNewLifetime")->isEnabled());
    // The form is never shown in this test, so QWidget::isVisible would be false for its buttons
    // in either case; the form's own query is used instead.
    EXPECT_FALSE(form.ButtonVisible("SpeedButtonSigRate"));
    EXPECT_FALSE(form.findChild<QAction*>("StatusSeparator")->isVisible());

    // Not the hardware owner: the menu item works, the tool-bar button not.
    TQAZAppForm second(false, services.services());
    second.UpdateMenuItems(0);
    EXPECT_TRUE(second.Item("VexaNewMeasurement")->isEnabled());
    EXPECT_FALSE(second.Button("SpeedbuttonNewLifetime")->isEnabled());
}

TEST_F(MainFormTest, ConfigurationSwitchShowsTheAutomatedMeasurementsAndTheRateMonitor)
{
    vexa::Registry& reg = vexa::Registry::instance();
    // Only the value 1 turns the switch on; any other value keeps the plain rule.
    for (const auto& [value, shown] : {std::pair{0u, false}, {2u, false}, {1u, true}}) {
        SCOPED_TRACE(value);
        reg.writeDWord(vexa::Hive::CurrentUser, vexa::kConfigKey, "ShowAllMeasurements", value);
        // The switch is read from the registry on each of these calls, so a changed value takes
        // effect without building a new form.
        form.UpdateMenuItems(0);
        EXPECT_EQ(form.Item("FileNewLifetimeItem")->isVisible(), shown);
        EXPECT_EQ(form.Item("FileNewSpectralItem")->isVisible(), shown);
        EXPECT_EQ(form.Item("SigRateItem")->isVisible(), shown);
        EXPECT_EQ(form.ButtonVisible("SpeedButtonSigRate"), shown);
        EXPECT_TRUE(form.Item("VexaNewMeasurement")->isVisible());
    }
}

TEST_F(MainFormTest, SetupCommandsLockTheControllerAndRepeatWhileTheRunAsks)
{
    struct Case {
        SetupKind kind;
        const char* activity;
    };
    const Case cases[] = {{SetupKind::EmScan, "EmSetup"}, {SetupKind::SynMap, "SynMapSetup"},
                          {SetupKind::Em2CorrScan, "Em2CorrScan"},
                          {SetupKind::LTMultiple, "Multiple Lifetime Scan"},
                          {SetupKind::LTAniso, "Anisotropy Lifetime Scan"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        activity.clear();
        int shows = 0;
        bool disabledWhileOpen = false;
        // The factory also checks what the form passes on: the requested kind, and the form itself
        // as the owner.
        services.createSetupDialog = [&](SetupKind k, QWidget* owner) {
            EXPECT_EQ(k, c.kind);
            EXPECT_EQ(owner, &form);
            auto d = std::make_unique<FakeSetupDialog>();
            // Run results are used up only after a show that returned 1. Here the shows return 1,
            // 4, 1, so there are two runs, returning 4 and then 0.
            d->modalResults = {1, 4, 1};
            d->runResults = {4, 0};
            d->shows = &shows;
            // The lock has to be sampled while the dialog is up, because the command releases it
            // before returning.
            d->onShow = [&] { disabledWhileOpen = !enabled("VexaNewMeasurement"); };
            return d;
        };
        form.RunSetupCommand(c.kind);
        EXPECT_EQ(shows, 3); // OK and run asks again, 4 shows again, OK and run done
        EXPECT_TRUE(disabledWhileOpen);
        EXPECT_TRUE(enabled("VexaNewMeasurement"));
        // One claim and one release although the dialog was shown three times: the controller is
        // held across the repeats.
        EXPECT_EQ(activity, (std::vector<std::string>{std::string("1 Entering ") + c.activity + "...",
                                                      std::string("0 ...Exited ") + c.activity}));
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(MainFormTest, SetupDialogsGiveBackTheCommandsTheyTookWhenTheyEnd)
{
    // The switch makes the spectral, lifetime and signal rate items available, so that their
    // return after the dialog can be checked too.
    vexa::Registry::instance().writeDWord(vexa::Hive::CurrentUser, vexa::kConfigKey, "ShowAllMeasurements", 1);
    form.UpdateMenuItems(0);
    // Cancelled, or OK and its run done, from the spectral and lifetime
    // menus and the kinetic scan of its own.
    for (const std::vector<int>& shown : {std::vector<int>{2}, std::vector<int>{1}}) {
        services.createSetupDialog = [&](SetupKind, QWidget*) {
            auto d = std::make_unique<FakeSetupDialog>();
            d->modalResults = shown;
            return d;
        };
        for (const char* item : {"EmScanItem", "LTMultipleItem", "KineticScanItem"}) {
            SCOPED_TRACE(testing::Message() << item << " " << shown[0]);
            form.Item(item)->trigger();
            QCoreApplication::processEvents(); // the command starts once the menu has returned
            EXPECT_TRUE(enabled("VexaNewMeasurement"));
            EXPECT_TRUE(enabled("FileNewSpectralItem"));
            EXPECT_TRUE(enabled("SigRateItem"));
            EXPECT_TRUE(form.Button("SpeedButtonSigRate")->isEnabled());
        }
    }
    // Written back because the registry instance is shared by the tests of the process.
    vexa::Registry::instance().writeDWord(vexa::Hive::CurrentUser, vexa::kConfigKey, "ShowAllMeasurements", 0);
}

TEST_F(MainFormTest, BusyControllerRefusesWithTheCommandsCaption)
{
    busy = 1;
    bool created = false;
    services.createSetupDialog = [&](SetupKind, QWidget*) {
        created = true;
        // The null result is never put to use, since a refused claim must stop the command before
        // it asks for a dialog; "created" shows that.
        return std::unique_ptr<vexa::SetupDialog>();
    };
    ui.answerMessage(vexa::MrOk);
    form.RunSetupCommand(SetupKind::TempMap);
    EXPECT_FALSE(created);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot open dialog as a measurement is in progress");
    EXPECT_EQ(ui.messages()[0].caption, "Open Temperature Map");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
    // A claim without a release: the controller was not obtained, so there is nothing to give
    // back.
    EXPECT_EQ(activity, std::vector<std::string>{"1 Entering TempMapSetup..."});
    EXPECT_TRUE(enabled("VexaNewMeasurement"));
}

TEST_F(MainFormTest, CommandsWithoutDialogOrWithFailingRunLeaveNothingLocked)
{
    form.RunSetupCommand(SetupKind::ExScan); // no factory yet: nothing shown, nothing said
    EXPECT_EQ(activity, (std::vector<std::string>{"1 Entering ExSetup...", "0 ...Exited ExSetup"}));

    activity.clear();
    services.createSetupDialog = [](SetupKind, QWidget*) {
        auto d = std::make_unique<FakeSetupDialog>();
        d->modalResults = {1};
        d->onRun = [] { throw std::runtime_error("stage jammed"); };
        return d;
    };
    // Called directly, the command lets the exception through, but it must have released the
    // controller and unlocked the menu on the way out.
    EXPECT_THROW(form.RunSetupCommand(SetupKind::ExScan), std::runtime_error);
    EXPECT_EQ(activity.back(), "0 ...Exited ExSetup");
    EXPECT_TRUE(enabled("VexaNewMeasurement"));

    // From the menu the failure is reported and the program goes on.
    ui.answerMessage(vexa::MrOk);
    // The same failure started from the menu has no caller to catch it, so it has to end in a
    // message box instead.
    form.Item("ExScanItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "stage jammed");
}

// A command that fails from the menu is reported with the error's own text:
// an error about typed text shows that text as typed, any other its Latin-1
// message.
TEST_F(MainFormTest, AFailingCommandIsReportedInTheErrorsOwnCharacters)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString shown;
    };
    // U+86CD does not exist in Latin-1, so the typed text can be shown correctly only if it is not
    // forced through a narrow message. In the second case the literal is split after \xB0 because
    // C is a hex digit and would be drawn into the escape.
    const Case cases[] = {
        {"typed text",
         [] { throw vexa::TypedValueError<EConvertError>(QStringLiteral("a\u00E9\u86CD"), "floating point value"); },
         QStringLiteral("'a\u00E9\u86CD' is not a valid floating point value")},
        {"Latin-1 message", [] { throw std::runtime_error("Stage at 20 \xB0" "C jammed"); },
         QStringLiteral("Stage at 20 \u00B0C jammed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.createSetupDialog = [&c](SetupKind, QWidget*) {
            auto d = std::make_unique<FakeSetupDialog>();
            d->modalResults = {1};
            d->onRun = c.fail;
            return d;
        };
        // Messages from the previous case stay recorded, so the check is for one more than before.
        const size_t before = ui.messages().size();
        ui.answerMessage(vexa::MrOk);
        form.Item("ExScanItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        ASSERT_EQ(ui.messages().size(), before + 1);
        EXPECT_EQ(ui.messages().back().text.toStdString(), c.shown.toStdString());
        EXPECT_EQ(ui.messages().back().icon, vexa::MsgIcon::Error);
        EXPECT_TRUE(enabled("VexaNewMeasurement"));
    }
}

TEST_F(MainFormTest, LifetimeSetupWithCardErrorIsNotShown)
{
    int shows = 0;
    services.createSetupDialog = [&](SetupKind, QWidget*) {
        auto d = std::make_unique<FakeSetupDialog>();
        d->errorFlag = true;
        d->shows = &shows;
        return d;
    };
    // The kinetic scan counts as a lifetime set-up here: with the error flag set, neither of these
    // two dialogs may be shown.
    form.RunSetupCommand(SetupKind::LTTemp);
    form.RunSetupCommand(SetupKind::Kinetic);
    EXPECT_EQ(shows, 0);
    form.RunSetupCommand(SetupKind::EmScan); // the flag matters only for lifetime set-ups
    EXPECT_EQ(shows, 1);
}

TEST_F(MainFormTest, TemperatureScanPicksWaterBathOrCryostat)
{
    struct Case {
        bool sensor, cryostat;
        const char* kind; // "" refused
    };
    // The water bath's sensor takes precedence: with both devices present the bath dialog opens.
    // The cryostat is used when the sensor is missing, and with neither the command is refused.
    const Case cases[] = {{true, true, "bath"}, {false, true, "cryostat"}, {false, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        activity.clear();
        // Clears the previous case's records and answers, so that the message count below starts
        // from zero.
        ui.clear();
        std::string opened;
        vexa::test::FakeShellServices& s = services;
        s.temperatureSensorPresent = [&] { return c.sensor; };
        s.cryostatPresent = [&] { return c.cryostat; };
        s.createSetupDialog = [&](SetupKind k, QWidget*) {
            // Whatever is not the water bath is noted as "cryostat"; the activity text checked
            // further down pins the exact set-up.
            opened = k == SetupKind::TempScanWaterBath ? "bath" : "cryostat";
            return std::make_unique<FakeSetupDialog>();
        };
        // An empty kind string starts with the terminating zero, which makes this true for the
        // refused case. That case alone opens a message box and needs an answer.
        if (!*c.kind)
            ui.answerMessage(vexa::MrOk);
        form.Item("TempScanItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        EXPECT_EQ(opened, c.kind);
        if (!*c.kind) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].caption, "Open Temperature Scan");
        } else {
            // The first letter is enough to tell "bath" from "cryostat".
            EXPECT_EQ(activity.back(), *c.kind == 'b' ? "0 ...Exited TempScanSetup"
                                                      : "0 ...Exited TempCryostatScanSetup");
        }
    }
}

TEST_F(MainFormTest, ManualWindowOpensInItsModeOrReportsAMissingCard)
{
    FakeManualWindow* made = nullptr;
    // Captured by reference in the factory, so switching it to false below makes the next window
    // come up without an error.
    bool cardError = true;
    services.createManualWindow = [&](QWidget* owner) {
        EXPECT_EQ(owner, &form);
        auto w = std::make_unique<FakeManualWindow>(cardError);
        // Ownership goes to the form with the return value; this pointer merely observes.
        made = w.get();
        return w;
    };
    ui.answerMessage(vexa::MrOk);
    form.Item("VexaNewMeasurement")->trigger();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Darvo Card not detected.");
    EXPECT_EQ(ui.messages()[0].caption, "Darvo Error");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
    // A missing card must leave no window registered and the commands enabled, so that the user
    // can try again.
    EXPECT_FALSE(form.ManualWindowFlag());
    EXPECT_TRUE(enabled("VexaNewMeasurement"));

    cardError = false;
    form.Item("ActionNewTT")->trigger();
    ASSERT_TRUE(form.ManualWindowFlag());
    // The time-tagged command opens the window in mode 2; asking again with 0 changes the mode of
    // the same window.
    EXPECT_EQ(made->mode, 2);
    EXPECT_TRUE(made->widget.isVisible());
    EXPECT_FALSE(enabled("VexaNewMeasurement"));
    FakeManualWindow* first = made;
    form.LTManualTCSPCItemClick(0); // shown again, not created again
    EXPECT_EQ(made, first);
    EXPECT_EQ(first->mode, 0);

    // The flag and the commands change at once, while the window itself lives on until events are
    // processed. "made" and "first" must not be read after that.
    form.ManualWindowClosed();
    EXPECT_FALSE(form.ManualWindowFlag());
    EXPECT_TRUE(enabled("VexaNewMeasurement"));
    QCoreApplication::processEvents(); // the window is freed after its close
}

// Has no form of its own, since the test must decide when the main window is destroyed.
class MainWindowEndTest : public vexa::test::ShellFixture {};

TEST_F(MainWindowEndTest, ManualWindowClosedJustBeforeTheEndGoesWithTheMainWindow)
{
    ScriptedUi ui;
    auto main = std::make_unique<TQAZAppForm>(true, services.services());
    // A QPointer turns null when its widget is destroyed, so the end of the window can be checked
    // without touching freed memory.
    QPointer<QWidget> window;
    services.createManualWindow = [&](QWidget*) {
        auto w = std::make_unique<FakeManualWindow>(false);
        window = &w->widget;
        return w;
    };
    main->LTManualTCSPCItemClick(0);
    ASSERT_FALSE(window.isNull());
    // Closing leaves the freeing to a later pass of the event loop, which never comes here; the
    // main window's destructor has to take care of it.
    main->ManualWindowClosed();
    // Destroyed before the event loop runs again.
    main.reset();
    EXPECT_TRUE(window.isNull());
}

TEST_F(MainFormTest, OpenPutsTheSelectionOnTopOfTheRecentListAndOpensLastFirst)
{
    std::vector<std::vector<std::string>> opened;
    services.openMeasurementFiles = [&](const std::vector<std::string>& f, bool join) {
        EXPECT_TRUE(join);
        opened.push_back(f);
    };
    // The selection reaches the service in reverse order. Files go on top of the recent list one
    // by one, so the last chosen, C&D.fs, becomes entry 1, and its folder becomes the next
    // starting folder.
    ui.answerFiles(QStringList{"/data/run/A.fl", "/data/run/B.fl", "/data/other/C&D.fs"});
    form.Item("OpenItem")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::vector<std::string>{"/data/other/C&D.fs", "/data/run/B.fl", "/data/run/A.fl"}));
    EXPECT_EQ(form.OpenDir(), "/data/other");
    THistoryList* h = form.HistoryList();
    ASSERT_EQ(h->GetCount(), 3);
    // The caption is a numbered shortcut, two spaces and the file name, with the name's own
    // ampersand doubled so that it is displayed.
    EXPECT_EQ(h->GetItem(0)->text(), "&1  C&&D.fs");
    EXPECT_EQ(h->GetItem(1)->text(), "&2  B.fl");
    EXPECT_EQ(h->GetItem(2)->text(), "&3  A.fl");
    EXPECT_EQ(ui.fileDialogs()[0].folder, QString()); // no folder stored yet

    // A recent item opens its file alone.
    h->GetItem(2)->trigger();
    EXPECT_EQ(opened.back(), std::vector<std::string>{"/data/run/A.fl"});
    EXPECT_EQ(form.OpenDir(), "/data/run");

    // A failing open is reported.
    services.openMeasurementFiles = [](const std::vector<std::string>&, bool) {
        throw std::runtime_error("Bad file");
    };
    ui.answerFiles(QStringList{"/x/bad.fl"});
    ui.answerMessage(vexa::MrOk);
    // The folder must change only after a successful open; /x is not remembered.
    form.Item("OpenItem")->trigger();
    EXPECT_EQ(ui.messages().back().text, "Bad file");
    EXPECT_EQ(form.OpenDir(), "/data/run");
}

TEST_F(MainFormTest, ActivePlotWindowMergesItsMenusAndReceivesTheToolBar)
{
    FakePlotWindow* w = addPlotWindow();
    EXPECT_EQ(form.ActivePlotWindow(), w);
    const auto titles = menuBarTitles();
    EXPECT_EQ(titles, (std::vector<QString>{"&File", "&Edit", "&View", "&Options", "&Window", "&Help"}));
    // The plot window's own File menu takes the place of the main window's, not merely one with
    // the same title.
    EXPECT_EQ(form.menuBar()->actions()[0], w->fileMenu.menuAction());

    // The data buttons start disabled, and click() has no effect on a disabled button.
    form.EnableDataButtons(true);
    form.Button("GridSpeedBtn")->click();
    form.Button("ZoomInSpeedBtn")->click();
    // Zoom In stays pressed as a mode until Zoom Out releases it. The clicks reach the window as
    // three commands in the order Grid, Zoom In, Zoom Out.
    EXPECT_TRUE(form.Button("ZoomInSpeedBtn")->isChecked());
    form.Button("ZoomOutSpeedBtn")->click();
    EXPECT_FALSE(form.Button("ZoomInSpeedBtn")->isChecked());
    ASSERT_EQ(w->commands.size(), 3u);
    EXPECT_EQ(w->commands[0], std::make_pair(Cmd::Grid, true));
    EXPECT_EQ(w->commands[2].first, Cmd::ZoomOut);

    // The scale buttons follow the window's state when they are updated, not at the moment it
    // changes: 1 presses Logarithmic, 0 Linear.
    w->logState = 1;
    form.UpdateScaleButtons();
    EXPECT_TRUE(form.Button("SpeedButtonLogarithmic")->isChecked());
    w->logState = 0;
    form.UpdateScaleButtons();
    EXPECT_TRUE(form.Button("SpeedButtonLinear")->isChecked());

    form.UpdateMenuItems(0);
    // A lower bound, because the number of times the form consults the window is not part of the
    // rule.
    EXPECT_GE(w->copies, 1);

    // From here on "w" must not be used. With no active plot window the main window's own menus
    // return and the scale button is disabled again.
    form.mdiArea()->closeAllSubWindows();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ActivePlotWindow(), nullptr);
    EXPECT_EQ(menuBarTitles(), (std::vector<QString>{"&File", "&Edit", "&View", "&Options", "&Help"}));
    EXPECT_FALSE(form.Button("SpeedButtonLinear")->isEnabled());
}

TEST_F(MainFormTest, StatusBarUpdateHidesPanelsAndClearsTheOperation)
{
    // Child widgets report themselves visible only inside a shown window, so the checks below need
    // this.
    form.show();
    // A leftover text and an open panel give the update something to clear.
    form.Label("OperationPanel")->setText("  Initialising Scan...");
    form.Panel("PanelEm1Count")->show();
    // Reports a single emission arm, in which case the second arm's panel has to stay hidden.
    services.hasSecondEmissionArm = [] { return false; };
    form.UpdateStatusBar(0);
    EXPECT_TRUE(form.Label("OperationPanel")->text().isEmpty());
    EXPECT_FALSE(form.Panel("PanelEm1Count")->isVisible());
    EXPECT_FALSE(form.Panel("PanelEm2")->isVisible());
    EXPECT_TRUE(form.StatusPanel(1)->isVisible());
    // With 0 the first status panel is visible; -1 hides both.
    form.UpdateStatusBar(-1);
    EXPECT_FALSE(form.StatusPanel(1)->isVisible());
    EXPECT_FALSE(form.StatusPanel(2)->isVisible());

    // The item starts checked, so one trigger unchecks it and takes the tool bar away.
    form.Item("ToolBarItem")->trigger();
    EXPECT_FALSE(form.SpeedPanel()->isVisible());
}

} // namespace

namespace {

TEST_F(MainFormTest, ImportCommandsUseTheImportFolder)
{
    QStringList handed;
    services.importAsciiFiles = [&](QWidget* owner, const QStringList& f) {
        EXPECT_EQ(owner, &form);
        handed = f;
    };
    // The folder of the chosen files becomes the import folder, which the VUG import further down
    // receives as its starting point.
    ui.answerFiles(QStringList{"/imports/a.txt", "/imports/b.TXT"});
    form.Item("ImportASCIIItem")->trigger();
    EXPECT_EQ(handed.size(), 2);
    EXPECT_EQ(form.ImportDir(), "/imports");
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_TRUE(ui.fileDialogs()[0].filter.contains("*.txt"));
    ui.answerFiles(std::nullopt); // cancelled: nothing imported
    handed.clear();
    form.Item("ImportASCIIItem")->trigger();
    EXPECT_TRUE(handed.isEmpty());

    // The import is run again for as long as it returns 4. Results 4, 4, 1 therefore mean three
    // runs, with one entry needed for each.
    std::vector<int> results = {4, 4, 1};
    int runs = 0;
    services.runVugImport = [&](QWidget*, QString& folder) {
        EXPECT_EQ(folder, "/imports");
        return results[runs++];
    };
    form.Button("ImportSpeedBtn")->click();
    EXPECT_EQ(runs, 3);
}

TEST_F(MainFormTest, SignalRateTakesTheControllerAndHelpSaysNoneIsInstalled)
{
    int shown = 0;
    services.showSignalRate = [&](QWidget*) { ++shown; };
    // With the controller free, the display is bracketed by one claim and one release, the same as
    // for the set-up dialogs.
    form.SigRateItemClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(activity, (std::vector<std::string>{"1 Entering SignalRate...", "0 ...Exited SignalRate"}));
    // Now the claim is refused: the count of displays stays at 1 and a message with the command's
    // caption appears.
    busy = 1;
    ui.answerMessage(vexa::MrOk);
    form.SigRateItemClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ui.messages().back().caption, "Open Signal Rate");

    ui.answerMessage(vexa::MrOk);
    form.Item("HelpTopics1")->trigger();
    EXPECT_EQ(ui.messages().back().text, "No help is installed with Vexa.");
    EXPECT_EQ(ui.messages().back().caption, "Help");
}

} // namespace

namespace {

TEST_F(MainFormTest, ExitAsksEveryUnsavedWindowWithNoAllAndCancelKeepsAll)
{
    FakePlotWindow* first = addPlotWindow();
    FakePlotWindow* second = addPlotWindow();
    first->unsaved = second->unsaved = true;
    std::vector<bool> noAllOffered;
    // Answers the coming questions in turn with the given buttons.
    std::function<void(std::vector<const char*>)> answer = [&](std::vector<const char*> buttons) {
        // The handler runs after this call has returned, hence the button list is captured by
        // value. It registers the next handler before clicking, because the click ends this
        // question and the next one may open before control comes back.
        whenModal([&, buttons](QDialog* d) {
            noAllOffered.push_back(d->findChild<QPushButton*>("NoAllBtn")->isEnabled());
            if (buttons.size() > 1)
                answer({buttons.begin() + 1, buttons.end()});
            d->findChild<QPushButton*>(buttons.front())->click();
        });
    };
    // Yes on the first, Cancel on the second: nothing closes.
    answer({"YesBtn", "CancelBtn"});
    form.Item("ExitItem")->trigger();
    // Both questions offered "No All", and the first window was saved before Cancel stopped the
    // exit. The closing flag must fall back to false, or the program would go on as if it were
    // ending.
    EXPECT_EQ(noAllOffered, (std::vector<bool>{true, true}));
    EXPECT_TRUE(first->saved);
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 2);
    EXPECT_FALSE(form.Closing().applicationClosing);

    // "No All" on the first: the second closes without a question.
    noAllOffered.clear();
    answer({"NoAllBtn"});
    form.Item("ExitItem")->trigger();
    EXPECT_EQ(noAllOffered.size(), 1u);
    EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
}

TEST_F(MainFormTest, ExitDuringAMeasurementRefusesBeforeAnyQuestion)
{
    FakePlotWindow* w = addPlotWindow();
    w->unsaved = true;
    form.BeginMeasurement();
    bool asked = false;
    // A question would be cancelled here rather than wait.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            d->findChild<QPushButton*>("CancelBtn")->click();
        }
    });
    ui.answerMessage(vexa::MrOk);
    // The message about the running measurement comes in place of the save question, so the
    // unsaved window stays open and no closing state is left behind.
    form.Item("ExitItem")->trigger();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot exit as a measurement is in progress");
    EXPECT_EQ(ui.messages()[0].caption, "Exit");
    EXPECT_FALSE(asked);
    EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(form.Closing().applicationClosing);
    QCoreApplication::processEvents(); // the guard runs out

    // Once the measurement ended, Exit asks and closes.
    form.EndMeasurement();
    // Registered before the trigger, which does not return until the question has been answered.
    whenModal([](QDialog* d) { d->findChild<QPushButton*>("NoBtn")->click(); });
    form.Item("ExitItem")->trigger();
    EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
}

} // namespace

namespace {

TEST_F(MainFormTest, TileCommandsShareTheClientArea)
{
    // A definite size and a shown window give the client area real dimensions to divide.
    form.resize(800, 600);
    form.show();
    addPlotWindow();
    addPlotWindow();
    const QRect area = form.mdiArea()->viewport()->rect();
    // Creation order keeps the indices fixed whichever window is active.
    const QList<QMdiSubWindow*> ws = form.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    form.TileVertically();
    // Side by side, with integer halves: in an area 790 wide the first window covers columns 0 to
    // 394 and the second starts at 395.
    EXPECT_EQ(ws[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(ws[1]->geometry().left(), area.width() / 2);
    form.TileHorizontally();
    EXPECT_EQ(ws[0]->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    // QRect::bottom() is top + height - 1, so a window reaching the lower edge of an area 500 high
    // has its bottom at 499.
    EXPECT_EQ(ws[1]->geometry().bottom(), area.height() - 1);
}

} // namespace
