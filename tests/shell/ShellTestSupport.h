#pragma once
// Helpers of the shell's tests: answering modal dialogs, the scripted
// services of a main window.

#include "platform/Registry.h"
#include "shell/TQAZAppForm.h"
#include "ShellFakes.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vexa::test {

// Runs f on the next modal dialog once its event loop runs (the dialog is
// shown with exec()). A dialog that never appears fails the test instead of
// hanging it.
inline void whenModal(std::function<void(QDialog*)> f, int triesLeft = 200)
{
    QTimer::singleShot(0, [f, triesLeft] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            f(d);
            return;
        }
        if (triesLeft > 0) {
            whenModal(f, triesLeft - 1);
            return;
        }
        ADD_FAILURE() << "no modal dialog appeared";
    });
}

// The shipped configuration, in place before the program starts.
inline bool shippedConfiguration()
{
    Registry& reg = Registry::instance();
    reg.deleteKey(Hive::CurrentUser, "\\Software");
    reg.deleteKey(Hive::LocalMachine, "\\Software");
    reg.importRegFile(fixturePath("../../data/Vexa.reg"));
    return true;
}

// After a menu item was chosen: what it opened put away, and the window
// under test (if any) active again.
inline void putAwayAfterItem(TQAZAppForm& main, const QPointer<QMdiSubWindow>& home)
{
    if (main.ManualWindowFlag())
        main.ManualWindowClosed();
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != &main && t->isVisible() && !t->inherits("QMenu"))
            t->close();
    if (home)
        main.mdiArea()->setActiveSubWindow(home);
    QCoreApplication::processEvents();
}

// The services a test's main window is built on.
class ShellFixture : public ::testing::Test {
protected:
    FakeShellServices services;
};

} // namespace vexa::test
