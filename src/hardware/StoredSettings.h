#pragma once
// Reading the program's stored settings so that a damaged value cannot keep
// a dialog from opening.

#include <string>

class TRegIniQAZ;

namespace vexa {

// The real `name` in `section` of `ini` (def when missing). A damaged value
// (another type or size, NaN, ±inf or beyond single precision, which every
// reader keeps its reals in) would refuse the dialog that loads it at every
// opening: its default takes its place in the registry, and the operator
// hears of it this once (a warning naming the value and its key).
double ReadFloatSetting(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def);

} // namespace vexa
