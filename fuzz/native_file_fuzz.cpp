// The native measurement file as the program opens it: a file either fails
// to open (refused or "failed to load", never an escaping exception or a
// crash), or what it opens saves into a file that opens again and saves to
// the same bytes. Opening the saved file tells nothing, except the warning
// of values that are not finite numbers, which it gives exactly when the
// saved container holds such a value or header value. Every decay (code 5000) of an opened file
// holds what a plain reading of its record layout finds in the file (a
// falling axis made rising: its points reversed, the step positive). A
// saved file that ends with a text's NUL does not open without that NUL: a
// text cut by the end of the file is no text.
#include "FuzzSupport.h"

#include "core/MeasurementFiles.h"
#include "core/StoredReals.h"
#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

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

// Values or header fields (as the container saves them) that are NaN or
// infinite where the program keeps numbers.
bool holdsNonFinite(const TMeasContainer& c)
{
    std::vector<std::pair<std::string, float>> fields;
    vexa::NonFiniteStoredReals(c, fields);
    for (int i = 0; i < c.ScanCount(); ++i)
        if (const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i))) {
            vexa::NonFiniteStoredReals(*scan, fields);
            if (std::any_of(scan->Data().begin(), scan->Data().end(), [](float v) { return !std::isfinite(v); }))
                return true;
        }
    return !fields.empty();
}

struct PlainDecay {
    float step = 0, acqTime = 0, temperature = 0;
    int32_t repeats = 0;
    uint8_t statistics = 0;
    std::string tempUnit, range, delay;
    std::vector<float> counts, variances;
};

std::optional<std::vector<float>> floats(PlainFields& f, int32_t count)
{
    std::vector<float> out;
    for (int32_t i = 0; i < count; ++i) {
        const auto v = f.get<float>();
        if (!v)
            return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

// The decay record after the common part: description, version, point
// count; the scan's version and step; the fixed-wavelength version, source,
// two arms (polariser byte, angle, slit, detector index, name, wavelength),
// emission arm, three flags, two factors and a reserved word; the decay's
// version, repeats, acquisition time, statistics byte, temperature and its
// unit, lamp kind and its part (26 bytes for the nanosecond lamp, 8 for the
// microsecond lamp), timing kind, range and delay texts; the counts, and
// the variances with statistics 2.
std::optional<PlainDecay> plainDecay(PlainFields& f)
{
    PlainDecay d;
    const auto arm = [&f] { return f.skip(11) && f.nulString() && f.skip(4); };
    if (!f.nulString() || !f.skip(4))
        return std::nullopt;
    const auto count = f.get<int32_t>();
    if (!count || *count < 0 || !f.skip(4))
        return std::nullopt;
    const auto step = f.get<float>();
    if (!step || !f.skip(4) || !f.nulString() || !arm() || !arm() || !f.skip(4 + 3 + 8 + 4) || !f.skip(4))
        return std::nullopt;
    const auto repeats = f.get<int32_t>();
    const auto acq = f.get<float>();
    const auto statistics = f.get<uint8_t>();
    const auto temperature = f.get<float>();
    if (!temperature || !f.nulString(&d.tempUnit))
        return std::nullopt;
    const auto lamp = f.get<uint8_t>();
    if (!lamp || !f.skip(*lamp == 1 ? 26 : *lamp == 2 ? 8 : 0) || !f.skip(1) || !f.nulString(&d.range) ||
        !f.nulString(&d.delay))
        return std::nullopt;
    auto counts = floats(f, *count);
    if (!counts)
        return std::nullopt;
    d.counts = std::move(*counts);
    if (*statistics == 2) {
        auto variances = floats(f, *count);
        if (!variances)
            return std::nullopt;
        d.variances = std::move(*variances);
    }
    d.step = *step;
    d.repeats = *repeats;
    d.acqTime = *acq;
    d.statistics = *statistics;
    d.temperature = *temperature;
    return d;
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFloats(const vexa::FloatArray& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size() * sizeof(float)) == 0);
}

// The decays among the first scans of the file, up to its first scan of
// another code, against what the opened container holds at their places.
void checkDecays(const uint8_t* data, size_t size, const TMeasContainer& c)
{
    // Only the plain container's header ends with its version and count.
    if (typeid(c) != typeid(TMeasContainer))
        return;
    PlainFields f(data, size);
    float ignored;
    if (!plainMeasurement(f, &ignored, &ignored) || !f.skip(4))
        return;
    const auto count = f.get<int32_t>();
    for (int32_t i = 0; count && i < std::min(*count, c.ScanCount()); ++i) {
        if (plainMeasurement(f, &ignored, &ignored) != 5000)
            return;
        std::optional<PlainDecay> plain = plainDecay(f);
        const auto* read = dynamic_cast<const TTimeScan*>(&c.GetScan(i));
        if (!plain || !read)
            fail("an opened decay is not a decay record of the file");
        // A falling axis opens rising: the points in reverse order, each
        // at its x.
        if (plain->step < 0) {
            plain->step = -plain->step;
            std::reverse(plain->counts.begin(), plain->counts.end());
            std::reverse(plain->variances.begin(), plain->variances.end());
        }
        if (!same(read->GetStep(), plain->step) || !same(read->GetAcqTime(), plain->acqTime) ||
            !same(read->GetTemperature(), plain->temperature) || read->GetRepeats() != plain->repeats ||
            read->GetStatistics() != plain->statistics || read->GetTemperatureUnit() != plain->tempUnit)
            fail("an opened decay's settings differ from its record");
        if (read->GetTcspcProperties().RangeText != plain->range || read->GetTcspcProperties().DelayText != plain->delay)
            fail("an opened decay's timing texts differ from its record");
        if (!sameFloats(read->Data(), plain->counts) ||
            (plain->statistics == 2 && !sameFloats(read->SecondData(), plain->variances)))
            fail("an opened decay's values differ from its record");
    }
}

// A map of several rows whose axis does not advance: it opens, and says so.
bool zeroStepMap(const TMeasContainer& c)
{
    const auto* map = dynamic_cast<const TMapContainer*>(&c);
    float start = 0, stop = 0, step = 0;
    if (map)
        map->GetMapAxis(start, stop, step);
    return map && step == 0 && c.ScanCount() > 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    windows().clear();
    const std::vector<TMeasContainer*> shown = open(writeScratch("input.fl", data, size));
    for (TMeasContainer* c : shown) {
        checkDecays(data, size, *c);
        const std::string path = (scratchFolder() + "/saved.fl").toStdString();
        const std::string first = save(*c, path);
        const bool nonFinite = holdsNonFinite(*c);
        const bool zeroStep = zeroStepMap(*c);
        const int messages = quietUi().messages;
        const std::vector<TMeasContainer*> again = open(path);
        if (again.size() != 1)
            fail("the saved file does not open again");
        // The warnings come in this order: values, then a map's axis.
        const int told = quietUi().messages - messages;
        const QString file = QStringLiteral("File ") + QString::fromStdString(path);
        const bool warned =
            zeroStep ? quietUi().last.startsWith(file + QStringLiteral(" holds a map whose axis does not advance"))
                     : !nonFinite || quietUi().last.startsWith(file + QStringLiteral(" holds values that are not finite numbers."));
        if (told != int(nonFinite) + int(zeroStep) || !warned)
            fail("opening the saved file tells something else than its values that are not finite");
        if (save(*again[0], path) != first)
            fail("the reopened file saves to other bytes");
        if (!first.empty() && first.back() == '\0') {
            const std::string cut = writeScratch("cut.fl", reinterpret_cast<const uint8_t*>(first.data()),
                                                 first.size() - 1);
            if (!open(cut).empty())
                fail("a file whose last text is cut by its end opens");
        }
    }
    windows().clear();
    return 0;
}
