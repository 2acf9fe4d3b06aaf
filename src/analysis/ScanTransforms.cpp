/*
 * Runs one operation over the TScan entries of a container and gathers the changed copies as a
 * result, leaving the source's own scans as they were. The entry functions check or parse their
 * input, then hand transformEach a word for the result's name and a lambda that changes one copy.
 * transformEach keeps the loop, the copying, the fault guard and the y range in one place, so a
 * lambda deals only with data and description. The smoothing and the differentiating runs share
 * SmoothPasses.
 */
#include "analysis/ScanTransforms.h"

#include "core/MeasurementFiles.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"

#include <functional>

namespace vexa {

namespace {

// The one-operand pattern: copy, operation (guarded), y range, into the
// result; `operation` answers false to skip a scan it has refused itself.
ProcessingResult transformEach(TMeasContainer& source, const char* word, bool correctedCopy,
                               const std::function<bool(TScan&)>& operation)
{
    ProcessingResult result;
    result.ran = true;
    for (int i = 0; i < source.ScanCount(); ++i) {
        // An entry that is not a TScan is passed over without a message, so the result can hold
        // fewer scans than the source.
        auto* scan = dynamic_cast<TScan*>(&source.GetScan(i));
        if (!scan)
            continue;
        auto copy = correctedCopy ? CopyScanCorrected(*scan) : CopyScan(*scan);
        auto& a = static_cast<TScan&>(*copy);
        bool keep = true;
        // A fault caught by the guard and an operation that answers false both drop the copy, and
        // the loop goes on with the next scan. The result still counts as run, even when no scan
        // is left in it.
        if (!runGuarded(a.GetDescription(), [&] { keep = operation(a); }) || !keep)
            continue;
        a.UpdateYRange();
        result.scans.push_back(std::move(copy));
    }
    result.appendName = true;
    result.name = word;
    return result;
}

} // namespace

ProcessingResult ScaleScans(TMeasContainer& source, const std::string& factorText,
                            const NamingOptions& options)
{
    const float factor = static_cast<float>(parseTypedNumber(factorText).value_or(0));
    // The test is on the converted float, not on the text: "abc", "0" and a number too small for a
    // float all end here.
    if (factor == 0)
        return {};
    return transformEach(source, "Scaled", true, [&](TScan& a) {
        AppendSourceName(a, source, options);
        a.MultiplyBy(factor);
        a.SetDescription(a.GetDescription() + "x" + factorText);
        return true;
    });
}

ProcessingResult SubtractBaseLine(TMeasContainer& source, const std::string& valueText,
                                  const NamingOptions& options)
{
    const float value = static_cast<float>(parseTypedNumber(valueText).value_or(0));
    if (value == 0)
        return {};
    std::string suffix = "-" + valueText;
    // Subtracting -0.5 adds 0.5, so "-0.5" gives the suffix "+0.5". Cutting after the first minus
    // keeps one in an exponent: "-1e-3" becomes "+1e-3".
    if (value < 0) {
        const auto minus = valueText.find('-');
        suffix = "+" + (minus == std::string::npos ? valueText : valueText.substr(minus + 1));
    }
    return transformEach(source, "Modified", true, [&](TScan& a) {
        AppendSourceName(a, source, options);
        a.SubtractConstant(value);
        a.SetDescription(a.GetDescription() + suffix);
        return true;
    });
}

ProcessingResult CropScans(TMeasContainer& source, float lowLimit, float highLimit,
                           const NamingOptions& options)
{
    return transformEach(source, "Cropped", false, [&](TScan& a) {
        // Touching a limit is not enough: with limits 10 to 20, a scan that ends at exactly 10 is
        // refused. The check stands before AppendSourceName, so the message shows the description
        // the scan was copied with.
        if (!(a.GetXMax() > lowLimit && a.GetXMin() < highLimit)) {
            showError("Cannot crop '" + a.GetDescription() + "'" + "\n" +
                          "because there are no data in the crop range.",
                      "Data Compatibility Error");
            return false;
        }
        AppendSourceName(a, source, options);
        a.Crop(lowLimit, highLimit);
        a.AppendToDescription("Cropped");
        return true;
    });
}

ProcessingResult ReverseScans(TMeasContainer& source, const NamingOptions& options)
{
    return transformEach(source, "Reversed", true, [&](TScan& a) {
        AppendSourceName(a, source, options);
        a.Reverse();
        a.SetDescription(a.GetDescription() + " reversed");
        return true;
    });
}

void SmoothPasses(TScan& scan, int pointsIndex)
{
    // Index 0 gives one pass and index 3 gives four; a negative index gives none.
    for (int pass = 0; pass <= pointsIndex; ++pass)
        scan.Smooth3();
}

ProcessingResult SmoothScans(TMeasContainer& source, int pointsIndex)
{
    return transformEach(source, "Smoothed", true, [&](TScan& a) {
        SmoothPasses(a, pointsIndex);
        a.AppendToDescription("Smoothed");
        return true;
    });
}

ProcessingResult DifferentiateScans(TMeasContainer& source, std::optional<int> smoothPointsIndex,
                                    std::optional<int> orderIndex)
{
    return transformEach(source, "Differentiated", true, [&](TScan& a) {
        if (smoothPointsIndex)
            SmoothPasses(a, *smoothPointsIndex);
        // Each pass works on the output of the one before, so order index 1 gives the second
        // difference of the data as smoothed above.
        if (orderIndex)
            for (int pass = 0; pass <= *orderIndex; ++pass)
                a.Differentiate();
        a.AppendToDescription("Differentiated");
        return true;
    });
}

ProcessingResult IntegrateScans(TMeasContainer& source)
{
    return transformEach(source, "Integrated", true, [&](TScan& a) {
        a.RunningSum();
        a.AppendToDescription("Integrated");
        return true;
    });
}

} // namespace vexa
