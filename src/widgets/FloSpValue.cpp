/*
 * Turns typed text into a range-checked double and formats it back. Readings, direct sets and
 * moved bounds all go through SetValue, which stores whatever CheckValue returns. A refused number
 * therefore writes the old value over itself, and only the beep and accepted_ tell the caller.
 */
#include "widgets/FloSpValue.h"

#include "platform/UiService.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vexa {

bool parseFloSpText(const QString& text, double& out)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* p = bytes.constData();
    const char* s = p;
    if (*s == '+' || *s == '-')
        ++s;
    int digits = 0;
    while (*s >= '0' && *s <= '9') {
        ++s;
        ++digits;
    }
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') {
            ++s;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-')
            ++s;
        if (!(*s >= '0' && *s <= '9'))
            return false;
        while (*s >= '0' && *s <= '9')
            ++s;
    }
    if (*s != '\0')
        return false;
    // The scan has already settled the syntax, so no end pointer is needed. strtod follows the C
    // numeric locale: with a decimal comma, "1.5" would read as 1.
    const double v = std::strtod(p, nullptr);
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

QString formatFloSpValue(double v, int decPlaces)
{
    const int prec = decPlaces < 0 ? 0 : decPlaces;
    char small[128];
    const int n = std::snprintf(small, sizeof small, "%.*f", prec, v);
    if (n < 0)
        return {};
    // n excludes the terminator: 127 characters still fit, 128 need the larger buffer.
    if (static_cast<size_t>(n) < sizeof small)
        return QString::fromLatin1(small, n);
    // Very large values or very many decimals.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", prec, v);
    return QString::fromLatin1(buf.data(), n);
}

int FloSpValue::ValueInt() const
{
    const double r = std::nearbyint(value_);
    // Limits come before the cast, because converting a double beyond int's range is undefined.
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

bool FloSpValue::InRange(double x) const
{
    // Outside a range in force, or no finite number at all: refused. NaN
    // fails both comparisons.
    const bool inRange = max_ > min_ ? (x >= min_ && x <= max_) : true;
    return inRange && std::isfinite(x);
}

double FloSpValue::CheckValue(double x)
{
    accepted_ = true;
    // A refused number leaves the previous value.
    if (!InRange(x)) {
        messageBeep(BeepType::Default);
        accepted_ = false;
        return value_;
    }
    return x;
}

void FloSpValue::SetValue(double x)
{
    value_ = CheckValue(x);
}

double FloSpValue::ReadText(const QString& text)
{
    double v = value_;
    if (!parseFloSpText(text, v))
        v = value_;
    // Unreadable text still sets accepted_ to true when the stored value is in range.
    SetValue(v);
    return value_;
}

bool FloSpValue::SetMinValue(double v)
{
    min_ = v;
    if (!(value_ < v))
        return false;
    // Passes even if the bounds now cross: with value_ 3 and max_ 5, a minimum of 10 suspends the
    // range and value_ becomes 10.
    SetValue(v);
    return true;
}

bool FloSpValue::SetMaxValue(double v)
{
    max_ = v;
    if (!(value_ > v))
        return false;
    SetValue(v);
    return true;
}

} // namespace vexa
