/*
 * Moves lamp settings between the in-memory block, its packed file bytes and the instrument's
 * lamps, and turns the card's setup record into a kind and two texts. LampBlockPart and
 * SetLampBlockPart walk the same fields in the same order, so a change to one must be made in the
 * other and in the part sizes. put and take copy raw memory, so the bytes have the host's byte
 * order and agree with the little-endian file on a little-endian host.
 */
#include "core/LampSettings.h"

#include "core/NumberFormat.h"
#include "core/ScanRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Four floats (16), the length byte (1), the gas (5) and the iris float (4) make 26.
constexpr int kNanosecondPartSize = 26;
constexpr int kMicrosecondPartSize = 8;

std::string fixedText(const char* field, size_t size)
{
    // strnlen stops at the field's end, so a text that fills the field without a NUL is taken
    // whole.
    return std::string(field, strnlen(field, size));
}

template <class T>
void put(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T take(const char*& bytes)
{
    // Copied with memcpy because a packed value may be unaligned: the iris float starts at byte 22
    // of its part.
    T value;
    std::memcpy(&value, bytes, sizeof value);
    bytes += sizeof value;
    return value;
}

} // namespace

namespace vexa {

std::string LampGas(const TLampSettingsBlock& block)
{
    const size_t n = std::min<size_t>(block.GasLength, block.Gas.size());
    return std::string(block.Gas.data(), n);
}

void SetLampGas(TLampSettingsBlock& block, const std::string& gas)
{
    const size_t n = std::min(gas.size(), block.Gas.size());
    // Clearing first removes the tail of a longer earlier gas: "N2" after "Argon" leaves N, 2 and
    // three zeros, and all five characters go to the file.
    block.Gas.fill(0);
    std::memcpy(block.Gas.data(), gas.data(), n);
    block.GasLength = static_cast<uint8_t>(n);
}

std::string LampBlockPart(const TLampSettingsBlock& block, int kind)
{
    std::string bytes;
    if (kind == LampNanosecond) {
        put(bytes, block.EHT);
        put(bytes, block.Frequency);
        put(bytes, block.FrequencyReadBack);
        put(bytes, block.Gap);
        put(bytes, block.GasLength);
        // The whole field is written whatever GasLength says, which keeps the iris at its fixed
        // offset.
        bytes.append(block.Gas.data(), block.Gas.size());
        put(bytes, block.Iris);
    } else if (kind == LampMicrosecond) {
        put(bytes, block.UsFrequency);
        put(bytes, block.UsSpare);
    }
    return bytes;
}

void SetLampBlockPart(TLampSettingsBlock& block, int kind, const char* bytes)
{
    if (kind == LampNanosecond) {
        block.EHT = take<float>(bytes);
        block.Frequency = take<float>(bytes);
        block.FrequencyReadBack = take<float>(bytes);
        block.Gap = take<float>(bytes);
        block.GasLength = std::min<uint8_t>(take<uint8_t>(bytes), static_cast<uint8_t>(block.Gas.size()));
        std::memcpy(block.Gas.data(), bytes, block.Gas.size());
        // memcpy leaves the pointer where it was, unlike take, so it is moved past the gas by
        // hand.
        bytes += block.Gas.size();
        block.Iris = take<float>(bytes);
    } else if (kind == LampMicrosecond) {
        block.UsFrequency = take<int32_t>(bytes);
        block.UsSpare = take<int32_t>(bytes);
    }
}

} // namespace vexa

int LampBlockSize(int kind)
{
    switch (kind) {
    case vexa::LampNanosecond:
        return kNanosecondPartSize;
    case vexa::LampMicrosecond:
        return kMicrosecondPartSize;
    default:
        return 0;
    }
}

void CopyLampBlock(const TLampSettingsBlock& source, TLampSettingsBlock& target, int kind)
{
    if (kind == vexa::LampNanosecond || kind == vexa::LampMicrosecond)
        vexa::SetLampBlockPart(target, kind, vexa::LampBlockPart(source, kind).data());
}

void FillLampSettingsBlock(TLampSettingsBlock& block, int kind, float irisSetting)
{
    if (kind == vexa::LampNanosecond) {
        const vexa::NanosecondLampReading lamp = vexa::runInstrument().NanosecondLamp();
        block.EHT = lamp.ehtKv;
        block.Frequency = lamp.frequencyKhz;
        block.FrequencyReadBack = lamp.frequencyReadBackKhz;
        block.Gap = lamp.gap;
        vexa::SetLampGas(block, lamp.gas);
        block.Iris = irisSetting;
    } else if (kind == vexa::LampMicrosecond) {
        const vexa::MicrosecondLampReading lamp = vexa::runInstrument().MicrosecondLamp();
        // A frequency word outside 32 bits raises EInvalidOp instead of
        // wrapping.
        const long double f = lamp.frequency;
        // With the fine setting 12.34 becomes 123.4, then 123, then 1230000; without it, 12.
        block.UsFrequency = lamp.fineFrequency ? vexa::roundToInt(std::nearbyint(f * 10) * 10000)
                                               : vexa::roundToInt(f);
        block.UsSpare = 0;
    }
}

void UnpackCardSettingsRecord(const TLifetimeSetupParams& record, uint8_t& kind,
                              TTcspcProperties& texts)
{
    // Reserved carries the kind value; anything but 0 or 1, negative values included, ends as kind
    // 2.
    SetTcspcProperties(texts, kind, static_cast<int32_t>(record.Reserved),
                       fixedText(record.TACSetting, sizeof record.TACSetting),
                       fixedText(record.DelayText, sizeof record.DelayText));
}

void SetTcspcProperties(TTcspcProperties& texts, uint8_t& kind, int32_t kindValue,
                        const std::string& rangeText, const std::string& delayText)
{
    kind = kindValue == 0 ? 0 : kindValue == 1 ? 1 : 2;
    texts.RangeText = rangeText;
    texts.DelayText = delayText;
}
