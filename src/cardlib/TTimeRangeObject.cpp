/*
 * Keeps one time range's settings in Record and moves them between the registry, the card's FRAM
 * and the card's registers. The constructor fills Record with factory values, Load replaces them
 * from the registry, and LoadTACDAC adds the DAC value, which is kept in FRAM and not in the
 * registry. LoadTACDAC belongs after Load, because it may zero the tacOffsetVar that Load has just
 * read. Apply hands the finished Record to the card.
 */
#include "cardlib/TTimeRangeObject.h"

#include "cardlib/CardSettingsKeys.h"
#include "cardlib/TFRAM.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/TRegIniQAZ.h"

#include <algorithm>

namespace {

const std::string TimeRangesKey = cardlib::RootKey + "\\TimeRanges";
const std::string OldTimeRangesKey = cardlib::OldRootKey + "\\TimeRanges";

int32_t validDelayIndex(int32_t index)
{
    // An index outside the range becomes 1, not the nearest limit: -3 gives 1.
    return index < 0 || index > cardlib::MaxDelayIndex ? 1 : index;
}

} // namespace

TTimeRangeObject::TTimeRangeObject(int32_t index) : Index(index)
{
    Record = cardlib::factoryTimeRange(index < FirstAddedIndex ? index : 0);
    SetCalibration(Record.tacCalibration);
}

std::string TTimeRangeObject::KeyPath(int32_t index)
{
    return TimeRangesKey + "\\TimeRange" + std::to_string(index);
}

uint16_t TTimeRangeObject::TacDacAddress(int32_t index)
{
    // Slots are 6 bytes apart, so index 2 lies 12 bytes after the first. The 64-bit sum keeps a
    // large index from wrapping round to a valid address.
    const int64_t address = int64_t(fram::TacDacs) + 6 * int64_t(index);
    // The two-byte word must end before the start threshold offsets begin; 0 tells callers that
    // the index has no slot.
    return index >= 0 && address + 2 <= fram::StartThresholdOffset ? uint16_t(address) : 0;
}

void TTimeRangeObject::SetCalibration(double nsPerChannel)
{
    Record.tacCalibration = nsPerChannel;
    // Derived from the calibration, so changes go through here to keep both in step: 0.01 ns per
    // channel gives about 0.01526.
    TimePerOffsetStep = static_cast<float>(nsPerChannel * 0.00149 * 1024);
}

void TTimeRangeObject::Load()
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, KeyPath(Index));
    const TTimeRangeRecord own = cardlib::factoryTimeRange(Index < FirstAddedIndex ? Index : 0);
    // Read first because an added range takes its other defaults from this index.
    int32_t tac = reg.ReadInteger("", "TACIndex", own.tacIndex);
    if (tac < 0 || tac >= cardlib::TacSettingCount)
        tac = own.tacIndex;
    // A range added later has no factory entry of its own: its missing
    // values follow the TAC setting it uses.
    const TTimeRangeRecord def = Index < FirstAddedIndex ? own : cardlib::factoryTimeRange(tac);
    Record.tacIndex = tac;
    Record.name = reg.ReadString("", "Name", def.name);
    Record.delayIndex = validDelayIndex(reg.ReadInteger("", "DelayIndex", def.delayIndex));
    Record.tacOffsetFixed = reg.ReadInteger("", "TACOffsetFixed", def.tacOffsetFixed);
    Record.tacOffsetVar = reg.ReadInteger("", "TACOffsetVar", def.tacOffsetVar);
    // A damaged calibration would give every channel no time (or drop this
    // range and the ones after it from the list): the factory's takes its
    // place.
    SetCalibration(vexa::ReadCheckedFloat(reg, "", "TACCalib", def.tacCalibration, "Darvo Warning",
                                          [](double nsPerChannel) { return nsPerChannel > 0; }));
}

void TTimeRangeObject::Save()
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, KeyPath(Index));
    reg.WriteString("", "Name", Record.name);
    reg.WriteInteger("", "TACIndex", Record.tacIndex);
    reg.WriteInteger("", "DelayIndex", Record.delayIndex);
    reg.WriteInteger("", "TACOffsetVar", Record.tacOffsetVar);
    reg.WriteInteger("", "TACOffsetFixed", Record.tacOffsetFixed);
    reg.WriteFloat("", "TACCalib", Record.tacCalibration);
}

void TTimeRangeObject::ImportDelayIndex()
{
    const std::string key = OldTimeRangesKey + "\\TimeRange" + std::to_string(Index);
    if (!vexa::Registry::instance().keyExists(vexa::Hive::CurrentUser, key))
        return;
    TRegIniQAZ reg(key);
    Record.delayIndex = validDelayIndex(reg.ReadInteger("", "DelayIndex", 1));
}

void TTimeRangeObject::LoadTACDAC(TFRAM& fram)
{
    const uint16_t address = TacDacAddress(Index);
    if (address != 0 && fram.IsProgrammed(fram::MarkerTacDacs)) {
        // The card's DAC field has 12 bits, so a larger stored word is limited to 4095.
        Record.tacDAC = std::min<int32_t>(fram.ReadWord(address), 4095);
    } else {
        Record.tacDAC = 2048;
        Record.tacOffsetVar = 0;
        // Writes the mid-scale value back to FRAM; without a slot, this does nothing.
        SaveTACDAC(fram);
    }
}

void TTimeRangeObject::SaveTACDAC(TFRAM& fram)
{
    const uint16_t address = TacDacAddress(Index);
    if (address != 0)
        fram.WriteWord(address, static_cast<uint16_t>(std::clamp(Record.tacDAC, 0, 4095)));
}

void TTimeRangeObject::DeleteKey()
{
    TRegIniQAZ reg(vexa::Hive::LocalMachine, TimeRangesKey);
    reg.EraseSection("TimeRange" + std::to_string(Index));
}

void TTimeRangeObject::Apply(TTCSPCCard& card, uint16_t offsetAdjust1, uint16_t offsetAdjust2) const
{
    card.ApplyTimeRange(Record, offsetAdjust1, offsetAdjust2);
}
