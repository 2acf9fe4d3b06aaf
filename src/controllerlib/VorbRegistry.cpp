/*
 * Finds each value through one search, lookup, which tries the two root keys in turn, and converts
 * the result to the type the caller wants. RegReadString and RegReadInteger tell a missing key
 * from a missing or mistyped value; the DWORD readers go through dword, which folds both into an
 * empty result. Nothing is cached, so a changed value counts from the next call.
 */
#include "controllerlib/VorbRegistry.h"

#include "controllerlib/VorbTrace.h"
#include "platform/Registry.h"

#include <optional>

namespace vexa::vorb {

namespace {

struct Lookup {
    std::optional<RegValue> value;
    bool keyFound = false;
};

Lookup lookup(const std::string& subkey, const std::string& name)
{
    Lookup r;
    Registry& reg = Registry::instance();
    for (const char* root : {HardwareKey, OwnKey}) {
        const std::string key = std::string(root) + subkey;
        if (!reg.keyExists(Hive::LocalMachine, key))
            continue;
        r.keyFound = true;
        // A value found here ends the search whatever its type, so a string under the first root
        // hides a DWORD of the same name under the second.
        if (auto v = reg.readValue(Hive::LocalMachine, key, name)) {
            r.value = std::move(v);
            return r;
        }
    }
    return r;
}

std::optional<uint32_t> dword(const std::string& subkey, const std::string& name)
{
    const Lookup l = lookup(subkey, name);
    if (l.value && l.value->type == RegType::DWord)
        return l.value->dword;
    return std::nullopt;
}

} // namespace

int RegReadString(const std::string& subkey, const std::string& name, std::string& out,
                  size_t size)
{
    out.clear();
    const Lookup l = lookup(subkey, name);
    if (!l.keyFound)
        return -1;
    if (!l.value || l.value->type != RegType::String)
        return -2;
    // The size counts a terminator, so 256 keeps 255 bytes. Size 0 is caught because size - 1
    // would wrap to the largest number and cut nothing.
    out = l.value->data.substr(0, size > 0 ? size - 1 : 0);
    return 0;
}

int RegReadInteger(const std::string& subkey, const std::string& name, int32_t& out)
{
    // Both failures leave out as the caller set it, unlike in the other readers.
    const Lookup l = lookup(subkey, name);
    if (!l.keyFound)
        return -1;
    if (!l.value || l.value->type != RegType::DWord)
        return -2;
    out = int32_t(l.value->dword);
    return 0;
}

int RegReadChar(const std::string& subkey, const std::string& name, uint8_t& out)
{
    const auto v = dword(subkey, name);
    out = v ? uint8_t(*v) : 0;
    return v ? 0 : -1;
}

int RegReadWord(const std::string& subkey, const std::string& name, int16_t& out)
{
    const auto v = dword(subkey, name);
    // The low 16 bits are taken as signed: 65535 gives -1.
    out = v ? int16_t(uint16_t(*v)) : 0;
    return v ? 0 : -1;
}

int RegReadUWord(const std::string& subkey, const std::string& name, uint16_t& out)
{
    const auto v = dword(subkey, name);
    out = v ? uint16_t(*v) : 0;
    if (v)
        return 0;
    WriteTrace("RegReadUWord: missing " + subkey + " " + name, true, false);
    return 1;
}

int32_t RegReadPresent(const std::string& subkey)
{
    return int32_t(dword(subkey, "Present").value_or(0));
}

int32_t RegReadMicroStepper(const std::string& subkey)
{
    return int32_t(dword(subkey, "MicroStepper").value_or(0));
}

} // namespace vexa::vorb
