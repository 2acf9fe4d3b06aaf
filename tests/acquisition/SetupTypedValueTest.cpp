// A value typed into a set-up dialog that its edit does not accept stops
// the dialog's Start or OK, whichever way the operator presses it: a mouse
// click on the button, or Enter in the edit, which presses the dialog's
// default button. The dialog stays open, the operator is told by a message
// that names the field, the typing stays, and nothing is run on the value
// shown before.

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
        const char* message;
    };
    const Case cases[] = {
        {"TRES emission, stop below start", [&] { return std::make_unique<TLTTRESEmScanSetupDlg>(&f); },
         {{"EmArm1wv1", "400"}, {"EmArm1wv2", "300"}}, "StartBtn",
         "Scan stop (300.00nm) is below scan start (400.00nm)"},
        {"TRES excitation, start beyond the monochromator",
         [&] { return std::make_unique<TLTTRESExScanSetupDlg>(&f); }, {{"Exwv1", "9999"}}, "StartBtn", "Scan start (9999.00) out of range 200.00 to 900.00"},
        {"anisotropy, no measurement", [&] { return std::make_unique<TLTAnisoSetupScanDlg>(&f); },
         {{"NmScansEdit", "0"}}, "StartBtn", "Measure this Sample (times) (0) out of range 1 to 400"},
        {"multiple, no measurement", [&] { return std::make_unique<TLTMultiSetupScanDlg>(&f); },
         {{"NmScansEdit", "0"}}, "StartBtn", "Measure this sample (times) (0) out of range 1 to 10000"},
        {"lifetime against temperature, beyond the cryostat",
         [&] { return std::make_unique<TLTTempSetupDlg>(&f); }, {{"ETemplo", "9999"}}, "StartBtn",
         "Temperature from (9999.00) out of range 77.00 to 325.00"},
        {"kinetic, no scan time", [&] { return std::make_unique<TKineticSetUpDialog>(&f); },
         {{"FloSpEditScanTime", "0"}}, "StartBtn",
         "Scan time (seconds) (0.00) out of range 1.00 to 16383.00"},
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
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages().front().text.toStdString(), c.message);
            // The number stays as typed (a check across fields may show it
            // with its decimals).
            EXPECT_EQ(refused->text().toDouble(), QString::fromLatin1(c.typed.back().second).toDouble());
            dlg->reject();
        }
}

// A refused value left for a check box of the dialog is told there, and
// the edit keeps the typing and the focus: Start does not start on the
// value shown before (a beep, told once). Mended, one click on Start
// starts.
TEST_F(SetupTypedValueTest, ARefusalLeftForACheckBoxKeepsTheTypingUntilMended)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* edit;
        const char* refused;
        const char* mended;
        const char* checkBox;
    };
    const Case cases[] = {
        {"kinetic", [&] { return std::make_unique<TKineticSetUpDialog>(&f); }, "FloSpEditScanTime", "0", "20",
         "UseShutterCheckbox"},
        {"lifetime against temperature", [&] { return std::make_unique<TLTTempSetupDlg>(&f); }, "ETemplo",
         "9999", "150", "InterleaveCheck"},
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
        clickAndType(edit, c.refused);
        ui.clear();
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(edit->text(), c.refused);
        QTest::mouseClick(startBtn, Qt::LeftButton);
        EXPECT_EQ(ui.messages().size(), 1u);
        EXPECT_FALSE(ui.beeps().empty());
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        edit->selectAll();
        QTest::keyClicks(edit, c.mended);
        QTest::mouseClick(startBtn, Qt::LeftButton);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(dlg->isVisible());
    }
}

// The spectral set-up reads its number fields as typed: a number of scans
// beyond 999 is refused (not cut to its first digits), a negative one or
// a fraction is refused (not made 1 or left as before), and a text that is
// no number (1e400, nan, inf) is refused by its field's name, by a click on
// Start and by Enter alike. The typing stays for mending.
TEST_F(SetupTypedValueTest, SpectralSetUpTakesTypedNumbersOrRefusesThemByName)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* edit;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"RepeatVal", "1000", "Number of Scans (1000) out of range 1 to 999"},
        {"RepeatVal", "-3", "Number of Scans (-3) out of range 1 to 999"},
        {"RepeatVal", "2.5", "Number of Scans: '2.5' is not a valid integer value"},
        {"RepeatVal", "1e400", "Number of Scans: '1e400' is not a valid integer value"},
        {"RepeatVal", "nan", "Number of Scans: 'nan' is not a valid integer value"},
        {"RepeatVal", "inf", "Number of Scans: 'inf' is not a valid integer value"},
        {"StartVal", "1e400", "Scan start wavelength: '1e400' is not a valid floating point value"},
        {"StartVal", "nan", "Scan start wavelength: 'nan' is not a valid floating point value"},
        {"StopVal", "inf", "Scan stop wavelength: 'inf' is not a valid floating point value"},
        {"StepVal", "nan", "Step wavelength: 'nan' is not a valid floating point value"},
        {"DwellVal", "nan", "Dwell Time (s): 'nan' is not a valid floating point value"},
        {"DwellVal", "-3", "Dwell Time (s) (-3) out of range 0.1 to 100.0"},
        {"DwellVal", "0.15", "Dwell Time (s) (0.15) must be a whole number of tenths of a second"},
    };
    for (const Case& c : cases)
        for (const bool enter : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.edit << " " << c.typed << (enter ? ", Enter" : ", click"));
            auto dlg = std::make_unique<TSetupEmScanDlg>(&f);
            dlg->FormShow();
            dlg->show();
            dlg->activateWindow();
            QCoreApplication::processEvents();
            ASSERT_TRUE(dlg->isActiveWindow());
            auto* edit = dlg->findChild<QLineEdit*>(c.edit);
            ASSERT_NE(edit, nullptr);
            clickAndType(edit, c.typed);
            ui.clear();
            if (enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(dlg->findChild<QPushButton*>("StartBtn"), Qt::LeftButton);
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages().front().text.toStdString(), c.message);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_NE(dlg->result(), QDialog::Accepted);
            EXPECT_EQ(edit->text().toStdString(), c.typed);
            QTest::mouseClick(dlg->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
            EXPECT_FALSE(dlg->isVisible());
        }
}

} // namespace
} // namespace vexa::test
