#pragma once
// "%...f"-style formatting of one number into a control's text (C locale,
// Latin-1).

#include <QString>

#include <cstdio>

namespace vexa {

inline QString formatNumber(const char* format, double value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}

} // namespace vexa
