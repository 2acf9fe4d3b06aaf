#pragma once
// The application object of the program: an exception that a command lets
// escape from an event handler is reported to the operator (message box with
// the program's title) and the program goes on, as the default handler of
// the message loop.

#include <QApplication>

namespace vexa {

class VexaApplication : public QApplication {
public:
    VexaApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vexa
