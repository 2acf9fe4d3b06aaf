/*
 * Keeps one double per described setting and moves the values between memory, registry and text.
 * inRange is the common gate, but its refusals end differently: set throws and keeps the old
 * value, while a registry read quietly falls back to the default. applyAssignments chains indexOf,
 * parseSettingNumber and set for name=value arguments; its changes stay in memory until
 * saveToRegistry.
 */
#include "instrument/NamedSettings.h"

#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vexa::instrument {

NamedSettings::NamedSettings(const char* registryKey, std::span<const SettingInfo> infos)
    : key_(registryKey), infos_(infos), values_(infos.size())
{
    for (size_t i = 0; i < infos_.size(); ++i)
        values_[i] = infos_[i].def;
}

std::optional<size_t> NamedSettings::indexOf(const std::string& name) const
{
    // Case is ignored, so "seed" finds "Seed".
    for (size_t i = 0; i < infos_.size(); ++i)
        if (strcasecmp(infos_[i].name, name.c_str()) == 0)
            return i;
    return std::nullopt;
}

bool NamedSettings::inRange(size_t i, double v) const
{
    const SettingInfo& info = infos_[i];
    // NaN fails both comparisons, so without the finite test it would pass for a real setting. The
    // limits themselves are allowed.
    if (!std::isfinite(v) || v < info.min || v > info.max)
        return false;
    return info.real || v == std::floor(v);
}

void NamedSettings::set(size_t i, double v, const char* what)
{
    if (!inRange(i, v)) {
        const SettingInfo& info = infos_[i];
        char text[200];
        std::snprintf(text, sizeof text, "%s %s must be %s between %g and %g", what, info.name,
                      info.real ? "a number" : "a whole number", info.min, info.max);
        throw Exception(text);
    }
    values_[i] = v;
}

void NamedSettings::loadFromRegistry()
{
    for (size_t i = 0; i < infos_.size(); ++i)
        loadFromRegistry(i);
}

void NamedSettings::loadFromRegistry(size_t i)
{
    const SettingInfo& info = infos_[i];
    // Set first, so that a missing value, a wrong type or size, or a number out of range leaves
    // the default, not the value held before.
    values_[i] = info.def;
    const auto value = Registry::instance().readValue(Hive::LocalMachine, key_, info.name);
    if (!value)
        return;
    double v;
    if (info.real && value->type == RegType::Binary && value->data.size() == sizeof(double))
        std::memcpy(&v, value->data.data(), sizeof v);
    else if (!info.real && value->type == RegType::DWord)
        v = value->dword;
    else
        return;
    if (inRange(i, v))
        values_[i] = v;
}

void NamedSettings::saveToRegistry() const
{
    Registry& registry = Registry::instance();
    for (size_t i = 0; i < infos_.size(); ++i) {
        const SettingInfo& info = infos_[i];
        if (info.real) {
            std::string bytes(sizeof(double), '\0');
            std::memcpy(bytes.data(), &values_[i], sizeof(double));
            registry.writeBinary(Hive::LocalMachine, key_, info.name, bytes);
        } else {
            // The cast keeps the value only while a whole setting's limits lie within 0 to
            // 4294967295.
            registry.writeDWord(Hive::LocalMachine, key_, info.name, static_cast<uint32_t>(values_[i]));
        }
    }
}

void NamedSettings::resetRegistry() const
{
    // Leaves the values in memory alone; the next load finds nothing stored and takes the
    // defaults.
    Registry::instance().deleteKey(Hive::LocalMachine, key_);
}

std::string NamedSettings::describe() const
{
    std::string out;
    for (size_t i = 0; i < infos_.size(); ++i) {
        const SettingInfo& info = infos_[i];
        char line[200];
        std::snprintf(line, sizeof line, "%-20s %-12g %-4s (%g .. %g)\n", info.name, values_[i],
                      info.unit, info.min, info.max);
        out += line;
    }
    return out;
}

double parseSettingNumber(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts hexadecimal, "nan" and "inf", which the letter test refuses; "1e5" still
    // passes. Empty text needs its own test because end then points at the terminator. An overflow
    // such as "1e999" gets through as infinity and is refused by inRange.
    if (text.empty() || *end != '\0' || text.find_first_of("xXnNiI") != std::string::npos)
        throw Exception("Not a number: " + text);
    return v;
}

void applyAssignments(NamedSettings& settings, const std::vector<std::string>& assignments,
                      const char* what)
{
    // Applied in order: a later duplicate wins, and a throw leaves the earlier assignments in
    // place.
    for (const std::string& arg : assignments) {
        const auto eq = arg.find('=');
        const auto index = eq == std::string::npos ? std::nullopt : settings.indexOf(arg.substr(0, eq));
        if (!index)
            throw Exception("Unknown setting: " + arg);
        settings.set(*index, parseSettingNumber(arg.substr(eq + 1)), what);
    }
}

} // namespace vexa::instrument
