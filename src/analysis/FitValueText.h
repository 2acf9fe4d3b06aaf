#pragma once
// Fitted values as the fit dialogs and their reports show them: each value
// with the decimals its standard deviation needs, the deviation with two
// significant digits, so that a small amplitude keeps its digits (0.00312
// with 0.00011, not 0.003 with 0.0001) and a large one carries no noise. A
// value without a deviation (held, or not fitted) keeps the caller's
// decimals. A value that rounds to zero is shown without a sign.

#include <string>

namespace vexa {

// In fixed notation: the value, and its deviation (empty when there is
// none: 0, negative or not finite).
std::string fixedValueText(double value, double deviation, int decimalsWithoutDeviation);
std::string fixedDeviationText(double deviation);

// In scientific notation with the given unit suffix appended by the
// caller: the value's mantissa carries the digits down to the deviation's
// second significant digit.
std::string scientificValueText(double value, double deviation, int digitsWithoutDeviation);
std::string scientificDeviationText(double deviation);

} // namespace vexa
