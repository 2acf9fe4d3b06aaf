#pragma once
// What a wait on an instrument (a controller's reply, a card's transfer)
// does while it waits: it keeps the program's windows responsive and ends
// at once when the operator aborts. The program installs the host that
// knows its message pump and abort state; without one a wait only waits.
// All on the GUI thread.

namespace vexa {

class InstrumentWaitHost {
public:
    virtual ~InstrumentWaitHost() = default;
    // Handles the window messages that are pending, once.
    virtual void processMessages() = 0;
    // The operator has asked to abort what is running.
    virtual bool abortRequested() const = 0;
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
    InstrumentFaultScope();
    ~InstrumentFaultScope();
    InstrumentFaultScope(const InstrumentFaultScope&) = delete;
    InstrumentFaultScope& operator=(const InstrumentFaultScope&) = delete;
    // A fault report of the source has been shown in this operation.
    static bool faultShown(FaultSource source = FaultSource::Controller);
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

} // namespace vexa
