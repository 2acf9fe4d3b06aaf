#pragma once
// Typed reads and writes of the plot settings below one key of
// HKEY_CURRENT_USER. A value that is missing or of another type reads as
// the default; the *IfPresent forms say whether the registry held it.
// Registry faults while reading count as a missing value (the operator
// gets the defaults); faults while writing propagate (ERegistryError).

#include <cstdint>
#include <optional>
#include <string>

namespace vexa {

class PlotRegistryKey {
public:
    // Opens the key, creating it when missing (a store that cannot be
    // opened leaves the reads at their defaults).
    explicit PlotRegistryKey(std::string key);

    int32_t readInt(const std::string& name, int32_t def) const;
    std::optional<int32_t> readIntIfPresent(const std::string& name) const;
    bool readBool(const std::string& name, bool def) const { return readInt(name, def ? 1 : 0) != 0; }
    std::string readString(const std::string& name, const std::string& def) const;
    std::optional<std::string> readStringIfPresent(const std::string& name) const;
    std::optional<std::string> readBinaryIfPresent(const std::string& name) const;

    void writeInt(const std::string& name, int32_t v) const;
    void writeBool(const std::string& name, bool v) const { writeInt(name, v ? 1 : 0); }
    void writeString(const std::string& name, const std::string& s) const;
    void writeBinary(const std::string& name, const std::string& bytes) const;

private:
    std::string key_;
};

// Writes the "PlotColour", "LineStyle" and "LineWidth" values of the 18
// colour entries (numbered 1..18) as integers.
template <typename Entries>
void writeColourEntries(const PlotRegistryKey& reg, const Entries& entries)
{
    int n = 0;
    for (const auto& e : entries) {
        const std::string num = std::to_string(++n);
        reg.writeInt("PlotColour" + num, static_cast<int32_t>(e.Colour));
        reg.writeInt("LineStyle" + num, e.LineStyle);
        reg.writeInt("LineWidth" + num, e.LineWidth);
    }
}

// The plot settings' keys below HKEY_CURRENT_USER.
inline constexpr const char* kPlotOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\PlotOptions";
inline constexpr const char* kPrintOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\PrintOptions";

} // namespace vexa
