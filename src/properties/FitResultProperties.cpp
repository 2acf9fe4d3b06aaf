/*
 * Turns the results held by fit scans into display strings, then lays those strings out as
 * clipboard lines or report rows. Each kind of result has one function that reads the scan and
 * formats its numbers, and two layout functions that work only on the texts, so the copy and the
 * print show the same digits. The exponential fit converts channel-based values to seconds on the
 * way; the level-2 fit gives parameters for the micellar model alone. The layouts rely on the
 * fixed index order of the text arrays, which the filling functions set.
 */
#include "properties/FitResultProperties.h"

#include "core/NumberFormat.h"
#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "properties/PropertyValues.h"

namespace vexa {

// Callers pass the already clamped count, so 0 exponentials end in the default and leave just the
// background term.
std::string FitExpEquation(int n)
{
    switch (n) {
    case 1: return "Fit = A + B1.exp(-t/T1)";
    case 2: return "Fit = A + B1.exp(-t/T1) + B2.exp(-t/T2)";
    case 3: return "Fit = A + B1.exp(-t/T1) + B2.exp(-t/T2) + B3.exp(-t/T3)";
    case 4: return " Fit = A + B1.exp(-t/T1) + B2.exp(-t/T2) + B3.exp(-t/T3) + B4.exp(-t/T4)";
    default: return "Fit = A";
    }
}

// Values and deviations of the lifetimes and the shift take the same factor s, because both are in
// channels. With a step of 0.5 ns, s is 5e-10, so a lifetime of 50 channels is shown as 2.5e-8 s.
// Amplitudes and background are not times and stay unscaled.
FitExpTexts FitExpTextsOf(const TFitExponentialScan& scan, double stepNs)
{
    FitExpTexts t;
    const double s = stepNs * 1e-9;
    // The upper limit keeps the loops inside the scan's parameters, and a negative count becomes
    // 0. Slots past the count keep the placeholder text.
    const int n = std::min<int>(scan.GetExponentialCount(), TFitExponentialScan::MaxExponentials);
    t.count = std::max(n, 0);
    std::array<float, 4> b{}, tau{};
    for (int i = 0; i < t.count; ++i) {
        b[i] = scan.Amplitudes()[i].Value;
        tau[i] = scan.Lifetimes()[i].Value;
    }
    // The relative amplitudes are worked out from the full set of terms at once, so the raw values
    // are gathered in a loop of their own before any text is formatted.
    const std::array<float, 4> rel = RelativeAmplitudes(b.data(), tau.data(), t.count);
    for (int i = 0; i < t.count; ++i) {
        const TFitParameter& life = scan.Lifetimes()[i];
        const TFitParameter& amp = scan.Amplitudes()[i];
        t.tau[i] = FormatE4(life.Value * s);
        t.tauDev[i] = FormatE4(life.StdDev * s);
        t.b[i] = FormatE4(amp.Value);
        t.bDev[i] = FormatE4(amp.StdDev);
        t.rel[i] = FormatF42(rel[i]);
    }
    t.a = FormatE4(scan.Background.Value);
    // A fit without a shift keeps the placeholder that the FitExpTexts constructor put there.
    if (scan.HasShift())
        t.shift = FormatE4(scan.GetShift().Value * s);
    t.chi = FormatE4(scan.GetParamB());
    t.equation = FitExpEquation(t.count);
    return t;
}

std::vector<std::string> FitExpClipboardLines(const FitExpTexts& t)
{
    std::vector<std::string> l{" ", "Fit Parameters", t.equation, " ",
                               "\tValue\t  Std Dev\t\t  Value\t  Std Dev\t  Rel %", " "};
    for (int i = 0; i < t.count; ++i) {
        const std::string n = std::to_string(i + 1);
        l.push_back("T" + n + "\t" + t.tau[i] + "\t  " + t.tauDev[i] + "\t  " + "B" + n + "\t" + t.b[i] + "\t  " +
                    t.bDev[i] + "\t  " + t.rel[i]);
    }
    l.push_back("Chisq\t" + t.chi + "\t" + "\t" + "\t  " + "A" + "\t" + t.a);
    l.push_back("Shift\t" + t.shift);
    return l;
}

std::vector<ReportRow> FitExpReportRows(const FitExpTexts& t)
{
    std::vector<ReportRow> r{ReportRow::head(1, "Fit Parameters", true), ReportRow::text(t.equation),
                             ReportRow::table({"", "Value", "Std Dev", "", "Value", "Std Dev", "Rel %"})};
    for (int i = 0; i < t.count; ++i) {
        const std::string n = std::to_string(i + 1);
        r.push_back(ReportRow::table({"T" + n, t.tau[i], t.tauDev[i], "B" + n, t.b[i], t.bDev[i], t.rel[i]}));
    }
    r.push_back(ReportRow::table({"Chisq", t.chi, "", "A", t.a}));
    r.push_back(ReportRow::table({"Shift", t.shift}));
    return r;
}

// Parameters are read only for the micellar model; for another model value and dev keep their
// placeholders and the layouts leave the rows out. Chi-squared is filled either way.
FitL2Texts FitL2TextsOf(const TFitL2Scan& scan)
{
    FitL2Texts t;
    t.micellar = scan.GetModelKind() == TFitL2Scan::MicellarModel;
    if (t.micellar) {
        for (int i = 0; i < 6; ++i) {
            const TFitParameter p = scan.GetParameter(i);
            t.value[i] = FormatG53(p.Value);
            // The test for index 5 comes first, so the shift has an empty deviation even when it
            // is held fixed.
            t.dev[i] = i == 5 ? std::string() : (p.Fixed ? "Fixed" : FormatG53(p.StdDev));
        }
    }
    t.chi = FormatF53(scan.GetParamB());
    return t;
}

namespace {

// Lifetime 1, lifetime 2 and the shift beside the amplitudes A, B and C.
struct L2Row {
    const char* name;
    // Indexes value and dev alike, in the order FitL2TextsOf fills them: 0 to 2 the amplitudes, 3
    // and 4 the lifetimes, 5 the shift.
    int index;
    const char* amplitude;
    int amplitudeIndex;
};
constexpr L2Row kL2Rows[] = {{"Tau1", 3, "A", 0}, {"Tau2", 4, "B", 1}, {"Shift", 5, "C", 2}};

} // namespace

std::vector<std::string> FitL2ClipboardLines(const FitL2Texts& t)
{
    std::vector<std::string> l{" ", "Fit Parameters", " ", "\tValue\t  Std Dev\t\t  Value\t  Std Dev", " "};
    if (t.micellar)
        for (const L2Row& row : kL2Rows)
            l.push_back(std::string(row.name) + "\t" + t.value[row.index] + "\t  " + t.dev[row.index] + "\t  " +
                        row.amplitude + "\t" + t.value[row.amplitudeIndex] + "\t  " + t.dev[row.amplitudeIndex]);
    l.push_back("Chisq\t" + t.chi);
    return l;
}

std::vector<ReportRow> FitL2ReportRows(const FitL2Texts& t)
{
    std::vector<ReportRow> r{ReportRow::head(1, "Fit Parameters", true),
                             ReportRow::table({"", "Value", "Std. Dev.", "", "Value", "Std. Dev."})};
    if (t.micellar)
        for (const L2Row& row : kL2Rows)
            r.push_back(ReportRow::table({row.name, t.value[row.index], t.dev[row.index], row.amplitude,
                                          t.value[row.amplitudeIndex], t.dev[row.amplitudeIndex]}));
    r.push_back(ReportRow::table({"Chisq", t.chi}));
    return r;
}

ResidualsTexts ResidualsTextsOf(const TFitResidualsScan& scan)
{
    const TFitResidualsScan::Statistics& s = scan.GetStatistics();
    const auto f = [](double v) { return Format("%.3f", v); };
    // The statistics hold Durbin-Watson at index 0, but the dialog order wants it fifth, after the
    // four residual counts. The order here must match kResidualsLabels.
    return {f(s[1]), f(s[2]), f(s[3]), f(s[4]), f(s[0]), f(scan.GetParamB())};
}

namespace {
// Runs parallel to ResidualsTexts: the report loop goes by the size of the texts, so a text added
// there needs a label here.
constexpr const char* kResidualsLabels[] = {"Residuals < 1", "Residuals < 2", "Residuals < 3",
                                            "Residuals > 3", "Durbin Watson", "Chi-squared "};
} // namespace

std::vector<std::string> ResidualsClipboardLines(const ResidualsTexts& t)
{
    return {"Residuals information",
            "\tResiduals < 1\t\t: " + t[0],
            "\tResiduals < 2\t\t: " + t[1],
            "\tResiduals < 3\t\t: " + t[2],
            "\tResiduals > 3\t\t: " + t[3],
            "\tDurbin Watson\t: " + t[4],
            "\tChi-squared \t\t: " + t[5]};
}

std::vector<ReportRow> ResidualsReportRows(const ResidualsTexts& t)
{
    std::vector<ReportRow> r{ReportRow::line(1, "", "", true), ReportRow::head(1, "Residuals information", true),
                             ReportRow::labelWidth(4)};
    for (size_t i = 0; i < t.size(); ++i)
        r.push_back(ReportRow::line(1, kResidualsLabels[i], t[i], true));
    return r;
}

} // namespace vexa
