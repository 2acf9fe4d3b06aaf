#pragma once
// The card options: CFD levels and dividers, rate units, acquisition
// direction, ADCs, dither, TAC timing, test and averaging switches, the
// eleven delay-line lengths and the two TAC offset adjusts.
//
// The registry (OptionsParams below the card library's root) holds what
// belongs to the installation; the card's FRAM what belongs to the card:
// threshold offsets (valid with marker 2045), delays and offset adjusts
// (valid with marker 2046).

#include "cardlib/CardRecords.h"
#include "cardlib/CardSettingsKeys.h"

#include <array>
#include <cstdint>

class TFRAM;
class TTCSPCCard;

// The options form moves the fields to and from its controls
// (TFormLifetimeOptions::ReadFromForm and ShowInForm).
class TOptionsParameters {
public:

    // Reads the registry and the FRAM; imports the previous version's values
    // (and saves them) when this version's key does not exist. A FRAM float
    // that reads as infinity or not a number latches the library's state
    // code 2 and the EFRAMError goes on.
    void Load(TFRAM& fram);
    void ImportOld(TFRAM& fram);
    // Writes the registry values (not FreqDivScaler) and the FRAM values
    // with their markers 2045 and 2046.
    void Save(TFRAM& fram);
    // SetCFD, SetRateUnits, SetReverse, SetTestData, SetTimeAveraging,
    // SetADCs, SetDither, SetTACTiming, in this order.
    void ApplyToCard(TTCSPCCard& card) const;

    // Rate divider of a channel: 1 for unit index 0 or less, else the scaler.
    int32_t StartDivider() const { return StartUnitIndex <= 0 ? 1 : FreqDivScaler; }
    int32_t StopDivider() const { return StopUnitIndex <= 0 ? 1 : FreqDivScaler; }
    // "0" and the running sums of the delays, ns (12 entries).
    std::array<float, cardlib::MaxDelayIndex + 1> DelaySums() const;

    int32_t CurrentTabIndex = 1;
    TCFDRecord StartCFD, StopCFD;
    int32_t StartUnitIndex = 0, StopUnitIndex = 0; // 0 Hz, 1 kHz, 2 MHz
    int32_t FreqDivScaler = 4;
    uint8_t ReverseAcq = 0;
    bool UseADCA = true, UseADCB = true;
    // Not stored: a new options object runs the card with time averaging
    // off until the form's values are first read.
    bool TestDataMode = false, TimeAveraging = false;
    bool Dither = true;
    std::array<float, cardlib::DelayCount> Delays{};
    int32_t TACQStopDelay = 2, TACResetLength = 10;
    uint16_t TACOffsetAdjust1 = 0, TACOffsetAdjust2 = 0;

private:
    void readFram(TFRAM& fram);
    void readRegistry(class TRegIniQAZ& reg);
};
