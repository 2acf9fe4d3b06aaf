#pragma once
// Spectra and polarisation of the emulated instrument's optics.

namespace vexa::instrument {

// Spectral radiance of a black body at `kelvin`, relative to its value at
// `referenceNm`.
double planckRelative(double nm, double kelvin, double referenceNm);
// The lamps (xenon-like): a 6000 K black body cut off below 230 nm, 1 at
// 350 nm.
double lampSpectrum(double nm);
// Detector response: 1 up to 300 nm, falling linearly to 0.2 at 850 nm,
// 0.2 beyond.
double detectorResponse(double nm);
// A Gaussian band of height 1 at its centre.
double band(double nm, double centreNm, double widthNm);

// What a detector behind the emission polariser sees of the isotropic and
// of the anisotropic part of the emission: I (iso + aniso r) for an
// emission of anisotropy r, in right-angle geometry with vertical (0°) and
// horizontal (90°) polariser angles, s_V = 1 and s_H = gFactor. A
// polariser out of the beam passes both orientations (excitation: the
// average over angles).
struct PolarisationWeights {
    double iso;
    double aniso;
};
PolarisationWeights polarisationWeights(bool exIn, double exDeg, bool emIn, double emDeg,
                                        double gFactor);

} // namespace vexa::instrument
