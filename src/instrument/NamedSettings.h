#pragma once
// A table of named settings for the emulators: each a number with a unit, a
// checked range and a default, kept in the registry below one key of
// HKEY_LOCAL_MACHINE (reals as 8-byte doubles, the others as 32-bit
// integers). A missing value, one of the wrong type or one out of range
// takes its default.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexa::instrument {

struct SettingInfo {
    const char* name;  // registry value name
    bool real;         // false: a whole number
    double min;
    double max;
    double def;
    const char* unit;
};

class NamedSettings {
public:
    // infos must outlive the table (a static array of the owner).
    NamedSettings(const char* registryKey, std::span<const SettingInfo> infos);

    size_t size() const { return infos_.size(); }
    const SettingInfo& info(size_t i) const { return infos_[i]; }
    const char* registryKey() const { return key_; }
    // Index of a setting by its name, without regard to case.
    std::optional<size_t> indexOf(const std::string& name) const;

    double get(size_t i) const { return values_[i]; }
    // Throws vexa::Exception naming the setting and its range when v is out
    // of range (or not a whole number for an integer setting); `what` names
    // the owner in the message ("Emulator setting ...").
    void set(size_t i, double v, const char* what = "Setting");
    bool inRange(size_t i, double v) const;

    void loadFromRegistry();
    // The one setting i.
    void loadFromRegistry(size_t i);
    void saveToRegistry() const;
    // Removes the key: every setting back to its default at the next load.
    void resetRegistry() const;

    // One line per setting: name, value, unit and range.
    std::string describe() const;

private:
    const char* key_;
    std::span<const SettingInfo> infos_;
    std::vector<double> values_;
};

// Parses a typed number; throws vexa::Exception on anything else ("nan",
// "inf" and hexadecimal included).
double parseSettingNumber(const std::string& text);

// Applies "NAME=VALUE" arguments to a table; throws on an unknown name or a
// bad value.
void applyAssignments(NamedSettings& settings, const std::vector<std::string>& assignments,
                      const char* what);

} // namespace vexa::instrument
