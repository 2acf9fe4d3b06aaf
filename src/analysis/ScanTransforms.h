#pragma once
// The one-operand transforms without their dialogs: every scan of the
// source container, in list order, transformed by itself on a copy (a
// corrected copy, except Crop, which keeps a corrected scan's arrays and
// crops them with its data). Each returns the result scans and the word
// that EndResults appends to a new container's description. Arithmetic
// faults refuse the scan that raised them (ProcessingResult.h).

#include "analysis/ProcessingResult.h"

#include <optional>
#include <string>

class TMeasContainer;
class TScan;

namespace vexa {

// Every point x the factor; the name gets "x" + the factor text as typed.
// A text that is not a number counts as 0, and 0 gives no run.
ProcessingResult ScaleScans(TMeasContainer& source, const std::string& factorText,
                            const NamingOptions& options);
// Every point - the value; the name gets "-" + the text (value above 0) or
// "+" + the text after its first "-" (below 0). Not a number or 0: no run.
ProcessingResult SubtractBaseLine(TMeasContainer& source, const std::string& valueText,
                                  const NamingOptions& options);
// TScan::Crop to [lowLimit, highLimit] (x units of the scans: ns for
// decays). The new ends stay on kept points. A scan with no data in the
// range is refused ("Cannot crop '...'\nbecause there are no data in the
// crop range.", caption "Data Compatibility Error").
ProcessingResult CropScans(TMeasContainer& source, float lowLimit, float highLimit,
                           const NamingOptions& options);
// Point order reversed on the same x range; " reversed" appended each time.
ProcessingResult ReverseScans(TMeasContainer& source, const NamingOptions& options);
// pointsIndex 0..3 ("3", "5", "7", "9"): index + 1 passes of Smooth3.
ProcessingResult SmoothScans(TMeasContainer& source, int pointsIndex);
// Smoothing passes first when smoothPointsIndex is set, then orderIndex + 1
// passes of the forward difference (none when no order item is chosen).
ProcessingResult DifferentiateScans(TMeasContainer& source, std::optional<int> smoothPointsIndex,
                                    std::optional<int> orderIndex);
// Each point := the sum of the points before it.
ProcessingResult IntegrateScans(TMeasContainer& source);

// index + 1 passes of the three-point binomial filter; a scan of fewer than
// two points stays as it is.
void SmoothPasses(TScan& scan, int pointsIndex);

} // namespace vexa
