// The one-operand transform dialogs on real plot windows: what each shows
// for its container, what OK, Apply and Enter deliver (new window or the
// source window), the entries that give no run, the crop edits in the
// lifetime window's time unit, and the menu items that open them.
#include "PlotTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/OneOperandDialogs.h"
#include "analysis/TDataSubtractDlg.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/Registry.h"
#include "plots/Plot3DView.h"
#include "plots/PlotActions.h"
#include "plots/PlotViewFactory.h"
#include "plots/TPlot2DContourObject.h"
#include "plots/TPlot3DOptions.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vexa;
using namespace vexa::test;

namespace {

// Copies the points out for comparison with a plain vector. The cast is unchecked, so the
// measurement must really be a TScan.
std::vector<float> values(const TMeasurement& m)
{
    return static_cast<const TScan&>(m).Data().toVector();
}

// Fixture for the tests below: it builds small spectra with easily worked values, opens them in
// real windows, and reaches the dialogs' widgets by object name, as a user would reach them by
// sight.
class OneOperandDialogTest : public PlotWindowFixture {
protected:
    // The option is switched off after the base set-up, so result names carry no container name
    // unless a test turns it on.
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        setAppendFileNames(false);
    }
    void TearDown() override
    {
        // The factory a test installs is a local of its body, already destroyed by now, so the
        // pointer to it is dropped before the base class tears down the windows.
        installAnalysisDialogFactory(nullptr);
        PlotWindowFixture::TearDown();
    }

    // Sets the stored option that puts the source container's name into the result names: on, a
    // scaled scan is called "a(Spectra)x2.5", off, "ax2.5".
    static void setAppendFileNames(bool on)
    {
        Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                        "ApplyFilenames", on ? 1 : 0);
    }

    // The range runs from start to the last point inclusive, so four values from 400 in steps of 1
    // end at 403. The data must not be empty, because size() - 1 is unsigned.
    static std::unique_ptr<TExEmSpectralScan> spectrum(const std::string& name, std::vector<float> data,
                                                       float start = 400, float step = 1)
    {
        auto s = std::make_unique<TExEmSpectralScan>(name, 200, "Emission Scan");
        // The range needs data.size(), so it is set before the vector is moved into the scan; the
        // y range follows once the points are there.
        s->SetRange(start, start + step * static_cast<float>(data.size() - 1), step);
        s->Data() = std::move(data);
        s->UpdateYRange();
        return s;
    }

    // A spectral window of the given spectra.
    TPlot2dSpectralDlg* openSpectra(const std::string& name,
                                    std::vector<std::unique_ptr<TExEmSpectralScan>> scans)
    {
        auto c = std::make_unique<TMeasContainer>(name, 1000, "Multiple Scans");
        for (auto& s : scans)
            c->AddScan(std::move(s));
        // The x range is refreshed after the last scan is in, so that it can cover them all.
        c->UpdateXRange();
        return open<TPlot2dSpectralDlg>(std::move(c));
    }

    // The second spectrum is ten times the first, so a result taken from the wrong scan shows at
    // once in its values.
    TPlot2dSpectralDlg* openTwoSpectra()
    {
        std::vector<std::unique_ptr<TExEmSpectralScan>> v;
        v.push_back(spectrum("a", {1, 2, 3, 4}));
        v.push_back(spectrum("b", {10, 20, 30, 40}));
        return openSpectra("Spectra", std::move(v));
    }

    // The container of the window opened last (the one a run made).
    static const TMeasContainer& newest()
    {
        // Relies on openWindows() listing windows in the order they were opened. The reference is
        // good only while that window stays open.
        return TPlot2DDlg::openWindows().back()->container();
    }
    static size_t windowCount() { return TPlot2DDlg::openWindows().size(); }

    // Finds a widget by its object name, an entry field unless another type is given. A missing
    // one is recorded with its name, but the test goes on with a null pointer, because a fatal
    // assertion cannot be used in a function that returns a value.
    template <class W = QLineEdit>
    static W* child(QDialog& d, const char* name)
    {
        auto* w = d.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sends mouse events to the button rather than calling its slot, so the connection from the
    // button to the dialog is exercised too.
    static void click(QDialog& d, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(d, button), Qt::LeftButton);
    }
};

TEST_F(OneOperandDialogTest, FactoryMakesEachDialogWithItsCaptionAndSourceLabel)
{
    TPlot2dSpectralDlg* w = openTwoSpectra();
    AnalysisDialogs dialogs;
    struct Case {
        AnalysisDialog dialog;
        const char* className;
        const char* caption;
        const char* labelName;
        const char* label;
    } cases[] = {
        {AnalysisDialog::Scale, "TDataScaleDlg", "Scale Data", "LabelMeas", "Scale 'Spectra'"},
        {AnalysisDialog::SubtractBaseline, "TDataSubBaseLineDlg", "Subtract Base Line", "LabelFromMeas",
         "From 'Spectra'"},
        {AnalysisDialog::CropRange, "TDataCropRangeDlg", "Crop Data Range", "LabelFromMeas",
         "Crop the Range of 'Spectra'"},
        {AnalysisDialog::Reverse, "TFormDataReverse", "Reverse Data", "LabelMeas",
         "Reverse 'Spectra' Data on X Axis"},
        {AnalysisDialog::Smooth, "TDataSmoothDlg", "Smooth Data (Binomial)", "LabelMeas", "Smooth 'Spectra'"},
        {AnalysisDialog::Differentiate, "TDataDifferentiateDlg", "Differentiate Data", "LabelMeas",
         "Differentiate 'Spectra'"},
        {AnalysisDialog::Integrate, "TDataIntegrateDlg", "Integrate Data", "LabelMeas", "Integrate 'Spectra'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const std::unique_ptr<QDialog> d = dialogs.CreateAnalysisDialog(c.dialog, *w, nullptr);
        ASSERT_NE(d, nullptr);
        // The class name comes from Qt's meta-object. A dialog without its own Q_OBJECT would
        // report its base class here and fail.
        EXPECT_STREQ(d->metaObject()->className(), c.className);
        d->show();
        EXPECT_EQ(d->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(child<QLabel>(*d, c.labelName)->text(), QString::fromLatin1(c.label));
        // Enter runs Apply.
        EXPECT_TRUE(child<QPushButton>(*d, "ButtonApply")->isDefault());
    }

    // Installed, they are what the window's menu items show, modally.
    installAnalysisDialogFactory(&dialogs);
    // Goes through the menu item, which proves that the window asks the installed factory and not
    // just that the factory can make the dialog.
    EXPECT_EQ(withModal([&] { w->item("SmoothItem")->trigger(); }), "TDataSmoothDlg");
}

TEST_F(OneOperandDialogTest, ScaleIntoANewWindowNamesScansAndContainer)
{
    // Runs once with the container name left out and once with it included; the values must be the
    // same both times and only the scan names differ.
    for (bool appendNames : {false, true}) {
        SCOPED_TRACE(appendNames);
        setAppendFileNames(appendNames);
        TPlot2dSpectralDlg* w = openTwoSpectra();
        // Counted after the source window is open, so the single extra window expected below can
        // only come from Apply.
        const size_t before = windowCount();
        TDataScaleDlg d(*w);
        d.show();
        child(d, "EditFactor")->setText("2.5");
        click(d, "ButtonApply");
        ASSERT_EQ(windowCount(), before + 1);
        EXPECT_TRUE(d.isVisible()); // Apply keeps the dialog open
        const TMeasContainer& made = newest();
        EXPECT_EQ(made.GetDescription(), "Spectra Scaled");
        ASSERT_EQ(made.ScanCount(), 2);
        EXPECT_EQ(values(made.GetScan(0)), (std::vector<float>{2.5f, 5, 7.5f, 10}));
        EXPECT_EQ(values(made.GetScan(1)), (std::vector<float>{25, 50, 75, 100}));
        EXPECT_EQ(made.GetScan(0).GetDescription(), appendNames ? "a(Spectra)x2.5" : "ax2.5");
        // The source is untouched.
        EXPECT_EQ(values(w->container().GetScan(0)), (std::vector<float>{1, 2, 3, 4}));
        // Closes the source and the result, so the next pass does not start with windows left over
        // from this one.
        closeAll();
    }
}

TEST_F(OneOperandDialogTest, AddToExistingWindowAppendsToTheSourceAndOkCloses)
{
    TPlot2dSpectralDlg* w = openTwoSpectra();
    TDataSubBaseLineDlg d(*w);
    d.show();
    // Index 0 is "Add to existing window". The click handler is called by hand after the index is
    // set, so the dialog acts on the choice.
    d.SetResultItemIndex(0);
    d.rgResultClick();
    // Subtracting -20 adds 20: the first point goes from 1 to 21, and the name reads "a+20"
    // instead of showing two signs.
    child(d, "EditYValue")->setText("-20");
    click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(windowCount(), 1u);
    const TMeasContainer& c = w->container();
    // The two sources keep places 0 and 1 and the results follow in the same order at 2 and 3.
    ASSERT_EQ(c.ScanCount(), 4);
    EXPECT_EQ(c.GetScan(2).GetDescription(), "a+20");
    EXPECT_EQ(values(c.GetScan(2)), (std::vector<float>{21, 22, 23, 24}));
    EXPECT_EQ(values(c.GetScan(3)), (std::vector<float>{30, 40, 50, 60}));
    // Adding scans changes the container, so it must count as unsaved again.
    EXPECT_FALSE(c.Saved);
}

// Scale's "Add to existing window" reloads the traces of the window it was
// opened from: every view shown there draws the new traces, none keeps the
// freed ones (the sanitisers catch a read of them).
TEST_F(OneOperandDialogTest, EveryViewDrawsTheTracesOfAReload)
{
    PlotViewFactory views;
    installWindowViewFactory(&views);
    // The 3-D options are stored as the raw bytes of the record. Writing the defaults first gives
    // the 3-D view known settings to start from.
    TPlot3DRecord defaults{};
    TPlot3DOptions::FillDefaults(defaults);
    Registry::instance().writeBinary(Hive::CurrentUser, k3DOptionsKey, k3DOptionsValue,
                                     std::string(reinterpret_cast<const char*>(&defaults), sizeof defaults));
    const int scans = 6, points = 120;
    float peak = 0;
    std::vector<std::unique_ptr<TExEmSpectralScan>> v;
    // Each spectrum has its top at point 20 + 12 k, from 20 to 80, at 100 + 1000 = 1100 counts, so
    // the traces differ in position but not in height.
    for (int k = 0; k < scans; ++k) {
        std::vector<float> counts(points);
        for (int i = 0; i < points; ++i)
            counts[size_t(i)] = 100 + 1000 * float(std::exp(-std::pow((i - 20 - 12 * k) / 8.0, 2)));
        // Read before the counts are moved into the spectrum on the next line.
        peak = std::max(peak, *std::max_element(counts.begin(), counts.end()));
        v.push_back(spectrum("s" + std::to_string(k), std::move(counts)));
    }
    struct Case {
        const char* name;
        void (TPlot2DDlg::*show)();
    } cases[] = {{"contour", &TPlot2DDlg::AsContourPlot1Click},
                 {"3-D", &TPlot2DDlg::As3DPlot1Click},
                 {"text", &TPlot2DDlg::AsText1Click}};
    TPlot2dSpectralDlg* w = openSpectra("Spectra", std::move(v));
    w->resize(640, 480);
    int expected = scans;
    // Data > Scale... by 2, "Add to existing window", OK.
    const auto scaleIntoTheWindow = [&] {
        TDataScaleDlg d(*w);
        d.show();
        d.SetResultItemIndex(0);
        d.rgResultClick();
        child(d, "EditFactor")->setText("2");
        click(d, "OKBtn");
        // Each run adds a scaled copy of every scan already there, so the number of traces
        // doubles: 6, then 12, 24, 48 and 96 through the cases.
        expected *= 2;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text view of several scans asks for one: the first.
        QTimer::singleShot(0, [] {
            // Runs inside the modal form's own event loop, which is why it is queued before the
            // view is asked for. With no modal form up, as for the other views, it does nothing.
            if (QWidget* form = QApplication::activeModalWidget()) {
                form->findChild<QListWidget*>(QStringLiteral("ListMeas"))->item(0)->setSelected(true);
                form->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            }
        });
        (w->*c.show)();
        ASSERT_NE(w->view(), nullptr);
        (void)w->grab();
        // The view has painted once before this reload and paints again after it, so a pointer
        // kept from the first paint would be read in the second.
        scaleIntoTheWindow();
        ASSERT_EQ(w->TraceCount(), expected);
        (void)w->grab();
        if (auto* contour = dynamic_cast<TPlot2DContourObject*>(w->view())) {
            // A row per trace, up to the doubled peak of the added ones.
            EXPECT_EQ(contour->model().Ny(), expected);
            // The highest peak doubles with every run just as the trace count does, so the growth
            // in traces is also the growth in height: 12 / 6 = 2 gives 2200.
            EXPECT_NEAR(contour->model().GridZMax(), peak * float(expected / scans), 1e-3);
        } else if (auto* surface = dynamic_cast<Plot3DView*>(w->view())) {
            const auto rowsAreTheTraces = [&] {
                // Compares addresses, not values: a row left pointing at an old trace could still
                // hold the right numbers.
                const std::vector<const TPlotData*>& rows = surface->sceneData().rows;
                ASSERT_EQ(int(rows.size()), expected);
                for (int i = 0; i < expected; ++i)
                    EXPECT_EQ(rows[size_t(i)], w->GetTrace(i));
                EXPECT_EQ(surface->sceneData().yMax, float(w->engine().dataYMax()));
            };
            rowsAreTheTraces();
            // Printing after the next reload renders the new rows too.
            scaleIntoTheWindow();
            QTemporaryDir dir;
            // The answer is queued before printing starts, because the question comes up in the
            // middle of the print call.
            ui.answerMessage(MrOk);  // the colour-mode question
            EXPECT_EQ(printViewToPdf(*w, dir.filePath(QStringLiteral("surface.pdf"))), 1);
            rowsAreTheTraces();
        } else {
            // The text view still lists its scan, which the reload kept.
            ASSERT_NE(w->textViewScan(), nullptr);
            EXPECT_EQ(w->textViewScan(), &w->container().GetScan(0));
            EXPECT_FALSE(w->stringGrid()->item(1, 1)->text().isEmpty());
        }
    }
    // The window goes back to its 2-D plot, and the factory, a local of this test, is uninstalled
    // before it goes out of scope.
    w->As2DPlot1Click();
    installWindowViewFactory(nullptr);
}

// A number the dialog cannot run on is refused with a box that names the
// field, the dialog stays open with the typing to mend and nothing runs;
// Cancel then leaves.
TEST_F(OneOperandDialogTest, EntriesThatAreZeroOrNotNumbersAreRefusedNamingTheField)
{
    TPlot2dSpectralDlg* w = openTwoSpectra();
    enum Kind { Scale, BaseLine, Normalise, Crop };
    struct Case {
        Kind kind;
        // The texts cover zero, words, an empty field, "nan", and "1e400", which is beyond the
        // largest double of about 1.8e308.
        const char* text;
    } cases[] = {{Scale, "0"},     {Scale, "abc"},     {Scale, ""},        {Scale, "nan"},  {BaseLine, "0"},
                 {BaseLine, "nan"}, {BaseLine, "1e400"}, {Normalise, "0"}, {Normalise, "x"}, {Crop, "one"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " '" + c.text + "'");
        // Held by the common base class, so all four dialogs go through the same checks below; the
        // switch supplies only what differs, the field and the label its message must name.
        std::unique_ptr<TDataTransformDlg> d;
        const char* edit = nullptr;
        QString label;
        switch (c.kind) {
        case Scale:
            d = std::make_unique<TDataScaleDlg>(*w);
            edit = "EditFactor";
            label = "by a factor of";
            break;
        case BaseLine:
            d = std::make_unique<TDataSubBaseLineDlg>(*w);
            edit = "EditYValue";
            label = "Subtract Line: Y =";
            break;
        case Normalise:
            d = std::make_unique<TDataNormaliseDlg>(*w);
            edit = "EditNormValue";
            label = "Peak Value";
            break;
        case Crop:
            d = std::make_unique<TDataCropRangeDlg>(*w);
            edit = "EditStart";
            label = "To";
            break;
        }
        d->show();
        child(*d, edit)->setText(QString::fromLatin1(c.text));
        // Messages of the previous case are dropped first, so the count of one belongs to this
        // click. The answer must be waiting before the click, which raises the box.
        ui.clear();
        ui.answerMessage(MrOk);
        click(*d, "OKBtn");
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].text.contains(label)) << ui.messages()[0].text.toStdString();
        if (std::string(c.text) != "0") // a zero is a number the field took and shows
            EXPECT_EQ(child(*d, edit)->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(windowCount(), 1u);
        EXPECT_EQ(w->container().ScanCount(), 2);
        // Cleared again so that the last check sees only what Cancel itself raises: leaving with a
        // bad entry must bring no box.
        ui.clear();
        click(*d, "CancelBtn");
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(ui.messages().empty());
    }
}

TEST_F(OneOperandDialogTest, CropInALifetimeWindowTakesTheEditsInTheWindowsTimeUnit)
{
    auto c = std::make_unique<TMeasContainer>("Decays", 1500, "Multiple Scans");
    // 0 to 10000 in steps of 100 makes 10000 / 100 + 1 = 101 points, the length given here.
    std::vector<float> counts(101, 7);
    auto decay = std::make_unique<TTimeScan>("decay", 5000, "Time Scan");
    decay->SetRange(0, 10000, 100); // ns
    decay->Data() = counts;
    decay->UpdateYRange();
    c->AddScan(std::move(decay));
    c->UpdateXRange();
    auto* w = open<TPlot2dLifetimeDlg>(std::move(c));
    ASSERT_NE(w, nullptr);

    TDataCropRangeDlg d(*w);
    d.show();
    // The whole range, 0 to 10000 ns, is shown in microseconds.
    EXPECT_EQ(child(d, "EditStart")->text(), QString::number(w->visibleXMin() / 1000, 'f', 2));
    EXPECT_EQ(child(d, "EditStop")->text(), "10.00");
    EXPECT_EQ(child<QLabel>(d, "LabelUnits")->text(), QString::fromUtf8("\u00B5s"));

    // Typed in microseconds, 1.00 and 5.00 must reach the scan as 1000 and 5000 ns.
    child(d, "EditStart")->setText("1.00");
    child(d, "EditStop")->setText("5.00");
    click(d, "ButtonApply");
    ASSERT_EQ(windowCount(), 2u);
    const auto& cropped = static_cast<const TScan&>(newest().GetScan(0));
    EXPECT_FLOAT_EQ(cropped.GetXMin(), 1000);
    EXPECT_FLOAT_EQ(cropped.GetXMax(), 5000);
    // Both ends are kept: (5000 - 1000) / 100 + 1 = 41 points.
    EXPECT_EQ(values(cropped).size(), 41u);
    EXPECT_EQ(newest().GetDescription(), "Decays Cropped");

    // A range with no data refuses the scan, and a word gives no run.
    ui.answerMessage(MrOk);
    // 20 to 30 microseconds is 20000 to 30000 ns, wholly beyond the last point at 10000 ns.
    child(d, "EditStart")->setText("20");
    child(d, "EditStop")->setText("30");
    click(d, "ButtonApply");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Data Compatibility Error");
    ui.answerMessage(MrOk);
    child(d, "EditStart")->setText("one");
    click(d, "ButtonApply");
    // The messages are not cleared between the two refusals, so the second is found at index 1.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_TRUE(ui.messages()[1].text.contains("To")) << ui.messages()[1].text.toStdString();
    // Still only the source and the first crop: neither refused run opened a window.
    EXPECT_EQ(windowCount(), 2u);
}

TEST_F(OneOperandDialogTest, SmoothPointsIntegrateAndReverseDeliverTheirWorkedValues)
{
    std::vector<std::unique_ptr<TExEmSpectralScan>> v;
    // A single pulse shows the smoothing weights directly, each multiplied by 4.
    v.push_back(spectrum("pulse", {0, 0, 0, 0, 4, 0, 0, 0, 0}));
    TPlot2dSpectralDlg* w = openSpectra("One", std::move(v));

    TDataSmoothDlg smooth(*w);
    smooth.show();
    EXPECT_EQ(child<QComboBox>(smooth, "ComboBoxPoints")->currentText(), "3");
    click(smooth, "ButtonApply");
    // One pass weighs 1 2 1 over 4, so the 4 spreads into 1, 2, 1.
    EXPECT_EQ(values(newest().GetScan(0)), (std::vector<float>{0, 0, 0, 1, 2, 1, 0, 0, 0}));
    // "5" points: two passes, the binomial weights 1 4 6 4 1 / 16.
    child<QComboBox>(smooth, "ComboBoxPoints")->setCurrentIndex(1);
    // The second run still starts from the source pulse and not from the smoothed result: 4 * 6 /
    // 16 = 1.5 in the middle, with 1 and 0.25 on either side.
    click(smooth, "ButtonApply");
    EXPECT_EQ(values(newest().GetScan(0)), (std::vector<float>{0, 0, 0.25f, 1, 1.5f, 1, 0.25f, 0, 0}));
    EXPECT_EQ(newest().GetScan(0).GetDescription(), "pulse Smoothed");
    EXPECT_EQ(newest().GetDescription(), "One Smoothed");

    TDataIntegrateDlg integrate(*w);
    integrate.show();
    click(integrate, "ButtonApply");
    // Each point holds the sum of the points before it, at a step of 1, so the pulse at index 4
    // counts only from index 5 on.
    EXPECT_EQ(values(newest().GetScan(0)), (std::vector<float>{0, 0, 0, 0, 0, 4, 4, 4, 4}));

    std::vector<std::unique_ptr<TExEmSpectralScan>> r;
    // The pulse is symmetric and would look the same reversed, so a ramp is used instead.
    r.push_back(spectrum("ramp", {1, 2, 3}));
    TPlot2dSpectralDlg* rw = openSpectra("Ramp", std::move(r));
    TFormDataReverse reverse(*rw);
    reverse.show();
    click(reverse, "ButtonApply");
    const auto& reversed = static_cast<const TScan&>(newest().GetScan(0));
    EXPECT_EQ(values(reversed), (std::vector<float>{3, 2, 1}));
    // Only the values change places; the axis still starts at 400.
    EXPECT_FLOAT_EQ(reversed.GetXMin(), 400);
    EXPECT_EQ(reversed.GetDescription(), "ramp reversed");
}

TEST_F(OneOperandDialogTest, DifferentiateFollowsItsSmoothingBoxAndChosenOrder)
{
    std::vector<std::unique_ptr<TExEmSpectralScan>> v;
    // Five points in steps of 0.5 run from 400 to 402. The step differs from 1 so that a missing
    // division by it would show.
    v.push_back(spectrum("squares", {0, 1, 4, 9, 16}, 400, 0.5f));
    TPlot2dSpectralDlg* w = openSpectra("Sq", std::move(v));
    TDataDifferentiateDlg d(*w);
    d.show();
    auto* box = child<QCheckBox>(d, "CheckBoxSmoothFirst");
    auto* order = child<QComboBox>(d, "ComboBoxOrder");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(order->currentText(), "1st");
    EXPECT_EQ(order->count(), 9);

    // Smoothing is on by default. Switching it off must also disable the choice of points and its
    // label, and makes the first results below plain differences.
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(child<QComboBox>(d, "ComboBoxPoints")->isEnabled());
    EXPECT_FALSE(child<QLabel>(d, "LabelNumPoints")->isEnabled());

    struct Case {
        const char* order;
        std::vector<float> expected;
    } cases[] = {
        // Differences over a step of 0.5; the last point becomes 0.
        {"1st", {2, 6, 10, 14, 0}},
        {"2nd", {8, 8, 8, -28, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        order->setCurrentText(QString::fromLatin1(c.order));
        click(d, "ButtonApply");
        const auto& made = static_cast<const TScan&>(newest().GetScan(0));
        // First order: (1 - 0) / 0.5 = 2, then 6, 10, 14, and 0 at the end. Second order
        // differentiates that list again, so its fourth value is (0 - 14) / 0.5 = -28, caused by
        // the 0 that the first pass left last.
        EXPECT_EQ(values(made), c.expected);
        // The result keeps the full range, because the last point is set to 0 and not dropped.
        EXPECT_FLOAT_EQ(made.GetXMax(), 402);
        EXPECT_EQ(made.GetDescription(), "squares Differentiated");
    }
    // Typed, and none of the list's: refused naming the field; nothing runs,
    // and OK leaves the dialog open.
    const size_t windows = windowCount();
    // Both buttons are tried, since OK would normally close the dialog and must not do so after a
    // refusal.
    for (const char* button : {"ButtonApply", "OKBtn"}) {
        SCOPED_TRACE(button);
        order->setCurrentText(QStringLiteral("first"));
        ui.clear();
        ui.answerMessage(MrOk);
        click(d, button);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].text.startsWith("Order: 'first'")) << ui.messages()[0].text.toStdString();
        EXPECT_EQ(windowCount(), windows);
        EXPECT_TRUE(d.isVisible());
    }
    // Choosing a listed order replaces the refused text, so the next run can go ahead.
    order->setCurrentIndex(0);

    // Smoothing first, one pass of "3" on 0 1 4 9 16: 0.25 1.5 4.5 9.5 14.25.
    box->click();
    EXPECT_TRUE(child<QComboBox>(d, "ComboBoxPoints")->isEnabled());
    order->setCurrentIndex(0);
    click(d, "ButtonApply");
    // The smoothed ends count themselves in place of the missing neighbour: (9 + 2 * 16 + 16) / 4
    // = 14.25. The differences over 0.5 follow, such as (1.5 - 0.25) / 0.5 = 2.5 and (14.25 - 9.5)
    // / 0.5 = 9.5.
    EXPECT_EQ(values(newest().GetScan(0)), (std::vector<float>{2.5f, 6, 10, 9.5f, 0}));
}

} // namespace
