// The anisotropy dialogs on real plot windows: the lifetime dialog on a
// plain container of polarised decays (gathered on the fly) and on one
// without a pair, the excitation dialog's stored G value, the emission
// dialog's G-factor spectrum from the operand list. r = (G VV - VH) /
// (G VV + 2 VH) is worked out by hand for flat curves.
#include "DialogTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/AnisotropyDialogs.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

class AnisotropyDialogTest : public ProcessingDialogFixture {
protected:
    void SetUp() override
    {
        ProcessingDialogFixture::SetUp();
        // The G-factor calculation tells about a missing HH or HV decay.
        ui.setAutoAnswerMessages(true);
    }
    // A flat decay of four channels with the polarisers in at the angles.
    static std::unique_ptr<TTimeScan> decay(const std::string& name, float exAngle, float emAngle, float value)
    {
        auto d = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
        d->SetRange(0, 3, 1);
        d->Data() = std::vector<float>(4, value);
        d->UpdateYRange();
        TWaveArmSettings ex, em;
        ex.PolIn = em.PolIn = 1;
        ex.PolAngle = exAngle;
        em.PolAngle = emAngle;
        d->SetExArmSettings(ex);
        d->SetEmArmSettings(em);
        return d;
    }
    static std::unique_ptr<TExEmSpectralScan> spectrum(const std::string& name, const std::string& type,
                                                       float value)
    {
        auto s = std::make_unique<TExEmSpectralScan>(name, 200, type);
        s->SetRange(400, 403, 1);
        s->Data() = std::vector<float>(4, value);
        s->UpdateYRange();
        return s;
    }

    static void addToExisting(TDataTransformDlg& d)
    {
        d.SetResultItemIndex(0);
        d.rgResultClick();
    }

};

TEST_F(AnisotropyDialogTest, PlainContainerOfVvAndVhDecaysGivesTheResultInItsOwnWindow)
{
    auto plain = std::make_unique<TMeasContainer>("Pol", 1500, "Multiple Scans");
    plain->AddScan(decay("v", 0, 0, 3));
    plain->AddScan(decay("h", 0, 90, 1));
    plain->UpdateXRange();
    auto* w = open<TPlot2dLifetimeDlg>(std::move(plain));
    // With pictures asked for, the decays as a file to open in the program too.
    if (const char* dir = std::getenv("VEXA_PLOT_PNG_DIR"))
        w->container().SaveAs(std::string(dir) + "/polarised-decays.fl");

    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    EXPECT_EQ(withModal([&] { w->item("AnisotropyItem")->trigger(); }), "TDataLTAnisotropyDlg");

    TDataLTAnisotropyDlg d(*w);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Lifetime Anisotropy");
    EXPECT_TRUE(d.OnTheFly);
    EXPECT_EQ(text(d, "LabelMeasVV"), "'v - VV'");
    EXPECT_EQ(text(d, "LabelMeasVH"), "'h - VH'");
    // No HH or HV decay: the gathered container's own G.
    EXPECT_EQ(child<QLineEdit>(d, "EditGFactor")->text(), "1.0000");
    savePictureOf(d, "lifetime_anisotropy_dialog.png");

    // G = 2: (6 - 1) / (6 + 2) at every channel, added to the plain window.
    child<QLineEdit>(d, "EditGFactor")->setText("2");
    addToExisting(d);
    click(d, "ButtonApply");
    EXPECT_EQ(windowCount(), 1u);
    const TMeasContainer& c = w->container();
    ASSERT_EQ(c.ScanCount(), 3);
    EXPECT_EQ(c.GetScan(2).GetDescription(), "Aniso");
    EXPECT_EQ(values(c.GetScan(2)), std::vector<float>(4, 0.625f));
    EXPECT_FALSE(c.Saved);
    // The window's decays themselves are untouched.
    EXPECT_EQ(c.GetScan(0).GetDescription(), "v");

    // A new window from the gathered decays keeps its own type name.
    d.SetResultItemIndex(1);
    d.rgResultClick();
    child<QLineEdit>(d, "EditGFactor")->setText("1");
    click(d, "OKBtn");
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(newest().GetDescription(), "Aniso");
    EXPECT_EQ(newest().GetTypeName(), "Time Scan");
    EXPECT_EQ(values(newest().GetScan(0)), std::vector<float>(4, 0.4f)); // (3 - 1) / (3 + 2)
}

TEST_F(AnisotropyDialogTest, AnisotropyContainerOffersItsGFactorAndNamesTheNewWindow)
{
    auto set = std::make_unique<TAnisoTimeContainer>("Set", 1510, "Anisotropy Time Scans");
    const struct {
        const char* type;
        float value;
    } decays[] = {{"VV Time Scan", 4}, {"VH Time Scan", 1}, {"HV Time Scan", 4}, {"HH Time Scan", 2}};
    for (const auto& d : decays) {
        auto scan = decay(d.type, 0, 0, d.value);
        scan->SetTypeName(d.type);
        set->AddScan(std::move(scan));
    }
    set->UpdateXRange();
    auto* w = open<TPlot2dLifetimeDlg>(std::move(set));
    {
        TDataLTAnisotropyDlg d(*w);
        d.show();
        EXPECT_FALSE(d.OnTheFly);
        // G = sum HH / sum HV = 8 / 16.
        EXPECT_EQ(child<QLineEdit>(d, "EditGFactor")->text(), "0.5000");
        click(d, "OKBtn");
    }
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(newest().GetDescription(), "Aniso");
    EXPECT_EQ(newest().GetTypeName(), "Anisotropy Time Scan");
    EXPECT_EQ(values(newest().GetScan(0)), std::vector<float>(4, 0.25f)); // (2 - 1) / (2 + 2)

    // An earlier result's G is offered before the decays' own.
    auto earlier = std::make_unique<TTimeAnisoScan>("Aniso", 5000, "Anisotropy Time Scan");
    earlier->SetRange(0, 3, 1);
    earlier->Data() = std::vector<float>(4, 0);
    earlier->SetGFactor(1.5f);
    w->container().AddScan(std::move(earlier));
    TDataLTAnisotropyDlg d(*w);
    d.show();
    EXPECT_EQ(child<QLineEdit>(d, "EditGFactor")->text(), "1.5000");
}

TEST_F(AnisotropyDialogTest, ContainerWithoutAPolarisedPairIsUnsuitable)
{
    auto plain = std::make_unique<TMeasContainer>("One", 1500, "Multiple Scans");
    plain->AddScan(decay("v", 0, 0, 3));
    plain->AddScan(decay("unpolarised", 45, 45, 3));
    plain->UpdateXRange();
    auto* w = open<TPlot2dLifetimeDlg>(std::move(plain));
    TDataLTAnisotropyDlg d(*w);
    d.show();
    EXPECT_EQ(text(d, "Label2"), "*** Unsuitable data container ***");
    EXPECT_EQ(text(d, "LabelMeasVV"), "");
    EXPECT_FALSE(child<QPushButton>(d, "OKBtn")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(d, "ButtonApply")->isEnabled());
    EXPECT_FALSE(d.findChild<QWidget*>("rgResult")->isEnabled());
}

TEST_F(AnisotropyDialogTest, ExcitationDialogOffersTheStoredGAndNamesTheNewWindow)
{
    auto set = std::make_unique<TAnisoExContainer>("ExSet", 1100, "Excitation Anisotropy");
    set->SetGFactor(1.25f);
    set->AddScan(spectrum("ExVV1", "VV Excitation Scan", 4));
    set->AddScan(spectrum("ExVH1", "VH Excitation Scan", 1));
    set->UpdateXRange();
    auto* w = open<TPlot2dSpectralDlg>(std::move(set));

    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    EXPECT_EQ(withModal([&] { w->item("AnisoExItem")->trigger(); }), "TDataExAnisotropyDlg");

    TDataExAnisotropyDlg d(*w);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Excitation Anisotropy");
    EXPECT_EQ(child<QLineEdit>(d, "EditGFactor")->text(), "1.2500");
    EXPECT_EQ(text(d, "LabelMeasVV"), "'ExVV1'");
    EXPECT_EQ(text(d, "LabelMeasVH"), "'ExVH1'");
    // No number: refused naming the field, and nothing runs.
    child<QLineEdit>(d, "EditGFactor")->setText("abc");
    ui.answerMessage(MrOk);
    click(d, "ButtonApply");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.contains("GFactor")) << ui.messages()[0].text.toStdString();
    EXPECT_EQ(child<QLineEdit>(d, "EditGFactor")->text(), "abc");
    EXPECT_EQ(windowCount(), 1u);
    child<QLineEdit>(d, "EditGFactor")->setText("1");
    click(d, "OKBtn");
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(newest().GetDescription(), "ExVVAniso");
    EXPECT_EQ(newest().GetTypeName(), "Anisotropy Excitation Scan");
    EXPECT_EQ(values(newest().GetScan(0)), std::vector<float>(4, 0.5f)); // (4 - 1) / (4 + 2)
}

TEST_F(AnisotropyDialogTest, EmissionDialogTakesTheGFactorSpectrumFromTheList)
{
    auto set = std::make_unique<TAnisoEmContainer>("EmSet", 1200, "Emission Anisotropy");
    set->AddScan(spectrum("EmVV", "VV Emission Scan", 3));
    set->AddScan(spectrum("EmVH", "VH Emission Scan", 1));
    set->AddScan(spectrum("G in set", "G Factor Emission Scan", 1));
    set->UpdateXRange();
    auto* w = open<TPlot2dSpectralDlg>(std::move(set));
    auto gWindow = std::make_unique<TMeasContainer>("GWin", 1000, "Emission Scan");
    gWindow->AddScan(spectrum("G two", "G Factor Emission Scan", 2));
    gWindow->UpdateXRange();
    open<TPlot2dSpectralDlg>(std::move(gWindow));

    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    EXPECT_EQ(withModal([&] { w->item("AnisoEmItem")->trigger(); }), "TDataEmAnisotropyDlg");

    TDataEmAnisotropyDlg d(*w);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Emission Anisotropy");
    EXPECT_EQ(text(d, "LabelFirst"), "Calculate Emission Anisotropy curve from:");
    EXPECT_EQ(text(d, "LabelActiveWindow"), "'EmVV'");
    EXPECT_EQ(text(d, "LabelMeasVH"), "'EmVH'");
    EXPECT_EQ(text(d, "Label1"), "G Factor:");

    // The top level lists the set (three scans) and the G window's scan.
    auto* list = child<QTreeWidget>(d, "ListViewMeas");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(1));
    savePictureOf(d, "emission_anisotropy_dialog.png");
    click(d, "ButtonApply");
    ASSERT_EQ(windowCount(), 3u);
    const TMeasContainer& made = newest();
    EXPECT_EQ(made.GetDescription(), "EmVVAniso");
    EXPECT_EQ(made.GetTypeName(), "Anisotropy Emission Scan");
    ASSERT_EQ(made.ScanCount(), 2);
    EXPECT_EQ(made.GetScan(0).GetDescription(), "G two");
    EXPECT_EQ(values(made.GetScan(1)), std::vector<float>(4, 0.625f)); // (2*3 - 1) / (2*3 + 2)
    // Apply lists the G-factor scan's container again.
    EXPECT_EQ(list->topLevelItemCount(), 1);

    // The VV scan itself is no G factor.
    d.ListContainer(w->container());
    list->setCurrentItem(list->topLevelItem(0));
    click(d, "ButtonApply");
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "G Factor measurement required.");
    EXPECT_EQ(ui.messages().back().caption, "Error");

    // Added to the set with its own G-factor scan: only r joins, so every
    // scan stays in one container; OK closes.
    addToExisting(d);
    d.ListContainer(w->container());
    list->setCurrentItem(list->topLevelItem(2));
    click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    const TMeasContainer& c = w->container();
    ASSERT_EQ(c.ScanCount(), 4);
    EXPECT_EQ(values(c.GetScan(3)), std::vector<float>(4, 0.4f)); // (3 - 1) / (3 + 2)
}

} // namespace
