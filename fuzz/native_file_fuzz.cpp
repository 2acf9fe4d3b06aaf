// The native measurement file as the program opens it: a file either fails
// to open (refused or "failed to load", never an escaping exception or a
// crash), or what it opens saves into a file that opens again and saves to
// the same bytes. Opening the saved file tells nothing, except the warning
// of values that are not finite numbers, which it gives exactly when the
// container holds such a value.
#include "FuzzSupport.h"

#include "core/MeasurementFiles.h"
#include "core/TScan.h"

#include <algorithm>
#include <cmath>

using namespace vexa::fuzz;

namespace {

// Opens one file; the containers shown (owned by their windows).
std::vector<TMeasContainer*> open(const std::string& path)
{
    std::vector<std::string> paths{path};
    try {
        return OpenMeasurementFiles(paths, false);
    } catch (const EInOutError&) {
        return {}; // not a file of a known container code
    }
}

// Saves the container under path; aborts when the save fails.
std::string save(TMeasContainer& c, const std::string& path)
{
    c.Saved = false;
    c.SaveAs(path);
    if (!c.Saved)
        std::abort();
    return readScratch(path);
}

bool holdsNonFinite(const TMeasContainer& c)
{
    for (int i = 0; i < c.ScanCount(); ++i)
        if (const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i)))
            if (std::any_of(scan->Data().begin(), scan->Data().end(), [](float v) { return !std::isfinite(v); }))
                return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    windows().clear();
    const std::vector<TMeasContainer*> shown = open(writeScratch("input.fl", data, size));
    for (TMeasContainer* c : shown) {
        const std::string path = (scratchFolder() + "/saved.fl").toStdString();
        const std::string first = save(*c, path);
        const int messages = quietUi().messages;
        const std::vector<TMeasContainer*> again = open(path);
        if (again.size() != 1)
            fail("the saved file does not open again");
        const int told = quietUi().messages - messages;
        const bool warned = told == 1 && quietUi().last.startsWith(QStringLiteral("File ") + QString::fromStdString(path) +
                                                                   QStringLiteral(" holds values that are not finite numbers."));
        if (holdsNonFinite(*again[0]) ? !warned : told != 0)
            fail("opening the saved file tells something else than its values that are not finite");
        if (save(*again[0], path) != first)
            fail("the reopened file saves to other bytes");
    }
    windows().clear();
    return 0;
}
