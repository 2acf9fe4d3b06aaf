#pragma once
// The value rules of the property dialogs, without a widget: the refusal
// class, reading typed numbers, time units, acquisition times, polariser
// texts, the correction status and the number formats of the fit results.
// Texts are Latin-1 std::string ("\xB5" is the micro sign); numbers are
// read and written in the C locale.

#include "platform/Exceptions.h"

#include <array>
#include <cstdint>
#include <string>

class TArmSettings;

namespace vexa {

// A value the operator typed that the dialog refuses; carries its message
// only. Shown with conversion errors under "Fault in entering parameter".
class EBadValues : public Exception {
public:
    using Exception::Exception;
};

// The caption of the box that shows EBadValues and conversion errors.
inline constexpr const char* kFaultCaption = "Fault in entering parameter";

// The text between the first `open` and the first `close` after it,
// trimmed; from the start when there is no `open`; empty without `close`.
std::string TextInParentheses(const std::string& text, char open = '(', char close = ')');

// The unit a field's label shows ("nm" of " Slit (nm) :" and of
// "Slit [nm] :"), empty for a label without one.
std::string LabelUnit(const std::string& label);

// Blanks at both ends removed.
std::string Trimmed(const std::string& text);

// A typed number (blanks around it allowed); anything else raises
// EConvertError with the text.
double ParseNumber(const std::string& text);
// A typed whole number in the int32 range; anything else raises
// EConvertError with the text.
int32_t ParseInteger(const std::string& text);

// The one rule of every property dialog for what it judges: a field is
// checked only when the operator changed it. A field that still reads as
// the dialog showed it (blanks aside) stands for the value stored with the
// measurement, which the dialog keeps as it is: the readers open files
// whose values lie outside these ranges (and say so), and such a file must
// still take a new comment, be copied and be printed.
bool LeftAsShown(const std::string& text, const std::string& shown);

// A typed number of the named field; a text that is none is refused naming
// the field ("<field>: '<text>' is not a valid floating point value").
double FieldNumber(const std::string& text, const char* field);
// The same for a whole number in the int32 range ("... integer value"),
// and for an acquisition time (ParseAcqTime, "... time").
int32_t FieldInteger(const std::string& text, const char* field);
float FieldAcqTime(const std::string& text, const char* field);

// The checks of a changed field (nothing is judged while LeftAsShown): a
// number, and within lo..hi (inclusive) where hi > lo, else EBadValues
// "<field> (<text>) out of range <lo> to <hi>" with the bounds "%.2f"
// (whole numbers for the integer check). A quantity that cannot be
// negative (lo >= 0) refuses a minus sign too, "-0" included: it would be
// stored. A number beyond every range (1e300) is refused, never stored as
// an infinity; nothing is clamped.
void CheckTypedNumber(const std::string& text, const std::string& shown, const char* field, double lo = 0,
                      double hi = 0);
void CheckTypedInteger(const std::string& text, const std::string& shown, const char* field, int32_t lo,
                       int32_t hi);
// A temperature in the unit of its label: above absolute zero and below
// what a sample holder reaches, in K or \xB0C; in a unit the program does
// not know only read as a number.
void CheckTypedTemperature(const std::string& text, const std::string& shown, const std::string& unitLabel);
// The first channel of a time axis from its field: while the field reads
// as shown, the stored one, whatever it is (a shifted decay starts before
// 0); a typed one must be a whole number not below 0, else EBadValues.
inline constexpr const char* kStartChannelMessage = "Start channel must be greater than, or equal to, zero";
long long StartChannel(const std::string& text, const std::string& shown);
// The range of the repeats a property dialog takes.
inline constexpr int32_t kMaxRepeats = 9999;

// The value to store from a field: the stored one while the field reads as
// shown, or shows the same number, so that the rounded display never
// replaces a value the operator did not change; otherwise the number typed.
double EntryValue(const std::string& text, const std::string& shown, double stored, const char* field);

// A value in ns shown in the unit named by a text (a label such as
// "Range (us) :" or a plain unit). Tested in this order: "ns" as is, "ps"
// x 1000, "us" or "\xB5s" / 1000, "ms" / 1e6, "s" / 1e9; no unit gives 0.
double NsToUnitValue(const std::string& unitText, double ns);
// The inverse: a typed number in the unit named by the text, in ns; 0 for
// a text that is not a number or names no unit.
double UnitTextToNs(const std::string& number, const std::string& unitText);

// Acquisition time as the decay dialog shows it: seconds with tenths
// ("59.7", unit "s") or minutes and seconds ("01:01.2", unit "m:s"). The
// time is rounded to tenths first, halves to even, so 59.96 s is "01:00.0".
// A time no run gives (infinite, NaN, negative) shows as stored: "inf" s.
struct AcqTimeText {
    std::string text;
    std::string unit;
};
AcqTimeText FormatAcqTime(double seconds);
// The label of the acquisition-time field for a unit: "AcqTime (s):".
std::string AcqTimeLabel(const std::string& unit);
// "[minutes:]seconds[.fraction]" back to seconds; the digits after "." are
// a decimal fraction ("12.25" is 12.25 s). Each part must be a whole number
// of 0..65535; anything else raises EConvertError.
float ParseAcqTime(const std::string& text);

// A stored TCSPC text split into its number (every digit and point, in
// order) and its unit (every other character except blanks): "50 ns" ->
// "50", "ns".
struct NumberAndUnit {
    std::string number;
    std::string unit;
};
NumberAndUnit SplitNumberAndUnit(const std::string& text);

// The polariser text of an arm: "No Polariser" when out, else "%.1f".
inline constexpr const char* kNoPolariser = "No Polariser";
std::string PolariserText(bool in, float angleDeg);
// Checks a polariser entry: a number in 0..90 is valid; "No Polariser" is
// valid; any other text that is not a number is replaced by "No Polariser"
// and valid. Out of range: false, the text unchanged.
bool CheckPolariserAngle(std::string& text);
// A polariser text as copied and printed: an angle gets " \xB0", "No
// Polariser" stays as it is.
std::string DegreesText(const std::string& polariser);
inline constexpr const char* kPolariserRangeMessage = "Polariser angle must be in range 0-90 degrees";
// Reads an arm's polariser and slit entries into its settings: polariser in
// when the trimmed text is not "No Polariser", its angle then the number
// (0 when out); slit the number. Raises EConvertError.
void ReadArmEdits(const std::string& polariser, const std::string& slit, TArmSettings& arm);
// The same for the fields as the operator left them: a field that reads as
// shown keeps the arm's stored value.
void ReadChangedArmEdits(const std::string& polariser, const std::string& shownPolariser, const std::string& slit,
                         const std::string& shownSlit, TArmSettings& arm);

// The correction status of a spectral scan from its applied flags
// ([0] reference, [1] scan arm, [2] fixed or offset): "Scan", " and Fixed"
// (only when fixed is allowed), " and QC"; " Fixed" / " QC " when first;
// "No correction" when none applies.
std::string CorrectionStatusText(bool fixedAllowed, const std::array<bool, 3>& applied);

// Number formats of the fit results.
// E4: 4 significant digits, exponent signed with as few digits as needed
// ("1.234E-9").
std::string FormatE4(double x);
// F4.2: 2 decimals; E4 when more than 4 digits stand before the point.
std::string FormatF42(double x);
// G5.3: 5 significant digits, no trailing zeros; scientific with at least 3
// exponent digits below 0.00001 or above 5 integer digits.
std::string FormatG53(double x);
// F5.3: 3 decimals; scientific above 5 integer digits.
std::string FormatF53(double x);

// Percentages 100 B_i T_i / S with S = sum B_i T_i over the first n terms;
// all 0 when any B_i is negative or S is 0.
std::array<float, 4> RelativeAmplitudes(const float* amplitudes, const float* lifetimes, int n);

} // namespace vexa
