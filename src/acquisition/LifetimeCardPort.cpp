/*
 * Keeps two kinds of card answers apart: result codes go through Check together with the entry
 * point's name, while the yes/no answers bypass it and become bool. The port holds no state of its
 * own beyond the reference to the binding, so each call stands alone. The sweep entry points are
 * optional and are tested before they are called.
 */
#include "acquisition/LifetimeCardPort.h"

#include "hardware/TLifetimeDLL.h"

namespace vexa {

namespace {

// An optional entry point the library does not export, as the binding
// reports a missing one.
[[noreturn]] void missing(const TLifetimeDLL& card, const char* entryPoint)
{
    throw EDLLGetProcException("Could not find function '" + std::string(entryPoint) + "' in "
                        + card.FileName());
}

} // namespace

void LifetimeCardPort::SetAcquisitionMode(int32_t mode)
{
    card_.Check("SetDefaultAcqMode", card_.SetDefaultAcqMode(mode));
}

void LifetimeCardPort::SetGeometry(int32_t geometry)
{
    card_.Check("SetDefaultsForGeometry", card_.SetDefaultsForGeometry(geometry));
}

void LifetimeCardPort::SelectParamSet(int32_t index)
{
    card_.Check("SelectParamSet", card_.SelectParamSet(index));
}

TLifetimeSetupParams LifetimeCardPort::SetupParams()
{
    // Zeroed first, so a field the library leaves unwritten reads as 0.
    TLifetimeSetupParams setup{};
    card_.Check("GetSetupParams", card_.GetSetupParams(&setup));
    return setup;
}

void LifetimeCardPort::Start()
{
    card_.Check("StartAcquisition", card_.StartAcquisition());
}

void LifetimeCardPort::Stop()
{
    card_.Check("StopAcquisition", card_.StopAcquisition());
}

bool LifetimeCardPort::Acquiring()
{
    // Not a result code: 1 while the card runs.
    return card_.CheckAcquiring() != 0;
}

// The caller supplies the page pointers; they are handed on as they are, with nothing allocated or
// checked here.
void LifetimeCardPort::ReadHistograms(uint32_t** pages)
{
    card_.Check("GetData", card_.GetData(pages));
}

TLifetimeAcqStatus LifetimeCardPort::AcqStatus()
{
    TLifetimeAcqStatus status{};
    card_.Check("GetAcqStatus", card_.GetAcqStatus(&status));
    return status;
}

bool LifetimeCardPort::CountsSweeps() const
{
    // Both entry points are needed: a library with just one of them answers false, although the
    // call it does have would still work.
    return card_.MCSLoadOffset && card_.MCSCheckEndOfSweep;
}

void LifetimeCardPort::LoadSweepOffset()
{
    if (!card_.MCSLoadOffset)
        missing(card_, "MCSLoadOffset");
    card_.Check("MCSLoadOffset", card_.MCSLoadOffset());
}

bool LifetimeCardPort::SweepEnded()
{
    if (!card_.MCSCheckEndOfSweep)
        missing(card_, "MCSCheckEndOfSweep");
    // Not a result code: non-zero when a sweep has ended.
    return card_.MCSCheckEndOfSweep() != 0;
}

} // namespace vexa
