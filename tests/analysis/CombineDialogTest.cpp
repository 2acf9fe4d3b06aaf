// The two-operand dialogs on real plot windows: the family as the factory
// makes it (the editing dialogs included), the two-level operand list (top
// level, a container's scans, back up, renaming in place), the runs of
// Subtract and its family into a new window, the refusals and which of
// them keep the dialog open, Normalise's value from a clicked item and
// Append's overlap and join.
#include "PlotTestSupport.h"
#include "TypeText.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/TDataSubtractDlg.h"
#include "analysis/TExtractDlg.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/Registry.h"
#include "plots/TPlotData.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

std::vector<float> values(const TMeasurement& m)
{
    return static_cast<const TScan&>(m).Data().toVector();
}

template <class S>
std::unique_ptr<S> makeScan(const std::string& name, int32_t code, const std::string& type, float start,
                            std::vector<float> data)
{
    auto s = std::make_unique<S>(name, code, type);
    s->SetRange(start, start + static_cast<float>(data.size() - 1), 1);
    s->Data() = std::move(data);
    s->UpdateYRange();
    return s;
}

class CombineDialogTest : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                        "ApplyFilenames", 0);
    }

    TPlot2DDlg* openDecays(const std::string& name, std::vector<std::pair<std::string, std::vector<float>>> scans)
    {
        auto c = std::make_unique<TMeasContainer>(name, 1500, "Multiple Scans");
        for (auto& [scanName, data] : scans)
            c->AddScan(makeScan<TTimeScan>(scanName, 5000, "Time Scan", 0, data));
        c->UpdateXRange();
        return open(std::move(c));
    }

    TPlot2DDlg* openSpectrum(const std::string& name, float start, std::vector<float> data)
    {
        auto c = std::make_unique<TMeasContainer>(name, 1000, "Multiple Scans");
        c->AddScan(makeScan<TExEmSpectralScan>(name, 200, "Emission Scan", start, std::move(data)));
        c->UpdateXRange();
        return open(std::move(c));
    }

    static QTreeWidget& list(QDialog& d) { return *d.findChild<QTreeWidget*>("ListViewMeas"); }
    static QStringList column(QDialog& d, int col)
    {
        QStringList texts;
        for (int i = 0; i < list(d).topLevelItemCount(); ++i)
            texts << list(d).topLevelItem(i)->text(col);
        return texts;
    }
    static void select(QDialog& d, int row) { list(d).setCurrentItem(list(d).topLevelItem(row)); }
    static void click(QDialog& d, const char* button)
    {
        QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    static const TMeasContainer& newest() { return TPlot2DDlg::openWindows().back()->container(); }
};

TEST_F(CombineDialogTest, FactoryMakesEachMemberWithItsLabels)
{
    TPlot2DDlg* w = openDecays("Decays", {{"a", {1, 2}}});
    AnalysisDialogs dialogs;
    struct Case {
        AnalysisDialog dialog;
        const char* className;
        const char* caption;
        const char* operandLabel;
        const char* sourceLabel;
    } cases[] = {
        {AnalysisDialog::Subtract, "TDataSubtractDlg", "Subtract Data", "Subtract:", "From "},
        {AnalysisDialog::Add, "TDataAddDlg", "Add Data", "Add:", "To"},
        {AnalysisDialog::Multiply, "TDataMultiplyDlg", "Multiply Data", "by:", "Multiply"},
        {AnalysisDialog::Divide, "TDataDivideDlg", "Divide Data", "by:", "Divide"},
        {AnalysisDialog::Normalise, "TDataNormaliseDlg", "Normalise Data to Peak Value", "Get Value from Peak of:",
         "Normalise peak of"},
        {AnalysisDialog::Append, "TDataAppendDlg", "Append Data", "With:", "Append"},
        {AnalysisDialog::Extract, "TExtractDlg", "Extract Measurement Item", "Extract:", ""},
        {AnalysisDialog::DeleteScans, "TDataScanDeleteDlg", "Delete Data Scan", "Delete:", ""},
        {AnalysisDialog::InsertScans, "TDataScanInsertDlg", "Insert data scans", "Insert:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<QDialog> d = dialogs.CreateAnalysisDialog(c.dialog, *w, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->metaObject()->className(), c.className);
        EXPECT_EQ(d->windowTitle(), c.caption);
        EXPECT_EQ(d->findChild<QLabel*>("Label1")->text(), c.operandLabel);
        EXPECT_EQ(d->findChild<QLabel*>("LabelFirst")->text(), c.sourceLabel);
    }
}

TEST_F(CombineDialogTest, ListShowsWindowsThenAContainersScansAndRenamesInPlace)
{
    TPlot2DDlg* source = openDecays("Pair", {{"a", {10, 20, 30, 40, 50}}, {"a2", {1, 1, 1, 1, 1}}});
    TPlot2DDlg* single = openDecays("Single", {{"b", {1, 2, 3, 4, 5}}});
    TDataSubtractDlg d(*source);
    d.show();
    EXPECT_EQ(d.findChild<QLabel*>("LabelActiveWindow")->text(), "'Pair'");
    // A window of two scans by its container, a window of one by its scan.
    EXPECT_EQ(column(d, 0), (QStringList{"Pair", "b"}));
    EXPECT_EQ(column(d, 1), (QStringList{"Multiple Scans", "Time Scan"}));
    EXPECT_EQ(column(d, 2), (QStringList{"0.00 to 4.00 ns", "0.00 to 4.00 ns"}));
    EXPECT_EQ(d.SelectedItem(), &source->container());
    auto* up = d.findChild<QToolButton*>("SpeedButtonBackUp");
    EXPECT_FALSE(up->isEnabled());

    d.ListViewMeasDblClick();
    EXPECT_EQ(column(d, 0), (QStringList{"a", "a2"}));
    EXPECT_EQ(d.findChild<QLabel*>("PanelContainer")->text(), " Contents of 'Pair'");
    EXPECT_TRUE(up->isEnabled());

    // The second scan renamed in the list: its description, its trace's
    // label, and its container is unsaved.
    source->container().Saved = true;
    list(d).topLevelItem(1)->setText(0, "blank");
    EXPECT_EQ(source->container().GetScan(1).GetDescription(), "blank");
    EXPECT_EQ(source->GetTrace(1)->Label, "blank");
    EXPECT_FALSE(source->container().Saved);

    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(column(d, 0), (QStringList{"Pair", "b"}));
    EXPECT_EQ(&single->container().GetScan(0), [&] {
        select(d, 1);
        return d.SelectedItem();
    }());
}

// A description typed into the operand list follows the rule of the
// Properties dialogs: a character a measurement cannot store is named, and
// the scan keeps the description it had.
TEST_F(CombineDialogTest, ListRenamingNamesCharactersAScanCannotStore)
{
    TPlot2DDlg* source = openDecays("Pair", {{"a", {10, 20, 30, 40, 50}}, {"a2", {1, 1, 1, 1, 1}}});
    TDataSubtractDlg d(*source);
    d.show();
    d.ListViewMeasDblClick();
    source->container().Saved = true;
    const auto rename = [&](const QString& text) {
        QTreeWidget& tree = list(d);
        tree.setCurrentItem(tree.topLevelItem(1));
        tree.editItem(tree.topLevelItem(1), 0);
        auto* editor = tree.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        typeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ui.setAutoAnswerMessages(true);
    rename(QStringLiteral("blank \u2192 1"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              QStringLiteral("The Description cannot store these characters: \u2192\n"
                             "Only the characters of the Latin-1 set are kept with a measurement.")
                  .toStdString());
    EXPECT_EQ(source->container().GetScan(1).GetDescription(), "a2");
    EXPECT_EQ(list(d).topLevelItem(1)->text(0), "a2");
    EXPECT_EQ(source->GetTrace(1)->Label, "a2");
    EXPECT_TRUE(source->container().Saved);

    rename(QStringLiteral("blank \u00b5 1"));
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(source->container().GetScan(1).GetDescription(), "blank \xB5 1");
    EXPECT_FALSE(source->container().Saved);
}

TEST_F(CombineDialogTest, SubtractEveryScanIntoAResultWindowAndRelistTheOperand)
{
    TPlot2DDlg* source = openDecays("Pair", {{"a", {10, 20, 30, 40, 50}}, {"a2", {1, 1, 1, 1, 1}}});
    openDecays("Single", {{"b", {1, 2, 3, 4, 5}}});
    TDataSubtractDlg d(*source);
    d.show();
    select(d, 1);
    click(d, "ButtonApply");
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 3u);
    const TMeasContainer& made = newest();
    EXPECT_EQ(made.GetDescription(), "Result");
    ASSERT_EQ(made.ScanCount(), 2);
    EXPECT_EQ(values(made.GetScan(0)), (std::vector<float>{9, 18, 27, 36, 45}));
    EXPECT_EQ(values(made.GetScan(1)), (std::vector<float>{0, -1, -2, -3, -4}));
    EXPECT_EQ(made.GetScan(0).GetDescription(), "a - b");
    EXPECT_EQ(d.OperandSourceName, "Single");
    // Apply lists the operand's container.
    EXPECT_EQ(column(d, 0), (QStringList{"b"}));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(CombineDialogTest, RefusedOperandsKeepSubtractOpenButMultiplyCloses)
{
    TPlot2DDlg* source = openDecays("Pair", {{"a", {10, 20}}, {"a2", {1, 1}}});
    openSpectrum("Spectrum", 400, {1, 2});
    struct Case {
        bool multiply;
        int row;
        const char* message;
        bool closes;
    } cases[] = {
        {false, 0, "Cannot use a measurement container", false},
        {true, 0, "Cannot use a measurement container", true},
        {false, 1, "Cannot combine spectral data Spectrum\nwith lifetime data in container Pair", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui.clear();
        ui.answerMessage(MrOk);
        std::unique_ptr<TDataSubtractDlg> d = c.multiply ? std::make_unique<TDataMultiplyDlg>(*source)
                                                         : std::make_unique<TDataSubtractDlg>(*source);
        d->show();
        select(*d, c.row);
        click(*d, "OKBtn");
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_EQ(ui.messages()[0].caption, "Error");
        EXPECT_EQ(d->isVisible(), !c.closes);
        EXPECT_EQ(TPlot2DDlg::openWindows().size(), 2u);
    }
}

TEST_F(CombineDialogTest, NormaliseTakesTheClickedItemsPeak)
{
    TPlot2DDlg* source = openDecays("Pair", {{"a", {1, 4, 2}}, {"a2", {5, 10, 0}}});
    openDecays("Single", {{"ref", {0, 250, 100}}});
    TDataNormaliseDlg d(*source);
    d.show();
    select(d, 1);
    auto* edit = d.findChild<QLineEdit*>("EditNormValue");
    EXPECT_EQ(edit->text(), "250");
    click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    const TMeasContainer& made = newest();
    EXPECT_EQ(made.GetDescription(), "Pair Normalised");
    EXPECT_EQ(values(made.GetScan(0)), (std::vector<float>{62.5f, 250, 125}));
    EXPECT_EQ(values(made.GetScan(1)), (std::vector<float>{125, 250, 0}));
    EXPECT_EQ(made.GetScan(1).GetDescription(), "a2 Normalised");
}

TEST_F(CombineDialogTest, NormaliseOkTakesTheHighlightedItemAndAClickDoesNotRename)
{
    openDecays("Single", {{"ref", {0, 250, 100}}});
    TPlot2DDlg* source = openDecays("Pair", {{"a", {1, 4, 2}}, {"a2", {5, 10, 0}}});
    TDataNormaliseDlg d(*source);
    d.show();
    auto* list = d.findChild<QTreeWidget*>("ListViewMeas");
    EXPECT_EQ(list->currentItem()->text(0), "ref");
    // A click on the highlighted item chooses it; renaming is the edit key's.
    EXPECT_FALSE(list->editTriggers() & QAbstractItemView::SelectedClicked);
    click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    const TMeasContainer& made = newest();
    EXPECT_EQ(made.GetDescription(), "Pair Normalised");
    EXPECT_EQ(values(made.GetScan(1)), (std::vector<float>{125, 250, 0}));
}

TEST_F(CombineDialogTest, AppendOffersTheOverlapsMiddleAndJoinsOnTheSourceGrid)
{
    TPlot2DDlg* source = openSpectrum("A", 400, std::vector<float>(11, 1));
    openSpectrum("B", 405, std::vector<float>(16, 2));
    openSpectrum("Early", 390, std::vector<float>(5, 3));
    TDataAppendDlg d(*source);
    d.show();
    EXPECT_EQ(d.findChild<QCheckBox*>("MatchAmplitudes")->text(), "Match amplitudes to 'A'");
    EXPECT_FALSE(d.findChild<QPushButton*>("OKBtn")->isEnabled());

    // An operand that starts before the source is refused when clicked.
    ui.answerMessage(MrOk);
    select(d, 2);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The scan \"Early\" must have an positive offset to scan \"A\".");
    EXPECT_FALSE(d.findChild<QPushButton*>("ButtonApply")->isEnabled());

    select(d, 1);
    EXPECT_EQ(d.findChild<QLabel*>("LabelOverlapRange")->text(), "405.00 to 410.00 nm");
    auto* join = d.findChild<QLineEdit*>("AppendWavelength");
    EXPECT_EQ(join->text(), "407.50");
    EXPECT_TRUE(d.findChild<QPushButton*>("ButtonApply")->isEnabled());

    // Outside the overlap: refused, no window.
    ui.answerMessage(MrOk);
    join->setText("430");
    click(d, "ButtonApply");
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "Append wavelength outwith overlap range");
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 3u);

    join->setText("408");
    click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 4u);
    const auto& joined = static_cast<const TScan&>(newest().GetScan(0));
    std::vector<float> expected(9, 1);
    expected.resize(21, 2);
    EXPECT_EQ(values(joined), expected);
    EXPECT_FLOAT_EQ(joined.GetXMin(), 400);
    EXPECT_FLOAT_EQ(joined.GetXMax(), 420);
    EXPECT_EQ(joined.GetDescription(), "A and B");
}

} // namespace
