#include "properties/SpectralProperties.h"

#include "core/NumberFormat.h"
#include "core/TFixedWaveScan.h"
#include "core/TSpectralScan.h"
#include "properties/PropertyValues.h"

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
    return caption.substr(0, caption.find(':'));
}

void fillBase(SpectralEntries& e, const TScan& scan)
{
    e.type = scan.GetTypeName();
    e.description = scan.GetDescription();
    e.comment = scan.GetComment();
    e.rangeCaption = "Range (" + scan.GetXUnit() + ") :";
    e.start = f("%.2f", scan.GetXMin());
    e.stop = f("%.2f", scan.GetXMax());
    e.step = f("%.2f", scan.GetStep());
}

// A number as the field shows it with two decimals: the value that is
// written back is the one the operator sees.
double shownTo2(double x)
{
    return ParseNumber(f("%.2f", x));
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
    if (!unit.empty()) {
        e.temperature = f("%.1f", temperature);
        e.temperatureUnitLabel = "(" + unit + ")";
    } else if (editing) {
        e.temperatureUnitLabel = "(\xB0""C)";
    }
    std::array<bool, 3> applied{};
    if (const auto* corr = dynamic_cast<const TCorrSpectralScan*>(&scan))
        corr->GetAppliedFlags(applied);
    e.correction = CorrectionStatusText(false, applied);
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
    e.start = f("%.4f", scan.GetXMin());
    e.stop = f("%.4f", scan.GetXMax());
    const std::string unit = scan.GetXUnit().empty() ? std::string("K") : scan.GetXUnit();
    e.rangeCaption = "Temp (" + unit + ")   :";
    e.accuracyBand = f("%.4f", scan.GetTolerance());
    e.stabilisation = Format("%d", scan.GetStabilisationPeriod());
    e.dwell = f("%.3f", scan.GetDwell());
    e.scanGroupCaption = "Ex Arm Parameters";
    e.fixedGroupCaption = "Em Arm Parameters";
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
    e.repeatsShown = false;
    e.temperatureShown = false;
    e.temperatureScan = true;
    return e;
}

void ValidateSpectral(SpectralEntries& e, int pointCount)
{
    const double start = ParseNumber(e.start);
    // A temperature axis runs below zero in \xB0C; only a wavelength must not.
    if (start < 0 && !e.temperatureScan)
        throw EBadValues(kStartWavelengthMessage);
    const double step = ParseNumber(e.step);
    if (!(step > 0))
        throw EBadValues(kWavelengthStepMessage);
    // The stop follows from the start and step as they will be stored (two
    // decimals), so that the scan keeps its number of points; a step that
    // shows as 0.00 would leave no grid at all.
    const double shownStart = shownTo2(start);
    const double shownStep = shownTo2(step);
    if (!(shownStep > 0))
        throw EBadValues(kWavelengthStepMessage);
    const double stop = shownStart + shownStep * (pointCount - 1);
    e.start = f("%.2f", shownStart);
    e.stop = f("%.2f", stop);
    e.step = f("%.2f", shownStep);
    if (e.temperatureShown && !Trimmed(e.temperature).empty())
        ParseNumber(e.temperature);
    if (e.repeatsShown)
        ParseInteger(e.repeats);
    ParseNumber(e.dwell);
    if (e.fixedWaveShown && e.fixedEditable)
        ParseNumber(e.fixedWave);
    ParseNumber(e.scanSlit);
    if (e.fixedGroupShown && e.fixedEditable)
        ParseNumber(e.fixedSlit);
    if (e.fixedEditable && !CheckPolariserAngle(e.fixedPol))
        throw EBadValues(kPolariserRangeMessage);
    if (!CheckPolariserAngle(e.scanPol))
        throw EBadValues(kPolariserRangeMessage);
}

void ValidateTemperature(const SpectralEntries& e)
{
    ParseNumber(e.step);
    ParseNumber(e.accuracyBand);
    ParseNumber(e.fixedDet);
    ParseNumber(e.fixedSlit);
    ParseNumber(e.scanDet);
    ParseNumber(e.scanSlit);
    ParseInteger(e.stabilisation);
}

void WriteBackSpectral(const SpectralEntries& e, TSpectralScan& scan)
{
    const double start = ParseNumber(e.start);
    const double step = ParseNumber(e.step);
    const double stop = start + step * (scan.GetPointCount() - 1);
    scan.SetScanParameters(static_cast<float>(start), static_cast<float>(stop), static_cast<float>(step),
                           static_cast<float>(ParseNumber(e.dwell)),
                           e.repeatsShown ? ParseInteger(e.repeats) : scan.GetRepeats());
    TArmSettings arm = scan.GetArmSettings();
    ReadArmEdits(e.scanPol, e.scanSlit, arm);
    if (e.scanDetShown)
        arm.DetName = e.scanDet;
    scan.SetArmSettings(arm);
    // An empty field holds no temperature to store.
    if (e.temperatureShown && !Trimmed(e.temperature).empty())
        scan.SetTemperature(TextInParentheses(e.temperatureUnitLabel), static_cast<float>(ParseNumber(e.temperature)));
    scan.SetLampSource(e.lampSource);
}

void WriteBackExEm(const SpectralEntries& e, TExEmSpectralScan& scan)
{
    WriteBackSpectral(e, scan);
    TWaveArmSettings fixed = scan.GetFixedArmSettings();
    fixed.Wavelength = static_cast<float>(ParseNumber(e.fixedWave));
    ReadArmEdits(e.fixedPol, e.fixedSlit, fixed);
    if (e.fixedDetShown)
        fixed.DetName = e.fixedDet;
    scan.SetFixedArmSettings(fixed);
}

void WriteBackTemperature(const SpectralEntries& e, TTemperatureScan& scan)
{
    scan.SetTolerance(static_cast<float>(ParseNumber(e.accuracyBand)));
    scan.SetStabilisationPeriod(ParseInteger(e.stabilisation));
    scan.SetDwell(static_cast<float>(ParseNumber(e.dwell)));
    TWaveArmSettings ex = scan.GetExArmSettings();
    ReadArmEdits(e.scanPol, e.scanSlit, ex);
    ex.Wavelength = static_cast<float>(ParseNumber(e.scanDet));
    scan.SetExArmSettings(ex);
    TWaveArmSettings em = scan.GetEmArmSettings();
    ReadArmEdits(e.fixedPol, e.fixedSlit, em);
    em.Wavelength = static_cast<float>(ParseNumber(e.fixedDet));
    scan.SetEmArmSettings(em);
    scan.SetSourceName(e.lampSource);
}

namespace {

std::string temperatureText(const SpectralEntries& e)
{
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
    const auto arm = [&l](const std::string& caption, const std::string& pol, const std::string& slit,
                          bool detShown, const std::string& detCaption, const std::string& det) {
        l.push_back(" ");
        l.push_back(caption + " :");
        l.push_back("\tPolariser setting \t: " + DegreesText(pol));
        l.push_back("\tSlit size\t\t: " + slit + " mm");
        if (detShown)
            l.push_back(detectorLine(detCaption, det));
    };
    arm(e.scanGroupCaption, e.scanPol, e.scanSlit, e.scanDetShown, e.scanDetCaption, e.scanDet);
    arm(e.fixedGroupCaption, e.fixedPol, e.fixedSlit, e.fixedDetShown, e.fixedDetCaption, e.fixedDet);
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
    if (e.temperatureScan) {
        const std::string unit = TextInParentheses(e.rangeCaption);
        r.push_back(R::line(1, range, e.start + " to " + e.stop + " " + unit, false));
        r.push_back(R::line(2, "Step size", e.step + " " + unit, true));
        r.push_back(R::line(1, "Dwell time", e.dwell + " s  per repeat", true));
        r.push_back(R::line(1, "Lamp Source", e.lampSource, false));
        r.push_back(R::line(1, "", "", true));
    } else {
        r.push_back(R::line(1, range, e.start + " to " + e.stop + " nm", false));
        r.push_back(R::line(2, "Step size", e.step + " nm", true));
        if (e.fixedWaveShown)
            r.push_back(R::line(1, e.fixedWaveCaption, e.fixedWave + " nm", true));
        r.push_back(R::line(1, "Dwell time", e.dwell + " s  per repeat", false));
        r.push_back(e.repeatsShown ? R::line(2, "Repeats", e.repeats, true) : R::line(2, "", "", true));
        r.push_back(R::line(1, "Lamp Source", e.lampSource, false));
        r.push_back(R::line(2, "Temperature",
                            Trimmed(e.temperatureUnitLabel).empty()
                                ? std::string("--")
                                : e.temperature + " " + TextInParentheses(e.temperatureUnitLabel),
                            true));
    }
    r.push_back(R::head(1, e.scanGroupCaption, false));
    r.push_back(R::head(2, e.fixedGroupCaption, true));
    r.push_back(R::line(1, "Polariser setting ", DegreesText(e.scanPol), false));
    r.push_back(R::line(2, "Polariser setting ", DegreesText(e.fixedPol), true));
    r.push_back(R::line(1, "Slit size", e.scanSlit + " mm", false));
    r.push_back(R::line(2, "Slit size", e.fixedSlit + " mm", true));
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
