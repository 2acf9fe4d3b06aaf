#pragma once
// TqazScope: a TDS3012 or TDS3052 digital oscilloscope over VISA. Each
// instrument property, when assigned, sends its command; the component
// keeps the per-channel set-up and the lists of time and voltage scales.
//
// Nothing raises: every operation reports through Status (0, or a negative
// code below) and LastResult (the last VISA transaction's result); a failed
// assignment leaves the stored value unchanged. Without a VISA session
// (the program opens none) every instrument operation gives NoConnection
// and sends nothing.

#include "hardware/QazScopeTypes.h"
#include "hardware/VisaAPI.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

enum ScopeStatus : int32_t {
    ScopeOk = 0,
    ScaleLookupFailed = -2010,
    TriggerSetupFailed = -2015,
    ChannelNotAvailable = -2022,
    NoConnection = -2028,
    ChannelQueryFailed = -2100,
    ChannelReplyNotUnderstood = -2120,
    RunStateQueryFailed = -2172,
    AcqModeFailed = -2210,
    ChannelDisplayFailed = -2215,
    DataSourceFailed = -2228,
    DelayStateFailed = -2235,
    DelayTimeFailed = -2236,
    AveragesOutOfRange = -2243,
    TriggerPositionOutOfRange = -2247,
    SlopeOutOfRange = -2248,
    PanelLockFailed = -2250,
    AveragesFailed = -2253,
    RecordLengthFailed = -2256,
    RunStateFailed = -2261,
    StopMethodFailed = -2265,
    TriggerSourceFailed = -2270,
    TriggerLevelFailed = -2271,
    TriggerPositionFailed = -2272,
    TriggerSlopeFailed = -2275,
};

// One channel's set-up as the instrument reports it.
struct TChannelSetup {
    uint8_t Impedance = 0; // 0 50 ohm, 1 1 megohm
    uint8_t Inverted = 0;  // 0 or 1
    double Offset = 0;     // volts
    double Position = 0;   // divisions
    int32_t ScaleIndex = 0; // into the volts list
};

class TqazScope {
public:
    // Model smTDS3012 (its vocabulary not loaded: assigning ScopeType loads
    // it), the wrapper (reading the resource name), empty scale lists.
    TqazScope();

    // Plain properties, stored only.
    bool CompressEnabled = false;
    TCompressRatio CompressRatio = TCompressRatio::cr1;
    TDataFormat DataFormat = TDataFormat::dfTekBinary;
    int32_t DataStart = 1;
    int32_t DataStop = 10000;

    // The model: its vocabulary and both scale lists.
    void SetScopeType(TScopeModel model);
    TScopeModel ScopeType() const { return model_; }

    // Instrument properties: each sends its command (see the .cpp).
    void SetDataChan(TChannel ch);
    TChannel DataChan() const { return dataChan_; }
    void SetDelayState(bool on);
    bool DelayState() const { return delayState_; }
    void SetDelayTime(double seconds);
    double DelayTime() const { return delayTime_; }
    void SetLockedPanel(bool locked);
    bool LockedPanel() const { return lockedPanel_; }
    void SetRecordLength(int32_t n);
    int32_t RecordLength() const { return recordLength_; }
    // Averages 2^n, n 0 to the model's limit.
    void SetScopeAvg(int32_t n);
    int32_t ScopeAvg() const { return scopeAvg_; }
    void SetScopeMode(TAcqMode mode);
    TAcqMode ScopeMode() const { return scopeMode_; }
    void SetScopeRun(bool run);
    // Queries the instrument: true exactly when it answers "1".
    bool ScopeRun();
    void SetStopMethod(TAcqStop method);
    TAcqStop StopMethod() const { return stopMethod_; }
    void SetTrigChan(TChannel ch);
    TChannel TrigChan() const { return trigChan_; }
    // Volts, clamped to the trigger-level limits.
    void SetTrigLevel(double volts);
    double TrigLevel() const { return trigLevel_; }
    // Percent of the record, 0 to 100.
    void SetTrigPosition(double percent);
    double TrigPosition() const { return trigPosition_; }
    void SetTrigSlope(TTrigSlope slope);
    TTrigSlope TrigSlope() const { return trigSlope_; }

    // Channel 1 to 6 (CH1..CH4, EXT, EXT10).
    void ReadChannelSetup(int channel, TChannelSetup& record);
    // Channel 0-based (ch1 .. chExt10).
    void UpdateTriggerLimits(int channel);
    void BuildScales();
    // The volts-list index nearest to the reported scale, which the channel
    // is then set to; -1 when it cannot be.
    int SetNearestVoltScale(const std::string& reply, const std::string& channelName);

    int32_t Status = 0;
    int32_t LastResult = 0;
    double TrigLevelLower = 0;
    double TrigLevelUpper = 0;
    std::vector<std::string> TimeList;
    std::vector<std::string> VoltsList;
    const TChannelSetup& Channel(int channel) const { return channels_.at(static_cast<size_t>(channel - 1)); }

    TVisaAPI& Visa() { return *visa_; }

private:
    // Status 0; false (with NoConnection) when there is no session.
    bool begin();
    // Writes the command; on failure Status := failure and false.
    bool send(const std::string& command, int32_t failure);
    // The channel's name for a 1-based number; empty (ChannelNotAvailable)
    // when the model has no such channel.
    std::string channelName(int channel) const;

    std::unique_ptr<TVisaAPI> visa_;
    TScopeModel model_ = TScopeModel::smTDS3012;
    ScopeVocabulary vocabulary_;
    std::array<TChannelSetup, 6> channels_{};
    TChannel dataChan_ = TChannel::ch1;
    bool delayState_ = false;
    double delayTime_ = 0;
    bool lockedPanel_ = false;
    int32_t recordLength_ = 0;
    int32_t scopeAvg_ = 0;
    TAcqMode scopeMode_ = TAcqMode::amSam;
    bool scopeRun_ = false;
    TAcqStop stopMethod_ = TAcqStop::asRunSt;
    TChannel trigChan_ = TChannel::ch1;
    double trigLevel_ = 0;
    double trigPosition_ = 0;
    TTrigSlope trigSlope_ = TTrigSlope::slRise;
};

} // namespace vexa
