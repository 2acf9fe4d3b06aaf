#pragma once
// A named time range: TAC setting, TAC DAC, offsets, delay selection and
// time calibration. Registry key TimeRanges\TimeRange<index> below the card
// library's root; its TAC DAC belongs to the card and lives in FRAM word
// 100 + 6 x index (valid with marker 2047). Indices 0..13 are the factory
// ranges, one per TAC setting; ranges added later take higher indices.

#include "cardlib/CardRecords.h"

#include <cstdint>
#include <string>

class TFRAM;
class TTCSPCCard;

// The options form moves a range to and from its time-range controls
// (TFormLifetimeOptions::ReadFromForm and ShowInForm).
class TTimeRangeObject {
public:
    // A range with the defaults of its index: the factory range of that
    // TAC setting (index 0..13), else of TAC setting 0.
    explicit TTimeRangeObject(int32_t index);

    // Registry key of a range, below HKEY_LOCAL_MACHINE.
    static std::string KeyPath(int32_t index);
    // FRAM address of a range's TAC DAC; ranges whose word would reach the
    // threshold offsets have no slot (0).
    static uint16_t TacDacAddress(int32_t index);
    static constexpr int32_t FirstAddedIndex = 14;

    // Reads the range (key created when missing). Missing values take the
    // defaults of the TAC setting the range uses; a TAC setting outside
    // 0..13 takes that of the defaults and a delay index outside 0..11
    // becomes 1.
    void Load();
    void Save();
    // Delay index from the previous version's range, when its key exists.
    void ImportDelayIndex();
    // TAC DAC from FRAM when marker 2047 is set (limited to 12 bits); else
    // 2048 with no variable offset, written to FRAM.
    void LoadTACDAC(TFRAM& fram);
    void SaveTACDAC(TFRAM& fram);
    void DeleteKey();
    void Apply(TTCSPCCard& card, uint16_t offsetAdjust1, uint16_t offsetAdjust2) const;

    // Sets the calibration (ns per channel at 1024 channels) and the time per
    // offset step that follows from it.
    void SetCalibration(double nsPerChannel);

    int32_t Index;
    float TimePerOffsetStep = 0; // ns
    TTimeRangeRecord Record;
};
