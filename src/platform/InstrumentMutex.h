#pragma once
// The named mutex "QAZ_VORB_PROGRAM" that tells which program controls the
// instrument: an exclusive flock on a lock file of that name in the runtime
// folder ($XDG_RUNTIME_DIR, else the temp folder), held for the process's life.

#include <string>

namespace vexa {

enum class MutexState {
    Owned,        // this process holds the lock
    OwnedByOther, // another process holds it
    Failed        // the lock file could not be created or locked
};

// Takes the lock (once per process; later calls answer the first result).
MutexState acquireInstrumentMutex();

// Path of the lock file.
std::string instrumentMutexPath();

} // namespace vexa
