#include "core/TypedValueError.h"

namespace vexa {

QString typedValueMessage(const QString& typed, const char* kind, const char* field)
{
    const QString message = QStringLiteral("'%1' is not a valid %2").arg(typed, QString::fromLatin1(kind));
    return field ? QString::fromLatin1(field) + QStringLiteral(": ") + message : message;
}

QString unstorableCharacters(const QString& text)
{
    QString refused;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c > 0xFF && !refused.contains(one))
            refused += one;
    }
    return refused;
}

QString unstorableTextMessage(const QString& field, const QString& characters)
{
    return QStringLiteral("The %1 cannot store these characters: %2\n"
                          "Only the characters of the Latin-1 set are kept with a measurement.")
        .arg(field, characters);
}

QString shownMessage(const std::exception& e)
{
    if (const auto* typed = dynamic_cast<const TypedMessage*>(&e))
        return typed->shown();
    return QString::fromLatin1(e.what());
}

} // namespace vexa
