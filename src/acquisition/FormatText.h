#pragma once
// "%...f"-style formatting of one number into a control's text (C locale,
// Latin-1).

#include "core/NumberFormat.h"

#include <QString>

namespace vexa {

inline QString formatNumber(const char* format, double value)
{
    return QString::fromLatin1(Format(format, value));
}

} // namespace vexa
