// The correction dialogs on real plot windows, with correction files
// written for the test: the boxes the files allow, add and update modes,
// the manual correction's detector list, name and divided data. The
// curves are c(lambda) = lambda / 500 (largest value 1 at 500 nm), so a
// point at 400 nm is divided by 0.8.
#include "DialogTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/CorrectionDialogs.h"
#include "core/TCorrFiles.h"
#include "core/TSpectralScan.h"
#include "plots/PlotActions.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

class CorrectionDialogTest : public ProcessingDialogFixture {
protected:
    void TearDown() override
    {
        // The program's set is shared by every test: empty curves again.
        for (auto& file : CorrFiles().Files)
            file = std::make_unique<TCorrFile>();
        CorrectionUpdateMode = false;
        installAnalysisDialogFactory(nullptr);
        ProcessingDialogFixture::TearDown();
    }

    // A correction file over 300 to 500 nm, value(lambda) at each nm, made
    // the program's file of that index.
    void setFile(int index, float (*value)(float))
    {
        TMeasContainer c("curve", 1000, "Correction");
        auto s = std::make_unique<TSpectralScan>("curve", 100, "Correction Scan");
        s->SetRange(300, 500, 1);
        std::vector<float> v;
        for (int nm = 300; nm <= 500; ++nm)
            v.push_back(value(static_cast<float>(nm)));
        s->Data() = v;
        s->UpdateYRange();
        c.AddScan(std::move(s));
        const std::string path =
            dir_.filePath(QStringLiteral("c%1-%2.COR").arg(index).arg(++written_)).toStdString();
        c.SaveAs(path);
        ASSERT_TRUE(CorrFiles().File(index).LoadFromFile(path));
    }
    static float rising(float nm) { return nm / 500; }
    static float flat(float) { return 1; }

    // An emission scan at 400.. nm, excited at 400 nm, on emission arm 1.
    static std::unique_ptr<TExEmSpectralScan> emission(const std::string& name, std::vector<float> data)
    {
        auto s = std::make_unique<TExEmSpectralScan>(name, 200, "Emission Scan");
        s->SetRange(400, 400 + static_cast<float>(data.size() - 1), 1);
        s->Data() = std::move(data);
        TWaveArmSettings fixed;
        fixed.Wavelength = 400;
        s->SetFixedArmSettings(fixed);
        s->SetCorrectionArm(1);
        s->UpdateYRange();
        return s;
    }
    TPlot2dSpectralDlg* openSpectra(std::vector<std::unique_ptr<TExEmSpectralScan>> scans)
    {
        auto c = std::make_unique<TMeasContainer>("Spectra", 1000, "Emission Scan");
        for (auto& s : scans)
            c->AddScan(std::move(s));
        c->UpdateXRange();
        return open<TPlot2dSpectralDlg>(std::move(c));
    }

    static QCheckBox* box(QWidget& d, const char* name) { return child<QCheckBox>(d, name); }

    QTemporaryDir dir_;
    int written_ = 0;
};

TEST_F(CorrectionDialogTest, BoxesFollowTheFilesThatAreSet)
{
    TPlot2dSpectralDlg* w = openSpectra({});
    struct Case {
        const char* name;
        std::vector<int> files;
        bool ex, em1, em2Enabled, em2Checked;
        std::vector<const char*> types;
    } cases[] = {
        {"arm 1 only", {TCorrFiles::Excitation, TCorrFiles::Em1B}, true, true, false, false,
         {"Ex", "", "Em Arm1B", "", ""}},
        {"both arms", {TCorrFiles::Em1A, TCorrFiles::Em2A}, false, true, false, true,
         {"", "Em Arm1A", "", "Em Arm2A", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& file : CorrFiles().Files)
            file = std::make_unique<TCorrFile>();
        for (int f : c.files)
            setFile(f, rising);
        TDataCorrectionDlg d(*w);
        d.show();
        EXPECT_EQ(d.windowTitle(), "Correction ");
        EXPECT_FALSE(child<QPushButton>(d, "ButtonApply")->isEnabled());
        auto* list = child<QTreeWidget>(d, "CorrFileNames");
        ASSERT_EQ(list->topLevelItemCount(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(1), QString::fromLatin1(c.types[static_cast<size_t>(i)])) << i;
        EXPECT_EQ(box(d, "ExCorrection")->isEnabled(), c.ex);
        EXPECT_EQ(box(d, "ExCorrection")->isChecked(), c.ex);
        EXPECT_EQ(box(d, "Em1Correction")->isEnabled(), c.em1);
        EXPECT_EQ(box(d, "Em2Correction")->isEnabled(), c.em2Enabled);
        EXPECT_EQ(box(d, "Em2Correction")->isChecked(), c.em2Checked);
    }
}

TEST_F(CorrectionDialogTest, AddModeLeavesCorrectedScansAndUpdateModeRedoesThem)
{
    std::vector<std::unique_ptr<TExEmSpectralScan>> scans;
    scans.push_back(emission("Spectrum", {2, 4, 6}));
    TPlot2dSpectralDlg* w = openSpectra(std::move(scans));
    auto& scan = static_cast<TExEmSpectralScan&>(w->container().GetScan(0));
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);

    // Each command sets the mode, then runs the dialog: the excitation box
    // alone, in place.
    auto run = [&](void (TPlot2dSpectralDlg::*command)()) {
        const QString shown = withModal([&] { (w->*command)(); }, [&](QDialog& d) {
            for (QRadioButton* item : d.findChildren<QRadioButton*>())
                if (item->text() == "Overwrite existing window")
                    item->click();
            click(d, "OKBtn");
        });
        EXPECT_EQ(shown, "TDataCorrectionDlg");
    };
    setFile(TCorrFiles::Excitation, rising);
    run(&TPlot2dSpectralDlg::AddCorrClick);
    EXPECT_FALSE(CorrectionUpdateMode);
    EXPECT_FLOAT_EQ(scan.GetFixedCorrection(), 0.8f);
    EXPECT_FALSE(w->container().Saved);
    EXPECT_EQ(windowCount(), 1u);

    setFile(TCorrFiles::Excitation, flat);
    run(&TPlot2dSpectralDlg::AddCorrClick);
    EXPECT_FLOAT_EQ(scan.GetFixedCorrection(), 0.8f); // already corrected: left alone
    run(&TPlot2dSpectralDlg::UpdateCorrClick);
    EXPECT_TRUE(CorrectionUpdateMode);
    EXPECT_FLOAT_EQ(scan.GetFixedCorrection(), 1.0f);

    // Into a new window, named after the source.
    TDataCorrectionDlg d(*w);
    d.show();
    click(d, "OKBtn");
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(newest().GetDescription(), "CorrSpectra");
    EXPECT_EQ(newest().ScanCount(), 1);
}

TEST_F(CorrectionDialogTest, ManualCorrectionDividesByTheChosenFilesAndNamesThem)
{
    std::vector<std::unique_ptr<TExEmSpectralScan>> scans;
    scans.push_back(emission("Spectrum", {2, 4, 6}));
    auto other = std::make_unique<TExEmSpectralScan>("Odd", 200, "Something");
    other->SetRange(400, 402, 1);
    other->Data() = std::vector<float>{1, 1, 1};
    scans.push_back(std::move(other));
    TPlot2dSpectralDlg* w = openSpectra(std::move(scans));

    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    ui.setAutoAnswerMessages(true);
    EXPECT_EQ(withModal([&] { w->item("CorrectionItem")->trigger(); }), "TDataDoCorrectionDlg");

    // No emission file: empty lists and no emission box.
    {
        TDataDoCorrectionDlg d(*w);
        d.show();
        EXPECT_EQ(child<QComboBox>(d, "ComboBox2")->count(), 0);
        EXPECT_FALSE(box(d, "cbSpEmEm1Corr")->isEnabled());
        EXPECT_FALSE(box(d, "cbSpEmExCorr")->isEnabled());
    }
    // The unknown scan was announced once per show.
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "We had a problem getting the scan type for: - Odd");

    setFile(TCorrFiles::Excitation, rising);
    setFile(TCorrFiles::Em2B, rising);
    TDataDoCorrectionDlg d(*w, nullptr, {"A1", "B1", "A2", "PMT B2"});
    d.show();
    EXPECT_EQ(d.windowTitle(), "Manual Correction of Spectra : Emission Scan");
    auto* detectors = child<QComboBox>(d, "ComboBox2");
    ASSERT_EQ(detectors->count(), 1);
    EXPECT_EQ(detectors->itemText(0), "Emission Arm 2, Detector PMT B2");
    // The emission scan's group only.
    EXPECT_TRUE(box(d, "cbSpEmExCorr")->isEnabled());
    EXPECT_FALSE(box(d, "cbSpExExCorr")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(d, "ButtonApply")->isEnabled());
    EXPECT_FALSE(detectors->isEnabled());
    box(d, "cbSpEmExCorr")->click();
    EXPECT_TRUE(child<QPushButton>(d, "ButtonApply")->isEnabled());
    box(d, "cbSpEmEm1Corr")->click();
    EXPECT_TRUE(detectors->isEnabled());
    savePictureOf(d, "manual_correction_dialog.png");

    click(d, "ButtonApply");
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(child<QPushButton>(d, "CancelBtn")->text(), "Close");
    const TMeasContainer& made = newest();
    EXPECT_EQ(made.GetDescription(), "Em2 Ex Corrected Spectrum");
    ASSERT_EQ(made.ScanCount(), 1);
    EXPECT_EQ(made.GetScan(0).GetDescription(), "Em2 Ex Corrected Spectrum");
    // Point i at 400 + i nm: divided by the excitation at 400 nm (0.8) and
    // by the emission curve at its own wavelength.
    const std::vector<float> v = values(made.GetScan(0));
    ASSERT_EQ(v.size(), 3u);
    const double data[] = {2, 4, 6};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(v[static_cast<size_t>(i)], data[i] / 0.8 / ((400.0 + i) / 500), 1e-4) << i;
    // The source scan is untouched.
    EXPECT_EQ(values(w->container().GetScan(0)), (std::vector<float>{2, 4, 6}));
}

} // namespace
