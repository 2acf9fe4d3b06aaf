// The spectral property dialogs on real spectral windows: the clipboard text
// byte by byte, the refusals with their messages (the dialog answers 4 and
// keeps what was typed), the range rewritten by Apply, the write-back of
// each arm, the offset arm that stays as stored, the temperature dialog and
// the member choice of code 70.
#include "PropertyDialogTestSupport.h"

#include "core/TFixedWaveScan.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropGeneralContDlg.h"
#include "properties/TPropSpectralDlgs.h"
#include "TestSupport.h"
#include "TypeText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <limits>

using namespace vexa;
using namespace vexa::test;

namespace {

// An emission spectrum, 300 to 400 nm in 0.5 nm steps (201 points), with
// the excitation arm standing at 350 nm.
std::unique_ptr<TExEmSpectralScan> emission(const std::string& type = "Emission Scan")
{
    // The type text, not the class, decides which arm is the scanning one: the same object built
    // as "Excitation Scan" makes the dialog swap the Em and Ex labels and show the other detector
    // field.
    auto s = std::make_unique<TExEmSpectralScan>("em", 200, type);
    s->SetAxisTitles("Wavelength", "nm", "Counts");
    // Start, end, step, dwell and repeats. These go in before the data, because the next line asks
    // the scan for its point count: (400 - 300) / 0.5 + 1 = 201.
    s->SetScanParameters(300, 400, 0.5f, 0.1f, 2);
    s->Data().assign(static_cast<size_t>(s->GetPointCount()), 1.0f);
    s->UpdateYRange();
    s->SetLampSource("Xenon");
    // The literal is split after \xB0 because C is also a hex digit; written in one piece the
    // escape would swallow it. The byte is the Latin-1 degree sign.
    s->SetTemperature("\xB0""C", 21.5f);
    TArmSettings scanArm;
    // PolIn decides whether the angle counts. With it set the arm is reported as "54.7" degrees;
    // the fixed arm below leaves it at its default and is reported as "No Polariser".
    scanArm.PolIn = 1;
    scanArm.PolAngle = 54.7f;
    scanArm.Slit = 2.5f;
    scanArm.DetIndex = 1;
    scanArm.DetName = "R928";
    s->SetArmSettings(scanArm);
    TWaveArmSettings fixed;
    fixed.Wavelength = 350;
    fixed.Slit = 5;
    // The two arms carry different detector names, so that a test can tell which arm a field was
    // filled from or written to.
    fixed.DetName = "Ref";
    s->SetFixedArmSettings(fixed);
    // This combination of flags is what the reports below spell out as "Scan and QC".
    s->SetCorrectionFlags(true, false, true);
    return s;
}

// A temperature scan from 280 to 320 K in 5 K steps (9 points).
std::unique_ptr<TTemperatureScan> temperatureScan()
{
    auto s = std::make_unique<TTemperatureScan>("temp", 400, "Temperature Scan");
    s->SetAxisTitles("Temperature", "K", "Counts");
    // Start, end and step come first, then the accuracy band (0.25), the stabilisation time (30)
    // and the dwell (0.5). As with the spectrum, the data can be sized once these are set: (320 -
    // 280) / 5 + 1 = 9 points.
    s->SetParameters(280, 320, 5, 0.25f, 30, 0.5f, false);
    s->Data().assign(static_cast<size_t>(s->GetPointCount()), 1.0f);
    s->UpdateYRange();
    s->SetSourceName("Xenon");
    // The excitation arm gets a wavelength and a slit and nothing else, so its polariser is
    // reported as absent, while the emission arm has one at 90 degrees. All values differ between
    // the arms, so a mix-up shows.
    TWaveArmSettings ex;
    ex.Wavelength = 295;
    ex.Slit = 2;
    s->SetExArmSettings(ex);
    TWaveArmSettings em;
    em.Wavelength = 350;
    em.Slit = 4;
    em.PolIn = 1;
    em.PolAngle = 90;
    em.DetName = "R928";
    s->SetEmArmSettings(em);
    return s;
}

// Puts scans into a container, opens a real plot window on it and hands out the window. The tests
// then build a property dialog on that window and afterwards read the scan back through the
// window's container, so what they compare is the stored state and not the dialog's fields.
class SpectralDialogTest : public PropertyDialogFixture {
protected:
    // Takes the scans over: they move into the container and the container moves into the window.
    // A test that needs a scan after this has to fetch it with scanOf, since its own pointer is
    // empty.
    TPlot2DDlg* openScans(std::vector<std::unique_ptr<TMeasurement>> scans)
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1000, "Spectral Scan");
        for (auto& s : scans)
            c->AddScan(std::move(s));
        // The range spans the scans held, so it is brought up to date after the last one is added
        // and before the window opens.
        c->UpdateXRange();
        TPlot2DDlg* w = open(std::move(c));
        // Both flags are raised after opening, so that a later false can be put down to the
        // dialog. Refusals must leave Saved standing; an accepted edit must clear it.
        w->container().Saved = true;
        w->container().HasFile = true;
        return w;
    }
    // Takes the concrete scan type, so callers need no cast to the base pointer. The vector is
    // filled by push_back because an initializer list would have to copy the unique_ptr.
    template <class S>
    TPlot2DDlg* openScan(std::unique_ptr<S> s)
    {
        std::vector<std::unique_ptr<TMeasurement>> v;
        v.push_back(std::move(s));
        return openScans(std::move(v));
    }
    // The cast to a reference throws if the scan at that index is of another class, which fails
    // the test there instead of giving a null to follow. The container keeps ownership.
    template <class S>
    static S& scanOf(TPlot2DDlg* w, int i = 0)
    {
        return dynamic_cast<S&>(w->container().GetScan(i));
    }
};

// Pins labels, tabs, blank lines and number formats together. The title joins the scan's
// description and the container's name as "em(Sample)". The fixed arm ends at its slit: the
// detector "Ref" is left out, as its field is hidden for an emission spectrum.
TEST_F(SpectralDialogTest, ClipboardTextOfAnEmissionSpectrumIsExact)
{
    TPlot2DDlg* w = openScan(emission());
    TPropertiesExEmDlg d(w);
    d.show();
    savePicture(d.grab().toImage(), "spectral-properties.png");
    d.btnGenScanClipboardClick();
    const char* expected =
        "\tQorv\r\n"
        "\r\n"
        "\tem(Sample) :  Properties\r\n"
        "\r\n"
        "Scan Type\t\t:  Emission Scan\r\n"
        "Comment  \t\t:  \r\n"
        "Correction status\t: Scan and QC\r\n"
        "Em Wavelength \t: 300.00 to 400.00  step  0.50 nm\r\n"
        "Ex Wavelength :\t: 350.00 nm\r\n"
        "Repeats\t\t: 2\r\n"
        "Dwell time\t\t: 0.100 s per repeat\r\n"
        " \r\n"
        "Lamp properties\r\n"
        "\tLamp source\t: Xenon\r\n"
        " \r\n"
        "Temperature\t\t: 21.5  \xB0""C\r\n"
        " \r\n"
        "Scan Arm (Em) Parameters :\r\n"
        "\tPolariser setting \t: 54.7 \xB0\r\n"
        "\tSlit size\t\t: 2.50 nm\r\n"
        "\tDetector\t\t: R928\r\n"
        " \r\n"
        "Fixed Arm (Ex) Parameters :\r\n"
        "\tPolariser setting \t: No Polariser\r\n"
        "\tSlit size\t\t: 5.00 nm\r\n";
    // The expected bytes are Latin-1 because of the degree sign, the clipboard holds Unicode. Both
    // sides are brought to UTF-8 so that they compare equal and a failure prints readable text.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), QString::fromLatin1(expected).toStdString());
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
}

// One set of stored values is shown under two type texts. The scanning arm holds "R928" and the
// fixed arm "Ref" in both cases; what changes is the arm names and which of the two detectors is
// on view, the one on the emission side.
TEST_F(SpectralDialogTest, ExcitationAndEmissionNameTheirArmsAndShowTheScanningDetector)
{
    struct Case {
        const char* type;
        const char* range;
        const char* fixedGroup;
        bool scanDetShown;
        bool fixedDetShown;
    };
    const Case cases[] = {
        {"Emission Scan", "Em Wavelength :", "Fixed Arm (Ex) Parameters", true, false},
        {"Excitation Scan", "Ex Wavelength :", "Fixed Arm (Em) Parameters", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TPlot2DDlg* w = openScan(emission(c.type));
        TPropertiesExEmDlg d(w);
        d.show();
        EXPECT_EQ(field<QLabel>(d, "lblGenScanUnitRange")->text().toStdString(), c.range);
        EXPECT_EQ(field<QGroupBox>(d, "gbSpecScanFixedParams")->title().toStdString(), c.fixedGroup);
        EXPECT_EQ(field(d, "edtSpecScanScanDet")->isVisibleTo(&d), c.scanDetShown);
        EXPECT_EQ(field(d, "edtSpecScanFixedDet")->isVisibleTo(&d), c.fixedDetShown);
        // Reads whichever detector field is visible in this case: for an emission spectrum that of
        // the scanning arm, for an excitation spectrum that of the fixed arm.
        EXPECT_EQ(field(d, c.scanDetShown ? "edtSpecScanScanDet" : "edtSpecScanFixedDet")->text().toStdString(),
                  c.scanDetShown ? "R928" : "Ref");
        const auto rows = d.ReportRows();
        // The detector is the last row of the report. It stands in the column of its arm: column 1
        // for the scanning arm, column 2 for the fixed one.
        const ReportRow detector =
            c.scanDetShown ? ReportRow::line(1, "Detector", "R928", false) : ReportRow::line(2, "Detector", "Ref", true);
        EXPECT_EQ(rows.back(), detector);
        d.close();
        closeAll();
    }
}

// The printed report holds the same facts as the clipboard text but lays them out in two columns.
// In the list below a column 1 row marked false is followed by its column 2 partner marked true,
// and a row standing alone is marked true; the closing detector row is the exception.
TEST_F(SpectralDialogTest, ReportRowsOfAnEmissionSpectrum)
{
    TPlot2DDlg* w = openScan(emission());
    TPropertiesExEmDlg d(w);
    d.show();
    using R = ReportRow;
    const std::vector<R> expected{
        R::line(1, "Scan Type", "Emission Scan", true),
        R::line(1, "Comment", "", true),
        R::line(1, "Correction status", "Scan and QC", true),
        R::line(1, "Em Wavelength ", "300.00 to 400.00 nm", false),
        R::line(2, "Step size", "0.50 nm", true),
        R::line(1, "Ex Wavelength :", "350.00 nm", true),
        R::line(1, "Dwell time", "0.100 s  per repeat", false),
        R::line(2, "Repeats", "2", true),
        R::line(1, "Lamp Source", "Xenon", false),
        R::line(2, "Temperature", "21.5 \xB0""C", true),
        R::head(1, "Scan Arm (Em) Parameters", false),
        R::head(2, "Fixed Arm (Ex) Parameters", true),
        R::line(1, "Polariser setting ", "54.7 \xB0", false),
        R::line(2, "Polariser setting ", "No Polariser", true),
        R::line(1, "Slit size", "2.50 nm", false),
        R::line(2, "Slit size", "5.00 nm", true),
        R::line(1, "Detector", "R928", false),
    };
    const auto rows = d.ReportRows();
    // The sizes have to agree before the loop, which indexes both lists by the same i and would
    // run past the end of the expected rows if the report were longer.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << i << " " << rows[i].label;
}

// The lamp source is kept with the spectrum as Latin-1: a character beyond
// it is named at OK, and the scan keeps its source.
TEST_F(SpectralDialogTest, LampSourceNamesCharactersTheScanCannotStore)
{
    TPlot2DDlg* w = openScan(emission());
    ui.setAutoAnswerMessages(true);
    // U+2161 is the single character for the Roman numeral two and lies beyond Latin-1, whereas
    // the "Xe " before it does not. The message must therefore list that one character alone.
    EXPECT_TRUE(typeAndClickOk(w, "edtSpecScanLampSource", QStringLiteral("Xe \u2161")));
    ASSERT_EQ(ui.messages().size(), 1u);
    // Compared by its beginning, up to the line break after the listed characters, because the
    // message goes on after that.
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("The Lamp Source cannot store these characters: \u2161\n")))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(scanOf<TExEmSpectralScan>(w).GetLampSource(), "Xenon");
}

// Both arms' detector names are refused at OK what the scan cannot store,
// and kept as typed when Latin-1 holds them.
TEST_F(SpectralDialogTest, DetectorNamesAreRefusedWhatTheScanCannotStore)
{
    ui.setAutoAnswerMessages(true);
    for (const char* name : {"edtSpecScanScanDet", "edtSpecScanFixedDet"}) {
        SCOPED_TRACE(name);
        TPlot2DDlg* w = openScan(emission());
        // Emptied for each case, so that the count of one below belongs to the name just entered
        // and not to the round before.
        ui.clear();
        EXPECT_TRUE(typeAndClickOk(w, name, QStringLiteral("PMT\u0416")));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("The Detector cannot store these characters: \u0416\n")))
            << ui.messages()[0].text.toStdString();
        // Both arms are looked at in both rounds: a refused name in one arm must leave the other
        // arm's name alone as well.
        EXPECT_EQ(scanOf<TExEmSpectralScan>(w).GetArmSettings().DetName, "R928");
        EXPECT_EQ(scanOf<TExEmSpectralScan>(w).GetFixedArmSettings().DetName, "Ref");
    }
}

// Every case sets one bad entry, presses OK and expects result 4 with an error message. The dialog
// is then shown a second time to prove that it does not reload the field from the scan, which
// would lose what was typed.
TEST_F(SpectralDialogTest, RefusedEntriesAnswerFourAndAreKeptForTheNextShowing)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // The two angles lie just outside either end of 0 to 90 degrees. The entries "x", "long",
    // "warm" and "red" fail as numbers and are quoted in the message; the others are numbers that
    // break a rule.
    const Case cases[] = {
        {"edtGenScanUnitStep", "0", "Wavelength step must be greater than zero"},
        {"edtGenScanUnitStep", "0.0000004", "Wavelength step must be greater than zero"}, // no grid at six decimals
        {"edtSpecScanRepeats", "x", "Repeats: 'x' is not a valid integer value"},
        {"edtSpecScanDwell", "long", "Dwell time: 'long' is not a valid floating point value"},
        {"edtSpecScanTemp", "warm", "Temperature: 'warm' is not a valid floating point value"},
        {"edtSpecScanFixedWave", "red", "Fixed wavelength: 'red' is not a valid floating point value"},
        {"edtSpecScanFixedPolar", "90.1", "Polariser angle must be in range 0-90 degrees"},
        {"edtSpecScanScanPolar", "-0.1", "Polariser angle must be in range 0-90 degrees"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        TPlot2DDlg* w = openScan(emission());
        TPropertiesExEmDlg d(w);
        d.SetEditMode(true);
        d.show();
        field(d, c.field)->setText(c.text);
        d.btnGenScanOKClick();
        EXPECT_EQ(d.result(), 4);
        ASSERT_FALSE(ui.messages().empty());
        // lastMessage joins the caption and the text of the box with a colon, so the first half
        // here is the caption "Fault in entering parameter" and the second half the message
        // itself.
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + c.message);
        EXPECT_EQ(ui.messages().back().icon, MsgIcon::Error);
        d.show();
        EXPECT_EQ(field(d, c.field)->text().toStdString(), c.text);
        // The step is checked for all the cases, not just those that type one: nothing of a
        // refused dialog may reach the scan, and the window must still count as saved.
        EXPECT_EQ(scanOf<TExEmSpectralScan>(w).GetStep(), 0.5f);
        EXPECT_TRUE(w->container().Saved);
        d.close();
        closeAll();
        ui.clear();
        ui.setAutoAnswerMessages(true);
    }
    // The start field cannot be typed into; a negative start that reaches
    // it is refused all the same.
    TPlot2DDlg* w = openScan(emission());
    TPropertiesExEmDlg d(w);
    d.SetEditMode(true);
    d.show();
    // Read-only stops the keyboard but not setText, which is how the negative start gets in below.
    EXPECT_TRUE(field(d, "edtGenScanUnitStart")->isReadOnly());
    field(d, "edtGenScanUnitStart")->setText("-1");
    // Apply gives no dialog result to check as OK does, so its verdict is read from ValuesValid.
    d.btnGenScanApplyClick();
    EXPECT_FALSE(d.ValuesValid());
    EXPECT_EQ(lastMessage(), "Fault in entering parameter: Start wavelength must be greater than zero");
}

// The spectral properties judge dwell, repeats and temperature by the
// rules of the decay properties: typed by keys and OK clicked, a value
// beyond its range is refused naming the field, never stored as an
// infinity, never cut or clamped; the scan keeps what it held.
TEST_F(SpectralDialogTest, TypedValuesFollowTheDecaysRules)
{
    struct Case {
        const char* field;
        const char* text;
        const char* unit; // the scan's temperature unit
        const char* message;
    };
    // "1e300" is a valid double but too large for a float, where it would become an infinity.
    // "99999999999" does not fit a 32-bit integer, yet it must be named as out of range and not as
    // an invalid integer. The two temperature ranges are the same span in two units: 0 to 1500 K
    // less 273.15 gives -273.15 to 1226.85.
    const Case cases[] = {
        {"edtSpecScanDwell", "1e300", "\xB0""C", "Dwell time (1e300) out of range 0.00 to 100.00"},
        {"edtSpecScanDwell", "-0.1", "\xB0""C", "Dwell time (-0.1) out of range 0.00 to 100.00"},
        {"edtSpecScanRepeats", "-3", "\xB0""C", "Repeats (-3) out of range 1 to 9999"},
        {"edtSpecScanRepeats", "99999999999", "\xB0""C", "Repeats (99999999999) out of range 1 to 9999"},
        {"edtSpecScanTemp", "-300", "\xB0""C", "Temperature (-300) out of range -273.15 to 1226.85"},
        {"edtSpecScanTemp", "-5", "K", "Temperature (-5) out of range 0.00 to 1500.00"},
        {"edtSpecScanScanSlit", "500", "\xB0""C", "Scan arm slit (500) out of range 0.00 to 100.00"},
        {"edtSpecScanDwell", "long", "\xB0""C", "Dwell time: 'long' is not a valid floating point value"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        auto scan = emission();
        // The unit has to be on the scan before the dialog opens, since the limits quoted for the
        // temperature depend on it: -5 is refused in kelvin although it lies inside the Celsius
        // range.
        scan->SetTemperature(c.unit, 21.5f);
        TPlot2DDlg* w = openScan(std::move(scan));
        ui.clear();
        TPropertiesExEmDlg d(w);
        d.show();
        // Ticked with the mouse, as an operator would, because the value fields take typed text in
        // edit mode.
        QTest::mouseClick(field<QCheckBox>(d, "chkGenScanEditValues"), Qt::LeftButton);
        auto* edit = field(d, c.field);
        QTest::mouseClick(edit, Qt::LeftButton);
        // The field already shows the stored value. Without selecting it, the typed characters
        // would be added to it instead of replacing it.
        edit->selectAll();
        typeText(edit, QString::fromLatin1(c.text));
        QTest::keyClick(edit, Qt::Key_Return); // OK is the default button
        EXPECT_EQ(d.result(), 4);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + c.message);
        EXPECT_EQ(edit->text().toStdString(), c.text); // kept whole for mending
        // The scan is read back whole, beyond the field under test, so a refusal that had already
        // written some of the other values would show here.
        const auto& s = scanOf<TExEmSpectralScan>(w);
        EXPECT_FLOAT_EQ(s.GetDwell(), 0.1f);
        EXPECT_EQ(s.GetRepeats(), 2);
        EXPECT_FLOAT_EQ(s.GetSlit(), 2.5f);
        float t = 0;
        std::string unit;
        s.GetTemperature(t, unit);
        EXPECT_FLOAT_EQ(t, 21.5f);
        EXPECT_TRUE(w->container().Saved);
        d.close();
        closeAll();
    }
}

// A spectrum read with stored values outside these ranges takes a new
// comment: what the operator left as shown is not judged, and OK keeps it.
TEST_F(SpectralDialogTest, StoredValuesOutsideTheRangesLockNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    auto scan = emission();
    // The scan itself accepts an infinite dwell and -3 repeats, and -5 K on the next line. Typed
    // into the dialog, each of these would be refused, as the cases of
    // TypedValuesFollowTheDecaysRules show.
    scan->SetScanParameters(300, 400, 0.5f, inf, -3);
    scan->SetTemperature("K", -5);
    TPlot2DDlg* w = openScan(std::move(scan));
    ui.setAutoAnswerMessages(true);
    TPropertiesExEmDlg d(w);
    d.show();
    QTest::mouseClick(field<QCheckBox>(d, "chkGenScanEditValues"), Qt::LeftButton);
    auto* comment = field(d, "edtGenScanComment");
    QTest::mouseClick(comment, Qt::LeftButton);
    typeText(comment, QStringLiteral("second sample"));
    QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
    // Result 1 is the accepted OK, against 4 for a refusal. It is reached with edit mode on, so
    // the untouched values did pass through the same OK that would judge typed ones.
    EXPECT_EQ(d.result(), 1) << lastMessage();
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    const auto& s = scanOf<TExEmSpectralScan>(w);
    EXPECT_EQ(s.GetComment(), "second sample");
    // The infinity must come back as it was, not as a large number parsed from the field's text;
    // equal infinities compare equal, so the plain check is enough.
    EXPECT_EQ(s.GetDwell(), inf);
    EXPECT_EQ(s.GetRepeats(), -3);
    float t = 0;
    std::string unit;
    s.GetTemperature(t, unit);
    EXPECT_EQ(t, -5.0f);
    EXPECT_EQ(unit, "K");
}

// Starts from a range of 0 to 100, has Apply turn it into 300 to 400, then changes most of the
// fields and presses OK. The fields left alone matter as much as the typed ones: they show that
// each arm is written back on top of its stored settings.
TEST_F(SpectralDialogTest, ApplyRewritesTheRangeAndOkWritesBothArms)
{
    auto scan = emission();
    // The new range again gives 201 points, matching the data the scan already holds. The start of
    // 0 is the lowest that passes; -1 is refused elsewhere.
    scan->SetScanParameters(0, 100, 0.5f, 0.1f, 2);
    TPlot2DDlg* w = openScan(std::move(scan));
    TPropertiesExEmDlg d(w);
    d.SetEditMode(true);
    d.show();
    // Start 0 passes; 300 with step 0.5 over 201 points ends at 400.
    d.btnGenScanApplyClick();
    EXPECT_TRUE(d.ValuesValid()) << lastMessage();
    field(d, "edtGenScanUnitStart")->setText("300");
    field(d, "edtGenScanUnitStep")->setText("0.5");
    // The stop is worked out, not typed: start plus 200 steps of 0.5 is 400. Apply also rewrites
    // the fields in their two-decimal form, so "300" comes back as "300.00".
    d.btnGenScanApplyClick();
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "300.00");
    EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "400.00");
    EXPECT_EQ(field(d, "edtGenScanUnitStep")->text(), "0.50");
    // Text that is no number is not a fault in a polariser field. It means that there is no
    // polariser: OK passes, the field then reads "No Polariser" and the arm's polariser flag is
    // cleared.
    field(d, "edtSpecScanScanPolar")->setText("abc");
    field(d, "edtSpecScanScanSlit")->setText("3");
    field(d, "edtSpecScanScanDet")->setText("H10720");
    field(d, "edtSpecScanFixedWave")->setText("355.5");
    field(d, "edtSpecScanFixedPolar")->setText("45");
    field(d, "edtSpecScanDwell")->setText("0.25");
    field(d, "edtSpecScanRepeats")->setText("3");
    field(d, "edtSpecScanLampSource")->setText("Tungsten");
    field(d, "edtSpecScanTemp")->setText("25");
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    EXPECT_EQ(field(d, "edtSpecScanScanPolar")->text(), "No Polariser");
    const auto& s = scanOf<TExEmSpectralScan>(w);
    EXPECT_FLOAT_EQ(s.GetXMin(), 300);
    EXPECT_FLOAT_EQ(s.GetXMax(), 400);
    EXPECT_EQ(s.GetPointCount(), 201);
    EXPECT_FLOAT_EQ(s.GetDwell(), 0.25f);
    EXPECT_EQ(s.GetRepeats(), 3);
    EXPECT_EQ(s.GetLampSource(), "Tungsten");
    float t = 0;
    std::string unit;
    s.GetTemperature(t, unit);
    EXPECT_FLOAT_EQ(t, 25);
    EXPECT_EQ(unit, "\xB0""C");
    EXPECT_FALSE(s.GetPolariserIn());
    EXPECT_FLOAT_EQ(s.GetSlit(), 3);
    EXPECT_EQ(s.GetArmSettings().DetName, "H10720");
    // The detector was renamed, but its index has no field here and must survive the write-back.
    EXPECT_EQ(s.GetArmSettings().DetIndex, 1);
    const TWaveArmSettings& fixed = s.GetFixedArmSettings();
    EXPECT_FLOAT_EQ(fixed.Wavelength, 355.5f);
    // The fixed arm had no polariser at first. Typing an angle of 45 puts one in, the reverse of
    // what "abc" did to the scanning arm.
    EXPECT_EQ(fixed.PolIn, 1);
    EXPECT_FLOAT_EQ(fixed.PolAngle, 45);
    EXPECT_FLOAT_EQ(fixed.Slit, 5);
    EXPECT_EQ(fixed.DetName, "Ref"); // its row is hidden for an emission scan
    // An accepted edit clears both flags that openScans raised: the window has changes to save and
    // no longer counts as having a file.
    EXPECT_FALSE(w->container().Saved);
    EXPECT_FALSE(w->container().HasFile);
}

// With a new step there are two ways to go: keep the end of the range and change the number of
// points, or keep the points and move the end. The data hold one value per point, so the points
// stay: 300 + 200 * 0.12 = 324.
TEST_F(SpectralDialogTest, ATypedStepKeepsThePointCount)
{
    TPlot2DDlg* w = openScan(emission());
    TPropertiesExEmDlg d(w);
    d.SetEditMode(true);
    d.show();
    field(d, "edtGenScanUnitStep")->setText("0.125"); // shown and stored as 0.12
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    const auto& s = scanOf<TExEmSpectralScan>(w);
    EXPECT_EQ(s.GetPointCount(), 201);
    // The point count and the stored data must stay in step; the count alone could be right while
    // the data had been resized.
    EXPECT_EQ(s.Data().size(), 201u);
    EXPECT_FLOAT_EQ(s.GetStep(), 0.12f);
    EXPECT_FLOAT_EQ(s.GetXMax(), 324);
}

// An empty unit marks a scan without a temperature: field and unit label are blank and the
// clipboard text shows "--". Ticking "Edit values" offers degrees Celsius in the label, but that
// offer must not be stored as long as no temperature is typed.
TEST_F(SpectralDialogTest, ATemperatureFieldLeftEmptyChangesNothing)
{
    auto scan = emission();
    scan->SetTemperature("", 0);
    TPlot2DDlg* w = openScan(std::move(scan));
    TPropertiesSpectralDlg d(w);
    d.show();
    EXPECT_EQ(field(d, "edtSpecScanTemp")->text(), "");
    EXPECT_EQ(field<QLabel>(d, "lblSpecScanTempUnit")->text(), "");
    EXPECT_NE(std::find(d.ClipboardLines().begin(), d.ClipboardLines().end(), "Temperature\t\t: --"),
              d.ClipboardLines().end());
    field<QCheckBox>(d, "chkGenScanEditValues")->click();
    EXPECT_EQ(field<QLabel>(d, "lblSpecScanTempUnit")->text(), QString::fromUtf8("(\u00B0C)"));
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    // Both variables start with values the scan does not hold, so the checks below cannot pass
    // merely because the getter left them untouched.
    float t = 1;
    std::string unit = "x";
    scanOf<TExEmSpectralScan>(w).GetTemperature(t, unit);
    EXPECT_EQ(unit, "");
    EXPECT_EQ(t, 0);
}

// The second arm of a synchronous scan follows the first at a distance. Its fields are filled from
// the stored offset settings but stay read-only in edit mode, and OK writes the scanning arm while
// leaving the offset arm as it was.
TEST_F(SpectralDialogTest, SynchronousOffsetArmIsShownButNeverWritten)
{
    auto s = std::make_unique<TSynSpectralScan>("syn", 300, "Synchronous Scan");
    s->SetAxisTitles("Wavelength", "nm", "Counts");
    s->SetScanParameters(250, 300, 1, 0.1f, 1);
    // (300 - 250) / 1 + 1 = 51 points.
    s->Data().assign(51, 1.0f);
    TWaveArmSettings offset;
    // Here the wavelength is the distance between the arms, 20 nm, and not a position. The dialog
    // labels it "Em offset :" accordingly.
    offset.Wavelength = 20;
    offset.Slit = 1;
    offset.PolIn = 1;
    offset.PolAngle = 30;
    offset.DetName = "R928";
    s->SetOffsetArmSettings(offset);
    TPlot2DDlg* w = openScan(std::move(s));
    TPropertiesSynDlg d(w);
    d.SetEditMode(true);
    d.show();
    EXPECT_EQ(field<QLabel>(d, "lblGenScanUnitRange")->text(), "Ex Wavelength :");
    EXPECT_EQ(field<QLabel>(d, "lblSpecScanFixedWave")->text(), "Em offset :");
    EXPECT_EQ(field(d, "edtSpecScanFixedWave")->text(), "20.00");
    EXPECT_EQ(field(d, "edtSpecScanFixedPolar")->text(), "30.0");
    EXPECT_FALSE(field(d, "edtSpecScanScanDet")->isVisibleTo(&d));
    for (const char* name : {"edtSpecScanFixedWave", "edtSpecScanFixedPolar", "edtSpecScanFixedSlit",
                             "edtSpecScanFixedDet"})
        EXPECT_TRUE(field(d, name)->isReadOnly()) << name;
    // The counterpart of the loop above: edit mode is really on, so the read-only fields are
    // locked because of their arm and not because the whole dialog is.
    EXPECT_FALSE(field(d, "edtSpecScanScanSlit")->isReadOnly());
    field(d, "edtSpecScanScanSlit")->setText("2");
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    const auto& syn = scanOf<TSynSpectralScan>(w);
    // The slit proves that OK did write to the scan. Without it, the unchanged offset values below
    // would also fit a dialog that wrote nothing.
    EXPECT_FLOAT_EQ(syn.GetSlit(), 2);
    EXPECT_FLOAT_EQ(syn.GetOffset(), 20);
    EXPECT_FLOAT_EQ(syn.GetOffsetPolAngle(), 30);
    const auto lines = d.ClipboardLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Offset Arm (Em) Parameters :"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tDetector\t\t: R928"), lines.end());
}

// Checks what the temperature dialog shows, then OK without edit mode, then an edit of both arms.
// The excitation arm sits in the scanning arm's fields and the emission arm in the fixed arm's,
// and each must return to its own place.
TEST_F(SpectralDialogTest, TemperatureScanShowsBothArmsAndKeepsEachInItsOwnArm)
{
    TPlot2DDlg* w = openScan(temperatureScan());
    TPropertiesTempDlg d(w);
    d.show();
    EXPECT_EQ(field<QLabel>(d, "lblGenScanUnitRange")->text(), "Temp (K)   :");
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "280.0000");
    // The two detector fields are put to another use in this dialog: they hold the wavelengths of
    // the excitation and the emission arm, not detector names.
    EXPECT_EQ(field(d, "edtSpecScanScanDet")->text(), "295.00");
    EXPECT_EQ(field(d, "edtSpecScanFixedDet")->text(), "350.00");
    EXPECT_EQ(field(d, "edtSpecScanFixedPolar")->text(), "90.0");
    EXPECT_EQ(field(d, "edtTempAccBand")->text(), "0.2500");
    EXPECT_EQ(field(d, "edtTempStabTime")->text(), "30");
    EXPECT_FALSE(field<QCheckBox>(d, "chkTempAutoPID")->isEnabled());
    const auto lines = d.ClipboardLines();
    // Skips the first six lines, which are the heading, its blank lines, the title, the scan type
    // and the comment. The rest is specific to this dialog.
    const std::vector<std::string> tail(lines.begin() + 6, lines.end());
    const std::vector<std::string> expected{
        "Correction status\t: No correction",
        "Temp (K)   \t: 280.0000 to 320.0000  step  5.00 K",
        "Dwell time\t\t: 0.500 s per repeat",
        " ",
        "Lamp properties",
        "\tLamp source\t: Xenon",
        " ",
        "Ex Arm Parameters :",
        "\tPolariser setting \t: No Polariser",
        "\tSlit size\t\t: 2.0 nm",
        "\tWavelength\t\t: 295.00 nm",
        " ",
        "Em Arm Parameters :",
        "\tPolariser setting \t: 90.0 \xB0",
        "\tSlit size\t\t: 4.0 nm",
        "\tWavelength\t\t: 350.00 nm",
        " ",
        "Accuracy\t\t: 0.2500",
        "Stabilisation Time\t: 30",
        "Lifetime mode not set",
    };
    EXPECT_EQ(tail, expected);
    // Without "Edit values" OK writes the description and nothing else.
    field(d, "edtGenScanDesc")->setText("renamed");
    // Edit mode is off here, so the description is the one entry taken over and the values are not
    // judged.
    d.btnGenScanOKClick();
    EXPECT_EQ(d.result(), 1);
    EXPECT_EQ(scanOf<TTemperatureScan>(w).GetDescription(), "renamed");
    EXPECT_EQ(ui.messages().size(), 0u) << lastMessage();

    // A second dialog on the same window. It reads the scan afresh, after the first one has
    // written the new description.
    TPropertiesTempDlg edit(w);
    edit.show();
    field<QCheckBox>(edit, "chkGenScanEditValues")->click();
    // Despite the field's name, this is the excitation wavelength: 300 must turn up in
    // GetExWavelength. The slit typed next belongs to the emission arm.
    field(edit, "edtSpecScanScanDet")->setText("300");
    field(edit, "edtSpecScanFixedSlit")->setText("8");
    field(edit, "edtTempStabTime")->setText("60");
    edit.btnGenScanOKClick();
    ASSERT_EQ(edit.result(), 1) << lastMessage();
    const auto& s = scanOf<TTemperatureScan>(w);
    EXPECT_FLOAT_EQ(s.GetExWavelength(), 300);
    // Each arm gets one new value and keeps the other: excitation goes to 300 nm with its slit
    // still 2, emission stays at 350 nm with its slit now 8. Swapped arms would fail at least one
    // of these four checks.
    EXPECT_FLOAT_EQ(s.GetExArmSettings().Slit, 2);
    EXPECT_FLOAT_EQ(s.GetEmWavelength(), 350);
    EXPECT_FLOAT_EQ(s.GetEmArmSettings().Slit, 8);
    EXPECT_EQ(s.GetEmArmSettings().PolIn, 1);
    EXPECT_EQ(s.GetEmArmSettings().DetName, "R928");
    EXPECT_EQ(s.GetStabilisationPeriod(), 60);
    EXPECT_FLOAT_EQ(s.GetXMin(), 280);
    EXPECT_EQ(s.GetPointCount(), 9);
}

// The temperature dialog adds its own checks, for the accuracy band and the stabilisation time, to
// those of the spectral dialogs. The shared step check keeps its wording, so a temperature step of
// 0 is refused as a "Wavelength step".
TEST_F(SpectralDialogTest, TemperatureApplyNeedsTheSpectralChecksToo)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // "1.5" is a number but not a whole one, and the stabilisation time is read as an integer.
    const Case cases[] = {
        {"edtGenScanUnitStep", "0", "Wavelength step must be greater than zero"},
        {"edtTempAccBand", "wide", "Accuracy band: 'wide' is not a valid floating point value"},
        {"edtTempStabTime", "1.5", "Stabilisation time: '1.5' is not a valid integer value"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TPlot2DDlg* w = openScan(temperatureScan());
        TPropertiesTempDlg d(w);
        d.show();
        field<QCheckBox>(d, "chkGenScanEditValues")->click();
        field(d, c.field)->setText(c.text);
        d.btnGenScanOKClick();
        EXPECT_EQ(d.result(), 4);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + c.message);
        // The accuracy band is compared in each case, also where another field was wrong, because
        // a single refusal must hold back the whole write.
        EXPECT_FLOAT_EQ(scanOf<TTemperatureScan>(w).GetTolerance(), 0.25f);
        d.close();
        closeAll();
        ui.clear();
        ui.setAutoAnswerMessages(true);
    }
}

TEST_F(SpectralDialogTest, TemperatureScanBelowZeroCelsiusPassesApply)
{
    auto scan = temperatureScan();
    scan->SetAxisTitles("Temperature", "\xB0""C", "Counts");
    // Still nine points, (20 + 20) / 5 + 1, so the data made by temperatureScan fit the new range.
    scan->SetParameters(-20, 20, 5, 0.25f, 30, 0.5f, false);
    TPlot2DDlg* w = openScan(std::move(scan));
    TPropertiesTempDlg d(w);
    d.show();
    field<QCheckBox>(d, "chkGenScanEditValues")->click();
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "-20.0000");
    // A range left as shown is not judged: the step given again is.
    field(d, "edtGenScanUnitStep")->setText("5");
    // OK works the range out again from the step: -20 + 8 * 5 = 20. A start below zero, refused
    // when it is put into the start field of a spectrum, must not stop a scan on a Celsius axis.
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    EXPECT_EQ(ui.messages().size(), 0u) << lastMessage();
    // Nine points of 5 degrees from -20 end at 20.
    EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "20.00");
    EXPECT_FLOAT_EQ(scanOf<TTemperatureScan>(w).GetXMin(), -20);
}

// Two different classes can carry a temperature type. The dialog has to follow the class of the
// scan, since the arms, accuracy band and stabilisation time it shows belong to TTemperatureScan.
TEST_F(SpectralDialogTest, CodeSeventyOpensTheTemperatureDialogOnlyForATemperatureScan)
{
    EXPECT_EQ(dialogShownBy(openScan(temperatureScan())), "TPropertiesTempDlg");
    closeAll();
    // A plain spectrum over wavelength that merely has "Temperature" in its type text. It must get
    // the ordinary spectral dialog.
    auto s = std::make_unique<TSpectralScan>("t", 100, "Temperature Spectrum");
    s->SetAxisTitles("Wavelength", "nm", "Counts");
    s->SetScanParameters(300, 310, 1, 0.1f, 1);
    s->Data().assign(11, 1.0f);
    EXPECT_EQ(dialogShownBy(openScan(std::move(s))), "TPropertiesSpectralDlg");
}

// Runs the window's own properties command instead of building a dialog directly, so the loop that
// shows a refused dialog again is part of what is checked. The first showing enters a bad value,
// the second finds it still there and replaces it with a good one.
TEST_F(SpectralDialogTest, MemberDialogIsShownAgainWithItsEntriesUntilTheyPass)
{
    struct Case {
        const char* name;
        // A maker instead of a ready scan: the window takes ownership of what it is given, so the
        // table cannot hold the scan itself.
        std::function<std::unique_ptr<TMeasurement>()> make;
        const char* field;
        const char* refused;
        const char* accepted;
    };
    const Case cases[] = {
        {"emission", [] { return std::unique_ptr<TMeasurement>(emission()); }, "edtSpecScanRepeats", "two", "4"},
        {"temperature", [] { return std::unique_ptr<TMeasurement>(temperatureScan()); }, "edtTempAccBand", "x",
         "0.5"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TMeasurement>> v;
        v.push_back(c.make());
        TPlot2DDlg* w = openScans(std::move(v));
        std::vector<std::string> seen;
        // The callback runs once for each showing and presses OK each time. It returns true while
        // it expects the dialog to come back, which is after the refused entry.
        const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
            auto* edit = d.findChild<QLineEdit*>(c.field);
            seen.push_back(edit->text().toStdString());
            // The text is recorded before this line, so the size is 1 during the first showing and
            // 2 during the second.
            const bool first = seen.size() == 1;
            // Ticked in the first showing only, as the dialog comes back as it was left and a
            // second click would untick the box.
            if (first)
                d.findChild<QCheckBox*>("chkGenScanEditValues")->click();
            edit->setText(first ? c.refused : c.accepted);
            d.btnGenScanOKClick();
            return first;
        });
        EXPECT_EQ(showings, 2);
        ASSERT_EQ(seen.size(), 2u);
        // What the second showing found in the field is the refused text, not the value stored in
        // the scan.
        EXPECT_EQ(seen[1], c.refused);
        EXPECT_FALSE(w->container().Saved);
        closeAll();
    }
}

// Text typed into a number field comes back in the refusal exactly as typed,
// whatever its characters (the fields are read as Latin-1, where "蛍" is
// "?"), and the dialog shown again still holds it for correction.
TEST_F(SpectralDialogTest, ARefusedNumberShowsTheTextAsTypedAndKeepsIt)
{
    struct Case {
        const char* field;
        QString typed;
        const char* kind;
        const char* named; // the field as the message names it
    };
    // The cases cover a letter inside Latin-1, one outside it, an outside one behind a valid
    // digit, and both between blanks. The "2" must not be read as the number 2 with the rest
    // dropped.
    const Case cases[] = {
        {"edtSpecScanDwell", QStringLiteral("a\u00E9"), "floating point value", "Dwell time"},
        {"edtSpecScanDwell", QStringLiteral("\u86CD"), "floating point value", "Dwell time"},
        {"edtSpecScanRepeats", QStringLiteral("2\u86CD"), "integer value", "Repeats"},
        {"edtSpecScanScanSlit", QStringLiteral(" \u00E9\u86CD "), "floating point value", "Scan arm slit"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + std::string(" ") + c.typed.toStdString());
        TPlot2DDlg* w = openScan(emission());
        // The messages are counted from here instead of being cleared, so exactly one more has to
        // appear for each case.
        const size_t before = ui.messages().size();
        QStringList seen;
        const int showings = runProperties(w, [&](TPropGeneralScanDlg& d) {
            auto* edit = d.findChild<QLineEdit*>(c.field);
            seen << edit->text();
            // In the first showing the text is typed over an emptied field and OK is refused. The
            // second only records what the field holds and leaves by Cancel, so no further message
            // is added.
            if (seen.size() == 1) {
                d.findChild<QCheckBox*>("chkGenScanEditValues")->click();
                edit->clear();
                typeText(edit, c.typed);
                d.btnGenScanOKClick();
                return true;
            }
            d.btnGenScanCancelClick();
            return false;
        });
        EXPECT_EQ(showings, 2);
        ASSERT_EQ(ui.messages().size(), before + 1);
        const MessageBoxCall& m = ui.messages().back();
        EXPECT_EQ(m.caption, QStringLiteral("Fault in entering parameter"));
        // The text is quoted without its outer blanks. All three parts go into one arg call, which
        // fills them in a single pass, so a percent sign in the typed text would not be taken for
        // a place marker.
        EXPECT_EQ(m.text.toStdString(),
                  QStringLiteral("%1: '%2' is not a valid %3")
                      .arg(QLatin1String(c.named), c.typed.trimmed(), QLatin1String(c.kind))
                      .toStdString());
        ASSERT_EQ(seen.size(), 2);
        // Unlike the message, the field must keep the outer blanks too, hence the comparison with
        // the untrimmed text.
        EXPECT_EQ(seen[1].toStdString(), c.typed.toStdString());
        closeAll();
    }
}

} // namespace
