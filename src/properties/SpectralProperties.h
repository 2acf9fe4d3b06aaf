#pragma once
// The spectral properties as the dialogs show them, without a widget: the
// texts of every field of a spectral, excitation/emission, synchronous or
// temperature scan, which rows are shown, the checks of Apply, the
// write-back, the clipboard lines and the report rows. The dialogs
// (TPropSpectralDlgs.h) move these texts to and from their controls.

#include "properties/PropertiesReport.h"

#include <string>
#include <vector>

class TExEmSpectralScan;
class TSpectralScan;
class TSynSpectralScan;
class TTemperatureScan;

namespace vexa {

inline constexpr const char* kStartWavelengthMessage = "Start wavelength must be greater than zero";
inline constexpr const char* kWavelengthStepMessage = "Wavelength step must be greater than zero";

struct SpectralEntries {
    // The base fields; the range caption is the label's whole text.
    std::string type, description, comment;
    std::string rangeCaption = "Range (nm) :";
    std::string start, stop, step;
    std::string correction = "No correction";
    std::string dwell, repeats, lampSource;
    std::string temperature, temperatureUnitLabel; // "(\xB0""C)"
    std::string fixedWaveCaption = "WaveLength :", fixedWave;
    // The scan arm's and the fixed (or offset) arm's group.
    std::string scanGroupCaption = "Scan Arm Parameters", scanPol = "No Polariser", scanSlit, scanDet;
    std::string scanDetCaption = "Detector :";
    std::string fixedGroupCaption = "Fixed Arm Parameters", fixedPol = "No Polariser", fixedSlit, fixedDet;
    std::string fixedDetCaption = " Detector :";
    // The temperature scan's own fields.
    std::string accuracyBand, stabilisation;

    // Which rows the dialog shows. The fixed arm's lines are copied and
    // printed even when its group is hidden; its detector line follows its
    // own caption.
    bool fixedWaveShown = false;
    bool fixedGroupShown = false;
    bool repeatsShown = true;
    bool temperatureShown = true;
    bool scanDetShown = true;
    bool fixedDetShown = true;
    // The fixed arm's fields can be edited (the offset arm of a synchronous
    // scan cannot: it is never written back).
    bool fixedEditable = true;
    // The temperature dialog's layout of the report.
    bool temperatureScan = false;
};

// The texts FormShow puts into the fields. `editing`: "Edit values" is
// ticked, so a scan without temperature unit shows the unit "(\xB0""C)".
SpectralEntries SpectralEntriesFromScan(const TSpectralScan& scan, bool editing);
// The spectral fields, then the fixed arm named from the type name.
SpectralEntries ExEmEntriesFromScan(const TExEmSpectralScan& scan, bool editing);
// The spectral fields, then the offset arm as the fixed one.
SpectralEntries SynEntriesFromScan(const TSynSpectralScan& scan, bool editing);
// The temperature scan's own showing: the range in temperatures, both arms
// with their wavelengths in the detector fields, band and period.
SpectralEntries TemperatureEntriesFromScan(const TTemperatureScan& scan);

// Apply: start not below 0 (a temperature scan's start may be), step above
// 0, stop := start + step x (pointCount - 1) with start, stop and step
// rewritten with two decimals, or as many as the step needs to show; then
// the numbers of the shown rows, each within the range the decay
// properties use too, and both polariser angles. Only the fields that
// differ from `shown` (what the dialog showed for the scan) are judged: a
// stored value left as it was is kept as it is. Raises EBadValues or
// EConvertError on the first fault, naming the field (a polariser text
// that is not a number becomes "No Polariser" and passes).
void ValidateSpectral(SpectralEntries& e, const SpectralEntries& shown, int pointCount);
// The temperature dialog's own checks, after ValidateSpectral passed: band
// and the four arm numbers, the stabilisation an integer; the same rule.
void ValidateTemperature(const SpectralEntries& e, const SpectralEntries& shown);

// OK after a valid Apply (description and comment are the dialog's):
// range, dwell and repeats, the scan arm, the temperature (an empty field
// leaves it as it is) and the lamp source; a field that reads as shown
// keeps the scan's own value.
void WriteBackSpectral(const SpectralEntries& e, TSpectralScan& scan);
// WriteBackSpectral, then the fixed arm.
void WriteBackExEm(const SpectralEntries& e, TExEmSpectralScan& scan);
// Band, period, dwell, both arms and the source name; not the range.
void WriteBackTemperature(const SpectralEntries& e, TTemperatureScan& scan);

// The lines after the clipboard header's lines 0-5.
std::vector<std::string> SpectralClipboardLines(const SpectralEntries& e);
// The report rows after "Scan Type" and "Comment".
std::vector<ReportRow> SpectralReportRows(const SpectralEntries& e);

} // namespace vexa
