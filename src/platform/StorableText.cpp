/*
 * Collects the characters of a text above U+00FF and words the message that refuses them.
 */
#include "platform/StorableText.h"

namespace vexa {

QString unstorableCharacters(const QString& text)
{
    QString refused;
    // Goes by whole code points: in UTF-16 a character beyond U+FFFF would come as two surrogate
    // halves.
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

} // namespace vexa
