#pragma once
// The reals a measurement keeps from its file that are not finite numbers,
// as the readers tell them: its own fields and those of the records its
// class holds, each by its name.

#include <string>
#include <utility>
#include <vector>

class TMeasurement;

namespace vexa {

void NonFiniteStoredReals(const TMeasurement& m, std::vector<std::pair<std::string, float>>& out);

} // namespace vexa
