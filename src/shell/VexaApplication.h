#pragma once
// The application object of the program: an exception that a command lets
// escape from an event handler is reported to the operator (message box with
// the program's title) and the program goes on, as the default handler of
// the message loop.

#include <QApplication>

#include <string>
#include <vector>

namespace vexa {

class VexaApplication : public QApplication {
public:
    // Qt takes its own options out of argv; the rest are the files to open.
    VexaApplication(int& argc, char** argv) : QApplication(argc, argv)
    {
        for (int i = 1; i < argc; ++i)
            files_.emplace_back(argv[i]);
    }
    bool notify(QObject* receiver, QEvent* event) override;
    // The command line's file arguments with the bytes the system gave.
    const std::vector<std::string>& CommandLineFiles() const { return files_; }

private:
    std::vector<std::string> files_;
};

} // namespace vexa
