// The installed peak search on a real spectral window (the marks kept in
// the scan and drawn by its trace) and the parameters dialog: what it
// shows, what Apply writes under "PeakSearchOptions", and the search it
// repeats.
#include "PlotTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/TPeakSearchParamsDlg.h"
#include "core/TSpectralScan.h"
#include "platform/Registry.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "plots/TPlotData.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vexa;
using namespace vexa::test;

namespace {

class PeakSearchDialogTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        installPeakSearch(&search);
    }
    void TearDown() override
    {
        installAnalysisDialogFactory(nullptr);
        installPeakSearch(nullptr);
        PlotWindowFixture::TearDown();
    }

    // One Gaussian of height 1000 and sigma 5 points at point 50 of 101,
    // on a zero base; a second scan of two points.
    TPlot2dSpectralDlg* openGaussian()
    {
        auto c = std::make_unique<TMeasContainer>("Peaks", 1000, "Multiple Scans");
        auto g = std::make_unique<TExEmSpectralScan>("G", 200, "Emission Scan");
        g->SetRange(400, 500, 1);
        for (int i = 0; i < 101; ++i)
            g->Data().push_back(1000.0f * std::exp(-0.5f * std::pow((i - 50) / 5.0f, 2.0f)));
        g->UpdateYRange();
        c->AddScan(std::move(g));
        auto two = std::make_unique<TExEmSpectralScan>("P", 200, "Emission Scan");
        two->SetRange(400, 401, 1);
        two->Data() = std::vector<float>{1, 2};
        two->UpdateYRange();
        c->AddScan(std::move(two));
        c->UpdateXRange();
        return open<TPlot2dSpectralDlg>(std::move(c));
    }

    // 300 to 700 nm: peaks of 1000 and 700 counts (sigma 15 nm) at 450 and
    // 520 nm, a valley between them, on a base of 20 counts with a ripple
    // of a tenth of a count that gives sign changes all along the base.
    static float twoPeaks(int i)
    {
        const float x = 300.0f + float(i);
        auto band = [x](float at, float height) { return height * std::exp(-0.5f * std::pow((x - at) / 15.0f, 2.0f)); };
        return 20.0f + 0.1f * std::sin(2.1f * float(i)) + band(450, 1000) + band(520, 700);
    }
    TPlot2dSpectralDlg* openTwoPeaks()
    {
        auto c = std::make_unique<TMeasContainer>("Two peaks", 1000, "Multiple Scans");
        auto g = std::make_unique<TExEmSpectralScan>("S", 200, "Emission Scan");
        g->SetRange(300, 700, 1);
        for (int i = 0; i <= 400; ++i)
            g->Data().push_back(twoPeaks(i));
        g->UpdateYRange();
        c->AddScan(std::move(g));
        c->UpdateXRange();
        return open<TPlot2dSpectralDlg>(std::move(c));
    }

    static const TScan& scan(TPlot2DDlg& w, int i) { return static_cast<const TScan&>(w.container().GetScan(i)); }

    static int32_t dword(const char* key, const char* name)
    {
        const auto v = Registry::instance().readValue(Hive::CurrentUser, key, name);
        EXPECT_TRUE(v.has_value()) << name;
        return v ? static_cast<int32_t>(v->dword) : -1;
    }

    WindowPeakSearch search;
};

TEST_F(PeakSearchDialogTest, PeaksOnMarksTheTopOneElementLaterAndTheTraceDrawsThem)
{
    PeakSearchSettings::Defaults().Save();
    TPlot2dSpectralDlg* w = openGaussian();
    w->PopUpPeaksClick();
    ASSERT_TRUE(w->peaksFound());

    const std::vector<int32_t>& marks = scan(*w, 0).PeakMarks();
    ASSERT_EQ(marks.size(), 102u);
    std::vector<size_t> at;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i] != 0)
            at.push_back(i);
    EXPECT_EQ(at, (std::vector<size_t>{51}));
    EXPECT_EQ(marks[51], 1);
    EXPECT_EQ(scan(*w, 1).PeakMarks(), (std::vector<int32_t>{0, 0, 0}));

    EXPECT_EQ(w->GetTrace(0)->ShowPeakMarks, 1);
    EXPECT_EQ(w->GetTrace(0)->PeakMarks, marks);
    // Peaks off: the marks stay in the scan, the trace stops drawing them.
    w->PopUpPeaksClick();
    EXPECT_EQ(w->GetTrace(0)->ShowPeakMarks, 0);
    EXPECT_EQ(scan(*w, 0).PeakMarks().size(), 102u);
}

TEST_F(PeakSearchDialogTest, ApplyWritesTheSettingsAndSearchesTheWindowAgain)
{
    TPlot2dSpectralDlg* w = openGaussian();
    AnalysisDialogs dialogs;
    std::unique_ptr<QDialog> made = dialogs.CreateAnalysisDialog(AnalysisDialog::PeakSearchSetUp, *w, nullptr);
    auto* d = dynamic_cast<TPeakSearchParamsDlg*>(made.get());
    ASSERT_NE(d, nullptr);
    d->show();
    EXPECT_EQ(d->windowTitle(), "Peak  Parameters");
    auto* yLevel = d->findChild<QLineEdit*>("EditYLevel");
    auto* sensitivity = d->findChild<QLineEdit*>("EditSensitivity");
    auto* points = d->findChild<QComboBox*>("smoothpntsbox");
    ASSERT_TRUE(yLevel && sensitivity && points);
    // Nothing stored yet: every setting is 0.
    EXPECT_EQ(yLevel->text(), "0");
    EXPECT_EQ(sensitivity->text(), "0");
    EXPECT_EQ(points->currentText(), "3");
    EXPECT_FALSE(d->findChild<QCheckBox*>("ChkShowPeak")->isChecked());

    // "Set Default" shows the defaults and writes nothing.
    QTest::mouseClick(d->findChild<QPushButton*>("DefaultBtn"), Qt::LeftButton);
    EXPECT_EQ(yLevel->text(), "1");
    EXPECT_EQ(sensitivity->text(), "33");
    EXPECT_EQ(points->currentText(), "5");
    EXPECT_TRUE(d->findChild<QCheckBox*>("ChkShowPeak")->isChecked());
    EXPECT_FALSE(d->findChild<QCheckBox*>("ChkShowTrough")->isChecked());
    EXPECT_TRUE(d->findChild<QRadioButton*>("ShowXLabel")->isChecked());
    EXPECT_FALSE(Registry::instance().readValue(Hive::CurrentUser, kPeakParamsKey, "Sensi").has_value());

    // A level that is no whole number is refused naming the field, and
    // nothing is written.
    sensitivity->setText("20");
    points->setCurrentIndex(3);
    QTest::mouseClick(d->findChild<QCheckBox*>("ChkShowTrough"), Qt::LeftButton);
    for (const char* typed : {"level", "2.5"}) {
        yLevel->setText(typed);
        ui.clear();
        ui.answerMessage(MrOk);
        QTest::mouseClick(d->findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u) << typed;
        EXPECT_TRUE(ui.messages()[0].text.contains("Shoulder Y Level")) << ui.messages()[0].text.toStdString();
        EXPECT_EQ(yLevel->text(), typed);
        EXPECT_FALSE(Registry::instance().readValue(Hive::CurrentUser, kPeakParamsKey, "Sensi").has_value());
    }
    yLevel->setText("0");
    QTest::mouseClick(d->findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    struct Stored {
        const char* key;
        const char* name;
        int32_t value;
    } stored[] = {
        {kPeakParamsKey, "ShoulderYLevel", 0}, {kPeakParamsKey, "SmoothPoints", 3},
        {kPeakParamsKey, "Sensi", 20},         {kPeakParamsKey, "MinSlope", 20},
        {kPeakMarksKey, "ShowPeaks", 1},       {kPeakMarksKey, "ShowTroughes", 1},
        {kPeakMarksKey, "ShowYLabel", 0},      {kPeakMarksKey, "ShowXLabel", 1},
    };
    for (const Stored& s : stored)
        EXPECT_EQ(dword(s.key, s.name), s.value) << s.name;
    // The window searched with what was written: its peaks are on and marked.
    EXPECT_TRUE(w->peaksFound());
    EXPECT_TRUE(w->item("PopUpPeaks")->isChecked());
    EXPECT_EQ(scan(*w, 0).PeakMarks().size(), 102u);

    // A new dialog shows what is stored; OK writes and closes.
    TPeakSearchParamsDlg again(*w);
    again.show();
    EXPECT_EQ(again.findChild<QLineEdit*>("EditSensitivity")->text(), "20");
    EXPECT_EQ(again.findChild<QComboBox*>("smoothpntsbox")->currentText(), "9");
    again.findChild<QLineEdit*>("EditYLevel")->setText("7");
    QTest::mouseClick(again.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(dword(kPeakParamsKey, "ShoulderYLevel"), 7);
}

// The Display group decides what the window draws after Apply: the kinds
// the search filtered, labelled with the x or the y value; peaks that were
// not filtered (Peak off) are not drawn.
TEST_F(PeakSearchDialogTest, DisplayChoicesDecideTheMarksDrawn)
{
    TPlot2dSpectralDlg* w = openTwoPeaks();
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    auto label = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // The troughs the filter keeps (worked out apart from the program, by
    // the same rules on the same float data): those whose neighbouring
    // peaks differ by the Shoulder level or more. With Peak off the ripple's
    // peaks stay, so the feet of the bands (380 and 587 nm) and the valley
    // (486 nm) are kept; with Peak on only the two bands' peaks are left,
    // and the first trough of the base (302 nm) faces the first of them.
    struct Display {
        bool peak, trough, yLabel;
        std::vector<int> troughs;  // drawn, by point
    } const displays[] = {{true, false, false, {}},          {true, false, true, {}},
                          {false, false, false, {}},         {false, true, true, {80, 186, 287}},
                          {true, true, false, {2, 186, 287}}};
    for (const Display& show : displays) {
        SCOPED_TRACE(testing::Message() << "Peak " << show.peak << ", Trough " << show.trough << ", Y Axis "
                                        << show.yLabel);
        const QString opened = withModal([&] { w->item("PeakSetUpItem")->trigger(); }, [&](QDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>("DefaultBtn"), Qt::LeftButton);
            auto* level = d.findChild<QLineEdit*>("EditYLevel");
            level->selectAll();
            QTest::keyClicks(level, "100");
            auto tick = [&](const char* name, bool on) {
                auto* box = d.findChild<QAbstractButton*>(name);
                if (box->isChecked() != on)
                    QTest::mouseClick(box, Qt::LeftButton);
            };
            tick("ChkShowPeak", show.peak);
            tick("ChkShowTrough", show.trough);
            tick(show.yLabel ? "ShowYLabel" : "ShowXLabel", true);
            QTest::mouseClick(d.findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
        });
        ASSERT_EQ(opened, "TPeakSearchParamsDlg");
        ASSERT_TRUE(w->item("PopUpPeaks")->isChecked());

        std::vector<int> peaks, troughs;
        for (const ShownPeakMark& m : w->engine().PeakMarksShown(*w->GetTrace(0))) {
            (m.kind == 1 ? peaks : troughs).push_back(m.point);
            EXPECT_EQ(m.text, label(show.yLabel ? double(twoPeaks(m.point)) : 300.0 + m.point)) << m.point;
        }
        // With Peak on, the two peaks and nothing along the base.
        EXPECT_EQ(peaks, show.peak ? (std::vector<int>{150, 220}) : std::vector<int>());
        EXPECT_EQ(troughs, show.troughs);
        // Peak off leaves every peak of the ripple in the marks, undrawn.
        const std::vector<int32_t>& marks = scan(*w, 0).PeakMarks();
        EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), show.peak ? 2 : 66);
    }
}

} // namespace
