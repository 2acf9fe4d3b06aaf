#pragma once
// Typed registry reads and writes below one key, ini-style: by section and
// value name, with a default for what is missing.
//
// Value types: integers and booleans are 32-bit integer values (a boolean
// reads as true when not 0), texts are string values, reals are 8-byte
// binary values holding an IEEE double.
//
// Sections: an empty section is the key itself; a section beginning with a
// backslash is an absolute key path in the same hive; any other section is
// a subkey of the key. Reads never create a key; writes create the section
// when missing.
//
// Errors: a missing key or value gives the default. An integer stored with
// another type is repaired in place (rewritten as an integer when its text
// is a whole number, else replaced by the default); a real or a text stored
// with another type or size is replaced by the default. Every value replaced
// is told to the operator once, naming it and its key, since what the
// program does from then on is no longer what was stored. A store that
// cannot be opened or written raises vexa::ERegistryError.
//
// The program and the card library share it through the platform layer;
// EraseSection and the constructor taking a hive are the operations the card
// library uses beyond the program's.

#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>

class TRegIniQAZ {
public:
    // Opens keyPath below HKEY_CURRENT_USER, creating it when missing.
    explicit TRegIniQAZ(const std::string& keyPath);
    // Opens keyPath below the given hive, creating it when missing
    // (the card library's CreateWithRoot).
    TRegIniQAZ(vexa::Hive root, const std::string& keyPath);

    vexa::Hive RootKey() const { return root_; }
    const std::string& KeyPath() const { return keyPath_; }
    // Whether the key existed before this object created it.
    bool KeyExisted() const { return keyExisted_; }

    double ReadFloat(const std::string& section, const std::string& name, double def) const;
    // The stored real or text as it is (def when missing), nullopt for a
    // value of another type or size, which is left as it is: for a reader
    // that tells a damaged value in its own words.
    std::optional<double> StoredFloat(const std::string& section, const std::string& name, double def) const;
    std::optional<std::string> StoredString(const std::string& section, const std::string& name,
                                            const std::string& def) const;
    int32_t ReadInteger(const std::string& section, const std::string& name, int32_t def);
    bool ReadBool(const std::string& section, const std::string& name, bool def);
    void ReadString(const std::string& section, const std::string& name, std::string& value,
                    const std::string& def) const;
    std::string ReadString(const std::string& section, const std::string& name,
                           const std::string& def) const;
    bool ValueExists(const std::string& section, const std::string& name) const;
    bool SectionExists(const std::string& section) const;

    void WriteFloat(const std::string& section, const std::string& name, double value);
    void WriteInteger(const std::string& section, const std::string& name, int32_t value);
    void WriteBool(const std::string& section, const std::string& name, bool value);
    void WriteString(const std::string& section, const std::string& name, const std::string& value);

    // Deletes a key (relative to this object's key, or absolute) with all
    // its subkeys and values; false when it did not exist.
    bool EraseSection(const std::string& keyPath);

    // Full key path of a section (see above).
    std::string SectionPath(const std::string& section) const;

private:
    vexa::Registry& reg() const;

    vexa::Hive root_;
    std::string keyPath_;
    bool keyExisted_ = false;
};

namespace vexa {

// The real `name` in `section` of `ini` (def when missing). A damaged value
// (another type or size, NaN, ±inf or beyond single precision, which the
// readers keep their reals in, or one that `valid` refuses) must not stop
// what loads it, now or at any later load: its default takes its place in
// the registry, and the operator hears of it this once (a warning under
// `caption` naming the value and its key).
double ReadCheckedFloat(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def,
                        const char* caption, bool (*valid)(double) = nullptr);

} // namespace vexa
