// Controller replies: the input is a command and the reply that came back,
// split at the first NUL (without one, the reply to "R,1"). A reply is data
// exactly when it is the command's letter, a comma, the command's device
// number, a comma and a value of the command's kind: a decimal integer within
// 32 bits, or any text for a grating's calibration record. Exactly "-2" is
// the checksum answer; every other reply is illegal, and its report shows
// what came back: printable Latin-1 as it is, every other byte as \xHH and a
// backslash doubled, so that reading the escapes back gives the reply.
#include "controllerlib/VorbProtocol.h"
#include "controllerlib/SerialLink.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

using namespace vexa::vorb;

namespace {

// A decimal integer within 32 bits, by the digits alone.
bool fitsInt32(const std::string& text)
{
    static const std::regex integer(R"(-?[0-9]+)");
    if (!std::regex_match(text, integer))
        return false;
    const bool negative = text[0] == '-';
    std::string digits = text.substr(negative ? 1 : 0);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits.size() < 10 || (digits.size() == 10 && digits <= (negative ? "2147483648" : "2147483647"));
}

// The reply a report shows, read back: nullopt when the text holds a byte
// that should have been escaped or an escape that is not one.
std::optional<std::string> unescaped(const std::string& shown)
{
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            return std::nullopt;
        if (shown[i] != '\\') {
            out += shown[i];
            continue;
        }
        if (i + 1 < shown.size() && shown[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= shown.size() || shown[i + 1] != 'x'
            || !std::isxdigit(static_cast<unsigned char>(shown[i + 2]))
            || !std::isxdigit(static_cast<unsigned char>(shown[i + 3])))
            return std::nullopt;
        const auto escaped = static_cast<unsigned char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
        // Only what does not print is escaped.
        if (escaped >= 0x20 && escaped != 0x7F && !(escaped > 0x7F && escaped < 0xA0))
            return std::nullopt;
        out += static_cast<char>(escaped);
        i += 3;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string command = nul == std::string::npos ? "R,1" : input.substr(0, nul);
    const std::string original = nul == std::string::npos ? input : input.substr(nul + 1);

    std::string reply = original;
    const int code = ParseRetStr(reply, command);

    static const std::regex commandForm(R"(([^,]),(-?[0-9]+)(,([\s\S]*))?)");
    static const std::regex replyForm(R"(([^,]),([^,]*),([\s\S]*))");
    std::smatch c, r;
    bool fits = false;
    std::string value;
    if (std::regex_match(command, c, commandForm) && std::regex_match(original, r, replyForm)
        && r[1].str() == c[1].str() && fitsInt32(c[2].str()) && fitsInt32(r[2].str())
        && std::stoll(r[2].str()) == std::stoll(c[2].str())) {
        value = r[3].str();
        const std::string params = c[4].str();
        const bool record = (c[1].str() == "G" && !params.empty())
                         || (c[1].str() == "C" && params.find(',') != std::string::npos);
        fits = value == "-2" || (record ? !value.empty() : fitsInt32(value));
    }
    if (!fits) {
        static const std::string illegal = "Illegal response ";
        if (code != CodeIllegalReply || reply.compare(0, illegal.size(), illegal) != 0
            || unescaped(reply.substr(illegal.size())) != original)
            std::abort();
    } else if (value == "-2") {
        if (code != CodeChecksum || reply != "Initialise checksum ")
            std::abort();
    } else if (code != CodeOk || reply != value) {
        std::abort();
    } else if (fitsInt32(value)) {
        int32_t number = 0;
        if (!parseReplyInteger(value, number) || number != std::stoll(value))
            std::abort();
    }
    return 0;
}
