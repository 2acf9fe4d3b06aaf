#pragma once
// What a wait on an instrument (a controller's reply, a card's transfer)
// does while it waits: it keeps the program's windows responsive and ends
// at once when the operator aborts. The program installs the host that
// knows its message pump and abort state; without one a wait only waits.
// All on the GUI thread.

#include <cstdint>
#include <functional>
#include <string>

namespace vexa {

class InstrumentWaitHost {
public:
    virtual ~InstrumentWaitHost() = default;
    // Handles the window messages that are pending, once.
    virtual void processMessages() = 0;
    // The operator has asked to abort what is running.
    virtual bool abortRequested() const = 0;
    // A wait has lasted LongInstrumentWaitMs: what it waits for ("the
    // controller's answer to ..."), shown until longWaitOver.
    virtual void showLongWait(const std::string& what) = 0;
    virtual void longWaitOver() = 0;
};

// Installs the host; nullptr removes it. The caller keeps ownership and
// removes it before destroying it.
void installInstrumentWaitHost(InstrumentWaitHost* host);

// The operator has asked to abort (false without a host). A wait ends on an
// abort asked for while it waits: one already asked for when it began has
// been seen by whoever started the wait, and the commands that wind up an
// aborted run must still be answered.
bool instrumentAbortRequested();
// One turn of a wait: handles the pending messages; true when the operator
// has asked to abort.
bool instrumentWaitTurn();

// A wait that lasts this long on the platform clock tells the operator what
// it waits for (the host shows it, and that Esc stops it where it can), so
// that a silent instrument does not hold the program without a word.
inline constexpr uint32_t LongInstrumentWaitMs = 3000;

// One wait on an instrument, from its construction on: turn() is one turn
// of the wait (instrumentWaitTurn) that, once the wait has lasted
// LongInstrumentWaitMs, has the host show what it waits for; the end of the
// wait takes that away again.
class InstrumentWait {
public:
    // what: what is waited for, for the operator; startMs: when the wait
    // began on the platform clock.
    InstrumentWait(std::string what, uint32_t startMs);
    ~InstrumentWait();
    InstrumentWait(const InstrumentWait&) = delete;
    InstrumentWait& operator=(const InstrumentWait&) = delete;
    // Handles the pending messages; true when the operator has asked to abort.
    bool turn();

private:
    std::string what_;
    uint32_t startMs_;
    bool shown_ = false;
};

// Ends the waits in progress: the operator has stopped what they serve (the
// card's Stop button ends the reading of a silent controller that would
// keep the run from seeing the stop until the reply's time-out). A wait that
// begins later waits as usual.
void endInstrumentWaits();
// How often endInstrumentWaits has been called: a wait notes it when it
// begins and ends once it has changed.
unsigned instrumentWaitsEnded();

// Who reports a fault: the limit of one message an operation is one for
// each, so that a fault of one never hides a different one (a run ended by
// a failed card transfer says so after a controller report was shown).
enum class FaultSource { Controller, Cryostat, Card };

// One operation of the operator (a measurement, the opening of a dialog, the
// shut-down) meets a failing instrument with one message from each source:
// inside a scope the first fault report of a source is shown and its later
// ones are only traced. Scopes nest; the outermost one is the operation.
// Outside any scope every report is shown.
class InstrumentFaultScope {
public:
    // operation: what the operator is doing, for the report ("Multiple
    // Lifetime Scan"); a nested scope without one keeps the outer one's.
    explicit InstrumentFaultScope(std::string operation = {});
    ~InstrumentFaultScope();
    InstrumentFaultScope(const InstrumentFaultScope&) = delete;
    InstrumentFaultScope& operator=(const InstrumentFaultScope&) = delete;
    // A fault report of the source has been shown in this operation.
    static bool faultShown(FaultSource source = FaultSource::Controller);
    // What the operator is doing, as the innermost scope that was given it
    // says; empty outside any.
    static std::string operation();

private:
    std::string previousOperation_;
};
// Asked by whoever reports a fault: true when the report is to be shown
// (and, inside a scope, the scope then counts it as shown).
bool instrumentFaultToShow(FaultSource source);

// An instrument that did not answer within an operation is not waited on
// again in it: its later commands are refused at once (the operator has
// been told), so that, say, the shut-down with a silent controller does not
// wait for each device in turn. The next operation tries it again. Outside
// any scope nothing is noted and every command is sent.
void noteInstrumentSilent(FaultSource source);
bool instrumentSilent(FaultSource source);

// What the operation in progress leaves behind when a fault ends it, told in
// the fault's own report: a decay run whose card transfer fails says in the
// same box what its decay holds, so that the operator need not open it to
// know whether anything was kept. Set for a scope; an inner one hides the
// outer one for its life.
class FaultOutcome {
public:
    explicit FaultOutcome(std::function<std::string()> text);
    ~FaultOutcome();
    FaultOutcome(const FaultOutcome&) = delete;
    FaultOutcome& operator=(const FaultOutcome&) = delete;

private:
    std::function<std::string()> previous_;
};
// A fault report's text followed, after a blank line, by the outcome of the
// operation in progress (the text alone when none is set or it is empty).
std::string withFaultOutcome(const std::string& text);

} // namespace vexa
