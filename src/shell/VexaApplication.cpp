/*
 * Guards event delivery: a std::exception leaving a handler is reported, and the event counts as
 * not handled.
 */
#include "shell/VexaApplication.h"

#include "shell/TQAZAppForm.h"

namespace vexa {

bool VexaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(e);
    }
    return false;
}

} // namespace vexa
