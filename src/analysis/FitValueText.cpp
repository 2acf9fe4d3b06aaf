#include "analysis/FitValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexa {

namespace {

// Digits shown of a deviation, and the most decimals any text carries.
constexpr int kDeviationDigits = 2;
constexpr int kMostDecimals = 15;

bool hasDeviation(double deviation)
{
    return std::isfinite(deviation) && deviation > 0;
}

// The power of ten of x's first significant digit, once rounded to the
// given significant digits (0.0996 to two digits is 0.10: -1, not -2).
int leadingExponent(double x, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(x));
    const char* e = std::strchr(text, 'e');
    return e ? std::atoi(e + 1) : 0;
}

std::string printed(const char* format, int digits, double x)
{
    char text[400];
    std::snprintf(text, sizeof text, format, digits, x);
    std::string s = text;
    // A value that rounds to zero has no sign.
    const std::string mantissa = s.substr(0, s.find_first_of("eE"));
    if (std::isfinite(x) && s[0] == '-' && mantissa.find_first_of("123456789") == std::string::npos)
        s.erase(0, 1);
    return s;
}

int decimalsOf(double deviation)
{
    return std::clamp(kDeviationDigits - 1 - leadingExponent(deviation, kDeviationDigits), 0, kMostDecimals);
}

} // namespace

std::string fixedValueText(double value, double deviation, int decimalsWithoutDeviation)
{
    const int decimals = hasDeviation(deviation) ? decimalsOf(deviation) : decimalsWithoutDeviation;
    return printed("%.*f", decimals, value);
}

std::string fixedDeviationText(double deviation)
{
    return hasDeviation(deviation) ? printed("%.*f", decimalsOf(deviation), deviation) : std::string();
}

std::string scientificValueText(double value, double deviation, int digitsWithoutDeviation)
{
    int digits = digitsWithoutDeviation;
    if (hasDeviation(deviation) && std::isfinite(value) && value != 0)
        digits = std::clamp(leadingExponent(value, digitsWithoutDeviation + 1) -
                                leadingExponent(deviation, kDeviationDigits) + kDeviationDigits - 1,
                            0, kMostDecimals);
    return printed("%.*e", digits, value);
}

std::string scientificDeviationText(double deviation)
{
    return hasDeviation(deviation) ? printed("%.*e", kDeviationDigits - 1, deviation) : std::string();
}

} // namespace vexa
