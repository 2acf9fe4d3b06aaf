#pragma once
// Errors of the file layer and of typed-number conversion.

#include "platform/Exceptions.h"

#include <string>

// An input/output error of a native, correction or legacy data file: a file
// that cannot be opened, read or written, or whose contents end early or
// announce more bytes than it holds. osCode follows the Windows error
// numbers the program reports on: 5 access denied, 65 network access denied,
// 38 end of file, 0 when no operating-system error applies.
class EInOutError : public vexa::Exception {
public:
    EInOutError(std::string message, int osCode = 0)
        : Exception(std::move(message)), osCode_(osCode) {}
    int osCode() const { return osCode_; }

private:
    int osCode_;
};

// A text that is not a number where a number was required.
class EConvertError : public vexa::Exception {
public:
    using Exception::Exception;
};

namespace vexa {

constexpr int kErrorAccessDenied = 5;
constexpr int kErrorNetworkAccessDenied = 65;
constexpr int kErrorHandleEof = 38;

// The error of a read that runs past the end of a file ("Read beyond end of
// file", code 38).
EInOutError readBeyondEnd();

// Maps a POSIX errno to the Windows error number used in EInOutError (access
// denied for EACCES, EPERM and EROFS; 0 otherwise).
int osCodeFromErrno(int err);

} // namespace vexa
