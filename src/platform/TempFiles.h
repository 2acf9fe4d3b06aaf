#pragma once
// Temporary files: the system's temporary folder and files with unique
// names in a folder, created empty so that no later caller gets the same
// name. Paths are in the file system's encoding (the bytes the operating
// system takes).

#include <string>

namespace vexa {

// The system's temporary folder ($TMPDIR, else /tmp), without a trailing
// separator.
std::string tempFolder();

// Creates an empty file "<prefix>XXXXXX.tmp" (X: letters and digits chosen
// so that no file of that name existed) in `folder` and returns its path;
// the file stays after the call. Empty when the folder does not exist or
// the file cannot be created there.
std::string createTempFile(const std::string& folder, const std::string& prefix);

} // namespace vexa
