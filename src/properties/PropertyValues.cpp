/*
 * Converts between the texts of the property dialogs and the values behind them. ParseNumber and
 * ParseInteger refuse bad text with an error that carries it, and the Field functions run a parser
 * and add the field's name to that error. The CheckTyped functions, StartChannel and EntryValue
 * first ask LeftAsShown, so a field the user did not touch is neither refused nor rounded to its
 * displayed digits. The rest splits units from labels, handles acquisition times and arm settings,
 * and formats numbers with fixed rules for width and exponent.
 */
#include "properties/PropertyValues.h"
#include "properties/FieldLabels.h"

#include "core/CoreExceptions.h"
#include "core/NumberFormat.h"
#include "core/TArmSettings.h"
#include "core/TypedValueError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

namespace vexa {

// Strips blanks and tabs only; text made of nothing else becomes empty.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string TextInParentheses(const std::string& text, char open, char close)
{
    const auto o = text.find(open);
    // Without an opening mark the search starts at the beginning, so "ns)" gives "ns" just as
    // "Time (ns)" does; without a closing mark the result is empty.
    const size_t from = o == std::string::npos ? 0 : o + 1;
    const auto c = text.find(close, from);
    if (c == std::string::npos)
        return {};
    return Trimmed(text.substr(from, c - from));
}

std::string LabelUnit(const std::string& label)
{
    if (label.find('(') != std::string::npos)
        return TextInParentheses(label);
    if (label.find('[') != std::string::npos)
        return TextInParentheses(label, '[', ']');
    return {};
}

namespace {

// The entries hold the fields' texts as Latin-1.
[[noreturn]] void refuseTyped(const std::string& text, const char* kind)
{
    throw TypedValueError<EConvertError>(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                         kind);
}

} // namespace

double ParseNumber(const std::string& text)
{
    const std::string t = Trimmed(text);
    try {
        return static_cast<double>(ParseDecimal(t));
    } catch (const EConvertError&) {
        refuseTyped(t, "floating point value");
    }
}

// Takes an optional sign and then digits up to the end; a decimal point, an exponent or an inner
// blank is refused.
int32_t ParseInteger(const std::string& text)
{
    const std::string t = Trimmed(text);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const size_t digitsFrom = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    if (i == digitsFrom || i != t.size())
        refuseTyped(text, "integer value");
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // The digit count also limits leading zeros: eleven digits are refused even if their value is
    // small.
    if (i - digitsFrom > 10 || v < INT32_MIN || v > INT32_MAX)
        refuseTyped(text, "integer value");
    return static_cast<int32_t>(v);
}

// Compares texts, not values: "5.0" typed over "5" counts as changed.
bool LeftAsShown(const std::string& text, const std::string& shown)
{
    return Trimmed(text) == Trimmed(shown);
}

namespace {

// Runs read(); a typed text it refuses is refused naming the field.
template <class Read>
auto inField(const char* field, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const TypedValueError<EConvertError>& e) {
        // The error is rebuilt with the same text and kind, so the message can name the field
        // while the parsers need not know it.
        throw TypedValueError<EConvertError>(e.typed(), e.kind(), field);
    }
}

} // namespace

double FieldNumber(const std::string& text, const char* field)
{
    return inField(field, [&] { return ParseNumber(text); });
}

int32_t FieldInteger(const std::string& text, const char* field)
{
    return inField(field, [&] { return ParseInteger(text); });
}

float FieldAcqTime(const std::string& text, const char* field)
{
    return inField(field, [&] { return ParseAcqTime(text); });
}

namespace {

[[noreturn]] void refuseOutOfRange(const std::string& text, const char* field, const std::string& lo,
                                   const std::string& hi)
{
    throw EBadValues(std::string(field) + " (" + Trimmed(text) + ") out of range " + lo + " to " + hi);
}

} // namespace

void CheckTypedNumber(const std::string& text, const std::string& shown, const char* field, double lo, double hi)
{
    if (LeftAsShown(text, shown))
        return;
    const double v = FieldNumber(text, field);
    // Without a real interval any readable number passes.
    if (!(hi > lo))
        return;
    // A minus zero would pass v >= 0, so the sign bit is tested as well when negative values are
    // barred. NaN fails the comparisons and is refused.
    if (v >= lo && v <= hi && !(lo >= 0 && std::signbit(v)))
        return;
    refuseOutOfRange(text, field, Format("%.2f", lo), Format("%.2f", hi));
}

long long StartChannel(const std::string& text, const std::string& shown)
{
    // An untouched channel is returned even if negative, and text without a leading number reads
    // as 0. Only a changed one has to pass the checks below.
    if (LeftAsShown(text, shown))
        return std::strtoll(Trimmed(shown).c_str(), nullptr, 10);
    const int32_t first = FieldInteger(text, "Start channel");
    if (first < 0)
        throw EBadValues(kStartChannelMessage);
    return first;
}

void CheckTypedInteger(const std::string& text, const std::string& shown, const char* field, int32_t lo, int32_t hi)
{
    if (LeftAsShown(text, shown))
        return;
    const std::string t = Trimmed(text);
    const size_t sign = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (t.size() == sign || t.find_first_not_of("0123456789", sign) != std::string::npos)
        FieldInteger(text, field); // no whole number: refused, naming the field
    // Digits beyond an int32 are a whole number all the same, and out of
    // range.
    const bool huge = t.size() - sign > 12;
    // Up to 12 digits fit a long long with ease, so strtoll cannot overflow here. "-0" is refused
    // when the range starts at 0 or above, as in CheckTypedNumber.
    const long long v = huge ? 0 : std::strtoll(t.c_str(), nullptr, 10);
    if (huge || v < lo || v > hi || (lo >= 0 && t[0] == '-'))
        refuseOutOfRange(text, field, std::to_string(lo), std::to_string(hi));
}

// Both scales describe the same span, 0 to 1500 K, which is -273.15 to 1226.85 in Celsius. With
// another unit no limits are passed.
void CheckTypedTemperature(const std::string& text, const std::string& shown, const std::string& unitLabel)
{
    const std::string unit = TextInParentheses(unitLabel);
    if (unit == "K")
        CheckTypedNumber(text, shown, "Temperature", 0, 1500);
    else if (unit == "\xB0""C" || unit == "C")
        CheckTypedNumber(text, shown, "Temperature", -273.15, 1500 - 273.15);
    else
        CheckTypedNumber(text, shown, "Temperature");
}

double EntryValue(const std::string& text, const std::string& shown, double stored, const char* field)
{
    if (LeftAsShown(text, shown))
        return stored;
    const double typed = FieldNumber(text, field);
    try {
        if (typed == ParseNumber(shown))
            return stored;
    } catch (const EConvertError&) {
    }
    return typed;
}

namespace {

// The factor that turns ns into the unit the text names; 0 for none. "ps"
// and the two spellings of microseconds come before "s", which every one
// of them contains.
double nsPerUnit(const std::string& unitText)
{
    if (unitText.find("ns") != std::string::npos)
        return 1;
    if (unitText.find("ps") != std::string::npos)
        return 0.001;
    if (unitText.find("us") != std::string::npos || unitText.find("\xB5s") != std::string::npos)
        return 1e3;
    if (unitText.find("ms") != std::string::npos)
        return 1e6;
    if (unitText.find('s') != std::string::npos)
        return 1e9;
    return 0;
}

} // namespace

// Divides by the unit's length in ns: 2500 with "\xB5s" gives 2.5. An unknown unit gives 0 instead
// of a division by zero.
double NsToUnitValue(const std::string& unitText, double ns)
{
    const double f = nsPerUnit(unitText);
    return f == 0 ? 0 : ns / f;
}

// Never refuses: an unreadable number and an unknown unit both give 0, which the caller cannot
// tell from a typed 0. "2.5" with "ms" gives 2500000.
double UnitTextToNs(const std::string& number, const std::string& unitText)
{
    double value = 0;
    try {
        value = ParseNumber(number);
    } catch (const EConvertError&) {
        return 0;
    }
    return value * nsPerUnit(unitText);
}

AcqTimeText FormatAcqTime(double seconds)
{
    // A time no run could give (a file may hold one: an infinity, NaN, a
    // negative time) is shown as stored, as the warning at opening tells
    // it, never folded into minutes.
    if (!(seconds >= 0 && seconds < 1e15))
        return {Format("%g", seconds), "s"};
    // Whole tenths first, so that 59.96 s carries into the next second
    // instead of showing ten tenths.
    const long long tenthsTotal = std::llrint(std::nearbyint(seconds * 10.0));
    const long long whole = tenthsTotal / 10;
    const long long tenths = tenthsTotal % 10;
    const long long minutes = whole / 60;
    const long long secs = whole % 60;
    char buf[64];
    // Below a minute the text is plain seconds, such as "5.3". From there on it is minutes and
    // seconds: 59.96 s makes 600 tenths and shows as "01:00.0".
    if (minutes == 0) {
        std::snprintf(buf, sizeof buf, "%lld.%lld", secs, tenths);
        return {buf, "s"};
    }
    std::snprintf(buf, sizeof buf, "%02lld:%02lld.%lld", minutes, secs, tenths);
    return {buf, "m:s"};
}

std::string AcqTimeLabel(const std::string& unit)
{
    return "AcqTime (" + unit + "):";
}

namespace {

// One part of an acquisition time: a whole number of 0..65535.
uint32_t acqPart(const std::string& part, const std::string& text)
{
    const std::string t = Trimmed(part);
    // Five digits at most, so strtoul cannot overflow. A sign is refused here, hence no negative
    // times; the error quotes the whole entry, not just this part.
    if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos)
        refuseTyped(text, "time");
    const unsigned long v = std::strtoul(t.c_str(), nullptr, 10);
    if (v > 65535)
        refuseTyped(text, "time");
    return static_cast<uint32_t>(v);
}

} // namespace

// Reads both forms that FormatAcqTime writes for ordinary times: "5.3" gives 5.3 and "2:05.5"
// gives 2 * 60 + 5 + 0.5 = 125.5. Seconds above 59 are accepted, so "1:90" is 150.
float ParseAcqTime(const std::string& text)
{
    std::string rest = Trimmed(text);
    // Adding the fraction lets the code below treat "90" and "90.0" alike. A point is then sure to
    // be found: one standing before the colon would already have made the minutes part fail.
    if (rest.find('.') == std::string::npos)
        rest += ".0";
    uint32_t minutes = 0;
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        minutes = acqPart(rest.substr(0, colon), text);
        rest.erase(0, colon + 1);
    }
    const auto point = rest.find('.');
    const uint32_t secs = acqPart(rest.substr(0, point), text);
    const std::string fraction = rest.substr(point + 1);
    // Called only for its check that the fraction consists of digits; its value is read as a
    // decimal on the next line.
    acqPart(fraction, text);
    const double frac = static_cast<double>(ParseDecimal("0." + fraction));
    return static_cast<float>(minutes * 60.0 + secs + frac);
}

// Sorts character by character: digits and points go to the number, other characters except blanks
// to the unit. "50 ns" gives "50" and "ns".
NumberAndUnit SplitNumberAndUnit(const std::string& text)
{
    NumberAndUnit r;
    for (char ch : text) {
        if ((ch >= '0' && ch <= '9') || ch == '.')
            r.number += ch;
        else if (ch != ' ')
            r.unit += ch;
    }
    return r;
}

std::string PolariserText(bool in, float angleDeg)
{
    return in ? Format("%.1f", static_cast<double>(angleDeg)) : std::string(kNoPolariser);
}

std::string DegreesText(const std::string& polariser)
{
    // A capital N anywhere marks a text that is not an angle and gets no degree sign.
    return polariser.find('N') != std::string::npos ? polariser : polariser + " \xB0";
}

// May change its argument: text that is no number is replaced by kNoPolariser and accepted. A
// number outside 0 to 90 is left in place and answered with false.
bool CheckPolariserAngle(std::string& text)
{
    if (Trimmed(text) == kNoPolariser)
        return true;
    double angle = 0;
    try {
        angle = ParseNumber(text);
    } catch (const EConvertError&) {
        text = kNoPolariser;
        return true;
    }
    return angle >= 0 && angle <= 90;
}

void ReadArmEdits(const std::string& polariser, const std::string& slit, TArmSettings& arm)
{
    // Both texts are parsed before the arm is touched, so a refused slit cannot leave a
    // half-changed arm.
    const bool in = Trimmed(polariser) != kNoPolariser;
    const float angle = in ? static_cast<float>(ParseNumber(polariser)) : 0.0f;
    const float slitNm = static_cast<float>(ParseNumber(slit));
    arm.PolIn = in ? 1 : 0;
    arm.PolAngle = angle;
    arm.Slit = slitNm;
}

void ReadChangedArmEdits(const std::string& polariser, const std::string& shownPolariser, const std::string& slit,
                         const std::string& shownSlit, TArmSettings& arm)
{
    // Read first and stored last, so that a refused slit leaves the arm unchanged. An untouched
    // slit yields arm.Slit itself, not its rounded text.
    const float slitNm = static_cast<float>(EntryValue(slit, shownSlit, arm.Slit, "Slit"));
    if (!LeftAsShown(polariser, shownPolariser)) {
        const bool in = Trimmed(polariser) != kNoPolariser;
        arm.PolIn = in ? 1 : 0;
        arm.PolAngle = in ? static_cast<float>(FieldNumber(polariser, "Polariser")) : 0.0f;
    }
    arm.Slit = slitNm;
}

// The indices are 0 for QC, 1 for Scan and 2 for Fixed, but the text names them in the order Scan,
// Fixed, QC. All three give "Scan and Fixed and QC"; Fixed is left out when fixedAllowed is false.
std::string CorrectionStatusText(bool fixedAllowed, const std::array<bool, 3>& applied)
{
    std::string s;
    if (applied[1])
        s = "Scan";
    if (fixedAllowed && applied[2])
        s = s.empty() ? " Fixed" : s + " and Fixed";
    if (applied[0])
        s = s.empty() ? " QC " : s + " and QC";
    return s.empty() ? "No correction" : s;
}

namespace {

// Scientific text with `digits` significant digits and an exponent of at
// least `expDigits` digits, always signed; trailing zeros of the mantissa
// dropped when asked.
std::string scientific(double x, int digits, int expDigits, bool dropZeros)
{
    char buf[64];
    // x must be finite, since the code below relies on the E of the printed text. The exponent is
    // then rewritten because printf gives it at least two digits: 12345.6 with 4 digits and a
    // one-digit exponent turns "1.235E+04" into "1.235E+4".
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, x);
    std::string s = buf;
    const auto e = s.find('E');
    std::string mantissa = s.substr(0, e);
    int exponent = std::atoi(s.c_str() + e + 1);
    if (dropZeros && mantissa.find('.') != std::string::npos) {
        // Without its zeros "1.0000" becomes "1.", so the bare point has to go as well.
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    std::snprintf(buf, sizeof buf, "%c%0*d", exponent < 0 ? '-' : '+', expDigits, std::abs(exponent));
    return mantissa + "E" + buf;
}

// Digits before the point of |x| once rounded to `decimals`.
int integerDigits(double x, int decimals)
{
    // Counting on the printed text includes a carry: 9999.996 with two decimals prints as
    // "10000.00" and has five digits, not four. The buffer holds even the largest double, which
    // has 309 digits before the point.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(x));
    const char* point = std::strchr(buf, '.');
    return point ? static_cast<int>(point - buf) : static_cast<int>(std::strlen(buf));
}

std::string fixedOrScientific(double x, int precision, int decimals)
{
    if (!std::isfinite(x))
        return x != x ? "NAN" : (x > 0 ? "INF" : "-INF");
    // Here precision limits the digits before the point, and in scientific form it becomes the
    // number of significant digits. FormatF42 so writes 1234.5 as "1234.50" but 12345.6 as
    // "1.235E+4".
    if (integerDigits(x, decimals) > precision)
        return scientific(x, precision, 1, false);
    return Format("%.*f", decimals, x);
}

} // namespace

std::string FormatE4(double x)
{
    if (!std::isfinite(x))
        return x != x ? "NAN" : (x > 0 ? "INF" : "-INF");
    return scientific(x, 4, 1, false);
}

std::string FormatF42(double x)
{
    return fixedOrScientific(x, 4, 2);
}

std::string FormatF53(double x)
{
    return fixedOrScientific(x, 5, 3);
}

std::string FormatG53(double x)
{
    if (!std::isfinite(x))
        return x != x ? "NAN" : (x > 0 ? "INF" : "-INF");
    if (x == 0)
        return "0";
    const double a = std::fabs(x);
    // Tiny values and those with more than five digits before the point go straight to a
    // three-digit exponent: 1200000 gives "1.2E+006".
    if (a < 0.00001 || integerDigits(x, 0) > 5)
        return scientific(x, 5, 3, true);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5G", x);
    std::string s = buf;
    // %G itself turns to an exponent below 0.0001, with two digits only. Such values are formatted
    // again, so 0.00005 reads "5E-005" like the other exponents here.
    if (s.find('E') != std::string::npos)
        return scientific(x, 5, 3, true);
    return s;
}

// Each share is amplitude times lifetime, in percent of the sum of these products. Amplitudes 3
// and 1 with lifetimes 1 and 2 give products 3 and 2, so 60 and 40. At most four components are
// read, and unused places stay 0.
std::array<float, 4> RelativeAmplitudes(const float* amplitudes, const float* lifetimes, int n)
{
    std::array<float, 4> rel{};
    n = std::min(n, 4);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // One negative amplitude voids the whole set: rel is still all zeros, as it is filled only
        // after this loop.
        if (amplitudes[i] < 0)
            return rel;
        sum += static_cast<double>(amplitudes[i]) * lifetimes[i];
    }
    // With S = 0 every share would be 0/0; all stay 0.
    if (sum == 0)
        return rel;
    for (int i = 0; i < n; ++i)
        rel[i] = static_cast<float>(100.0 * amplitudes[i] * lifetimes[i] / sum);
    return rel;
}

} // namespace vexa
