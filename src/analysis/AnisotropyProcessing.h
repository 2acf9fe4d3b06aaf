#pragma once
// Anisotropy computations without their dialogs: the lifetime anisotropy
// (from an anisotropy container or from the polarised decays of a plain
// container, gathered on the fly), the excitation anisotropy with one G
// value and the emission anisotropy with a G-factor spectrum. The
// container calculations tell the operator what is missing.

#include "analysis/ProcessingResult.h"

#include <memory>
#include <string>

class TAnisoContainer;
class TAnisoEmContainer;
class TAnisoTimeContainer;
class TMeasContainer;
class TMeasurement;
class TTimeScan;

namespace vexa {

// Excitation letter then emission letter: polariser in at exactly 0° "V",
// at exactly 90° "H", anything else a blank.
std::string PolarisationLetters(const TTimeScan& decay);

// The decays of a plain container whose letters are both V or H, as copies
// ("VV Time Scan", "<description> - VV") in "AnisoTimeScan - on fly " (code
// 1510, G 1.0); nullptr when fewer than two.
std::unique_ptr<TAnisoTimeContainer> BuildOnTheFly(const TMeasContainer& plain);

// The G factor the lifetime dialog offers: the one stored in an earlier
// "Aniso" result, otherwise CalcGFactor.
float OfferedGFactor(TAnisoTimeContainer& container);

// r(t) of the container with G. In new-window mode without an on-the-fly
// container the new container takes r's type name (resultTypeName set).
struct AnisotropyResult {
    ProcessingResult result;
    std::string resultTypeName; // empty: the container keeps its own
};
AnisotropyResult LifetimeAnisotropy(TAnisoTimeContainer& container, float gFactor,
                                    bool onTheFly, ResultMode mode);
// r(λ) of an excitation set with one G value.
AnisotropyResult ExcitationAnisotropy(TAnisoContainer& container, float gFactor);
// r(λ) of an emission set with the chosen G-factor spectrum: a container or
// another kind of scan is refused ("Cannot use a measurement container"), a
// scan whose type name lacks "G Factor" too ("G Factor measurement
// required."). The results: a copy of the G-factor scan (left out in
// add-to-window mode when it already belongs to the source), then r.
AnisotropyResult EmissionAnisotropy(TAnisoEmContainer& container, TMeasurement* selected,
                                    ResultMode mode);

} // namespace vexa
