// Every number field of the set-up dialogs follows one rule: what the
// operator types is stored as typed, or refused with a box that names the
// field, and then nothing is stored. Never cut to the width of the field,
// rounded to a whole number, clamped or replaced by the value shown before.
// Each case types into the real widget, presses the dialog's default
// button (a click, or Enter in the field), and opens the dialog again to
// see what was stored. The device checks alone may show a number taken
// moved to the device's resolution; the texts taken here lie on it.

#include "LifetimeRunSupport.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupCorrScanDlg.h"
#include "acquisition/TSetupEmAnisoScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "hardware/TSignalRate.h"
#include "hardware/TnFLampSetupDlg.h"
#include "hardware/TuFLampSetupDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>

namespace vexa::test {
namespace {

class SetupNumberRule : public LifetimeRunTest {};

struct Field {
    const char* widget; // object name of the edit (or editable combo box)
    const char* name;   // what the refusal calls it
    const char* taken;  // a text stored as typed
    std::vector<const char*> refused;
    // A check box or radio button the operator ticks first to put the
    // field in use.
    const char* inUse = nullptr;
};

struct Dialog {
    const char* dialog;
    std::function<std::shared_ptr<QDialog>()> make; // ready to show
    std::vector<Field> fields;
    // The default button closes the dialog; false: it applies what is
    // typed and the dialog stays open (closed before it is opened again).
    bool closes = true;
    // The button clicked, when not the one that is default as the dialog
    // opens (Enter in a field presses the default one).
    const char* press = nullptr;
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
std::function<std::shared_ptr<QDialog>()> spectral(TQAZAppForm& f)
{
    return [&f] {
        auto dlg = std::make_shared<D>(&f);
        dlg->FormShow();
        return std::shared_ptr<QDialog>(std::move(dlg));
    };
}

template <class D>
std::function<std::shared_ptr<QDialog>()> lifetime(TQAZAppForm& f)
{
    return [&f] { return std::shared_ptr<QDialog>(std::make_shared<D>(&f)); };
}

// A lamp's set-up over the program's lamp, as its menu item opens it.
template <class D, class L>
std::function<std::shared_ptr<QDialog>()> lamp(TQAZAppForm& f, L& lamp)
{
    return [&f, &lamp] { return std::shared_ptr<QDialog>(std::make_shared<D>(&f, lamp)); };
}

// The fields every spectral scan has, whatever it scans. A scan whose
// fields are read by the same code as another's is given the first
// `refusedEach` refused texts of each (the time the table takes).
std::vector<Field> scanFields(size_t refusedEach = 7)
{
    std::vector<Field> fields = {
        {"StartVal", "Scan start wavelength", "305.5", {"nan", "inf", "1e400", "abc", "0x1p9"}},
        {"StopVal", "Scan stop wavelength", "612.25", {"nan", "-inf", "1e39"}},
        {"StepVal", "Step wavelength", "2.5", {"nan", "inf", "1e400"}},
        {"DwellVal", "Dwell Time", "0.3", {"nan", "inf", "-3", "0", "150", "0.15", "1e400"}},
        {"RepeatVal", "Number of Scans", "999", {"1000", "-3", "0", "2.5", "1e400", "nan", "inf"}},
    };
    for (Field& f : fields)
        f.refused.resize(std::min(f.refused.size(), refusedEach));
    return fields;
}

// The fields of a scan with the wavelength of its fixed arm.
std::vector<Field> withFixedArm(std::vector<Field> fields, const char* widget, const char* name)
{
    fields.push_back({widget, name, "355.5", {"nan", "inf", "1e400", "abc", "9999"}});
    return fields;
}

// The fields of the excitation anisotropy scan: those of every scan, and
// the G factor once it is asked for.
std::vector<Field> anisoFields()
{
    std::vector<Field> fields = scanFields();
    fields.push_back({"GFactorValue", "GFactor", "1.25", {"nan", "inf", "1e400", "abc"}, "GFactor"});
    return fields;
}

// The fields of a correction scan: those of every scan, and the polariser
// angle once the polariser is put in.
std::vector<Field> correctionFields()
{
    std::vector<Field> fields = scanFields(2);
    fields.push_back({"PolAngle", "polariser angle", "50", {"nan", "inf", "1e400", "abc", "400"}, "PolIn"});
    return fields;
}

// Types the text over the edit's text; a text with characters that a spin
// edit's keys do not take ("nan", "1e400") is pasted there, as the
// operator would bring it.
void typeOver(QLineEdit* edit, const char* text)
{
    const QString typed = QString::fromLatin1(text);
    auto* spin = qobject_cast<TFloSpEdit*>(edit);
    if (!spin || std::all_of(typed.begin(), typed.end(), [spin](QChar c) { return spin->IsValidChar(c); })) {
        clickAndType(edit, text);
        return;
    }
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QGuiApplication::clipboard()->setText(typed);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// The dialog as the operator sees it: shown (a set-up loads its settings
// as it shows) and active.
std::shared_ptr<QDialog> open(const Dialog& d)
{
    std::shared_ptr<QDialog> dlg = d.make();
    dlg->show();
    dlg->activateWindow();
    QCoreApplication::processEvents();
    return dlg;
}

TEST_F(SetupNumberRule, EveryFieldStoresWhatIsTypedOrRefusesItByName)
{
    TQAZAppForm& f = start();
    std::vector<Dialog> dialogs = {
        {"emission scan", spectral<TSetupEmScanDlg>(f),
         withFixedArm(scanFields(), "ExWave", "Excitation wavelength")},
        {"excitation scan", spectral<TSetupExScanDlg>(f),
         withFixedArm(scanFields(), "Em1Wave", "Emission1 wavelength")},
        {"synchronous scan", spectral<TSetupSynScanDlg>(f), scanFields()},
        {"emission map", spectral<TSetupEmMapDlg>(f), scanFields()},
        {"synchronous map", spectral<TSetupSynMapDlg>(f), scanFields()},
        {"excitation anisotropy", spectral<TSetupExAnisoScanDlg>(f), anisoFields()},
        {"kinetic", lifetime<TKineticSetUpDialog>(f),
         {{"FloSpEditScanTime", "Scan time (seconds)", "120.5", {"0", "16384", "-", "1.2.3"}},
          {"FloSpEditTimeRes", "Time resolution (seconds)", "0.5", {"0", "101", "-"}},
          {"FloSpEditOpenAfter", "Open shutter after", "10", {"nan", "inf", "1e400", "-1"}, "UseShutterCheckbox"},
          {"FloSpEditOpenFor", "Open shutter for (seconds)", "20", {"nan", "inf", "1e400", "-1"},
           "UseShutterCheckbox"}}},
        {"multiple", lifetime<TLTMultiSetupScanDlg>(f),
         {{"NmScansEdit", "Measure this sample (times)", "12", {"0", "10001", "2.5", "-"}},
          {"DelayTimeEdit", "Wait (minutes after each cycle)", "2.5", {"1441", "-1", "-"}}}},
        {"anisotropy", lifetime<TLTAnisoSetupScanDlg>(f),
         {{"NmScansEdit", "Measure this Sample (times)", "3", {"0", "401", "1.5", "-"}},
          {"DelayTimeEdit", "Wait (minutes between cycles)", "1.5", {"1441", "-1", "."}},
          {"NmRepeatsEdit", "Polariser Repetition", "2", {"nan", "1e400", "1.5", "0"}},
          {"GFactorEdit", "G factor", "1.25", {"nan", "inf", "1e400", "abc", "11"}, "RadioButtonUseValue"}}},
        {"TRES emission", lifetime<TLTTRESEmScanSetupDlg>(f),
         {{"EmArm1wvstep", "Scan step", "5", {"0", "1001", "-"}},
          {"EmArm1wv1", "Scan start", "400", {"nan", "inf", "1e400", "9999"}},
          {"EmArm1wv2", "Scan stop", "600", {"nan", "1e400", "9999"}},
          {"Exwv1", "Ex wavelength", "355", {"nan", "1e400", "9999"}}}},
        {"lifetime against temperature", lifetime<TLTTempSetupDlg>(f),
         {{"ETemplo", "Temperature from", "150", {"9999", "-"}},
          {"ETempHi", "Temperature to", "250", {"nan", "inf", "1e400", "9999"}},
          {"ETempStep", "Temperature step", "2.5", {"nan", "1e400", "301"}},
          {"EAccuBand", "Accuracy Band", "0.5", {"nan", "1e400", "101"}},
          {"EStabTime", "Stabilisation Time (s)", "20", {"121", "2.5", "-"}}}},
        {"emission anisotropy", spectral<TSetupEmAnisoScanDlg>(f),
         withFixedArm(scanFields(2), "ExWave", "Excitation wavelength")},
        {"emission correction", spectral<TSetupCorrEmScanDlg>(f), correctionFields()},
        {"excitation correction", spectral<TSetupCorrExScanDlg>(f), correctionFields()},
        {"temperature scan", spectral<TSetupTempCryostatScanDlg>(f),
         {{"StartVal", "Scan start temperature", "150", {"nan", "inf", "1e400", "abc", "9999"}},
          {"StopVal", "Scan stop temperature", "250", {"nan", "1e400", "-9999"}},
          {"StepVal", "Step temperature", "2.5", {"nan", "inf", "1e400"}},
          {"AccuracyVal", "Accuracy band", "0.5", {"nan", "inf", "1e400", "11"}},
          {"StabilisationVal", "Stabilisation Period", "20", {"nan", "2.5", "1e400", "101", "-1"}},
          {"DwellVal", "Dwell Time", "0.3", {"nan", "inf", "0", "150"}}}},
        {"temperature map",
         [&f] {
             auto dlg = std::make_shared<TSetupTempMapDlg>(std::array<bool, 3>{true, true, true},
                                                           devices().Cryostat.get(), &f);
             dlg->FormShow();
             return std::shared_ptr<QDialog>(std::move(dlg));
         },
         {{"StartVal", "Scan start temperature", "150", {"nan", "inf", "1e400", "abc", "9999"}},
          {"StopVal", "Scan stop temperature", "250", {"nan", "1e400"}},
          {"StepVal", "Step temperature", "2.5", {"nan", "1e400"}},
          {"AccuracyVal", "Accuracy band", "0.5", {"nan", "1e400", "11"}},
          {"StabiliseVal", "Stabilisation Period", "20", {"nan", "2.5", "1e400", "101", "-1"}}}},
        {"sample set-up", lifetime<TLTSampleSetupDlg>(f),
         {{"flspSampleSetupExWave", "Excitation wavelength", "355.5", {"nan", "inf", "1e400", "abc", "9999"}},
          {"flspSampleSetupEm1Wave", "Emission 1 wavelength", "450.5", {"nan", "1e400", "-5"}}}},
        {"nF lamp", lamp<TnFLampSetupDlg>(f, *devices().nsLamp),
         {{"FlospeditEHT", "EHT (kV)", "6.5", {"nan", "inf", "1e400", "-5", "99"}},
          {"FloSpFreq", "Frequency (kHz)", "25", {"nan", "inf", "1e400", "0", "101"}},
          {"FlospeditGap", "Gap (mm)", "0.5", {"nan", "1e400", "-1"}}},
         false, "ApplyBtn"},
        {"signal rate", [&f] { return std::shared_ptr<QDialog>(std::make_shared<TSignalRate>(&f)); },
         {{"ExWave", "Excitation wavelength", "355.5", {"nan", "inf", "1e400", "abc", "9999"}},
          {"Em1Wave", "Em1 wavelength", "450.5", {"nan", "1e400", "-5"}},
          {"IrisSizeEdit", "Iris Setting", "40", {"nan", "1e400", "2.5", "-1", "101"}},
          {"ComboExPolAngle", "Excitation polariser angle", "50", {"nan", "inf", "1e400", "abc", "400"},
           "CheckExPolIn"}},
         false, "ApplyBtn"},
    };
    if (devices().usLamp)
        dialogs.push_back({"uF lamp", lamp<TuFLampSetupDlg>(f, *devices().usLamp),
                           {{"flspUsLampFreq", "Frequency (Hz)", "2.5", {"nan", "inf", "1e400", "0", "-1", "1001"}}}});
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
                std::shared_ptr<QDialog> dlg = open(d);
                auto* widget = dlg->findChild<QWidget*>(field.widget);
                ASSERT_NE(widget, nullptr);
                showPageOf(widget);
                if (field.inUse) {
                    auto* check = dlg->findChild<QAbstractButton*>(field.inUse);
                    ASSERT_NE(check, nullptr);
                    if (!check->isChecked())
                        QTest::mouseClick(check, Qt::LeftButton);
                }
                QLineEdit* edit = lineEditOf(widget);
                ASSERT_NE(edit, nullptr);
                ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
                const QString before = edit->text();
                QPushButton* button = d.press ? dlg->findChild<QPushButton*>(d.press) : defaultButton(*dlg);
                ASSERT_NE(button, nullptr);
                typeOver(edit, text);
                ASSERT_EQ(edit->text(), QString::fromLatin1(text));
                ui.clear();
                if (enter)
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    QTest::mouseClick(button, Qt::LeftButton);
                std::shared_ptr<QDialog> again;
                if (taken) {
                    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
                    if (d.closes)
                        EXPECT_EQ(dlg->result(), QDialog::Accepted);
                    else
                        dlg->close();
                    dlg.reset();
                    again = open(d);
                    EXPECT_TRUE(sameNumber(lineEditOf(again->findChild<QWidget*>(field.widget))->text(), text))
                        << lineEditOf(again->findChild<QWidget*>(field.widget))->text().toStdString();
                    continue;
                }
                EXPECT_EQ(ui.messages().size(), 1u);
                const QString told = ui.messages().empty() ? QString() : ui.messages().front().text;
                EXPECT_TRUE(told.contains(QString::fromLatin1(field.name))) << told.toStdString();
                EXPECT_TRUE(dlg->isVisible()) << told.toStdString();
                EXPECT_NE(dlg->result(), QDialog::Accepted);
                dlg->close();
                dlg.reset();
                again = open(d);
                EXPECT_EQ(lineEditOf(again->findChild<QWidget*>(field.widget))->text(), before);
            }
        }
}

} // namespace
} // namespace vexa::test
