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

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>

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

    yLevel->setText("level");
    sensitivity->setText("20");
    points->setCurrentIndex(3);
    QTest::mouseClick(d->findChild<QCheckBox*>("ChkShowTrough"), Qt::LeftButton);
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

} // namespace
