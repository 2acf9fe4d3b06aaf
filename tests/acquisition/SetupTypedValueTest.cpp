// A value typed into a set-up dialog that its edit does not accept stops
// the dialog's Start or OK, whichever way the operator presses it: a mouse
// click on the button, or Enter in the edit, which presses the dialog's
// default button. The dialog stays open, the operator is told (by the
// edit's message, or by the beep of an edit that shows its value again),
// and nothing is run on the value shown before.

#include "LifetimeRunSupport.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace vexa::test {
namespace {

class SetupTypedValueTest : public LifetimeRunTest {};

TEST_F(SetupTypedValueTest, ARefusedValueStopsTheButtonByClickAndByEnter)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> make;
        std::vector<std::pair<const char*, const char*>> typed; // the last is refused
        const char* button;
        const char* message; // nullptr: refused with a beep
    };
    const Case cases[] = {
        {"TRES emission, stop below start", [&] { return std::make_unique<TLTTRESEmScanSetupDlg>(&f); },
         {{"EmArm1wv1", "400"}, {"EmArm1wv2", "300"}}, "StartBtn",
         "Scan stop (300.00nm) is below scan start (400.00nm)"},
        {"TRES excitation, start beyond the monochromator",
         [&] { return std::make_unique<TLTTRESExScanSetupDlg>(&f); }, {{"Exwv1", "9999"}}, "StartBtn", nullptr},
        {"anisotropy, no measurement", [&] { return std::make_unique<TLTAnisoSetupScanDlg>(&f); },
         {{"NmScansEdit", "0"}}, "StartBtn", nullptr},
        {"multiple, no measurement", [&] { return std::make_unique<TLTMultiSetupScanDlg>(&f); },
         {{"NmScansEdit", "0"}}, "StartBtn", nullptr},
        {"lifetime against temperature, beyond the cryostat",
         [&] { return std::make_unique<TLTTempSetupDlg>(&f); }, {{"ETemplo", "9999"}}, "StartBtn", nullptr},
        {"kinetic, no scan time", [&] { return std::make_unique<TKineticSetUpDialog>(&f); },
         {{"FloSpEditScanTime", "0"}}, "StartBtn", nullptr},
        {"emission scan, stop below start",
         [&] {
             auto dlg = std::make_unique<TSetupEmScanDlg>(&f);
             dlg->FormShow();
             return dlg;
         },
         {{"StartVal", "500"}, {"StopVal", "400"}}, "StartBtn",
         "Scan start wavelength must less than stop wavelength."},
    };
    for (const Case& c : cases)
        for (const bool enter : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.dialog << (enter ? ", Enter" : ", click"));
            std::unique_ptr<QDialog> dlg = c.make();
            dlg->show();
            dlg->activateWindow();
            QCoreApplication::processEvents();
            ASSERT_TRUE(dlg->isActiveWindow());
            QLineEdit* refused = nullptr;
            for (const auto& [name, text] : c.typed) {
                refused = dlg->findChild<QLineEdit*>(name);
                ASSERT_NE(refused, nullptr) << name;
                clickAndType(refused, text);
            }
            auto* button = dlg->findChild<QPushButton*>(c.button);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isDefault());
            ui.clear();
            if (enter)
                QTest::keyClick(refused, Qt::Key_Return);
            else
                QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_NE(dlg->result(), QDialog::Accepted);
            if (c.message) {
                ASSERT_EQ(ui.messages().size(), 1u);
                EXPECT_EQ(ui.messages().front().text, c.message);
            } else {
                EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
                EXPECT_FALSE(ui.beeps().empty());
            }
            dlg->reject();
        }
}

// The refusal stops the press that took the focus, and only that one: a
// refused value left for a check box (beep, the value shown before is back)
// is dealt with, and one click on Start then starts with that value.
TEST_F(SetupTypedValueTest, ARefusalLeftForACheckBoxLeavesStartOneClick)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* edit;
        const char* refused;
        const char* checkBox;
    };
    const Case cases[] = {
        {"kinetic", [&] { return std::make_unique<TKineticSetUpDialog>(&f); }, "FloSpEditScanTime", "0",
         "UseShutterCheckbox"},
        {"lifetime against temperature", [&] { return std::make_unique<TLTTempSetupDlg>(&f); }, "ETemplo",
         "9999", "InterleaveCheck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        std::unique_ptr<QDialog> dlg = c.make();
        dlg->show();
        dlg->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg->isActiveWindow());
        auto* edit = dlg->findChild<QLineEdit*>(c.edit);
        auto* check = dlg->findChild<QAbstractButton*>(c.checkBox);
        auto* startBtn = dlg->findChild<QPushButton*>("StartBtn");
        ASSERT_TRUE(edit && check && startBtn);
        ASSERT_TRUE(check->isVisible() && check->isEnabled());
        const QString shown = edit->text();
        clickAndType(edit, c.refused);
        ui.clear();
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_FALSE(ui.beeps().empty());
        EXPECT_EQ(edit->text(), shown);
        QTest::mouseClick(startBtn, Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(dlg->isVisible());
    }
}

} // namespace
} // namespace vexa::test
