#pragma once
// The number a float spin edit holds, without the control: a double with a
// range and a number of decimals, and the spin edit's rules for reading and
// checking it. The control keeps one; a widget-free model that stands for
// such a field keeps one too, so both follow the same rules.
//
// - the range is in force only when MaxValue > MinValue (0/0 accepts all);
// - a value outside the range (or not finite) is refused with the default
//   message beep and the stored value is kept: never clamped;
// - a text that is no number reads as the stored value.
//
// Qt Core and the platform layer only.

#include <QString>

namespace vexa {

// The text-to-number conversion of the spin edit: C locale, surrounding
// blanks allowed, optional sign, decimals and exponent; no "nan", "inf",
// hexadecimal or trailing garbage; false also for values that overflow.
bool parseFloSpText(const QString& text, double& out);
// "%.*f" in the C locale (a negative count of decimals counts as 0).
QString formatFloSpValue(double v, int decPlaces);

class FloSpValue {
public:
    FloSpValue() = default;
    FloSpValue(int decPlaces, double min, double max, double value)
        : decPlaces_(decPlaces), value_(value), min_(min), max_(max)
    {
    }

    double Value() const { return value_; }
    // The stored value rounded to the nearest integer (halves to even),
    // limited to what an int holds.
    int ValueInt() const;
    // True when the last value offered passed the range check.
    bool Accepted() const { return accepted_; }
    // The stored value as the field shows it: "%.*f" with DecPlaces.
    QString Text() const { return formatFloSpValue(value_, decPlaces_); }

    // Range check: x when the range is not in force or x lies inside it
    // (bounds inclusive); otherwise beeps, clears Accepted and returns the
    // stored value. A NaN counts as outside.
    double CheckValue(double x);
    // What CheckValue would answer, without a beep or a change.
    bool InRange(double x) const;
    // Stores CheckValue(x).
    void SetValue(double x);
    // Parses text (no number: the stored value), checks and stores it;
    // returns the stored value.
    double ReadText(const QString& text);

    double MinValue() const { return min_; }
    double MaxValue() const { return max_; }
    // Store the bound; the stored value moves to it only when it lies beyond
    // the new bound. True when the value moved.
    bool SetMinValue(double v);
    bool SetMaxValue(double v);

    // Takes effect on the next SetValue (the text follows the value).
    int DecPlaces() const { return decPlaces_; }
    void SetDecPlaces(int n) { decPlaces_ = n; }

private:
    int decPlaces_ = 2;
    double value_ = 0.0;
    bool accepted_ = true;
    double min_ = 0.0;
    double max_ = 0.0;
};

} // namespace vexa
