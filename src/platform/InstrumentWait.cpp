#include "platform/InstrumentWait.h"

namespace vexa {

namespace {
InstrumentWaitHost* g_host = nullptr;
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

} // namespace vexa
