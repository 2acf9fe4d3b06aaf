#include "platform/RunControls.h"

#include "platform/RunScope.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vexa {

namespace {

constexpr const char* OwnControlsProperty = "vexaKeepsOwnControlsInRuns";
constexpr const char* KeptOnProperty = "vexaKeptOnInRuns";

// A control of a window the run took, and whether it is to be on once the
// run has returned: it was on when the run took it, or its window turned
// it on meanwhile.
struct Held {
    QPointer<QObject> control;
    bool on = false;
};

class Controls : public QObject {
public:
    bool on = false;
    std::vector<Held> held;
    std::vector<QPointer<QObject>> keptNext;
    std::vector<QPointer<QObject>> keptNow;
    std::vector<QPointer<QWidget>> windows;
    bool turning = false;

    bool keptOn(const QObject* control) const
    {
        if (control->property(KeptOnProperty).toBool())
            return true;
        return std::any_of(keptNow.begin(), keptNow.end(), [control](const QPointer<QObject>& k) {
            return k.data() == control;
        });
    }

    Held* find(const QObject* control)
    {
        for (Held& h : held)
            if (h.control.data() == control)
                return &h;
        return nullptr;
    }

    // Off, whatever its window does, until the run has returned.
    void hold(QObject* control, bool wasOn)
    {
        held.push_back({control, wasOn});
        turning = true;
        if (auto* w = qobject_cast<QWidget*>(control)) {
            w->setEnabled(false);
        } else if (auto* a = qobject_cast<QAction*>(control)) {
            a->setEnabled(false);
            QObject::connect(a, &QAction::changed, this, [this, a] { actionChanged(a); });
        }
        turning = false;
    }

    // Every control of the window off, but those kept on.
    void takeWindow(QWidget* window)
    {
        if (!window || std::any_of(windows.begin(), windows.end(),
                                   [window](const QPointer<QWidget>& w) { return w.data() == window; }))
            return;
        windows.emplace_back(window);
        for (QWidget* w : window->findChildren<QWidget*>())
            if (control(w) && !keptOn(w) && !find(w))
                hold(w, !w->testAttribute(Qt::WA_ForceDisabled));
        for (QAction* a : window->findChildren<QAction*>())
            if (!a->isSeparator() && !keptOn(a) && !find(a))
                hold(a, a->isEnabled());
    }

    // A window the run takes: not the windows that keep their own commands,
    // nor modal dialogs and questions, nor pop-ups.
    static bool taken(const QWidget* w)
    {
        if (!w->isWindow() || !w->isVisible() || w->isModal())
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            return false;
        return !w->property(OwnControlsProperty).toBool();
    }

    // What the operator acts with; views (a read-only text, scroll bars,
    // tab bars) stay.
    static bool control(const QWidget* w)
    {
        if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QTabBar*>(w))
            return false;
        if (const auto* t = qobject_cast<const QTextEdit*>(w))
            return !t->isReadOnly();
        if (const auto* t = qobject_cast<const QPlainTextEdit*>(w))
            return !t->isReadOnly();
        return qobject_cast<const QAbstractButton*>(w) || w->focusPolicy() != Qt::NoFocus;
    }

    // The window's own code turned a held control on: it is to be on after
    // the run, and stays off until then.
    void actionChanged(QAction* a)
    {
        if (!on || turning || !a->isEnabled())
            return;
        if (Held* h = find(a)) {
            h->on = true;
            turning = true;
            a->setEnabled(false);
            turning = false;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!on || turning || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::EnabledChange) {
            // Turned on by its window (the control, or one it lies in).
            Held* h = w->testAttribute(Qt::WA_ForceDisabled) ? nullptr : find(w);
            if (h) {
                h->on = true;
                turning = true;
                w->setEnabled(false);
                turning = false;
            }
        } else if (event->type() == QEvent::Show && taken(w)) {
            takeWindow(w);
        }
        return false;
    }

    void start()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        on = true;
        keptNow.swap(keptNext);
        keptNext.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (taken(w))
                takeWindow(w);
        // The window's own changes, and a window shown while the run goes on.
        app->installEventFilter(this);
    }

    void end()
    {
        if (!on)
            return;
        on = false;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        std::vector<Held> back;
        back.swap(held);
        windows.clear();
        keptNow.clear();
        for (const Held& h : back) {
            QObject* c = h.control.data();
            if (!c)
                continue;
            QObject::disconnect(c, nullptr, this, nullptr);
            if (!h.on)
                continue;
            if (auto* w = qobject_cast<QWidget*>(c))
                w->setEnabled(true);
            else if (auto* a = qobject_cast<QAction*>(c))
                a->setEnabled(true);
        }
    }
};

Controls& runControls()
{
    static auto* controls = new Controls;
    return *controls;
}

} // namespace

void runControlsOff()
{
    runControls().start();
}

void runControlsBack()
{
    runControls().end();
}

void RunControls::keepsOwnControls(QObject& window)
{
    window.setProperty(OwnControlsProperty, true);
}

void RunControls::keepOnInRuns(QObject& control)
{
    control.setProperty(KeptOnProperty, true);
}

void RunControls::keepOnInNextRun(QObject& control)
{
    // Inside a run nothing starts another.
    if (!RunScope::active())
        runControls().keptNext.emplace_back(&control);
}

} // namespace vexa
