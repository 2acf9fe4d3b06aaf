#pragma once
// The laser-flash properties as the dialogs show them, without a widget:
// the texts of the channel range, acquisition, monochromator, pump, probe,
// oscilloscope and camera fields of a laser-flash spectrum or kinetic
// trace, the check of Apply (the start channel), the write-back (range,
// acquisition choices, laser texts), the clipboard lines and the report
// rows. The forms (TPropLpForms.h) move these texts to and from their
// controls. Only the acquisition choices, the laser texts and the range
// are ever written back.

#include "properties/PropertiesReport.h"
#include "properties/PropertyValues.h"

#include <array>
#include <string>
#include <vector>

class TMeasurement;

namespace vexa {

// A grid cell without meaning.
inline constexpr const char* kNoCell = "\xAD\xAD\xAD";
inline constexpr const char* kLpTimeScanType = "LP Time Scan";

// The list items.
inline constexpr std::array<const char*, 2> kLpAcqModes{"Absorption", "Emission"};
inline constexpr std::array<const char*, 3> kLpAcqTypes{"Normal", "Probe background", "Fluorescence background"};
inline constexpr std::array<const char*, 3> kLpStatistics{"Poissonnian", "Gaussian", "Appended"};
inline constexpr std::array<const char*, 2> kLpTransfers{"Image", "FVB"};
// Grid headings; the units of the copied and printed values come from them.
inline constexpr std::array<const char*, 5> kLpPumpColumns{"Mode", "Freq (Hz)", "Width (\xB5s)", "Polarity",
                                                           "Delay (\xB5s)"};
inline constexpr std::array<const char*, 3> kLpPumpRows{"Flashlamp", "Q-switch", "Shutter"};
inline constexpr std::array<const char*, 4> kLpProbeColumns{"Mode", "Freq (Hz)", "Width (ms)", "Current (A)"};
inline constexpr std::array<const char*, 2> kLpProbeRows{"Probe", "Shutter"};

struct LpEntries {
    // The base fields (the dialog's).
    std::string type, description, comment;
    std::string rangeCaption = "Range ( ) :";
    std::string start, stop, step;
    bool stepShown = true;
    bool timeScan = false;
    // General.
    std::string chanStart, chanStop;
    bool instrumentResponse = false;
    // Acquisition: list indices (-1 none) and texts.
    int acqMode = -1, acqType = -1, acqStatistics = -1;
    bool appendedOffered = false;
    std::string detector, instrumentAverages, computerAverages, totalAverages;
    // Monochromator.
    std::string monoWave, monoBandwidth, monoPort;
    bool bandwidthShown = true;
    // Pump: laser texts and the grid (rows flashlamp, Q-switch, shutter;
    // columns mode, frequency, width, polarity, delay).
    std::string laserType, laserWave;
    std::array<std::array<std::string, 5>, 3> pump;
    // Probe grid (rows probe lamp, shutter; columns mode, frequency, width,
    // current).
    std::array<std::array<std::string, 4>, 2> probe;
    // Oscilloscope of a kinetic trace.
    bool hasScope = false;
    std::string dataChannel, dataScale, dataImpedance, dataOffset, dataPosition;
    std::string timeScale, timeOffset, timeUseDelay;
    std::string trigChannel, trigLevel, trigImpedance;
    // Camera of a spectrum.
    bool hasCamera = false;
    std::string horSize, horStart, horStop, vertSize, vertStart, vertStop;
    std::string delayCoarse, delayFine, exposure, gateWidth, readout, calibration, gain;
    int transfer = -1;
};

// The laser-flash fields of a scan (not the base fields): everything for a
// TLpTimeScan or TLpSpectralScan; the channel range, monochromator, probe
// and pump of any other scan.
LpEntries LpEntriesFromScan(const TMeasurement& scan);

// Apply: the start channel, when changed from `shown`, a whole number not
// below 0 (one left as shown is kept, whatever it is); the stop channel
// start + pointCount - 1; the range fields start x step and stop x step in
// the x unit ("%.4f") for a time scan, else "%.2f". Raises EBadValues or
// EConvertError.
void ValidateLp(LpEntries& e, const LpEntries& shown, int pointCount, double stepNs, const std::string& xUnit);

// OK after a valid Apply (description and comment are the dialog's): the
// range from the channels when the start channel was changed (the step and
// the point count unchanged), then
// for a laser-flash scan the acquisition choices with the scan's
// statistics, and the laser type and wavelength.
void WriteBackLp(const LpEntries& e, TMeasurement& scan);

// The lines after the clipboard header's lines 0-6.
std::vector<std::string> LpClipboardLines(const LpEntries& e);
// The report rows after "Scan Type" and "Comment".
std::vector<ReportRow> LpReportRows(const LpEntries& e);

} // namespace vexa
