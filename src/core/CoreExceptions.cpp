/*
 * Builds the end-of-file error and folds POSIX permission errors, a read-only file system among
 * them, into one access-denied code.
 */
#include "core/CoreExceptions.h"

#include <cerrno>

namespace vexa {

EInOutError readBeyondEnd()
{
    return EInOutError("Read beyond end of file", kErrorHandleEof);
}

int osCodeFromErrno(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    default:
        return 0;
    }
}

} // namespace vexa
