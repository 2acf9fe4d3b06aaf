// Vug import as the chooser runs it: the first byte picks the "Open as"
// choice (its value modulo 6) and joining (bit 3); the rest, cut at each
// "#VUG#", are up to four files, named as that choice expects them. The
// import never lets an exception escape; every container it makes holds
// scans whose points lie on a finite axis, a map's axis is finite, and the
// container saves to a native file that opens again with its scans.
#include "FuzzSupport.h"

#include "core/MeasurementFiles.h"
#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "importexport/VugImport.h"

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <string_view>

using namespace vexa::fuzz;

namespace {

void checkScans(const TMeasContainer& c)
{
    for (int i = 0; i < c.ScanCount(); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        if (!scan || scan->GetPointCount() < 0 || scan->Data().size() != size_t(scan->GetPointCount()) ||
            !std::isfinite(scan->GetXMin()) || !std::isfinite(scan->GetStep()) || scan->GetStep() == 0)
            fail("an imported scan has no finite axis or holds other than its points");
    }
    if (const auto* map = dynamic_cast<const TMapContainer*>(&c)) {
        float start, stop, step;
        map->GetMapAxis(start, stop, step);
        if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step))
            fail("an imported map has no finite axis");
    }
}

void checkSavedOpensAgain(TMeasContainer& c)
{
    const std::string path = (scratchFolder() + "/imported.fl").toStdString();
    c.SaveAs(path);
    if (!c.Saved)
        fail("an imported container cannot be saved");
    std::vector<std::string> paths{path};
    const std::vector<TMeasContainer*> again = OpenMeasurementFiles(paths, false);
    if (again.size() != 1 || again[0]->ScanCount() != c.ScanCount())
        fail("a saved import does not open as it was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const auto openAs = static_cast<vexa::VugOpenAs>(data[0] % 6);
    const vexa::VugImportOptions options{(data[0] & 8) != 0};
    const bool anisotropy = openAs == vexa::VugOpenAs::Anisotropy;
    static const char* const anisotropyNames[] = {"S.VV", "S.VH", "S.HH", "S.HV"};
    static const char* const seriesNames[] = {"F.001", "F.002", "F.003", "F.004"};

    QDir(scratchFolder()).mkpath("vug");
    std::vector<std::string> files;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (int i = 0; i < 4; ++i) {
        const size_t cut = rest.find("#VUG#");
        const std::string_view file = rest.substr(0, cut);
        const std::string name = std::string("vug/") + (anisotropy ? anisotropyNames : seriesNames)[i];
        files.push_back(writeScratch(name.c_str(), reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 5);
    }

    windows().clear();
    vexa::ImportCounter counter;
    vexa::VugImportResult result = vexa::RunVugImport(openAs, files, options, counter);
    for (std::unique_ptr<TMeasContainer>& c : result.containers) {
        checkScans(*c);
        checkSavedOpensAgain(*c);
    }
    windows().clear();
    return 0;
}
