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

// One operation of the operator (a measurement, the opening of a dialog)
// meets a failing instrument with one message: inside a scope the first
// fault report is shown and later ones are only traced. Scopes nest; the
// outermost one is the operation. Outside any scope every report is shown.
class InstrumentFaultScope {
public:
    InstrumentFaultScope();
    ~InstrumentFaultScope();
    InstrumentFaultScope(const InstrumentFaultScope&) = delete;
    InstrumentFaultScope& operator=(const InstrumentFaultScope&) = delete;
    // A fault report has been shown in this operation.
    static bool faultShown();
};
// Asked by whoever reports a fault: true when the report is to be shown
// (and, inside a scope, the scope then counts it as shown).
bool instrumentFaultToShow();

} // namespace vexa
