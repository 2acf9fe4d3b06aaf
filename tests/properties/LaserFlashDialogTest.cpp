// The laser-flash property forms on real plot windows: the clipboard text
// of a kinetic trace byte by byte, the channel range moved by its start
// channel, the refused start channel, the instrument-response mark, the
// statistics that need a second array, the camera and bandwidth of a
// spectrum, and codes 410 and 420 choosing the forms.
#include "PropertyDialogTestSupport.h"
#include "TypeText.h"

#include "core/TLpScans.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropGeneralContDlg.h"
#include "properties/TPropLpForms.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vexa;
using namespace vexa::test;

namespace {

// A template because the trace and the spectrum are separate classes with the same accessors. The
// clipboard test spells out nearly every value set here, so changing one means changing its
// expected text too. Statistics is left at its default, which the copy shows as "Poissonnian" and
// the statistics test reads back as 0.
template <class Scan>
void fillSettings(Scan& s)
{
    TLpAcqProp& acq = s.Acquisition();
    // 16 instrument averages times 5 computer averages give the 80 that the copy and the total
    // field show.
    acq.ComputerAverages = 5;
    acq.InstrumentAverages = 16;
    acq.Detector = "PMT";
    acq.AcqMode = 1;
    acq.AcqType = 2;
    s.ProbeArm().Wavelength = 450;
    s.ProbeArm().Slit = 2;
    s.ProbeArm().DetName = "Side";
    TLpProbeProp& probe = s.Probe();
    probe.LampCurrentA = 20;
    probe.ProbeFrequencyHz = 1;
    probe.ProbeMode = 0;
    // Probe widths are stored in microseconds but copied in milliseconds: 2500 becomes 2.5 ms and
    // the shutter's 100000 becomes 100.0 ms. The pump widths stay in microseconds.
    probe.ProbePulseWidthUs = 2500;
    probe.ShutterFrequencyHz = 0.5f;
    probe.ShutterMode = 1;
    probe.ShutterWidthUs = 100000;
    TLpPumpProp& pump = s.Pump();
    pump.FlashFrequencyHz = 10;
    pump.FlashDelayUs = 5;
    pump.FlashPolarity = 1;
    // In the copy, flash mode 1 reads Timed, pump shutter mode 2 reads Closed and probe shutter
    // mode 1 reads Open; polarity 1 is +ve and 0 is -ve.
    pump.FlashMode = 1;
    pump.FlashWidthUs = 200;
    pump.LaserType = "Nd:YAG";
    pump.LaserWavelength = "355 nm";
    pump.QSwitchDelayUs = 180;
    pump.QSwitchFrequencyHz = 10;
    pump.QSwitchPolarity = 0;
    pump.QSwitchWidthUs = 10;
    pump.ShutterFrequencyHz = 1;
    pump.ShutterMode = 2;
    pump.ShutterWidthUs = 50;
}

// A kinetic trace of 500 points, 2 ns apart from 0, shown in ns.
std::unique_ptr<TLpTimeScan> trace(bool variances = false)
{
    auto s = std::make_unique<TLpTimeScan>("kin", 5400, "LP Time Scan");
    // The last point lies at 499 * 2 = 998 ns, and as the axis starts at 0 the channels run from 0
    // to 499.
    s->SetTimeAxis(500, 1, 2, 1, 0);
    s->SetAxisTitles("Time", "ns", "OD");
    s->AllocateData();
    fillSettings(*s);
    // One value per point; the form offers the third statistics entry only to a trace that has
    // this array.
    if (variances)
        s->SecondData().assign(500, 1.0f);
    TLpScopeProp& scope = s->Scope();
    scope.Channel = "CH1";
    scope.Impedance = "50 Ohm";
    scope.Offset = "0 V";
    scope.Position = "0 div";
    scope.Scaling = "20 mV/div";
    scope.UseDelay = 0;
    scope.TimebaseOffset = "100 ns";
    scope.TimebaseScaling = "100 ns/div";
    scope.TriggerChannel = "EXT";
    scope.TriggerImpedance = "1 MOhm";
    scope.TriggerLevel = "0.5 V";
    return s;
}

// A transient spectrum, 400 to 600 nm in 2 nm steps, of a camera.
std::unique_ptr<TLpSpectralScan> spectrum()
{
    auto s = std::make_unique<TLpSpectralScan>("spectrum", 500, "LP Spectral Scan");
    s->SetAxisTitles("Wavelength", "nm", "OD");
    // Both ends count, so there are (600 - 400) / 2 + 1 = 101 points, the length given to the data
    // next.
    s->SetRange(400, 600, 2);
    s->Data().assign(101, 0.1f);
    fillSettings(*s);
    // Must follow fillSettings, which sets the slit to 2. With a zero slit the form is expected to
    // hide its bandwidth field while the report still gives 0.00 nm.
    s->ProbeArm().Slit = 0;
    TLpCameraProp& cam = s->Camera();
    cam.HorizontalSize = 1024;
    cam.HorizontalStop = 1023;
    cam.VerticalSize = 256;
    cam.VerticalStop = 255;
    cam.Calibration = "Grating 1";
    // The micro sign as its Latin-1 byte; the hex escape ends before the s because s is not a hex
    // digit.
    cam.CoarseDelay = "174.700 \xB5s";
    cam.FineDelay = "0 ns";
    cam.Exposure = "10 ms";
    cam.Gain = 200;
    cam.GateWidth = "50 ns";
    cam.ReadoutTime = "4";
    cam.DataTransfer = 1;
    return s;
}

class LaserFlashDialogTest : public PropertyDialogFixture {
protected:
    // Takes over the scan, puts it alone into a container of the given code and opens a plot
    // window on that. The returned window gives the tests access to the stored scan after a form
    // has closed.
    TPlot2DDlg* openScan(std::unique_ptr<TMeasurement> s, int containerCode)
    {
        auto c = std::make_unique<TMeasContainer>("Flash", containerCode, "LP Scans");
        c->AddScan(std::move(s));
        c->UpdateXRange();
        TPlot2DDlg* w = open(std::move(c));
        // Set after opening, so that a test can tell from Saved whether a form marked the
        // container as changed.
        w->container().Saved = true;
        w->container().HasFile = true;
        return w;
    }
    TPlot2DDlg* openTrace(bool variances = false) { return openScan(trace(variances), 1500); }
};

// The laser type is kept with the trace as Latin-1: a character beyond it
// is named at OK, and the trace keeps its laser.
TEST_F(LaserFlashDialogTest, LaserTypeNamesCharactersTheTraceCannotStore)
{
    TPlot2DDlg* w = openTrace();
    ui.setAutoAnswerMessages(true);
    // The multiplication sign U+00D7 exists in Latin-1 and the arrow U+2192 does not, so the
    // message must name the arrow alone. True means that OK left the dialog open; the helper then
    // cancels it, so the stored laser type can be checked afterwards.
    EXPECT_TRUE(typeAndClickOk(w, "edtLpScanLasType", QStringLiteral("Nd:YAG \u00d7 2 \u2192 532")));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("The Laser type cannot store these characters: \u2192\n")))
        << ui.messages()[0].text.toStdString();
    EXPECT_EQ(dynamic_cast<TLpTimeScan&>(w->container().GetScan(0)).Pump().LaserType, "Nd:YAG");
}

TEST_F(LaserFlashDialogTest, ClipboardTextOfAKineticTraceIsExact)
{
    TPlot2DDlg* w = openTrace();
    TPropLpTimeScanForm d(w);
    d.show();
    savePicture(d.grab().toImage(), "laser-flash-properties.png");
    d.btnGenScanClipboardClick();
    // Written in Latin-1, with \xB5 for the micro sign. The tabs, the lines holding a single space
    // and the CR LF ends all take part in the comparison.
    const char* expected =
        "\tQorv\r\n"
        "\r\n"
        "\tkin(Flash) :  Properties\r\n"
        "\r\n"
        "Scan Type\t\t:  LP Time Scan\r\n"
        "Comment  \t\t:  \r\n"
        "Range \t\t\t:  0.0000 to 998.0000 step 2.00000 ns\r\n"
        "Channel range\t\t:  0 to 499\r\n"
        " \r\n"
        "LP acquisition properties\r\n"
        "\tAcquisition mode\t:  Emission\r\n"
        "\tAcquisition type\t:  Fluorescence background\r\n"
        "\tDetector\t\t:  PMT\r\n"
        "\tStatistics\t\t:  Poissonnian\r\n"
        "\tAveraging\t\t:  16 (Instrument) x 5 (Computer) = 80\r\n"
        " \r\n"
        "LP monochromator properties\r\n"
        "\tMonochromator wavelength\t:  450.00 nm\r\n"
        "\tSlit bandwidth\t\t:  2.00 nm\r\n"
        "\tDetector port\t\t\t:  Side\r\n"
        " \r\n"
        "LP pump properties\r\n"
        "\tLaser type\t\t:  Nd:YAG\r\n"
        "\tLaser wavelength\t:  355 nm\r\n"
        "\tLaser flashlamp\r\n"
        "\t\tMode\t\t:  Timed\r\n"
        "\t\tFrequency\t:  10 Hz\r\n"
        "\t\tPulse width\t:  200 \xB5s\r\n"
        "\t\tPolarity\t:  +ve\r\n"
        "\t\tDelay\t\t:  5 \xB5s\r\n"
        "\tLaser Q-switch\r\n"
        "\t\tFrequency\t:  10.0 Hz\r\n"
        "\t\tPulse width\t:  10 \xB5s\r\n"
        "\t\tPolarity\t:  -ve\r\n"
        "\t\tDelay\t\t:  180 \xB5s\r\n"
        "\tLaser shutter\r\n"
        "\t\tMode\t\t:  Closed\r\n"
        "\t\tFrequency\t:  1.0 Hz\r\n"
        "\t\tPulse width\t:  50 \xB5s\r\n"
        " \r\n"
        "LP probe properties\r\n"
        "\tProbe lamp\r\n"
        "\t\tMode\t\t:  Pulsed\r\n"
        "\t\tFrequency\t:  1.0 Hz\r\n"
        "\t\tPulse width\t:  2.5 ms\r\n"
        "\t\tCurrent\t:  20 A\r\n"
        "\tProbe shutter\r\n"
        "\t\tMode\t\t:  Open\r\n"
        "\t\tFrequency\t:  0.5 Hz\r\n"
        "\t\tPulse width\t:  100.0 ms\r\n"
        " \r\n"
        "LP oscilloscope properties\r\n"
        "\tData channel\r\n"
        "\t\tChannel\t:  CH1\r\n"
        "\t\tScaling\t\t:  20 mV/div\r\n"
        "\t\tImpedance\t:  50 Ohm\r\n"
        "\t\tOffset\t\t:  0 V\r\n"
        "\t\tPosition\t:  0 div\r\n"
        "\tTrigger channel\r\n"
        "\t\tChannel\t:  EXT\r\n"
        "\t\tLevel\t\t:  0.5 V\r\n"
        "\t\tImpedance\t:  1 MOhm\r\n"
        "\tTimebase\r\n"
        "\t\tScaling\t\t:  100 ns/div\r\n"
        "\t\tOffset\t\t:  100 ns\r\n"
        "\t\tUse delay\t:  False\r\n";
    // Both sides are turned into UTF-8, so the micro sign compares as the same two bytes and a
    // failure prints as readable text.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), QString::fromLatin1(expected).toStdString());
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    // The grids show what the text copies; a cell without meaning holds
    // three soft hyphens.
    auto* pump = field<QTableWidget>(d, "sgLpScanPump");
    // Row 0 of the grid holds the headings as ordinary items, so the data begin in row 1.
    EXPECT_EQ(pump->item(0, 3)->text().toStdString(), "Width (\xC2\xB5s)");
    EXPECT_EQ(pump->item(2, 1)->text(), QString::fromLatin1("\xAD\xAD\xAD"));
    EXPECT_EQ(field(d, "edtLpScanTotAvg")->text(), "80");
}

TEST_F(LaserFlashDialogTest, StartChannelMovesTheRangeAndOkKeepsThePointCount)
{
    TPlot2DDlg* w = openTrace();
    TPropLpTimeScanForm d(w);
    d.show();
    EXPECT_EQ(field(d, "edtLpScanChanStart")->text(), "0");
    EXPECT_EQ(field(d, "edtLpScanChanStop")->text(), "499");
    field<QCheckBox>(d, "chkGenScanEditValues")->click();
    EXPECT_FALSE(field(d, "edtLpScanChanStart")->isReadOnly());
    // Ticking the box frees the start channel while the detector and the step stay read-only: the
    // range can be shifted but not stretched.
    EXPECT_TRUE(field(d, "edtLpScanDet")->isReadOnly());
    EXPECT_TRUE(field(d, "edtGenScanUnitStep")->isReadOnly());
    // Channel times step gives the axis value: 10 * 2 = 20 ns. The 499 steps are kept, so the stop
    // channel becomes 10 + 499 = 509 and the end 509 * 2 = 1018 ns.
    field(d, "edtLpScanChanStart")->setText("10");
    d.btnGenScanApplyClick();
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "20.0000");
    EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "1018.0000");
    EXPECT_EQ(field(d, "edtLpScanChanStop")->text(), "509");
    // Changed after Apply, so OK itself has to store these two, together with the range applied
    // before.
    field(d, "edtLpScanLasType")->setText("Dye");
    field<QComboBox>(d, "cbLpScanAcqMode")->setCurrentIndex(0);
    d.btnGenScanOKClick();
    ASSERT_EQ(d.result(), 1) << lastMessage();
    const auto& s = dynamic_cast<const TLpTimeScan&>(w->container().GetScan(0));
    EXPECT_FLOAT_EQ(s.GetXMin(), 20);
    EXPECT_FLOAT_EQ(s.GetXMax(), 1018);
    EXPECT_FLOAT_EQ(s.GetStep(), 2);
    EXPECT_EQ(s.GetPointCount(), 500);
    EXPECT_EQ(s.Pump().LaserType, "Dye");
    EXPECT_EQ(s.Acquisition().AcqMode, 0);
    // Not touched in the form, so the type and the lamp current must still hold what fillSettings
    // gave them.
    EXPECT_EQ(s.Acquisition().AcqType, 2);
    EXPECT_EQ(s.Probe().LampCurrentA, 20);
    EXPECT_FALSE(w->container().Saved);
}

TEST_F(LaserFlashDialogTest, RefusedStartChannelAnswersFourAndIsKept)
{
    // Two kinds of refusal: -1 is an integer but out of range, while 1.5 is no integer at all and
    // is quoted in the message.
    const std::pair<const char*, const char*> cases[] = {
        {"-1", "Start channel must be greater than, or equal to, zero"},
        {"1.5", "Start channel: '1.5' is not a valid integer value"},
    };
    ui.setAutoAnswerMessages(true);
    for (const auto& [typed, message] : cases) {
        SCOPED_TRACE(typed);
        TPlot2DDlg* w = openTrace();
        TPropLpTimeScanForm d(w);
        d.show();
        field<QCheckBox>(d, "chkGenScanEditValues")->click();
        field(d, "edtLpScanChanStart")->setText(typed);
        d.btnGenScanOKClick();
        EXPECT_EQ(d.result(), 4);
        EXPECT_EQ(lastMessage(), std::string("Fault in entering parameter: ") + message);
        // Showing the form again after a refusal must not reload the field from the scan, which
        // would put back 0 and lose the typed text.
        d.show();
        EXPECT_EQ(field(d, "edtLpScanChanStart")->text().toStdString(), typed);
        EXPECT_FLOAT_EQ(w->container().GetScan(0).GetXMin(), 0);
        EXPECT_TRUE(w->container().Saved);
        d.close();
        closeAll();
        ui.clear();
        // Switched on again after clear(), so the next case does not depend on the setting
        // outliving it.
        ui.setAutoAnswerMessages(true);
    }
}

// A trace shifted 20 channels before its trigger takes a comment, is copied
// and keeps its axis: the start channel is judged only when typed.
TEST_F(LaserFlashDialogTest, StoredNegativeStartChannelLocksNothing)
{
    auto s = trace();
    // -40 ns at 2 ns per channel is channel -20; the end is -40 + 998 = 958 ns, which is channel
    // 479.
    s->SetRange(-40, -40 + 499 * 2, 2);
    TPlot2DDlg* w = openScan(std::move(s), 1500);
    ui.setAutoAnswerMessages(true);
    QApplication::clipboard()->clear();
    TPropLpTimeScanForm d(w);
    d.show();
    EXPECT_EQ(field(d, "edtLpScanChanStart")->text(), "-20");
    // Mouse and key events are used here because a disabled control ignores them, whereas a direct
    // call of the slot would get past such a lock.
    QTest::mouseClick(field<QCheckBox>(d, "chkGenScanEditValues"), Qt::LeftButton);
    auto* comment = field(d, "edtGenScanComment");
    QTest::mouseClick(comment, Qt::LeftButton);
    typeText(comment, QStringLiteral("shifted"));
    QTest::mouseClick(field<QPushButton>(d, "btnGenScanClipboard"), Qt::LeftButton);
    QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
    EXPECT_EQ(d.result(), 1);
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Channel range\t\t:  -20 to 479"))
        << QApplication::clipboard()->text().toStdString();
    const TScan& scan = dynamic_cast<const TScan&>(w->container().GetScan(0));
    EXPECT_EQ(scan.GetComment(), "shifted");
    // Exact comparison works because a float holds both whole numbers exactly; the axis must come
    // through the OK unchanged.
    EXPECT_EQ(scan.GetXMin(), -40.0f);
    EXPECT_EQ(scan.GetXMax(), 958.0f);
    EXPECT_EQ(scan.GetPointCount(), 500);
}

TEST_F(LaserFlashDialogTest, InstrumentResponseMarkChangesTheTypeAtOnce)
{
    TPlot2DDlg* w = openTrace();
    TPropLpTimeScanForm d(w);
    d.show();
    auto* box = field<QCheckBox>(d, "chkLpScanInstResp");
    EXPECT_FALSE(box->isChecked());
    // The tick acts on the scan right away, without OK: the type name, the form's type field and
    // the Saved flag all change.
    box->click();
    EXPECT_EQ(w->container().GetScan(0).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(field(d, "edtGenScanType")->text(), "Instrument Response Time Scan");
    EXPECT_FALSE(w->container().Saved);
    // Cancel does not take the mark back, since it was not an edit waiting for OK.
    d.btnGenScanCancelClick();
    EXPECT_EQ(w->container().GetScan(0).GetTypeName(), "Instrument Response Time Scan");
    // A fresh form has to find the mark in the scan itself, and unticking it there brings back the
    // plain type name.
    TPropLpTimeScanForm again(w);
    again.show();
    EXPECT_TRUE(field<QCheckBox>(again, "chkLpScanInstResp")->isChecked());
    field<QCheckBox>(again, "chkLpScanInstResp")->click();
    EXPECT_EQ(w->container().GetScan(0).GetTypeName(), "LP Time Scan");
}

TEST_F(LaserFlashDialogTest, AppendedStatisticsOnlyForAScanWithItsSecondArray)
{
    for (bool variances : {false, true}) {
        SCOPED_TRACE(variances);
        TPlot2DDlg* w = openTrace(variances);
        TPropLpTimeScanForm d(w);
        d.show();
        field<QCheckBox>(d, "chkGenScanEditValues")->click();
        auto* stat = field<QComboBox>(d, "cbLpScanAcqStat");
        // QComboBox uses a QStandardItemModel by default, and the cast gives access to the enabled
        // state of a single entry. With another kind of model the cast yields null and the test
        // stops at the assertion.
        auto* model = qobject_cast<QStandardItemModel*>(stat->model());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->item(2)->isEnabled(), variances);
        // setCurrentIndex selects an entry even when it is disabled, which a user's click cannot
        // do. Without the second array OK must still succeed but leave the statistics at 0; with
        // it, 2 is stored.
        stat->setCurrentIndex(2);
        d.btnGenScanOKClick();
        ASSERT_EQ(d.result(), 1) << lastMessage();
        const auto& s = dynamic_cast<const TLpTimeScan&>(w->container().GetScan(0));
        EXPECT_EQ(s.GetStatistics(), variances ? 2 : 0);
        EXPECT_EQ(s.Acquisition().Statistics, variances ? 2 : 0);
        d.close();
        closeAll();
    }
}

TEST_F(LaserFlashDialogTest, SpectrumShowsItsCameraAndABandwidthOfZeroOnlyInTheReport)
{
    TPlot2DDlg* w = openScan(spectrum(), 1000);
    TPropLpSpectralScanForm d(w);
    d.show();
    // The channel is the wavelength over the step: 400 / 2 = 200 and 600 / 2 = 300.
    EXPECT_EQ(field(d, "edtLpScanChanStart")->text(), "200");
    EXPECT_EQ(field(d, "edtLpScanChanStop")->text(), "300");
    EXPECT_FALSE(field(d, "edtLpScanMonoBW")->isVisibleTo(&d));
    EXPECT_EQ(field(d, "edtLpSpecScanHorSize")->text(), "1024");
    EXPECT_EQ(field<QComboBox>(d, "cbLpSpecScanDataTrans")->currentText(), "FVB");
    EXPECT_FALSE(field<QCheckBox>(d, "chkLpScanInstResp")->isEnabled());
    const auto rows = d.ReportRows();
    // Finds the first row with the label, so a label used in several sections gives only its
    // earliest row. The iterators point into rows, which must stay unchanged while they are in
    // use.
    const auto find = [&rows](const char* label) {
        return std::find_if(rows.begin(), rows.end(), [label](const ReportRow& r) { return r.label == label; });
    };
    ASSERT_NE(find("Bandwidth"), rows.end());
    EXPECT_EQ(find("Bandwidth")->value, "0.00 nm");
    EXPECT_EQ(*find("Range"), ReportRow::line(1, "Range", "400.00 to 600.00 step 2.00 nm", true));
    const auto camera = find("Camera Settings");
    ASSERT_NE(camera, rows.end());
    // The page break is a row of its own just before the camera heading, so the camera section
    // starts on a new page.
    EXPECT_EQ((camera - 1)->kind, ReportRow::NewPage);
    EXPECT_EQ(rows.back(), ReportRow::line(1, "Calibration", "Grating 1", true));
    EXPECT_EQ(*find("Readout time"), ReportRow::line(1, "Readout time", "4 us/pixel", true));
    const auto lines = d.ClipboardLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\tDelay (coarse)\t:  174.700 \xB5s"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\tTransfer mode\t:  FVB"), lines.end());
    // Apply on a spectrum moves the range in whole steps.
    field<QCheckBox>(d, "chkGenScanEditValues")->click();
    // 205 * 2 = 410 nm, and the span of 200 nm is kept, so the end moves to 610 nm.
    field(d, "edtLpScanChanStart")->setText("205");
    d.btnGenScanApplyClick();
    EXPECT_EQ(field(d, "edtGenScanUnitStart")->text(), "410.00");
    EXPECT_EQ(field(d, "edtGenScanUnitStop")->text(), "610.00");
}

TEST_F(LaserFlashDialogTest, CodesFourTenAndFourTwentyOpenTheirForms)
{
    // Goes through the window's Properties command instead of building a form, so the choice of
    // the form is what is tested. The 410 and 420 of the test's name are property codes, apart
    // from the codes 500 and 5400 given to the scans and 1000 and 1500 given to their containers.
    EXPECT_EQ(dialogShownBy(openTrace()), "TPropLpTimeScanForm");
    EXPECT_EQ(dialogShownBy(openScan(spectrum(), 1000)), "TPropLpSpectralScanForm");
}

} // namespace
