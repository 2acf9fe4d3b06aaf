#pragma once
// What a lifetime measurement asks of the status window that shows its
// progress (TLTStatusForm): the scans of the run, the card's status once a
// second, and showing or hiding it. GUI thread only.

#include <cstdint>

struct TLifetimeAcqStatus;

namespace vexa {

class StatusWindow {
public:
    virtual ~StatusWindow() = default;

    // Total scans of the run; no scan started yet.
    virtual void SetTotalScans(int32_t total) = 0;
    // The next scan starts.
    virtual void NextScan() = 0;
    // The running card's status; shows the window (a status without a
    // preset hides it).
    virtual void ShowAcqStatus(const TLifetimeAcqStatus& status) = 0;
    // No scan started, texts cleared, window hidden.
    virtual void ClearStatus() = 0;
    virtual void BringToFront() = 0;
    virtual void Hide() = 0;
};

// The status window of the running lifetime measurement (owned by the
// window that runs it), nullptr when none. The acquisition feeds it.
StatusWindow*& currentStatusForm();

} // namespace vexa
