#pragma once
// The operator's ways of closing a window, as input that the program meets
// where it handles its messages: a click on the close button in a frame's
// title bar, a click on a button, a menu item chosen, the window manager's
// close of a top-level window (its title bar, Alt+F4). The post* forms put
// the input on the event queue, so that it arrives at the next pump of a
// run, not inside the test's own code.

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QWindow>

namespace vexa::test {

// The centre of the close button in a frame's title bar.
inline QPoint titleBarCloseButton(QMdiSubWindow& frame)
{
    QStyleOptionTitleBar bar;
    bar.initFrom(&frame);
    bar.titleBarFlags = frame.windowFlags();
    bar.titleBarState = frame.windowState();
    bar.subControls = QStyle::SC_All;
    QStyle* style = frame.style();
    // As the frame lays its title bar out: inside a border of 4.
    const int border = 4;
    bar.rect = QRect(border, border, frame.width() - 2 * border,
                     style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &frame) - border);
    return style->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, &frame).center();
}

// The operator's click on the close button in a frame's title bar, at once.
inline void clickTitleBarClose(QMdiSubWindow& frame)
{
    const QPoint button = titleBarCloseButton(frame);
    // The pointer comes onto the button (which lights it), then clicks.
    QMouseEvent over(QEvent::MouseMove, button, frame.mapToGlobal(button), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&frame, &over);
    QTest::mouseClick(&frame, Qt::LeftButton, Qt::NoModifier, button);
}

// A left click at `at` of the widget, posted: the pointer onto the spot,
// pressed, released.
inline void postClick(QWidget& widget, QPoint at)
{
    const QPoint global = widget.mapToGlobal(at);
    QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseMove, at, global, Qt::NoButton,
                                                         Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
}

// The close button of a frame's title bar clicked, posted.
inline void postTitleBarClose(QMdiSubWindow& frame)
{
    postClick(frame, titleBarCloseButton(frame));
}

// A button clicked in its middle, posted.
inline void postClick(QWidget& button)
{
    postClick(button, button.rect().center());
}

// A menu item chosen, posted.
inline void postTrigger(QAction& item)
{
    QMetaObject::invokeMethod(&item, [&item] { item.trigger(); }, Qt::QueuedConnection);
}

// The window manager closes a top-level window (its title bar's close
// button, Alt+F4), posted.
inline void postWindowClose(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    QMetaObject::invokeMethod(handle, [handle] { handle->close(); }, Qt::QueuedConnection);
}

} // namespace vexa::test
