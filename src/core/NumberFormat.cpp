#include "core/NumberFormat.h"

#include "core/CoreExceptions.h"

#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vexa {

int32_t roundToInt(long double x)
{
    if (!(x >= -2147483648.5L && x <= 2147483647.5L))
        throw EInvalidOp();
    const long double r = std::nearbyintl(x);
    if (r < -2147483648.0L || r > 2147483647.0L)
        throw EInvalidOp();
    return static_cast<int32_t>(r);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

} // namespace vexa

namespace {

// x as d.ddddddE+eeee (7 significant digits): the mantissa digits after the
// point and the exponent.
void exponentForm(double x, std::string& fraction, int& exponent)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6E", x);
    const char* dot = std::strchr(text, '.');
    const char* e = std::strchr(text, 'E');
    if (!dot || !e) { // inf or nan: no digits to count
        fraction.clear();
        exponent = 0;
        return;
    }
    fraction.assign(dot + 1, e);
    exponent = std::atoi(e + 1);
}

} // namespace

int SignificantDecimals(int minDecimals, int maxDecimals, double x)
{
    std::string fraction;
    int e = 0;
    exponentForm(x, fraction, e);
    int k = 0;
    for (int i = 0; i < static_cast<int>(fraction.size()); ++i) {
        if (fraction[static_cast<size_t>(i)] != '0')
            k = i + 1;
    }
    if (k < 1)
        k = 1;
    int d = e > 0 ? k : k + 1 - e;
    if (minDecimals > 0 && d < minDecimals)
        d = minDecimals;
    if (maxDecimals > 0 && d > maxDecimals)
        d = maxDecimals;
    return d;
}

std::string FloatToStrFixed(double x, int precision, int digits)
{
    const int d = digits;
    char text[512];
    if (!std::isfinite(x)) {
        std::snprintf(text, sizeof text, "%g", x);
        return text;
    }
    // The decimal exponent after rounding to `precision` digits.
    std::snprintf(text, sizeof text, "%.*E", precision - 1, x);
    const int e = std::atoi(std::strchr(text, 'E') + 1);
    if (x != 0 && e + 1 > precision) {
        // Too many integer digits: exponent form, trailing zeros dropped.
        std::string s = text;
        const size_t ePos = s.find('E');
        std::string mantissa = s.substr(0, ePos);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0')
                mantissa.pop_back();
            if (mantissa.back() == '.')
                mantissa.pop_back();
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%+03d", e);
        return mantissa + exp;
    }
    // Round to at most `precision` significant digits and d decimals, then
    // pad with zeros to d decimals.
    const int kept = x == 0 ? d : std::min(d, precision - 1 - e);
    std::snprintf(text, sizeof text, "%.*f", std::max(kept, 0), x);
    std::string s = text;
    if (d > 0) {
        if (kept <= 0)
            s += '.';
        s.append(static_cast<size_t>(d - std::max(kept, 0)), '0');
    }
    return s;
}

std::string FloatToStrSig(int minDecimals, int maxDecimals, double x)
{
    const int d = SignificantDecimals(minDecimals, maxDecimals, x);
    return FloatToStrFixed(x, d + 2, d);
}

namespace vexa {

long double ParseDecimal(const std::string& text)
{
    // A plain decimal number: optional sign, digits, optional point and
    // digits, optional exponent. No blanks, hex, inf or nan.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const size_t expStart = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j > expStart)
            i = j;
    }
    if (digits == 0 || i != text.size())
        throw EConvertError("'" + text + "' is not a valid floating point value");
    // Every caller keeps a double: a magnitude beyond its range would come
    // back as infinity, which is no more a number than a typed "inf". A
    // value too small for it reads as 0 (or a subnormal), as elsewhere.
    const long double value = std::strtold(text.c_str(), nullptr);
    if (!(std::fabs(value) <= std::numeric_limits<double>::max()))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

} // namespace vexa

double RoundToTypedDecimals(const std::string& text, int32_t& scale)
{
    const long double value = vexa::ParseDecimal(text);

    const size_t point = text.find('.');
    const size_t n = point == std::string::npos ? 0 : text.size() - point - 1;
    long double scaleValue = 1;
    for (size_t k = 0; k < n; ++k)
        scaleValue *= 10;
    if (scaleValue > 2147483647.0L)
        throw vexa::EInvalidOp();
    scale = static_cast<int32_t>(scaleValue);
    const int32_t rounded = vexa::roundToInt(value * scaleValue);
    return static_cast<double>(rounded) / static_cast<double>(scale);
}
