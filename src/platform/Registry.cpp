// placeholder until the store lands
#include "Registry.h"
namespace vexa {
struct Registry::Impl {};
Registry::Registry(const std::string&) : d(std::make_unique<Impl>()) {}
Registry::~Registry() = default;
Registry& Registry::instance() { static Registry r(defaultFolder()); return r; }
void Registry::resetInstance() {}
std::string Registry::defaultFolder() { return {}; }
bool Registry::keyExists(Hive, const std::string&) const { return false; }
void Registry::createKey(Hive, const std::string&) {}
bool Registry::deleteKey(Hive, const std::string&) { return false; }
std::vector<std::string> Registry::subKeys(Hive, const std::string&) const { return {}; }
std::vector<std::string> Registry::valueNames(Hive, const std::string&) const { return {}; }
std::optional<RegValue> Registry::readValue(Hive, const std::string&, const std::string&) const { return {}; }
void Registry::writeValue(Hive, const std::string&, const std::string&, const RegValue&) {}
bool Registry::deleteValue(Hive, const std::string&, const std::string&) { return false; }
}
