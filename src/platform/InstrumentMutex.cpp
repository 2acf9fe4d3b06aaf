#include "platform/InstrumentMutex.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vexa {

std::string instrumentMutexPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = (runtime && *runtime && QDir(runtime).exists())
                             ? std::string(runtime)
                             : QDir::tempPath().toStdString();
    return folder + "/QAZ_VORB_PROGRAM";
}

MutexState acquireInstrumentMutex()
{
    static const MutexState state = [] {
        const int fd = open(instrumentMutexPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return MutexState::Failed;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return MutexState::Owned; // fd stays open: the lock lives as long as the process
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? MutexState::OwnedByOther : MutexState::Failed;
    }();
    return state;
}

} // namespace vexa
