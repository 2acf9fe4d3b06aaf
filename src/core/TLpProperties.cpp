/*
 * Reads, writes and measures the settings records field by field in file order. A record carries
 * no tags or length of its own, so a reader, its writer and its size must change together; one
 * field skipped or swapped shifts everything read after it. The scan classes call these methods in
 * a fixed sequence and add the sizes into their header size. The camera reader also turns its two
 * delay texts into a number through delayUs and TimeUnitToUs.
 */
#include "core/TLpProperties.h"

#include "core/CoreExceptions.h"
#include "core/NumberFormat.h"

namespace {

// The extra byte is the terminating NUL, so "355 nm" takes 7 bytes and an empty text still takes
// 1.
int32_t textBytes(const std::string& text)
{
    return static_cast<int32_t>(text.size()) + 1;
}

// One delay text "number unit" in µs; -1 without a blank or with a unit
// that is not a time unit.
double delayUs(const std::string& text)
{
    // Only the first blank splits the text. A second blank becomes part of the unit, which then
    // matches nothing and gives -1.
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return -1;
    // The number is parsed before the unit is judged, so a malformed number raises even when the
    // unit is unknown too.
    const double value = static_cast<double>(vexa::ParseDecimal(text.substr(0, blank)));
    const double factor = TimeUnitToUs(text.substr(blank + 1));
    // The unit is tested instead of multiplying by -1, which would turn "-5 min" into a plausible
    // 5. A valid "2 ms" gives 2 * 1000 = 2000.
    return factor < 0 ? -1 : value * factor;
}

} // namespace

// The comparison is exact and case-sensitive: "MS", or "ms" with a trailing blank, gives -1.
double TimeUnitToUs(const std::string& unit)
{
    if (unit == "s")
        return 1e6;
    if (unit == "ms")
        return 1000;
    // The micro sign is the single Latin-1 byte B5, as in the file texts; its two-byte UTF-8 form
    // would not match.
    if (unit == "\xB5s")
        return 1;
    if (unit == "ns")
        return 0.001;
    if (unit == "ps")
        return 1e-6;
    return -1;
}

// --- TLpAcqProp ----------------------------------------------------------------

void TLpAcqProp::ReadFromFile(vexa::NativeReader& file)
{
    // Statistics is not touched here; the owning scan sets it after this call.
    ComputerAverages = file.readInt32();
    Detector = file.readNulString();
    InstrumentAverages = file.readInt32();
    AcqMode = file.readInt32();
    AcqType = file.readInt32();
}

void TLpAcqProp::WriteToFile(vexa::NativeWriter& file) const
{
    file.writeInt32(ComputerAverages);
    file.writeNulString(Detector);
    file.writeInt32(InstrumentAverages);
    file.writeInt32(AcqMode);
    file.writeInt32(AcqType);
}

int32_t TLpAcqProp::RecordSize() const
{
    // 16 is the four int32 fields; only the detector text varies.
    return 16 + textBytes(Detector);
}

// --- TLpPumpProp ---------------------------------------------------------------

void TLpPumpProp::ReadFromFile(vexa::NativeReader& file)
{
    FlashFrequencyHz = file.readFloat();
    FlashDelayUs = file.readInt32();
    FlashPolarity = file.readInt32();
    FlashMode = file.readInt32();
    FlashWidthUs = file.readInt32();
    LaserType = file.readNulString();
    LaserWavelength = file.readNulString();
    QSwitchDelayUs = file.readInt32();
    QSwitchFrequencyHz = file.readFloat();
    QSwitchPolarity = file.readInt32();
    QSwitchWidthUs = file.readInt32();
    ShutterFrequencyHz = file.readFloat();
    ShutterMode = file.readInt32();
    ShutterWidthUs = file.readInt32();
}

void TLpPumpProp::WriteToFile(vexa::NativeWriter& file) const
{
    file.writeFloat(FlashFrequencyHz);
    file.writeInt32(FlashDelayUs);
    file.writeInt32(FlashPolarity);
    file.writeInt32(FlashMode);
    file.writeInt32(FlashWidthUs);
    file.writeNulString(LaserType);
    file.writeNulString(LaserWavelength);
    file.writeInt32(QSwitchDelayUs);
    file.writeFloat(QSwitchFrequencyHz);
    file.writeInt32(QSwitchPolarity);
    file.writeInt32(QSwitchWidthUs);
    file.writeFloat(ShutterFrequencyHz);
    file.writeInt32(ShutterMode);
    file.writeInt32(ShutterWidthUs);
}

int32_t TLpPumpProp::RecordSize() const
{
    // 48 is the twelve four-byte fields, nine int32 and three float32. A new field has to be added
    // here as well, or the header size no longer matches the bytes written.
    return 48 + textBytes(LaserType) + textBytes(LaserWavelength);
}

// --- TLpProbeProp --------------------------------------------------------------

void TLpProbeProp::ReadFromFile(vexa::NativeReader& file)
{
    LampCurrentA = file.readInt32();
    ProbeFrequencyHz = file.readFloat();
    ProbeMode = file.readInt32();
    ShutterFrequencyHz = file.readFloat();
    ShutterMode = file.readInt32();
    ShutterWidthUs = file.readInt32();
    ProbePulseWidthUs = file.readInt32();
}

// Seven four-byte fields and no text make up the constant 28 that RecordSize returns in the
// header.
void TLpProbeProp::WriteToFile(vexa::NativeWriter& file) const
{
    file.writeInt32(LampCurrentA);
    file.writeFloat(ProbeFrequencyHz);
    file.writeInt32(ProbeMode);
    file.writeFloat(ShutterFrequencyHz);
    file.writeInt32(ShutterMode);
    file.writeInt32(ShutterWidthUs);
    file.writeInt32(ProbePulseWidthUs);
}

// --- TLpCameraProp -------------------------------------------------------------

void TLpCameraProp::ReadFromFile(vexa::NativeReader& file)
{
    HorizontalSize = file.readInt32();
    HorizontalStart = file.readInt32();
    HorizontalStop = file.readInt32();
    VerticalSize = file.readInt32();
    VerticalStart = file.readInt32();
    VerticalStop = file.readInt32();
    Calibration = file.readNulString();
    CoarseDelay = file.readNulString();
    FineDelay = file.readNulString();
    Exposure = file.readNulString();
    Gain = file.readInt32();
    GateWidth = file.readNulString();
    ReadoutTime = file.readNulString();
    DataTransfer = file.readInt32();
    // The delay is derived only after the last field is read, so a bad text leaves the file at the
    // end of the record and the next one is read from its right place. Errors from the reads above
    // lie outside the try and still reach the caller.
    try {
        GateDelayUs = GetGateDelay();
    } catch (const EConvertError&) {
        // The record itself is sound: its spectrum stays readable, only
        // without a delay.
        GateDelayUs = -1;
    }
}

// GateDelayUs is not written. The next reading derives it from the two delay texts again, so a
// change to the number alone is lost on saving.
void TLpCameraProp::WriteToFile(vexa::NativeWriter& file) const
{
    file.writeInt32(HorizontalSize);
    file.writeInt32(HorizontalStart);
    file.writeInt32(HorizontalStop);
    file.writeInt32(VerticalSize);
    file.writeInt32(VerticalStart);
    file.writeInt32(VerticalStop);
    file.writeNulString(Calibration);
    file.writeNulString(CoarseDelay);
    file.writeNulString(FineDelay);
    file.writeNulString(Exposure);
    file.writeInt32(Gain);
    file.writeNulString(GateWidth);
    file.writeNulString(ReadoutTime);
    file.writeInt32(DataTransfer);
}

int32_t TLpCameraProp::RecordSize() const
{
    // 32 is the eight int32 fields: six sizes and positions, gain and data transfer.
    return 32 + textBytes(Calibration) + textBytes(CoarseDelay) + textBytes(FineDelay) +
           textBytes(Exposure) + textBytes(GateWidth) + textBytes(ReadoutTime);
}

double TLpCameraProp::GetGateDelay() const
{
    const double coarse = delayUs(CoarseDelay);
    const double fine = coarse > 0 ? delayUs(FineDelay) : -1;
    // Both parts are already in µs: "174.700 \xB5s" and "500 ns" give 174.7 + 0.5 = 175.2.
    return coarse >= 0 && fine >= 0 ? coarse + fine : -1;
}

// --- TLpScopeProp --------------------------------------------------------------

void TLpScopeProp::ReadFromFile(vexa::NativeReader& file)
{
    Channel = file.readNulString();
    Impedance = file.readNulString();
    Offset = file.readNulString();
    Position = file.readNulString();
    Scaling = file.readNulString();
    // The flag is held as a byte and not reduced to 0 or 1, so another value survives reading and
    // saving.
    UseDelay = file.readByte();
    TimebaseOffset = file.readNulString();
    TimebaseScaling = file.readNulString();
    TriggerChannel = file.readNulString();
    TriggerImpedance = file.readNulString();
    TriggerLevel = file.readNulString();
}

void TLpScopeProp::WriteToFile(vexa::NativeWriter& file) const
{
    file.writeNulString(Channel);
    file.writeNulString(Impedance);
    file.writeNulString(Offset);
    file.writeNulString(Position);
    file.writeNulString(Scaling);
    file.writeByte(UseDelay);
    file.writeNulString(TimebaseOffset);
    file.writeNulString(TimebaseScaling);
    file.writeNulString(TriggerChannel);
    file.writeNulString(TriggerImpedance);
    file.writeNulString(TriggerLevel);
}

int32_t TLpScopeProp::RecordSize() const
{
    // The leading 1 is the use-delay byte; the ten texts add at least their NUL each.
    return 1 + textBytes(Channel) + textBytes(Impedance) + textBytes(Offset) + textBytes(Position) +
           textBytes(Scaling) + textBytes(TimebaseOffset) + textBytes(TimebaseScaling) +
           textBytes(TriggerChannel) + textBytes(TriggerImpedance) + textBytes(TriggerLevel);
}
