#include "shell/WorkAreaGate.h"

#include "platform/RunScope.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace vexa {

WorkAreaGate::WorkAreaGate(QWidget& host) : host_(host)
{
    qApp->installEventFilter(this);
}

WorkAreaGate::~WorkAreaGate()
{
    qApp->removeEventFilter(this);
}

bool WorkAreaGate::below(const QWidget* widget) const
{
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
        if (p == &host_)
            return true;
    return false;
}

WorkAreaGate::Window WorkAreaGate::windowOf(QWidget* widget) const
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(widget)) {
        if (!below(frame))
            return {};
        return {frame, frame->widget() ? frame->widget() : frame};
    }
    if (auto* frame = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        return frame->widget() == widget && below(frame) ? Window{frame, widget} : Window{};
    if (!widget->isWindow() || widget->isModal() || !below(widget))
        return {};
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return {nullptr, widget};
    default:
        return {}; // pop-ups, tool tips, the splash
    }
}

bool WorkAreaGate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::Close || !object->isWidgetType() || asking_.contains(object))
        return false;
    const Window window = windowOf(static_cast<QWidget*>(object));
    if (!window.content)
        return false;
    auto* close = static_cast<QCloseEvent*>(event);
    auto* filled = dynamic_cast<RunFilledWindow*>(window.content);
    if (filled && filled->HeldByRun()) {
        messageBox(QString::fromLatin1(RunFilledWindow::StopFirstText), window.content->windowTitle(),
                   MsgIcon::Information);
        close->ignore();
        return true;
    }
    if (!RunScope::active())
        return false;
    close->setAccepted(closeDuringRun(static_cast<QWidget*>(object), window));
    return true;
}

// While a run measures, the window the operator works in is often outside
// the area (the status window, a question), so the area has no active
// window and does not pass activation on when one leaves it: the main
// window would keep the caption and the menus of the window gone. The most
// recently active window left takes over, as after any close.
void WorkAreaGate::activateNext(QMdiArea& area)
{
    if (area.activeSubWindow())
        return;
    const QList<QMdiSubWindow*> order = area.subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if ((*it)->isVisible()) {
            area.setActiveSubWindow(*it);
            return;
        }
}

bool WorkAreaGate::closeDuringRun(QWidget* closing, const Window& window)
{
    QPointer<QWidget> outer = window.frame ? static_cast<QWidget*>(window.frame) : window.content;
    QPointer<QWidget> content = window.content;
    const bool outerFrees = outer->testAttribute(Qt::WA_DeleteOnClose);
    const bool contentFrees = content->testAttribute(Qt::WA_DeleteOnClose);
    // Whatever the window's own close does, it must not free the window.
    outer->setAttribute(Qt::WA_DeleteOnClose, false);
    content->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject* const asked[] = {closing, window.content};
    for (QObject* o : asked)
        asking_.insert(o);
    QCloseEvent ask;
    QCoreApplication::sendEvent(closing, &ask);
    for (QObject* o : asked)
        asking_.remove(o);
    if (!outer || !content)
        return true; // its own close freed it: nothing left to keep
    if (!ask.isAccepted()) {
        outer->setAttribute(Qt::WA_DeleteOnClose, outerFrees);
        content->setAttribute(Qt::WA_DeleteOnClose, contentFrees);
        return false;
    }
    // Off the screen and the area now (no empty frame, the next window
    // active); freed, as it would have been, once the run has returned.
    if (QMdiArea* area = window.frame ? window.frame->mdiArea() : nullptr) {
        area->removeSubWindow(window.frame);
        activateNext(*area);
    }
    outer->hide();
    if (outerFrees || contentFrees)
        RunScope::freeAfterRun(outer);
    return true;
}

} // namespace vexa
