#include "platform/TypedNumber.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vexa {

QString typedValueMessage(const QString& typed, const char* kind, const char* field)
{
    const QString message = QStringLiteral("'%1' is not a valid %2").arg(typed, QString::fromLatin1(kind));
    return field ? QString::fromLatin1(field) + QStringLiteral(": ") + message : message;
}

bool parseTypedNumber(const std::string& text, double& value)
{
    // A NUL inside the text would end the scan below early and hide what
    // follows it.
    if (text.find('\0') != std::string::npos)
        return false;
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only digits, sign, point and exponent: strtod alone would take
    // "nan", "inf" and "0x1p3".
    for (const char* q = p; *q; ++q) {
        const char c = *q;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'
              || c == ' ' || c == '\t'))
            return false;
    }
    if (*p == '\0')
        return false;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = v;
    return true;
}

namespace {

// The typed text as a number of the field's kind, range aside.
bool readKind(const QString& text, const TypedField& field, double& value)
{
    // Every character the rule takes is ASCII: another one refuses the
    // text whatever its encoding.
    double typed = 0;
    if (!parseTypedNumber(text.toStdString(), typed))
        return false;
    if (field.whole && (typed != std::nearbyint(typed) || typed < INT_MIN || typed > INT_MAX))
        return false;
    value = typed;
    return true;
}

QString bound(double x, int decimals)
{
    return QString::number(x, 'f', decimals);
}

} // namespace

QString typedNumberRefusal(const QString& text, const TypedField& field, double& value)
{
    double typed = 0;
    if (!readKind(text, field, typed)) {
        return field.name + QStringLiteral(": ")
               + typedValueMessage(text.trimmed(), field.whole ? "integer value" : "floating point value");
    }
    if (field.hi > field.lo && !(typed >= field.lo && typed <= field.hi)) {
        const int places = field.whole ? 0 : field.decimals;
        return QStringLiteral("%1 (%2) out of range %3 to %4")
            .arg(field.name, text.trimmed(), bound(field.lo, places), bound(field.hi, places));
    }
    value = typed;
    return {};
}

QString typedNumberCaption(const QString& text, const TypedField& field)
{
    double typed = 0;
    return readKind(text, field, typed) ? QStringLiteral("Error: Out of range")
                                        : QStringLiteral("Fault in entering parameter");
}

} // namespace vexa
