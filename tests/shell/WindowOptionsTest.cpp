/*
 * Checks how the window options move between the dialog's controls, the object's getters and the
 * registry. Building the object loads the stored values, OK and Apply store them, and Cancel goes
 * back to the last stored or loaded state. Each test begins without the options key, and the
 * dialog is driven through its real buttons while it runs modally.
 */
#include "platform/Registry.h"
#include "ScriptedUi.h"
#include "ShellTestSupport.h"
#include "widgets/TFloSpEdit.h"
#include "shell/TWindowOptions.h"

#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using vexa::Hive;
using vexa::Registry;
using vexa::test::ScriptedUi;
using vexa::test::whenModal;

const std::string kKey = "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions";

class WindowOptionsTest : public vexa::test::ShellFixture {
protected:
    // Only the options key is removed, so a test that wants stored values has to write them before
    // it builds the window.
    WindowOptionsTest() { Registry::instance().deleteKey(Hive::CurrentUser, kKey); }

    static QCheckBox* box(TWindowOptions& w, const char* name) { return w.findChild<QCheckBox*>(name); }
    static TFloSpEdit* spin(TWindowOptions& w, const char* name) { return w.findChild<TFloSpEdit*>(name); }
    // Opens the dialog, lets f change it, closes it with the named button.
    static void runDialog(TWindowOptions& w, std::function<void(QDialog*)> f, const char* button)
    {
        // exec does not return until the dialog closes, so the steps have to be queued before it
        // is called.
        whenModal([f, button](QDialog* d) {
            f(d);
            d->findChild<QPushButton*>(button)->click();
            // If the named button leaves the dialog open, it is rejected here. Otherwise exec
            // would never return and the test would hang.
            if (d->isVisible())
                d->reject();
        });
        w.exec();
    }

    ScriptedUi ui;
};

TEST_F(WindowOptionsTest, FirstStartShowsDefaultsAndCreatesAnEmptyKey)
{
    TWindowOptions w;
    EXPECT_TRUE(w.JoinOnOpen());
    EXPECT_TRUE(w.DeleteOnSplit());
    EXPECT_FALSE(w.DeleteOnExtract());
    EXPECT_TRUE(w.DeleteOnJoin());
    EXPECT_TRUE(w.ApplyFilenames());
    EXPECT_TRUE(w.CorrectOnOpen());
    EXPECT_EQ(w.HistoryCount(), 5);
    EXPECT_EQ(spin(w, "FTempTolerance")->text(), "0.00");
    EXPECT_EQ(box(w, "DeleteOnJoin")->text(), "Close source windows on join visible");
    EXPECT_TRUE(Registry::instance().keyExists(Hive::CurrentUser, kKey));
    // Loading creates the key but writes no values. Defaults reach the registry only when the
    // options are stored.
    EXPECT_TRUE(Registry::instance().valueNames(Hive::CurrentUser, kKey).empty());
}

TEST_F(WindowOptionsTest, OkStoresAllEightValuesWithTheirTypes)
{
    TWindowOptions w;
    runDialog(w, [](QDialog* d) {
        d->findChild<QCheckBox*>("DeleteOnExtract")->setChecked(true);
        d->findChild<QCheckBox*>("CorrectOnOpen")->setChecked(false);
        d->findChild<TFloSpEdit*>("FHistoryCount")->SetValue(12);
        d->findChild<TFloSpEdit*>("FTempTolerance")->SetValue(0.5);
    }, "OKBtn");
    Registry& reg = Registry::instance();
    // Some registry names differ from those of the controls: DeleteOnExtract is stored as
    // CloseOnExtract, and FHistoryCount as HistoryListCount.
    const std::pair<const char*, uint32_t> dwords[] = {
        {"JoinOnOpen", 1}, {"CloseOnSplit", 1}, {"CloseOnExtract", 1}, {"CloseOnJoin", 1},
        {"ApplyFilenames", 1}, {"CorrectOnOpen", 0}, {"HistoryListCount", 12}};
    for (auto [name, value] : dwords) {
        SCOPED_TRACE(name);
        const auto v = reg.readValue(Hive::CurrentUser, kKey, name);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, vexa::RegValue::fromDWord(value));
    }
    // 0.5 as an IEEE double, little-endian.
    const auto tol = reg.readValue(Hive::CurrentUser, kKey, "TemperatureTolerance");
    ASSERT_TRUE(tol.has_value());
    // The length is given because the bytes begin with zeros; without it the string would end at
    // the first one and be empty.
    EXPECT_EQ(*tol, vexa::RegValue::fromBinary(std::string("\0\0\0\0\0\0\xE0\x3F", 8)));

    // A second object knows nothing of the first, so its values can come only from the registry.
    TWindowOptions reloaded;
    EXPECT_TRUE(reloaded.DeleteOnExtract());
    EXPECT_FALSE(reloaded.CorrectOnOpen());
    EXPECT_EQ(reloaded.HistoryCount(), 12);
    EXPECT_EQ(reloaded.TemperatureTolerance(), 0.5);
}

TEST_F(WindowOptionsTest, CancelRestoresTheValuesFromBeforeTheDialogOpened)
{
    TWindowOptions w;
    // Never stored: Cancel still brings the defaults back.
    runDialog(w, [](QDialog* d) {
        d->findChild<QCheckBox*>("JoinOnOpen")->setChecked(false);
        d->findChild<TFloSpEdit*>("FHistoryCount")->SetValue(9);
    }, "CancelBtn");
    EXPECT_TRUE(w.JoinOnOpen());
    EXPECT_EQ(w.HistoryCount(), 5);
    EXPECT_TRUE(Registry::instance().valueNames(Hive::CurrentUser, kKey).empty());

    // Apply, change again, Cancel: the applied value stays.
    runDialog(w, [](QDialog* d) {
        d->findChild<QCheckBox*>("JoinOnOpen")->setChecked(false);
        d->findChild<QPushButton*>("ApplyBtn")->click();
        d->findChild<QCheckBox*>("DeleteOnSplit")->setChecked(false);
    }, "CancelBtn");
    EXPECT_FALSE(w.JoinOnOpen());
    // Apply moves the point Cancel returns to. The box cleared before Apply stays cleared, the one
    // cleared after it is set again.
    EXPECT_TRUE(w.DeleteOnSplit());
    const auto stored = Registry::instance().readValue(Hive::CurrentUser, kKey, "JoinOnOpen");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->dword, 0u);
}

TEST_F(WindowOptionsTest, MissingValuesKeepDefaultsAndTheCountIsRangeChecked)
{
    // Just one value exists, so each of the others must fall back to its own default.
    Registry::instance().writeDWord(Hive::CurrentUser, kKey, "JoinOnOpen", 0);
    TWindowOptions w;
    EXPECT_FALSE(w.JoinOnOpen());
    EXPECT_TRUE(w.DeleteOnSplit());
    EXPECT_EQ(w.HistoryCount(), 5);

    TFloSpEdit* count = spin(w, "FHistoryCount");
    // 21 is out of range: the count stays at 5 and one beep sounds. 0 is within the range and is
    // accepted.
    count->SetText("21");
    EXPECT_EQ(w.HistoryCount(), 5);
    EXPECT_EQ(ui.beeps().size(), 1u);
    count->SetText("0");
    EXPECT_EQ(w.HistoryCount(), 0);
}

} // namespace
