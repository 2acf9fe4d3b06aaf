#pragma once
// The program's side of a wait on an instrument, scripted: each turn runs
// Qt's pending events (what the operator does in the window meanwhile) and
// counts itself; the abort is what the test or a queued event sets; what a
// long wait showed is kept.
// Installed for its lifetime.

#include "platform/InstrumentWait.h"

#include <QCoreApplication>

#include <string>

namespace vexa::test {

class ScriptedWaitHost : public InstrumentWaitHost {
public:
    ScriptedWaitHost() { installInstrumentWaitHost(this); }
    ~ScriptedWaitHost() override { installInstrumentWaitHost(nullptr); }
    ScriptedWaitHost(const ScriptedWaitHost&) = delete;
    ScriptedWaitHost& operator=(const ScriptedWaitHost&) = delete;
    void processMessages() override
    {
        ++turns;
        QCoreApplication::processEvents();
    }
    bool abortRequested() const override { return abort; }
    void showLongWait(const std::string& what) override { longWait = what; }
    void longWaitOver() override { longWait.clear(); }

    int turns = 0;
    bool abort = false;
    std::string longWait;
};

} // namespace vexa::test
