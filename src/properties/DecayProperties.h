#pragma once
// The decay properties as the dialog shows them, without a widget: the
// texts of every field, filled from a time scan, checked, written back,
// copied and printed. The dialog (TPropTimeScanDecayDlg) moves these texts
// to and from its controls.

#include "properties/PropertiesReport.h"

#include <string>
#include <vector>

class TTimeScan;

namespace vexa {

// Lamp list items and TCSPC modes as the lists hold them.
enum DecayLampItem { LampNs = 0, LampUs = 1, LampOther = 2 };
enum DecayMode { ModeNone = -1, ModeTcspc = 0, ModeMcs = 1, ModeNotSet = 2 };

inline constexpr const char* kInstrumentResponseType = "Instrument Response Time Scan";
inline constexpr const char* kTimeScanType = "Time Scan";
// The names the dialog stores for the two flash lamps.
inline constexpr const char* kNsLampName = "Tarnel";
inline constexpr const char* kUsLampName = "Quillo";

struct DecayEntries {
    // The base fields.
    std::string type, description, comment;
    std::string rangeCaption; // "Range (ns) :", after Apply "Time range (ns) :"
    std::string start, stop;
    // Time calibration and channels.
    std::string calibration, calibrationLabel; // "Time Cal (ns)"
    std::string chanStart, chanStop, repeats;
    std::string acqTime, acqTimeUnit = "s";
    std::string temperature, temperatureUnitLabel; // "(\xB0""C)"
    // Lifetime parameters.
    int mode = ModeNone;
    std::string tacLabel = "TAC (ns) :", tac, delayLabel = "Delay :", delay;
    // Arms.
    std::string exWave, exSlit, exPol, emWave, emSlit, emPol;
    // Lamp: the item and, for LampOther, the list's third text.
    int lampItem = LampOther;
    std::string lampText = "External";
    std::string eht, pressure, freq, freqLabel = "Freq(kHz) :", gap, gas, iris;
    // Lamp item chosen from the scan's lamp kind (not its name): OK keeps the
    // scan's source name.
    bool keepSourceName = false;
};

// The texts FormShow puts into the fields (the range in the x unit).
DecayEntries DecayEntriesFromScan(const TTimeScan& scan);

// The lamp handler's reset of the lamp fields (frequency "0", the others
// "0.0") and the mode it forces: TCSPC for the nanosecond lamp, MCS for the
// microsecond lamp, none for another.
int SelectLamp(DecayEntries& e, int item);
// The mode handler's reset: TCSPC clears TAC and delay to "0.0".
void SelectMode(DecayEntries& e, int mode);

// Apply: checks the entries in the documented order and rewrites the
// stop channel, calibration, range and acquisition time as it goes.
// Raises EBadValues or EConvertError on the first fault. Only the fields
// that differ from `shown` (what the dialog showed for the scan) are
// judged: a stored value left as it was is kept as it is. `kinetic` leaves
// out the acquisition time and TCSPC checks.
void ValidateDecay(DecayEntries& e, const DecayEntries& shown, int pointCount, bool fineFrequency, bool kinetic);
// The TAC (with " ns") and delay texts of a TCSPC entry: at most 20
// characters each, else EBadValues.
inline constexpr const char* kTcspcTextMessage = "TAC and delay texts must be at most 20 characters";

// OK after a valid Apply: range, repeats, temperature, TCSPC settings and
// acquisition time (not for a kinetic scan), lamp and arms into the scan.
// The description and comment are the dialog's base write-back.
void WriteBackDecay(DecayEntries& e, TTimeScan& scan, bool fineFrequency, bool kinetic);

// The lines after the clipboard header (line 6 on); `kinetic` drops the
// acquisition-time and lifetime lines, `gFactor` (non-empty) inserts the
// G factor as line 8.
std::vector<std::string> DecayClipboardLines(const DecayEntries& e, bool kinetic,
                                             const std::string& gFactor = {});
// The report rows after "Scan Type" and "Comment".
std::vector<ReportRow> DecayReportRows(const DecayEntries& e, bool kinetic,
                                       const std::string& gFactor = {});

// The time-range line and row shared by every time-scan dialog.
std::string TimeRangeLine(const std::string& rangeCaption, const std::string& start,
                          const std::string& stop);
ReportRow TimeRangeRow(const std::string& rangeCaption, const std::string& start,
                       const std::string& stop);

} // namespace vexa
