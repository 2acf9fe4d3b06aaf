/*
 * Combines, normalises and appends scans on corrected copies, so that the source's own scans keep
 * their values. CombineContainer and AppendContainer test the input, then hand combineEach a check
 * and an operation; it copies the operand once and the source scans in turn, runs the check, then
 * the operation under runGuarded, and collects the copies that came through. A scan refused there
 * has already been reported and is simply absent from the result. NormaliseContainer has no
 * operand and runs a similar loop of its own. MeasureAppendOverlap has to come before
 * AppendContainer, which does nothing without the overlap it found.
 */
#include "analysis/ScanCombine.h"

#include "core/DataNoise.h"
#include "core/MeasurementFiles.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace vexa {

namespace {

bool isLifetimeData(const TMeasurement& m)
{
    return dynamic_cast<const TTimeScan*>(&m) != nullptr;
}

std::string format2(const char* format, double a, double b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A value computed in extended precision as the scan stores it.
float storeFloat(long double v)
{
    // Only a finite value too large for float32 is an overflow here; an infinity or NaN passes the
    // test and is stored as it is.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
        throw EOverflow();
    return static_cast<float>(v);
}

// The variance of x op y from the variances vx and vy of two independent
// values, to first order. A divisor of 0 (a decay's empty channel, whose
// quotient is 1) is taken as the one count the fits floor it at.
long double combinedVariance(CombineOp op, long double x, long double y, long double vx, long double vy)
{
    switch (op) {
    case CombineOp::Subtract:
    case CombineOp::Add:
        return vx + vy;
    case CombineOp::Multiply:
        return y * y * vx + x * x * vy;
    case CombineOp::Divide: {
        // Example: x = 100 and y = 50 with variances 100 and 50 give 100 / 2500 + 10000 * 50 /
        // 6250000 = 0.04 + 0.08 = 0.12.
        const long double d = y == 0 ? 1 : y;
        const long double d2 = d * d;
        return vx / d2 + x * x * vy / (d2 * d2);
    }
    }
    return vx;
}

std::unique_ptr<TScan> correctedCopy(TScan& scan)
{
    auto copy = CopyScanCorrected(scan);
    // The cast is unchecked: it relies on the copy of a TScan being a TScan as well. release()
    // hands the ownership straight to the new pointer.
    return std::unique_ptr<TScan>(static_cast<TScan*>(copy.release()));
}

// The scans of a container that the operations work on, in list order.
std::vector<TScan*> scansOf(const TMeasContainer& container)
{
    // The pointers are borrowed from the container, which must outlive the list and keep its scans
    // while a caller loops over it. Members that are not a TScan are left out.
    std::vector<TScan*> scans;
    for (int i = 0; i < container.ScanCount(); ++i)
        if (auto* s = dynamic_cast<TScan*>(&container.GetScan(i)))
            scans.push_back(s);
    return scans;
}

// The operand as the common handler takes it: nullptr after telling the
// operator why it cannot be used.
TScan* operandScan(TMeasurement* operand)
{
    auto* scan = dynamic_cast<TScan*>(operand);
    if (!scan)
        showError("Cannot use a measurement container", "Error");
    return scan;
}

// The common handler over a combination of A (changed) with B.
template <class Check, class Combine>
ProcessingResult combineEach(TMeasContainer& source, TScan& operand, Check check, Combine combine)
{
    ProcessingResult result;
    result.ran = true;
    // One copy of the operand serves all source scans, so the operation must leave it unchanged;
    // both callers' lambdas take it as a const reference.
    const auto b = correctedCopy(operand);
    for (TScan* scan : scansOf(source)) {
        auto a = correctedCopy(*scan);
        if (!check(*a, *b))
            continue;
        // After a fault the copy may be changed in part. Skipping it destroys that copy, and the
        // source scan still has its old values.
        if (!runGuarded(a->GetDescription(), [&] { combine(*a, *b); }))
            continue;
        // The operations write straight into the point data, so the stored range has to be brought
        // up to date before the scan is handed on.
        a->UpdateYRange();
        result.scans.push_back(std::move(a));
    }
    result.name = "Result";
    return result;
}

} // namespace

const char* combineOperatorText(CombineOp op)
{
    switch (op) {
    case CombineOp::Subtract:
        return " - ";
    case CombineOp::Add:
        return " + ";
    case CombineOp::Multiply:
        return " x ";
    case CombineOp::Divide:
        return " DIV ";
    }
    return "";
}

bool CheckDataKinds(const TMeasurement& operand, const TMeasContainer& container)
{
    const bool lifetime = isLifetimeData(operand);
    if (container.IsSpectralContainer() && lifetime) {
        showError("Cannot combine lifetime data " + operand.GetDescription() + "\n" +
                      "with spectral data in container " + container.GetDescription(),
                  "Error");
        return false;
    }
    if (!container.IsSpectralContainer() && !lifetime) {
        showError("Cannot combine spectral data " + operand.GetDescription() + "\n" +
                      "with lifetime data in container " + container.GetDescription(),
                  "Error");
        return false;
    }
    return true;
}

bool CheckCompatible(const TScan& a, const TScan& b)
{
    const char* reason = nullptr;
    // The steps must be equal because points are paired by index: steps of 1 and 1.01 would be a
    // whole point apart after 100 points. Ranges that only touch, such as 400 to 500 and 500 to
    // 600, count as overlapping.
    if (a.GetStep() != b.GetStep())
        reason = "because the step sizes differ.";
    else if (b.GetXMin() > a.GetXMax() || b.GetXMax() < a.GetXMin())
        reason = "because the data Sets do not overlap.";
    if (!reason)
        return true;
    showError("between '" + a.GetDescription() + "' and '" + b.GetDescription() + "'," + "\n" +
                  reason,
              "Data Compatibility Error");
    return false;
}

void CombineScans(TScan& a, const TScan& b, CombineOp op)
{
    // The pairing needs IndexOfX to give an index inside the scan even for an x outside it. With A
    // from 400 to 500 and B from 450 to 600 at step 1, i0 is 50, j0 has to be 0 and i1 has to be
    // 100.
    const int32_t i0 = a.IndexOfX(b.GetXMin());
    const int32_t j0 = b.IndexOfX(a.GetXMin());
    const int32_t i1 = a.IndexOfX(b.GetXMax());
    const auto& bd = b.Data();
    auto& ad = a.Data();
    const int64_t nA = std::min<int64_t>(a.GetPointCount(), static_cast<int64_t>(ad.size()));
    const int64_t nB = std::min<int64_t>(b.GetPointCount(), static_cast<int64_t>(bd.size()));
    // The last k, itself included. In the example above it is min(50, 150, 50) = 50, so 51 points
    // from 450 to 500 are changed. A negative value means that no points meet, and the loop does
    // not run.
    const int64_t last = std::min<int64_t>({int64_t{i1} - i0, nB - 1 - j0, nA - 1 - i0});
    const bool decays = isLifetimeData(a) && isLifetimeData(b);
    // The noise of the result, to first order, from A's variances (A's
    // counts become variances here) and B's (none for an operand without a
    // noise model: it is taken as exact). Points of A that B does not meet
    // keep theirs.
    vexa::FloatArray* va = a.VariancesToChange();
    const std::vector<float> vb = b.PointVariances();
    for (int64_t k = 0; k <= last; ++k) {
        float& p = ad[static_cast<size_t>(i0 + k)];
        // Both values are read out before A's point is overwritten, since the variance and the
        // result are computed from the old ones.
        const long double x = p;
        const long double y = bd[static_cast<size_t>(j0 + k)];
        if (va && static_cast<size_t>(i0 + k) < va->size()) {
            float& v = (*va)[static_cast<size_t>(i0 + k)];
            const size_t j = static_cast<size_t>(j0 + k);
            // Where B has no variance for the point it counts as 0, which leaves only A's own
            // term, scaled by y * y in a product and by 1 / (y * y) in a quotient.
            v = storeVariance(combinedVariance(op, x, y, v, j < vb.size() ? vb[j] : 0.0f));
        }
        switch (op) {
        case CombineOp::Subtract:
            p = storeFloat(x - y);
            break;
        case CombineOp::Add:
            p = storeFloat(x + y);
            break;
        case CombineOp::Multiply:
            p = storeFloat(x * y);
            break;
        case CombineOp::Divide:
            // Two decays skip the division at an empty divisor channel, so even 0 / 0 gives 1
            // there. In other cases a zero divisor raises the fault that makes runGuarded refuse
            // the whole scan.
            p = (decays && y == 0) ? 1.0f
                                   : storeFloat(checkedDivide(static_cast<double>(x),
                                                              static_cast<double>(y)));
            break;
        }
    }
}

std::string BracketCompoundName(const std::string& name)
{
    // The test looks at characters, not at how the name came about, so a plain name such as
    // "run-1" is bracketed too.
    if (name.find_first_of("+-*/") != std::string::npos)
        return "(" + name + ")";
    return name;
}

std::string NameResult(const std::string& a, const std::string& b, CombineOp op,
                       const CombineNames& names)
{
    const std::string opText = combineOperatorText(op);
    if (!names.appendFileNames)
        return a + opText + b;
    // Example: "S1" minus "S2-S3" from container "Blank" becomes "S1 - (S2-S3) (Blank)" for a
    // source of one scan. With several scans in a source named "Run" it becomes "S1 (Run) -
    // (S2-S3) (Blank)".
    const std::string na = BracketCompoundName(a);
    const std::string nb = BracketCompoundName(b) + " (" + names.operandSourceName + ")";
    if (names.sourceScanCount == 1)
        return na + opText + nb;
    return na + " (" + names.sourceName + ")" + opText + nb;
}

ProcessingResult CombineContainer(const CombineInput& input)
{
    // An empty result has ran false, which sets a refused input apart from a run in which every
    // scan was refused: that one has ran true and no scans.
    if (!input.operand || !input.source)
        return {};
    TScan* operand = operandScan(input.operand);
    if (!operand || !CheckDataKinds(*operand, *input.source))
        return {};
    CombineNames names;
    names.sourceName = input.source->GetDescription();
    // An operand that belongs to no container gets an empty source name.
    names.operandSourceName = operand->GetContainer() ? operand->GetContainer()->GetDescription() : "";
    names.appendFileNames = input.appendFileNames;
    names.sourceScanCount = input.source->ScanCount();
    return combineEach(*input.source, *operand, CheckCompatible, [&](TScan& a, const TScan& b) {
        CombineScans(a, b, input.op);
        a.SetDescription(NameResult(a.GetDescription(), b.GetDescription(), input.op, names));
    });
}

std::string NormaliseValueText(TMeasurement& item)
{
    float largest = -FLT_MAX;
    bool any = false;
    auto measure = [&](TMeasurement& m) {
        auto* scan = dynamic_cast<TScan*>(&m);
        if (!scan)
            return;
        auto copy = correctedCopy(*scan);
        copy->UpdateYRange();
        // The first scan's maximum is taken as it is and later ones are compared with it, so the
        // starting value of largest does not reach the text.
        largest = any ? std::max(largest, copy->GetYMax()) : copy->GetYMax();
        any = true;
    };
    if (auto* c = dynamic_cast<TMeasContainer*>(&item)) {
        for (int i = 0; i < c->ScanCount(); ++i)
            measure(c->GetScan(i));
    } else {
        measure(item);
    }
    if (!any)
        return "";
    char text[64];
    // The float is widened to double before printing, so the digits of its float32 form show: a
    // maximum stored from 0.1 reads 0.100000001490116.
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(largest));
    return text;
}

ProcessingResult NormaliseContainer(TMeasContainer& source, double value)
{
    ProcessingResult result;
    result.ran = true;
    for (TScan* scan : scansOf(source)) {
        auto a = correctedCopy(*scan);
        // The factor below is taken from GetYMax, so the range must first be that of the corrected
        // points.
        a->UpdateYRange();
        const bool ok = runGuarded(a->GetDescription(), [&] {
            // Example: value 1 and a peak of 250 give the factor 0.004, which brings the peak to
            // 1. The division sits inside the guarded operation, so a peak of 0 is reported and
            // skipped like other faults.
            a->MultiplyBy(storeFloat(checkedDivide(value, static_cast<double>(a->GetYMax()))));
        });
        if (!ok)
            continue;
        a->UpdateYRange();
        a->AppendToDescription("Normalised");
        result.scans.push_back(std::move(a));
    }
    result.appendName = true;
    result.name = "Normalised";
    return result;
}

AppendOverlap MeasureAppendOverlap(TMeasurement& operand, const TMeasContainer& source)
{
    AppendOverlap o;
    auto* scan = dynamic_cast<TScan*>(&operand);
    if (!scan)
        return o;
    const auto b = correctedCopy(*scan);
    // Ranges that touch in one point go on as an overlap, because the comparison is strict.
    if (source.GetXMax() < b->GetXMin()) {
        o.rangeText = "No overlap";
        return o;
    }
    if (source.GetXMin() > b->GetXMin()) {
        showError("The scan \"" + b->GetDescription() + "\" must have an positive offset to scan \"" +
                      source.GetDescription() + "\".",
                  "Data Compatibility Error");
        o.state = AppendOverlap::State::NegativeOffset;
        return o;
    }
    o.state = AppendOverlap::State::Overlap;
    // The tests above leave an operand that starts inside the source's range, so its own start is
    // the start of the overlap. A source from 400 to 500 and an operand from 450 to 600 give
    // "450.00 to 500.00 nm" and the proposed join "475.00".
    o.overlapStartNm = b->GetXMin();
    o.overlapEndNm = std::min(b->GetXMax(), source.GetXMax());
    o.rangeText = format2("%.2f to %.2f nm", o.overlapStartNm, o.overlapEndNm);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f",
                  (static_cast<double>(o.overlapStartNm) + o.overlapEndNm) / 2);
    o.joinText = text;
    return o;
}

float AppendJoinNm(const TScan& a, float appendAtNm)
{
    // Example: at step 0.5 a join typed as 475.3 is 950.6 steps, rounded to 951, which gives
    // 475.5.
    const long double k = std::nearbyint(static_cast<long double>(appendAtNm) / a.GetStep());
    return static_cast<float>(a.GetStep() * k);
}

bool CheckAppendCompatible(const TScan& a, const TScan& b, float appendAtNm)
{
    if (!CheckCompatible(a, b))
        return false;
    const float xj = AppendJoinNm(a, appendAtNm);
    // Counts the operand's steps after the join. With an operand ending at 600 and step 1, a join
    // at 598 leaves 2 and passes, and one at 599 leaves 1 and is refused.
    if ((static_cast<long double>(b.GetXMax()) - xj) / b.GetStep() < 2) {
        showError("Cannot append '" + b.GetDescription() + "' to '" + a.GetDescription() +
                      "' as there are" + "\n" + "less than two data points between append " +
                      "\n" + "wavelength and end of scan '" + b.GetDescription() + "'",
                  "Data Compatibility Error");
        return false;
    }
    // Cropping A at the join would keep all of A: the operand's part would
    // start at A's end instead of at its own wavelengths.
    if (a.GetXMax() < xj) {
        showError("Cannot append '" + b.GetDescription() + "' to '" + a.GetDescription() +
                      "' as '" + a.GetDescription() + "' ends before the append wavelength",
                  "Data Compatibility Error");
        return false;
    }
    return true;
}

void AppendScans(TScan& a, const TScan& b, float appendAtNm, bool matchAmplitudes)
{
    // Scaling and cropping act on this copy because combineEach passes the same operand to the
    // next source scan. The const_cast is there only because the copying call takes a non-const
    // reference.
    auto b2 = correctedCopy(const_cast<TScan&>(b));
    const float xj = AppendJoinNm(a, appendAtNm);
    if (matchAmplitudes) {
        // Must come before the crops: the operand's part is cut to start after the join, so its
        // value at the join is gone afterwards. With 30 in A and 20 in the operand the factor is
        // 1.5. A zero here is reported, and the append goes on without scaling.
        const float at = b2->ValueAtX(xj);
        if (at == 0)
            showError("Cannot scale append file as data value at join is zero.", "Error");
        else
            b2->MultiplyBy(storeFloat(static_cast<long double>(a.ValueAtX(xj)) / at));
    }
    // Starts one step after the join, so the point at the join itself stays A's.
    b2->Crop(xj + b2->GetStep(), b2->GetXMax());
    a.Crop(a.GetXMin(), xj);
    // Must be read between the crop and SetStop: n is the number of points A keeps, and indexes n
    // to count - 1 are the part to be filled. The writes below need SetStop to have made room for
    // them in the data.
    const int32_t n = a.GetPointCount();
    a.Data().resize(static_cast<size_t>(std::max(n, 0)));
    a.SetStop(b.GetXMax());
    const int32_t count = a.GetPointCount();
    // Each operand point goes to its own x on A's grid; with grids offset by
    // a fraction of a step one point may stay empty and takes its neighbour.
    std::vector<bool> filled(static_cast<size_t>(std::max(count - n, 0)), false);
    const auto& bd = b2->Data();
    for (int32_t j = 0; j < b2->GetPointCount() && j < static_cast<int32_t>(bd.size()); ++j) {
        const long double x = b2->GetXMin() + static_cast<long double>(b2->GetStep()) * j;
        // Example: A starts at 400 with step 1 and keeps 76 points up to 475. An operand point at
        // 476.4 is 76.4 steps from A's start and goes to index 76, the first appended one. Points
        // that round to a place before n are dropped, which protects the points A keeps.
        const long double q = std::nearbyint((x - a.GetXMin()) / a.GetStep());
        if (q < n || q >= count)
            continue;
        const auto i = static_cast<int32_t>(q);
        a.Data()[static_cast<size_t>(i)] = bd[static_cast<size_t>(j)];
        filled[static_cast<size_t>(i - n)] = true;
    }
    for (int32_t i = n; i < count; ++i) {
        if (filled[static_cast<size_t>(i - n)])
            continue;
        // The last operand value before it, or the first after it.
        int32_t from = i - 1;
        // Index n - 1 is A's own point at the join and is not used as a neighbour, so an empty
        // first place has to look forward.
        if (from < n || !filled[static_cast<size_t>(from - n)]) {
            from = i;
            while (from < count && !filled[static_cast<size_t>(from - n)])
                ++from;
        }
        // If no operand point landed in the tail, the search ends at count and the place is left
        // alone. Marking the place as filled lets a run of empty places pass the same value along.
        if (from >= n && from < count) {
            a.Data()[static_cast<size_t>(i)] = a.Data()[static_cast<size_t>(from)];
            filled[static_cast<size_t>(i - n)] = true;
        }
    }
    a.SetDescription(a.GetDescription() + " and " + b2->GetDescription());
}

ProcessingResult AppendContainer(const AppendInput& input)
{
    if (!input.operand || !input.source ||
        input.overlap.state != AppendOverlap::State::Overlap)
        return {};
    const auto typed = parseTypedNumber(input.appendAtText);
    if (!typed)
        return {};
    // Narrowed before the comparison, so that the typed value meets the float32 limits in their
    // own precision and the same number is used for the join.
    const auto appendAt = static_cast<float>(*typed);
    if (appendAt < input.overlap.overlapStartNm || appendAt > input.overlap.overlapEndNm) {
        showError("Append wavelength outwith overlap range", "Error");
        return {};
    }
    TScan* operand = operandScan(input.operand);
    if (!operand || !CheckDataKinds(*operand, *input.source))
        return {};
    // The overlap was measured against the range of the whole container, and a single scan in it
    // may end earlier. That is why the check is made again for each scan with the same join.
    return combineEach(
        *input.source, *operand,
        [&](const TScan& a, const TScan& b) { return CheckAppendCompatible(a, b, appendAt); },
        [&](TScan& a, const TScan& b) { AppendScans(a, b, appendAt, input.matchAmplitudes); });
}

} // namespace vexa
