#pragma once
// TScan: one curve. The x value of point i is XMin + i * Step; XMax is the x
// of the last point; Data holds PointCount float32 values (owned).
//
// Record: the TSingleMeas record, then Version int32 (100) and Step float32.
// The class tail and the PointCount data values follow in the record of the
// concrete class: a class that others derive from writes the data only when
// the object's type code is its own, so that a descendant can put its tail
// first. WriteData / ReadData are the data part for those classes; ReadData
// checks the count against the bytes that remain before allocating.
//
// Arithmetic (TScanArithmetic.cpp) works in single precision on the first
// PointCount values of Data; rounding is to nearest with halves to even.

#include "core/TSingleMeas.h"

#include "core/FloatArray.h"

#include <span>
#include <vector>

struct TVugFile;

class TScan : public TSingleMeas {
public:
    TScan(const std::string& name, int32_t typeCode, const std::string& typeName,
          int32_t plotKind);

    // Copies Step and a separate copy of the data, then TSingleMeas's fields.
    void AssignTo(TMeasurement& dest) const override;
    std::unique_ptr<TMeasurement> NewInstance() const override;
    void WriteToFile(vexa::NativeWriter& file) override;
    void ReadFromFile(vexa::NativeReader& file);
    // YMin / YMax from the data.
    void UpdateYRange() override;

    // TSingleMeas's header size + 8.
    int32_t HeaderSize() const;

    float GetStep() const { return FStep; }
    void SetStep(float step) { FStep = step; }
    vexa::FloatArray& Data() { return FData; }
    const vexa::FloatArray& Data() const { return FData; }
    // The marks of the last peak search: one entry per point and one more
    // (entry k + 1 marks point k, entry 0 is always 0): 0 none, 1 peak,
    // 2 trough. Empty until a search ran; not stored in files.
    std::vector<int32_t>& PeakMarks() { return FPeakMarks; }
    const std::vector<int32_t>& PeakMarks() const { return FPeakMarks; }

    // --- grid -------------------------------------------------------------
    // PointCount := round((XMax - XMin) / Step + 1); XMax moved onto the grid;
    // Data is not resized. Step 0 raises EZeroDivide; a count outside the
    // int32 range raises EInvalidOp.
    int32_t UpdatePointCount();
    int32_t SetRange(float start, float stop, float step);
    // New stop, point count, and Data resized (new values zero).
    void SetStop(float stop);
    // Index of the nearest point, clamped to 0 .. PointCount - 1.
    int32_t IndexOfX(float x) const;
    virtual float ValueAtX(float x) const;

    // --- cropping ---------------------------------------------------------
    // Keeps the points from start to stop (nearest grid points); nothing
    // when the range does not overlap. XMin and XMax stay on kept points.
    void Crop(float start, float stop);
    // Keeps the first `count` points (0 to PointCount; others change
    // nothing): PointCount := count, XMax onto the last point kept (XMin
    // when none is), the data and every array that follows it point by
    // point cut to match (TruncatePoints). What a measurement ended early
    // holds.
    void KeepLeadingPoints(int32_t count);
    // Moves `count` values from `index` to the front and shrinks to `count`.
    virtual void DropLeadingPoints(int32_t index, int32_t count);
    virtual void TruncatePoints(int32_t count);

    // --- noise of the data ------------------------------------------------
    // A scan that keeps a noise model (decays: the statistics byte and the
    // second array, DataNoise.h) carries it through every operation below
    // that changes its values, so that a fit weighs the result as its noise
    // demands; a scan without one has nothing to carry.
    //
    // The variance of each of the PointCount values as the fits weigh them
    // (DataNoise.h); empty for a scan without a noise model.
    std::vector<float> PointVariances() const;
    // Before an operation that changes the values so that their mode no
    // longer describes them: counts (and, unless constantStays, constant
    // noise) become mode 2 with PointVariances() as the second array, which
    // the operation then changes with the values. nullptr when there is no
    // array to change: a scan without a noise model, or constant noise that
    // stays constant (constantStays).
    vexa::FloatArray* VariancesToChange(bool constantStays = false);

    // --- point-wise arithmetic --------------------------------------------
    // The values are no longer counts; variances stay as they were.
    void SubtractConstant(float c);
    // Variances x c squared.
    void MultiplyBy(float c);
    // 1-2-1 smoothing from the input values; needs two points. Variances
    // by the squared weights.
    void Smooth3();
    // Forward difference / Step; the last point becomes 0. Variances: the
    // sum of the two over Step squared.
    void Differentiate();
    // Each point := sum of the points before it; returns the total.
    // Variances: the sum of the variances before it.
    float RunningSum();
    // Variances reversed with the values.
    void Reverse();

    // --- a falling axis ---------------------------------------------------
    // A scan whose step is negative (a legacy record, or a file saved before
    // every scan was kept rising) made rising: the points, and every array
    // that follows them point by point, in reverse order, XMin the x of the
    // last point, XMax the old XMin and the step positive, so that each
    // value keeps its x; the y range found from the values. False, and nothing changed, for a step that is not
    // negative. An EInOutError naming the scan when the last point's x is no
    // finite float.
    bool MakeAxisRising();
    // YMin / YMax from the first PointCount values of `values`: NaN values
    // are skipped, infinities kept; NaN when no value is a number; unchanged
    // when there is no value.
    void SetYRangeFromData(std::span<const float> values);

    // --- property rows ----------------------------------------------------
    virtual void AddInfoRows(std::vector<std::string>& names, std::vector<std::string>& values) const;
    // "Start ", "Stop ", "Step " with "%.2f" + XUnit.
    virtual void AddRangeRows(std::vector<std::string>& names,
                              std::vector<std::string>& values) const;

    // --- legacy Vug record ------------------------------------------------
    // Titles, range and data from a loaded record; the y range from the data.
    // A record whose derived start, end or step is not a finite number (the
    // step also not 0) is an EInOutError naming the scan, as is a whole
    // number of its extended block that no 32-bit integer holds.
    virtual void ImportVugRecord(const TVugFile& vug);
    // The float32 at an offset of the record's extended block rounded to a
    // whole number; EInOutError naming the scan and `what` when it is not a
    // number or lies outside 32 bits.
    int32_t VugWholeNumber(const TVugFile& vug, int offset, const char* what) const;
    // The float32 at an offset of the extended block for a field the scan
    // keeps only as a text (a TCSPC time): EInOutError naming the scan and
    // `what` when it is not a finite number, which no such text can keep.
    float VugFiniteReal(const TVugFile& vug, int offset, const char* what) const;
    // Fills the header words, channels, step and data block of a fresh
    // record. Refuses (message box, false, record untouched) more than 4096
    // points, a zero step, and a first channel that does not fit 16 bits.
    virtual bool ExportVugRecord(TVugFile& vug) const;

protected:
    // Where a scan keeps its noise model: its mode byte and second array,
    // both nullptr for a scan without one.
    struct NoiseFields {
        uint8_t* mode = nullptr;
        vexa::FloatArray* variances = nullptr;
    };
    virtual NoiseFields Noise() { return {}; }

    // The PointCount data values; raises vexa::Exception when Data holds
    // fewer (nothing is written then).
    void WriteData(vexa::NativeWriter& file) const;
    void ReadData(vexa::NativeReader& file);
    // Number of values the arithmetic works on (PointCount, bounded by Data).
    size_t pointsInData() const;
    // DropLeadingPoints on any array that follows the data point by point.
    static void DropLeadingValues(vexa::FloatArray& values, int32_t index, int32_t count);
    // The data, its variances and (in descendants) every other array that
    // follows the points point by point, each reversed over its first
    // PointCount values; an array shorter than that is left as it is.
    virtual void ReversePointArrays();
    static void ReverseValues(vexa::FloatArray& values, int32_t count);

    int32_t FScanVersion = 100;
    float FStep = 0;
    vexa::FloatArray FData;
    std::vector<int32_t> FPeakMarks;
};
