// The decay properties dialog on a real lifetime window: the clipboard text
// byte by byte, the refusals with their messages (the dialog answers 4 and
// keeps what was typed), the write-back, the instrument-response mark, the
// lamp rows, and the container dialog's list and its one-member shortcut.
#include "PropertyDialogTestSupport.h"

#include "core/NumberFormat.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "plots/PlotPrinter.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TPlotData.h"
#include "properties/TPropGeneralContDlg.h"
#include "properties/TPropTimeScanDlg.h"
#include "TestSupport.h"
#include "TypeText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>

using namespace vexa;
using namespace vexa::test;

namespace {

// A decay of 1000 channels of 0.05 ns measured with the nanosecond lamp.
std::unique_ptr<TTimeScan> decay(const std::string& name, const std::string& source = "nF Lamp",
                                 uint8_t lampKind = LampNanosecond)
{
    // Builds a fully filled scan, giving each quantity a value that can be recognised in the
    // expected texts further down. Tests that need another state change this one, so a new default
    // here also changes the exact clipboard and report texts.
    auto s = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
    // Channels count from 0, so the last of the 1000 lies at 999 x 0.05 = 49.95 ns. That is the
    // end of the range the clipboard and report tests expect.
    s->SetTimeAxis(1000, 1, 0.05f, 1, 3.0f);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->AllocateData();
    s->SetAcqTime(61.2f);
    // The literal is split because a \x escape takes in every hexadecimal digit that follows, and
    // C is one. Written as one piece it would no longer be the single byte B0 followed by a
    // letter.
    s->SetTemperature("\xB0""C", 25.0f);
    // The card texts carry number and unit together. The dialog shows the number alone in its
    // field, so "50 ns" appears there as "50", and OK has to put the two together again.
    s->SetTcspcProperties(0, "50 ns", "10 ns");
    s->SetSourceName(source);
    // One block serves both lamp kinds: the nanosecond lamp shows Frequency, while the microsecond
    // lamp shows UsFrequency. The 0.5 in FrequencyReadBack is what the clipboard text prints as a
    // pressure of 0.50 bar.
    TLampSettingsBlock block;
    block.EHT = 6.5f;
    block.Frequency = 40.0f;
    block.FrequencyReadBack = 0.5f;
    block.Gap = 1.2f;
    SetLampGas(block, "H2");
    block.Iris = 3.0f;
    block.UsFrequency = 150000;
    s->SetLampBlock(lampKind, block);
    // PolIn is left alone for the excitation arm and set to 1 for the emission arm below, so one
    // scan covers both printed forms: "No Polariser" and an angle of 54.7 degrees.
    TWaveArmSettings ex;
    ex.Wavelength = 295;
    ex.Slit = 4;
    s->SetExArmSettings(ex);
    TWaveArmSettings em;
    em.Wavelength = 350;
    em.Slit = 8;
    em.PolIn = 1;
    em.PolAngle = 54.7f;
    s->SetEmArmSettings(em);
    return s;
}

// Fixture for tests that need a plot window over a container of decays. The window is built from a
// container handed over to it, so tests reach the scans through the window and not through the
// pointer they were created with.
class DecayDialogTest : public PropertyDialogFixture {
protected:
    // Opens a window on a container named Sample whose decays are called decay, decay2, decay3 and
    // so on. With a count of 1 the Properties command goes straight to the member's dialog; with
    // more it opens the container's list first.
    TPlot2DDlg* openDecays(int count, const std::string& source = "nF Lamp", uint8_t kind = LampNanosecond)
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        for (int i = 0; i < count; ++i)
            c->AddScan(decay(i == 0 ? "decay" : "decay" + std::to_string(i + 1), source, kind));
        c->UpdateXRange();
        TPlot2DDlg* w = open(std::move(c));
        // Both flags are raised once the window is open, so a test can tell from their fall that a
        // dialog changed the measurement, and from their staying up that a refused or cancelled
        // dialog did not.
        w->container().Saved = true;
        w->container().HasFile = true;
        return w;
    }
    // The cast is to a reference, so a scan of another class throws std::bad_cast and fails the
    // test there instead of yielding a null pointer to be used later.
    static TTimeScan& scanOf(TPlot2DDlg* w, int i = 0) { return dynamic_cast<TTimeScan&>(w->container().GetScan(i)); }
};

// Pins the whole text, including tabs, blank-only lines and CR LF ends, so that a change in
// spacing or number of decimals shows up. The handler is called directly and the result is read
// back from the system clipboard.
TEST_F(DecayDialogTest, ClipboardTextOfADecayIsExact)
{
    TPlot2DDlg* w = openDecays(1);
    TPropTimeScanDecayDlg d(w);
    d.show();
    savePicture(d.grab().toImage(), "decay-properties.png");
    d.btnGenScanClipboardClick();
    const char* expected =
        "\tQorv\r\n"
        "\r\n"
        "\tdecay(Sample) :  Properties\r\n"
        "\r\n"
        "Scan Type\t\t:  Time Scan\r\n"
        "Comment  \t\t:  \r\n"
        "Time range\t\t: 0.00000 to 49.95000 ns\r\n"
        "\r\n"
        "Time calibration\t: 0.05000 ns\r\n"
        "Channel range\t\t: 0 to 999\r\n"
        "Repeats\t\t: 1\r\n"
        "Acq time\t\t: 01:01.2 m:s\r\n"
        "Temperature\t\t: 25.0 \xB0""C\r\n"
        " \r\n"
        "TCSPC mode Lifetime Parameters\r\n"
        "\tTAC \t\t: 50ns\r\n"
        "\tDelay \t\t: 10ns\r\n"
        " \r\n"
        "Excitation Arm Parameters\r\n"
        "\tWavelength\t\t: 295.00 nm\r\n"
        "\tSlit size\t\t: 4.00 nm\r\n"
        "\tPolariser setting \t: No Polariser\r\n"
        " \r\n"
        "Emission Arm Parameters\r\n"
        "\tWavelength\t\t: 350.00 nm\r\n"
        "\tSlit size\t\t: 8.00 nm\r\n"
        "\tPolariser setting \t: 54.7 \xB0\r\n"
        " \r\n"
        "Lamp properties\r\n"
        "\tLamp source\t\t: Tarnel\r\n"
        "\tFrequency\t\t: 40.00 kHz\r\n"
        "\tEHT\t\t\t: 6.50 kV\r\n"
        "\tPressure\t\t: 0.50 bar\r\n"
        "\tGas\t\t\t: H2\r\n"
        "\tGap\t\t\t: 1.20 mm\r\n"
        "\tIris\t\t\t: 3 mm\r\n"
        " \r\n";
    // The expected bytes are Latin-1, where B0 alone is the degree sign; taken as UTF-8 that byte
    // would be malformed. Both sides are then turned into UTF-8 strings, so the comparison covers
    // the same characters and a failure prints readable text.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), QString::fromLatin1(expected).toStdString());
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
}

// Each row gets its own window, types one bad entry, presses OK and then shows the same dialog
// object again. The second show must not reload the fields from the scan, or the operator would
// lose the text to be corrected.
TEST_F(DecayDialogTest, RefusedEntriesAnswerFourAndAreKeptForTheNextShowing)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // The rows cover both failures to read a text, such as "x" or "high", and readable numbers
    // outside their range, such as 0 repeats. The TAC row has 18 digits: with a blank and "ns"
    // that makes 21 characters, one more than the 20 allowed.
    const Case cases[] = {
        {"edtTimeScanDecayChanStart", "-1", "Start channel must be greater than, or equal to, zero"},
        {"edtTimeScanDecayCal", "0", "Time calibration must be greater than zero"},
        {"edtTimeScanDecayRepeats", "x", "Repeats: 'x' is not a valid integer value"},
        {"edtTimeScanDecayRepeats", "0", "Repeats (0) out of range 1 to 9999"},
        {"edtTimeScanDecayExPolAngle", "90.1", "Polariser angle must be in range 0-90 degrees"},
        {"edtTimeScanDecayEmPolAngle", "-0.1", "Polariser angle must be in range 0-90 degrees"},
        {"edtTimeScanDecayTAC", "123456789012345678", "TAC and delay texts must be at most 20 characters"},
        {"edtTimeScanDecayAcqTime", "1:70000", "Acquisition time: '1:70000' is not a valid time"},
        {"edtTimeScanDecayEHT", "high", "EHT: 'high' is not a valid floating point value"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TPlot2DDlg* w = openDecays(1);
        TPropTimeScanDecayDlg d(w);
        d.SetEditMode(true);
        d.show();
        field(d, c.field)->setText(c.text);
        d.btnGenScanOKClick();
        // The result tells the caller what to do next: 4 is a refused entry, 1 an accepted OK, and
        // 2, in the container test below, a cancel.
        EXPECT_EQ(d.result(), 4);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + c.message);
        EXPECT_EQ(ui.messages().back().icon, MsgIcon::Error);
        d.show();
        EXPECT_EQ(field(d, c.field)->text().toStdString(), c.text);
        // Had the start channel of -1 been written, the axis would begin at -1 x 0.05 = -0.05 ns.
        // The zero here and the flag below show that a refusal comes before anything is stored.
        EXPECT_EQ(scanOf(w).GetXMin(), 0.0f);
        EXPECT_TRUE(w->container().Saved);
        d.close();
        closeAll();
        // Emptied for the next row, whose check for a message could otherwise be met by the one
        // recorded here.
        ui.clear();
        ui.setAutoAnswerMessages(true);
    }
    // Twenty characters with " ns" fit the card record.
    TPlot2DDlg* w = openDecays(1);
    TPropTimeScanDecayDlg d(w);
    d.SetEditMode(true);
    d.show();
    field(d, "edtTimeScanDecayTAC")->setText("12345678901234567");
    d.btnGenScanOKClick();
    EXPECT_EQ(d.result(), 1) << lastMessage();
    EXPECT_EQ(scanOf(w).GetTcspcProperties().RangeText, "12345678901234567 ns");
}

// Follows the values through Apply, which rewrites the fields, and then through OK, whose result
// is read from the scan. It also checks that values belonging to the lamp and polarisers come
// through a changed axis unharmed.
TEST_F(DecayDialogTest, OkWritesTheRangeTheCardTextsAndKeepsTheConfiguredLamp)
{
    TPlot2DDlg* w = openDecays(1);
    TPropTimeScanDecayDlg d(w);
    d.SetEditMode(true);
    d.show();
    EXPECT_EQ(field<QComboBox>(d, "cbTimeScanDecayLampName")->currentIndex(), 0);
    EXPECT_EQ(field<QComboBox>(d, "cbTimeScanDecayMode")->currentIndex(), 0);
    EXPECT_EQ(field(d, "edtTimeScanDecayTAC")->text(), "50");
    // Moving the start to channel 10 shifts the axis and keeps the 1000 points: the stop becomes
    // 10 + 999 = 1009, and the limits become 10 x 0.05 = 0.5 and 1009 x 0.05 = 50.45 ns.
    field(d, "edtTimeScanDecayChanStart")->setText("10");
    field(d, "edtTimeScanDecayAcqTime")->setText("12.25");
    d.btnGenScanApplyClick();
    EXPECT_EQ(field(d, "edtTimeScanDecayChanStop")->text(), "1009");
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "0.50000");
    EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "50.45000");
    EXPECT_EQ(field(d, "edtTimeScanDecayAcqTime")->text(), "12.2"); // 12.25 s shown to tenths, halves to even
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    const TTimeScan& s = scanOf(w);
    EXPECT_FLOAT_EQ(s.GetXMin(), 0.5f);
    // The upper limit is worked out in single precision from a step of 0.05, which binary cannot
    // hold exactly, so a small tolerance is allowed here.
    EXPECT_NEAR(s.GetXMax(), 50.45f, 1e-4);
    EXPECT_EQ(s.GetPointCount(), 1000);
    EXPECT_EQ(s.GetTcspcProperties().RangeText, "50 ns");
    EXPECT_EQ(s.GetTcspcProperties().DelayText, "10 ns");
    // The scan receives 12.2, the text Apply left in the field, and not the 12.25 typed first.
    // Once a field has been changed, its shown text is what counts.
    EXPECT_FLOAT_EQ(s.GetAcqTime(), 12.2f);
    // Recognised by its kind: the configured name and the lamp block stay.
    EXPECT_EQ(s.GetSourceName(), "nF Lamp");
    EXPECT_EQ(s.GetLampKind(), LampNanosecond);
    EXPECT_FLOAT_EQ(s.GetLampBlock().EHT, 6.5f);
    EXPECT_EQ(LampGas(s.GetLampBlock()), "H2");
    EXPECT_EQ(s.GetEmArmSettings().PolIn, 1);
    EXPECT_FLOAT_EQ(s.GetEmArmSettings().PolAngle, 54.7f);
    EXPECT_EQ(s.GetExArmSettings().PolIn, 0);
    // An accepted OK with changes lowers both flags, so the container no longer counts as saved
    // nor as having a file.
    EXPECT_FALSE(w->container().Saved);
    EXPECT_FALSE(w->container().HasFile);
}

// Checks how the lamp is recognised, by its kind or, failing that, by its source name, and which
// rows follow from it. The second half covers a small microsecond frequency and a change of lamp
// made by the operator.
TEST_F(DecayDialogTest, LampRowsAndTheMicrosecondFrequency)
{
    struct Case {
        const char* source;
        uint8_t kind;
        int item;
        const char* itemText;
        const char* freq;
        bool ehtShown;
    };
    // The stored microsecond frequency of 150000 is shown as 1.5, that is divided by 100000,
    // whereas the 500 tested further down is not divided. With LampUnknown the frequency reads
    // zero although the helper passes a filled block, so the block's values count only under a
    // known kind.
    const Case cases[] = {
        {"\xB5""F Lamp", LampMicrosecond, 1, "uF lamp", "1.5", false},
        {"Quillo", LampUnknown, 1, "uF lamp", "0", false}, // by name, no lamp block stored
        {"External", LampUnknown, 2, "External", "", false},
        {"Tarnel", LampUnknown, 0, "nF lamp", "0.00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TPlot2DDlg* w = openDecays(1, c.source, c.kind);
        TPropTimeScanDecayDlg d(w);
        d.show();
        auto* lamp = field<QComboBox>(d, "cbTimeScanDecayLampName");
        EXPECT_EQ(lamp->currentIndex(), c.item);
        EXPECT_EQ(lamp->currentText().toLatin1().toStdString(), c.itemText);
        // The External lamp has no expected frequency in the table, so that field is left out of
        // the comparison for it.
        if (c.item != 2) {
            EXPECT_EQ(field(d, "edtTimeScanDecayFreq")->text().toStdString(), c.freq);
        }
        // isVisibleTo asks whether the field would show once its dialog does. It therefore reports
        // the choice of rows made for the lamp and does not depend on whether the window itself is
        // on screen.
        EXPECT_EQ(field(d, "edtTimeScanDecayEHT")->isVisibleTo(&d), c.ehtShown);
        const auto lines = d.ClipboardLines();
        if (c.item == 2) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "\tLamp source\t\t: External"), lines.end());
        }
        d.close();
        closeAll();
    }
    // A frequency of 500 is shown as it stands.
    auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
    auto s = decay("d", "Quillo", LampMicrosecond);
    // The block is copied, changed in one member and stored whole again, so the other lamp values
    // stay as the helper set them.
    TLampSettingsBlock b = s->GetLampBlock();
    b.UsFrequency = 500;
    s->SetLampBlock(LampMicrosecond, b);
    c->AddScan(std::move(s));
    TPlot2DDlg* w = open(std::move(c));
    TPropTimeScanDecayDlg d(w);
    d.show();
    EXPECT_EQ(field(d, "edtTimeScanDecayFreq")->text(), "500");
    // Switching to the nanosecond lamp forces TCSPC and clears TAC and delay.
    d.SetEditMode(true);
    d.chkGenScanEditValuesClick();
    // In Qt, setting the index from code emits currentIndexChanged but not activated, the signal
    // of a choice made by the user. Calling the handler on the next line makes the test
    // independent of which of the two the dialog listens to.
    field<QComboBox>(d, "cbTimeScanDecayLampName")->setCurrentIndex(0);
    d.cbTimeScanDecayLampNameChange();
    EXPECT_EQ(field<QComboBox>(d, "cbTimeScanDecayMode")->currentIndex(), 0);
    // The scan still holds "50 ns" and "10 ns" from the helper, so 0.0 in both fields can come
    // only from the change of lamp.
    EXPECT_EQ(field(d, "edtTimeScanDecayTAC")->text(), "0.0");
    EXPECT_EQ(field(d, "edtTimeScanDecayDelay")->text(), "0.0");
}

// The mark works on the scan itself at the moment of the click. It does not wait for OK, and
// Cancel does not take it back, unlike the renaming in the container's list, which Cancel undoes.
TEST_F(DecayDialogTest, InstrumentResponseMarkChangesTheTypeAtOnceAndAsksForASave)
{
    TPlot2DDlg* w = openDecays(1);
    {
        // The inner block destroys the first dialog before the second is built, so the ticked box
        // seen later must have been read from the scan and not left over in a widget.
        TPropTimeScanDecayDlg d(w);
        d.show();
        // click() toggles the box and emits clicked as a user's click would; setChecked would
        // change the state without that signal.
        field<QCheckBox>(d, "chkTimeScanDecayResponse")->click();
        EXPECT_EQ(scanOf(w).GetTypeName(), "Instrument Response Time Scan");
        EXPECT_EQ(field(d, "edtGenScanType")->text(), "Instrument Response Time Scan");
        d.btnGenScanCancelClick();
    }
    EXPECT_EQ(scanOf(w).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_FALSE(w->container().Saved);
    TPropTimeScanDecayDlg again(w);
    again.show();
    auto* box = field<QCheckBox>(again, "chkTimeScanDecayResponse");
    EXPECT_TRUE(box->isChecked());
    // The second click clears the mark, and the type name must return to exactly what it was
    // before the first one.
    box->click();
    EXPECT_EQ(scanOf(w).GetTypeName(), "Time Scan");
}

// The fields show rounded numbers, so an OK that read every field back would degrade the scan a
// little each time. The test stores values finer than the display and demands them back bit for
// bit, first with only the response mark changed and then with one typed temperature.
TEST_F(DecayDialogTest, OkKeepsExactlyEveryValueTheOperatorDidNotChange)
{
    // The card's 50 ns range over 1024 channels, and settings finer than
    // the fields show them.
    TPlot2DDlg* w = openDecays(1);
    // The reference is used across both dialog sessions, which relies on OK writing into this scan
    // object and not putting a new one in its place.
    TTimeScan& s = scanOf(w);
    // 50/1024 = 0.048828125 is exact in binary, so the axis can be compared with EXPECT_EQ.
    // Rounded to five decimals the step would be 0.04883, and the last channel would move from
    // 49.951171875 to 1023 x 0.04883 = 49.95309.
    s.SetTimeAxis(1024, 1, 50.0f / 1024, 1, 3.0f);
    s.SetTemperature("\xB0""C", 21.37f);
    s.SetAcqTime(61.25f);
    TLampSettingsBlock block = s.GetLampBlock();
    // By the clipboard text's formats these would shrink to 6.54 kV, 1.23 mm and an iris of 3 mm,
    // so a value read back from its shown text would fail the comparison below.
    block.EHT = 6.543f;
    block.Gap = 1.234f;
    block.Iris = 3.2f;
    s.SetLampBlock(LampNanosecond, block);
    TWaveArmSettings ex = s.GetExArmSettings();
    ex.Wavelength = 295.004f;
    ex.Slit = 4.125f;
    s.SetExArmSettings(ex);
    TWaveArmSettings em = s.GetEmArmSettings();
    em.Slit = 1.355f;
    em.PolAngle = 54.736f;
    s.SetEmArmSettings(em);

    // "Is Instrument Response" ticked and OK, nothing else touched.
    runProperties(w, [](TPropGeneralScanDlg& d) {
        // The callback runs while the dialog is showing and works it through its buttons.
        // Returning false says that no further showing is expected; other tests return true when
        // the dialog is to come back or another one is to open.
        d.findChild<QCheckBox*>("chkTimeScanDecayResponse")->click();
        d.findChild<QPushButton*>("btnGenScanOK")->click();
        return false;
    });
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    EXPECT_EQ(s.GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(s.GetStep(), 0.048828125f);
    EXPECT_EQ(s.GetXMin(), 0.0f);
    EXPECT_EQ(s.GetXMax(), 49.951171875f);
    EXPECT_EQ(s.GetPointCount(), 1024);
    // Each entry pairs a name with the value the scan holds now and the value stored before OK.
    // The list is filled after the dialog has closed, so it sees what was written back.
    const std::pair<const char*, std::pair<float, float>> kept[] = {
        {"temperature", {s.GetTemperature(), 21.37f}},
        {"acquisition time", {s.GetAcqTime(), 61.25f}},
        {"EHT", {s.GetLampBlock().EHT, 6.543f}},
        {"gap", {s.GetLampBlock().Gap, 1.234f}},
        {"iris", {s.GetLampBlock().Iris, 3.2f}},
        {"excitation wavelength", {s.GetExArmSettings().Wavelength, 295.004f}},
        {"excitation slit", {s.GetExArmSettings().Slit, 4.125f}},
        {"emission slit", {s.GetEmArmSettings().Slit, 1.355f}},
        {"emission polariser", {s.GetEmArmSettings().PolAngle, 54.736f}},
    };
    // Exact equality is intended for these floats: a tolerance would hide the very rounding the
    // test looks for.
    for (const auto& [name, values] : kept)
        EXPECT_EQ(values.first, values.second) << name;

    // A value the operator typed is taken as typed.
    runProperties(w, [](TPropGeneralScanDlg& d) {
        d.findChild<QCheckBox*>("chkGenScanEditValues")->click();
        d.findChild<QLineEdit*>("edtTimeScanDecayTemp")->setText("30.5");
        d.findChild<QPushButton*>("btnGenScanOK")->click();
        return false;
    });
    EXPECT_EQ(s.GetTemperature(), 30.5f);
    // The step stays exact in this second session too, where the edit box is ticked and OK takes
    // in a changed field: ticking it does not make untouched fields count as typed.
    EXPECT_EQ(s.GetStep(), 0.048828125f);
}

// Goes through two nested dialogs to reach the mark, then checks that the window's Data menu has
// caught up. One response among the two decays is enough to enable both fits.
TEST_F(DecayDialogTest, DataMenuFollowsAResponseMarkedInTheContainersProperties)
{
    // Two decays: no fit until one of them is the instrument response.
    TPlot2DDlg* w = openDecays(2);
    QAction* fit = w->item("ExponentialFit1");
    EXPECT_FALSE(fit->isEnabled());
    // Counts the callback's calls, since one callback serves all the dialogs of this session:
    // first the container's list, then the decay's own dialog, then the closing OK.
    int showing = 0;
    runProperties(w, [&](TPropGeneralScanDlg& d) {
        ++showing;
        if (showing == 1) {
            // The container's list: the first decay's own dialog opens
            // modally from its button.
            auto* open = d.findChild<QPushButton*>("btnPropGenContList");
            // The button opens a modal dialog, so a direct click would not return until that
            // dialog closed, and the callback would be stuck inside it. A zero timer runs the
            // click from the event loop after the callback has returned, which leaves it free to
            // be called for the inner dialog.
            QTimer::singleShot(0, open, [open] { open->click(); });
            return true;
        }
        if (showing == 2) {
            EXPECT_EQ(d.objectName(), "TPropTimeScanDecayDlg");
            d.findChild<QCheckBox*>("chkTimeScanDecayResponse")->click();
            d.findChild<QPushButton*>("btnGenScanOK")->click();
            return true;
        }
        d.findChild<QPushButton*>("btnGenScanOK")->click();
        return false;
    });
    // Exactly three showings: fewer would mean that the member's dialog never opened, more that
    // one of them came back after its OK.
    EXPECT_EQ(showing, 3);
    EXPECT_EQ(scanOf(w, 0).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_TRUE(fit->isEnabled());
    EXPECT_TRUE(w->item("ReconvolutionFit1")->isEnabled());
}

// Two scan classes with dialogs of their own: the kinetic text drops the acquisition time and the
// TCSPC section, and the anisotropy text gains a G factor.
TEST_F(DecayDialogTest, KineticAndAnisotropyVariantsShapeTheirText)
{
    auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
    auto k = std::make_unique<TKineticScan>("kin");
    // The step of 1e6 is in nanoseconds while the axis is titled ms: the text shows 1.00000 ms,
    // and 99 steps give 99.0000 ms. The 2 is the number of repeats.
    k->SetTimeAxis(100, 2, 1e6f, 1, 0);
    k->SetAxisTitles("Time", "ms", "Counts");
    k->AllocateData();
    k->SetSourceName("External");
    c->AddScan(std::move(k));
    TPlot2DDlg* w = open(std::move(c));
    TPropKineticScanDlg d(w);
    d.show();
    const char* expected[] = {"\tQorv", "", "\tkin(Sample) :  Properties", "", "Scan Type\t\t:  Kinetic Scan",
                              "Comment  \t\t:  ", "Time range\t\t: 0.0000 to 99.0000 ms", "",
                              "Time calibration\t: 1.00000 ms", "Channel range\t\t: 0 to 99", "Repeats\t\t: 2",
                              "Temperature\t\t: 0.0 \xB0""C", " ", " ", "Excitation Arm Parameters"};
    const auto lines = d.ClipboardLines();
    // The expected list covers only the beginning of the text. This check stops the test when
    // there are too few lines, since the loop indexes them without a bounds check of its own.
    ASSERT_GT(lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    // Searches the whole text, because the loop above proves only that the acquisition time is
    // missing from the opening lines.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Acq time") != std::string::npos; }), 0);
    d.close();
    closeAll();

    auto ac = std::make_unique<TMeasContainer>("Aniso", 1500, "Time Scan");
    auto a = std::make_unique<TTimeAnisoScan>("r", 5100, "Anisotropy Time Scan");
    a->SetTimeAxis(10, 1, 0.05f, 1, 0);
    a->SetAxisTitles("Time", "ns", "Anisotropy");
    a->AllocateData();
    a->SetGFactor(1.25f);
    ac->AddScan(std::move(a));
    TPlot2DDlg* aw = open(std::move(ac));
    TPropTimeScanAnisoDlg ad(aw);
    ad.show();
    // Index 8 is the place that holds the time calibration in the kinetic text above. at() throws
    // if the text is shorter.
    EXPECT_EQ(ad.ClipboardLines().at(8), "GFactor\t\t: 1.2500");
    const auto rows = ad.ReportRows();
    const auto g = std::find_if(rows.begin(), rows.end(), [](const ReportRow& r) { return r.label == "G Factor"; });
    // The iterator is dereferenced below, so a missing row has to end the test here.
    ASSERT_NE(g, rows.end());
    // The G factor shares a printed line with the channel range, which is why that row carries
    // false here and true in the plain decay's report. Ten channels counted from 0 end at 9.
    EXPECT_EQ(*(g - 1), ReportRow::line(1, "Channel range", "0 to 9", false));
    EXPECT_EQ(g->value, "1.2500");
}

// Compares the rows the printed report is made from, then prints once to a PDF file to show that
// the way from the button to the printer works. The content of the PDF is not compared.
TEST_F(DecayDialogTest, ReportRowsAndOnePdfPrint)
{
    TPlot2DDlg* w = openDecays(1);
    TPropTimeScanDecayDlg d(w);
    d.show();
    const auto rows = d.ReportRows();
    using R = ReportRow;
    // The number is the column and the flag says whether the row ends its printed line: a false is
    // followed by an entry in column 2, a true by one in column 1. The texts differ from the
    // clipboard's: the range has four decimals and no blank before ns, while the TAC reads "50 ns"
    // where the clipboard has "50ns".
    const std::vector<R> head{
        R::line(1, "Scan Type", "Time Scan", true),
        R::line(1, "Comment", "", true),
        R::line(1, "Time range", "0.0000 to 49.9500ns", false),
        R::line(2, "Time calibration", "0.05000ns", true),
        R::line(1, "Channel range", "0 to 999", true),
        R::line(1, "Acquisition time", "01:01.2 m:s", false),
        R::line(2, "Repeats", "1", true),
        R::line(1, "Temperature", "25.0 \xB0""C", true),
        R::head(1, "TCSPC mode Lifetime Parameters", true),
        R::line(1, "TAC ", "50 ns", false),
        R::line(2, "Delay ", "10 ns", true),
        R::head(1, "Excitation Arm Parameters", false),
        R::head(2, "Emission Arm Parameters", true),
    };
    ASSERT_GE(rows.size(), head.size());
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(rows[i], head[i]) << i << " " << rows[i].label;
    EXPECT_EQ(rows.back(), R::line(2, "Iris", "3 mm", true));

    const QString pdf = processTempDir().path() + "/properties.pdf";
    // A file left by an earlier run would satisfy the checks below even if nothing were printed
    // now.
    QFile::remove(pdf);
    plotPrinter().setOutputFormat(QPrinter::PdfFormat);
    plotPrinter().setOutputFileName(pdf);
    ui.answerPrinter(true);
    d.btnGenScanPrintClick();
    // The format and file name are set through separate calls of plotPrinter() and must both reach
    // the print, so they live in a shared printer. The name is taken off again so that later
    // printing does not go to this file.
    plotPrinter().setOutputFileName(QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // PDF files begin with this mark, so a few bytes suffice to tell a PDF from an empty file or
    // another output format.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

// Renaming in the list acts at once on the scan, the trace label and the saved flag, without
// waiting for OK. Cancel must therefore put back all of these, including the flags, and not merely
// close the dialog.
TEST_F(DecayDialogTest, ContainerListRenamesAtOnceAndCancelRestores)
{
    TPlot2DDlg* w = openDecays(2);
    TPropTimeContDlg d(w);
    d.show();
    auto* grid = field<QTableWidget>(d, "sgPropGenContList");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 0)->text(), "decay2");
    // Changing the item's text makes the table emit itemChanged as an edit by the user would, so
    // no handler needs to be called here.
    grid->item(1, 0)->setText("renamed");
    EXPECT_EQ(w->container().GetScan(1).GetDescription(), "renamed");
    EXPECT_EQ(w->GetTrace(1)->Label, "renamed");
    EXPECT_FALSE(w->container().Saved);
    d.btnGenScanCancelClick();
    EXPECT_EQ(d.result(), 2);
    EXPECT_EQ(w->container().GetScan(1).GetDescription(), "decay2");
    EXPECT_EQ(w->GetTrace(1)->Label, "decay2");
    // The flag had fallen with the renaming. It may rise again because the names are back to what
    // they were.
    EXPECT_TRUE(w->container().Saved);
    EXPECT_TRUE(w->container().HasFile);
}

// Covers the loop around a refused OK: the same entries come back, are corrected and then
// accepted. The field's text on each showing is recorded to prove where it came from.
TEST_F(DecayDialogTest, MemberDialogIsShownAgainWithItsEntriesUntilTheyPass)
{
    TPlot2DDlg* w = openDecays(1);
    std::vector<std::string> seen;
    ui.setAutoAnswerMessages(true);
    // A one-member container: Properties opens the decay dialog directly.
    // First OK with a refused start channel, then a valid one.
    const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
        EXPECT_EQ(d.objectName(), "TPropTimeScanDecayDlg");
        auto* start = d.findChild<QLineEdit*>("edtTimeScanDecayChanStart");
        seen.push_back(start->text().toStdString());
        const bool first = seen.size() == 1;
        // Edit values is ticked once only. The tick survives into the second showing, where
        // another click would take it off again.
        if (first)
            d.findChild<QCheckBox*>("chkGenScanEditValues")->click();
        start->setText(first ? "-5" : "4");
        d.btnGenScanOKClick();
        return first;
    });
    EXPECT_EQ(showings, 2);
    // The first text is the scan's start channel, the second the refused entry. A dialog refilled
    // from the scan would show "0" twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "-5"}));
    // Channel 4 lies at 4 x 0.05 = 0.2 ns.
    EXPECT_FLOAT_EQ(scanOf(w).GetXMin(), 0.2f);
}

// Numbers typed with characters beyond Latin-1 are refused naming the text
// as typed, whichever reading refuses them, also next to a text field that
// holds such characters; the dialog shown again holds every field as typed.
TEST_F(DecayDialogTest, ARefusedNumberShowsTheTextAsTypedAndKeepsIt)
{
    struct Typed {
        const char* field;
        QString text;
    };
    struct Case {
        std::vector<Typed> typed;
        QString message;
    };
    // In the last row two fields hold unreadable numbers, but one message appears, the one for the
    // EHT, and both texts must still be there when the dialog returns.
    const Case cases[] = {
        {{{"edtTimeScanDecayAcqTime", QStringLiteral("1:\u86CD")}}, QStringLiteral("Acquisition time: '1:\u86CD' is not a valid time")},
        {{{"edtTimeScanDecayCal", QStringLiteral("\u86CD")}},
         QStringLiteral("Time calibration: '\u86CD' is not a valid floating point value")},
        {{{"edtTimeScanDecayExWave", QStringLiteral("\u86CD\u5149")}, {"edtTimeScanDecayEHT", QStringLiteral("\u9244")}},
         QStringLiteral("EHT: '\u9244' is not a valid floating point value")},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        TPlot2DDlg* w = openDecays(1);
        // The messages are not emptied between rows, so each row counts from here and must add
        // exactly one.
        const size_t before = ui.messages().size();
        std::vector<QString> kept;
        const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
            // The edit box tells the two showings apart: it is clear when the dialog first opens
            // and still ticked when it returns after the refusal.
            const bool first = !d.findChild<QCheckBox*>("chkGenScanEditValues")->isChecked();
            if (first) {
                d.findChild<QCheckBox*>("chkGenScanEditValues")->click();
                for (const Typed& t : c.typed) {
                    auto* edit = d.findChild<QLineEdit*>(t.field);
                    edit->clear();
                    typeText(edit, t.text);
                }
                d.btnGenScanOKClick();
                return true;
            }
            for (const Typed& t : c.typed)
                kept.push_back(d.findChild<QLineEdit*>(t.field)->text());
            d.btnGenScanCancelClick();
            return false;
        });
        EXPECT_EQ(showings, 2);
        ASSERT_EQ(ui.messages().size(), before + 1);
        // Compares the message's own text, without the "Fault in entering parameter: " that
        // lastMessage() yields in the other tests. UTF-8 on both sides carries the characters
        // beyond Latin-1 unharmed.
        EXPECT_EQ(ui.messages().back().text.toStdString(), c.message.toStdString());
        ASSERT_EQ(kept.size(), c.typed.size());
        for (size_t i = 0; i < c.typed.size(); ++i)
            EXPECT_EQ(kept[i].toStdString(), c.typed[i].text.toStdString()) << c.typed[i].field;
        EXPECT_EQ(scanOf(w).GetXMin(), 0.0f);
        closeAll();
    }
}

// A typed value outside what the quantity can physically be is refused at
// OK with its range, and the scan keeps what it held: "Edit values" ticked,
// the value typed by keys, OK clicked.
TEST_F(DecayDialogTest, ValuesOutsideTheirPhysicalRangeAreRefused)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // Each message quotes the text as typed, so the twenty nines are not reformatted as a float.
    // "-0" needs care: as a number it equals 0 and would pass a plain comparison with the lower
    // limit, yet it must be refused. The temperature limits run from absolute zero, -273.15, over
    // 1500 degrees to 1226.85.
    const Case cases[] = {
        {"edtTimeScanDecayEHT", "-5", "EHT (-5) out of range 0.00 to 10.00"},
        {"edtTimeScanDecayEHT", "-0", "EHT (-0) out of range 0.00 to 10.00"},
        {"edtTimeScanDecayEHT", "99999999999999999999", "EHT (99999999999999999999) out of range 0.00 to 10.00"},
        {"edtTimeScanDecayExWave", "-1", "Excitation wavelength (-1) out of range 0.00 to 2000.00"},
        {"edtTimeScanDecayEmWave", "5000", "Emission wavelength (5000) out of range 0.00 to 2000.00"},
        {"edtTimeScanDecayEmSlit", "-2", "Emission slit (-2) out of range 0.00 to 100.00"},
        {"edtTimeScanDecayTemp", "-300", "Temperature (-300) out of range -273.15 to 1226.85"},
        {"edtTimeScanDecayFreq", "-40", "Frequency (-40) out of range 0.00 to 1000.00"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        TPlot2DDlg* w = openDecays(1);
        const size_t before = ui.messages().size();
        const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
            auto* edit = field(d, c.field);
            if (!d.findChild<QCheckBox*>("chkGenScanEditValues")->isChecked()) {
                QTest::mouseClick(d.findChild<QCheckBox*>("chkGenScanEditValues"), Qt::LeftButton);
                // Selecting the shown value first makes the typed keys replace it; otherwise they
                // would be added to the text already there.
                edit->selectAll();
                typeText(edit, QString::fromLatin1(c.text));
                QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
                return true;
            }
            EXPECT_EQ(edit->text().toStdString(), c.text); // kept for mending
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanCancel"), Qt::LeftButton);
            return false;
        });
        EXPECT_EQ(showings, 2);
        ASSERT_EQ(ui.messages().size(), before + 1);
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + c.message);
        const TTimeScan& scan = scanOf(w);
        // These three stored values are checked in each row, whichever field was typed, so a
        // partial write of other fields before the refusal would show as well.
        EXPECT_EQ(scan.GetLampBlock().EHT, 6.5f);
        EXPECT_EQ(scan.GetExArmSettings().Wavelength, 295.0f);
        EXPECT_EQ(scan.GetTemperature(), 25.0f);
        EXPECT_TRUE(w->container().Saved);
        closeAll();
    }
}

// A decay read with a stored value outside the ranges (the reader opens
// such files on purpose, with a warning) takes a new comment, is copied and
// printed: the checks judge what the operator typed, never a stored value
// left as it was, and OK keeps that value exactly.
TEST_F(DecayDialogTest, StoredValuesOutsideTheRangesLockNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each case carries its own way to store an odd value and to read it back as text, so one loop
    // can handle floats, a whole axis and the card texts alike.
    struct Case {
        const char* what;
        std::function<void(TTimeScan&)> store;
        std::function<std::string(const TTimeScan&)> read;
        const char* copied; // a line of the clipboard text
    };
    // Nine significant digits are enough to tell any two different floats apart, so equal texts
    // mean an unchanged value. Infinity also gets a text that can be compared.
    const auto g = [](float x) { return Format("%.9g", double(x)); };
    // Places the last of the 1000 channels 999 steps from the start. A start of -1 with a step of
    // 0.05 begins at channel -1 / 0.05 = -20 and ends at -20 + 999 = 979.
    const auto axis = [](TTimeScan& s, float start, float step) {
        s.SetRangeAndRepeats(start, start + 999 * step, step, 1);
    };
    const auto axisRead = [g](const TTimeScan& s) {
        return g(s.GetXMin()) + " " + g(s.GetXMax()) + " " + g(s.GetStep()) + " " + std::to_string(s.GetPointCount());
    };
    const auto texts = [](const TTimeScan& s) {
        return s.GetTcspcProperties().RangeText + "|" + s.GetTcspcProperties().DelayText;
    };
    const auto lamp = [](TTimeScan& s, float eht) {
        TLampSettingsBlock block = s.GetLampBlock();
        block.EHT = eht;
        s.SetLampBlock(LampNanosecond, block);
    };
    // The polariser is switched in along with the angle, because an arm without one prints "No
    // Polariser" and the stored 120 degrees would not appear in the copied text.
    const auto exArm = [](TTimeScan& s, float slit, float angle) {
        TWaveArmSettings ex = s.GetExArmSettings();
        ex.Slit = slit;
        ex.PolIn = 1;
        ex.PolAngle = angle;
        s.SetExArmSettings(ex);
    };
    const Case cases[] = {
        {"temperature -300 \xB0""C", [](TTimeScan& s) { s.SetTemperature("\xB0""C", -300); },
         [g](const TTimeScan& s) { return g(s.GetTemperature()); }, "Temperature\t\t: -300.0"},
        {"temperature inf", [&](TTimeScan& s) { s.SetTemperature("\xB0""C", inf); },
         [g](const TTimeScan& s) { return g(s.GetTemperature()); }, "Temperature\t\t: inf"},
        {"EHT 50 kV", [&](TTimeScan& s) { lamp(s, 50); },
         [g](const TTimeScan& s) { return g(s.GetLampBlock().EHT); }, "\tEHT\t\t\t: 50.00 kV"},
        {"slit -2", [&](TTimeScan& s) { exArm(s, -2, 45); },
         [g](const TTimeScan& s) { return g(s.GetExArmSettings().Slit); }, "\tSlit size\t\t: -2.00 nm"},
        {"polariser 120", [&](TTimeScan& s) { exArm(s, 4, 120); },
         [g](const TTimeScan& s) { return g(s.GetExArmSettings().PolAngle); }, ": 120.0 \xB0"},
        // Shifted 20 channels before the trigger.
        {"start channel -20", [&](TTimeScan& s) { axis(s, -1.0f, 0.05f); }, axisRead, "Channel range\t\t: -20 to 979"},
        {"negative step", [&](TTimeScan& s) { axis(s, 0, -0.05f); }, axisRead, "Channel range\t\t: 0 to 999"},
        // Twenty characters each, as the card record holds them; the TAC
        // would not fit again as number, blank and unit.
        {"20-character texts", [](TTimeScan& s) { s.SetTcspcProperties(0, "123456789012345678ns", "12345678901234567 ps"); },
         texts, "\tTAC \t\t: 123456789012345678ns"},
        {"acquisition time inf", [&](TTimeScan& s) { s.SetAcqTime(inf); },
         [g](const TTimeScan& s) { return g(s.GetAcqTime()); }, "Acq time\t\t: inf s"},
    };
    ui.setAutoAnswerMessages(true);
    // The decay dialog and its kinetic variant, which shows no acquisition
    // time and no card texts but keeps them all the same.
    for (const bool kinetic : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kinetic ? " kinetic" : " decay"));
            TPlot2DDlg* w = openDecays(1);
            c.store(scanOf(w));
            // Read before the dialog exists, as the reference for the comparison after OK.
            const std::string stored = c.read(scanOf(w));
            ui.clear();
            // Emptied so that the text of an earlier pass, which also contains "second sample",
            // cannot satisfy the checks below.
            QApplication::clipboard()->clear();
            const QString pdf = processTempDir().path() + "/stored.pdf";
            QFile::remove(pdf);
            // The kinetic dialog is held through its base class, so both variants run through the
            // same steps.
            std::unique_ptr<TPropTimeScanDecayDlg> dialog =
                kinetic ? std::make_unique<TPropKineticScanDlg>(w) : std::make_unique<TPropTimeScanDecayDlg>(w);
            TPropTimeScanDecayDlg& d = *dialog;
            d.show();
            QTest::mouseClick(field<QCheckBox>(d, "chkGenScanEditValues"), Qt::LeftButton);
            ASSERT_TRUE(field<QCheckBox>(d, "chkGenScanEditValues")->isChecked());
            auto* comment = field(d, "edtGenScanComment");
            QTest::mouseClick(comment, Qt::LeftButton);
            typeText(comment, QStringLiteral("second sample"));
            // Copying and printing come before OK, so they must work with the odd value still in
            // place and must take the new comment from the open dialog.
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanClipboard"), Qt::LeftButton);
            plotPrinter().setOutputFormat(QPrinter::PdfFormat);
            plotPrinter().setOutputFileName(pdf);
            ui.answerPrinter(true);
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanPrint"), Qt::LeftButton);
            plotPrinter().setOutputFileName(QString());
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
            EXPECT_EQ(d.result(), 1);
            EXPECT_TRUE(ui.messages().empty()) << lastMessage();
            const QString copied = QApplication::clipboard()->text();
            EXPECT_TRUE(copied.contains("second sample"));
            // The kinetic text leaves out some of these lines, such as the acquisition time and
            // the card texts. For that variant only the stored value is compared, further down.
            if (!kinetic) {
                EXPECT_TRUE(copied.contains(QString::fromLatin1(c.copied))) << copied.toStdString();
            }
            EXPECT_TRUE(QFile::exists(pdf));
            EXPECT_EQ(scanOf(w).GetComment(), "second sample");
            EXPECT_EQ(c.read(scanOf(w)), stored);
            // The dialog was built on the window, so it is destroyed before the window is closed.
            dialog.reset();
            closeAll();
        }
    }
}

// On a decay whose stored axis is outside the typed ranges, a changed axis
// field is judged all the same, and the decay keeps its axis.
TEST_F(DecayDialogTest, AChangedAxisOfAShiftedDecayIsStillJudged)
{
    const std::pair<const char*, const char*> cases[] = {
        {"edtTimeScanDecayChanStart", "Start channel must be greater than, or equal to, zero"},
        {"edtTimeScanDecayCal", "Time calibration must be greater than zero"},
    };
    ui.setAutoAnswerMessages(true);
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        TPlot2DDlg* w = openDecays(1);
        // Puts the first channel at -20, outside what may be typed. The -5 entered below is nearer
        // to the allowed range but still a change, so it is judged, whereas the untouched -20 of
        // the previous test passed.
        scanOf(w).SetRangeAndRepeats(-1.0f, -1.0f + 999 * 0.05f, 0.05f, 1);
        ui.clear();
        TPropTimeScanDecayDlg d(w);
        d.show();
        QTest::mouseClick(field<QCheckBox>(d, "chkGenScanEditValues"), Qt::LeftButton);
        auto* edit = field(d, name);
        edit->selectAll();
        typeText(edit, QStringLiteral("-5"));
        QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
        EXPECT_EQ(d.result(), 4);
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + message);
        // Exact comparison with the very literals stored above: a refused OK must not even have
        // rounded the axis.
        EXPECT_EQ(scanOf(w).GetXMin(), -1.0f);
        EXPECT_EQ(scanOf(w).GetStep(), 0.05f);
        EXPECT_TRUE(w->container().Saved);
        closeAll();
    }
}

// The free-text fields kept with a decay follow the rule of its description:
// a character the file cannot store is named, by OK and by Apply alike, and
// the scan keeps what it held.
TEST_F(DecayDialogTest, UnstorableTextIsNamedByOkAndByApply)
{
    struct Case {
        const char* field;
        QString text;
        const char* button;
        QString message;
    };
    // The degree signs in the comment belong to Latin-1 and are accepted, so the message names the
    // arrow alone. The subscript two of the gas is outside that set and is tried with both
    // buttons.
    const Case cases[] = {
        {"edtGenScanComment", QStringLiteral("5 \u00b0C \u2192 25 \u00b0C"), "btnGenScanApply",
         QStringLiteral("The Comment cannot store these characters: \u2192")},
        {"edtTimeScanDecayGas", QStringLiteral("H\u2082"), "btnGenScanOK",
         QStringLiteral("The Gas cannot store these characters: \u2082")},
        {"edtTimeScanDecayGas", QStringLiteral("H\u2082"), "btnGenScanApply",
         QStringLiteral("The Gas cannot store these characters: \u2082")},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.button);
        TPlot2DDlg* w = openDecays(1);
        const size_t before = ui.messages().size();
        bool stayedOpen = false;
        QString kept;
        runProperties(w, [&](TPropGeneralScanDlg& d) {
            QTest::mouseClick(d.findChild<QCheckBox*>("chkGenScanEditValues"), Qt::LeftButton);
            auto* edit = field(d, c.field);
            edit->selectAll();
            typeText(edit, c.text);
            QTest::mouseClick(field<QPushButton>(d, c.button), Qt::LeftButton);
            // Unlike a refused number, which ends the showing with result 4, unstorable text
            // leaves the dialog open even after OK. The state is noted before Cancel closes it,
            // and one call of the callback is enough.
            stayedOpen = d.isVisible();
            kept = edit->text();
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanCancel"), Qt::LeftButton);
            return false;
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(kept.toStdString(), c.text.toStdString());
        ASSERT_EQ(ui.messages().size(), before + 1);
        EXPECT_EQ(ui.messages().back().text.toStdString(),
                  (c.message + "\nOnly the characters of the Latin-1 set are kept with a measurement.").toStdString());
        const TTimeScan& scan = scanOf(w);
        // Gas and comment are both checked in each row: neither the refused text nor a shortened
        // form such as "H" may have been stored.
        EXPECT_EQ(LampGas(scan.GetLampBlock()), "H2");
        EXPECT_EQ(scan.GetComment(), "");
        closeAll();
    }
}

} // namespace

// Opens the dialog for three lamps with ever fewer rows and compares its size with the layout's
// wish. The row counts match the lines of the lamp section: list, frequency, EHT, pressure, gas,
// gap and iris make 7, list and frequency 2, and the list alone 1.
TEST_F(DecayDialogTest, WindowFitsTheRowsShownWithNoGapInTheHeader)
{
    // The lamp decides which lamp rows show; the window opened from the
    // plot window must fit them, not the rows it was built with.
    const struct { const char* source; uint8_t kind; int lampRows; } cases[] = {
        {"Tarnel", LampNanosecond, 7}, {"\xB5""F Lamp", LampMicrosecond, 2}, {"External", LampUnknown, 1}};
    std::vector<int> heights;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TPlot2DDlg* w = openDecays(1, c.source, c.kind);
        runProperties(w, [&](TPropGeneralScanDlg& d) {
            savePicture(d.grab().toImage(), ("decay-properties-" + std::to_string(c.lampRows) + ".png").c_str());
            auto* lamp = field<QWidget>(d, "gbTimeScanDecayLamp");
            auto* header = field<QWidget>(d, "gbGenScanHeaders");
            int rows = 1; // the lamp list
            // Hidden fields remain children of the group, so they are found as well and have to be
            // sorted out by their visibility.
            for (QLineEdit* e : lamp->findChildren<QLineEdit*>())
                rows += e->isVisibleTo(&d) ? 1 : 0;
            EXPECT_EQ(rows, c.lampRows);
            // A height equal to the size hint means neither cut-off rows nor empty space. The
            // header group is checked separately, since spare height could gather there while the
            // window as a whole still fits.
            EXPECT_EQ(d.height(), d.sizeHint().height());
            EXPECT_EQ(header->height(), header->sizeHint().height());
            heights.push_back(d.height());
            d.btnGenScanCancelClick();
            return false;
        });
        closeAll();
    }
    ASSERT_EQ(heights.size(), 3u);
    // The heights must fall strictly with the number of rows. A window that kept one size for
    // every lamp would fail here.
    EXPECT_GT(heights[0], heights[1]);
    EXPECT_GT(heights[1], heights[2]);
}
