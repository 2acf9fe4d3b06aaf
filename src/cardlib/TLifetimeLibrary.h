#pragma once
// The card library's run-time state: the card, the set-up model, the
// parameter-set count, the histogram pages and the acquisition clock, and
// the setup form once a dialog export has shown it. One object exists from
// InitialiseDLL to the library's finaliser; the exported functions are thin
// calls into it. Only OpenManualDialog and OpenAutoDialog need the form:
// every other export runs on the model with no widget created.
//
// The state code (cardlib/LibraryStateCode.h) gates every export.

#include "cardlib/LibraryStateCode.h"
#include "cardlib/LifetimeQazPCI.h"

#include <cstdint>
#include <memory>
#include <string>

class CardSetupModel;
class TTCSPCCard;
class TFormLifetime;

class TLifetimeLibrary {
public:
    // Creates the state (freeing an earlier one first) and opens the card;
    // returns the new state code. Nothing escapes: any exception gives 1.
    static uint8_t Initialise(int32_t paramSetCount, uint8_t live);
    // Frees the forms, their timers and the card; state code 2 again.
    static void Shutdown();
    // The state; nullptr before InitialiseDLL and after Shutdown.
    static TLifetimeLibrary* Instance();
    // How the last Initialise failed: InitialiseFault* of LifetimeQazPCI.h
    // (none before the first one and after Shutdown).
    static uint8_t InitialiseFault();

    ~TLifetimeLibrary();

    uint8_t SelectParamSet(int32_t index);
    uint8_t SetDefaultAcqMode(int32_t mode);
    uint8_t SetDefaultsForGeometry(int32_t geometry);
    uint8_t StartAcquisition();
    uint8_t PauseAcquisition();
    uint8_t StopAcquisition();
    uint8_t OpenManualDialog(int32_t left, int32_t top);
    uint8_t OpenAutoDialog();
    uint8_t CheckAcquiring();
    uint8_t GetSetupParams(TLifetimeSetupParams* params);
    uint8_t GetAcqStatus(TLifetimeAcqStatus* status);
    uint8_t GetData(uint32_t** pages);
    uint8_t GetTTData(int32_t bank, uint32_t* wordCount, uint32_t* words);
    uint8_t GetBufferSize(int32_t* bankWords);
    uint8_t GetSignalRates(int32_t* startRate, int32_t* stopRate);

    TTCSPCCard* Card() const { return card_.get(); }
    CardSetupModel* Model() const { return model_.get(); }
    // The setup form; nullptr until a dialog export has needed it.
    TFormLifetime* SetupForm() const { return form_.get(); }
    const std::string& HelpFile() const { return helpFile_; }

private:
    TLifetimeLibrary() = default;
    // Largest count of the run; false when the histogram could not be read
    // (the run is then stopped).
    bool peakCounts(uint32_t& peak);
    // The setup form (the live one for a live library), created on first use.
    TFormLifetime& form();

    std::unique_ptr<TTCSPCCard> card_;
    std::unique_ptr<CardSetupModel> model_;
    std::unique_ptr<TFormLifetime> form_; // shows model_, freed before it
    int32_t paramSetCount_ = 0;
    bool live_ = false;
    uint8_t initialiseFault_ = InitialiseFaultNone;
    bool paused_ = false;
    uint32_t startMs_ = 0;
    float elapsedSeconds_ = 0;
    std::string helpFile_;
};
