/*
 * Turns a decay scan into the texts of a properties dialog, checks the edited texts, stores them
 * in the scan and lists them for the clipboard and the report. DecayEntriesFromScan fills the
 * entries; ValidateDecay compares them with the entries first shown, judges what changed and
 * recomputes the time axis. WriteBackDecay should follow it, since it parses the texts without
 * range checks. It builds the shown entries again from the scan, so that a number shown rounded is
 * replaced only when its text was edited.
 */
#include "properties/DecayProperties.h"
#include "properties/FieldLabels.h"

#include "core/CoreExceptions.h"
#include "core/NumberFormat.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"
#include "properties/PropertyValues.h"

#include <cmath>
#include <optional>
#include <cstring>

namespace vexa {

namespace {

// Indexed by the mode number 0..2; modeText guards the bounds.
const char* const kModeTexts[] = {"TCSPC", "MCS", "none set"};
// The literal is split because "C" is a hexadecimal digit and would otherwise become part of the
// \xB0 escape.
const char* const kCelsiusLabel = "(\xB0""C)";

std::string f(const char* format, double x)
{
    return Format(format, x);
}

// A label up to its "(" (the whole label without one).
std::string labelWord(const std::string& label)
{
    return label.substr(0, label.find('('));
}

std::string temperatureValue(const DecayEntries& e)
{
    // A blank unit label means no temperature to report and gives "--"; otherwise "20.0" with the
    // label "(K)" gives "20.0 K".
    const std::string unit = TextInParentheses(e.temperatureUnitLabel);
    return Trimmed(e.temperatureUnitLabel).empty() ? "--" : e.temperature + " " + unit;
}

// A value with the unit of its field's label.
std::string withUnit(const std::string& value, const std::string& label)
{
    return value + " " + LabelUnit(label);
}

std::string modeText(int mode)
{
    // A mode outside the table gives an empty text instead of an index past its end.
    return mode >= 0 && mode <= 2 ? kModeTexts[mode] : "";
}

// The stored TCSPC text of a field: its number and the unit of its label
// (" ns" for a label without one), so that a TAC shown in \xB5s is not
// stored as ns.
std::string tcspcText(const std::string& number, const std::string& label, bool defaultNs)
{
    std::string unit = TextInParentheses(label);
    // "50" with the label "TAC (ns) :" gives "50 ns". With empty parentheses the TAC still gets "
    // ns", but the delay, passed with defaultNs false, is stored as the bare number.
    if (unit.empty())
        return defaultNs ? Trimmed(number) + " ns" : Trimmed(number);
    return Trimmed(number) + " " + unit;
}

// The number an entry shows, or nullopt for a text that is none.
std::optional<double> shownNumber(const std::string& text)
{
    // ParseNumber reports a bad text by throwing; here that becomes an empty result, so that a
    // shown text can be tested without ending the caller's work.
    try {
        return ParseNumber(text);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The time calibration in ns, compared in ns since Apply may show it in
// another unit.
double calibrationNs(const std::string& text, const std::string& label)
{
    double ns = 0;
    TimeUnitToNs(ParseNumber(text), TextInParentheses(label), ns);
    return ns;
}

// Whether the TCSPC texts read as the dialog showed them, in the mode it
// showed.
bool tcspcLeftAsShown(const DecayEntries& e, const DecayEntries& shown)
{
    // The mode counts too: TAC and delay texts that happen to read the same after a mode change
    // are still treated as edited.
    return e.mode == shown.mode && LeftAsShown(e.tac, shown.tac) && LeftAsShown(e.delay, shown.delay);
}

} // namespace

// Resets the lamp fields for the chosen item and returns the mode that goes with that lamp,
// without setting it. The caller decides how to apply it: SelectMode also clears the TAC and delay
// texts, while DecayEntriesFromScan assigns the mode directly to keep them. The gas entry is left
// alone.
int SelectLamp(DecayEntries& e, int item)
{
    e.lampItem = item;
    e.freq = "0";
    e.eht = e.pressure = e.gap = e.iris = "0.0";
    e.freqLabel = item == LampUs ? "Freq(Hz) :" : "Freq(kHz) :";
    return item == LampNs ? ModeTcspc : item == LampUs ? ModeMcs : ModeNone;
}

void SelectMode(DecayEntries& e, int mode)
{
    e.mode = mode;
    // Only a switch to TCSPC clears the two texts; the other modes leave them as they were.
    if (mode == ModeTcspc)
        e.tac = e.delay = "0.0";
}

DecayEntries DecayEntriesFromScan(const TTimeScan& scan)
{
    DecayEntries e;
    e.type = scan.GetTypeName();
    e.description = scan.GetDescription();
    e.comment = scan.GetComment();
    const std::string& unit = scan.GetXUnit();
    e.rangeCaption = "Range (" + unit + ") :";
    e.start = f("%.4f", NsToUnitValue(unit, scan.GetXMin()));
    e.stop = f("%.4f", NsToUnitValue(unit, scan.GetXMax()));

    double calValue = 0;
    std::string calUnit;
    // The step is shown in a unit chosen from its size, so the number means nothing without the
    // unit in calibrationLabel. Later code reads the unit back from between the parentheses, which
    // must therefore stay in the label.
    ScaleNsToUnit(scan.GetStep(), calValue, calUnit);
    e.calibration = f("%.5f", calValue);
    e.calibrationLabel = "Time Cal (" + calUnit + ")";
    const float step = scan.GetStep();
    // The scan holds times, not channels, so the channel is the time divided by the step, rounded
    // to a whole number: 10 ns at a step of 0.05 ns is channel 200. A zero step gives channel 0
    // instead of a division by zero.
    const auto channel = [step](float x) {
        return step != 0 ? static_cast<long long>(std::nearbyint(x / step)) : 0LL;
    };
    e.chanStart = std::to_string(channel(scan.GetXMin()));
    e.chanStop = std::to_string(channel(scan.GetXMax()));
    e.repeats = std::to_string(scan.GetRepeats());

    // The stored temperature is shown only when the scan has a unit for it; without one the
    // entries start at 0.0 in degrees Celsius.
    if (!Trimmed(scan.GetTemperatureUnit()).empty()) {
        e.temperature = f("%.1f", scan.GetTemperature());
        e.temperatureUnitLabel = "(" + scan.GetTemperatureUnit() + ")";
    } else {
        e.temperature = "0.0";
        e.temperatureUnitLabel = kCelsiusLabel;
    }

    // Kinds above 2 read as 2, the last mode that has a text.
    e.mode = std::min<int>(scan.GetTcspcKind(), 2);
    // Remembers that TAC and delay came from the scan, because the lamp found below may still
    // replace the mode.
    bool tcspcFilled = false;
    if (e.mode == ModeTcspc || e.mode == ModeMcs) {
        const NumberAndUnit tac = SplitNumberAndUnit(scan.GetTcspcProperties().RangeText);
        const NumberAndUnit delay = SplitNumberAndUnit(scan.GetTcspcProperties().DelayText);
        e.tacLabel = "TAC (" + tac.unit + ") :";
        e.tac = tac.number;
        e.delayLabel = "Delay (" + delay.unit + ") :";
        e.delay = delay.number;
        tcspcFilled = true;
    }

    const AcqTimeText acq = FormatAcqTime(scan.GetAcqTime());
    e.acqTime = acq.text;
    e.acqTimeUnit = acq.unit;

    const TWaveArmSettings& ex = scan.GetExArmSettings();
    const TWaveArmSettings& em = scan.GetEmArmSettings();
    e.exWave = f("%.2f", ex.Wavelength);
    e.exSlit = f("%.2f", ex.Slit);
    e.exPol = PolariserText(ex.PolIn != 0, ex.PolAngle);
    e.emWave = f("%.2f", em.Wavelength);
    e.emSlit = f("%.2f", em.Slit);
    e.emPol = PolariserText(em.PolIn != 0, em.PolAngle);

    // The lamp by the name the dialog stores, or by the kind that
    // acquisition stored with the configured lamp's own name.
    const std::string source = scan.GetSourceName().empty() ? " " : scan.GetSourceName();
    int item = LampOther;
    // Either the first letter of the name or the stored kind is enough, and the nanosecond lamp is
    // tried first, so it wins when the two disagree.
    if (source[0] == kNsLampName[0] || scan.GetLampKind() == LampNanosecond)
        item = LampNs;
    else if (source[0] == kUsLampName[0] || scan.GetLampKind() == LampMicrosecond)
        item = LampUs;
    // Set when the lamp was recognised by its kind while its name starts differently from the
    // dialog's. WriteBackDecay then leaves the scan's own lamp name in place.
    e.keepSourceName = item != LampOther && source[0] != (item == LampNs ? kNsLampName[0] : kUsLampName[0]);
    // Any other lamp is shown by its name alone. Leaving here skips SelectLamp, so the mode read
    // from the scan stands.
    if (item == LampOther) {
        e.lampItem = LampOther;
        e.lampText = source;
        return e;
    }
    // Must run before the lamp values are filled in, since it resets those fields. The mode it
    // returns overrides the one stored with the scan.
    const int forced = SelectLamp(e, item);
    e.mode = forced;
    if (!tcspcFilled)
        e.tac = e.delay = "0.0";
    const TLampSettingsBlock& block = scan.GetLampBlock();
    if (item == LampNs) {
        e.eht = f("%.2f", block.EHT);
        e.freq = f("%.2f", block.Frequency);
        // The pressure entry lives in FrequencyReadBack; WriteBackDecay stores it in the same
        // field.
        e.pressure = f("%.2f", block.FrequencyReadBack);
        e.gap = f("%.2f", block.Gap);
        e.gas = LampGas(block);
        // The iris is shown as a whole number, so 12.6 reads "13"; the write-back keeps 12.6 as
        // long as the text is not edited.
        e.iris = std::to_string(std::lround(block.Iris));
    } else {
        // One field holds two scales. Up to 1000 it is the frequency itself; above that it is the
        // frequency times 100000, so 50 shows "50" and 1050000 shows "10.5".
        const int32_t fr = block.UsFrequency;
        e.freq = fr <= 1000 ? std::to_string(fr) : f("%.1f", fr / 100000.0);
    }
    return e;
}

// Throws at the first entry it refuses. Besides checking, it rewrites the stop channel, the time
// range and any edited calibration or acquisition time in e, so these may already have changed
// when a later check throws.
void ValidateDecay(DecayEntries& e, const DecayEntries& shown, int pointCount, bool fineFrequency, bool kinetic)
{
    // The axis is judged only where the operator typed it: a decay shifted
    // before its trigger starts at a negative channel, and keeps it.
    const long long first = StartChannel(e.chanStart, shown.chanStart);
    double calNs = 0;
    // The unit is compared by the text in parentheses, so labels that differ only in their ending,
    // with or without " :", count as equal.
    if (LeftAsShown(e.calibration, shown.calibration)
        && TextInParentheses(e.calibrationLabel) == TextInParentheses(shown.calibrationLabel)) {
        // A stored calibration that does not read as a number yields NaN here rather than an
        // exception, so an entry the operator never touched is not refused.
        const std::optional<double> stored = shownNumber(shown.calibration);
        calNs = stored ? calibrationNs(shown.calibration, shown.calibrationLabel) : std::nan("");
    } else {
        // Read as a number first, so that a text that is none is refused as
        // typed; the rounding below reads the same texts.
        FieldNumber(e.calibration, "Time calibration");
        int32_t scale = 1;
        const double cal = RoundToTypedDecimals(Trimmed(e.calibration), scale);
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // values.
        if (!(cal > 0))
            throw EBadValues("Time calibration must be greater than zero");
        // The typed number is taken in the unit of the current label, converted to ns and shown
        // again in the unit that suits its size. Number and label change together, because
        // WriteBackDecay reads the step back from this pair.
        TimeUnitToNs(cal, TextInParentheses(e.calibrationLabel), calNs);
        double calShown = 0;
        std::string calUnit;
        ScaleNsToUnit(calNs, calShown, calUnit);
        e.calibration = f("%.5f", calShown);
        e.calibrationLabel = "Time Cal (" + calUnit + ") :";
    }
    // The number of points is fixed, so the stop channel follows from the start: 100 points from
    // channel -5 end at 94.
    const long long last = first + pointCount - 1;
    e.chanStop = std::to_string(last);

    double start = 0, stop = 0, factor = 1;
    std::string rangeUnit;
    // Both ends go in as ns and come back in one common unit. Channels -5 to 94 at 0.1 ns span
    // -0.5 to 9.4 ns before that choice.
    ChooseTimeRangeUnit(first * calNs, static_cast<double>(last) * calNs, start, stop, factor, rangeUnit);
    e.start = f("%.5f", start);
    e.stop = f("%.5f", stop);
    e.rangeCaption = "Time range (" + rangeUnit + ") :";

    // Only what the operator changed is judged: a value stored with the
    // decay, even one outside these ranges, stays as it is.
    CheckTypedTemperature(e.temperature, shown.temperature, e.temperatureUnitLabel);
    CheckTypedInteger(e.repeats, shown.repeats, "Repeats", 1, kMaxRepeats);
    // A lamp chosen anew shows reset fields, which OK stores whatever they
    // read: judged against a text no field holds.
    const std::string nothingShown(1, '\0');
    // When the lamp is unchanged each text is compared with what was shown; otherwise lampShown
    // hands out the text that matches no field, so that every lamp number is checked.
    const bool sameLamp = e.lampItem == shown.lampItem;
    const auto lampShown = [&](const std::string& text) -> const std::string& {
        return sameLamp ? text : nothingShown;
    };
    if (e.lampItem == LampNs) {
        CheckTypedNumber(e.freq, lampShown(shown.freq), "Frequency", 0, 1000);
        CheckTypedNumber(e.eht, lampShown(shown.eht), "EHT", 0, 10);
        CheckTypedNumber(e.pressure, lampShown(shown.pressure), "Pressure", 0, 100);
        CheckTypedNumber(e.gap, lampShown(shown.gap), "Gap", 0, 100);
        CheckTypedNumber(e.iris, lampShown(shown.iris), "Iris", 0, 100);
    } else if (e.lampItem == LampUs) {
        // A fine frequency may have decimals, which the write-back scales. Otherwise the parsed
        // integer itself is stored, so the text has to read as an integer.
        if (fineFrequency)
            CheckTypedNumber(e.freq, lampShown(shown.freq), "Frequency", 0, 10000); // the stored count stays an int
        else if (!LeftAsShown(e.freq, lampShown(shown.freq)))
            FieldInteger(e.freq, "Frequency");
    }
    CheckTypedNumber(e.exWave, shown.exWave, "Excitation wavelength", 0, 2000);
    CheckTypedNumber(e.emWave, shown.emWave, "Emission wavelength", 0, 2000);
    CheckTypedNumber(e.exSlit, shown.exSlit, "Excitation slit", 0, 100);
    CheckTypedNumber(e.emSlit, shown.emSlit, "Emission slit", 0, 100);
    // A kinetic scan skips the TCSPC and acquisition time checks, just as WriteBackDecay skips
    // storing them.
    if (!kinetic) {
        if (e.mode == ModeTcspc && !tcspcLeftAsShown(e, shown)) {
            // After a mode change both texts must be numbers. Within the same mode only the edited
            // one is parsed, so a stored text that is no number does not block an edit of the
            // other.
            if (e.mode != shown.mode || !LeftAsShown(e.tac, shown.tac))
                FieldNumber(e.tac, "TAC");
            if (e.mode != shown.mode || !LeftAsShown(e.delay, shown.delay))
                FieldNumber(e.delay, "Delay");
            // The card record holds each text in 21 bytes with its NUL.
            if (tcspcText(e.tac, e.tacLabel, true).size() > 20 ||
                tcspcText(e.delay, e.delayLabel, false).size() > 20)
                throw EBadValues(kTcspcTextMessage);
        }
        if (!LeftAsShown(e.acqTime, shown.acqTime)) {
            // An edited time is parsed and formatted again, so that the entry and its unit take
            // the same form as a time read from a scan.
            const AcqTimeText acq = FormatAcqTime(FieldAcqTime(e.acqTime, "Acquisition time"));
            e.acqTime = acq.text;
            e.acqTimeUnit = acq.unit;
        }
    }
    // Each arm is judged only if its own text was edited; one bad angle is enough to refuse.
    if ((!LeftAsShown(e.exPol, shown.exPol) && !CheckPolariserAngle(e.exPol))
        || (!LeftAsShown(e.emPol, shown.emPol) && !CheckPolariserAngle(e.emPol)))
        throw EBadValues(kPolariserRangeMessage);
}

void WriteBackDecay(DecayEntries& e, TTimeScan& scan, bool fineFrequency, bool kinetic)
{
    // What the fields showed before any edit: the numbers still shown so
    // keep the scan's exact values.
    const DecayEntries shown = DecayEntriesFromScan(scan);
    // The point count is not editable; it only serves to place the end of the range.
    const int32_t n = scan.GetPointCount();
    const double calNs = calibrationNs(e.calibration, e.calibrationLabel);
    // The shown text is tested first because calibrationNs would throw on one that is no number.
    // Comparing ns values means that a unit change alone does not count as a new calibration.
    const bool sameCalibration = shownNumber(shown.calibration)
                                 && calNs == calibrationNs(shown.calibration, shown.calibrationLabel);
    const int32_t repeats = LeftAsShown(e.repeats, shown.repeats) ? scan.GetRepeats() : ParseInteger(e.repeats);
    // With the axis untouched only the repeats change: limits and step are passed back exactly,
    // not rebuilt from the rounded texts.
    if (sameCalibration && LeftAsShown(e.chanStart, shown.chanStart)) {
        scan.SetRangeAndRepeats(scan.GetXMin(), scan.GetXMax(), scan.GetStep(), repeats);
    } else {
        const int32_t first = ParseInteger(e.chanStart);
        // Moving only the start channel keeps the scan's exact step; the text's five decimals are
        // used only for a new calibration. Start channel 10, step 0.5 and 100 points give a range
        // of 5 to 54.5.
        const double stepNs = sameCalibration ? double(scan.GetStep()) : calNs;
        scan.SetRangeAndRepeats(static_cast<float>(first * stepNs),
                                static_cast<float>((static_cast<double>(first) + n - 1) * stepNs),
                                static_cast<float>(stepNs), repeats);
    }
    scan.SetTemperature(TextInParentheses(e.temperatureUnitLabel),
                        static_cast<float>(EntryValue(e.temperature, shown.temperature, scan.GetTemperature(), "Temperature")));

    if (!kinetic) {
        // Texts left as shown keep the record as stored: rebuilt from the
        // shown number and unit they could differ from it, or not fit.
        if (e.mode == ModeTcspc && !tcspcLeftAsShown(e, shown)) {
            // Starts from the stored record so that the settings this dialog does not show
            // survive. The mode number travels in Reserved.
            TLifetimeSetupParams record = scan.GetCardSetup();
            record.Reserved = static_cast<uint32_t>(e.mode);
            const std::string tac = tcspcText(e.tac, e.tacLabel, true);
            const std::string delay = tcspcText(e.delay, e.delayLabel, false);
            // Both arrays are cleared first so that no tail of a longer old text remains. Copying
            // at most one byte less than the array keeps the closing NUL.
            std::memset(record.TACSetting, 0, sizeof record.TACSetting);
            std::memset(record.DelayText, 0, sizeof record.DelayText);
            std::memcpy(record.TACSetting, tac.data(), std::min(tac.size(), sizeof record.TACSetting - 1));
            std::memcpy(record.DelayText, delay.data(), std::min(delay.size(), sizeof record.DelayText - 1));
            scan.SetTcspcSettings(record);
        }
        // The time is shown to a tenth of a second.
        scan.SetAcqTime(LeftAsShown(e.acqTime, shown.acqTime) ? scan.GetAcqTime() : ParseAcqTime(e.acqTime));
    }

    // Works on a copy of the stored block, so the fields of the lamp type not selected keep their
    // values.
    TLampSettingsBlock block = scan.GetLampBlock();
    uint8_t kind = LampUnknown;
    // A lamp chosen anew shows reset fields, not the scan's.
    const bool sameLamp = e.lampItem == shown.lampItem;
    const auto lampValue = [&](const std::string& text, const std::string& was, float exact) {
        // For the same lamp an unedited text gives back the exact stored value. For a lamp chosen
        // anew the text is always parsed, since the old value belongs to another lamp.
        return static_cast<float>(sameLamp ? EntryValue(text, was, exact, "Lamp") : ParseNumber(text));
    };
    if (e.lampItem == LampNs) {
        if (!e.keepSourceName)
            scan.SetSourceName(kNsLampName);
        kind = LampNanosecond;
        block.EHT = lampValue(e.eht, shown.eht, block.EHT);
        block.Frequency = lampValue(e.freq, shown.freq, block.Frequency);
        block.FrequencyReadBack = lampValue(e.pressure, shown.pressure, block.FrequencyReadBack);
        block.Gap = lampValue(e.gap, shown.gap, block.Gap);
        SetLampGas(block, e.gas);
        block.Iris = lampValue(e.iris, shown.iris, block.Iris);
    } else if (e.lampItem == LampUs) {
        if (!e.keepSourceName)
            scan.SetSourceName(kUsLampName);
        kind = LampMicrosecond;
        // An unedited frequency is not rewritten: a stored 50 would otherwise become 5000000 in
        // the fine scale. An edited 25.3 becomes 253 tenths and is stored as 2530000, which
        // DecayEntriesFromScan shows as 25.3.
        if (!sameLamp || e.freq != shown.freq)
            block.UsFrequency = fineFrequency ? roundToInt(std::nearbyint(ParseNumber(e.freq) * 10)) * 10000
                                              : ParseInteger(e.freq);
        block.UsSpare = 0;
    } else {
        // Here the operator's text becomes the name, and the block goes back unchanged with the
        // kind LampUnknown.
        scan.SetSourceName(e.lampText);
    }
    scan.SetLampBlock(kind, block);

    // Takes the arm's settings by value and changes only what was edited, so the other members go
    // back to the scan as they were.
    const auto arm = [](TWaveArmSettings a, const std::string& pol, const std::string& slit,
                        const std::string& wave, const std::string& shownPol,
                        const std::string& shownSlit, const std::string& shownWave) {
        ReadChangedArmEdits(pol, shownPol, slit, shownSlit, a);
        a.Wavelength = static_cast<float>(EntryValue(wave, shownWave, a.Wavelength, "Wavelength"));
        return a;
    };
    scan.SetExArmSettings(arm(scan.GetExArmSettings(), e.exPol, e.exSlit, e.exWave, shown.exPol,
                              shown.exSlit, shown.exWave));
    scan.SetEmArmSettings(arm(scan.GetEmArmSettings(), e.emPol, e.emSlit, e.emWave, shown.emPol,
                              shown.emSlit, shown.emWave));
}

std::string TimeRangeLine(const std::string& rangeCaption, const std::string& start, const std::string& stop)
{
    // "Range (ns) :" with "0" and "50" ends in "0 to 50 ns"; only the unit is taken from the
    // caption.
    return "Time range\t\t: " + start + " to " + stop + " " + TextInParentheses(rangeCaption);
}

ReportRow TimeRangeRow(const std::string& rangeCaption, const std::string& start, const std::string& stop)
{
    // Passes false as its last argument because DecayReportRows puts the time calibration beside
    // it in column 2.
    return ReportRow::line(1, "Time range", start + " to " + stop + TextInParentheses(rangeCaption), false);
}

// The tabs line up the colons in plain text, so a longer title needs fewer of them. The G factor
// line appears only when a text is given, and a kinetic scan has neither acquisition time nor
// lifetime section.
std::vector<std::string> DecayClipboardLines(const DecayEntries& e, bool kinetic, const std::string& gFactor)
{
    std::vector<std::string> l{TimeRangeLine(e.rangeCaption, e.start, e.stop), ""};
    if (!gFactor.empty())
        l.push_back("GFactor\t\t: " + gFactor);
    l.push_back("Time calibration\t: " + e.calibration + " " + TextInParentheses(e.calibrationLabel));
    l.push_back("Channel range\t\t: " + e.chanStart + " to " + e.chanStop);
    l.push_back("Repeats\t\t: " + e.repeats);
    if (!kinetic)
        l.push_back("Acq time\t\t: " + e.acqTime + " " + e.acqTimeUnit);
    l.push_back("Temperature\t\t: " + temperatureValue(e));
    l.push_back(" ");
    if (!kinetic) {
        if (e.mode == ModeTcspc) {
            l.push_back(modeText(e.mode) + " mode Lifetime Parameters");
            // labelWord cuts the label at its parenthesis, so "TAC (ns) :" supplies "TAC " as the
            // title and "ns" as the unit.
            l.push_back("\t" + labelWord(e.tacLabel) + "\t\t: " + e.tac + TextInParentheses(e.tacLabel));
            l.push_back("\t" + labelWord(e.delayLabel) + "\t\t: " + e.delay + TextInParentheses(e.delayLabel));
        } else if (e.mode == ModeMcs) {
            l.push_back(modeText(e.mode) + " mode Lifetime ");
        } else {
            l.push_back("Lifetime mode not set");
        }
    }
    // Appends a blank line, the title and three value lines to l, so both arms get the same
    // layout.
    const auto arm = [&l](const char* title, const std::string& w, const std::string& s, const std::string& p) {
        l.push_back(" ");
        l.push_back(title);
        l.push_back("\tWavelength\t\t: " + withUnit(w, kWavelengthLabel));
        l.push_back("\tSlit size\t\t: " + withUnit(s, kSlitLabel));
        l.push_back("\tPolariser setting \t: " + DegreesText(p));
    };
    arm("Excitation Arm Parameters", e.exWave, e.exSlit, e.exPol);
    arm("Emission Arm Parameters", e.emWave, e.emSlit, e.emPol);
    l.push_back(" ");
    l.push_back("Lamp properties");
    if (e.lampItem == LampNs) {
        // Prints the dialog's fixed name for the lamp, even where the scan keeps a name of its
        // own.
        l.push_back(std::string("\tLamp source\t\t: ") + kNsLampName);
        l.push_back("\tFrequency\t\t: " + withUnit(e.freq, e.freqLabel));
        l.push_back("\tEHT\t\t\t: " + withUnit(e.eht, kEhtLabel));
        l.push_back("\tPressure\t\t: " + withUnit(e.pressure, kPressureLabel));
        l.push_back("\tGas\t\t\t: " + e.gas);
        l.push_back("\tGap\t\t\t: " + withUnit(e.gap, kGapLabel));
        l.push_back("\tIris\t\t\t: " + withUnit(e.iris, kIrisLabel));
    } else if (e.lampItem == LampUs) {
        l.push_back(std::string("\tLamp source\t\t: ") + kUsLampName);
        l.push_back("\tFrequency\t\t: " + withUnit(e.freq, e.freqLabel));
    } else {
        l.push_back("\tLamp source\t\t: " + e.lampText);
    }
    l.push_back(" ");
    return l;
}

// Lays the entries out in two columns. A value row in column 1 passes false as its last argument
// when a column-2 row follows beside it and true when it stands alone; keep this pairing when
// adding or dropping a row.
std::vector<ReportRow> DecayReportRows(const DecayEntries& e, bool kinetic, const std::string& gFactor)
{
    using R = ReportRow;
    std::vector<R> r{TimeRangeRow(e.rangeCaption, e.start, e.stop),
                     R::line(2, "Time calibration", e.calibration + TextInParentheses(e.calibrationLabel), true)};
    // Without a G factor the channel range has the line to itself, so its last argument changes
    // with the presence of the second column.
    if (gFactor.empty()) {
        r.push_back(R::line(1, "Channel range", e.chanStart + " to " + e.chanStop, true));
    } else {
        r.push_back(R::line(1, "Channel range", e.chanStart + " to " + e.chanStop, false));
        r.push_back(R::line(2, "G Factor", gFactor, true));
    }
    // A kinetic scan shows no acquisition time, so the repeats move from column 2 to a line of
    // their own.
    if (kinetic) {
        r.push_back(R::line(1, "Repeats", e.repeats, true));
        r.push_back(R::line(1, "Temperature", temperatureValue(e), true));
    } else {
        r.push_back(R::line(1, "Acquisition time", e.acqTime + " " + e.acqTimeUnit, false));
        r.push_back(R::line(2, "Repeats", e.repeats, true));
        r.push_back(R::line(1, "Temperature", temperatureValue(e), true));
        if (e.mode == ModeTcspc) {
            r.push_back(R::head(1, modeText(e.mode) + " mode Lifetime Parameters", true));
            r.push_back(R::line(1, labelWord(e.tacLabel), e.tac + " " + TextInParentheses(e.tacLabel), false));
            r.push_back(R::line(2, labelWord(e.delayLabel), e.delay + " " + TextInParentheses(e.delayLabel), true));
        } else if (e.mode == ModeMcs) {
            r.push_back(R::head(1, modeText(e.mode) + " mode", true));
        } else {
            r.push_back(R::head(1, " Lifetime mode not set", true));
        }
    }
    // From here the two arms run side by side, excitation in column 1 and emission in column 2, so
    // each pair of rows must stay together.
    r.push_back(R::head(1, "Excitation Arm Parameters", false));
    r.push_back(R::head(2, "Emission Arm Parameters", true));
    r.push_back(R::line(1, "Wavelength", withUnit(e.exWave, kWavelengthLabel), false));
    r.push_back(R::line(2, "Wavelength", withUnit(e.emWave, kWavelengthLabel), true));
    r.push_back(R::line(1, "Slit size", withUnit(e.exSlit, kSlitLabel), false));
    r.push_back(R::line(2, "Slit size", withUnit(e.emSlit, kSlitLabel), true));
    r.push_back(R::line(1, "Polariser setting ", DegreesText(e.exPol), false));
    r.push_back(R::line(2, "Polariser setting ", DegreesText(e.emPol), true));
    if (e.lampItem == LampNs) {
        r.push_back(R::head(1, std::string(kNsLampName) + " Lamp properties", true));
        r.push_back(R::line(1, "Frequency", withUnit(e.freq, e.freqLabel), false));
        r.push_back(R::line(2, "EHT", withUnit(e.eht, kEhtLabel), true));
        r.push_back(R::line(1, "Pressure", withUnit(e.pressure, kPressureLabel), false));
        r.push_back(R::line(2, "Gas", e.gas, true));
        r.push_back(R::line(1, "Gap", withUnit(e.gap, kGapLabel), false));
        r.push_back(R::line(2, "Iris", withUnit(e.iris, kIrisLabel), true));
    } else if (e.lampItem == LampUs) {
        r.push_back(R::head(1, std::string(kUsLampName) + " Lamp properties", true));
        r.push_back(R::line(1, "Frequency", withUnit(e.freq, e.freqLabel), true));
    } else {
        // One line height down, as a column-1 heading moves.
        r.push_back(R::head(1, "", false));
        r.push_back(R::line(1, "Lamp source", e.lampText, true));
    }
    return r;
}

} // namespace vexa
