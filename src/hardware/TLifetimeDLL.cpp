/*
 * Loads a card library, fills the entry-point pointers from its exports, and initialises the card,
 * leaving the outcome in Usable and FailureShown. Loading comes first, then binding, then
 * InitialiseDLL, since each step needs the one before. A missing required export aborts
 * construction, while a missing optional one leaves a null pointer that callers must test. The
 * probe functions run the same construction on a short-lived binding and turn binding exceptions
 * into a plain result.
 */
#include "hardware/TLifetimeDLL.h"

#include <type_traits>
#include <utility>

const std::array<const char*, 6> TLifetimeDLL::LibraryNames = {
    "LifetimeOrska.DLL", "LifetimeTulm.DLL", "LifetimeQazUSB.DLL",
    "LifetimeQazPCI.DLL", "Prabbe.DLL", "Wistoq.DLL"};

std::string TLifetimeDLL::LibraryName(int cardIndex)
{
    // The index is tested while still signed, so -1 is refused here and not turned into a huge
    // array index by the cast below.
    if (cardIndex < 0 || cardIndex >= static_cast<int>(LibraryNames.size()))
        throw EDLLException("No data acquisition card library with index "
                            + std::to_string(cardIndex));
    return LibraryNames[static_cast<size_t>(cardIndex)];
}

TLifetimeDLL::TLifetimeDLL(void* hwnd, int cardIndex, bool live)
    : TLifetimeDLL(hwnd, LibraryName(cardIndex), live)
{
}

TLifetimeDLL::TLifetimeDLL(void* hwnd, const std::string& fileName, bool live)
    : TDynamicDLL(fileName)
{
    // The base constructor cannot make this call, because virtual dispatch there would not reach
    // this class. If it throws, the base destructor unloads the library.
    BindEntryPoints();
    // InitialiseDLL must run before the fault query below, which asks why it failed. The order of
    // the tests there also keeps a null GetInitialiseFault from being called.
    Usable = InitialiseDLL(hwnd, ParamSetCount, live ? 1 : 0) == 0;
    uint8_t fault = 0;
    FailureShown = !Usable && GetInitialiseFault && GetInitialiseFault(&fault) == 0
                   && fault == CardInitialiseFaultShown;
}

TLifetimeDLL*& TLifetimeDLL::Current()
{
    // Returning a reference lets callers assign the current binding as well as read it. The
    // pointer owns nothing: replacing it deletes no binding.
    static TLifetimeDLL* current = nullptr;
    return current;
}

namespace {

// Binds a group of optional entry points in order; the first missing one
// ends the group, leaving it and the rest unbound. Only a missing entry
// point is absorbed here.
template <class... Entries>
void bindOptionalGroup(const TDynamicDLL& dll, Entries&&... entries)
{
    // The comma fold runs left to right, and GetProc throws before its assignment takes place, so
    // the missing entry keeps its nullptr.
    try {
        (..., (entries.first = reinterpret_cast<std::remove_reference_t<decltype(entries.first)>>(
                   dll.GetProc(entries.second))));
    } catch (const EDLLGetProcException&) {
    }
}

// The pair holds a reference to the member pointer; with a copy, the group binding would fill a
// temporary and leave the member null.
template <class F>
std::pair<F&, const char*> entry(F& f, const char* name)
{
    return {f, name};
}

} // namespace

void TLifetimeDLL::BindEntryPoints()
{
    Bind(InitialiseDLL, "InitialiseDLL");
    Bind(SelectParamSet, "SelectParamSet");
    Bind(SetDefaultAcqMode, "SetDefaultAcqMode");
    Bind(SetDefaultsForGeometry, "SetDefaultsForGeometry");
    Bind(StartAcquisition, "StartAcquisition");
    Bind(PauseAcquisition, "PauseAcquisition");
    Bind(StopAcquisition, "StopAcquisition");
    Bind(OpenManualDialog, "OpenManualDialog");
    Bind(OpenAutoDialog, "OpenAutoDialog");
    Bind(CheckAcquiring, "CheckAcquiring");
    Bind(GetAcqStatus, "GetAcqStatus");
    Bind(GetData, "GetData");
    Bind(GetSetupParams, "GetSetupParams");

    bindOptionalGroup(*this, entry(MCSCheckEndOfSweep, "MCSCheckEndOfSweep"),
                      entry(MCSLoadOffset, "MCSLoadOffset"));
    bindOptionalGroup(*this, entry(GetSignalRates, "GetSignalRates"));
    bindOptionalGroup(*this, entry(SetWembChannels, "SetWembChannels"));
    bindOptionalGroup(*this, entry(SetLampFrequency, "SetLampFrequency"));
    // Order matters within a group: without GetBufferSize, GetTTData is not even looked up, so a
    // non-null GetTTData implies a non-null GetBufferSize.
    bindOptionalGroup(*this, entry(GetBufferSize, "GetBufferSize"), entry(GetTTData, "GetTTData"));
    bindOptionalGroup(*this, entry(GetInitialiseFault, "GetInitialiseFault"));
}

std::string TLifetimeDLL::UnusableMessage() const
{
    return "Could not find data acquisition card for DLL " + FileName();
}

std::string TLifetimeDLL::ResultText(int32_t code) const
{
    switch (code) {
    case 1: return "the card library could not initialise the card";
    case 2: return "the card library is not initialised";
    case 3: return "no such parameter set";
    case 4: return "card error during a data transfer";
    case 7: return "time tagging needs a newer card firmware";
    default: return {};
    }
}

namespace vexa {

namespace {

// The type of library, index or file name, picks the matching TLifetimeDLL constructor.
template <class Library>
CardProbeResult probe(void* hwnd, const Library& library)
{
    CardProbeResult result;
    try {
        // The binding lives only inside the try block, so the library is unloaded before the
        // result is returned.
        TLifetimeDLL dll(hwnd, library, false);
        result.usable = dll.Usable;
        // An uninitialised library answers without writing the size, so it
        // stays 0 then.
        int32_t words = 0;
        if (dll.GetBufferSize && dll.GetBufferSize(&words) == 0)
            result.bankSizeWords = words;
    } catch (const EDLLException& e) {
        // The two exception classes are siblings under vexa::Exception, so each needs its own
        // handler. Other exceptions pass through to the caller.
        result.error = e.message();
    } catch (const EDLLGetProcException& e) {
        result.error = e.message();
    }
    return result;
}

} // namespace

CardProbeResult probeCardLibrary(void* hwnd, int cardIndex)
{
    return probe(hwnd, cardIndex);
}

CardProbeResult probeCardLibrary(void* hwnd, const std::string& fileName)
{
    return probe(hwnd, fileName);
}

} // namespace vexa
