/*
 * Keeps the shared state of instrument waits: the host, a count of ended waits, and the fault
 * record of the current operation. A wait calls turn repeatedly, which shows the long-wait notice
 * once when it is due, pumps messages and reports an abort. Entering and leaving the outermost
 * fault scope both clear the shown and silent bits. Operation names and outcome callbacks are
 * saved and put back, so scopes must end in the reverse order of their creation.
 */
#include "platform/InstrumentWait.h"

#include "platform/Clock.h"

namespace vexa {

namespace {
InstrumentWaitHost* g_host = nullptr;
unsigned g_waitsEnded = 0;
int g_faultScopes = 0;
// One bit a fault source: shown, silent in the current operation.
unsigned g_shown = 0;
unsigned g_silent = 0;
std::string g_operation;
std::function<std::string()> g_outcome;

unsigned bit(FaultSource source)
{
    // Gives Controller 1, Cryostat 2 and Card 4, so that one unsigned holds a flag for each.
    return 1u << unsigned(source);
}
} // namespace

void installInstrumentWaitHost(InstrumentWaitHost* host)
{
    g_host = host;
}

bool instrumentAbortRequested()
{
    return g_host && g_host->abortRequested();
}

bool instrumentWaitTurn()
{
    if (!g_host)
        return false;
    g_host->processMessages();
    return g_host->abortRequested();
}

InstrumentWait::InstrumentWait(std::string what, uint32_t startMs) : what_(std::move(what)), startMs_(startMs)
{
}

InstrumentWait::~InstrumentWait()
{
    // The host shown to is the one still installed: a host is removed only
    // with the window it writes to.
    if (shown_ && g_host)
        g_host->longWaitOver();
}

bool InstrumentWait::turn()
{
    if (!g_host)
        return false;
    // The unsigned subtraction stays right across a wrap of the clock: a start of 0xFFFFFF00 and a
    // reading of 0x00000B00 give 0xC00, or 3072 ms, which is past the limit.
    if (!shown_ && !what_.empty() && timeGetTime() - startMs_ >= LongInstrumentWaitMs) {
        shown_ = true;
        g_host->showLongWait(what_);
    }
    return instrumentWaitTurn();
}

void endInstrumentWaits()
{
    ++g_waitsEnded;
}

unsigned instrumentWaitsEnded()
{
    return g_waitsEnded;
}

InstrumentFaultScope::InstrumentFaultScope(std::string operation) : previousOperation_(g_operation)
{
    if (g_faultScopes++ == 0)
        g_shown = g_silent = 0;
    if (!operation.empty())
        g_operation = std::move(operation);
}

InstrumentFaultScope::~InstrumentFaultScope()
{
    if (--g_faultScopes == 0)
        g_shown = g_silent = 0;
    g_operation = std::move(previousOperation_);
}

std::string InstrumentFaultScope::operation()
{
    return g_operation;
}

bool InstrumentFaultScope::faultShown(FaultSource source)
{
    return g_faultScopes > 0 && (g_shown & bit(source)) != 0;
}

bool instrumentFaultToShow(FaultSource source)
{
    if (g_faultScopes == 0)
        return true;
    if (g_shown & bit(source))
        return false;
    g_shown |= bit(source);
    return true;
}

void noteInstrumentSilent(FaultSource source)
{
    if (g_faultScopes > 0)
        g_silent |= bit(source);
}

bool instrumentSilent(FaultSource source)
{
    return g_faultScopes > 0 && (g_silent & bit(source)) != 0;
}

FaultOutcome::FaultOutcome(std::function<std::string()> text) : previous_(std::move(g_outcome))
{
    g_outcome = std::move(text);
}

FaultOutcome::~FaultOutcome()
{
    g_outcome = std::move(previous_);
}

std::string withFaultOutcome(const std::string& text)
{
    // The callback runs at report time, so it can describe the state the fault left.
    const std::string outcome = g_outcome ? g_outcome() : std::string();
    return outcome.empty() ? text : text + "\n\n" + outcome;
}

} // namespace vexa
