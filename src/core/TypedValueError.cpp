/*
 * Recovers the typed message by a cross-cast, as TypedMessage does not derive from std::exception.
 */
#include "core/TypedValueError.h"

namespace vexa {

QString shownMessage(const std::exception& e)
{
    if (const auto* typed = dynamic_cast<const TypedMessage*>(&e))
        return typed->shown();
    return QString::fromLatin1(e.what());
}

} // namespace vexa
