#pragma once
// Every close of a window of the main window's work area passes here: the
// frames on the MDI area and the windows in them, and the windows the main
// window owns outside it (the manual window, the status windows), whatever
// kind of window they are and however the close comes (title bar, a menu,
// Close All, a command that closes its source window, Alt+F4).
//
// - A window that belongs to a run (vexa::RunFilledWindow: filled by it,
//   from then to the run's end, its waits included) refuses, and the
//   operator is told why.
// - During a run any other window decides for itself (its save question),
//   and a window that agrees leaves the screen and the MDI area at once but
//   is freed only once the outermost run has returned: the run may still
//   hold it, its container or its menus.
// - Outside a run a close goes its usual way.
//
// An application event filter for the windows below one main window, so
// that no window can be added past it. Modal dialogs and pop-ups are not
// the work area's: they close as they do. GUI thread only.

#include <QObject>
#include <QSet>

class QCloseEvent;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace vexa {

class WorkAreaGate : public QObject {
public:
    // Guards the windows below `host` for as long as the gate lives.
    explicit WorkAreaGate(QWidget& host);
    ~WorkAreaGate() override;
    WorkAreaGate(const WorkAreaGate&) = delete;
    WorkAreaGate& operator=(const WorkAreaGate&) = delete;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // The frame on the MDI area (nullptr for a window outside it) and the
    // window the operator sees in it.
    struct Window {
        QMdiSubWindow* frame = nullptr;
        QWidget* content = nullptr;
    };
    Window windowOf(QWidget* widget) const;
    bool below(const QWidget* widget) const;
    // A close during a run that the window agreed to: true when accepted.
    bool closeDuringRun(QWidget* closing, const Window& window);
    // After a window left the area during a run: the next one is active.
    static void activateNext(QMdiArea& area);

    QWidget& host_;
    // The windows whose own close handling the gate is running.
    QSet<QObject*> asking_;
};

} // namespace vexa
