/*
 * Carries the properties of LP time and spectral scans between the scan and the dialog's texts,
 * and lays those texts out for the clipboard and the report. LpEntriesFromScan finds the scan's
 * kind by dynamic_cast and has the fill helpers copy each settings group into an LpEntries.
 * ValidateLp then recomputes the range texts from the start channel, and WriteBackLp stores the
 * range, acquisition settings and laser texts in the scan. Both layouts read nothing but the
 * LpEntries; they share the cell helpers that add units, and print the oscilloscope or camera
 * block according to the flags set while filling.
 */
#include "properties/LpProperties.h"

#include "core/NumberFormat.h"
#include "core/TLpScans.h"
#include "properties/PropertyValues.h"

#include <cmath>

namespace vexa {

namespace {

// The argument is always a double, so the format must hold one floating-point conversion.
std::string f(const char* format, double x)
{
    return Format(format, x);
}

// Taking long long keeps the argument in step with %lld whatever integer type the caller's field
// has.
std::string integer(long long x)
{
    return Format("%lld", x);
}

// An index outside the table gives an empty text instead of reading past the array. With three
// texts, 2 gives the last one, while -1 and 3 give "".
template <size_t N>
std::string item(const std::array<const char*, N>& texts, int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? texts[static_cast<size_t>(index)] : "";
}

// The position in each of these tables is the number stored in the settings, so reordering a table
// changes what existing scans show.
constexpr std::array<const char*, 3> kFlashModes{"Off", "Timed", "Manual"};
constexpr std::array<const char*, 3> kShutterModes{"Timed", "Open", "Closed"};
constexpr std::array<const char*, 2> kProbeModes{"Pulsed", "CW"};
constexpr std::array<const char*, 2> kPolarities{"-ve", "+ve"};

// Pump and probe grid columns.
enum { Mode, Freq, Width, Polarity, Delay };
// The probe grid shares Mode, Freq and Width with the pump grid, but its fourth column is the lamp
// current where the pump has the polarity. Index 3 therefore depends on the grid.
enum { Current = 3 };

// A template, since it calls the same member functions on both LP scan classes. The settings are
// copied into a local TLpAcqProp first and read from there. A scan with no points passes the test
// for the second array, because 0 >= 0.
template <class Scan>
void fillAcquisition(LpEntries& e, const Scan& scan)
{
    TLpAcqProp acq;
    scan.Acquisition().CopyTo(acq);
    e.acqMode = acq.AcqMode;
    e.acqType = acq.AcqType;
    // The scan's own byte: processing a scan of counts gives it variances.
    e.acqStatistics = scan.GetStatistics();
    e.detector = acq.Detector;
    e.instrumentAverages = integer(acq.InstrumentAverages);
    e.computerAverages = integer(acq.ComputerAverages);
    // One factor is widened before the multiplication so that the product is formed in 64 bits:
    // 100000 x 100000 gives 10000000000, which would not fit in 32 bits.
    e.totalAverages = integer(static_cast<long long>(acq.InstrumentAverages) * acq.ComputerAverages);
    // Statistics 2 writes a second array of the point count: only a scan
    // that holds one may take it.
    e.appendedOffered = scan.SecondData().size() >= static_cast<size_t>(std::max(0, scan.GetPointCount()));
}

void fillArm(LpEntries& e, const TWaveArmSettings& source)
{
    TWaveArmSettings arm;
    arm.Assign(source);
    e.monoWave = f("%.2f", arm.Wavelength);
    e.monoBandwidth = f("%.2f", arm.Slit);
    // Tells whether there is a bandwidth to show; the text itself is filled even for a slit of 0,
    // as "0.00".
    e.bandwidthShown = arm.Slit > 0;
    e.monoPort = arm.DetName;
}

// Row 0 is the lamp and row 1 the shutter. Widths are divided by 1000 for display, so a stored
// 2500 appears as "2.5"; the divisor is a double to keep the fraction. The shutter has no current,
// hence kNoCell in the last column.
void fillProbe(LpEntries& e, const TLpProbeProp& source)
{
    TLpProbeProp p;
    source.CopyTo(p);
    e.probe[0] = {item(kProbeModes, p.ProbeMode), f("%.1f", p.ProbeFrequencyHz), f("%.1f", p.ProbePulseWidthUs / 1000.0),
                  integer(p.LampCurrentA)};
    e.probe[1] = {item(kShutterModes, p.ShutterMode), f("%.1f", p.ShutterFrequencyHz),
                  f("%.1f", p.ShutterWidthUs / 1000.0), kNoCell};
}

// Rows are flashlamp, Q-switch and shutter, and the layouts address them by these numbers. Unlike
// the probe grid, widths are shown as stored, without the division by 1000. kNoCell fills the
// columns a device lacks: the mode of the Q-switch, the polarity and delay of the shutter.
void fillPump(LpEntries& e, const TLpPumpProp& source)
{
    TLpPumpProp p;
    source.CopyTo(p);
    e.laserType = p.LaserType;
    e.laserWave = p.LaserWavelength;
    e.pump[0] = {item(kFlashModes, p.FlashMode), f("%.0f", p.FlashFrequencyHz), integer(p.FlashWidthUs),
                 item(kPolarities, p.FlashPolarity), integer(p.FlashDelayUs)};
    e.pump[1] = {kNoCell, f("%.1f", p.QSwitchFrequencyHz), integer(p.QSwitchWidthUs),
                 item(kPolarities, p.QSwitchPolarity), integer(p.QSwitchDelayUs)};
    e.pump[2] = {item(kShutterModes, p.ShutterMode), f("%.1f", p.ShutterFrequencyHz), integer(p.ShutterWidthUs),
                 kNoCell, kNoCell};
}

void fillScope(LpEntries& e, const TLpScopeProp& source)
{
    TLpScopeProp s;
    source.CopyTo(s);
    // This flag makes both layouts print the oscilloscope block; fillCamera does the same for the
    // camera block.
    e.hasScope = true;
    e.dataChannel = s.Channel;
    e.dataScale = s.Scaling;
    e.dataImpedance = s.Impedance;
    e.dataOffset = s.Offset;
    e.dataPosition = s.Position;
    e.timeOffset = s.TimebaseOffset;
    e.timeScale = s.TimebaseScaling;
    e.timeUseDelay = s.UseDelay ? "True" : "False";
    e.trigChannel = s.TriggerChannel;
    e.trigLevel = s.TriggerLevel;
    e.trigImpedance = s.TriggerImpedance;
}

void fillCamera(LpEntries& e, const TLpCameraProp& source)
{
    TLpCameraProp c;
    source.CopyTo(c);
    e.hasCamera = true;
    e.horSize = integer(c.HorizontalSize);
    e.horStart = integer(c.HorizontalStart);
    e.horStop = integer(c.HorizontalStop);
    e.vertSize = integer(c.VerticalSize);
    e.vertStart = integer(c.VerticalStart);
    e.vertStop = integer(c.VerticalStop);
    e.calibration = c.Calibration;
    e.delayCoarse = c.CoarseDelay;
    e.delayFine = c.FineDelay;
    e.exposure = c.Exposure;
    e.gateWidth = c.GateWidth;
    e.readout = c.ReadoutTime;
    e.gain = integer(c.Gain);
    // Stays a number, because the layouts look up its text in kLpTransfers.
    e.transfer = c.DataTransfer;
}

// Converts an x position to a whole channel number: 10.0 with a step of 0.5 gives "20". Formatting
// without decimals rounds away small float errors in the quotient, and a step of 0 gives "0"
// instead of a division by zero.
std::string channel(float x, float step)
{
    return f("%.0f", step != 0 ? static_cast<double>(x) / step : 0.0);
}

} // namespace

// A measurement that is neither kind of LP scan still gets its flags and, if it is a TScan, its
// channels; the other entries keep their defaults. WriteBackLp calls this again to learn what the
// unchanged scan would show.
LpEntries LpEntriesFromScan(const TMeasurement& scan)
{
    LpEntries e;
    e.timeScan = dynamic_cast<const TTimeScan*>(&scan) != nullptr;
    e.instrumentResponse = scan.GetTypeName() == "Instrument Response Time Scan";
    if (const auto* s = dynamic_cast<const TScan*>(&scan)) {
        e.chanStart = channel(s->GetXMin(), s->GetStep());
        e.chanStop = channel(s->GetXMax(), s->GetStep());
    }
    // A time scan brings oscilloscope settings and a spectral scan camera settings, so at most one
    // of the two flags is set.
    if (const auto* t = dynamic_cast<const TLpTimeScan*>(&scan)) {
        fillAcquisition(e, *t);
        fillArm(e, t->ProbeArm());
        fillProbe(e, t->Probe());
        fillPump(e, t->Pump());
        fillScope(e, t->Scope());
    } else if (const auto* sp = dynamic_cast<const TLpSpectralScan*>(&scan)) {
        fillAcquisition(e, *sp);
        fillArm(e, sp->ProbeArm());
        fillProbe(e, sp->Probe());
        fillPump(e, sp->Pump());
        fillCamera(e, sp->Camera());
    }
    return e;
}

// Only the start channel is taken from the entries. The stop channel and both range texts are
// derived from it and overwrite whatever they held, which keeps the number of points fixed.
void ValidateLp(LpEntries& e, const LpEntries& shown, int pointCount, double stepNs, const std::string& xUnit)
{
    const long long start = StartChannel(e.chanStart, shown.chanStart);
    // The stop channel is inclusive: start 5 with 100 points gives 104, not 105.
    const long long stop = start + pointCount - 1;
    e.chanStop = integer(stop);
    if (e.timeScan) {
        // The width of one channel is converted once to the shown unit, then multiplied by the
        // channel numbers.
        const double perChannel = NsToUnitValue(xUnit, stepNs);
        e.start = f("%.4f", start * perChannel);
        e.stop = f("%.4f", static_cast<double>(stop) * perChannel);
    } else {
        // For other scans the step is used as it is, with no unit conversion and two decimals:
        // start 10, 100 points and a step of 0.5 give "5.00" to "54.50".
        e.start = f("%.2f", start * stepNs);
        e.stop = f("%.2f", static_cast<double>(stop) * stepNs);
    }
}

namespace {

// Copies the stored settings out, changes the edited fields and copies the whole back, so that
// fields the dialog does not edit, such as the averages, survive. A negative index stands for no
// choice and leaves the stored value alone.
template <class Scan>
void writeAcquisition(const LpEntries& e, Scan& scan)
{
    TLpAcqProp acq;
    scan.Acquisition().CopyTo(acq);
    if (e.acqMode >= 0)
        acq.AcqMode = e.acqMode;
    if (e.acqType >= 0)
        acq.AcqType = e.acqType;
    // Appended statistics need the second array that goes with them.
    if (e.acqStatistics >= 0 && (e.acqStatistics != 2 || e.appendedOffered)) {
        // The value goes both into the settings and into the scan's own byte; fillAcquisition
        // reads the latter, so setting only the first would not show up in the dialog.
        acq.Statistics = e.acqStatistics;
        scan.SetStatistics(static_cast<uint8_t>(e.acqStatistics));
    }
    acq.CopyTo(scan.Acquisition());
    // Of the pump settings only the two laser texts are written; the rest go back as they were
    // read.
    TLpPumpProp pump;
    scan.Pump().CopyTo(pump);
    pump.LaserType = e.laserType;
    pump.LaserWavelength = e.laserWave;
    pump.CopyTo(scan.Pump());
}

} // namespace

// Does nothing for a measurement that is not a TScan. The start channel is parsed from its text
// here, so the entries should have gone through ValidateLp first.
void WriteBackLp(const LpEntries& e, TMeasurement& measurement)
{
    auto* scan = dynamic_cast<TScan*>(&measurement);
    if (!scan)
        return;
    // The range comes from the channels, not from the rounded range texts,
    // so that the scan keeps its point count.
    const float step = scan->GetStep();
    const int32_t points = scan->GetPointCount();
    // An untouched start channel leaves the stored range exactly as it is. The channel text is
    // rounded, so writing it back would move a scan starting at 10.3 with a step of 1 to 10. The
    // comparison has to come before SetRange, as it reads the scan's current range.
    if (!LeftAsShown(e.chanStart, LpEntriesFromScan(measurement).chanStart)) {
        const int32_t start = ParseInteger(e.chanStart);
        // Both ends are computed in double and narrowed to float last. Start 5, 100 points and a
        // step of 0.5 give 2.5 to 52, the last point being channel 104.
        scan->SetRange(static_cast<float>(start * static_cast<double>(step)),
                       static_cast<float>((start + static_cast<double>(points) - 1) * step), step);
    }
    // The settings are written whether or not the range changed; a scan of another kind gets no
    // more than its range.
    if (auto* t = dynamic_cast<TLpTimeScan*>(scan))
        writeAcquisition(e, *t);
    else if (auto* s = dynamic_cast<TLpSpectralScan*>(scan))
        writeAcquisition(e, *s);
}

namespace {

// The label brings its own tabs, so the colon comes after the padding and the colons can line up
// in the pasted text.
std::string value(const char* label, const std::string& v)
{
    return std::string(label) + ":  " + v;
}

// A grid value with the unit of its heading.
std::string withUnit(const std::string& v, const char* heading)
{
    return v + " " + TextInParentheses(heading);
}

// Frequency, width and delay take the unit from their column heading; mode and polarity are plain
// words and go out bare. The unit is added without looking for kNoCell, so callers ask only for
// cells the row really has.
std::string pumpValue(const LpEntries& e, int row, int column)
{
    if (column == Freq || column == Width || column == Delay)
        return withUnit(e.pump[static_cast<size_t>(row)][static_cast<size_t>(column)],
                        kLpPumpColumns[static_cast<size_t>(column)]);
    return e.pump[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// Works as pumpValue does, with the current as the third column that carries a unit.
std::string probeValue(const LpEntries& e, int row, int column)
{
    if (column == Freq || column == Width || column == Current)
        return withUnit(e.probe[static_cast<size_t>(row)][static_cast<size_t>(column)],
                        kLpProbeColumns[static_cast<size_t>(column)]);
    return e.probe[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// Shared by the copy and the print so that they agree; the other camera texts are printed just as
// the entries hold them.
constexpr const char* kReadoutUnit = "us/pixel";

} // namespace

// The order of the lines and the tabs in the labels are the pasted layout. Choices kept as numbers
// are turned into words by item, so one that is not set leaves an empty value after its label.
std::vector<std::string> LpClipboardLines(const LpEntries& e)
{
    std::vector<std::string> l;
    l.push_back("Channel range\t\t:  " + e.chanStart + " to " + e.chanStop);
    l.push_back(" ");
    l.push_back("LP acquisition properties");
    l.push_back(value("\tAcquisition mode\t", item(kLpAcqModes, e.acqMode)));
    l.push_back(value("\tAcquisition type\t", item(kLpAcqTypes, e.acqType)));
    l.push_back(value("\tDetector\t\t", e.detector));
    l.push_back(value("\tStatistics\t\t", item(kLpStatistics, e.acqStatistics)));
    l.push_back(value("\tAveraging\t\t", e.instrumentAverages + " (Instrument) x " + e.computerAverages +
                                             " (Computer) = " + e.totalAverages));
    l.push_back(" ");
    l.push_back("LP monochromator properties");
    l.push_back(value("\tMonochromator wavelength\t", e.monoWave + " nm"));
    // A minus sign in the text, as a negative slit of -1 gives with "-1.00", drops the line;
    // "0.00" is still printed. LpReportRows applies the same test and the two should change
    // together.
    if (e.monoBandwidth.find('-') == std::string::npos)
        l.push_back(value("\tSlit bandwidth\t\t", e.monoBandwidth + " nm"));
    l.push_back(value("\tDetector port\t\t\t", e.monoPort));
    l.push_back(" ");
    l.push_back("LP pump properties");
    l.push_back(value("\tLaser type\t\t", e.laserType));
    l.push_back(value("\tLaser wavelength\t", e.laserWave));
    l.push_back("\tLaser flashlamp");
    l.push_back(value("\t\tMode\t\t", pumpValue(e, 0, Mode)));
    l.push_back(value("\t\tFrequency\t", pumpValue(e, 0, Freq)));
    l.push_back(value("\t\tPulse width\t", pumpValue(e, 0, Width)));
    l.push_back(value("\t\tPolarity\t", pumpValue(e, 0, Polarity)));
    l.push_back(value("\t\tDelay\t\t", pumpValue(e, 0, Delay)));
    // The Q-switch has no mode cell, so its block starts with the frequency; the shutter below
    // likewise has no polarity or delay.
    l.push_back("\tLaser Q-switch");
    l.push_back(value("\t\tFrequency\t", pumpValue(e, 1, Freq)));
    l.push_back(value("\t\tPulse width\t", pumpValue(e, 1, Width)));
    l.push_back(value("\t\tPolarity\t", pumpValue(e, 1, Polarity)));
    l.push_back(value("\t\tDelay\t\t", pumpValue(e, 1, Delay)));
    l.push_back("\tLaser shutter");
    l.push_back(value("\t\tMode\t\t", pumpValue(e, 2, Mode)));
    l.push_back(value("\t\tFrequency\t", pumpValue(e, 2, Freq)));
    l.push_back(value("\t\tPulse width\t", pumpValue(e, 2, Width)));
    l.push_back(" ");
    l.push_back("LP probe properties");
    l.push_back("\tProbe lamp");
    l.push_back(value("\t\tMode\t\t", probeValue(e, 0, Mode)));
    l.push_back(value("\t\tFrequency\t", probeValue(e, 0, Freq)));
    l.push_back(value("\t\tPulse width\t", probeValue(e, 0, Width)));
    l.push_back(value("\t\tCurrent\t", probeValue(e, 0, Current)));
    l.push_back("\tProbe shutter");
    l.push_back(value("\t\tMode\t\t", probeValue(e, 1, Mode)));
    l.push_back(value("\t\tFrequency\t", probeValue(e, 1, Freq)));
    l.push_back(value("\t\tPulse width\t", probeValue(e, 1, Width)));
    if (e.hasScope) {
        l.push_back(" ");
        l.push_back("LP oscilloscope properties");
        l.push_back("\tData channel");
        l.push_back(value("\t\tChannel\t", e.dataChannel));
        l.push_back(value("\t\tScaling\t\t", e.dataScale));
        l.push_back(value("\t\tImpedance\t", e.dataImpedance));
        l.push_back(value("\t\tOffset\t\t", e.dataOffset));
        l.push_back(value("\t\tPosition\t", e.dataPosition));
        l.push_back("\tTrigger channel");
        l.push_back(value("\t\tChannel\t", e.trigChannel));
        l.push_back(value("\t\tLevel\t\t", e.trigLevel));
        l.push_back(value("\t\tImpedance\t", e.trigImpedance));
        l.push_back("\tTimebase");
        l.push_back(value("\t\tScaling\t\t", e.timeScale));
        l.push_back(value("\t\tOffset\t\t", e.timeOffset));
        l.push_back(value("\t\tUse delay\t", e.timeUseDelay));
    }
    if (e.hasCamera) {
        l.push_back(" ");
        l.push_back("LP camera properties");
        l.push_back("\tDimensions");
        l.push_back(value("\t\tHoriz. size\t", e.horSize));
        l.push_back(value("\t\tHoriz. start\t", e.horStart));
        l.push_back(value("\t\tHoriz. stop\t", e.horStop));
        l.push_back(value("\t\tVertical size\t", e.vertSize));
        l.push_back(value("\t\tVertical start\t", e.vertStart));
        l.push_back(value("\t\tVertical stop\t", e.vertStop));
        l.push_back("\tSettings");
        l.push_back(value("\t\tTransfer mode\t", item(kLpTransfers, e.transfer)));
        l.push_back(value("\t\tGain\t\t", e.gain));
        l.push_back(value("\t\tGate width\t", e.gateWidth));
        l.push_back(value("\t\tDelay (coarse)\t", e.delayCoarse));
        l.push_back(value("\t\tDelay (fine)\t", e.delayFine));
        l.push_back(value("\t\tExposure time\t", e.exposure));
        l.push_back(value("\t\tReadout time\t", e.readout + " " + kReadoutUnit));
        l.push_back(value("\t\tCalibration\t", e.calibration));
    }
    return l;
}

// Same entries as the clipboard lines but set in two columns, with devices side by side. Its range
// row uses the start and stop texts, which ValidateLp rewrites, so a print after a change of
// channel needs that call first.
std::vector<ReportRow> LpReportRows(const LpEntries& e)
{
    using R = ReportRow;
    std::vector<R> r;
    // Two labels on one row: the left without advance, the right with.
    const auto pair = [&r](const std::string& left, const std::string& leftValue, const std::string& right,
                           const std::string& rightValue) {
        r.push_back(R::line(1, left, leftValue, false));
        r.push_back(R::line(2, right, rightValue, true));
    };
    // Follows the same rule as pair: the left heading must not advance, or the right one would
    // land a row lower.
    const auto heads = [&r](const char* left, const char* right) {
        r.push_back(R::head(1, left, false));
        r.push_back(R::head(2, right, true));
    };
    // The step, when shown, goes before the unit, so that one unit closes the whole text, as in "5
    // to 10 step 1 (ns)" for a caption with "(ns)" in it.
    std::string range = e.start + " to " + e.stop;
    if (e.stepShown)
        range += " step " + e.step;
    r.push_back(R::line(1, "Range", range + " " + TextInParentheses(e.rangeCaption), true));
    r.push_back(R::line(1, "Channel range", e.chanStart + " to " + e.chanStop, true));

    r.push_back(R::head(1, "Monochromator Parameters", true));
    pair("Wavelength", e.monoWave + " nm", "Detector port", e.monoPort);
    if (e.monoBandwidth.find('-') == std::string::npos)
        r.push_back(R::line(1, "Bandwidth", e.monoBandwidth + " nm", true));

    r.push_back(R::head(1, "Pump Parameters", true));
    pair("Laser type", e.laserType, "Laser wavelength", e.laserWave);
    heads("Laser Flashlamp Parameters", "Laser Q-switch Parameters");
    pair("Frequency", pumpValue(e, 0, Freq), "Frequency", pumpValue(e, 1, Freq));
    pair("Pulse width", pumpValue(e, 0, Width), "Pulse width", pumpValue(e, 1, Width));
    pair("Polarity", pumpValue(e, 0, Polarity), "Polarity", pumpValue(e, 1, Polarity));
    pair("Delay", pumpValue(e, 0, Delay), "Delay", pumpValue(e, 1, Delay));
    // The flashlamp mode stands alone on its row because the Q-switch beside it has none to pair
    // with.
    r.push_back(R::line(1, "Mode", pumpValue(e, 0, Mode), true));
    r.push_back(R::head(1, "Laser Shutter Parameters", true));
    pair("Frequency", pumpValue(e, 2, Freq), "Pulse width", pumpValue(e, 2, Width));
    r.push_back(R::line(1, "Mode", pumpValue(e, 2, Mode), true));

    heads("Probe Lamp Parameters", "Probe Shutter Parameters");
    pair("Mode", probeValue(e, 0, Mode), "Mode", probeValue(e, 1, Mode));
    pair("Frequency", probeValue(e, 0, Freq), "Frequency", probeValue(e, 1, Freq));
    pair("Pulse width", probeValue(e, 0, Width), "Pulse width", probeValue(e, 1, Width));
    r.push_back(R::line(1, "Current", probeValue(e, 0, Current), true));

    if (e.hasScope) {
        // The page break belongs to the block, so a scan without an oscilloscope gets no empty
        // page; the camera block does likewise.
        r.push_back(R::newPage());
        heads("Oscilloscope Data Channel", "Oscilloscope Trigger Channel");
        pair("Channel", e.dataChannel, "Channel", e.trigChannel);
        pair("Scale", e.dataScale, "Level", e.trigLevel);
        pair("Impedance", e.dataImpedance, "Impedance", e.trigImpedance);
        r.push_back(R::line(1, "Offset", e.dataOffset, true));
        r.push_back(R::line(1, "Position", e.dataPosition, true));
        r.push_back(R::head(1, "Oscilloscope Timebase", true));
        r.push_back(R::line(1, "Scale", e.timeScale, true));
        pair("Offset", e.timeOffset, "Use delay", e.timeUseDelay);
    }
    if (e.hasCamera) {
        r.push_back(R::newPage());
        heads("Camera Settings", "Camera Dimensions");
        // Settings fill the left column and dimensions the right. The six dimensions pair with the
        // first six settings, and the readout time and calibration follow on rows of their own.
        pair("Transfer mode", item(kLpTransfers, e.transfer), "Horizontal size", e.horSize);
        pair("Gain", e.gain, "Horizontal start", e.horStart);
        pair("Gate width", e.gateWidth, "Horizontal stop", e.horStop);
        pair("Delay (coarse)", e.delayCoarse, "Vertical size", e.vertSize);
        pair("Delay (fine)", e.delayFine, "Vertical start", e.vertStart);
        pair("Exposure time", e.exposure, "Vertical stop", e.vertStop);
        r.push_back(R::line(1, "Readout time", e.readout + " " + kReadoutUnit, true));
        r.push_back(R::line(1, "Calibration", e.calibration, true));
    }
    return r;
}

} // namespace vexa
