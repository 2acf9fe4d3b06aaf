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

} // namespace vexa
