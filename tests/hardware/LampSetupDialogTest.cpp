// The flash-lamp set-up dialogs driven offscreen against a scripted
// controller: the nanosecond lamp's switch, ramp, readouts, deferral and
// stored parameters; the microsecond lamp's frequency and its refusal.

#include "DeviceTestSupport.h"
#include "TypeText.h"
#include "hardware/LampSetupRules.h"
#include "platform/TRegIniQAZ.h"
#include "hardware/TnFLamp.h"
#include "hardware/TnFLampSetupDlg.h"
#include "hardware/TuFLampSetupDlg.h"
#include "hardware/TusLamp.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vexa::test {
namespace {

// Drives the flash-lamp set-up dialogs through their child widgets and compares what reaches the
// controller, the lamp object and the registry; the ramp and range rules are checked on their own
// first. The fixtures write the lamp's key and build the lamp from it, then a dialog is opened on
// that lamp and works on it directly. Showing the nanosecond dialog already sends commands, so the
// record is emptied after it opens. Refreshes are made by calling UpdatenFLampData instead of
// waiting for the timer. Scripted controller answers hold until they are cleared.
TEST(LampSetupRules, RampAndClamp)
{
    // The steps cover 5, 10, 25, 50 and 100 percent of the way from 1 kHz to the target. For 5 kHz
    // the way is 4, so the first step is 1 + 0.05 x 4 = 1.2 and the third 1 + 0.25 x 4 = 2.
    const auto ramp = NsLampRampKHz(5.0);
    const double expected[] = {1.2, 1.4, 2.0, 3.0, 5.0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(ramp[i], expected[i], 1e-12) << i;
    // The limits are 0.005 and 100 kHz. Only this function moves a value to the limit; the dialog
    // refuses such a value instead, as the range tests below show.
    EXPECT_DOUBLE_EQ(ClampNsLampFrequencyKHz(0.001), 0.005);
    EXPECT_DOUBLE_EQ(ClampNsLampFrequencyKHz(250), 100.0);
    EXPECT_DOUBLE_EQ(ClampNsLampFrequencyKHz(7.5), 7.5);
}

// The members are public because the table of refused commands reaches them through a reference to
// this class. A test body is in a derived class, and C++ does not let it use protected members
// through a base reference.
class NsLampDialogTest : public DeviceTest {
public:
    void SetUp() override
    {
        DeviceTest::SetUp();
        setInt(hw("Lamps\\ns"), "Present", 1);
        // The flash rate is read through the controller's slow counter, so
        // the test sets it.
        setInt(hw("Lamps\\ns"), "MuxChan", 0);
        // Stored before the lamp is built, since the lamp reads it then; this is the 5.000 the
        // dialogs open with.
        setFloat(hw("Lamps\\ns"), "Frequency", 5.0);
        lamp = std::make_unique<TnFLamp>(HardwareKey(hw("Lamps\\ns")));
    }
    void TearDown() override
    {
        // The dialog was given a reference to the lamp and has a running refresh timer, so it goes
        // before the lamp and the controller behind it.
        dlg.reset();
        DeviceTest::TearDown();
    }
    // Replaces the dialog and forgets the commands sent while showing it, so that a test sees only
    // what its own actions send. Lamp state that the dialog should open with has to be set before
    // this call.
    TnFLampSetupDlg& open()
    {
        dlg = std::make_unique<TnFLampSetupDlg>(nullptr, *lamp);
        dlg->show();
        ctl.calls.clear();
        return *dlg;
    }
    template <class T>
    T* child(const char* name) const
    {
        // Looks the widget up by type and object name, so the names set in the dialogs are part of
        // what these tests rely on.
        T* w = dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    TFloSpEdit* freq() const { return child<TFloSpEdit>("FloSpFreq"); }
    QToolButton* onOff() const { return child<QToolButton>("SpeedButtonOnOff"); }
    // Lists the frequencies sent, in order, as text. The ten characters cut off are the command's
    // nine and the space, so "SetnFFreq 1.2" gives "1.2".
    std::vector<std::string> frequenciesSent() const
    {
        std::vector<std::string> out;
        for (const auto& c : ctl.calls)
            if (c.rfind("SetnFFreq", 0) == 0)
                out.push_back(c.substr(10));
        return out;
    }
    // The set-up commands sent to the lamp (EHT and frequency).
    std::vector<std::string> settingsSent() const
    {
        std::vector<std::string> out;
        // The prefix takes in SetnFEHT and SetnFFreq but not ReadnFLamp, so reading the lamp's
        // status does not count as sending settings.
        for (const auto& c : ctl.calls)
            if (c.rfind("SetnF", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Reads from the registry, not from the lamp. A value that was never stored comes back as -1,
    // which no setting in these tests uses.
    double stored(const char* name) const
    {
        return TRegIniQAZ(Hive::LocalMachine, hw("Lamps\\ns")).ReadFloat("", name, -1);
    }

    std::unique_ptr<TnFLamp> lamp;
    // Declared after the lamp, so it is also destroyed first when the fixture goes.
    std::unique_ptr<TnFLampSetupDlg> dlg;
};

TEST_F(NsLampDialogTest, OpensWithTheLampsSettingsAndSendsThemOnShow)
{
    // Changed on the lamp after it was loaded and not in the registry: the dialog must show what
    // the lamp holds now.
    lamp->EHT = 7.25f;
    lamp->Gap = 0.5f;
    lamp->Gas = "Nitrogen";
    // Built without open(), which would throw away the very commands this test is about.
    dlg = std::make_unique<TnFLampSetupDlg>(nullptr, *lamp);
    // Emptied between building and showing, so whatever is recorded afterwards was sent by the
    // show.
    ctl.calls.clear();
    dlg->show();
    EXPECT_EQ(child<TFloSpEdit>("FlospeditEHT")->text(), "7.25");
    EXPECT_EQ(freq()->text(), "5.000");
    EXPECT_EQ(child<TFloSpEdit>("FlospeditGap")->text(), "0.50");
    EXPECT_TRUE(child<QCheckBox>("CheckBoxAutoRamp")->isChecked());
    EXPECT_EQ(onOff()->text(), "Switch Lamp On");
    EXPECT_FALSE(onOff()->isChecked());
    // The lamp is off: its EHT is set, the frequency sent is 0.
    EXPECT_NE(std::find(ctl.calls.begin(), ctl.calls.end(), "SetnFEHT 7.25"), ctl.calls.end());
    EXPECT_EQ(frequenciesSent(), std::vector<std::string>{"0"});
    EXPECT_EQ(child<QTimer>("RefreshTimer")->interval(), 1000);
    EXPECT_TRUE(child<QTimer>("RefreshTimer")->isActive());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(NsLampDialogTest, AutoStartRampsFromOneKilohertzToTheTarget)
{
    open();
    // Auto start is checked by default, so this click starts the ramp at 1 kHz instead of sending
    // the 5 kHz in the edit.
    onOff()->click();
    EXPECT_TRUE(lamp->IsOn());
    EXPECT_TRUE(dlg->Ramping());
    EXPECT_EQ(onOff()->text(), "Switch Lamp Off");
    EXPECT_FALSE(child<QCheckBox>("CheckBoxAutoRamp")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("SetupGroup")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("GroupBox1")->isEnabled());
    // The refresh runs five times as often during the ramp and returns to 1000 ms when it ends.
    EXPECT_EQ(child<QTimer>("RefreshTimer")->interval(), 200);

    // The first readout is taken before any refresh: the click itself has already set 1 kHz.
    std::vector<QString> readouts{freq()->text()};
    // Five refreshes make the five steps. The last one sends the target but the ramp still counts
    // as running, and the controls stay locked until one more refresh.
    for (int tick = 0; tick < 5; ++tick) {
        dlg->UpdatenFLampData();
        readouts.push_back(freq()->text());
        EXPECT_TRUE(dlg->Ramping());
    }
    EXPECT_EQ(readouts, (std::vector<QString>{"1.000", "1.200", "1.400", "2.000", "3.000", "5.000"}));
    // The lamp never saw the target before the ramp reached it.
    EXPECT_EQ(frequenciesSent(), (std::vector<std::string>{"1", "1.2", "1.4", "2", "3", "5"}));

    dlg->UpdatenFLampData(); // the sixth tick ends the ramp
    EXPECT_FALSE(dlg->Ramping());
    EXPECT_EQ(child<QTimer>("RefreshTimer")->interval(), 1000);
    EXPECT_TRUE(child<QGroupBox>("SetupGroup")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("GroupBox1")->isEnabled());
    // After the ramp the lamp holds the target again, not a step on the way to it.
    EXPECT_FLOAT_EQ(lamp->Frequency, 5.0f);
}

TEST_F(NsLampDialogTest, StartWithoutAutoStartSendsTheEditAtOnce)
{
    open();
    child<QCheckBox>("CheckBoxAutoRamp")->click();
    // Unchecking auto start while the lamp is off puts the edit at 1 kHz, so a start by hand
    // begins low unless the user types something else.
    EXPECT_EQ(freq()->text(), "1.000");
    // With the lamp off this sends nothing; the 3 goes out with the click, as the single entry
    // checked below shows.
    freq()->SetText("3");
    onOff()->click();
    EXPECT_FALSE(dlg->Ramping());
    EXPECT_EQ(frequenciesSent(), std::vector<std::string>{"3"});
    onOff()->click();
    EXPECT_FALSE(lamp->IsOn());
    // Switching off is done by sending frequency 0.
    EXPECT_EQ(frequenciesSent(), (std::vector<std::string>{"3", "0"}));
}

TEST_F(NsLampDialogTest, FlashRateReadoutAndGaugeScale)
{
    struct Row {
        int32_t counts; // per 100 ms: the flash rate is ten times this
        const char* value;
        const char* label;
        int maximum;
    };
    // Counts times ten give flashes per second, shown in kHz: 450 is 4500 per second, or 4.500.
    // The gauge takes the smallest power of ten that holds the rate, and a rate equal to the end
    // still fits: 10 counts are 100 per second on the scale of 100, while 1001 counts are 10010
    // and go to 100000.
    const Row table[] = {
        {450, "4.500", "10", 10000}, {5, "0.050", "0.1", 100},     {10, "0.100", "0.1", 100},
        {100, "1.000", "1", 1000},   {1001, "10.010", "100", 100000},
    };
    open();
    for (const Row& row : table) {
        SCOPED_TRACE(row.counts);
        ctl.slowRateCounts = row.counts;
        dlg->UpdatenFLampData();
        EXPECT_EQ(text("FreqValue"), row.value);
        EXPECT_EQ(text("FreqMaxLbl"), row.label);
        EXPECT_EQ(child<QProgressBar>("FreqGauge")->maximum(), row.maximum);
    }
    // A failed reading must show as an error and not leave the last rate standing as if it were
    // current.
    ctl.answers["ReadnFLamp"] = 1;
    dlg->UpdatenFLampData();
    EXPECT_EQ(text("FreqValue"), "Error");
}

// A frequency beyond the lamp's range on either side is never moved to
// its edge: the edit keeps the one it holds, and that one is sent.
TEST_F(NsLampDialogTest, AFrequencyBeyondTheRangeIsNotClampedToIt)
{
    // With the lamp off Apply would send 0 as the frequency, and the value kept by the edit could
    // not be seen in the record.
    lamp->SetOn(true);
    open();
    ui.setAutoAnswerMessages(true);
    freq()->SetText("0.001");
    // A value set by the program is turned down and the old text comes back. Typed input, in the
    // next test, stays as it was typed.
    EXPECT_EQ(freq()->text(), "5.000");
    child<QPushButton>("ApplyBtn")->click();
    EXPECT_EQ(frequenciesSent(), std::vector<std::string>{"5"});
    freq()->SetText("250");
    EXPECT_EQ(freq()->text(), "5.000");
}

// A frequency typed beyond the lamp's range, above or below, is told with
// the range, by a click on Apply and by Enter alike; the typing stays for mending, nothing
// is sent, and the lamp keeps its frequency.
TEST_F(NsLampDialogTest, ATypedFrequencyBeyondTheRangeIsTold)
{
    lamp->SetOn(true);
    open();
    // Focus and key handling depend on the window being active, so the activation is processed and
    // checked before any key is sent.
    dlg->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg->isActiveWindow());
    ui.setAutoAnswerMessages(true);
    // The two rounds cover both limits as well as both ways of committing: Apply with 0.001 and
    // Enter with 2000.
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "click on Apply");
        // Messages and commands are emptied for each round, so that the count of one message
        // belongs to this round.
        ui.clear();
        ctl.calls.clear();
        QTest::mouseClick(freq(), Qt::LeftButton);
        freq()->selectAll();
        QTest::keyClicks(freq(), enter ? "2000" : "0.001");
        if (enter)
            QTest::keyClick(freq(), Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>("ApplyBtn"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        // The message gives the number with the field's three decimals, 2000 as 2000.000, whereas
        // the edit keeps the characters exactly as typed.
        EXPECT_EQ(ui.messages()[0].text.toStdString(),
                  enter ? "Frequency (kHz) (2000.000) out of range 0.005 to 100.000"
                        : "Frequency (kHz) (0.001) out of range 0.005 to 100.000");
        EXPECT_EQ(freq()->text(), enter ? "2000" : "0.001");
        EXPECT_TRUE(frequenciesSent().empty());
        EXPECT_FLOAT_EQ(lamp->Frequency, 5.0f);
    }
    // Mended, Apply sends it.
    freq()->selectAll();
    QTest::keyClicks(freq(), "40");
    QTest::mouseClick(child<QPushButton>("ApplyBtn"), Qt::LeftButton);
    EXPECT_EQ(frequenciesSent(), std::vector<std::string>{"40"});
}

// A typed EHT or gap beyond its range is told naming the field, by a click
// on Apply and by Enter alike: the typing stays, nothing is sent and the
// lamp keeps its value; never the previous value put back without a word.
TEST_F(NsLampDialogTest, ATypedEhtOrGapBeyondTheRangeIsToldByName)
{
    struct Case {
        const char* edit;
        const char* typed;
        bool enter;
        const char* message;
    };
    // Each field is taken past both of its limits, the lower one with Apply and the upper one with
    // Enter.
    const Case cases[] = {
        {"FlospeditEHT", "-5", false, "EHT (kV) (-5.00) out of range 1.00 to 10.00"},
        {"FlospeditEHT", "99", true, "EHT (kV) (99.00) out of range 1.00 to 10.00"},
        {"FlospeditGap", "-3", false, "Gap (mm) (-3.00) out of range 0.00 to 100.00"},
        {"FlospeditGap", "1000", true, "Gap (mm) (1000.00) out of range 0.00 to 100.00"},
    };
    lamp->SetOn(true);
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        // Every case gets a fresh dialog, so a value refused in one case is not still in its edit
        // when the next one presses Apply.
        open();
        dlg->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg->isActiveWindow());
        // Taken before typing and compared exactly afterwards: a refused value must not reach the
        // lamp even for a moment that leaves it rounded.
        const float eht = lamp->EHT;
        const float gap = lamp->Gap;
        ui.clear();
        auto* edit = child<TFloSpEdit>(c.edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        if (c.enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>("ApplyBtn"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        EXPECT_TRUE(settingsSent().empty());
        EXPECT_EQ(lamp->EHT, eht);
        EXPECT_EQ(lamp->Gap, gap);
        // Closes this dialog before the next is built. open() alone would build the new one while
        // the old still stands, and the two would compete for the active window.
        dlg.reset();
    }
}

// The gas is kept as Latin-1: one beyond it is refused by Apply and by
// Close naming the field, the dialog stays open and the stored gas stays;
// mended, Close stores it.
TEST_F(NsLampDialogTest, AGasLatinOneCannotHoldIsRefusedByName)
{
    lamp->Gas = "Hydrogen";
    // The lamp was loaded in SetUp, before this value existed, so the gas is set in both places to
    // tell a change of either one.
    setString(hw("Lamps\\ns"), "Gas", "Hydrogen");
    open();
    ui.setAutoAnswerMessages(true);
    auto* gas = child<QComboBox>("ComboBoxGas");
    gas->lineEdit()->selectAll();
    typeText(gas->lineEdit(), QStringLiteral("\u03A9\u0433\u0430\u0437\u20AC"));
    // None of the five typed characters is in Latin-1, the euro sign included, so the message
    // lists them all.
    const QString message = QStringLiteral("The Gas cannot store these characters: \u03A9\u0433\u0430\u0437\u20AC\n"
                                           "Only the characters of the Latin-1 set are kept with a measurement.");
    // Apply comes first because it never closes the dialog. Close has to be refused in the same
    // way, or the dialog would be gone with the gas lost.
    for (const char* button : {"ApplyBtn", "CloseBtn"}) {
        SCOPED_TRACE(button);
        ui.clear();
        ctl.calls.clear();
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), message.toStdString());
        EXPECT_TRUE(dlg->isVisible());
        // The gas is checked before anything is sent, so a refusal does not leave the lamp with
        // half of the new settings.
        EXPECT_TRUE(settingsSent().empty());
        EXPECT_EQ(lamp->Gas, "Hydrogen");
        EXPECT_EQ(TRegIniQAZ(Hive::LocalMachine, hw("Lamps\\ns")).ReadString("", "Gas", ""), "Hydrogen");
    }
    gas->lineEdit()->selectAll();
    QTest::keyClicks(gas->lineEdit(), QStringLiteral("Argon"));
    QTest::mouseClick(child<QPushButton>("CloseBtn"), Qt::LeftButton);
    // Result 1 means the dialog closed with its settings taken; a close while the controller is
    // busy gives 2.
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_EQ(lamp->Gas, "Argon");
    EXPECT_EQ(TRegIniQAZ(Hive::LocalMachine, hw("Lamps\\ns")).ReadString("", "Gas", ""), "Argon");
}

TEST_F(NsLampDialogTest, UncheckingAutoStartRemembersTheTargetForTheStore)
{
    open();
    freq()->SetText("7");
    child<QCheckBox>("CheckBoxAutoRamp")->click();
    // The edit now shows the starting frequency, and the 7 is no longer visible anywhere in the
    // dialog.
    EXPECT_EQ(freq()->text(), "1.000");
    child<QPushButton>("CloseBtn")->click();
    EXPECT_EQ(dlg->result(), 1);
    // The remembered 7 is stored, not the 1 on display.
    EXPECT_DOUBLE_EQ(stored("Frequency"), 7.0);
    // The default passed is true, so false can only come from a value that was stored.
    EXPECT_FALSE(TRegIniQAZ(Hive::LocalMachine, hw("Lamps\\ns")).ReadBool("", "DoRamp", true));
    // Checking it again with the lamp off brings the target back.
    dlg = std::make_unique<TnFLampSetupDlg>(nullptr, *lamp);
    dlg->show();
    EXPECT_FALSE(child<QCheckBox>("CheckBoxAutoRamp")->isChecked());
}

TEST_F(NsLampDialogTest, CloseStoresTheTargetNotARampStep)
{
    open();
    onOff()->click();
    // One refresh moves the edit to the first step, 1.2, which is what a plain reading of the edit
    // would store.
    dlg->UpdatenFLampData();
    ASSERT_EQ(freq()->text(), "1.200");
    child<QPushButton>("CloseBtn")->click();
    EXPECT_DOUBLE_EQ(stored("Frequency"), 5.0);
    // SetUp wrote no EHT, so this shows that Close stores the whole set-up and not only what was
    // changed.
    EXPECT_DOUBLE_EQ(stored("EHT"), 6.8);
    EXPECT_TRUE(lamp->IsOn()); // the lamp stays as the dialog left it
}

TEST_F(NsLampDialogTest, RefusedCommandsKeepTheLampAndReport)
{
    struct Row {
        const char* what;
        bool startOn;
        const char* failing; // controller call that answers 1
        std::function<void(NsLampDialogTest&)> act;
        bool endsOn;
        const char* message;
    };
    // The switch-on rows must end off and the others on: after a refused command the lamp is still
    // doing what it did before.
    const Row table[] = {
        {"switch on, frequency refused", false, "SetnFFreq",
         [](NsLampDialogTest& t) { t.onOff()->click(); }, false,
         "Error setting nanosecond flash-lamp frequency"},
        {"switch on, EHT refused", false, "SetnFEHT", [](NsLampDialogTest& t) { t.onOff()->click(); }, false,
         "Error setting nanosecond flash-lamp EHT voltage"},
        {"switch off refused: it still flashes", true, "SetnFFreq",
         [](NsLampDialogTest& t) { t.onOff()->click(); }, true, "Error setting nanosecond flash-lamp frequency"},
        {"apply", true, "SetnFFreq", [](NsLampDialogTest& t) { t.dlg->ApplyBtnClick(); }, true,
         "Error setting nanosecond flash-lamp frequency"},
        {"frequency step", true, "SetnFFreq", [](NsLampDialogTest& t) { t.freq()->UpClick(); }, true,
         "Error setting nanosecond flash-lamp frequency"},
        {"EHT step", true, "SetnFEHT",
         [](NsLampDialogTest& t) { t.child<TFloSpEdit>("FlospeditEHT")->UpClick(); }, true,
         "Error setting nanosecond flash-lamp EHT voltage"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Set before the dialog opens, so that its button starts out matching the lamp.
        lamp->SetOn(row.startOn);
        open();
        ctl.answers.clear();
        // Set only after open(), because the show sends the EHT and frequency too and would be
        // refused before the action under test.
        ctl.answers[row.failing] = 1;
        ui.clear();
        // The answer is queued ahead, since the message comes up while the action is still
        // running.
        ui.answerMessage(MrOk);
        row.act(*this);
        EXPECT_EQ(lamp->IsOn(), row.endsOn);
        // A click toggles the button by itself, so the dialog has to set it back after a refusal
        // for it to agree with the lamp.
        EXPECT_EQ(onOff()->isChecked(), row.endsOn);
        EXPECT_EQ(onOff()->text(), row.endsOn ? "Switch Lamp Off" : "Switch Lamp On");
        EXPECT_FALSE(dlg->Ramping());
        // Exactly one message: a command that fails must not be followed by a second one that
        // reports again.
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, row.message);
        EXPECT_EQ(ui.messages()[0].caption, "Hardware error detected");
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
        EXPECT_TRUE(dlg->isVisible());
        ctl.answers.clear();
    }
}

TEST_F(NsLampDialogTest, BusyControllerDefersCommandsToTheRefresh)
{
    lamp->SetOn(true);
    open();
    // From here on the controller reports busy, and a command is kept as the pending action
    // instead of being sent or reported as an error.
    ctl.busyAnswer = 1;
    dlg->ApplyBtnClick();
    EXPECT_EQ(dlg->PendingAction(), TnFLampSetupDlg::ApplyAction);
    EXPECT_TRUE(frequenciesSent().empty());
    dlg->UpdatenFLampData(); // still busy: the tick is skipped
    EXPECT_EQ(dlg->PendingAction(), TnFLampSetupDlg::ApplyAction);
    ctl.busyAnswer = 0;
    // The first refresh that finds the controller free carries out the pending action and clears
    // it, so the frequency goes out exactly once.
    dlg->UpdatenFLampData();
    EXPECT_EQ(dlg->PendingAction(), TnFLampSetupDlg::None);
    EXPECT_EQ(frequenciesSent(), std::vector<std::string>{"5"});
}

TEST_F(NsLampDialogTest, CloseWhileBusyStillStoresTheSetUp)
{
    open();
    child<TFloSpEdit>("FlospeditEHT")->SetText("8.5");
    ctl.busyAnswer = 1;
    child<QPushButton>("CloseBtn")->click();
    // A different result from the normal close, because the settings could not be sent to the
    // lamp.
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_TRUE(frequenciesSent().empty());
    // The registry does not depend on the controller, so the typed EHT is kept for the next use of
    // the lamp.
    EXPECT_DOUBLE_EQ(stored("EHT"), 8.5);
    EXPECT_DOUBLE_EQ(stored("Frequency"), 5.0);
}

class UsLampDialogTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        setInt(hw("Lamps\\us"), "Present", 1);
        // Built without controller versions; the tests set FineFrequency themselves.
        lamp = std::make_unique<TusLamp>(HardwareKey(hw("Lamps\\us")), nullptr);
        lamp->Frequency = 100.0f;
    }
    std::unique_ptr<TusLamp> lamp;
};

TEST_F(UsLampDialogTest, FineAndWholeFrequencies)
{
    struct Row {
        bool fine;
        const char* typed;
        const char* shown;
        const char* storedName;
        bool storedAsInteger;
        double stored;
    };
    // Fine frequencies are stored as a float under FrequencyFine, whole ones as an integer under
    // Frequency. The second row types 0.1, is refused, and therefore stores the 100 the lamp
    // already had.
    const Row table[] = {
        {true, "0.1", "0.1", "FrequencyFine", false, 0.1},
        {false, "0.1", "100", "Frequency", true, 100}, // below the minimum 1: refused
        {false, "25", "25", "Frequency", true, 25},
    };
    ui.setAutoAnswerMessages(true);
    for (const Row& row : table) {
        SCOPED_TRACE(row.typed);
        // Two rows store under the same name, so a value left from the row before could pass for
        // this one's.
        reg().deleteKey(Hive::LocalMachine, hw("Lamps\\us"));
        lamp->FineFrequency = row.fine;
        // OK writes the new frequency into the lamp, so each row starts again from 100, which is
        // also what a refused value must fall back to.
        lamp->Frequency = 100.0f;
        TuFLampSetupDlg dlg(nullptr, *lamp);
        dlg.show();
        auto* edit = dlg.findChild<TFloSpEdit*>("flspUsLampFreq");
        ASSERT_NE(edit, nullptr);
        EXPECT_DOUBLE_EQ(edit->MinValue(), row.fine ? 0.1 : 1.0);
        EXPECT_DOUBLE_EQ(edit->MaxValue(), 1000.0);
        edit->SetText(row.typed);
        EXPECT_EQ(edit->text(), row.shown);
        dlg.findChild<QPushButton*>("OKBtn")->click();
        EXPECT_EQ(dlg.result(), 1);
        TRegIniQAZ key(Hive::LocalMachine, hw("Lamps\\us"));
        if (row.storedAsInteger)
            EXPECT_EQ(key.ReadInteger("", row.storedName, -1), static_cast<int32_t>(row.stored));
        else
            EXPECT_DOUBLE_EQ(key.ReadFloat("", row.storedName, -1), row.stored);
        EXPECT_FLOAT_EQ(lamp->GetFrequency(), static_cast<float>(row.stored));
    }
}

TEST_F(UsLampDialogTest, RefusedFrequencyKeepsThePreviousOne)
{
    // The lamp counts as on so that OK has to program it at once and can be refused.
    lamp->On = true;
    TuFLampSetupDlg dlg(nullptr, *lamp);
    dlg.show();
    auto* edit = dlg.findChild<TFloSpEdit*>("flspUsLampFreq");
    edit->SetText("250");
    // This is the whole-number command; the fine one, SetuFLampFine, has an answer of its own.
    ctl.answers["SetuFLamp"] = 1;
    ui.answerMessage(MrOk);
    dlg.OKBtnClick();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Setup failed.");
    EXPECT_EQ(edit->text(), "100");
    EXPECT_FLOAT_EQ(lamp->GetFrequency(), 100.0f);
    // The value is stored only after the controller has taken it, so a refused 250 cannot come
    // back at the next start.
    EXPECT_FALSE(TRegIniQAZ(Hive::LocalMachine, hw("Lamps\\us")).ValueExists("", "Frequency"));
    // The next switch-on sends the frequency the lamp runs at.
    ctl.answers.clear();
    ctl.calls.clear();
    lamp->SwitchOn();
    // Searched for and not compared as a full list, because the switch-on sends other calls around
    // it. Finding 100 shows that the refused 250 was not kept in the lamp.
    EXPECT_NE(std::find(ctl.calls.begin(), ctl.calls.end(), "SetuFLamp 100 -1"), ctl.calls.end());
}

} // namespace
} // namespace vexa::test
