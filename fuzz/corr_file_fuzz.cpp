// Correction files: a file is accepted, refused, or raises EInOutError; an
// accepted curve answers every look-up without an exception.
#include "FuzzSupport.h"

#include "core/TCorrFiles.h"

#include <cmath>

using namespace vexa::fuzz;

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
