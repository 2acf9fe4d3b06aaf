/*
 * Wraps the registry singleton so that plot settings are read and written by type under one key.
 * Every read goes through readRaw, which turns a registry exception into an absent value, and then
 * checks the stored type; readInt and readString put the default on top. Writes go straight to the
 * singleton with no catch, so their exceptions reach the caller.
 */
#include "plots/PlotRegistry.h"

#include "platform/Registry.h"

namespace vexa {

namespace {

std::optional<RegValue> readRaw(const std::string& key, const std::string& name)
{
    try {
        return Registry::instance().readValue(Hive::CurrentUser, key, name);
    } catch (const ERegistryError&) {
        return std::nullopt;
    }
}

} // namespace

// The body uses key_, since key has been moved from by then.
PlotRegistryKey::PlotRegistryKey(std::string key) : key_(std::move(key))
{
    try {
        Registry::instance().createKey(Hive::CurrentUser, key_);
    } catch (const ERegistryError&) {
        // Reads fall back to the defaults; a later write reports the fault.
    }
}

std::optional<int32_t> PlotRegistryKey::readIntIfPresent(const std::string& name) const
{
    const auto v = readRaw(key_, name);
    if (!v || v->type != RegType::DWord)
        return std::nullopt;
    // Undoes the unsigned cast in writeInt: -1 is stored as 4294967295 and reads back as -1.
    return static_cast<int32_t>(v->dword);
}

int32_t PlotRegistryKey::readInt(const std::string& name, int32_t def) const
{
    // The default replaces only an absent value; a stored 0 is returned as 0.
    return readIntIfPresent(name).value_or(def);
}

std::optional<std::string> PlotRegistryKey::readStringIfPresent(const std::string& name) const
{
    const auto v = readRaw(key_, name);
    if (!v || v->type != RegType::String)
        return std::nullopt;
    // A stored empty string counts as present, so readString returns it rather than the default.
    return v->data;
}

std::string PlotRegistryKey::readString(const std::string& name, const std::string& def) const
{
    return readStringIfPresent(name).value_or(def);
}

std::optional<std::string> PlotRegistryKey::readBinaryIfPresent(const std::string& name) const
{
    const auto v = readRaw(key_, name);
    if (!v || v->type != RegType::Binary)
        return std::nullopt;
    return v->data;
}

void PlotRegistryKey::writeInt(const std::string& name, int32_t v) const
{
    Registry::instance().writeDWord(Hive::CurrentUser, key_, name, static_cast<uint32_t>(v));
}

void PlotRegistryKey::writeString(const std::string& name, const std::string& s) const
{
    Registry::instance().writeString(Hive::CurrentUser, key_, name, s);
}

void PlotRegistryKey::writeBinary(const std::string& name, const std::string& bytes) const
{
    Registry::instance().writeBinary(Hive::CurrentUser, key_, name, bytes);
}

} // namespace vexa
