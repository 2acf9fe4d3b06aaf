/*
 * Maps control of the instrument onto an flock on a file whose descriptor the lock object keeps
 * open. The constructor settles the state once, without waiting, and the destructor releases the
 * lock by closing. The file itself stays behind; only the lock on it counts.
 */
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

InstrumentLock::InstrumentLock()
{
    const int fd = open(instrumentMutexPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd; // the lock lives as long as the descriptor stays open
        state_ = MutexState::Owned;
        return;
    }
    // Saved first, since close may overwrite errno.
    const int err = errno;
    close(fd);
    state_ = err == EWOULDBLOCK ? MutexState::OwnedByOther : MutexState::Failed;
}

InstrumentLock::~InstrumentLock()
{
    if (fd_ >= 0)
        close(fd_);
}

} // namespace vexa
