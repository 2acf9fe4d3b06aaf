/*
 * Turns spectral, excitation/emission, synchronous and temperature scans into the texts of a
 * properties dialog and carries edited texts back. The functions that read a scan fill a
 * SpectralEntries with texts, captions and show flags; validation judges the edited entries
 * against the texts first shown; write-back rebuilds those shown texts from the scan and stores
 * the numbers that differ. Validation has to come first, because write-back parses without range
 * checks and stores one group after another. The clipboard and report functions work from the
 * entries alone, so captions and flags decide their rows.
 */
#include "properties/SpectralProperties.h"
#include "properties/FieldLabels.h"

#include "core/NumberFormat.h"
#include "core/TFixedWaveScan.h"
#include "core/TSpectralScan.h"
#include "properties/PropertyValues.h"

#include <cmath>

namespace vexa {

namespace {

std::string f(const char* format, double x)
{
    return Format(format, x);
}

bool contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// The range caption up to its ":", as the copied and printed range names it.
std::string rangeWord(const std::string& caption)
{
    // Without a ":" the search gives npos and the whole caption is kept. Blanks before the ":"
    // stay: "Temp (K)   :" gives "Temp (K)   ".
    return caption.substr(0, caption.find(':'));
}

// The decimals of the range fields: two, or as many as a finer step needs
// to show as more than zero (up to six), so that a spectrum imported with a
// step of 0.001 nm shows it and a typed one is kept.
int rangeDecimals(double step)
{
    int decimals = 2;
    // A step of 0.5 counts as 50 at two decimals and stops at once; 0.001 counts as 0.1, which
    // rounds to 0, then as 1 at three decimals. A step of 0 runs up to the limit of six.
    while (decimals < 6 && std::nearbyint(std::fabs(step) * std::pow(10.0, decimals)) == 0)
        ++decimals;
    return decimals;
}

void fillBase(SpectralEntries& e, const TScan& scan)
{
    e.type = scan.GetTypeName();
    e.description = scan.GetDescription();
    e.comment = scan.GetComment();
    // The unit in the parentheses is read back out of this caption for the copied range, so the
    // brackets are more than decoration.
    e.rangeCaption = "Range (" + scan.GetXUnit() + ") :";
    // Start and stop take their decimals from the step, so that the three texts describe the same
    // grid.
    const int decimals = rangeDecimals(scan.GetStep());
    e.start = Format("%.*f", decimals, static_cast<double>(scan.GetXMin()));
    e.stop = Format("%.*f", decimals, static_cast<double>(scan.GetXMax()));
    e.step = Format("%.*f", decimals, static_cast<double>(scan.GetStep()));
}

// A number as the field shows it with its decimals: the value that is
// written back is the one the operator sees.
double shownTo(double x, int decimals)
{
    // Formatting and parsing again rounds just as the display does: 400.126 at two decimals
    // becomes 400.13.
    return ParseNumber(Format("%.*f", decimals, x));
}

// The largest dwell time a property dialog takes, that of the scan set-ups.
constexpr double kMaxDwellS = 100;

bool rangeChanged(const SpectralEntries& e, const SpectralEntries& shown)
{
    // The stop is not compared, because it follows from start, step and the number of points. An
    // edit of the stop text alone therefore changes nothing in the scan.
    return !LeftAsShown(e.start, shown.start) || !LeftAsShown(e.step, shown.step);
}

} // namespace

SpectralEntries SpectralEntriesFromScan(const TSpectralScan& scan, bool editing)
{
    SpectralEntries e;
    fillBase(e, scan);
    e.dwell = f("%.3f", scan.GetDwell());
    e.repeats = Format("%d", scan.GetRepeats());
    e.lampSource = scan.GetLampSource();
    float temperature = 0;
    std::string unit;
    scan.GetTemperature(temperature, unit);
    // The unit tells whether the scan has a temperature. Without one the number stays empty, and
    // `editing` adds only the label, which supplies the unit when a temperature is then typed and
    // stored.
    if (!unit.empty()) {
        e.temperature = f("%.1f", temperature);
        e.temperatureUnitLabel = "(" + unit + ")";
    } else if (editing) {
        e.temperatureUnitLabel = "(\xB0""C)";
    }
    // A scan that is not a TCorrSpectralScan leaves all three flags false, which reads as "No
    // correction".
    std::array<bool, 3> applied{};
    if (const auto* corr = dynamic_cast<const TCorrSpectralScan*>(&scan))
        corr->GetAppliedFlags(applied);
    e.correction = CorrectionStatusText(false, applied);
    // A type name with both "Ex" and "Em" takes the Ex captions here. These captions hold no
    // parentheses, so SpectralClipboardLines finds no unit in them and writes nm.
    if (contains(e.type, "Ex")) {
        e.rangeCaption = "Ex Wavelength :";
        e.scanGroupCaption = "Scan Arm (Ex) Parameters";
    } else if (contains(e.type, "Em")) {
        e.rangeCaption = "Em Wavelength :";
        e.scanGroupCaption = "Scan Arm (Em) Parameters";
    }
    const TArmSettings& arm = scan.GetArmSettings();
    e.scanPol = PolariserText(arm.PolIn != 0, arm.PolAngle);
    e.scanSlit = f("%.2f", arm.Slit);
    e.scanDet = arm.DetName;
    return e;
}

SpectralEntries ExEmEntriesFromScan(const TExEmSpectralScan& scan, bool editing)
{
    SpectralEntries e = SpectralEntriesFromScan(scan, editing);
    const TWaveArmSettings& fixed = scan.GetFixedArmSettings();
    e.fixedWaveShown = true;
    e.fixedGroupShown = true;
    e.fixedWave = f("%.2f", fixed.Wavelength);
    e.fixedPol = PolariserText(fixed.PolIn != 0, fixed.PolAngle);
    e.fixedSlit = f("%.2f", fixed.Slit);
    // The shown detector is written back: a scan named neither way shows
    // both, each with its own arm's name.
    e.fixedDet = fixed.DetName;
    std::string fixedName, scanName;
    // "Em" is tested first here, the reverse of SpectralEntriesFromScan, and the captions set
    // there are overwritten below. Either way the emission arm's detector stays visible: an "Em"
    // scan hides the fixed arm's, an "Ex" scan the scan arm's. A hidden detector is also left out
    // of the write-back.
    if (contains(e.type, "Em")) {
        fixedName = "Ex";
        scanName = "Em";
        e.fixedDetShown = false;
    } else if (contains(e.type, "Ex")) {
        fixedName = "Em";
        scanName = "Ex";
        e.scanDetShown = false;
    }
    e.fixedGroupCaption = "Fixed Arm (" + fixedName + ") Parameters";
    e.fixedWaveCaption = fixedName + " Wavelength :";
    e.rangeCaption = scanName + " Wavelength :";
    e.scanGroupCaption = "Scan Arm (" + scanName + ") Parameters";
    return e;
}

SpectralEntries SynEntriesFromScan(const TSynSpectralScan& scan, bool editing)
{
    SpectralEntries e = SpectralEntriesFromScan(scan, editing);
    const TWaveArmSettings& offset = scan.GetOffsetArmSettings();
    e.fixedWaveShown = true;
    e.fixedGroupShown = true;
    e.scanDetShown = false;
    // This makes ValidateSpectral pass over the offset arm's wavelength, slit and polariser,
    // although their rows are shown.
    e.fixedEditable = false;
    e.rangeCaption = "Ex Wavelength :";
    e.fixedWaveCaption = "Em offset :";
    e.scanGroupCaption = "Scan Arm (Ex) Parameters";
    e.fixedGroupCaption = "Offset Arm (Em) Parameters";
    e.fixedWave = f("%.2f", offset.Wavelength);
    e.fixedPol = PolariserText(offset.PolIn != 0, offset.PolAngle);
    e.fixedSlit = f("%.2f", offset.Slit);
    e.fixedDet = offset.DetName;
    return e;
}

SpectralEntries TemperatureEntriesFromScan(const TTemperatureScan& scan)
{
    SpectralEntries e;
    fillBase(e, scan);
    // Replaces the start and stop of fillBase by texts with four decimals whatever the step; the
    // step keeps the text it got there.
    e.start = f("%.4f", scan.GetXMin());
    e.stop = f("%.4f", scan.GetXMax());
    const std::string unit = scan.GetXUnit().empty() ? std::string("K") : scan.GetXUnit();
    e.rangeCaption = "Temp (" + unit + ")   :";
    e.accuracyBand = f("%.4f", scan.GetTolerance());
    e.stabilisation = Format("%d", scan.GetStabilisationPeriod());
    e.dwell = f("%.3f", scan.GetDwell());
    e.scanGroupCaption = "Ex Arm Parameters";
    e.fixedGroupCaption = "Em Arm Parameters";
    // The detector fields hold wavelengths in this scan. The missing "Det" in the caption is what
    // detectorLine and detectorRow go by; with it in the caption the number would be printed as a
    // detector's name.
    e.scanDetCaption = e.fixedDetCaption = "Wavelength (nm) :";
    const TWaveArmSettings& ex = scan.GetExArmSettings();
    const TWaveArmSettings& em = scan.GetEmArmSettings();
    e.scanDet = f("%.2f", ex.Wavelength);
    e.scanPol = PolariserText(ex.PolIn != 0, ex.PolAngle);
    e.scanSlit = f("%.1f", ex.Slit);
    e.fixedDet = f("%.2f", em.Wavelength);
    e.fixedPol = PolariserText(em.PolIn != 0, em.PolAngle);
    e.fixedSlit = f("%.1f", em.Slit);
    e.lampSource = scan.GetSourceName();
    e.correction = CorrectionStatusText(true, {});
    e.fixedWaveShown = false;
    e.fixedGroupShown = true;
    // These flags steer the checks as well as the display: ValidateSpectral skips hidden repeats
    // and a hidden temperature, and accepts a start below zero when temperatureScan is set.
    e.repeatsShown = false;
    e.temperatureShown = false;
    e.temperatureScan = true;
    return e;
}

// Works on the edited entries in place: a changed range is replaced by its rounded form, with a
// new stop, so the entries must be shown and written back as they stand after the call. The first
// refusal leaves by an exception, and the checks after it are not made.
void ValidateSpectral(SpectralEntries& e, const SpectralEntries& shown, int pointCount)
{
    // Only what the operator changed is judged: a value stored with the
    // scan, even one outside these ranges, stays as it is.
    if (rangeChanged(e, shown)) {
        const double start = FieldNumber(e.start, "Start");
        // A temperature axis runs below zero in \xB0C; only a wavelength must not.
        if (start < 0 && !e.temperatureScan)
            throw EBadValues(kStartWavelengthMessage);
        const double step = FieldNumber(e.step, "Step");
        // Written as a negation so that a NaN, for which every comparison is false, is refused
        // together with zero and negative steps.
        if (!(step > 0))
            throw EBadValues(kWavelengthStepMessage);
        // The stop follows from the start and step as they will be stored
        // (as shown), so that the scan keeps its number of points; a step
        // that shows as 0 would leave no grid at all.
        const int decimals = rangeDecimals(step);
        const double shownStart = shownTo(start, decimals);
        const double shownStep = shownTo(step, decimals);
        // A step of 0.0000001 passes the first test but reads "0.000000" at six decimals, and is
        // refused here.
        if (!(shownStep > 0))
            throw EBadValues(kWavelengthStepMessage);
        // N points span N - 1 steps: start 400, step 0.5 and 301 points give 400 + 0.5 x 300 =
        // 550, written as "550.00".
        const double stop = shownStart + shownStep * (pointCount - 1);
        e.start = Format("%.*f", decimals, shownStart);
        e.stop = Format("%.*f", decimals, stop);
        e.step = Format("%.*f", decimals, shownStep);
    }
    // A blank temperature is accepted because write-back skips it. The label goes along since the
    // limits depend on its unit.
    if (e.temperatureShown && !Trimmed(e.temperature).empty())
        CheckTypedTemperature(e.temperature, shown.temperature, e.temperatureUnitLabel);
    if (e.repeatsShown)
        CheckTypedInteger(e.repeats, shown.repeats, "Repeats", 1, kMaxRepeats);
    CheckTypedNumber(e.dwell, shown.dwell, "Dwell time", 0, kMaxDwellS);
    if (e.fixedWaveShown && e.fixedEditable)
        CheckTypedNumber(e.fixedWave, shown.fixedWave, "Fixed wavelength", 0, 2000);
    CheckTypedNumber(e.scanSlit, shown.scanSlit, "Scan arm slit", 0, 100);
    if (e.fixedGroupShown && e.fixedEditable)
        CheckTypedNumber(e.fixedSlit, shown.fixedSlit, "Fixed arm slit", 0, 100);
    // LeftAsShown has to be asked first, because CheckPolariserAngle may rewrite the text it is
    // given and an untouched entry must stay as it is. A typed "45" passes, "95" is refused, and
    // "abc" turns into "No Polariser" and passes.
    if (e.fixedEditable && !LeftAsShown(e.fixedPol, shown.fixedPol) && !CheckPolariserAngle(e.fixedPol))
        throw EBadValues(kPolariserRangeMessage);
    if (!LeftAsShown(e.scanPol, shown.scanPol) && !CheckPolariserAngle(e.scanPol))
        throw EBadValues(kPolariserRangeMessage);
}

void ValidateTemperature(const SpectralEntries& e, const SpectralEntries& shown)
{
    // No bounds are passed, so the band has no upper limit of its own.
    CheckTypedNumber(e.accuracyBand, shown.accuracyBand, "Accuracy band");
    CheckTypedNumber(e.fixedDet, shown.fixedDet, "Emission wavelength", 0, 2000);
    CheckTypedNumber(e.fixedSlit, shown.fixedSlit, "Emission slit", 0, 100);
    CheckTypedNumber(e.scanDet, shown.scanDet, "Excitation wavelength", 0, 2000);
    CheckTypedNumber(e.scanSlit, shown.scanSlit, "Excitation slit", 0, 100);
    // Called only for the exception it raises on a text that is no whole number; the result is
    // dropped and WriteBackTemperature parses the text again. No range applies.
    if (!LeftAsShown(e.stabilisation, shown.stabilisation))
        FieldInteger(e.stabilisation, "Stabilisation time");
}

namespace {

// The spectral fields into the scan, each changed one as typed and each
// other as stored.
void writeBackSpectral(const SpectralEntries& e, const SpectralEntries& shown, TSpectralScan& scan)
{
    // Starting from the stored floats lets an untouched range go back at full precision instead of
    // as its rounded texts.
    float start = scan.GetXMin();
    float stop = scan.GetXMax();
    float step = scan.GetStep();
    if (rangeChanged(e, shown)) {
        const double typedStart = ParseNumber(e.start);
        const double typedStep = ParseNumber(e.step);
        start = static_cast<float>(typedStart);
        step = static_cast<float>(typedStep);
        // The stop is computed anew in double from the scan's own number of points, not read from
        // e.stop, so it always fits the start and step stored beside it.
        stop = static_cast<float>(typedStart + typedStep * (scan.GetPointCount() - 1));
    }
    // Hidden repeats keep the stored count, whatever their text holds.
    const int32_t repeats = e.repeatsShown && !LeftAsShown(e.repeats, shown.repeats) ? ParseInteger(e.repeats)
                                                                                      : scan.GetRepeats();
    // The setter takes the whole group at once, so values that did not change must be handed back
    // as stored. A dwell of 0.12345 s shows as "0.123"; left alone, EntryValue returns 0.12345.
    scan.SetScanParameters(start, stop, step,
                           static_cast<float>(EntryValue(e.dwell, shown.dwell, scan.GetDwell(), "Dwell time")),
                           repeats);
    // The arm is edited as a copy and set back whole, so settings without a field in the dialog
    // keep their values.
    TArmSettings arm = scan.GetArmSettings();
    ReadChangedArmEdits(e.scanPol, shown.scanPol, e.scanSlit, shown.scanSlit, arm);
    if (e.scanDetShown)
        arm.DetName = e.scanDet;
    scan.SetArmSettings(arm);
    // An empty field holds no temperature to store.
    if (e.temperatureShown && !Trimmed(e.temperature).empty()) {
        float stored = 0;
        std::string unit;
        scan.GetTemperature(stored, unit);
        // The unit comes from the label, not from the scan: a scan without one gets the \xB0C that
        // the label shows while editing. The unit fetched above only completes the getter's call.
        scan.SetTemperature(TextInParentheses(e.temperatureUnitLabel),
                            static_cast<float>(EntryValue(e.temperature, shown.temperature, stored, "Temperature")));
    }
    scan.SetLampSource(e.lampSource);
}

} // namespace

void WriteBackSpectral(const SpectralEntries& e, TSpectralScan& scan)
{
    // The shown texts are rebuilt before the scan changes and stand for what the operator saw, so
    // the scan must not have been altered since the dialog was filled. Passing false for `editing`
    // does no harm: it affects the unit label only, which is not compared.
    writeBackSpectral(e, SpectralEntriesFromScan(scan, false), scan);
}

void WriteBackExEm(const SpectralEntries& e, TExEmSpectralScan& scan)
{
    // Taken once, before the first setter, and used for both arms; built after a setter it would
    // show the new values, and edits would pass for untouched fields.
    const SpectralEntries shown = ExEmEntriesFromScan(scan, false);
    writeBackSpectral(e, shown, scan);
    TWaveArmSettings fixed = scan.GetFixedArmSettings();
    fixed.Wavelength = static_cast<float>(EntryValue(e.fixedWave, shown.fixedWave, fixed.Wavelength, "Fixed wavelength"));
    ReadChangedArmEdits(e.fixedPol, shown.fixedPol, e.fixedSlit, shown.fixedSlit, fixed);
    if (e.fixedDetShown)
        fixed.DetName = e.fixedDet;
    scan.SetFixedArmSettings(fixed);
}

void WriteBackTemperature(const SpectralEntries& e, TTemperatureScan& scan)
{
    // The comparison needs this scan's own texts: its slits have one decimal where the spectral
    // entries have two, so "2.0" against "2.00" would count as an edit.
    const SpectralEntries shown = TemperatureEntriesFromScan(scan);
    scan.SetTolerance(static_cast<float>(EntryValue(e.accuracyBand, shown.accuracyBand, scan.GetTolerance(), "Accuracy band")));
    if (!LeftAsShown(e.stabilisation, shown.stabilisation))
        scan.SetStabilisationPeriod(ParseInteger(e.stabilisation));
    scan.SetDwell(static_cast<float>(EntryValue(e.dwell, shown.dwell, scan.GetDwell(), "Dwell time")));
    TWaveArmSettings ex = scan.GetExArmSettings();
    ReadChangedArmEdits(e.scanPol, shown.scanPol, e.scanSlit, shown.scanSlit, ex);
    // The detector field carries the excitation wavelength here. It is stored in the same copy as
    // the polariser and slit, so one setter call writes the whole arm.
    ex.Wavelength = static_cast<float>(EntryValue(e.scanDet, shown.scanDet, ex.Wavelength, "Excitation wavelength"));
    scan.SetExArmSettings(ex);
    TWaveArmSettings em = scan.GetEmArmSettings();
    ReadChangedArmEdits(e.fixedPol, shown.fixedPol, e.fixedSlit, shown.fixedSlit, em);
    em.Wavelength = static_cast<float>(EntryValue(e.fixedDet, shown.fixedDet, em.Wavelength, "Emission wavelength"));
    scan.SetEmArmSettings(em);
    scan.SetSourceName(e.lampSource);
}

namespace {

std::string temperatureText(const SpectralEntries& e)
{
    // The label decides, not the number: a scan without a temperature unit gives "--" unless it
    // was shown for editing, when the default unit is in the label.
    if (Trimmed(e.temperatureUnitLabel).empty())
        return "--";
    return e.temperature + "  " + TextInParentheses(e.temperatureUnitLabel);
}

// The detector line of an arm: its wavelength when the caption names
// none (the temperature scan's), else the detector's name.
std::string detectorLine(const std::string& caption, const std::string& value)
{
    if (!contains(caption, "Det"))
        return "\tWavelength\t\t: " + value + " nm";
    if (value.empty())
        return "\tDetector\t\t:  No detector";
    return "\tDetector\t\t: " + value;
}

ReportRow detectorRow(int column, const std::string& caption, const std::string& value)
{
    // Column 2 ends a pair of cells, so only its row advances. When the fixed arm's detector is
    // hidden, column 1 stands alone as the last row of the report.
    const bool advance = column == 2;
    if (!contains(caption, "Det"))
        return ReportRow::line(column, "Wavelength", value + " nm", advance);
    return ReportRow::line(column, "Detector", value.empty() ? std::string("No detector") : value, advance);
}

} // namespace

std::vector<std::string> SpectralClipboardLines(const SpectralEntries& e)
{
    std::vector<std::string> l;
    l.push_back("Correction status\t: " + e.correction);
    // "Temp (K)   :" yields K and "Range (nm) :" yields nm; a caption without parentheses yields
    // an empty text, which the line below turns into nm.
    const std::string unit = TextInParentheses(e.rangeCaption);
    l.push_back(rangeWord(e.rangeCaption) + "\t: " + e.start + " to " + e.stop + "  step  " + e.step +
                (unit.empty() ? std::string(" nm") : " " + unit));
    if (e.fixedWaveShown)
        l.push_back(e.fixedWaveCaption + "\t: " + e.fixedWave + " nm");
    if (e.repeatsShown)
        l.push_back("Repeats\t\t: " + e.repeats);
    l.push_back("Dwell time\t\t: " + e.dwell + " s per repeat");
    l.push_back(" ");
    l.push_back("Lamp properties");
    // The two flash lamps are told by their first letter.
    if (!e.lampSource.empty() && e.lampSource[0] == 'T')
        l.push_back("\tLamp source\t: Tarnel");
    else if (!e.lampSource.empty() && e.lampSource[0] == 'Q')
        l.push_back("\tLamp source\t: Quillo");
    else
        l.push_back("\tLamp source\t: " + e.lampSource);
    if (e.temperatureShown) {
        l.push_back(" ");
        l.push_back("Temperature\t\t: " + temperatureText(e));
    }
    // Appends one arm's block to l, which it holds by reference. Both arms go through it, so their
    // lines keep the same order, and only the detector line can be left out.
    const auto arm = [&l](const std::string& caption, const std::string& pol, const std::string& slit,
                          const char* slitLabel, bool detShown, const std::string& detCaption,
                          const std::string& det) {
        l.push_back(" ");
        l.push_back(caption + " :");
        l.push_back("\tPolariser setting \t: " + DegreesText(pol));
        // The slit's unit is taken from the label of the dialog field, so the copied text follows
        // when that label changes.
        l.push_back("\tSlit size\t\t: " + slit + " " + LabelUnit(slitLabel));
        if (detShown)
            l.push_back(detectorLine(detCaption, det));
    };
    arm(e.scanGroupCaption, e.scanPol, e.scanSlit, kScanSlitLabel, e.scanDetShown, e.scanDetCaption, e.scanDet);
    arm(e.fixedGroupCaption, e.fixedPol, e.fixedSlit, kFixedSlitLabel, e.fixedDetShown, e.fixedDetCaption,
        e.fixedDet);
    if (e.temperatureScan) {
        l.push_back(" ");
        l.push_back("Accuracy\t\t: " + e.accuracyBand);
        l.push_back("Stabilisation Time\t: " + e.stabilisation);
        l.push_back("Lifetime mode not set");
    }
    return l;
}

std::vector<ReportRow> SpectralReportRows(const SpectralEntries& e)
{
    using R = ReportRow;
    std::vector<R> r{R::line(1, "Correction status", e.correction, true)};
    const std::string range = rangeWord(e.rangeCaption);
    // The temperature layout leaves out repeats, sample temperature and the fixed wavelength, and
    // reads its unit from the range caption; the other layout always writes nm.
    if (e.temperatureScan) {
        const std::string unit = TextInParentheses(e.rangeCaption);
        r.push_back(R::line(1, range, e.start + " to " + e.stop + " " + unit, false));
        r.push_back(R::line(2, "Step size", e.step + " " + unit, true));
        r.push_back(R::line(1, "Dwell time", e.dwell + " s  per repeat", true));
        r.push_back(R::line(1, "Lamp Source", e.lampSource, false));
        // An empty row that ends the line left open by the lamp source, which has no partner in
        // this layout.
        r.push_back(R::line(1, "", "", true));
    } else {
        r.push_back(R::line(1, range, e.start + " to " + e.stop + " nm", false));
        r.push_back(R::line(2, "Step size", e.step + " nm", true));
        if (e.fixedWaveShown)
            r.push_back(R::line(1, e.fixedWaveCaption, e.fixedWave + " nm", true));
        r.push_back(R::line(1, "Dwell time", e.dwell + " s  per repeat", false));
        // With the repeats hidden an empty cell takes their place, since the dwell time's row has
        // not advanced and the lamp source must start on a new line.
        r.push_back(e.repeatsShown ? R::line(2, "Repeats", e.repeats, true) : R::line(2, "", "", true));
        r.push_back(R::line(1, "Lamp Source", e.lampSource, false));
        r.push_back(R::line(2, "Temperature",
                            Trimmed(e.temperatureUnitLabel).empty()
                                ? std::string("--")
                                : e.temperature + " " + TextInParentheses(e.temperatureUnitLabel),
                            true));
    }
    // From here both layouts share the rows: scan arm in column 1, fixed arm in column 2, pushed
    // in turn. Each pair must stay together, as only its second row advances.
    r.push_back(R::head(1, e.scanGroupCaption, false));
    r.push_back(R::head(2, e.fixedGroupCaption, true));
    r.push_back(R::line(1, "Polariser setting ", DegreesText(e.scanPol), false));
    r.push_back(R::line(2, "Polariser setting ", DegreesText(e.fixedPol), true));
    r.push_back(R::line(1, "Slit size", e.scanSlit + " " + LabelUnit(kScanSlitLabel), false));
    r.push_back(R::line(2, "Slit size", e.fixedSlit + " " + LabelUnit(kFixedSlitLabel), true));
    if (e.scanDetShown)
        r.push_back(detectorRow(1, e.scanDetCaption, e.scanDet));
    if (e.fixedDetShown)
        r.push_back(detectorRow(2, e.fixedDetCaption, e.fixedDet));
    if (e.temperatureScan) {
        r.push_back(R::head(1, "Temperature Parameters", true));
        r.push_back(R::line(1, "Accuracy", e.accuracyBand, true));
        r.push_back(R::line(1, "Stabilisation Time", e.stabilisation, true));
    }
    return r;
}

} // namespace vexa
