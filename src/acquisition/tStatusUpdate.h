#pragma once
// The status updater of a running decay acquisition: a timer (1000 ms;
// 1500 ms while microsecond-lamp sweeps are counted) whose tick shows the
// lamp's reading in the excitation arm's count readout and the card's
// status in the status window. One exists per running acquisition, found
// through currentStatusUpdate(); the acquisition frees it at its end.

#include <QTimer>

#include <cstdint>
#include <memory>

class TBaseLamp;
class TTimeScan;

namespace vexa {
class CardPort;
}

class tStatusUpdate {
public:
    // scan: none in the two-decay run. The timer starts at once.
    tStatusUpdate(TTimeScan* scan, vexa::CardPort& card, TBaseLamp* lamp);
    ~tStatusUpdate();
    tStatusUpdate(const tStatusUpdate&) = delete;
    tStatusUpdate& operator=(const tStatusUpdate&) = delete;

    void SetEnabled(bool on);
    bool Enabled() const { return timer_->isActive(); }
    void SetInterval(int ms) { timer_->setInterval(ms); }
    int Interval() const { return timer_->interval(); }

    // The timer's tick: nothing while another activity holds the
    // controller's lock "UpdateStatusPanel"; otherwise, inside that lock,
    // the nanosecond lamp's signal rate (0 decimals) or the microsecond
    // lamp's frequency (1 decimal with the fine setting) in the excitation
    // arm's readout, then ShowCardStatus.
    void Tick();
    // The card's status into the status window, its last field replaced by
    // the sweep count (0 without a scan). A failed read stops the timer and
    // shows nothing.
    void ShowCardStatus();

    // Sweeps counted by the microsecond-lamp path.
    uint32_t Sweeps = 0;

private:
    std::unique_ptr<QTimer> timer_;
    TTimeScan* scan_;
    vexa::CardPort& card_;
    TBaseLamp* lamp_;
};

namespace vexa {
// The updater of the running acquisition, nullptr when none runs.
tStatusUpdate*& currentStatusUpdate();
} // namespace vexa
