// .reg text: a text either raises ERegFormatError and changes nothing, or
// imports; what the registry then holds exports to a text that imports
// again to the same export. Every value of an imported text that a plain
// reading of the simplest lines finds (a key of letters, digits, "_" and
// "." in full; "name"="text", "name"=dword:1 to 8 hex digits, "name"=hex:bytes
// on one line) is the value the registry holds. A text with a plain
// dword line of more than eight hexadecimal digits is refused: no such value
// fits, and taking its low digits would store another number.
#include "FuzzSupport.h"

#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

using namespace vexa::fuzz;
using vexa::Hive;
using vexa::Registry;
using vexa::RegValue;

namespace {

void clear(Registry& reg, Hive hive)
{
    for (const std::string& key : reg.subKeys(hive, ""))
        reg.deleteKey(hive, key);
    for (const std::string& name : reg.valueNames(hive, ""))
        reg.deleteValue(hive, "", name);
}

bool plainName(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
            return false;
    return true;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The quoted text at the start of s without escapes, and what follows it.
std::optional<std::pair<std::string_view, std::string_view>> quoted(std::string_view s)
{
    if (s.size() < 2 || s[0] != '"')
        return std::nullopt;
    const size_t end = s.find('"', 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = s.substr(1, end - 1);
    for (char c : text)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    return std::pair{text, s.substr(end + 1)};
}

std::optional<RegValue> plainValue(std::string_view v)
{
    if (auto q = quoted(v); q && q->second.empty())
        return RegValue::fromString(std::string(q->first));
    if (v.substr(0, 6) == "dword:" && v.size() > 6 && v.size() <= 14) {
        uint32_t n = 0;
        for (char c : v.substr(6)) {
            if (hexValue(c) < 0)
                return std::nullopt;
            n = n * 16 + uint32_t(hexValue(c));
        }
        return RegValue::fromDWord(n);
    }
    if (v.substr(0, 4) == "hex:") {
        std::string bytes;
        std::string_view rest = v.substr(4);
        while (!rest.empty()) {
            if (rest.size() < 2 || hexValue(rest[0]) < 0 || hexValue(rest[1]) < 0)
                return std::nullopt;
            bytes += char(hexValue(rest[0]) * 16 + hexValue(rest[1]));
            rest.remove_prefix(2);
            if (!rest.empty()) {
                if (rest[0] != ',' || rest.size() == 1)
                    return std::nullopt;
                rest.remove_prefix(1);
            }
        }
        return RegValue::fromBinary(bytes);
    }
    return std::nullopt;
}

using Expected = std::map<std::tuple<Hive, std::string, std::string>, RegValue>;

// Whether some line of the text is a plain "name"=dword: line whose digits
// are more than eight: wherever it stands, the import must refuse the text.
bool holdsLongDWord(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto name = quoted(line);
        if (!name || name->second.substr(0, 7) != "=dword:")
            continue;
        const std::string_view digits = name->second.substr(7);
        if (digits.size() > 8 && std::all_of(digits.begin(), digits.end(), [](char c) { return hexValue(c) >= 0; }))
            return true;
    }
    return false;
}

// The values of a text whose every line after the header is blank, a
// comment, a plain key line or a plain value line; nothing to compare when
// any other line could change what those name.
std::optional<Expected> plainReading(std::string_view text)
{
    Expected values;
    std::optional<std::pair<Hive, std::string>> key;
    bool header = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (header) {
            if (line != "Windows Registry Editor Version 5.00")
                return std::nullopt;
            header = false;
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::string_view path = line.substr(1, line.size() - 2);
            Hive hive;
            if (path.substr(0, 18) == "HKEY_CURRENT_USER\\")
                hive = Hive::CurrentUser, path.remove_prefix(18);
            else if (path.substr(0, 19) == "HKEY_LOCAL_MACHINE\\")
                hive = Hive::LocalMachine, path.remove_prefix(19);
            else
                return std::nullopt;
            std::string folded;
            for (size_t from = 0;;) {
                const size_t slash = path.find('\\', from);
                const std::string_view part = path.substr(from, slash == std::string_view::npos ? slash : slash - from);
                if (!plainName(part))
                    return std::nullopt;
                folded += "\\" + lower(part);
                if (slash == std::string_view::npos)
                    break;
                from = slash + 1;
            }
            key.emplace(hive, folded);
            continue;
        }
        const auto name = quoted(line);
        if (!key || !name || !plainName(name->first) || name->second.empty() || name->second[0] != '=')
            return std::nullopt;
        const std::optional<RegValue> value = plainValue(name->second.substr(1));
        if (!value)
            return std::nullopt;
        values[{key->first, key->second, lower(name->first)}] = *value;
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    static Registry reg((scratchFolder() + "/reg").toStdString());
    const std::string before[] = {reg.exportRegText(Hive::CurrentUser, ""),
                                  reg.exportRegText(Hive::LocalMachine, "")};
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool empty = true;
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
        empty = empty && reg.subKeys(hive, "").empty() && reg.valueNames(hive, "").empty();
    try {
        reg.importRegText(text);
    } catch (const vexa::ERegFormatError&) {
        if (reg.exportRegText(Hive::CurrentUser, "") != before[0]
            || reg.exportRegText(Hive::LocalMachine, "") != before[1])
            fail("a refused file changed the registry");
        return 0;
    }
    if (holdsLongDWord(text))
        fail("a dword of more than eight hexadecimal digits was imported");
    // Every run ends with the registry cleared: what it holds is the text's.
    if (empty) {
        if (const std::optional<Expected> plain = plainReading(text)) {
            for (const auto& [where, value] : *plain) {
                const auto& [hive, key, name] = where;
                if (reg.readValue(hive, key, name) != value)
                    fail("an imported value is not the one its line holds");
            }
        }
    }
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        const std::string exported = reg.exportRegText(hive, "");
        clear(reg, hive);
        reg.importRegText(exported);
        if (reg.exportRegText(hive, "") != exported)
            fail("an exported hive does not import to the same export");
        clear(reg, hive);
    }
    return 0;
}
