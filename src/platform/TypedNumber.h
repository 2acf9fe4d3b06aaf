#pragma once
// The one rule for a number the operator types into a set-up field: it is
// taken as typed, or refused with a message that names the field. Never
// rounded to a whole number, cut to the width of the field, clamped into a
// range or replaced by the value shown before. In the platform layer so
// that the program, the card library and the device dialogs judge alike.

#include <QString>

#include <string>

namespace vexa {

// "'<typed>' is not a valid <kind>", kind such as "floating point value" or
// "integer value", with "<field>: " before it when the field is named: the
// one way such a message is built.
QString typedValueMessage(const QString& typed, const char* kind, const char* field = nullptr);

// A number typed into a field: blanks around it allowed; only digits, a
// sign, a point and an exponent ("nan", "inf", hexadecimal are no number);
// finite and within the 32-bit float range that the set-ups store. False
// leaves value unchanged.
bool parseTypedNumber(const std::string& text, double& value);

// What a field is: its name as the operator reads it, whether it takes
// whole numbers only (in the int range), and its range (in force when
// hi > lo, bounds inclusive).
struct TypedField {
    QString name;
    bool whole = false;
    double lo = 0;
    double hi = 0;
    int decimals = 2; // of the bounds in the range message
};

// The rule: empty when the text is taken (value set to it), else the
// message naming the field, value unchanged: a text that is no number, a
// fraction where a whole number is due ("<name>: '<text>' is not a valid
// floating point value" / "integer value"), a number outside the range
// ("<name> (<text>) out of range <lo> to <hi>").
QString typedNumberRefusal(const QString& text, const TypedField& field, double& value);
// Whether a refusal of typedNumberRefusal is about the number's range
// (caption "Error: Out of range") rather than a text that is not the number
// asked for ("Fault in entering parameter").
QString typedNumberCaption(const QString& text, const TypedField& field);

} // namespace vexa
