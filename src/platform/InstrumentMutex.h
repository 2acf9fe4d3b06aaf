#pragma once
// The named mutex "QAZ_VORB_PROGRAM" that tells which program controls the
// instrument: an exclusive flock on a lock file of that name in the runtime
// folder ($XDG_RUNTIME_DIR, else the temp folder), held by the program that
// runs the instrument for as long as it runs.

#include <string>

namespace vexa {

enum class MutexState {
    Owned,        // this lock holds it
    OwnedByOther, // another program holds it (another process, or another
                  // lock of this process)
    Failed        // the lock file could not be created or locked
};

// Takes the lock on creation and lets it go when destroyed, so that a
// program run that ends leaves the instrument to the next.
class InstrumentLock {
public:
    InstrumentLock();
    ~InstrumentLock();
    InstrumentLock(const InstrumentLock&) = delete;
    InstrumentLock& operator=(const InstrumentLock&) = delete;

    MutexState state() const { return state_; }

private:
    int fd_ = -1;
    MutexState state_ = MutexState::Failed;
};

// Path of the lock file.
std::string instrumentMutexPath();

} // namespace vexa
