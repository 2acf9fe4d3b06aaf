// Nothing changes under a run: from the outermost run's start to its end
// every control of every open window is off, windows shown in the run
// included, but the named few, the main window's own rule, modal dialogs
// and what only shows; whatever the window decides about its controls
// meanwhile is what it reads (isEnabledTo) and what holds once the run
// has returned.

#include "platform/RunControls.h"
#include "platform/RunScope.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace vexa;

namespace {

// A window as the program builds them: buttons, an edit and a list in a
// group, an action, and views (a read-only log, a scroll bar).
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* on = new QPushButton("On", window.get());
    QPushButton* off = new QPushButton("Off", window.get());
    QGroupBox* group = new QGroupBox(window.get());
    QLineEdit* edit = new QLineEdit(group);
    QComboBox* list = new QComboBox(group);
    QAction* action = new QAction("Act", window.get());
    QPlainTextEdit* log = new QPlainTextEdit(window.get());
    QScrollBar* scroll = new QScrollBar(window.get());

    explicit Window(const char* name = "SomeWindow")
    {
        window->setObjectName(name);
        auto* layout = new QVBoxLayout(window.get());
        for (QWidget* w : {static_cast<QWidget*>(on), static_cast<QWidget*>(off), static_cast<QWidget*>(group),
                           static_cast<QWidget*>(log), static_cast<QWidget*>(scroll)})
            layout->addWidget(w);
        auto* inGroup = new QVBoxLayout(group);
        inGroup->addWidget(edit);
        inGroup->addWidget(list);
        window->addAction(action);
        log->setReadOnly(true);
        off->setEnabled(false);
        window->show();
    }
    bool own(const QWidget* w) const { return w->isEnabledTo(window.get()); }
};

TEST(RunControls, EveryControlOffForTheRunAndAsItsWindowLastSetItAfter)
{
    Window w;
    {
        RunScope run;
        for (QWidget* c : {static_cast<QWidget*>(w.on), static_cast<QWidget*>(w.off), static_cast<QWidget*>(w.edit),
                           static_cast<QWidget*>(w.list)})
            EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
        EXPECT_FALSE(w.action->isEnabled());
        // What only shows stays.
        EXPECT_TRUE(w.log->isEnabled());
        EXPECT_TRUE(w.scroll->isEnabled());
        // The window's own choices read as it made them.
        EXPECT_TRUE(w.own(w.on));
        EXPECT_FALSE(w.own(w.off));
        EXPECT_TRUE(w.own(w.edit));

        // The window changes its controls in the run: they stay off, and it
        // reads what it chose.
        w.on->setEnabled(false);
        w.off->setEnabled(true);
        w.action->setEnabled(false);
        w.group->setEnabled(false);
        EXPECT_FALSE(w.own(w.edit));
        w.group->setEnabled(true);
        EXPECT_TRUE(w.own(w.edit));
        for (QWidget* c : {static_cast<QWidget*>(w.on), static_cast<QWidget*>(w.off), static_cast<QWidget*>(w.edit),
                           static_cast<QWidget*>(w.list)})
            EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className() << " turned on under the run";
        EXPECT_FALSE(w.own(w.on));
        EXPECT_TRUE(w.own(w.off));

        // A scope inside the run changes nothing.
        {
            RunScope inner;
        }
        EXPECT_FALSE(w.off->isEnabled());
    }
    // As the window last set each one.
    EXPECT_FALSE(w.on->isEnabled());
    EXPECT_TRUE(w.off->isEnabled());
    EXPECT_TRUE(w.edit->isEnabled());
    EXPECT_TRUE(w.list->isEnabled());
    EXPECT_FALSE(w.action->isEnabled());
    // A control the window turned off before the run and left alone stays
    // off; the next run restores as well.
    {
        RunScope run;
        EXPECT_FALSE(w.off->isEnabled());
    }
    EXPECT_FALSE(w.on->isEnabled());
    EXPECT_TRUE(w.off->isEnabled());
    w.action->setEnabled(true);
    EXPECT_TRUE(w.action->isEnabled());
}

TEST(RunControls, WindowsAndPartsShownInTheRunAreOffButModalDialogsStay)
{
    Window before;
    QPushButton* later = new QPushButton("Later", before.window.get());
    later->hide();
    RunScope run;
    // A window opened in the run, and a part of an open one shown.
    Window opened("Opened");
    later->show();
    EXPECT_FALSE(opened.on->isEnabled());
    EXPECT_FALSE(opened.edit->isEnabled());
    EXPECT_FALSE(later->isEnabled());
    // The run's own set-up or question: modal, as it stays.
    QDialog question;
    auto* yes = new QPushButton("Yes", &question);
    question.setModal(true);
    question.show();
    EXPECT_TRUE(yes->isEnabled());
}

TEST(RunControls, TheNamedFewAndTheMainWindowStay)
{
    // The program's own list, as it names it.
    std::vector<std::tuple<std::string, std::string, bool>> named;
    for (const RunControls::Kept& k : RunControls::keptInRuns())
        named.emplace_back(k.window, k.control, k.itsOwnRun);
    const std::vector<std::tuple<std::string, std::string, bool>> expected{
        {"FormCardOnlyControl", "btnSampleSetupLiveClose", false},
        {"FormCardOnlyControl", "sbSampleSetupLiveStop", true},
    };
    EXPECT_EQ(named, expected);
    EXPECT_STREQ(RunControls::ownRuleWindow(), "QAZAppForm");

    Window manual("FormCardOnlyControl");
    manual.on->setObjectName("sbSampleSetupLiveStop");
    manual.off->setObjectName("btnSampleSetupLiveClose");
    manual.off->setEnabled(true);
    Window main("QAZAppForm");
    // Another run: Close stays, Stop does not.
    {
        RunScope run;
        EXPECT_TRUE(manual.off->isEnabled());
        EXPECT_FALSE(manual.on->isEnabled());
        EXPECT_FALSE(manual.edit->isEnabled());
        EXPECT_TRUE(main.on->isEnabled());
        EXPECT_TRUE(main.edit->isEnabled());
        EXPECT_TRUE(main.action->isEnabled());
    }
    // The run the window starts: its Stop as well.
    RunControls::startsNextRun(*manual.window);
    {
        RunScope run;
        EXPECT_TRUE(manual.on->isEnabled());
        EXPECT_FALSE(manual.edit->isEnabled());
    }
    // Only that run.
    {
        RunScope run;
        EXPECT_FALSE(manual.on->isEnabled());
    }
    EXPECT_TRUE(manual.on->isEnabled());
}

} // namespace
