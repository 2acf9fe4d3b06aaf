#pragma once
// The typed reads of the registry helper (TRegIniQAZ), for a test that lists
// the values a run of the program reads.

#include "platform/Registry.h"

#include <functional>
#include <string>

namespace vexa {

enum class RegReadKind { Integer, Real, Text };

// One typed read: the value's hive, full key path and name, and the type
// asked for (a boolean is an integer).
struct RegRead {
    Hive root;
    std::string key;
    std::string name;
    RegReadKind kind;
};

// Called with every typed read of every TRegIniQAZ; nullptr: none.
void SetRegistryReadObserver(std::function<void(const RegRead&)> observer);

} // namespace vexa
