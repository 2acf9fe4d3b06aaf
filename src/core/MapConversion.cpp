// Conversion of a container of like scans into the map their one varying
// parameter makes.
#include "core/TMapContainer.h"

#include "core/MeasurementFiles.h"
#include "core/ModelOptions.h"
#include "core/TLpScans.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace {

// Files being opened turn into their map when they form one.
const bool converterInstalled = (vexa::setMapConverter(ConvertContainerToMap), true);

float spectralTemperature(const TSpectralScan& s)
{
    float value = 0;
    std::string unit;
    s.GetTemperature(value, unit);
    return value;
}

// The value of a sort key for a scan of the key's class.
std::optional<double> keyValue(const TMeasurement& m, int key)
{
    switch (key) {
    case 1:
    case 2:
    case 3:
        if (const auto* t = dynamic_cast<const TTimeScan*>(&m))
            return key == 1 ? t->GetEmWavelength() : key == 2 ? t->GetExWavelength() : t->GetTemperature();
        break;
    case 4:
    case 5:
        if (const auto* s = dynamic_cast<const TExEmSpectralScan*>(&m))
            return key == 4 ? spectralTemperature(*s) : s->GetFixedWavelength();
        break;
    case 6:
    case 7:
        if (const auto* s = dynamic_cast<const TSynSpectralScan*>(&m))
            return key == 6 ? s->GetOffset() : spectralTemperature(*s);
        break;
    case 8:
        if (const auto* s = dynamic_cast<const TLpSpectralScan*>(&m))
            return s->GetDelay();
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool isTemperatureKey(int key)
{
    return key == 3 || key == 4 || key == 7;
}

std::string temperatureUnit(const TMeasurement& m)
{
    if (const auto* t = dynamic_cast<const TTimeScan*>(&m))
        return t->GetTemperatureUnit();
    if (const auto* s = dynamic_cast<const TSpectralScan*>(&m)) {
        float value = 0;
        std::string unit;
        s->GetTemperature(value, unit);
        return unit;
    }
    return {};
}

// 1 decays, 2 excitation or emission scans, 3 synchronous scans, 4
// laser-flash spectra; 0 for anything else.
int familyOf(const TMeasurement& m)
{
    if (dynamic_cast<const TTimeScan*>(&m))
        return 1;
    if (dynamic_cast<const TExEmSpectralScan*>(&m))
        return 2;
    if (dynamic_cast<const TSynSpectralScan*>(&m))
        return 3;
    if (dynamic_cast<const TLpSpectralScan*>(&m))
        return 4;
    return 0;
}

using Scans = std::vector<std::unique_ptr<TMeasurement>>;

void sortByKey(Scans& scans, int key)
{
    std::stable_sort(scans.begin(), scans.end(), [key](const auto& a, const auto& b) {
        return CompareScansBySortKey(*a, *b, key) < 0;
    });
}

// Sorted by the key, the neighbours' differences agree within the key's
// tolerance, and no two rows stand at one value: an axis that does not
// advance from row to row places no row (a step within the tolerance of 0
// would pass the comparison).
bool stepsEvenly(Scans& scans, int key)
{
    sortByKey(scans, key);
    const double tolerance =
        isTemperatureKey(key) ? 2 * vexa::mapConversionOptions().temperatureTolerance : 0.01;
    double previous = 0;
    for (size_t i = 0; i + 1 < scans.size(); ++i) {
        const double d = *keyValue(*scans[i], key) - *keyValue(*scans[i + 1], key);
        if (d == 0 || (i > 0 && !(std::fabs(previous - d) <= tolerance)))
            return false;
        previous = d;
    }
    return true;
}

// The sort keys that can make a map of a family, in the order they are
// tried.
std::vector<int> familyKeys(int family)
{
    switch (family) {
    case 1: return {1, 2, 3};
    case 2: return {5, 4};
    case 3: return {6, 7};
    case 4: return {8};
    default: return {};
    }
}

// The one key, among the candidates in order, that differs between the
// first two scans and steps evenly; 0 when none or more than one does.
int chooseKey(Scans& scans, const std::vector<int>& candidates)
{
    const auto first = std::make_pair(scans[0].get(), scans[1].get());
    std::vector<int> differing;
    for (int key : candidates)
        if (*keyValue(*first.first, key) != *keyValue(*first.second, key))
            differing.push_back(key);
    int chosen = 0;
    for (int key : differing) {
        if (!stepsEvenly(scans, key))
            continue;
        if (chosen)
            return 0;
        chosen = key;
    }
    return chosen;
}

struct MapKind {
    const char* name;
    int32_t code;
    const char* typeName;
    const char* axisTitle;
    const char* axisUnit; // nullptr: the first scan's temperature unit
};

MapKind mapKind(int key, const std::string& xTitle)
{
    switch (key) {
    case 1: return {"TRESEmMap", 1501, "Emission Time Map", "Em Wavelength", "nm"};
    case 2: return {"TRESExMap", 1501, "Excitation Time Map", "Ex Wavelength", "nm"};
    case 3: return {"TempTimeMap", 1502, "Temperature Time Map", "Temperature", nullptr};
    case 4: {
        std::string upper = xTitle;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper.find("EX") != std::string::npos)
            return {"TempExMap", 1400, "Temperature Excitation Map", "Temperature", nullptr};
        if (upper.find("EM") != std::string::npos)
            return {"TempEmMap", 1400, "Temperature Emission Map", "Temperature", nullptr};
        return {"TempMap", 1400, "Temperature Spectral Map", "Temperature", nullptr};
    }
    case 5: return {"ExEmMap", 1300, "Excitation Emission Map", "Fixed Wavelength", "nm"};
    case 6: return {"SynMap", 1300, "Offset Synchronous Map", "Offset Wavelength", "nm"};
    case 7: return {"TempSynMap", 1400, "Temperature Synchronous Map", "Temperature", nullptr};
    default: return {"LpSpecMap", 1300, "LP Spectral Map", "Delay", "\xB5s"};
    }
}

std::unique_ptr<TMapContainer> newMap(const MapKind& kind)
{
    switch (kind.code) {
    case 1501:
        return std::make_unique<TTRESContainer>(kind.name, kind.code, kind.typeName);
    case 1502:
        return std::make_unique<TTempTimeContainer>(kind.name, kind.code, kind.typeName);
    case 1400:
        return std::make_unique<TTempMapContainer>(kind.name, kind.code, kind.typeName);
    default:
        return std::make_unique<TMapContainer>(kind.name, kind.code, kind.typeName);
    }
}

} // namespace

int CompareScansBySortKey(const TMeasurement& a, const TMeasurement& b, int key)
{
    const std::optional<double> x = keyValue(a, key);
    const std::optional<double> y = keyValue(b, key);
    if (!x || !y)
        return 0;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
}

std::unique_ptr<TMeasContainer> ConvertContainerToMap(const TMeasContainer& container)
{
    // The work list: copies of the scans; the source stays as it is.
    Scans scans;
    for (int i = 0; i < container.ScanCount(); ++i)
        if (dynamic_cast<const TScan*>(&container.GetScan(i)))
            scans.push_back(CopyScan(container.GetScan(i)));
    if (scans.size() < 3)
        return nullptr;
    const int family = familyOf(*scans.front());
    for (const auto& s : scans)
        if (family == 0 || familyOf(*s) != family)
            return nullptr;
    // A container takes its x title from its first scan.
    const std::string xTitle = scans.front()->GetXTitle();

    const int key = chooseKey(scans, familyKeys(family));
    if (key == 0)
        return nullptr;
    sortByKey(scans, key);

    const MapKind kind = mapKind(key, xTitle);
    std::unique_ptr<TMapContainer> map = newMap(kind);
    const double first = *keyValue(*scans.front(), key);
    const double second = *keyValue(*scans[1], key);
    const double last = *keyValue(*scans.back(), key);
    const std::string unit = kind.axisUnit ? kind.axisUnit : temperatureUnit(*scans.front());
    const bool appendNames = vexa::mapConversionOptions().appendFileNames;
    // A scan that a conversion named before (the rows of a map converted
    // again, as the scans a Delete leaves in a map window) keeps its one
    // suffix.
    const std::string suffix = "(" + map->GetDescription() + ")";
    for (auto& s : scans) {
        if (appendNames && !s->GetDescription().ends_with(suffix))
            s->SetDescription(s->GetDescription() + suffix);
        map->AddScan(std::move(s));
    }
    map->SetMapAxis(static_cast<float>(first), static_cast<float>(last),
                    static_cast<float>(second - first));
    map->SetMapAxisTitles(kind.axisTitle, unit);
    map->SetDescription(container.GetDescription());
    map->SetComment(container.GetComment());
    return map;
}

bool ScansFollowMapAxis(const std::vector<MapRow>& rows, float start, float step)
{
    if (rows.empty())
        return true;
    const int family = familyOf(*rows.front().scan);
    for (const MapRow& r : rows)
        if (familyOf(*r.scan) != family)
            return true;
    const double halfStep = std::fabs(static_cast<double>(step)) / 2;
    bool anyVaries = false;
    for (const int key : familyKeys(family)) {
        const double first = *keyValue(*rows.front().scan, key);
        bool varies = false;
        bool follows = true;
        for (const MapRow& r : rows) {
            const double value = *keyValue(*r.scan, key);
            varies = varies || value != first;
            const double atRow = static_cast<double>(start) + r.row * static_cast<double>(step);
            follows = follows && std::fabs(value - atRow) <= halfStep;
        }
        if (!varies)
            continue;
        if (follows)
            return true;
        anyVaries = true;
    }
    return !anyVaries;
}
