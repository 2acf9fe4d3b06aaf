#pragma once
// The two-operand operations without their dialogs: one operand scan
// subtracted from, added to, multiplied into or divided into every scan of
// a source container; every scan normalised to a peak value; an operand
// spectrum appended to every source spectrum at a join wavelength. The
// source and operand are never changed: each works on corrected copies.
//
// Points are paired by index, not interpolated: A's point i0 + k meets B's
// point j0 + k, where i0 is A's index at B's start, j0 B's index at A's
// start, and k stops at A's index of B's stop and at B's last point (grids
// offset by half a step would otherwise read past B). Arithmetic in
// extended precision, stored as float32; faults as ProcessingResult.h says.

#include "analysis/ProcessingResult.h"

#include <string>

class TMeasContainer;
class TMeasurement;
class TScan;

namespace vexa {

enum class CombineOp { Subtract, Add, Multiply, Divide };

// " - ", " + ", " x ", " DIV ".
const char* combineOperatorText(CombineOp op);

// Lifetime operand into a spectral container (codes 1000-1400) or spectral
// operand into any other: the "Cannot combine ..." message (caption
// "Error"), false.
bool CheckDataKinds(const TMeasurement& operand, const TMeasContainer& container);
// Steps differ (exact float32) or the ranges do not overlap: "between 'A'
// and 'B',\n" + reason (caption "Data Compatibility Error"), false.
bool CheckCompatible(const TScan& a, const TScan& b);
// A := A op B over the paired points; A's grid is unchanged. Two decays
// divided by a zero point give 1.0; any other zero divisor raises
// EZeroDivide, a result beyond float32 EOverflow.
void CombineScans(TScan& a, const TScan& b, CombineOp op);

// The names of the scans taking part in a combination.
struct CombineNames {
    std::string sourceName;        // the source container's description
    std::string operandSourceName; // the operand's container's description
    bool appendFileNames = false;
    int sourceScanCount = 0;
};
// A name that holds "+", "-", "*" or "/" in parentheses.
std::string BracketCompoundName(const std::string& name);
// The result's description for A op B.
std::string NameResult(const std::string& a, const std::string& b, CombineOp op,
                       const CombineNames& names);

struct CombineInput {
    TMeasContainer* source = nullptr; // SourceContainer
    TMeasurement* operand = nullptr;  // the selected list item (nullptr: none)
    CombineOp op = CombineOp::Subtract;
    bool appendFileNames = false;
};
// The common OK handler: no operand does nothing; a container operand is
// refused ("Cannot use a measurement container"); then the kind check; then
// each source scan's corrected copy combined with the operand's corrected
// copy, refused scans reported and skipped. EndResults: appendName clear,
// "Result".
ProcessingResult CombineContainer(const CombineInput& input);

// --- Normalise -------------------------------------------------------------
// The value a list item offers: the largest value of a scan (of its
// corrected copy for a corrected spectral scan), of a container the largest
// of its members; as "%.15g".
std::string NormaliseValueText(TMeasurement& item);
// Every scan's corrected copy multiplied by value / its largest value, named
// with "Normalised"; a scan whose largest value is 0 is refused as a
// division by zero. EndResults: appendName set, "Normalised".
ProcessingResult NormaliseContainer(TMeasContainer& source, double value);

// --- Append ----------------------------------------------------------------
struct AppendOverlap {
    enum class State { NoOverlap, NegativeOffset, Overlap } state = State::NoOverlap;
    float overlapStartNm = 0;
    float overlapEndNm = 0;
    std::string rangeText;   // LabelOverlapRange
    std::string joinText;    // AppendWavelength, "%.2f" of the middle
};
// The operand clicked: measured (its corrected copy) against the source
// container's range. NegativeOffset has told the operator so.
AppendOverlap MeasureAppendOverlap(TMeasurement& operand, const TMeasContainer& source);

struct AppendInput {
    TMeasContainer* source = nullptr;
    TMeasurement* operand = nullptr;
    AppendOverlap overlap;       // from the operand's click
    std::string appendAtText;    // AppendWavelength as typed
    bool matchAmplitudes = false;
    bool appendFileNames = false;
};
// The join on A's grid counted from zero: A's step x round(appendAt / step)
// (halves to even).
float AppendJoinNm(const TScan& a, float appendAtNm);
// The common check, then fewer than two operand points after the join, or
// A ending before the join: told, false.
bool CheckAppendCompatible(const TScan& a, const TScan& b, float appendAtNm);
// A := A up to the join, then B's points after it at their own x on A's
// grid, to B's stop; optionally B scaled to A's value at the join.
void AppendScans(TScan& a, const TScan& b, float appendAtNm, bool matchAmplitudes);
// Append's OK handler: needs an overlap; a text that is not a number does
// nothing; a join outside the overlap is refused ("Append wavelength
// outwith overlap range"); then the common handler with AppendScans.
ProcessingResult AppendContainer(const AppendInput& input);

} // namespace vexa
