#include "platform/InstrumentWait.h"

namespace vexa {

namespace {
InstrumentWaitHost* g_host = nullptr;
unsigned g_waitsEnded = 0;
int g_faultScopes = 0;
bool g_faultShown = false;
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
        g_faultShown = false;
}

InstrumentFaultScope::~InstrumentFaultScope()
{
    if (--g_faultScopes == 0)
        g_faultShown = false;
}

bool InstrumentFaultScope::faultShown()
{
    return g_faultScopes > 0 && g_faultShown;
}

bool instrumentFaultToShow()
{
    if (g_faultScopes == 0)
        return true;
    if (g_faultShown)
        return false;
    g_faultShown = true;
    return true;
}

} // namespace vexa
