#include "platform/TRegIniQAZ.h"

#include "platform/RegistryReadTrace.h"
#include "platform/UiService.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A whole decimal number within 32 bits, optionally signed and surrounded
// by blanks; hexadecimal and fractions are no integer here.
bool parseInteger(const std::string& text, int32_t& out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    while (*end == ' ' || *end == '\t')
        ++end;
    // The whole value, not only the text before an embedded NUL ("10\0x").
    if (end != text.c_str() + text.size() || errno == ERANGE || v < std::numeric_limits<int32_t>::min()
        || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::function<void(const vexa::RegRead&)>& readObserver()
{
    static std::function<void(const vexa::RegRead&)> observer;
    return observer;
}

void observe(vexa::Hive root, const std::string& path, const std::string& name, vexa::RegReadKind kind)
{
    if (const auto& observer = readObserver())
        observer({root, path, name, kind});
}

// The warning's caption: the hardware configuration lives below
// HKEY_LOCAL_MACHINE, the operator's settings below HKEY_CURRENT_USER.
const char* hiveCaption(vexa::Hive hive)
{
    return hive == vexa::Hive::LocalMachine ? "Hardware configuration" : "Settings";
}

// Every reader that replaces a stored value says so through here, once: the
// value, its key, and `taken` (its default, as text) that now stands in its
// place in the registry.
void tellReplacedSetting(const TRegIniQAZ& ini, const std::string& section, const std::string& name,
                         const std::string& taken, const char* caption)
{
    vexa::messageBox(QStringLiteral("The stored setting \"%1\" below %2 could not be read.\n"
                                    "Its default, %3, is used and stored in its place.")
                         .arg(QString::fromLatin1(name.c_str()), QString::fromLatin1(ini.SectionPath(section).c_str()),
                              QString::fromLatin1(taken.c_str())),
                     QString::fromLatin1(caption), vexa::MsgIcon::Warning);
}

} // namespace

void vexa::SetRegistryReadObserver(std::function<void(const RegRead&)> observer)
{
    readObserver() = std::move(observer);
}

TRegIniQAZ::TRegIniQAZ(const std::string& keyPath)
    : TRegIniQAZ(vexa::Hive::CurrentUser, keyPath)
{
}

TRegIniQAZ::TRegIniQAZ(vexa::Hive root, const std::string& keyPath)
    : root_(root), keyPath_(keyPath)
{
    keyExisted_ = reg().keyExists(root_, keyPath_);
    if (!keyExisted_)
        reg().createKey(root_, keyPath_);
}

vexa::Registry& TRegIniQAZ::reg() const
{
    return vexa::Registry::instance();
}

std::string TRegIniQAZ::SectionPath(const std::string& section) const
{
    if (section.empty())
        return keyPath_;
    if (section.front() == '\\')
        return section;
    return keyPath_ + "\\" + section;
}

bool TRegIniQAZ::SectionExists(const std::string& section) const
{
    return reg().keyExists(root_, SectionPath(section));
}

bool TRegIniQAZ::ValueExists(const std::string& section, const std::string& name) const
{
    return reg().readValue(root_, SectionPath(section), name).has_value();
}

std::optional<double> TRegIniQAZ::StoredFloat(const std::string& section, const std::string& name,
                                              double def) const
{
    const std::string path = SectionPath(section);
    observe(root_, path, name, vexa::RegReadKind::Real);
    const auto v = reg().readValue(root_, path, name);
    if (!v)
        return def;
    if (v->type != vexa::RegType::Binary || v->data.size() != sizeof(double))
        return std::nullopt;
    double d;
    std::memcpy(&d, v->data.data(), sizeof d);
    return d;
}

double TRegIniQAZ::ReadFloat(const std::string& section, const std::string& name, double def) const
{
    if (const auto stored = StoredFloat(section, name, def))
        return *stored;
    // Stored with another type or size (by hand or by another tool): the
    // default stands in its place from now on, and the operator is told.
    std::string bytes(sizeof def, '\0');
    std::memcpy(bytes.data(), &def, sizeof def);
    reg().writeBinary(root_, SectionPath(section), name, bytes);
    tellReplacedSetting(*this, section, name, QString::number(def).toStdString(), hiveCaption(root_));
    return def;
}

int32_t TRegIniQAZ::ReadInteger(const std::string& section, const std::string& name, int32_t def)
{
    const std::string path = SectionPath(section);
    observe(root_, path, name, vexa::RegReadKind::Integer);
    const auto v = reg().readValue(root_, path, name);
    if (!v)
        return def;
    if (v->type == vexa::RegType::DWord)
        return static_cast<int32_t>(v->dword);
    // Repair a value written with the wrong type, so that the next read
    // finds an integer; one whose number is lost is told, since what the
    // program does from now on is no longer what was stored.
    int32_t repaired = def;
    const bool kept = v->type == vexa::RegType::String && parseInteger(v->data, repaired);
    if (!kept)
        repaired = def;
    reg().writeDWord(root_, path, name, static_cast<uint32_t>(repaired));
    if (!kept)
        tellReplacedSetting(*this, section, name, std::to_string(def), hiveCaption(root_));
    return repaired;
}

bool TRegIniQAZ::ReadBool(const std::string& section, const std::string& name, bool def)
{
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

std::optional<std::string> TRegIniQAZ::StoredString(const std::string& section, const std::string& name,
                                                    const std::string& def) const
{
    const std::string path = SectionPath(section);
    observe(root_, path, name, vexa::RegReadKind::Text);
    const auto v = reg().readValue(root_, path, name);
    if (!v)
        return def;
    if (v->type != vexa::RegType::String)
        return std::nullopt;
    return v->data;
}

void TRegIniQAZ::ReadString(const std::string& section, const std::string& name,
                            std::string& value, const std::string& def) const
{
    if (auto stored = StoredString(section, name, def)) {
        value = std::move(*stored);
        return;
    }
    // A number or bytes where a text is due: replaced by the default, told.
    reg().writeString(root_, SectionPath(section), name, def);
    tellReplacedSetting(*this, section, name, "\"" + def + "\"", hiveCaption(root_));
    value = def;
}

std::string TRegIniQAZ::ReadString(const std::string& section, const std::string& name,
                                   const std::string& def) const
{
    std::string value;
    ReadString(section, name, value, def);
    return value;
}

void TRegIniQAZ::WriteFloat(const std::string& section, const std::string& name, double value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    reg().writeBinary(root_, SectionPath(section), name, bytes);
}

void TRegIniQAZ::WriteInteger(const std::string& section, const std::string& name, int32_t value)
{
    reg().writeDWord(root_, SectionPath(section), name, static_cast<uint32_t>(value));
}

void TRegIniQAZ::WriteBool(const std::string& section, const std::string& name, bool value)
{
    WriteInteger(section, name, value ? 1 : 0);
}

void TRegIniQAZ::WriteString(const std::string& section, const std::string& name,
                             const std::string& value)
{
    reg().writeString(root_, SectionPath(section), name, value);
}

bool TRegIniQAZ::EraseSection(const std::string& keyPath)
{
    return reg().deleteKey(root_, SectionPath(keyPath));
}

namespace vexa {

double ReadCheckedFloat(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def,
                        const char* caption, bool (*valid)(double))
{
    const std::optional<double> stored = ini.StoredFloat(section, name, def);
    const double value = stored.value_or(def);
    const bool damaged = !stored || !std::isfinite(static_cast<float>(value)) || (valid && !valid(value));
    if (!damaged)
        return value;
    ini.WriteFloat(section, name, def);
    tellReplacedSetting(ini, section, name, QString::number(def).toStdString(), caption);
    return def;
}

} // namespace vexa
