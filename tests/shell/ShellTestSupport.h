#pragma once
// Helpers of the shell's tests: answering modal dialogs, the scripted
// services of a main window.

#include "ShellFakes.h"

#include <QApplication>
#include <QDialog>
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

// The services a test's main window is built on.
class ShellFixture : public ::testing::Test {
protected:
    FakeShellServices services;
};

} // namespace vexa::test
