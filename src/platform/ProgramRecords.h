#pragma once
// Records the program keeps for its whole life beside the registry (the
// last settings of a dialog class, loaded from the registry once). Each
// registers how it starts afresh, so that a test process can begin every
// test case from a program that has just started, whatever cases ran
// before it. GUI thread.

#include <functional>

namespace vexa {

// Registers a record's reset; answers true, for a static initialiser.
bool RegisterProgramRecord(std::function<void()> reset);
// Every registered record back to its state at program start.
void ResetProgramRecords();

} // namespace vexa
