#pragma once
// Writing a file so that a failure carries the operating system's own error.
//
// Qt's file devices stop at a partial write (a full disk, a file-size limit)
// without an error text, so the caller can only say "Unknown error"; and
// bytes still in their buffer when the file is closed are lost without any
// report, so that a QSaveFile can commit a cut file. Writing through the
// descriptor goes on after a partial write until every byte is written or
// the system answers with its error.

#include <QFileDevice>

#include <cstdint>

namespace vexa {

// Writes n bytes at the descriptor's position of an open file (a QFile or a
// QSaveFile; nothing may be left in its own write buffer). Returns 0 when
// every byte was written, else the errno of the failed write (EBADF for a
// device without a descriptor).
int writeFully(QFileDevice& file, const void* data, int64_t n);

} // namespace vexa
