#pragma once
// Detectors of the arms. A TMuxDetector sits on one port (0 to 2) of its
// arm and reads its count rate through the signal-rate router by its
// channel (MuxChan); only kind 0 counts.

#include "hardware/HardwareKey.h"

#include <cstdint>
#include <string>

class TDualMirrorDevice;

class TDetector {
public:
    // Present when the key says so; a missing key: not present.
    explicit TDetector(const vexa::HardwareKey& key);
    virtual ~TDetector() = default;
    TDetector(const TDetector&) = delete;
    TDetector& operator=(const TDetector&) = delete;

    bool Present = false;
};

class TMuxDetector : public TDetector {
public:
    // Longest detector name kept.
    static constexpr size_t MaxNameLength = 20;

    // Defaults port 0, MuxChan -1, kind -1, name ""; then Port, MuxChan,
    // Kind and Name (cut to 20 characters) when held.
    explicit TMuxDetector(const vexa::HardwareKey& key);

    // Kind 0: the rate of MuxChan over dwell / 0.1 s readings (at least one),
    // the router's answer (failure codes travel in the rate, see
    // ReadSignalRate, which pumps messages between readings when asked to).
    // Other kinds: rate 0, answer 0.
    int32_t ReadCountRate(float& rate, float dwellSeconds, bool pumpMessages = false) const;
    // Turns the arm's mirrors to this detector's port.
    int32_t SelectPort(TDualMirrorDevice& mirrors) const;

    int32_t Port = 0;
    int32_t MuxChan = -1;
    int32_t Kind = -1;
    std::string Name;
};
