/*
 * Collects reset callbacks in a function-local static, which is built on first use and so is ready
 * for static initialisers in other files.
 */
#include "platform/ProgramRecords.h"

#include <vector>

namespace vexa {

namespace {
std::vector<std::function<void()>>& resets()
{
    static std::vector<std::function<void()>> all;
    return all;
}
} // namespace

bool RegisterProgramRecord(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
    return true;
}

void ResetProgramRecords()
{
    for (const auto& reset : resets())
        reset();
}

} // namespace vexa
