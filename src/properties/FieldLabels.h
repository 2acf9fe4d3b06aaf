#pragma once
// The labels of the property dialogs' fields that carry a unit. The dialog
// shows each label; its copy and its print give the field's value with the
// unit that label shows (LabelUnit), so that the three never disagree.

namespace vexa {

// The decay dialog's (the frequency's label follows the lamp:
// DecayEntries::freqLabel).
inline constexpr const char* kWavelengthLabel = "WaveLength(nm) :";
inline constexpr const char* kSlitLabel = " Slit (nm) :";
inline constexpr const char* kEhtLabel = "EHT (kV) :";
inline constexpr const char* kPressureLabel = "Pressure(bar) :";
inline constexpr const char* kGapLabel = "Gap (mm) :";
inline constexpr const char* kIrisLabel = "Iris (mm) :";

// The spectral dialogs' slits of the scan and the fixed arm.
inline constexpr const char* kScanSlitLabel = " Slit (nm) :";
inline constexpr const char* kFixedSlitLabel = "Slit [nm] :";

} // namespace vexa
