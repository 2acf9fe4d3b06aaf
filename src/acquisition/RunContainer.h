#pragma once
// A container that an automated lifetime run measures into, guarded
// against what the operator does while the run goes on. The run holds the
// container until its first scan opens its plot window, which owns it from
// then on. Between acquisitions the window is not live and the main window
// pumps messages, so the operator may close it (the container goes with
// it) or take scans out of the container; the run asks Get() and Holds()
// before every use instead of keeping raw pointers across acquisitions.
//
// A container that never got a window is freed with its guard. GUI thread.

#include <QPointer>

#include <memory>
#include <vector>

class QObject;
class QString;
class TMeasContainer;
class TMeasurement;

namespace vexa {

inline constexpr const char* WindowClosedText = "The measurement ended because its window was closed.";

class DecayPlot;
class PlotWindow;

class RunContainer {
public:
    explicit RunContainer(std::unique_ptr<TMeasContainer> container);
    ~RunContainer();
    RunContainer(const RunContainer&) = delete;
    RunContainer& operator=(const RunContainer&) = delete;

    // Adds the scan and shows it (the first opens the window). Nothing
    // happens, and the scan is freed, when the window is already gone.
    // Answers the scan while the container holds it, else nullptr.
    TMeasurement* Add(std::unique_ptr<TMeasurement> scan);
    // The first scan opened the window (which may be lost since).
    bool Opened() const { return opened_; }
    // The window opened and has been closed since (its close accepted,
    // whether or not Qt has freed it yet).
    bool Lost() const;
    // The container while it can be used (nullptr once Lost).
    TMeasContainer* Get() const;
    template <class T> T* As() const { return dynamic_cast<T*>(Get()); }
    // The window while it is open (nullptr before the first scan).
    PlotWindow* Window() const;
    DecayPlot* Plot() const;
    // The scan is still one of the container's scans.
    bool Holds(const TMeasurement* scan) const;
    // Puts the window in live mode for an acquisition into a scan it
    // already shows (a new scan does so itself): a live window refuses to
    // close, so the scans stay while the card fills them. The acquisition
    // leaves live mode on every way out.
    void GoLive() const;

    // The run closed the window itself (a run stopped before it measured
    // anything drops its window): the window is gone, but not by the
    // operator's hand, so LostSince does not count it.
    void NoteClosedByRun() { closedByRun_ = true; }

    // A run may end between adding a scan and counting into it (a window
    // of the run closed while the sample was positioned): such a scan holds
    // no values, and a container with it could not be saved. Every guard
    // made since n takes the scans it added and that never counted out of
    // its container, and its window shows what stays. Runs call it as they
    // end.
    static void DropUncountedSince(unsigned long n);
    // The container holds a scan this guard added that never counted.
    bool HoldsUncounted() const;

    // Guards are numbered as they are made. A run notes Next() when it
    // starts; LostSince(n) tells afterwards whether the operator closed a
    // window of a guard made since (one of that run's windows).
    static unsigned long Next();
    static bool LostSince(unsigned long n);
    // A run that ended because the operator closed one of its windows says
    // so, once, before its set-up comes back: shows WindowClosedText when a
    // window of a guard made since n was closed, and answers whether it did.
    static bool TellLostSince(unsigned long n, const QString& caption);

private:
    unsigned long serial_;
    TMeasContainer* container_;
    std::unique_ptr<TMeasContainer> unshown_;
    QPointer<QObject> window_;
    bool opened_ = false;
    bool closedByRun_ = false;
    std::vector<const TMeasurement*> added_;
};

// The guard's container, or nullptr for none or a lost one.
inline TMeasContainer* usable(const std::unique_ptr<RunContainer>& guard)
{
    return guard ? guard->Get() : nullptr;
}
template <class T> T* usableAs(const std::unique_ptr<RunContainer>& guard)
{
    return guard ? guard->As<T>() : nullptr;
}

} // namespace vexa
