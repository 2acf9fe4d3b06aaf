// Takes the instrument mutex in a process of its own and answers with the
// exit code: 0 owned, 1 owned by another process, 2 failed.

#include "platform/InstrumentMutex.h"

int main()
{
    const vexa::InstrumentLock lock;
    switch (lock.state()) {
    case vexa::MutexState::Owned: return 0;
    case vexa::MutexState::OwnedByOther: return 1;
    case vexa::MutexState::Failed: return 2;
    }
    return 2;
}
