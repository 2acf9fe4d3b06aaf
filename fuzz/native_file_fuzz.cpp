// The native measurement file as the program opens it: a file either fails
// to open (refused or "failed to load", never an escaping exception or a
// crash), or what it opens saves into a file that opens again, without a
// message, and saves to the same bytes.
#include "FuzzSupport.h"

#include "core/MeasurementFiles.h"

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
        if (again.size() != 1 || quietUi().messages != messages)
            std::abort();
        if (save(*again[0], path) != first)
            std::abort();
    }
    windows().clear();
    return 0;
}
