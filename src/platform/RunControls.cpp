#include "platform/RunControls.h"

#include "platform/RunScope.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace vexa {

namespace {

// The named few a run leaves on.
constexpr RunControls::Kept KeptInRuns[] = {
    // A close in a run is the close rule's to refuse or to keep for the
    // run's end, as the title bar's is.
    {"FormCardOnlyControl", "btnSampleSetupLiveClose", false},
    // The manual window's Stop ends the decay it started.
    {"FormCardOnlyControl", "sbSampleSetupLiveStop", true},
};

// The main window keeps its own rule (see the header).
constexpr const char* OwnRuleWindow = "QAZAppForm";

// On a control or action the run holds off, and on a window it took.
constexpr const char* HeldProperty = "vexaHeldInRun";

class Controls : public QObject {
public:
    bool on = false;
    // The window that starts the next run, and the one that started this.
    QPointer<QWidget> starterNext;
    QPointer<QWidget> starter;

    // A window the run takes: not the one that keeps its own rule, nor
    // modal dialogs and questions, nor pop-ups.
    static bool taken(const QWidget* w)
    {
        if (!w->isWindow() || !w->isVisible() || w->isModal())
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            return false;
        return w->objectName() != QLatin1String(OwnRuleWindow);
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

    bool kept(const QWidget* window, const QObject* control) const
    {
        for (const RunControls::Kept& k : KeptInRuns)
            if (window->objectName() == QLatin1String(k.window) && control->objectName() == QLatin1String(k.control)
                && (!k.itsOwnRun || window == starter.data()))
                return true;
        return false;
    }

    // Off for the run, its own flag left as its window set it.
    static void holdOff(QWidget* w)
    {
        const bool own = !w->testAttribute(Qt::WA_ForceDisabled);
        w->setEnabled(false);
        w->setAttribute(Qt::WA_ForceDisabled, !own);
    }

    void mark(QObject* o)
    {
        o->setProperty(HeldProperty, true);
        marked_.emplace_back(o);
    }

    void holdAction(QAction* a)
    {
        mark(a);
        if (QActionGroup* own = a->actionGroup()) {
            // A window's own group: off as a whole, as it was after.
            if (!own->property(HeldProperty).toBool()) {
                mark(own);
                groups_.push_back({own, own->isEnabled()});
                own->setEnabled(false);
            }
            return;
        }
        if (!group_) {
            group_ = new QActionGroup(this);
            group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            group_->setEnabled(false);
        }
        group_->addAction(a);
        joined_.emplace_back(a);
    }

    // Every control of `window` in `part` (the window, or a part of it just
    // shown) off, but those kept; not those of a window inside it (each
    // window is taken as it shows).
    void takeControls(QWidget* window, QWidget* part)
    {
        auto consider = [&](QWidget* w) {
            if (w->window() == window && control(w) && !kept(window, w) && !w->property(HeldProperty).toBool()) {
                mark(w);
                held_.emplace_back(w);
                holdOff(w);
            }
        };
        if (part != window)
            consider(part);
        for (QWidget* w : part->findChildren<QWidget*>())
            consider(w);
        for (QAction* a : part->findChildren<QAction*>()) {
            auto* owner = qobject_cast<QWidget*>(a->parent());
            if (owner && owner->window() == window && !a->isSeparator() && !kept(window, a)
                && !a->property(HeldProperty).toBool())
                holdAction(a);
        }
    }

    void takeWindow(QWidget* window)
    {
        if (!window->property(HeldProperty).toBool())
            mark(window);
        takeControls(window, window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!on || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::EnabledChange) {
            // Turned on by its window (the control, or one it lies in): its
            // own flag says so; off again until the run has returned.
            if (w->isEnabled() && w->property(HeldProperty).toBool() && !w->isWindow())
                holdOff(w);
        } else if (event->type() == QEvent::Show) {
            if (taken(w))
                takeWindow(w);
            else if (!w->isWindow() && w->window()->property(HeldProperty).toBool())
                takeControls(w->window(), w);
        }
        return false;
    }

    void start()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        on = true;
        starter = starterNext;
        starterNext = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (taken(w))
                takeWindow(w);
        // The window's own changes, and a window or part shown in the run.
        app->installEventFilter(this);
    }

    void end()
    {
        if (!on)
            return;
        on = false;
        starter = nullptr;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        // The run's group on: each action it held takes its own choice.
        if (group_) {
            group_->setEnabled(true);
            for (const QPointer<QAction>& a : joined_)
                if (a)
                    group_->removeAction(a);
            group_->setEnabled(false);
        }
        joined_.clear();
        for (const HeldGroup& g : groups_)
            if (g.group)
                g.group->setEnabled(g.on);
        groups_.clear();
        for (const QPointer<QObject>& o : marked_)
            if (o)
                o->setProperty(HeldProperty, QVariant());
        marked_.clear();
        std::vector<QPointer<QWidget>> back;
        back.swap(held_);
        for (const QPointer<QWidget>& w : back)
            if (w)
                w->setEnabled(!w->testAttribute(Qt::WA_ForceDisabled));
    }

private:
    struct HeldGroup {
        QPointer<QActionGroup> group;
        bool on = false;
    };
    std::vector<QPointer<QWidget>> held_;
    std::vector<QPointer<QAction>> joined_;
    std::vector<HeldGroup> groups_;
    std::vector<QPointer<QObject>> marked_;
    QActionGroup* group_ = nullptr;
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

std::span<const RunControls::Kept> RunControls::keptInRuns()
{
    return KeptInRuns;
}

const char* RunControls::ownRuleWindow()
{
    return OwnRuleWindow;
}

void RunControls::startsNextRun(QWidget& window)
{
    // Inside a run nothing starts another.
    if (!RunScope::active())
        runControls().starterNext = &window;
}

} // namespace vexa
