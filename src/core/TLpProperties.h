#pragma once
// The settings of a laser-flash photolysis instrument that its spectra and
// kinetic traces carry: acquisition, pump laser, probe lamp, camera and
// oscilloscope. Plain objects; new ones hold 0 and empty texts (the scope's
// use-delay flag 1).
//
// Records (little-endian, texts NUL-terminated Latin-1), RecordSize() being
// the bytes written:
//   TLpAcqProp (17 + detector): computer averages int32, detector NUL,
//     instrument averages int32, acquisition mode int32, acquisition type
//     int32. The statistics field is not stored.
//   TLpPumpProp (50 + both texts): flashlamp frequency float32, delay,
//     polarity, mode, width int32; laser type NUL, laser wavelength NUL;
//     Q-switch delay int32, frequency float32, polarity, width int32;
//     shutter frequency float32, mode, width int32.
//   TLpProbeProp (28): lamp current int32, probe frequency float32, probe
//     mode int32, shutter frequency float32, shutter mode int32, shutter
//     width int32, probe pulse width int32 (the pulse width is last in the
//     file although it follows the mode in memory).
//   TLpCameraProp (38 + six texts): horizontal size, used start, used stop,
//     vertical size, used start, used stop int32; calibration, coarse delay,
//     fine delay, exposure NUL; gain int32; gate width, readout time NUL;
//     data transfer int32. The gate delay is derived after reading.
//   TLpScopeProp (11 + ten texts): channel, impedance, offset, position,
//     scaling NUL; use-delay byte; timebase offset, timebase scaling NUL;
//     trigger channel, trigger impedance, trigger level NUL.
//
// Input/output errors of the file layer reach the caller unchanged.

#include "core/NativeFile.h"

#include <cstdint>
#include <string>

// Microseconds per unit: "s" 1e6, "ms" 1000, "\xB5s" 1, "ns" 0.001, "ps"
// 1e-6; any other text -1.
double TimeUnitToUs(const std::string& unit);

class TLpAcqProp {
public:
    void CopyTo(TLpAcqProp& dest) const { dest = *this; }
    void ReadFromFile(vexa::NativeReader& file);
    void WriteToFile(vexa::NativeWriter& file) const;
    int32_t RecordSize() const;

    int32_t ComputerAverages = 0;
    std::string Detector;
    int32_t InstrumentAverages = 0; // total = instrument x computer
    int32_t AcqMode = 0;            // 0 absorption, 1 emission
    int32_t Statistics = 0;         // the owning scan's statistics byte; not stored
    int32_t AcqType = 0;            // 0 normal, 1 probe background, 2 fluorescence background
};

class TLpPumpProp {
public:
    void CopyTo(TLpPumpProp& dest) const { dest = *this; }
    void ReadFromFile(vexa::NativeReader& file);
    void WriteToFile(vexa::NativeWriter& file) const;
    int32_t RecordSize() const;

    float FlashFrequencyHz = 0;
    int32_t FlashDelayUs = 0;
    int32_t FlashPolarity = 0; // 0 negative, 1 positive
    int32_t FlashMode = 0;     // 0 off, 1 timed, 2 manual
    int32_t FlashWidthUs = 0;
    std::string LaserType;
    std::string LaserWavelength; // with its unit
    int32_t QSwitchDelayUs = 0;
    float QSwitchFrequencyHz = 0;
    int32_t QSwitchPolarity = 0; // 0 negative, 1 positive
    int32_t QSwitchWidthUs = 0;
    float ShutterFrequencyHz = 0;
    int32_t ShutterMode = 0; // 0 timed, 1 open, 2 closed
    int32_t ShutterWidthUs = 0;
};

class TLpProbeProp {
public:
    void CopyTo(TLpProbeProp& dest) const { dest = *this; }
    void ReadFromFile(vexa::NativeReader& file);
    void WriteToFile(vexa::NativeWriter& file) const;
    int32_t RecordSize() const { return 28; }

    int32_t LampCurrentA = 0;
    float ProbeFrequencyHz = 0;
    int32_t ProbeMode = 0; // 0 pulsed, 1 continuous
    int32_t ProbePulseWidthUs = 0;
    float ShutterFrequencyHz = 0;
    int32_t ShutterMode = 0; // 0 timed, 1 open, 2 closed
    int32_t ShutterWidthUs = 0;
};

class TLpCameraProp {
public:
    void CopyTo(TLpCameraProp& dest) const { dest = *this; }
    // Reads the record, then GateDelayUs := GetGateDelay, or -1 when a delay
    // text holds no number (a file is not refused for its delay text).
    void ReadFromFile(vexa::NativeReader& file);
    void WriteToFile(vexa::NativeWriter& file) const;
    int32_t RecordSize() const;
    // The gate delay in µs from the coarse and fine delay texts, each "number
    // unit" split at its first blank: coarse + fine when both are 0 or more,
    // else -1. Without a blank, or with an unknown unit, a delay counts as
    // -1; the fine delay is read only when the coarse one is above 0. A
    // number part that is not a number raises EConvertError.
    double GetGateDelay() const;

    int32_t HorizontalSize = 0;
    int32_t HorizontalStart = 0;
    int32_t HorizontalStop = 0;
    int32_t VerticalSize = 0;
    int32_t VerticalStart = 0;
    int32_t VerticalStop = 0;
    std::string Calibration;
    std::string CoarseDelay; // "174.700 \xB5s"
    std::string FineDelay;
    std::string Exposure;
    int32_t Gain = 0;
    std::string GateWidth;
    std::string ReadoutTime; // µs per pixel
    int32_t DataTransfer = 0; // 0 image, 1 full vertical binning
    double GateDelayUs = 0;   // memory only
};

class TLpScopeProp {
public:
    void CopyTo(TLpScopeProp& dest) const { dest = *this; }
    void ReadFromFile(vexa::NativeReader& file);
    void WriteToFile(vexa::NativeWriter& file) const;
    int32_t RecordSize() const;

    std::string Channel;
    std::string Impedance;
    std::string Offset;
    std::string Position;
    std::string Scaling;
    uint8_t UseDelay = 1;
    std::string TimebaseOffset;
    std::string TimebaseScaling;
    std::string TriggerChannel;
    std::string TriggerImpedance;
    std::string TriggerLevel;
};
