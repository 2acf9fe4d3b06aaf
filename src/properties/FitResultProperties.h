#pragma once
// The texts of the fit-result property dialogs, without a widget: what the
// exponential fit, the level-2 fit and the residuals dialogs show, and the
// clipboard lines and report rows made from what they show. Lifetimes and
// the shift of an exponential fit are stored in channels and shown in
// seconds (channels x step in ns x 1e-9).

#include "properties/PropertiesReport.h"

#include <array>
#include <string>
#include <vector>

class TFitExponentialScan;
class TFitL2Scan;
class TFitResidualsScan;

namespace vexa {

// What a value label holds before the fit fills it.
inline constexpr const char* kNoFitValue = "   -- ";

struct FitExpTexts {
    int count = 0; // exponentials shown (0..4)
    std::array<std::string, 4> tau, tauDev, b, bDev, rel;
    std::string a = kNoFitValue;
    std::string chi = kNoFitValue;
    std::string shift = kNoFitValue;
    std::string equation;
    FitExpTexts()
    {
        for (auto* column : {&tau, &tauDev, &b, &bDev, &rel})
            column->fill(kNoFitValue);
    }
};

// The equation text for n exponentials ("Fit = A" for any other n).
std::string FitExpEquation(int n);
// E4 values and deviations, F4.2 relative amplitudes; `stepNs` the scan's
// channel width.
FitExpTexts FitExpTextsOf(const TFitExponentialScan& scan, double stepNs);
// The lines after the time-range text.
std::vector<std::string> FitExpClipboardLines(const FitExpTexts& t);
// The rows after the time-range row.
std::vector<ReportRow> FitExpReportRows(const FitExpTexts& t);

struct FitL2Texts {
    bool micellar = false;
    // A, B, C, lifetime 1, lifetime 2, shift: G5.3 values; deviations
    // "Fixed" for a held parameter (the shift shows no deviation).
    std::array<std::string, 6> value, dev;
    std::string chi;
    FitL2Texts()
    {
        value.fill(kNoFitValue);
        dev.fill(kNoFitValue);
    }
};

FitL2Texts FitL2TextsOf(const TFitL2Scan& scan);
std::vector<std::string> FitL2ClipboardLines(const FitL2Texts& t);
std::vector<ReportRow> FitL2ReportRows(const FitL2Texts& t);

// Residuals below 1, 2, 3, above 3, Durbin-Watson, chi-squared ("%.3f").
using ResidualsTexts = std::array<std::string, 6>;
ResidualsTexts ResidualsTextsOf(const TFitResidualsScan& scan);
std::vector<std::string> ResidualsClipboardLines(const ResidualsTexts& t);
std::vector<ReportRow> ResidualsReportRows(const ResidualsTexts& t);

} // namespace vexa
