#pragma once
// The texts the device layer shows: the main window's position readouts,
// arm captions, count readouts and "Moving" line, and the typed-number
// parsing of the range checks. Texts are Latin-1; numbers use the C locale.

#include "platform/TypedNumber.h"

#include <string>

namespace vexa {

// printf-style formatting into a std::string (C locale, as snprintf).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A number the operator typed into the named field, by the rule of
// typedNumberRefusal: taken as typed, or told in a box (the range with
// "Error: Out of range", anything else "Fault in entering parameter") and
// false leaves value unchanged. The range lo..hi is in force when hi > lo
// (the callers without one check theirs with their own messages). The text
// is UTF-8, or Latin-1 where it is no UTF-8.
bool readTypedNumber(const std::string& text, const std::string& field, double& value, double lo = 0,
                     double hi = 0, int decimals = 2);
// The same for a whole number in the int range ("... integer value"): a
// fraction is refused, not rounded.
bool readTypedInteger(const std::string& text, const std::string& field, int& value, int lo = 0, int hi = 0);

// The arm short names "Ex", "Em1", "Em2" (arm 0 to 2; other arms "").
std::string armShortName(int arm);

// The readout label of a controller device: "ValueExWave" (1, 48),
// "ValueEm1Wave" (2, 49), "ValueEm2Wave" (3, 50), "ValueExPol" (9),
// "ValueEm1Pol" (10), "ValueEm2Pol" (11), "ValueSamPos" (14), "ValueExSlit"
// (38), "ValueEM1Slit" (39), "ValueEM2Slit" (40); "" for any other device.
std::string readoutLabel(int device);

// A position as its readout shows it: wavelengths "%.2fnm", polariser
// angles " %.1f°", the sample position "%.0f"; "" for a device without a
// readout (the slits show their bandpass, slitReadoutText).
std::string positionText(int device, double position);

// A slit's bandpass in its readout: ",  %.2fnm," below 10 nm, else
// ",  %.1fnm,".
std::string slitReadoutText(double bandpassNm);

// "Moving <device name> to <target %.2f> ..." for the operation panel.
std::string movingText(int device, double target);

// The arm caption label of a monochromator ("LabelEx", "LabelEm1",
// "LabelEm2" for devices 1/48, 2/49, 3/50; else "") and its text: the arm
// title ("Excitation  ", "Emission 1  ", "Emission 2  ") followed by the
// selected grating's short description.
std::string armCaptionLabel(int monoDevice);
std::string armCaptionText(int monoDevice, const std::string& gratingDesc);

// A count readout: a value of 0 or more as "%.*f"; a negative value is an
// error code: -30 "(Mux Err)", -20 "(Wemb Err)", -10 "(Darvo Err)", any
// other "(Error)".
std::string countText(int decimals, double value);

} // namespace vexa
