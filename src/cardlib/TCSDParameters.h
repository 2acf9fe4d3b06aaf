#pragma once
// Acquisition parameter sets: time range, channel count and stop condition.
// The host picks one by index; each lives in the registry key
// SDParamSet<n> below the card library's root (HKEY_LOCAL_MACHINE). A set
// that does not exist yet is taken once from the previous version's key
// (HKEY_CURRENT_USER) and saved under the new one.

#include "cardlib/CardRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class TTCSPCCard;
class CardOptionsModel;

// A stored stop text the card cannot take, and what stands in its place.
struct DamagedStopText {
    std::string key;    // the key holding it (...\SDParamSet<n>\StopValues)
    std::string name;   // StopCond0 .. StopCond3
    std::string reason; // why it is refused, naming the stored text
    std::string taken;  // the condition's default, used instead
};

class TCSDParametersBase {
public:
    explicit TCSDParametersBase(int32_t setCount) : SetCount(setCount) {}
    virtual ~TCSDParametersBase() = default;

    // Writes the set under SDParamSet<CurrentIndex>; empty stop texts are
    // not written.
    void Save();
    // Reads set <index> (defaults for missing values), or imports and saves
    // it when its key did not exist. A stop-condition index outside 0..3
    // becomes "Time (s)"; a channel divide index is limited to 0..6.
    // vexa::Exception, with the reason, when one of the four stop texts is
    // no number or outside 0 .. 16777216, or is stored as another type than
    // a text (the set is then neither taken nor saved).
    void Load(int32_t index);
    // The same, but each such stop text is replaced by its condition's
    // default and listed in damaged (in condition order).
    void Load(int32_t index, std::vector<DamagedStopText>& damaged);
    // Reads the previous version's set <index> (its channel count is stored
    // as NumChansIndex, divide index 3 - NumChansIndex); damaged stop texts
    // as Load(index).
    void ImportOld(int32_t index);

    int32_t CurrentIndex = 0;
    int32_t SetCount;
    int32_t TimeRangeIndex = 0;
    int32_t NumChansDivIndex = 3; // 0 = 4096 channels ... 6 = 64
    TStopRecord Stop;             // value, texts, condition, channel, page, flags

private:
    void read(class TRegIniQAZ& reg, int32_t divIndex, std::vector<DamagedStopText>& damaged);
    void importOld(int32_t index, std::vector<DamagedStopText>& damaged);
    // raise: the first damaged stop text raises before anything is saved.
    void load(int32_t index, std::vector<DamagedStopText>& damaged, bool raise);
};

class TCSDParameters : public TCSDParametersBase {
public:
    using TCSDParametersBase::TCSDParametersBase;

    // Pushes the set into the card: channel divider (limited to the channel
    // counts the card offers), stop condition, and through the options the
    // time range (when its index is 0 or more).
    void Apply(TTCSPCCard& card, CardOptionsModel& options);
};
