// Number texts: a typed decimal number is accepted exactly when it is a plain
// decimal number (sign, digits with an optional point, optional exponent)
// within the range of a double, and its value, once kept in a double, is
// within one unit in the last place of the correctly rounded value,
// and a registry integer stored as text reads as its value exactly when the
// whole text is a decimal integer within 32 bits (blanks around allowed);
// otherwise the default.
#include "FuzzSupport.h"

#include "core/NumberFormat.h"
#include "platform/TRegIniQAZ.h"
#include "platform/Registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <string>

using namespace vexa::fuzz;

namespace {

// A plain decimal's magnitude as its significant digits d (no leading or
// trailing zeros) and the power p of ten with magnitude = 0.d x 10^p; the
// exponent saturates far beyond any double.
struct Magnitude {
    std::string digits;
    long long power = 0;
};

Magnitude magnitudeOf(const std::string& text)
{
    Magnitude m;
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    long long pointPower = 0;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (m.digits.empty() && text[i] == '0') {
            if (point)
                --pointPower;
            continue;
        }
        m.digits += text[i];
        if (!point)
            ++pointPower;
    }
    long long exponent = 0;
    if (i < text.size()) {
        const bool negative = text[i + 1] == '-';
        for (size_t j = i + 1; j < text.size(); ++j)
            if (text[j] >= '0' && text[j] <= '9')
                exponent = std::min(exponent * 10 + (text[j] - '0'), 1000000000LL);
        exponent = negative ? -exponent : exponent;
    }
    m.digits.erase(m.digits.find_last_not_of('0') + 1);
    m.power = pointPower + exponent;
    return m;
}

// -1, 0 or 1 as a is below, equal to or above b (both non-zero).
int compare(const Magnitude& a, const Magnitude& b)
{
    if (a.power != b.power)
        return a.power < b.power ? -1 : 1;
    const int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The largest double, and the magnitude from which a decimal rounds to
// infinity (the largest double plus half its last place), digit by digit.
const Magnitude kDoubleMax{"179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368", 309};
const Magnitude kOverflow{"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792", 309};

// Whether `value` is the correctly rounded double of the plain decimal
// `text` or one of its two neighbours. std::from_chars rounds correctly and
// reports a text beyond the double range (to infinity, or below the
// smallest subnormal) as out of range: there the nearest double is the
// largest one or zero.
bool withinOneUlp(const std::string& text, double value)
{
    const size_t skip = text[0] == '+' ? 1 : 0;
    double reference = 0;
    const auto [end, error] = std::from_chars(text.data() + skip, text.data() + text.size(), reference);
    if (end != text.data() + text.size())
        return false;
    if (error == std::errc::result_out_of_range) {
        const bool negative = text[0] == '-';
        // from_chars leaves its result unset here; the magnitude decides.
        reference = magnitudeOf(text).power > 0 ? std::numeric_limits<double>::max() : 0.0;
        if (negative)
            reference = -reference;
    } else if (error != std::errc()) {
        return false;
    }
    return value == reference || value == std::nextafter(reference, std::numeric_limits<double>::infinity())
        || value == std::nextafter(reference, -std::numeric_limits<double>::infinity());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    static const std::regex decimal(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    const bool plain = std::regex_match(text, decimal);
    // A plain decimal up to the largest double is a number; one that rounds
    // to infinity is refused, as "inf" is; between the two, at the edge of
    // the double's last place, either answer is right.
    int range = 0;
    if (plain) {
        const Magnitude m = magnitudeOf(text);
        if (!m.digits.empty())
            range = compare(m, kDoubleMax) <= 0 ? 0 : compare(m, kOverflow) >= 0 ? 2 : 1;
    }
    try {
        const double value = static_cast<double>(vexa::ParseDecimal(text));
        if (!plain || range == 2 || !withinOneUlp(text, value))
            std::abort();
    } catch (const EConvertError&) {
        if (plain && range == 0)
            std::abort();
    }
    try {
        int32_t scale = 0;
        (void)RoundToTypedDecimals(text, scale);
    } catch (const EConvertError&) {
    } catch (const vexa::EInvalidOp&) {
    }

    static const std::regex integer(R"([ \t]*([+-]?[0-9]+)[ \t]*)");
    std::smatch m;
    int32_t expected = -12345;
    if (std::regex_match(text, m, integer)) {
        std::string digits = m[1].str();
        const bool negative = digits[0] == '-';
        if (digits[0] == '+' || digits[0] == '-')
            digits.erase(0, 1);
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        const long long limit = negative ? 2147483648LL : 2147483647LL;
        if (digits.size() <= 10 && std::stoll(digits) <= limit)
            expected = static_cast<int32_t>(negative ? -std::stoll(digits) : std::stoll(digits));
    }
    const std::string key = "\\Software\\Qorv\\Vexa\\6.10\\Fuzz";
    vexa::Registry::instance().writeString(vexa::Hive::CurrentUser, key, "Number", text);
    TRegIniQAZ ini(key);
    if (ini.ReadInteger("", "Number", -12345) != expected)
        std::abort();
    return 0;
}
