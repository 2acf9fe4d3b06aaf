// The card library's exported functions: C linkage, exported by name, every
// one answering an 8-bit result code. Each checks the state code first
// (non-zero: return it and do nothing; CheckAcquiring answers 0 then).
// Everything else in the library is hidden.

#include "cardlib/LifetimeQazPCI.h"

#include "cardlib/TLifetimeLibrary.h"

#include <QCoreApplication>

#define LIFETIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The state code when it stops the call, else the call's own result.
template <class F>
uint8_t guarded(F&& call)
{
    if (const uint8_t code = cardlib::stateCode(); code != 0)
        return code;
    return call(*TLifetimeLibrary::Instance());
}

// Frees the library's widgets and timers: at unload, or when the host's
// application object goes first (widgets cannot outlive it).
void releaseState()
{
    TLifetimeLibrary::Shutdown();
}

bool g_postRoutine = false;

__attribute__((destructor)) void finalise()
{
    if (g_postRoutine && QCoreApplication::instance())
        qRemovePostRoutine(releaseState);
    g_postRoutine = false;
    releaseState();
}

} // namespace

LIFETIME_EXPORT uint8_t InitialiseDLL(void* windowHandle, int32_t paramSetCount, uint8_t live)
{
    if (!g_postRoutine && QCoreApplication::instance()) {
        qAddPostRoutine(releaseState);
        g_postRoutine = true;
    }
    return TLifetimeLibrary::Initialise(paramSetCount, live);
}

LIFETIME_EXPORT uint8_t SelectParamSet(int32_t index)
{
    return guarded([&](TLifetimeLibrary& l) { return l.SelectParamSet(index); });
}

LIFETIME_EXPORT uint8_t SetDefaultAcqMode(int32_t mode)
{
    return guarded([&](TLifetimeLibrary& l) { return l.SetDefaultAcqMode(mode); });
}

LIFETIME_EXPORT uint8_t SetDefaultsForGeometry(int32_t geometry)
{
    return guarded([&](TLifetimeLibrary& l) { return l.SetDefaultsForGeometry(geometry); });
}

LIFETIME_EXPORT uint8_t StartAcquisition(void)
{
    return guarded([](TLifetimeLibrary& l) { return l.StartAcquisition(); });
}

LIFETIME_EXPORT uint8_t PauseAcquisition(void)
{
    return guarded([](TLifetimeLibrary& l) { return l.PauseAcquisition(); });
}

LIFETIME_EXPORT uint8_t StopAcquisition(void)
{
    return guarded([](TLifetimeLibrary& l) { return l.StopAcquisition(); });
}

LIFETIME_EXPORT uint8_t OpenManualDialog(int32_t left, int32_t top)
{
    return guarded([&](TLifetimeLibrary& l) { return l.OpenManualDialog(left, top); });
}

LIFETIME_EXPORT uint8_t OpenAutoDialog(void)
{
    return guarded([](TLifetimeLibrary& l) { return l.OpenAutoDialog(); });
}

LIFETIME_EXPORT uint8_t CheckAcquiring(void)
{
    if (cardlib::stateCode() != 0)
        return 0;
    return TLifetimeLibrary::Instance()->CheckAcquiring();
}

LIFETIME_EXPORT uint8_t GetSetupParams(struct TLifetimeSetupParams* params)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetSetupParams(params); });
}

LIFETIME_EXPORT uint8_t GetAcqStatus(struct TLifetimeAcqStatus* status)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetAcqStatus(status); });
}

LIFETIME_EXPORT uint8_t GetData(uint32_t** pages)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetData(pages); });
}

LIFETIME_EXPORT uint8_t GetTTData(int32_t bank, uint32_t* wordCount, uint32_t* words)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetTTData(bank, wordCount, words); });
}

LIFETIME_EXPORT uint8_t GetBufferSize(int32_t* bankWords)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetBufferSize(bankWords); });
}

LIFETIME_EXPORT uint8_t GetSignalRates(int32_t* startRate, int32_t* stopRate)
{
    return guarded([&](TLifetimeLibrary& l) { return l.GetSignalRates(startRate, stopRate); });
}

// Not gated by the state code: it answers exactly when that is not 0.
LIFETIME_EXPORT uint8_t GetInitialiseFault(uint8_t* fault)
{
    if (!fault)
        return 2;
    *fault = TLifetimeLibrary::InitialiseFault();
    return 0;
}
