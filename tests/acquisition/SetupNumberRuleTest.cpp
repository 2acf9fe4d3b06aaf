// Every number field of the set-up dialogs follows one rule: what the
// operator types is stored as typed, or refused with a box that names the
// field, and then nothing is stored. Never cut to the width of the field,
// rounded to a whole number, clamped or replaced by the value shown before.
// Each case types into the real widget, presses the dialog's default
// button (a click, or Enter in the field), and opens the dialog again to
// see what was stored.

#include "LifetimeRunSupport.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupSynScanDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace vexa::test {
namespace {

class SetupNumberRule : public LifetimeRunTest {};

struct Field {
    const char* widget; // object name of the edit (or editable combo box)
    const char* name;   // what the refusal calls it
    const char* taken;  // a text stored as typed
    std::vector<const char*> refused;
};

struct Dialog {
    const char* dialog;
    std::function<std::unique_ptr<QDialog>()> make; // ready to show
    std::vector<Field> fields;
};

QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

// The tab pages holding the widget brought to the front, as the operator
// clicks their tabs.
void showPageOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(p);
}

QPushButton* defaultButton(QDialog& dlg)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible())
            return b;
    return nullptr;
}

bool sameNumber(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double x = a.trimmed().toDouble(&okA), y = b.trimmed().toDouble(&okB);
    return okA && okB && x == y;
}

template <class D>
std::function<std::unique_ptr<QDialog>()> spectral(TQAZAppForm& f)
{
    return [&f] {
        auto dlg = std::make_unique<D>(&f);
        dlg->FormShow();
        return std::unique_ptr<QDialog>(std::move(dlg));
    };
}

template <class D>
std::function<std::unique_ptr<QDialog>()> lifetime(TQAZAppForm& f)
{
    return [&f] { return std::unique_ptr<QDialog>(std::make_unique<D>(&f)); };
}

// The fields every spectral scan has, whatever it scans.
std::vector<Field> scanFields()
{
    return {
        {"StartVal", "Scan start wavelength", "305.5", {"nan", "inf", "1e400", "abc", "0x1p9"}},
        {"StopVal", "Scan stop wavelength", "612.25", {"nan", "-inf", "1e39"}},
        {"StepVal", "Step wavelength", "2.5", {"nan", "inf", "1e400"}},
        {"DwellVal", "Dwell Time", "0.3", {"nan", "inf", "-3", "0", "150", "0.15", "1e400"}},
        {"RepeatVal", "Number of Scans", "999", {"1000", "-3", "0", "2.5", "1e400", "nan", "inf"}},
    };
}

// The dialog as the operator sees it: shown (a set-up loads its settings
// as it shows) and active.
std::unique_ptr<QDialog> open(const Dialog& d)
{
    std::unique_ptr<QDialog> dlg = d.make();
    dlg->show();
    dlg->activateWindow();
    QCoreApplication::processEvents();
    return dlg;
}

TEST_F(SetupNumberRule, EveryFieldStoresWhatIsTypedOrRefusesItByName)
{
    TQAZAppForm& f = start();
    std::vector<Dialog> dialogs = {
        {"emission scan", spectral<TSetupEmScanDlg>(f), scanFields()},
        {"excitation scan", spectral<TSetupExScanDlg>(f), scanFields()},
        {"synchronous scan", spectral<TSetupSynScanDlg>(f), scanFields()},
        {"emission map", spectral<TSetupEmMapDlg>(f), scanFields()},
        {"synchronous map", spectral<TSetupSynMapDlg>(f), scanFields()},
        {"excitation anisotropy", spectral<TSetupExAnisoScanDlg>(f), scanFields()},
        {"kinetic", lifetime<TKineticSetUpDialog>(f),
         {{"FloSpEditScanTime", "Scan time (seconds)", "120.5", {"0", "16384", "-", "1.2.3"}},
          {"FloSpEditTimeRes", "Time resolution (seconds)", "0.5", {"0", "101", "-"}}}},
        {"multiple", lifetime<TLTMultiSetupScanDlg>(f),
         {{"NmScansEdit", "Measure this sample (times)", "12", {"0", "10001", "2.5", "-"}},
          {"DelayTimeEdit", "Wait (minutes after each cycle)", "2.5", {"1441", "-1", "-"}}}},
        {"anisotropy", lifetime<TLTAnisoSetupScanDlg>(f),
         {{"NmScansEdit", "Measure this Sample (times)", "3", {"0", "401", "1.5", "-"}},
          {"DelayTimeEdit", "Wait (minutes between cycles)", "1.5", {"1441", "-1", "."}}}},
        {"TRES emission", lifetime<TLTTRESEmScanSetupDlg>(f),
         {{"EmArm1wvstep", "Scan step", "5", {"0", "1001", "-"}}}},
        {"lifetime against temperature", lifetime<TLTTempSetupDlg>(f),
         {{"ETemplo", "Temperature from", "150", {"9999", "-"}},
          {"EStabTime", "Stabilisation Time (s)", "20", {"121", "2.5", "-"}}}},
    };
    int pressed = 0;
    for (const Dialog& d : dialogs)
        for (const Field& field : d.fields) {
            std::vector<const char*> texts = field.refused;
            texts.push_back(field.taken); // last: it changes what the next dialog shows
            for (const char* text : texts) {
                const bool taken = text == field.taken;
                const bool enter = ++pressed % 2 == 0;
                SCOPED_TRACE(testing::Message() << d.dialog << ", " << field.widget << " '" << text << "'"
                                                << (enter ? ", Enter" : ", click"));
                std::unique_ptr<QDialog> dlg = open(d);
                auto* widget = dlg->findChild<QWidget*>(field.widget);
                ASSERT_NE(widget, nullptr);
                showPageOf(widget);
                QLineEdit* edit = lineEditOf(widget);
                ASSERT_NE(edit, nullptr);
                ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
                const QString before = edit->text();
                QPushButton* button = defaultButton(*dlg);
                ASSERT_NE(button, nullptr);
                clickAndType(edit, text);
                ui.clear();
                if (enter)
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    QTest::mouseClick(button, Qt::LeftButton);
                std::unique_ptr<QDialog> again;
                if (taken) {
                    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
                    EXPECT_EQ(dlg->result(), QDialog::Accepted);
                    dlg.reset();
                    again = open(d);
                    EXPECT_TRUE(sameNumber(lineEditOf(again->findChild<QWidget*>(field.widget))->text(), text))
                        << lineEditOf(again->findChild<QWidget*>(field.widget))->text().toStdString();
                    continue;
                }
                ASSERT_EQ(ui.messages().size(), 1u);
                EXPECT_TRUE(ui.messages().front().text.contains(QString::fromLatin1(field.name)))
                    << ui.messages().front().text.toStdString();
                EXPECT_TRUE(dlg->isVisible()) << ui.messages().front().text.toStdString();
                EXPECT_NE(dlg->result(), QDialog::Accepted);
                dlg->reject();
                dlg.reset();
                again = open(d);
                EXPECT_EQ(lineEditOf(again->findChild<QWidget*>(field.widget))->text(), before);
            }
        }
}

} // namespace
} // namespace vexa::test
