#pragma once
// Latin-1 texts of the model as the dialogs show them.

#include <QString>

#include <string>

namespace vexa {
inline QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace vexa
