// The sample set-up dialog on the shipped instrument configuration (every
// device present, the recording controller): records and sample holder,
// applying a sample's settings, the mode rules, OK, increments and locks.

#include "DeviceTestSupport.h"
#include "hardware/Devices.h"
#include "widgets/TFloSpEdit.h"
#include "acquisition/TLTSampleSetupDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

// The path goes up two levels from the test data directory to the data folder, so the tests read
// the shipped Vexa.reg itself and not a copy of it.
const std::string ShippedConfiguration = std::string(VEXA_TEST_DATA_DIR) + "/../../data/Vexa.reg";
const std::string SigRateKey = "\\Software\\Qorv\\Vexa\\6.10\\SigRate";

// Each test runs in the same order: registry values are stored first, then the devices are
// created, then the dialog is built on top of both. A value stored after the dialog exists is not
// what these tests check.
class SampleSetupTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the shipped values are imported on top of whatever it
        // leaves in the registry.
        DeviceTest::SetUp();
        Registry::instance().importRegFile(ShippedConfiguration);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends a test early. Tests that free the devices at the end of
        // each pass reach this call with none left, so FreeDevices has to accept a second call.
        FreeDevices();
        DeviceTest::TearDown();
    }
    void createDevices()
    {
        CreateDevices(0, 0);
        // Drops the calls recorded while the devices were being created, so a test sees only what
        // it causes itself.
        ctl.calls.clear();
    }
    // Stores a sample's record as a previous run left it.
    static void storeSample(int index, int mode, float exNm, float em1Nm, float em2Nm, int current = 0)
    {
        // Loads the record before changing it, so that Save writes the fields not set here back
        // with their stored values. The index counts from 0, while the registry keys count from 1:
        // index 0 is stored under Sample1.
        TFLSample s(TLTSampleSetupDlg::InstrumentKey, index);
        s.Load();
        s.Mode = mode;
        s.ExSettings->Wavelength = exNm;
        s.Em1Settings->Wavelength = em1Nm;
        s.Em2Settings->Wavelength = em2Nm;
        s.CurrentSample = current;
        s.Save();
    }
    static std::optional<int32_t> userInt(const std::string& key, const char* name)
    {
        // An absent value gives nullopt, which keeps "never stored" apart from a stored 0. The
        // cast brings back the sign of a negative number held as a DWORD.
        const auto v = Registry::instance().readValue(Hive::CurrentUser, key, name);
        return v ? std::optional<int32_t>(static_cast<int32_t>(v->dword)) : std::nullopt;
    }
};

TEST_F(SampleSetupTest, RecordsFollowTheSampleHolder)
{
    for (bool holder : {true, false}) {
        SCOPED_TRACE(holder);
        // Clears what the previous pass saved. Otherwise the Sample3 record from the pass with a
        // holder would still be there in the pass without one, and the last check would fail.
        Registry::instance().deleteKey(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10");
        setInt(hw("Sample\\Holder"), "Present", holder ? 1 : 0);
        storeSample(0, 0, 400, 500, 600, /*current*/ 2);
        createDevices();
        {
            // The inner scope destroys the dialog before the checks below: FLSample hands out the
            // dialog's own records while it lives and must give null afterwards.
            TLTSampleSetupDlg dlg;
            EXPECT_EQ(dlg.Sample(2) != nullptr, holder);
            EXPECT_EQ(dlg.CurrentSample(), holder ? 2 : 0);
            EXPECT_EQ(dlg.findChild<QGroupBox*>("rgSampleSetupSelect")->isEnabled(), holder);
            EXPECT_EQ(FLSample(0), dlg.Sample(0));
            dlg.reject();
        }
        EXPECT_EQ(FLSample(0), nullptr);
        const std::string instrument = TLTSampleSetupDlg::InstrumentKey;
        // The stored current sample was 2. Without a holder it has to be back at 0 in the registry
        // by now, although the dialog was closed with reject.
        EXPECT_EQ(userInt(instrument + "\\Sample1", "CurrentSample"), holder ? 2 : 0);
        EXPECT_EQ(userInt(instrument + "\\Sample3", "CurrentSample").has_value(), holder);
        FreeDevices();
    }
}

TEST_F(SampleSetupTest, ApplySampleMovesHolderAndTheMonochromatorsOfTheMode)
{
    // Modes are 0 for L1, 1 for L2 and 2 for T. Moves are expected in steps, so 400 nm / 0.05 nm
    // gives 8000, and holder positions count from 1, so sample 1 gives "SetDevice 14 2". A failing
    // move is still recorded, but nothing after it is: when emission 1 fails in mode T, device 3
    // never moves.
    struct Case {
        const char* what;
        int sample, mode;
        bool abort;
        int32_t failingDevice; // 14 holder, 1..3 monochromators
        std::vector<std::string> moves;
        int result;
        const char* warning;
    };
    // 400, 500 and 600 nm at 0.05 nm per step.
    const Case cases[] = {
        {"holder already there, L1", 0, 0, false, 0, {"SetDevice 1 8000", "SetDevice 2 10000"}, 0, nullptr},
        {"holder moves, T", 1, 2, false, 0,
         {"SetDevice 14 2", "SetDevice 1 8000", "SetDevice 2 10000", "SetDevice 3 12000"}, 0, nullptr},
        {"L2 skips emission 1", 0, 1, false, 0, {"SetDevice 1 8000", "SetDevice 3 12000"}, 0, nullptr},
        {"abort: only the holder moves", 1, 2, true, 0, {"SetDevice 14 2"}, 9, nullptr},
        {"emission 1 fails", 0, 2, false, 2, {"SetDevice 1 8000", "SetDevice 2 10000"}, 10,
         "Em1 Monochromator wavelength was not set by hardware"},
        {"holder fails", 2, 0, false, 14, {"SetDevice 14 3"}, 10, "Sample holder was not moved by hardware"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three records get the same mode and wavelengths, with sample 0 as the current one.
        // That is why the cases for sample 0 expect no holder move.
        for (int i = 0; i < 3; ++i)
            storeSample(i, c.mode, 400, 500, 600);
        createDevices();
        // Failures set for the previous case would otherwise carry over into this one.
        ctl.failDevice.clear();
        if (c.failingDevice)
            ctl.failDevice[c.failingDevice] = 5;
        // Emission 1 reads back 9000 steps, which is 9000 * 0.05 = 450.00 nm. This differs from
        // the requested 500 nm, so the edit check below can tell the two apart.
        ctl.readSteps[2] = 9000;
        display.beginMeasurement();
        // The abort is already pending when ApplySample starts, yet the holder move is still
        // expected; only the monochromators are skipped.
        if (c.abort)
            display.requestAbort();
        ui.clear();
        ui.setAutoAnswerMessages(true);
        TLTSampleSetupDlg dlg;
        EXPECT_EQ(dlg.ApplySample(c.sample), c.result);
        std::vector<std::string> moves;
        // Keeps only the moves and ignores other device calls such as reads. The comparison covers
        // their order as well.
        for (const std::string& call : ctl.deviceCalls())
            if (call.rfind("SetDevice", 0) == 0)
                moves.push_back(call);
        EXPECT_EQ(moves, c.moves);
        if (c.warning) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, c.warning);
            EXPECT_EQ(ui.messages()[0].caption, "Warning");
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        if (c.failingDevice == 2) { // the edit shows where the hardware stands
            EXPECT_EQ(dlg.WavelengthEdit(TLTSampleSetupDlg::Emission1)->text(), "450.00");
        }
        // The current sample changes as soon as the holder has moved, so an abort or a
        // monochromator failure later on does not take it back. Only a failed holder move leaves
        // it at 0.
        EXPECT_EQ(dlg.CurrentSample(), c.failingDevice == 14 ? 0 : c.sample);
        dlg.reject();
        FreeDevices();
    }
}

TEST_F(SampleSetupTest, ModeFollowsTheEmissionArmsWithDetectors)
{
    // A stored mode that needs an arm without a detector gives way to the mode of the other arm:
    // with arm 1 missing, both 0 and 2 are shown as 1.
    struct Case {
        bool arm1, arm2;
        int stored, shown;
        bool em1Tab, em2Tab;
    };
    const Case cases[] = {
        {true, true, 2, 2, true, true},   {true, true, 1, 1, false, true},
        {false, true, 0, 1, false, true}, {false, true, 2, 1, false, true},
        {true, false, 2, 0, true, false}, {true, false, 1, 0, true, false},
    };
    createDevices();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arm1 << c.arm2 << c.stored);
        // The devices are created once for all cases, so the detector flags and the stored mode
        // must be in place before each dialog is built.
        devices().Ports->Arm1HasDetector = c.arm1;
        devices().Ports->Arm2HasDetector = c.arm2;
        storeSample(0, c.stored, 400, 500, 600);
        TLTSampleSetupDlg dlg;
        const char* const names[3] = {"rbSampleSetupModeL1", "rbSampleSetupModeL2", "rbSampleSetupModeT"};
        EXPECT_TRUE(dlg.findChild<QRadioButton*>(names[c.shown])->isChecked());
        EXPECT_EQ(dlg.findChild<QRadioButton*>(names[0])->isEnabled(), c.arm1);
        EXPECT_EQ(dlg.findChild<QRadioButton*>(names[2])->isEnabled(), c.arm1 && c.arm2);
        auto* tabs = dlg.findChild<QTabWidget*>("pcSampleSetup");
        EXPECT_EQ(tabs->isTabVisible(2), c.em1Tab);
        EXPECT_EQ(tabs->isTabVisible(3), c.em2Tab);
        dlg.reject();
    }
}

TEST_F(SampleSetupTest, OkTakesCheckedWavelengthsAndIncrements)
{
    createDevices();
    TLTSampleSetupDlg dlg;
    dlg.show();
    QComboBox* incr = dlg.IncrementCombo(TLTSampleSetupDlg::Excitation);
    // The monochromator's step table in nm.
    const TMonoDevice& mono = *devices().Arms[0]->Mono;
    ASSERT_EQ(incr->count(), 7);
    for (int i = 0; i < 7; ++i) {
        char nm[32];
        // An entry is the step size in motor steps times the nm per step, shown with two decimals.
        std::snprintf(nm, sizeof nm, "%.2f", mono.StepSizes[size_t(i)] * double(mono.Resolution));
        EXPECT_EQ(incr->itemText(i), nm);
    }
    // The choice reaches both the edit and the record at once, without waiting for OK.
    incr->setCurrentIndex(4);
    TFloSpEdit* ex = dlg.WavelengthEdit(TLTSampleSetupDlg::Excitation);
    EXPECT_DOUBLE_EQ(ex->Increment(), mono.StepSizes[4] * double(mono.Resolution));
    EXPECT_EQ(dlg.Sample(0)->ExIncrement, 4);

    // Out of range: refused, the dialog stays open with the record unchanged.
    ex->setText("950");
    ui.setAutoAnswerMessages(true);
    dlg.btnSampleSetupOKClick();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith("Excitation wavelength (950.00) out of range"));
    EXPECT_FLOAT_EQ(dlg.Sample(0)->ExSettings->Wavelength, 350.0f); // as shipped

    // 512.33 / 0.05 = 10246.6 steps, which rounds to 10247, or 512.35 nm. Cutting off the fraction
    // would give 512.30.
    ex->setText("512.33"); // snapped to 0.05 nm
    dlg.btnSampleSetupOKClick();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // A fresh record loaded from the registry shows that OK stored the values and did not just
    // change the dialog's own record.
    TFLSample saved(TLTSampleSetupDlg::InstrumentKey, 0);
    saved.Load();
    EXPECT_FLOAT_EQ(saved.ExSettings->Wavelength, 512.35f);
    EXPECT_EQ(saved.ExIncrement, 4);
}

TEST_F(SampleSetupTest, ConfigureFixesTheSampleAndLocksControls)
{
    // The current sample is stored as 0 and 410 nm belongs to index 1, so the checks below pass
    // only if Configure selects that sample.
    storeSample(1, 0, 410, 510, 610);
    createDevices();
    TLTSampleSetupDlg dlg;
    dlg.Configure(true, true, 1, true);
    // A child of a hidden window never counts as visible in Qt, so without this the polariser
    // check below would pass whatever Configure did.
    dlg.show();
    EXPECT_EQ(dlg.CurrentSample(), 1);
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("rbSampleSetupSelect2")->isChecked());
    EXPECT_FALSE(dlg.findChild<QGroupBox*>("rgSampleSetupSelect")->isEnabled());
    EXPECT_EQ(dlg.WavelengthEdit(TLTSampleSetupDlg::Excitation)->text(), "410.00");
    EXPECT_FALSE(dlg.WavelengthEdit(TLTSampleSetupDlg::Excitation)->isEnabled());
    EXPECT_FALSE(dlg.IncrementCombo(TLTSampleSetupDlg::Emission1)->isEnabled());
    EXPECT_FALSE(dlg.PolariserValue(TLTSampleSetupDlg::Excitation)->isVisible());
    // Locked wavelengths: applying moves only the holder.
    EXPECT_EQ(dlg.ApplySample(1), 0);
    // The empty check has to come first, because back() on an empty vector is undefined.
    EXPECT_TRUE(ctl.deviceCalls().empty() || ctl.deviceCalls().back().rfind("SetDevice 14", 0) == 0);
    dlg.hide();

    // The same dialog is configured again, which shows that the locks and the hidden polariser
    // controls can be undone.
    dlg.Configure(false, false, 0, false);
    dlg.show();
    EXPECT_TRUE(dlg.WavelengthEdit(TLTSampleSetupDlg::Excitation)->isEnabled());
    EXPECT_TRUE(dlg.PolariserValue(TLTSampleSetupDlg::Excitation)->isVisible());
}

} // namespace
} // namespace vexa::test
