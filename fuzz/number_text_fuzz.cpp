// Number texts: a typed decimal number is accepted exactly when it is a plain
// decimal number (sign, digits with an optional point, optional exponent),
// and a registry integer stored as text reads as its value exactly when the
// whole text is a decimal integer within 32 bits (blanks around allowed);
// otherwise the default.
#include "FuzzSupport.h"

#include "core/NumberFormat.h"
#include "platform/TRegIniQAZ.h"
#include "platform/Registry.h"

#include <regex>

using namespace vexa::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    static const std::regex decimal(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    const bool plain = std::regex_match(text, decimal);
    try {
        (void)vexa::ParseDecimal(text);
        if (!plain)
            std::abort();
    } catch (const EConvertError&) {
        if (plain)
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
