// Plot windows on the program's MDI area and their menus as the program
// builds them: a window that opens while the active one is maximised takes
// the whole area; the correction files are chosen from the menus; every
// route to help, in any window, says that none is installed.

#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "plots/TPlot2DDlg.h"
#include "ScriptedUi.h"
#include "ShellTestSupport.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWhatsThis>
#include <gtest/gtest.h>

#include <functional>

namespace {

using vexa::Registry;

class ProgramWindowsTest : public ::testing::Test {
protected:
    ProgramWindowsTest()
    {
        Registry::instance().importRegFile(vexa::test::fixturePath("../../data/Vexa.reg"));
    }

    // A spectral file of one scan from 400 to 410 nm, written by the model.
    std::string writeSpectrum(const char* name, const char* typeName = "Spectral Scan")
    {
        const std::string path = (dir.path() + "/" + name).toStdString();
        TMeasContainer c("", 1000, "Spectral Scans");
        auto scan = std::make_unique<TSpectralScan>("Spectrum", 100, typeName);
        scan->SetAxisTitles("Wavelength", "nm", "Counts");
        scan->SetRange(400.0f, 410.0f, 2.0f);
        scan->Data() = vexa::FloatArray{1, 5, 20, 9, 3, 1};
        c.AddScan(std::move(scan));
        c.SaveAs(path);
        return path;
    }

    void openThroughMenu(TQAZAppForm& f, const std::string& path)
    {
        ui.answerFiles(QStringList{QString::fromStdString(path)});
        f.Item("OpenItem")->trigger();
    }

    vexa::ManualClock clock{0, 1};
    vexa::ScopedClock clockScope{clock};
    vexa::test::ScriptedUi ui;
    QTemporaryDir dir;
    vexa::VexaProgram program;
};

TEST_F(ProgramWindowsTest, WindowOpenedOverAMaximisedOneFillsTheWorkspace)
{
    TQAZAppForm& f = program.Start({});
    ASSERT_FALSE(f.TerminationRequested());
    f.resize(1200, 900);
    QMdiArea* mdi = f.mdiArea();
    const std::string first = writeSpectrum("first.sp");

    struct Case {
        const char* how;
        std::function<void(TPlot2DDlg&)> newWindow;
    };
    const Case cases[] = {
        {"File > Open", [&](TPlot2DDlg&) { openThroughMenu(f, first); }},
        {"Data > Scale into a new window",
         [&](TPlot2DDlg& active) {
             vexa::test::whenModal([](QDialog* d) {
                 d->findChild<QLineEdit*>("EditFactor")->setText("2");
                 d->findChild<QPushButton*>("OKBtn")->click();
             });
             active.item("ScaleItem")->trigger();
         }},
    };
    openThroughMenu(f, first);
    ASSERT_NE(mdi->activeSubWindow(), nullptr);
    const QSize ownSize = mdi->activeSubWindow()->widget()->size();
    const QSize frameSize = mdi->activeSubWindow()->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QMdiSubWindow* old = mdi->activeSubWindow();
        ASSERT_NE(old, nullptr);
        // The title bar's maximise button.
        old->showMaximized();
        ASSERT_EQ(old->geometry(), mdi->viewport()->rect());

        c.newWindow(*qobject_cast<TPlot2DDlg*>(old->widget()));
        QMdiSubWindow* sub = mdi->activeSubWindow();
        ASSERT_NE(sub, old);
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isMaximized());
        EXPECT_EQ(sub->geometry(), mdi->viewport()->rect());
        // Nothing of the window below shows beside the new one.
        EXPECT_FALSE(old->isMaximized());
        EXPECT_EQ(sub->widget()->size(), sub->contentsRect().size());

        // Restored through the title bar it takes its own size.
        sub->showNormal();
        EXPECT_EQ(sub->widget()->size(), ownSize);
        EXPECT_EQ(sub->size(), frameSize);
    }
}

TEST_F(ProgramWindowsTest, CorrectionFilesAreChosenFromTheMenusAndOfferTheCorrection)
{
    TQAZAppForm& f = program.Start({});
    ASSERT_FALSE(f.TerminationRequested());
    EXPECT_TRUE(f.Item("CorrFileitem")->isVisible());
    openThroughMenu(f, writeSpectrum("excitation.sp", "Excitation Scan"));
    QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto* w = qobject_cast<TPlot2DDlg*>(sub->widget());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->item("CorrFileItem"), nullptr);
    ASSERT_TRUE(w->item("CorrFileItem")->isVisible());

    // Data > Correction...: whether the excitation scan's correction is
    // offered.
    const auto excitationCorrectionOffered = [&] {
        bool offered = false;
        vexa::test::whenModal([&](QDialog* d) {
            offered = d->findChild<QCheckBox*>("cbSpExExCorr")->isEnabled();
            d->reject();
        });
        w->item("CorrectionItem")->trigger();
        return offered;
    };
    EXPECT_FALSE(excitationCorrectionOffered());

    // Data > Correction Files...: the excitation curve picked, OK.
    const std::string curve = writeSpectrum("ex.COR");
    bool chosen = false;
    vexa::test::whenModal([&](QDialog* d) {
        chosen = d->windowTitle() == "Correction Files";
        ui.answerFile(QString::fromStdString(curve));
        d->findChild<QPushButton*>("ModifyEx")->click();
        d->findChild<QPushButton*>("OKBtn")->click();
    });
    w->item("CorrFileItem")->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(excitationCorrectionOffered());
}

TEST_F(ProgramWindowsTest, EveryHelpRouteSaysNoHelpIsInstalled)
{
    // F1 wherever the focus is (the main window, a plot window, the dialogs
    // of the data menu), the help button of a dialog's title bar (which asks
    // the application for its "What's This?" mode) and the menus' Help
    // Topics: each shows the one message, once, and no help mode is left on.
    TQAZAppForm& f = program.Start({});
    ASSERT_FALSE(f.TerminationRequested());
    openThroughMenu(f, writeSpectrum("help.sp"));
    QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto* w = qobject_cast<TPlot2DDlg*>(sub->widget());
    ASSERT_NE(w, nullptr);
    // In a modal dialog that the item opens: the request, then closed.
    const auto inDialog = [&](const char* item, std::function<void(QDialog*)> request) {
        bool opened = false;
        vexa::test::whenModal([&](QDialog* d) {
            opened = true;
            request(d);
            d->reject();
        });
        w->item(item)->trigger();
        EXPECT_TRUE(opened) << item;
    };
    const auto f1 = [](QWidget* target) { QTest::keyClick(target, Qt::Key_F1); };
    const auto titleBarHelp = [](QDialog*) {
        QEvent askForHelp(QEvent::EnterWhatsThisMode);
        QCoreApplication::sendEvent(qApp, &askForHelp);
    };
    struct Case {
        const char* route;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"F1 in the main window", [&] { f1(&f); }},
        {"F1 in a plot window", [&] { f1(w); }},
        {"F1 in the edit of Data > Scale...",
         [&] { inDialog("ScaleItem", [&](QDialog* d) { f1(d->findChild<QLineEdit*>("EditFactor")); }); }},
        {"F1 in Data > Correction Files...", [&] { inDialog("CorrFileItem", [&](QDialog* d) { f1(d); }); }},
        {"title bar help of Data > Correction Files...", [&] { inDialog("CorrFileItem", titleBarHelp); }},
        {"Help > Help Topics of the plot window", [&] { w->item("HelpTopics1")->trigger(); }},
        {"Help > Help Topics of the main window", [&] { f.Item("HelpTopics1")->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        ui.clear();
        ui.answerMessage(vexa::MrOk);
        c.ask();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "No help is installed with Vexa.");
        EXPECT_EQ(ui.messages()[0].caption, "Help");
        EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Information);
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    }
}

} // namespace
