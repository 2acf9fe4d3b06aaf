// Correction files: a file is accepted, refused, or raises EInOutError; an
// accepted curve answers every look-up without an exception, and holds the
// start, stop, step and values that a plain reading of the record layout
// finds in the file (a spectral container holding one spectral scan), made
// rising when the record's axis falls.
#include "FuzzSupport.h"

#include "core/TCorrFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vexa::fuzz;

namespace {

struct Curve {
    float start = 0, stop = 0, step = 0;
    std::vector<float> values;
};

std::optional<Curve> plainParse(const uint8_t* data, size_t size)
{
    PlainFields f(data, size);
    Curve c;
    float ignored;
    // The container: code 1000, its version and one scan.
    if (plainMeasurement(f, &ignored, &ignored) != 1000 || !f.skip(4) || f.get<int32_t>() != 1)
        return std::nullopt;
    // The spectral scan (code 100): description, version, point count; the
    // scan's version and step; the spectral version, dwell, repeats, lamp
    // source, the arm (polariser byte, angle, slit, detector index and
    // name), from version 101 the temperature and its unit; the values.
    if (plainMeasurement(f, &c.start, &c.stop) != 100 || !f.nulString() || !f.skip(4))
        return std::nullopt;
    const auto count = f.get<int32_t>();
    if (!count || *count < 0 || !f.skip(4))
        return std::nullopt;
    const auto step = f.get<float>();
    const auto version = f.get<int32_t>();
    if (!version || !f.skip(8) || !f.nulString() || !f.skip(11) || !f.nulString())
        return std::nullopt;
    if (*version > 100 && (!f.skip(4) || !f.nulString()))
        return std::nullopt;
    c.step = *step;
    for (int32_t i = 0; i < *count; ++i) {
        const auto v = f.get<float>();
        if (!v)
            return std::nullopt;
        c.values.push_back(*v);
    }
    return c;
}

bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const std::string path = writeScratch("input.COR", data, size);
    TCorrFile file;
    try {
        if (!file.LoadFromFile(path))
            return 0;
    } catch (const EInOutError&) {
        return 0;
    }
    std::optional<Curve> plain = plainParse(data, size);
    // A curve stored with a falling axis is held rising: the same points,
    // each at its x, from the x of the last one on.
    if (plain && plain->step < 0) {
        const size_t n = plain->values.size();
        const float last = n > 0 ? static_cast<float>(plain->start + static_cast<long double>(plain->step) * (n - 1))
                                 : plain->start;
        plain->stop = plain->start;
        plain->start = last;
        plain->step = -plain->step;
        std::reverse(plain->values.begin(), plain->values.end());
    }
    if (!plain || !same(file.GetXMin(), plain->start) || !same(file.GetXMax(), plain->stop) ||
        !same(file.GetStep(), plain->step) || file.GetPointCount() != int32_t(plain->values.size()) ||
        file.Data().size() != plain->values.size())
        fail("the accepted curve's axis differs from the record layout");
    for (size_t i = 0; i < plain->values.size(); ++i)
        if (!same(file.Data()[i], plain->values[i]))
            fail("an accepted value differs from the record layout");

    const float start = file.GetXMin();
    const float stop = file.GetXMax();
    const float step = file.GetStep();
    for (float nm : {start, stop, start + step / 2, start - 1, stop + 1, (start + stop) / 2, 0.0f,
                     -3e38f, 3e38f}) {
        // The stop is stored as it stands and may be no number; a wavelength
        // that is none is the caller's own fault.
        if (!std::isfinite(nm))
            continue;
        (void)file.InterpolateAt(nm);
        (void)file.NormalisedValueAt(nm);
        (void)file.CheckRange("Fuzz", nm);
    }
    vexa::FloatArray values;
    file.FillNormalised(file, values);
    (void)file.LoadedValueAt(start);
    return 0;
}
