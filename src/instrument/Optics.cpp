/*
 * Relative curves for the lamps, the detectors and the emission bands, and the weights that turn
 * two polariser settings into what a detector sees. They are pure functions without shared state.
 */
#include "instrument/Optics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexa::instrument {

namespace {
constexpr double SecondRadiationConstantNmK = 1.438776877e7; // h c / k in nm K

double planck(double nm, double kelvin)
{
    // The constant prefactor is left out, because planckRelative uses only the ratio of two such
    // values.
    return 1.0 / (std::pow(nm, 5) * std::expm1(SecondRadiationConstantNmK / (nm * kelvin)));
}

double cosSquared(double degrees)
{
    const double c = std::cos(degrees * std::numbers::pi / 180.0);
    return c * c;
}
} // namespace

double planckRelative(double nm, double kelvin, double referenceNm)
{
    return planck(nm, kelvin) / planck(referenceNm, kelvin);
}

double lampSpectrum(double nm)
{
    return nm < 230 ? 0.0 : planckRelative(nm, 6000, 350);
}

double detectorResponse(double nm)
{
    return std::clamp(1.0 - 0.8 * (nm - 300.0) / 550.0, 0.2, 1.0);
}

double band(double nm, double centreNm, double widthNm)
{
    const double d = (nm - centreNm) / widthNm;
    return std::exp(-0.5 * d * d);
}

PolarisationWeights polarisationWeights(bool exIn, double exDeg, bool emIn, double emDeg,
                                        double gFactor)
{
    // Emission along z (vertical) and x (horizontal in the viewing
    // direction's plane): I_z = (1 + r (3 cos^2 b - 1)) / 3, I_x = (1 - r) / 3.
    const double exVertical = exIn ? cosSquared(exDeg) : 0.5;
    const double wz = emIn ? cosSquared(emDeg) : 1.0;
    const double wx = gFactor * (emIn ? 1.0 - cosSquared(emDeg) : 1.0);
    // With both polarisers in at 0°, exVertical and wz are 1 and wx is 0, so iso is 1/3 and aniso
    // is 2/3.
    return {(wz + wx) / 3.0, (wz * (3.0 * exVertical - 1.0) - wx) / 3.0};
}

} // namespace vexa::instrument
