#include "platform/InstrumentWait.h"

namespace vexa {

namespace {
InstrumentWaitHost* g_host = nullptr;
unsigned g_waitsEnded = 0;
int g_faultScopes = 0;
// One bit a fault source: shown, silent in the current operation.
unsigned g_shown = 0;
unsigned g_silent = 0;

unsigned bit(FaultSource source)
{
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

void endInstrumentWaits()
{
    ++g_waitsEnded;
}

unsigned instrumentWaitsEnded()
{
    return g_waitsEnded;
}

InstrumentFaultScope::InstrumentFaultScope()
{
    if (g_faultScopes++ == 0)
        g_shown = g_silent = 0;
}

InstrumentFaultScope::~InstrumentFaultScope()
{
    if (--g_faultScopes == 0)
        g_shown = g_silent = 0;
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

} // namespace vexa
