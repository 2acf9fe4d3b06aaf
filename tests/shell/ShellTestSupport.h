#pragma once
// Helpers of the shell's tests: answering modal dialogs, the scripted
// services of a main window.

#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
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

#include <cmath>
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

// A decay of 64 channels of 50 ps falling from 1005 counts.
inline std::unique_ptr<TTimeScan> decay(const std::string& name, const std::string& type = "Time Scan")
{
    auto s = std::make_unique<TTimeScan>(name, 5000, type);
    s->SetTimeAxis(64, 1, 0.05f, 1, 0);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->AllocateData();
    for (int i = 0; i < 64; ++i)
        s->Data()[size_t(i)] = float(1000 * std::exp(-i / 10.0) + 5);
    s->UpdateYRange();
    return s;
}

// A spectrum of 21 points from 400 to 420 nm, a ripple on 100 counts.
inline std::unique_ptr<TExEmSpectralScan> spectrum(const std::string& name, const std::string& type)
{
    auto s = std::make_unique<TExEmSpectralScan>(name, 200, type);
    s->SetScanParameters(400, 420, 1, 0.1f, 1);
    s->SetAxisTitles("Em Wavelength", "nm", "Counts");
    std::vector<float> values(size_t(s->GetPointCount()));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(100 + 50 * std::sin(double(i) / 3.0));
    s->Data() = vexa::FloatArray(values.begin(), values.end());
    s->UpdateYRange();
    return s;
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
