#pragma once
// Rounding and number formatting shared by the model, the ASCII export and
// the calibration fields. All formatting is in the C locale.

#include <cstdint>
#include <string>

namespace vexa {

// Nearest integer, halves to the even neighbour. NaN or a value outside the
// int32 range raises EInvalidOp.
int32_t roundToInt(long double x);

// printf-style formatting into a string (the program runs in the C locale).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The value of a plain decimal number (optional sign, digits with an
// optional point, optional exponent; no blanks, hex, inf or nan); any other
// text, or a magnitude beyond the double range, raises EConvertError. A
// value too small for a double reads as 0 once stored in one.
long double ParseDecimal(const std::string& text);

} // namespace vexa

// Decimals needed to show x with its significant digits (from its 7-digit
// exponent form), then at least minDecimals (when > 0) and at most
// maxDecimals (when > 0). 1234.5 gives 4, 25 gives 1, 1.0 gives 2, 0.5
// gives 3, 0.0012 gives 5, 0 gives 2.
int SignificantDecimals(int minDecimals, int maxDecimals, double x);

// x fixed-point with SignificantDecimals decimals and at most d + 2
// significant digits; exponent form ("1.2E+09") when its integer part has
// more digits than that.
std::string FloatToStrSig(int minDecimals, int maxDecimals, double x);

// x fixed-point with `digits` decimals, rounded to at most `precision`
// significant digits; exponent form when its integer part has more digits
// than `precision` (the fixed format with a precision that the program's
// temperature and time readouts use, such as precision 4 and 1 decimal).
std::string FloatToStrFixed(double x, int precision, int digits);

// A typed number rounded to the decimals typed after its ".": scale := 10^n
// (1 without a point); result := round(value * scale) / scale. A text that
// is not a plain decimal number raises EConvertError; a scaled value outside
// the int32 range raises EInvalidOp.
double RoundToTypedDecimals(const std::string& text, int32_t& scale);
