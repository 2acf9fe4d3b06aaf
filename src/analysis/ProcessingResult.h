#pragma once
// What the processing workflows hand back to their dialogs: the result
// scans in the order the dialog passes them to AddResultScan, and the name
// it passes to EndResults. The workflows themselves make no window and add
// nothing to a container unless they say so; they take the options a dialog
// gathers as plain values, and tell the operator what the processing Parts
// show through the UI service.
//
// Arithmetic faults: each scan's operation runs under vexa::FpGuard (and
// checkedDivide where a divisor may be zero). A scan whose result divides
// by zero, overflows or is invalid is refused like an incompatible one
// ("'" + description + "': " + the fault's text, caption "Error") and the
// other scans are processed, so that no run ends half-way.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMeasContainer;
class TMeasurement;

namespace vexa {

// Where the results go: 0 appended to the source container ("Add to
// existing window"), 1 a new container ("Create new window").
enum class ResultMode : int32_t { AddToSource = 0, NewWindow = 1 };

// The window option "Append filenames to scans on combining" and the
// dialog's result mode: together they decide the source-name suffixes.
struct NamingOptions {
    bool appendFileNames = false;
    ResultMode mode = ResultMode::NewWindow;
};

struct ProcessingResult {
    // In the order of AddResultScan; each owned by the result until the
    // dialog hands it on.
    std::vector<std::unique_ptr<TMeasurement>> scans;
    // The arguments of EndResults.
    bool appendName = false;
    std::string name;
    // False when the handler ended before BeginResults (nothing to deliver,
    // no EndResults).
    bool ran = false;
};

// With "Append filenames to scans on combining", in new-window mode, for a
// container of more than one scan: the scan's description + "(" + the
// container's description + ")"; otherwise nothing changes.
void AppendSourceName(TMeasurement& scan, const TMeasContainer& container,
                      const NamingOptions& options);

// A number as the operator typed it, in the C locale: the whole text must
// be a finite decimal number ("nan", "inf" and hexadecimal are refused).
std::optional<double> parseTypedNumber(const std::string& text);

// Runs one scan's operation under a floating-point guard. An arithmetic
// fault (EMathError, or a status flag raised by the operation) is told to
// the operator as "'" + description + "': " + the fault's text (caption
// "Error") and the answer is false; true when the operation went through.
bool runGuarded(std::string description, const std::function<void()>& operation);

// A message of the processing dialogs with the error icon.
void showError(const std::string& text, const std::string& caption);

} // namespace vexa
