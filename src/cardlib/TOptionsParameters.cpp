/*
 * Moves the card options between memory, the registry and the card's FRAM, and sends the switches
 * and levels to the card. Load reads both stores, or goes through ImportOld and Save when the
 * options key did not exist, so that the next Load finds it. FRAM values count only when their
 * marker is set; otherwise zeros or default delays stand in. Save writes both stores and sets the
 * markers last.
 */
#include "cardlib/TOptionsParameters.h"

#include "cardlib/LibraryStateCode.h"
#include "cardlib/TFRAM.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/TRegIniQAZ.h"

#include <algorithm>
#include <bit>

namespace {

const std::string OptionsKey = cardlib::RootKey + "\\OptionsParams";
const std::string OldOptionsKey = cardlib::OldRootKey + "\\OptionsParams";
const std::string OldTimeRange0Key = cardlib::OldRootKey + "\\TimeRanges\\TimeRange0";

constexpr uint16_t TwelveBits = 0xFFF;

// A FRAM float; an invalid one latches the library's state code 2 first.
float readFloat(TFRAM& fram, uint16_t address)
{
    try {
        return fram.ReadFloat(address);
    } catch (const EFRAMError&) {
        cardlib::latchInvalidOptions();
        throw;
    }
}

// Fills three fields only; thresholdOffset belongs to the card and comes from readFram.
void readCFD(TRegIniQAZ& reg, const char* section, TCFDRecord& cfd)
{
    cfd.threshold = static_cast<float>(reg.ReadFloat(section, "Threshold", -12));
    cfd.zeroCross = static_cast<float>(reg.ReadFloat(section, "ZeroC", 0));
    cfd.dividerIndex = reg.ReadInteger(section, "DividerIndex", 0);
}

void writeCFD(TRegIniQAZ& reg, const char* section, const TCFDRecord& cfd)
{
    reg.WriteFloat(section, "Threshold", cfd.threshold);
    reg.WriteFloat(section, "ZeroC", cfd.zeroCross);
    reg.WriteInteger(section, "DividerIndex", cfd.dividerIndex);
}

} // namespace

// Holds the values that Load and ImportOld read alike; those whose source or default differs
// between the two are read by the callers.
void TOptionsParameters::readRegistry(TRegIniQAZ& reg)
{
    readCFD(reg, "StartCFD", StartCFD);
    readCFD(reg, "StopCFD", StopCFD);
    StartUnitIndex = reg.ReadInteger("", "StartUnitIndex", 0);
    StopUnitIndex = reg.ReadInteger("", "StopUnitIndex", 0);
    FreqDivScaler = reg.ReadInteger("", "FreqDivScaler", 4);
    ReverseAcq = reg.ReadBool("", "ReverseData", false) ? 1 : 0;
    UseADCA = reg.ReadBool("", "UseADC1", true);
    UseADCB = reg.ReadBool("", "UseADC2", true);
}

// The two markers are independent: a card may have valid threshold offsets and still get default
// delays, or the reverse. Without a marker its values are not read, so unprogrammed contents
// cannot raise an error.
void TOptionsParameters::readFram(TFRAM& fram)
{
    if (fram.IsProgrammed(fram::MarkerThresholds)) {
        StartCFD.thresholdOffset = readFloat(fram, fram::StartThresholdOffset);
        StopCFD.thresholdOffset = readFloat(fram, fram::StopThresholdOffset);
    } else {
        StartCFD.thresholdOffset = 0;
        StopCFD.thresholdOffset = 0;
    }
    const bool programmed = fram.IsProgrammed(fram::MarkerDelays);
    // The adjusts are written with the delays; a card without them has
    // none, and a value wider than its 12-bit offset field is limited.
    TACOffsetAdjust1 = programmed ? std::min(fram.ReadWord(fram::OffsetAdjust1), TwelveBits) : 0;
    TACOffsetAdjust2 = programmed ? std::min(fram.ReadWord(fram::OffsetAdjust2), TwelveBits) : 0;
    for (int i = 0; i < cardlib::DelayCount; ++i) {
        float delay = cardlib::DefaultDelaysNs[i];
        if (programmed) {
            // Each delay takes four bytes, so the one with index 3 lies 12 bytes after the first.
            delay = readFloat(fram, uint16_t(fram::Delays + 4 * i));
            // The negated comparison also rejects a value that is not a number. 100000 itself is
            // still accepted; -1 or 100001 falls back to the default of that position alone.
            if (delay > 100000 || !(delay >= 0))
                delay = cardlib::DefaultDelaysNs[i];
        }
        Delays[i] = delay;
    }
}

void TOptionsParameters::Load(TFRAM& fram)
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, OptionsKey);
    // Saving straight after the import also writes the FRAM and sets its markers, so defaults used
    // for an unprogrammed card become its stored values.
    if (!reg.KeyExisted()) {
        ImportOld(fram);
        Save(fram);
        return;
    }
    CurrentTabIndex = reg.ReadInteger("", "CurrentTabIndex", 1);
    readRegistry(reg);
    Dither = reg.ReadBool("", "Dither", true);
    TACQStopDelay = reg.ReadInteger("", "TACQStopDelay", 2);
    TACResetLength = reg.ReadInteger("", "TACResetLength", 10);
    readFram(fram);
}

void TOptionsParameters::ImportOld(TFRAM& fram)
{
    TRegIniQAZ reg(OldOptionsKey);
    readRegistry(reg);
    Dither = true;
    CurrentTabIndex = 0;
    readFram(fram);
    // The old TAC timing is taken from time range 0 if that key exists, else from the old options.
    // The check comes first because missing values would read as the defaults 2 and 10 and hide
    // those in the options key.
    if (vexa::Registry::instance().keyExists(vexa::Hive::CurrentUser, OldTimeRange0Key)) {
        TRegIniQAZ range(OldTimeRange0Key);
        TACQStopDelay = range.ReadInteger("", "TACQStopDelay", 2);
        TACResetLength = range.ReadInteger("", "TACResetLength", 10);
    } else {
        TACQStopDelay = reg.ReadInteger("", "TACQStopDelay", 2);
        TACResetLength = reg.ReadInteger("", "TACResetLength", 10);
    }
}

void TOptionsParameters::Save(TFRAM& fram)
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, OptionsKey);
    reg.WriteInteger("", "CurrentTabIndex", CurrentTabIndex);
    writeCFD(reg, "StartCFD", StartCFD);
    writeCFD(reg, "StopCFD", StopCFD);
    reg.WriteInteger("", "StartUnitIndex", StartUnitIndex);
    reg.WriteInteger("", "StopUnitIndex", StopUnitIndex);
    reg.WriteBool("", "ReverseData", ReverseAcq != 0);
    reg.WriteBool("", "UseADC1", UseADCA);
    reg.WriteBool("", "UseADC2", UseADCB);
    reg.WriteBool("", "Dither", Dither);
    reg.WriteInteger("", "TACQStopDelay", TACQStopDelay);
    reg.WriteInteger("", "TACResetLength", TACResetLength);

    fram.WriteWord(fram::OffsetAdjust1, TACOffsetAdjust1);
    fram.WriteWord(fram::OffsetAdjust2, TACOffsetAdjust2);
    // The float's bits are stored unchanged, so 1.0 goes out as 0x3F800000, and ReadFloat can take
    // them back from the same address.
    for (int i = 0; i < cardlib::DelayCount; ++i)
        fram.WriteLong(uint16_t(fram::Delays + 4 * i), std::bit_cast<uint32_t>(Delays[i]));
    fram.WriteLong(fram::StartThresholdOffset, std::bit_cast<uint32_t>(StartCFD.thresholdOffset));
    fram.WriteLong(fram::StopThresholdOffset, std::bit_cast<uint32_t>(StopCFD.thresholdOffset));
    // The markers follow the values they vouch for: if a write throws on a card not yet
    // programmed, it stays unmarked and the next load uses defaults.
    fram.SetProgrammed(fram::MarkerThresholds, true);
    fram.SetProgrammed(fram::MarkerDelays, true);
}

// Changes nothing here and stores nothing. Threshold offsets travel inside the CFD records; delays
// and TAC offset adjusts are not sent by this method.
void TOptionsParameters::ApplyToCard(TTCSPCCard& card) const
{
    card.SetCFD(StartCFD, StopCFD);
    card.SetRateUnits(StartUnitIndex, StopUnitIndex);
    card.SetReverse(ReverseAcq);
    card.SetTestData(TestDataMode ? 1 : 0);
    card.SetTimeAveraging(TimeAveraging);
    card.SetADCs(UseADCA, UseADCB);
    card.SetDither(Dither);
    card.SetTACTiming(TACQStopDelay, TACResetLength);
}

// Entry n is the total of the first n delays: lengths 5, 10 and 20 give 0, 5, 15, 35. The result
// has one entry more than there are delays, which keeps i + 1 in range.
std::array<float, cardlib::MaxDelayIndex + 1> TOptionsParameters::DelaySums() const
{
    std::array<float, cardlib::MaxDelayIndex + 1> sums{};
    for (int i = 0; i < cardlib::DelayCount; ++i)
        sums[i + 1] = sums[i] + Delays[i];
    return sums;
}
