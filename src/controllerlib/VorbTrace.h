#pragma once
// The controller layer's trace file, Vorb.TXT in the folder named by the
// RootDir value (the program's folder). Without a usable RootDir, or with
// the file-system root there, the file goes to the temporary folder: the
// trace is never written at the root. The environment variable
// VEXA_TRACE_DIR, when set, names the folder in place of both (the tests
// keep their traces in their own temporary folders with it).

#include <string>

namespace vexa::vorb {

std::string tracePath();
// Opens the file anew (truncating) and writes the text.
void CreateTrace(const std::string& text);
// Appends: prefix and spacing "\n%s     \t", prefix only "\n%s", spacing
// only "%s     \t", neither the text as it is.
void WriteTrace(const std::string& text, bool prefix = false, bool spacing = false);

} // namespace vexa::vorb
