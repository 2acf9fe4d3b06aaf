/*
 * Tests the calls that put message boxes, file, font and colour dialogs before the user, mostly
 * without showing any. While a ScriptedUi lives it is what vexa::ui() returns, and messageBox and
 * openHelpFile reach it too. A test queues the answers first, makes the calls, then reads back
 * what was recorded. The last test has no ScriptedUi and works Qt's real save dialog from a timer.
 */
#include "platform/HelpFile.h"
#include "ScriptedUi.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vexa;
using vexa::test::ScriptedUi;

TEST(ScriptedUi, RecordsEachCallAndAnswersFromItsQueue)
{
    ScriptedUi ui;
    ui.answerMessage(MrNo);
    ui.answerMessage(MrRetry);
    // Open and save dialogs draw on one queue in call order: the open call gets the path, the save
    // call the nullopt that stands for a cancelled dialog.
    ui.answerFile(QString("/data/a.fl"));
    ui.answerFile(std::nullopt);
    ui.answerColour(0x0000FFu);

    // The default button is MrYes but the queued answer is MrNo, so the result shows that the
    // queue decides.
    EXPECT_EQ(vexa::messageBox("Save changes?", "Confirm Close", MsgIcon::Question,
                               MsgButtons::YesNoCancel, MrYes),
              MrNo);
    EXPECT_EQ(vexa::messageBox("Card busy", "Error", MsgIcon::Error, MsgButtons::RetryCancel), MrRetry);
    EXPECT_EQ(vexa::ui().openFileName({"Open", "/data", "", "Lifetime files (*.fl)", ""}), "/data/a.fl");
    EXPECT_EQ(vexa::ui().saveFileName({"Save As", "/data", "a.fl", "", "fl"}), std::nullopt);
    EXPECT_EQ(vexa::ui().chooseColour(0), 0x0000FFu);
    messageBeep(BeepType::Asterisk);

    ASSERT_EQ(ui.messages().size(), 2u);
    const MessageBoxCall& first = ui.messages()[0];
    EXPECT_EQ(first.text, "Save changes?");
    EXPECT_EQ(first.caption, "Confirm Close");
    EXPECT_EQ(first.icon, MsgIcon::Question);
    EXPECT_EQ(first.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(first.defaultButton, MrYes);
    ASSERT_EQ(ui.fileDialogs().size(), 2u);
    EXPECT_EQ(ui.fileDialogs()[1].fileName, "a.fl");
    EXPECT_EQ(ui.fileDialogs()[1].defaultSuffix, "fl");
    EXPECT_EQ(ui.colourDialogs(), 1);
    EXPECT_EQ(ui.beeps(), std::vector<BeepType>{BeepType::Asterisk});
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST(ScriptedUi, AnUnexpectedCallFailsTheTest)
{
    // Nothing is queued, so each call below fails the test and still returns as if the user had
    // cancelled: MrCancel, even from a Yes/No box, or nullopt.
    ScriptedUi ui;
    // (EXPECT_NONFATAL_FAILURE's statement may not name locals: the calls go
    // through the installed service.)
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(vexa::messageBox("Overwrite?", "Warning", MsgIcon::Warning,
                                                       MsgButtons::YesNo),
                                      MrCancel),
                            "unexpected message box \"Overwrite?\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(vexa::ui().openFileName({}), std::nullopt), "unexpected open-file dialog");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(vexa::ui().chooseFont({}), std::nullopt), "unexpected font dialog");
    // Recorded all the same, so that the test can say what was shown.
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.fontDialogs(), 1);

    // Answers left over show in allAnswersUsed.
    ui.answerPrinter(true);
    EXPECT_FALSE(ui.allAnswersUsed());

    // Automatic answers: the default button, else the first.
    ui.setAutoAnswerMessages(true);
    // MrNo is not the first button of YesNo, so only the default can give this result. The next
    // call names no default and gets the first, MrAbort.
    EXPECT_EQ(vexa::messageBox("a", "b", MsgIcon::None, MsgButtons::YesNo, MrNo), MrNo);
    EXPECT_EQ(vexa::messageBox("a", "b", MsgIcon::None, MsgButtons::AbortRetryIgnore), MrAbort);
}

TEST(ScriptedUi, RestoresTheQtServiceWhenDestroyed)
{
    UiService* before = &vexa::ui();
    {
        // The inner block ends this object's life before the last check, which needs the earlier
        // service back at the same address.
        ScriptedUi ui;
        EXPECT_EQ(&vexa::ui(), &ui);
    }
    EXPECT_EQ(&vexa::ui(), before);
}

TEST(HelpFile, AMissingFileIsReportedThroughTheUiService)
{
    ScriptedUi ui;
    // The missing file brings up one box. Without this answer it would count as unexpected and
    // fail the test.
    ui.answerMessage(MrOk);
    EXPECT_FALSE(openHelpFile("/no/such/folder/Vexa.chm"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot find help file /no/such/folder/Vexa.chm");
    EXPECT_EQ(ui.messages()[0].caption, "Help");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::Ok);
}

// Qt's save dialog: a name typed without extension takes that of the file
// type chosen in the dialog, and keeps the caller's default otherwise.
TEST(QtUi, SavedNameTakesTheExtensionOfTheChosenFileType)
{
    const QTemporaryDir dir;
    struct Case {
        int typeSteps; // presses of Down in the file-type list
        const char* typed;
        const char* expected;
    };
    // With no step the type stays Lifetime and "pic" becomes "pic.fl". One step down picks
    // Picture, whose svg wins over the default suffix fl. In the third case the typed extension
    // stays although Picture is chosen.
    for (const Case& c : {Case{0, "pic", "pic.fl"}, Case{1, "pic", "pic.svg"},
                          Case{1, "pic.fl", "pic.fl"}}) {
        SCOPED_TRACE(c.expected);
        // saveFileName returns only when the dialog closes, so the input is posted beforehand and
        // runs in the dialog's own event loop. The references it captures stay valid because the
        // call ends within the same pass.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // These are the object names Qt gives the children of its own widget dialog; a native
            // dialog has no such children to find.
            auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            for (int i = 0; i < c.typeSteps; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            name->setText(QString::fromLatin1(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        FileDialogCall call;
        call.folder = dir.path();
        // The order of the types matters: typeSteps counts down from the first, so 0 is Lifetime
        // and 1 is Picture.
        call.filter = QStringLiteral("Lifetime (*.fl *.FL);;Picture (*.svg)");
        call.defaultSuffix = QStringLiteral("fl");
        const auto chosen = vexa::ui().saveFileName(call);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->toStdString(), (dir.path() + "/" + c.expected).toStdString());
    }
}
