/*
 * Converts between scale texts and numbers and builds the lists of scales to choose from.
 * BuildScaleList and IndexOfScale both spell a value through EngSplit and UnitPrefix, so a
 * looked-up value can match its list entry as text. ScaleToNumber and ScaleValue go the other way,
 * from text to number. No state is kept between calls.
 */
#include "hardware/QazScopeUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa {

long long IntPow(long long base, int exponent)
{
    if (base <= 0 || exponent < 0)
        return -1;
    long long r = 1;
    for (int i = 0; i < exponent; ++i)
        r *= base;
    return r;
}

std::string ScaleToNumber(const std::string& text)
{
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return "";
    const std::string number = text.substr(0, blank);
    const std::string unit = text.substr(blank + 1);
    // Units must match byte for byte; the micro sign is the single Latin-1 byte that UnitPrefix
    // also writes, so a UTF-8 one would end in "".
    static const std::pair<const char*, const char*> Exponents[] = {
        {"ns/div", "E-9"}, {"\xB5s/div", "E-6"}, {"ms/div", "E-3"},
        {"s/div", "E0"},   {"mV/div", "E-3"},    {"V/div", "E0"}};
    for (const auto& [u, e] : Exponents)
        if (unit == u)
            return " " + number + e;
    return "";
}

namespace {

// Succeeds only when the text is one finite number, with blanks allowed before it and blanks or
// line ends after it; "5 V" fails.
bool parseDouble(const std::string& text, double& v)
{
    const char* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\n' || *end == '\r')
        ++end;
    return *end == '\0' && std::isfinite(v);
}

std::string shortest(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

} // namespace

double ScaleValue(const std::string& text)
{
    double v = 0;
    return parseDouble(ScaleToNumber(text), v) ? v : 0.0;
}

EngNumber EngSplit(double v)
{
    EngNumber out;
    if (!(v > 0) || !std::isfinite(v))
        return out;
    long double x = v;
    if (std::fabs(x - 1) <= 0.01L)
        x = 1;
    else if (std::fabs(x - 9.9L) <= 0.01L)
        x = 9.9L;
    const int d = x > 1.01L ? 1 : -1;
    int k = 0;
    // The accepted range is slightly wider than a decade, so a step of ten cannot jump over it and
    // the loop ends.
    while (!(x >= 0.99L && x <= 9.91L)) {
        x = d > 0 ? x / 10 : x * 10;
        ++k;
    }
    const int power = d * k;
    // Rounding down rather than towards zero keeps small values out of fractions: 0.5 is 5 with
    // power -1, giving exponent -3 and mantissa 500.
    out.exponent = 3 * static_cast<int>(std::floor(power / 3.0));
    out.mantissa = static_cast<double>(x * std::pow(10.0L, power - out.exponent));
    if (out.exponent < -12)
        out.mantissa = 0;
    out.valid = true;
    return out;
}

std::string UnitPrefix(int exponent, const std::string& unit)
{
    switch (exponent) {
    case -12: return "p" + unit;
    case -9: return "n" + unit;
    case -6: return "\xB5" + unit;
    case -3: return "m" + unit;
    default: return unit;
    }
}

int IndexOfScale(const std::vector<std::string>& list, const std::string& valueText, const std::string& unit)
{
    double v = 0;
    if (!parseDouble(valueText, v))
        return -1;
    const EngNumber e = EngSplit(v);
    // A reply that is no positive number names no scale.
    if (!e.valid)
        return -1;
    // Fifteen digits hide binary rounding noise, which the exact comparison below would not
    // forgive; "0.5" with unit "V" becomes "500 mV/div".
    const std::string text = shortest(e.mantissa) + " " + UnitPrefix(e.exponent, unit) + "/div";
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return static_cast<int>(i);
    return -1;
}

void BuildScaleList(std::vector<std::string>& list, const std::string& sequence, const std::string& unit,
                    double stop, double start)
{
    list.clear();
    const bool oneTwoFour = sequence == "1-2-4";
    double x = start;
    // Ends also when x passes stop, so that a start beyond it gives no list.
    while (std::fabs(stop - x) > 0.5 && x < stop) {
        const EngNumber e = EngSplit(x);
        if (!e.valid)
            return;
        // The 0.01 keeps a mantissa that drifted to 3.9999 from being cut to 3.
        const long long m = static_cast<long long>(e.mantissa + 0.01);
        list.push_back(std::to_string(m) + " " + UnitPrefix(e.exponent, unit) + "/div");
        // The leading digit alone picks the step, so in 1-2-4 both 4 ns and 40 ns grow by 2.5, to
        // 10 ns and 100 ns.
        const long long first = m >= 100 ? m / 100 : m >= 10 ? m / 10 : m;
        // The step to the next entry: x 2.5 from the 4 (1-2-4) or the 2
        // (1-2-5) of each decade, x 2 otherwise.
        const bool longStep = oneTwoFour ? first == 4 : first == 2;
        x *= longStep ? 2.5 : 2.0;
    }
}

void ZeroString(std::string& text, size_t n)
{
    text.assign(n, '\0');
}

} // namespace vexa
