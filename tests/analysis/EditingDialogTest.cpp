// The extract, delete and insert dialogs on real plot windows: which list
// they open on, what a run leaves in which window, and the refusals.
#include "PlotTestSupport.h"

#include "FixedModelOptions.h"
#include "analysis/TExtractDlg.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "platform/Registry.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

class EditingDialogTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                        "ApplyFilenames", 0);
    }

    TPlot2DDlg* openDecays(const std::string& name, std::vector<std::string> scanNames)
    {
        auto c = std::make_unique<TMeasContainer>(name, 1500, "Multiple Scans");
        float level = 1;
        for (const std::string& scanName : scanNames) {
            auto s = std::make_unique<TTimeScan>(scanName, 5000, "Time Scan");
            s->SetRange(0, 2, 1);
            s->Data() = std::vector<float>{level, level, level};
            s->UpdateYRange();
            c->AddScan(std::move(s));
            level += 1;
        }
        c->UpdateXRange();
        return open(std::move(c));
    }

    static QTreeWidget& list(QDialog& d) { return *d.findChild<QTreeWidget*>("ListViewMeas"); }
    static QStringList names(QDialog& d)
    {
        QStringList texts;
        for (int i = 0; i < list(d).topLevelItemCount(); ++i)
            texts << list(d).topLevelItem(i)->text(0);
        return texts;
    }
    static void select(QDialog& d, std::vector<int> rows)
    {
        list(d).clearSelection();
        for (int r : rows)
            list(d).topLevelItem(r)->setSelected(true);
    }
    static bool runEnabled(QDialog& d)
    {
        return d.findChild<QPushButton*>("OKBtn")->isEnabled() && d.findChild<QPushButton*>("ButtonApply")->isEnabled();
    }
    static void click(QDialog& d, const char* button)
    {
        QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    static std::vector<std::string> scanNames(const TMeasContainer& c)
    {
        std::vector<std::string> v;
        for (int i = 0; i < c.ScanCount(); ++i)
            v.push_back(c.GetScan(i).GetDescription());
        return v;
    }
    static const TMeasContainer& newest() { return TPlot2DDlg::openWindows().back()->container(); }
};

TEST_F(EditingDialogTest, ExtractOpensTheFirstContainerAndNamesWhatItExtracts)
{
    TPlot2DDlg* w = openDecays("Decays", {"a", "b", "c"});
    TExtractDlg d(*w);
    d.show();
    EXPECT_EQ(list(d).selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(names(d), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(d.findChild<QWidget*>("rgResult")->isVisible());
    EXPECT_TRUE(runEnabled(d));

    select(d, {0, 2});
    click(d, "ButtonApply");
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 2u);
    EXPECT_EQ(newest().GetDescription(), "Extraction (Decays)");
    EXPECT_EQ(scanNames(newest()), (std::vector<std::string>{"a", "c"}));

    select(d, {1});
    click(d, "OKBtn");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 3u);
    EXPECT_EQ(newest().GetDescription(), "b (Decays)");
    EXPECT_EQ(newest().GetTypeName(), "Time Scan");
    // The source is untouched.
    EXPECT_EQ(scanNames(w->container()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(EditingDialogTest, ExtractRunsOnlyInsideAContainer)
{
    TPlot2DDlg* w = openDecays("Decays", {"a", "b"});
    TExtractDlg d(*w);
    d.show();
    QTest::mouseClick(d.findChild<QToolButton*>("SpeedButtonBackUp"), Qt::LeftButton);
    EXPECT_EQ(names(d), (QStringList{"Decays"}));
    EXPECT_FALSE(runEnabled(d));
    d.ListViewMeasDblClick();
    EXPECT_TRUE(runEnabled(d));
}

TEST_F(EditingDialogTest, DeleteReplacesTheWindowAndRefusesDeletingEverything)
{
    TPlot2DDlg* w = openDecays("Decays", {"a", "b", "c"});
    TDataScanDeleteDlg d(*w);
    d.show();
    EXPECT_TRUE(runEnabled(d));

    ui.answerMessage(MrOk);
    select(d, {0, 1, 2});
    click(d, "ButtonApply");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "You cannot delete all items.");
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 1u);

    select(d, {1});
    click(d, "ButtonApply");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    const TMeasContainer& left = newest();
    EXPECT_EQ(left.GetDescription(), "Decays");
    EXPECT_EQ(scanNames(left), (std::vector<std::string>{"a", "c"}));
    // The list now shows the new window's scans, none selected.
    EXPECT_EQ(names(d), (QStringList{"a", "c"}));
    EXPECT_EQ(d.SelectedItem(), nullptr);

    // At the top level the unselected items are other windows: no run.
    QTest::mouseClick(d.findChild<QToolButton*>("SpeedButtonBackUp"), Qt::LeftButton);
    EXPECT_FALSE(runEnabled(d));
}

TEST_F(EditingDialogTest, ResultThatFormsAMapIsConvertedOnce)
{
    // Each conversion appends the map's name to the scans' names, so a
    // second one shows in every name.
    FixedModelOptions options;
    options.map = {true, 0};
    auto mapSource = [] {
        auto c = std::make_unique<TMeasContainer>("Run", 1500, "Multiple Scans");
        for (const float nm : {530.f, 500.f, 520.f, 510.f}) {
            auto s = std::make_unique<TTimeScan>("e" + std::to_string(static_cast<int>(nm)), 5000, "Time Scan");
            TWaveArmSettings ex, em;
            ex.Wavelength = 300;
            em.Wavelength = nm;
            s->SetExArmSettings(ex);
            s->SetEmArmSettings(em);
            s->SetTemperature("\xB0" "C", 20);
            s->SetTimeAxis(2, 1, 1, 1, 0);
            s->Data() = std::vector<float>{1, 2};
            s->UpdateYRange();
            c->AddScan(std::move(s));
        }
        c->UpdateXRange();
        return c;
    };
    auto openMapSource = [&] { return open(mapSource()); };
    const std::vector<std::string> expected{"e500(TRESEmMap)", "e510(TRESEmMap)", "e520(TRESEmMap)"};
    auto expectMap = [&](const TMeasContainer& c) {
        ASSERT_NE(dynamic_cast<const TTRESContainer*>(&c), nullptr);
        EXPECT_EQ(scanNames(c), expected);
        float start = 0, stop = 0, step = 0;
        dynamic_cast<const TMapContainer&>(c).GetMapAxis(start, stop, step);
        EXPECT_EQ(start, 500);
        EXPECT_EQ(stop, 520);
        EXPECT_EQ(step, 10);
    };
    {
        SCOPED_TRACE("delete: the scans left form the map");
        TPlot2DDlg* w = openMapSource();
        TDataScanDeleteDlg d(*w);
        d.show();
        ui.answerMessage(MrYes); // "Current selection will be deleted in current window"
        select(d, {0});
        click(d, "ButtonApply");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectMap(newest());
        closeAll();
    }
    {
        SCOPED_TRACE("delete on the map window: its rows are converted again");
        std::unique_ptr<TMeasContainer> map = ConvertContainerToMap(*mapSource());
        ASSERT_NE(map, nullptr);
        TPlot2DDlg* w = open(std::move(map));
        TDataScanDeleteDlg d(*w);
        d.show();
        ui.answerMessage(MrYes);
        select(d, {3}); // e530, the last row of the sorted map
        click(d, "ButtonApply");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectMap(newest());
        closeAll();
    }
    {
        SCOPED_TRACE("extract: the scans taken out form the map");
        TPlot2DDlg* w = openMapSource();
        TExtractDlg d(*w);
        d.show();
        select(d, {1, 2, 3});
        click(d, "ButtonApply");
        expectMap(newest());
    }
}

TEST_F(EditingDialogTest, DeleteIsDisabledForASingleScanWindow)
{
    TPlot2DDlg* w = openDecays("One", {"a"});
    TDataScanDeleteDlg d(*w);
    d.show();
    EXPECT_FALSE(runEnabled(d));
}

TEST_F(EditingDialogTest, InsertAddsTheSelectedScansToTheSourceOrANewWindow)
{
    TPlot2DDlg* source = openDecays("Target", {"t"});
    openDecays("Donor", {"x", "y", "z"});
    TDataScanInsertDlg d(*source);
    d.show();
    EXPECT_EQ(list(d).selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(names(d), (QStringList{"t", "Donor"}));
    select(d, {1});
    d.ListViewMeasDblClick();
    select(d, {0, 2});

    click(d, "ButtonApply");
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 3u);
    EXPECT_EQ(newest().GetDescription(), "Result");
    EXPECT_EQ(scanNames(newest()), (std::vector<std::string>{"t", "x", "z"}));
    // Apply lists the inserted scans' container again.
    EXPECT_EQ(names(d), (QStringList{"x", "y", "z"}));

    d.SetResultItemIndex(0);
    d.rgResultClick();
    select(d, {1});
    click(d, "OKBtn");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 3u);
    EXPECT_EQ(scanNames(source->container()), (std::vector<std::string>{"t", "y"}));
}

} // namespace
