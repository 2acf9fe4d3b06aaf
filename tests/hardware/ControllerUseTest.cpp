// The rules of controller use: busy lock, activity bracket, waiting for a
// free controller, and the device-number names.

#include "hardware/ControllerDevices.h"
#include "hardware/ControllerUse.h"
#include "platform/DynamicLibrary.h"
#include "RegistryTestSupport.h"
#include "ScriptedUi.h"
#include "StubController.h"

#include <gtest/gtest.h>

using vexa::test::StubController;

TEST(ControllerUse, BusyLockBracketsATransactionOnlyWhenFree)
{
    {
        StubController stub;
        vexa::ScopedController scoped(stub);
        {
            // The lock is taken in the constructor and given back in the destructor, so the calls
            // are compared after the inner block has closed. MonitorBusy comes first because
            // SetBusy may follow only when the controller is free.
            vexa::ControllerTransaction t("ApplyBtn");
            EXPECT_TRUE(t.started());
            stub.calls.push_back("transaction");
        }
        EXPECT_EQ(stub.calls, (std::vector<std::string>{"MonitorBusy ApplyBtn", "SetBusy ApplyBtn",
                                                         "transaction", "ClearBusy ApplyBtn"}));
    }
    {
        StubController stub;
        vexa::ScopedController scoped(stub);
        stub.busyAnswer = 1;
        EXPECT_TRUE(vexa::ControllerBusy("RefreshTimer"));
        {
            vexa::ControllerTransaction t("RefreshTimer");
            EXPECT_FALSE(t.started());
        }
        // One question comes from ControllerBusy and one from the transaction. There is no
        // ClearBusy, since a transaction that did not start must not release the lock of whoever
        // holds it.
        EXPECT_EQ(stub.calls, (std::vector<std::string>{"MonitorBusy RefreshTimer",
                                                         "MonitorBusy RefreshTimer"}));
    }
}

TEST(ControllerUse, ActivityBracket)
{
    // Answer 0 admits the activity and 1 refuses it. A refused one sends no "Active 0" on leaving,
    // as that would end a bracket it does not own.
    for (int32_t answer : {0, 1}) {
        SCOPED_TRACE(answer);
        StubController stub;
        vexa::ScopedController scoped(stub);
        stub.activeAnswer = answer;
        {
            vexa::ControllerActivity a("Entering EmSetup...", "...Exited EmSetup");
            EXPECT_EQ(a.entered(), answer == 0);
        }
        std::vector<std::string> expected{"Active 1 Entering EmSetup..."};
        if (answer == 0)
            expected.push_back("Active 0 ...Exited EmSetup");
        EXPECT_EQ(stub.calls, expected);
    }
}

TEST(ControllerUse, WaitControllerFreeTriesFiveTimes)
{
    {
        StubController stub;
        vexa::ScopedController scoped(stub);
        // Two occupied answers and then a free one: the wait ends at the third call, without a
        // message.
        stub.waitAnswers = {1, 1, 0};
        vexa::test::ScriptedUi ui;
        EXPECT_EQ(vexa::WaitControllerFree(nullptr, "InitScan"), 0);
        EXPECT_EQ(stub.calls.size(), 3u);
        EXPECT_TRUE(ui.messages().empty());
    }
    StubController stub;
    vexa::ScopedController scoped(stub);
    // The 2 counts as occupied like the 1s. The closing 0 would be the sixth answer and must stay
    // unused: after five tries the function gives up with 10.
    stub.waitAnswers = {1, 2, 1, 1, 1, 0};
    vexa::test::ScriptedUi ui;
    // The answer is queued beforehand because the message box opens, and needs its reply, inside
    // the call below.
    ui.answerMessage(vexa::MrOk);
    EXPECT_EQ(vexa::WaitControllerFree(nullptr, "InitScan"), 10);
    EXPECT_EQ(stub.calls.size(), 5u);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("Serial port is continuously occupied\nExiting initialisation of scan"));
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
}

// No stub is installed here, so the calls go to the default, simulated controller. It lets an
// activity and a transaction be open together.
TEST(ControllerUse, SimulatedControllerIsAlwaysFree)
{
    EXPECT_FALSE(vexa::ControllerBusy("UpdateStatusPanel"));
    vexa::ControllerActivity a("Setting initial positions...", "...set initial positions");
    EXPECT_TRUE(a.entered());
    vexa::ControllerTransaction t("SetuFLamp");
    EXPECT_TRUE(t.started());
    EXPECT_EQ(vexa::WaitControllerFree(nullptr, "InitScan"), 0);
}

TEST(ControllerDevices, NamesOfTheDeviceTable)
{
    // The names hold the micro sign as the single byte B5. The literals are split after it because
    // the F of "F Lamp" is a hex digit and would be taken into the escape. Numbers without a name,
    // including -1, give "Device" and the number.
    const struct {
        int device;
        const char* name;
    } cases[] = {
        {0, "Configuration"}, {1, "Ex Monochromator"}, {4, "Em3 Monochromator"},
        {8, "Device 8"}, {13, "nF Iris"}, {14, "SampleHolder"}, {24, "\xB5" "F Lamp"},
        {25, "\xB5" "F Lamp"}, {29, "Ex Mirror 1"}, {31, "Em2 Mirror 1"}, {36, "12bit Temp"},
        {38, "Ex Slit"}, {40, "Em2 Slit"}, {47, "Stopflow Trigger"}, {48, "Ex Monochromator"},
        {50, "Em2 Monochromator"}, {51, "Ex MonoB (\xB5" "stepper)"},
        {52, "Em1 MonoB (\xB5" "stepper)"}, {55, "FENK Config"}, {56, "Device 56"},
        {57, "Device 57"}, {-1, "Device -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(vexa::controllerDeviceName(c.device), c.name);
    }
    // The second port mirror of each arm carries the first one's name.
    for (int arm = 0; arm < 3; ++arm)
        EXPECT_EQ(vexa::controllerDeviceName(vexa::DevExMirror2 + arm),
                  vexa::controllerDeviceName(vexa::DevExMirror1 + arm));
}

class RootDir : public vexa::test::RegistryTest {};

TEST_F(RootDir, RegisteredOnlyInAnExistingHardwareKey)
{
    std::string folder;
    // The folder is returned even when the key is absent; only the registration is skipped, and
    // the key is not created.
    vexa::RegisterRootDir(folder);
    EXPECT_EQ(folder, vexa::executableFolder());
    EXPECT_FALSE(reg().keyExists(vexa::Hive::LocalMachine, vexa::HardwareRootKey));

    reg().createKey(vexa::Hive::LocalMachine, vexa::HardwareRootKey);
    // Cleared so that the second call has to fill it again and cannot pass on the first one's
    // result.
    folder.clear();
    vexa::RegisterRootDir(folder);
    EXPECT_EQ(folder, vexa::executableFolder());
    EXPECT_EQ(raw(vexa::Hive::LocalMachine, vexa::HardwareRootKey, "RootDir"),
              vexa::RegValue::fromString(folder));
}
