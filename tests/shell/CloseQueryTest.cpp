/*
 * Drives the main window's close question through real key presses and button clicks, and checks
 * the text shown, the answer returned and the closing flags left behind. CloseQuestion runs a
 * modal dialog and returns only once it is answered, so each test first hands whenModal the steps
 * to perform and then asks. The flags live in the main window and carry over from one question to
 * the next within a test.
 */
#include "ShellTestSupport.h"
#include "ScriptedUi.h"
#include "shell/TCloseQueryDlg.h"
#include "shell/TQAZAppForm.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace {

using vexa::test::ScriptedUi;
using vexa::test::whenModal;

class CloseQueryTest : public vexa::test::ShellFixture {
protected:
    // Answers the main window's question by a key and returns what
    // ShowCloseQuery gave.
    int askAndPress(Qt::Key key, bool* noAllEnabled = nullptr)
    {
        // Must be set up before CloseQuestion, which blocks until the dialog closes. noAllEnabled
        // is read before the key, while the dialog is still open.
        whenModal([key, noAllEnabled](QDialog* d) {
            auto* dlg = static_cast<TCloseQueryDlg*>(d);
            if (noAllEnabled)
                *noAllEnabled = dlg->NoAllBtn()->isEnabled();
            QTest::keyClick(dlg, key);
            if (dlg->isVisible()) // a key that does not answer: cancel
                dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        return main.CloseQuestion("TMeasContainer", "decay.fl");
    }
    void addChildren(int n)
    {
        for (int i = 0; i < n; ++i)
            main.mdiArea()->addSubWindow(new QWidget)->show();
    }

    // Declared before main, so it is constructed first and outlives the window.
    ScriptedUi ui;
    TQAZAppForm main{true, services.services()};
};

TEST_F(CloseQueryTest, ShowsKindAndNameAndAnswersByLetter)
{
    QString l1, l2;
    whenModal([&](QDialog* d) {
        l1 = d->findChild<QLabel*>("Label1")->text();
        l2 = d->findChild<QLabel*>("Label2")->text();
        EXPECT_EQ(d->windowTitle(), "Confirm Close");
        d->findChild<QPushButton*>("YesBtn")->click();
    });
    // The name goes in with the single Latin-1 byte B5, and the label must show it as the
    // character U+00B5.
    EXPECT_EQ(main.CloseQuestion("TMeasContainer", "Sample \xB5s"), TCloseQueryDlg::Yes);
    EXPECT_EQ(l1, "Do you want to save TMeasContainer:");
    EXPECT_EQ(l2, QString::fromUtf8("'Sample \u00B5s'?"));
    EXPECT_EQ(ui.beeps().back(), vexa::BeepType::Question);

    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_Y, TCloseQueryDlg::Yes}, {Qt::Key_N, TCloseQueryDlg::No}, {Qt::Key_C, TCloseQueryDlg::Cancel}};
    for (auto [key, answer] : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(askAndPress(key), answer);
    }
}

TEST_F(CloseQueryTest, NoAllOnlyWhileClosingEverythingWithSeveralWindows)
{
    struct Case {
        bool appClosing, closeAll;
        int children;
        bool enabled;
    };
    // Child counts must not fall from one case to the next, because windows are only ever added:
    // 1, 2, 3, 3 adds 1, 1, 1 and 0.
    const Case cases[] = {{true, false, 1, false}, {true, false, 2, true}, {false, true, 3, true},
                          {false, false, 3, false}};
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appClosing << c.closeAll << c.children);
        addChildren(c.children - added);
        added = c.children;
        main.Closing().applicationClosing = c.appClosing;
        main.Closing().closeAll = c.closeAll;
        bool enabled = false;
        const int answer = askAndPress(Qt::Key_A, &enabled);
        EXPECT_EQ(enabled, c.enabled);
        // "a" answers only while the button is enabled.
        EXPECT_EQ(answer, c.enabled ? TCloseQueryDlg::NoAll : TCloseQueryDlg::Cancel);
    }
}

TEST_F(CloseQueryTest, AnswersSetTheClosingFlags)
{
    addChildren(2);
    vexa::ClosingFlags& f = main.Closing();
    f.applicationClosing = true;
    EXPECT_EQ(askAndPress(Qt::Key_A), TCloseQueryDlg::NoAll);
    EXPECT_FALSE(f.askToSave);
    EXPECT_TRUE(f.applicationClosing);

    // askToSave is still false from the NoAll answer, so this proves that No turns it back on.
    EXPECT_EQ(askAndPress(Qt::Key_N), TCloseQueryDlg::No);
    EXPECT_TRUE(f.askToSave);

    // With applicationClosing still true, Cancel now has both flags to clear.
    f.closeAll = true;
    EXPECT_EQ(askAndPress(Qt::Key_Escape), TCloseQueryDlg::Cancel);
    EXPECT_FALSE(f.applicationClosing);
    EXPECT_FALSE(f.closeAll);
    EXPECT_TRUE(f.askToSave);
}

} // namespace
