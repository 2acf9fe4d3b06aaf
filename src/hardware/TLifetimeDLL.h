#pragma once
// Binding of a TCSPC card library, chosen by its index in the card-library
// name table (index 3, "LifetimeQazPCI.DLL", is this system's card library).
//
// The constructor loads the library, binds 13 required entry points
// (EDLLGetProcException when one is missing) and the optional ones in six
// groups, then calls InitialiseDLL(window handle, 3, live). A failed
// InitialiseDLL raises nothing: Usable stays false and the users report it
// (UnusableMessage) unless the library has already shown why (FailureShown),
// so that one fault gives the operator one message. Destroying the binding
// unloads the library, which then frees all its state.
//
// One binding is current at a time (Current); LifetimeDLLUse shares it.

#include "hardware/CardLibraryEntryPoints.h"
#include "hardware/TDynamicDLL.h"

#include <array>

class TLifetimeDLL : public TDynamicDLL {
public:
    // Number of parameter sets the card library keeps.
    static constexpr int32_t ParamSetCount = 3;
    // This system's card library in the name table.
    static constexpr int QazPCIIndex = 3;
    static const std::array<const char*, 6> LibraryNames;
    // Library file name at a table index; EDLLException outside 0..5.
    static std::string LibraryName(int cardIndex);

    // The library at cardIndex in the name table.
    TLifetimeDLL(void* hwnd, int cardIndex, bool live);
    // A card library by file name.
    TLifetimeDLL(void* hwnd, const std::string& fileName, bool live);

    // "Could not find data acquisition card for DLL <file name>".
    std::string UnusableMessage() const;
    std::string ResultText(int32_t code) const override;

    // The current (global) binding, nullptr when none exists.
    static TLifetimeDLL*& Current();

    bool Usable = false; // InitialiseDLL answered 0
    // InitialiseDLL failed and the library showed its own message; always
    // false with a library that cannot tell (no GetInitialiseFault).
    bool FailureShown = false;

    // Required entry points.
    TInitialiseDLLProc InitialiseDLL = nullptr;
    TSelectParamSetProc SelectParamSet = nullptr;
    TSetDefaultAcqModeProc SetDefaultAcqMode = nullptr;
    TSetDefaultsForGeometryProc SetDefaultsForGeometry = nullptr;
    TCardCommandProc StartAcquisition = nullptr;
    TCardCommandProc PauseAcquisition = nullptr;
    TCardCommandProc StopAcquisition = nullptr;
    TOpenManualDialogProc OpenManualDialog = nullptr;
    TCardCommandProc OpenAutoDialog = nullptr;
    TCardCommandProc CheckAcquiring = nullptr;
    TGetAcqStatusProc GetAcqStatus = nullptr;
    TGetDataProc GetData = nullptr;
    TGetTTDataProc GetTTData = nullptr;       // optional
    TGetSetupParamsProc GetSetupParams = nullptr;
    // Optional entry points: nullptr when the library lacks them; test
    // before calling.
    TOtherCardProc MCSCheckEndOfSweep = nullptr;
    TOtherCardProc MCSLoadOffset = nullptr;
    TGetBufferSizeProc GetBufferSize = nullptr;
    TGetSignalRatesProc GetSignalRates = nullptr;
    TOtherCardProc SetWembChannels = nullptr;
    TSetLampFrequencyProc SetLampFrequency = nullptr;
    TGetInitialiseFaultProc GetInitialiseFault = nullptr;

protected:
    void BindEntryPoints() override;
};

namespace vexa {

// What the start-up learns of the card library.
struct CardProbeResult {
    bool usable = false;        // InitialiseDLL succeeded
    int32_t bankSizeWords = 0;  // time-tag bank size; 0: no time-tagged measurement
    std::string error;          // why the library could not be bound, else empty
};

// Binds the card library at cardIndex (live flag off), asks its time-tag
// bank size (also when its initialisation failed) and unloads it again.
// A library that cannot be bound gives usable false, size 0 and the
// binding's message in error.
CardProbeResult probeCardLibrary(void* hwnd, int cardIndex = TLifetimeDLL::QazPCIIndex);
// The same for a card library given by file name.
CardProbeResult probeCardLibrary(void* hwnd, const std::string& fileName);

} // namespace vexa
