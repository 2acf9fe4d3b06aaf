/*
 * Keeps two tables, one for scan classes and one for container classes, each keyed by type code.
 * Registrations fill them and the lookups hand out pointers into them. Entries are not removed or
 * replaced here, and std::map keeps its nodes in place, so a returned pointer stays valid while
 * further classes register.
 */
#include "core/MeasurementClasses.h"

#include "platform/Exceptions.h"

#include <map>

namespace vexa {

namespace {

// Function-local tables, so that registrations from any translation unit's
// static initialisers find them constructed.
std::map<int32_t, ScanClassEntry>& scanTable()
{
    static std::map<int32_t, ScanClassEntry> table;
    return table;
}

std::map<int32_t, ContainerClassEntry>& containerTable()
{
    static std::map<int32_t, ContainerClassEntry> table;
    return table;
}

template <class Map>
std::vector<int32_t> codesOf(const Map& map)
{
    std::vector<int32_t> codes;
    for (const auto& [code, entry] : map)
        codes.push_back(code);
    // The codes come out in ascending order, the map's own order.
    return codes;
}

} // namespace

void MeasurementClasses::addScanClass(ScanClassEntry entry)
{
    // Read before the entry is moved from, since both the key and the error text need it.
    const int32_t code = entry.typeCode;
    if (!scanTable().emplace(code, std::move(entry)).second)
        throw Exception("Scan type code " + std::to_string(code) + " registered twice");
}

void MeasurementClasses::addContainerClass(ContainerClassEntry entry)
{
    const int32_t code = entry.typeCode;
    if (!containerTable().emplace(code, std::move(entry)).second)
        throw Exception("Container type code " + std::to_string(code) + " registered twice");
}

const ScanClassEntry* MeasurementClasses::scanClass(int32_t typeCode)
{
    const auto it = scanTable().find(typeCode);
    return it == scanTable().end() ? nullptr : &it->second;
}

const ContainerClassEntry* MeasurementClasses::containerClass(int32_t typeCode)
{
    const auto it = containerTable().find(typeCode);
    return it == containerTable().end() ? nullptr : &it->second;
}

std::vector<int32_t> MeasurementClasses::scanCodes()
{
    return codesOf(scanTable());
}

std::vector<int32_t> MeasurementClasses::containerCodes()
{
    return codesOf(containerTable());
}

} // namespace vexa
