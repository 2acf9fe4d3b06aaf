/*
 * Loops over write on the raw descriptor: a partial write advances the pointer and shrinks the
 * count, an EINTR retries the same bytes, and another error returns its errno.
 */
#include "platform/FileWrite.h"

#include <cerrno>

#include <unistd.h>

namespace vexa {

int writeFully(QFileDevice& file, const void* data, int64_t n)
{
    const int fd = file.handle();
    if (fd < 0)
        return EBADF;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t written = ::write(fd, p, static_cast<size_t>(n));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += written;
        n -= written;
    }
    return 0;
}

} // namespace vexa
