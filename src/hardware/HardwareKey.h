#pragma once
// One key of the hardware configuration (below HKEY_LOCAL_MACHINE) from
// which a device reads its values. Reads never create the key: a missing key
// or value gives the default, so a device whose key is missing is simply not
// present. Types and repairs are those of TRegIniQAZ (an integer stored as
// text is repaired in place; any other value of the wrong type or size is
// told and replaced by its default).

#include <cstdint>
#include <string>

namespace vexa {

class HardwareKey {
public:
    // path: an absolute key path below HKEY_LOCAL_MACHINE.
    explicit HardwareKey(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The key path + "\" + name.
    HardwareKey subKey(const std::string& name) const { return HardwareKey(path_ + "\\" + name); }
    bool exists() const;
    // Creates the key when missing (the keys start-up opens with creation).
    void create() const;

    bool has(const std::string& name) const;
    bool readBool(const std::string& name, bool def) const;
    int32_t readInteger(const std::string& name, int32_t def) const;
    double readFloat(const std::string& name, double def) const;
    std::string readString(const std::string& name, const std::string& def) const;

private:
    std::string path_;
};

} // namespace vexa
