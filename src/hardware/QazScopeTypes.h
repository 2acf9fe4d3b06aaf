#pragma once
// The oscilloscope component's enumerations and its model vocabulary.

#include <array>
#include <string>

namespace vexa {

enum class TCompressRatio { cr1, cr2, cr3, cr4, cr5, cr10, cr20 };
enum class TChannel { ch1, ch2, ch3, ch4, chExt, chExt10 };
enum class TDataFormat { dfTekBinary };
enum class TAcqMode { amSam, amPeak, amAve, amEnv };
enum class TScopeModel { smTDS3012, smTDS3052 };
enum class TAcqStop { asRunSt, asSeq };
enum class TTrigSlope { slRise, slFall };

// What the component says to one model: the command headers and words it
// uses, and the model's figures.
struct ScopeVocabulary {
    std::string ImpedanceSuffix = ":IMPEDANCE";
    std::string PositionSuffix = ":POSITION";
    std::string InvertSuffix = ":INVERT";
    std::string ScaleSuffix = ":SCALE";
    std::string OffsetSuffix = ":OFFSET";
    std::string ChannelSelect = "SELECT:";
    std::string DataSource = "DATA:SOURCE";
    std::string DelayState = "HORIZONTAL:DELAY:STATE";
    std::string DelayTime = "HORIZONTAL:DELAY:TIME";
    std::string RecordLength = "HORIZONTAL:RECORDLENGTH";
    std::string Lock = "LOCK";
    std::string Averages = "ACQUIRE:NUMAVG";
    std::string AcqMode = "ACQUIRE:MODE";
    std::string AcqState = "ACQUIRE:STATE";
    std::string StopAfter = "ACQUIRE:STOPAFTER";
    std::string TriggerLevel = "TRIGGER:A:LEVEL";
    std::string TriggerPosition = "HORIZONTAL:TRIGGER:POSITION";
    std::string TriggerSlope = "TRIGGER:A:EDGE:SLOPE";
    std::string TriggerSource = "TRIGGER:A:EDGE:SOURCE";
    std::array<std::string, 6> ChannelNames{"CH1", "CH2", "CH3", "CH4", "EXT", "EXT10"};
    std::array<std::string, 4> AcqModes{"SAMPLE", "PEAKDETECT", "AVERAGE", "ENVELOPE"};
    std::array<std::string, 2> Slopes{"RISE", "FALL"};
    std::array<std::string, 2> StopMethods{"RUNSTOP", "SEQUENCE"};
    std::array<std::string, 2> Impedances{"FIFTY", "MEG"};
    std::string Off = "0";
    std::string On = "1";
    int Channels = 2;
    int VerticalDivisions = 8;
    double ExternalTriggerRangeV = 0.8;
    int MaxAveragingExponent = 9;
    double TimeListStartS = 4e-9; // the smallest time per division
};

// The TDS3012's vocabulary; the TDS3052's differs in its 1 ns/div start.
ScopeVocabulary SetupTDS3012();
ScopeVocabulary SetupTDS3052();

} // namespace vexa
