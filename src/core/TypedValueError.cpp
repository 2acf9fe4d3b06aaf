#include "core/TypedValueError.h"

namespace vexa {

QString typedValueMessage(const QString& typed, const char* kind, const char* field)
{
    const QString message = QStringLiteral("'%1' is not a valid %2").arg(typed, QString::fromLatin1(kind));
    return field ? QString::fromLatin1(field) + QStringLiteral(": ") + message : message;
}

QString shownMessage(const std::exception& e)
{
    if (const auto* typed = dynamic_cast<const TypedMessage*>(&e))
        return typed->shown();
    return QString::fromLatin1(e.what());
}

} // namespace vexa
