// The container description as the operator types it in the Properties
// dialog: what a measurement cannot store is named at OK and stays in the
// dialog; what it accepts is offered by File > Save and kept in the file.
#include "PropertyDialogTestSupport.h"
#include "TypeText.h"

#include "core/FilePath.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vexa;
using namespace vexa::test;

namespace {

// Types text into the description and comment editors of the property dialogs, presses OK, and
// compares both the message shown and the text that reaches the measurement. Each test builds a
// window, queues the answer to the expected message, and passes a callback that works while the
// dialog is open. State that exists only while the dialog is up is copied into locals inside the
// callback and checked afterwards. The answer has to be queued first, because OK raises the
// message in the middle of the callback.
class DescriptionTextTest : public PropertyDialogFixture {
protected:
    TPlot2DDlg* openSpectra()
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1000, "Emission Scan");
        // The members are named em0 and em1; the list test relies on row 1 being em1.
        for (int i = 0; i < 2; ++i)
            c->AddScan(TPlotTestScan::make("em" + std::to_string(i), 300, 2, std::vector<float>(51, 10.0f + i),
                                           ScanFamily::Other, "Emission Scan"));
        c->UpdateXRange();
        return open(std::move(c));
    }
    // Properties on the window; `act` works in the container dialog while
    // it is shown.
    void inContainerDialog(TPlot2DDlg* w, const std::function<void(TPropGeneralContDlg&)>& act)
    {
        PropertyDialogs dialogs;
        // The factory pointer refers to a local object, so it is reset to null below before that
        // object goes out of scope.
        installPropertyDialogFactory(&dialogs);
        bool seen = false;
        // PropertiesClick does not return until the dialog closes, so the work is queued first and
        // runs from the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TPropGeneralContDlg*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // Set only once the right dialog was found; otherwise the check at the end reports
            // that the callback never ran.
            seen = true;
            act(*d);
            // OK may already have closed the dialog. If it is still up, rejecting it lets
            // PropertiesClick return.
            if (d->isVisible())
                d->reject();
        });
        w->PropertiesClick();
        installPropertyDialogFactory(nullptr);
        EXPECT_TRUE(seen) << "no container dialog";
    }
    static void retype(QLineEdit* edit, const QString& text)
    {
        // Selecting everything makes the first typed character replace the old text instead of
        // adding to it.
        edit->selectAll();
        typeText(edit, text);
        // Proves that the edit itself lets every character through, so a refusal can only come
        // from OK.
        ASSERT_EQ(edit->text(), text);
    }
};

TEST_F(DescriptionTextTest, UnstorableCharactersAreNamedAtOkAndTheAcceptedTextIsSaved)
{
    TPlot2DDlg* w = openSpectra();
    QTemporaryDir dir;
    main.dataFolder = dir.path();
    // The dash appears twice, but the message below lists it once: characters are named without
    // repeats, in order of first appearance.
    const QString refused = QStringLiteral("Sample \u2013 \u86cd \u03a9 \u2013");
    // Latin-1 beyond ASCII is stored; "?" and ":" are no file-name characters.
    const QString accepted = QStringLiteral("Probe \u00e9 \u00b5? 12:30");
    bool stayedOpen = false;
    QString shownAfterRefusal;
    ui.answerMessage(MrOk);
    inContainerDialog(w, [&](TPropGeneralContDlg& d) {
        auto* desc = field(d, "edtGenScanDesc");
        auto* ok = field<QPushButton>(d, "btnGenScanOK");
        retype(desc, refused);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Read between the two OK clicks, since the second one closes the dialog.
        stayedOpen = d.isVisible();
        shownAfterRefusal = desc->text();
        retype(desc, accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("The Description cannot store these characters: \u2013\u86cd\u03a9\n"
                             "Only the characters of the Latin-1 set are kept with a measurement."));
    EXPECT_EQ(ui.messages()[0].caption, "Properties");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shownAfterRefusal, refused);
    // The container holds one Latin-1 byte per character: U+00E9 becomes E9 and U+00B5 becomes B5.
    EXPECT_EQ(w->container().GetDescription(), "Probe \xE9 \xB5? 12:30");

    // File > Save offers the description as a file name and writes it.
    const QString path = dir.filePath(QStringLiteral("Probe \u00e9 \u00b5_ 12_30.fs"));
    // The offered name replaces "?" and ":" with underscores, so "12:30" turns into "12_30".
    ui.answerFile(path);
    w->item(QStringLiteral("SaveItem"))->trigger();
    // Still the one message from the refusal; saving added none.
    EXPECT_EQ(ui.messages().size(), 1u) << lastMessage();
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].fileName, QStringLiteral("Probe \u00e9 \u00b5_ 12_30"));
    TMeasContainer back("", 1000, "");
    back.LoadFromFile(pathFromQString(path));
    EXPECT_EQ(back.ScanCount(), 2);
    // After the round trip the description reads like the file name without its extension,
    // underscores included.
    EXPECT_EQ(back.GetDescription(), "Probe \xE9 \xB5_ 12_30");
}

// A member's description typed into the container dialog's list: what
// cannot be stored stays in the cell, not in the member, and OK names it.
TEST_F(DescriptionTextTest, MemberListCellsFollowTheSameRule)
{
    TPlot2DDlg* w = openSpectra();
    bool stayedOpen = false;
    std::string memberAfterRefusal;
    ui.answerMessage(MrOk);
    inContainerDialog(w, [&](TPropGeneralContDlg& d) {
        auto* list = field<QTableWidget>(d, "sgPropGenContList");
        EXPECT_TRUE(typeIntoCell(*list, 1, 0, QStringLiteral("em \u2192 1")));
        // Taken before OK, to show that the refused text stayed in the cell while the member kept
        // "em1".
        memberAfterRefusal = w->container().GetScan(1).GetDescription();
        QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
        stayedOpen = d.isVisible();
        EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("em \u2192 1"));
        EXPECT_TRUE(typeIntoCell(*list, 1, 0, QStringLiteral("em \u00b5 1")));
        QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
    });
    EXPECT_EQ(memberAfterRefusal, "em1");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(
        ui.messages()[0].text.startsWith(QStringLiteral("The Description cannot store these characters: \u2192\n")));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(w->container().GetScan(1).GetDescription(), "em \xB5 1");
}

// A scan's description and comment follow the same rule in the scan dialog.
TEST_F(DescriptionTextTest, ScanDialogNamesUnstorableCommentCharacters)
{
    auto c = std::make_unique<TMeasContainer>("One", 1000, "Emission Scan");
    auto s = std::make_unique<TExEmSpectralScan>("em", 200, "Emission Scan");
    s->SetAxisTitles("Wavelength", "nm", "Counts");
    s->SetScanParameters(300, 400, 2, 0.1f, 1);
    // The point count follows from the scan parameters, so they are set before the data is sized.
    s->Data().assign(size_t(s->GetPointCount()), 1.0f);
    s->UpdateYRange();
    c->AddScan(std::move(s));
    c->UpdateXRange();
    TPlot2DDlg* w = open(std::move(c));
    ui.answerMessage(MrOk);
    bool stayedOpen = false;
    runProperties(w, [&](TPropGeneralScanDlg& d) {
        auto* comment = field(d, "edtGenScanComment");
        // The degree sign is Latin-1 and passes, so the arrow alone is named in the message.
        retype(comment, QStringLiteral("5 \u00b0C \u2192 25 \u00b0C"));
        QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
        stayedOpen = d.isVisible();
        retype(comment, QStringLiteral("5 \u00b0C to 25 \u00b0C"));
        QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
        return false;
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(
        ui.messages()[0].text.startsWith(QStringLiteral("The Comment cannot store these characters: \u2192\n")));
    EXPECT_TRUE(stayedOpen);
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(w->container().GetScan(0).GetComment(), "5 \xB0""C to 25 \xB0""C");
}

} // namespace
