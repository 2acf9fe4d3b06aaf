#include "Registry.h"
namespace vexa {
void Registry::importRegFile(const std::string&) {}
void Registry::importRegText(const std::string&) {}
void Registry::exportRegFile(const std::string&, Hive, const std::string&) const {}
std::string Registry::exportRegText(Hive, const std::string&) const { return {}; }
}
