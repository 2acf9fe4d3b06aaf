/*
 * Keeps one library object that joins the card, the set-up model and a form created on demand, and
 * turns the exported calls into work on them. Initialise has to succeed before the acquisition
 * methods are used, since they reach through card_ and model_ without checking them. A run goes
 * from StartAcquisition through polling with CheckAcquiring or GetAcqStatus to its end, which is
 * noted once through stopNoted_ so that later polls report the same elapsed time. Results are
 * small status codes, 0 meaning success.
 */
#include "cardlib/TLifetimeLibrary.h"

#include "cardlib/CardSetupModel.h"
#include "cardlib/CardSettingsKeys.h"
#include "cardlib/TFormLifetime.h"
#include "cardlib/TTCSPCCard.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/UiService.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Lives only as long as the library is loaded; the finaliser puts it back,
// so that a library the loader keeps mapped still starts afresh.
TLifetimeLibrary* g_library = nullptr;

constexpr uint8_t CardErrorResult = 4;

// With a 32-bit millisecond clock the unsigned difference survives a wrap: a start at 0xFFFFFF00
// read at 0x00000100 gives 512 ms, so 0.512 s.
float secondsSince(uint32_t startMs)
{
    return static_cast<float>(vexa::timeGetTime() - startMs) / 1000.0f;
}

} // namespace

TLifetimeLibrary* TLifetimeLibrary::Instance()
{
    return g_library;
}

// Opens the card first and builds the model only on a card that is ready. After a failure the
// library object stays in place, so that InitialiseFault can still tell how it failed, but model_
// is then null; callers must go by the state code.
uint8_t TLifetimeLibrary::Initialise(int32_t paramSetCount, uint8_t live)
{
    // A second initialisation starts over: the first card object still
    // holds the card's registration.
    Shutdown();
    g_library = new TLifetimeLibrary;
    TLifetimeLibrary& lib = *g_library;
    const std::string folder = vexa::executableFolder();
    lib.elapsedSeconds_ = 0;
    try {
        lib.card_ = std::make_unique<TTCSPCCard>();
        if (!lib.card_->Ready()) {
            cardlib::setStateCode(1);
            lib.initialiseFault_ = lib.card_->FailureShown() ? InitialiseFaultShown : InitialiseFaultSilent;
            return 1;
        }
        cardlib::setStateCode(0);
        lib.paramSetCount_ = paramSetCount;
        lib.live_ = live != 0;
        lib.model_ = std::make_unique<CardSetupModel>(*lib.card_, paramSetCount);
        lib.helpFile_ = (folder.empty() ? std::string(".") : folder) + "/Help/LifetimeQAZTCSPC.hlp";
    } catch (...) {
        cardlib::setStateCode(1);
        lib.model_.reset();
        lib.card_.reset();
    }
    // The code is read again rather than assumed to be 0, because the catch block sets 1 and
    // loading invalid options can latch another code.
    if (cardlib::stateCode() != 0)
        lib.initialiseFault_ = InitialiseFaultSilent;
    return cardlib::stateCode();
}

uint8_t TLifetimeLibrary::InitialiseFault()
{
    return g_library ? g_library->initialiseFault_ : static_cast<uint8_t>(InitialiseFaultNone);
}

// Harmless without a library: deleting a null pointer does nothing, and the state code is set to 2
// either way.
void TLifetimeLibrary::Shutdown()
{
    delete g_library;
    g_library = nullptr;
    cardlib::setStateCode(2);
}

TLifetimeLibrary::~TLifetimeLibrary()
{
    // The form shows the model, and the model the card: in that order.
    form_.reset();
    model_.reset();
    card_.reset();
}

TFormLifetime& TLifetimeLibrary::form()
{
    if (!form_) {
        if (live_)
            form_ = std::make_unique<TFormLifetimeLive>(*model_);
        else
            form_ = std::make_unique<TFormLifetime>(*model_);
    }
    return *form_;
}

// Valid indices run from 0 to paramSetCount_ - 1: with 4 sets, 3 is accepted while 4 and -1 return
// 3 and leave the model as it was.
uint8_t TLifetimeLibrary::SelectParamSet(int32_t index)
{
    if (index < 0 || index >= paramSetCount_)
        return 3;
    model_->SelectParamSet(index);
    return 0;
}

// Only mode 2 means time tagging; any other value selects the non-time-tag mode. The firmware test
// comes before any change, so a refusal (7) leaves card and model untouched. The model hears of
// the mode only when it differs from the card's previous one, which is why the old mode is read
// before SetTimeTagMode.
uint8_t TLifetimeLibrary::SetDefaultAcqMode(int32_t mode)
{
    const bool timeTag = mode == 2;
    if (timeTag && card_->Firmware() < 46) {
        vexa::messageBox(QStringLiteral("Time Tagging Mode not available with this Firmware Version"),
                         QStringLiteral("Darvo Error"), vexa::MsgIcon::Error);
        return 7;
    }
    const bool changed = card_->TimeTagMode() != timeTag;
    card_->SetTimeTagMode(timeTag);
    if (changed)
        model_->SetAcqMode(timeTag);
    return 0;
}

// Sets how many histogram pages are read and where they start. Geometry 2 uses two pages, at 0 and
// 4096, so the highest stop page becomes 1; other values use one page and the highest becomes 0.
// An unknown geometry keeps the first page's present address.
uint8_t TLifetimeLibrary::SetDefaultsForGeometry(int32_t geometry)
{
    THistogramPages& pages = card_->Pages();
    if (geometry == 0 || geometry == 1) {
        pages.count = 1;
        pages.addresses[0] = 0;
    } else if (geometry == 2) {
        pages.count = 2;
        pages.addresses[0] = 0;
        pages.addresses[1] = 4096;
    } else {
        pages.count = 1;
    }
    model_->SetStopPageMax(pages.count - 1);
    return 0;
}

uint8_t TLifetimeLibrary::StartAcquisition()
{
    // Starting from a pause keeps the counts gathered so far; any other start clears the card's
    // memory first.
    if (paused_)
        paused_ = false;
    else
        card_->ClearMemory();
    if (form_)
        form_->SetControlsEnabled(false);
    card_->Start();
    elapsedSeconds_ = 0;
    stopNoted_ = false;
    startMs_ = vexa::timeGetTime();
    return 0;
}

// Fixes the elapsed time of a run that the card ended itself. Later calls return at once, since
// the clock goes on and each poll would otherwise report a longer run. With a time stop of 10 s
// the result is 10 even when the clock reads 10.03.
void TLifetimeLibrary::noteOwnStop()
{
    if (stopNoted_)
        return;
    stopNoted_ = true;
    // A card that ended at its time stop counted for exactly that time: the
    // millisecond clock read around it may fall either side of it.
    const TStopRecord& stop = model_->Params().Stop;
    elapsedSeconds_ = stop.conditionIndex == StopTime && stop.stopValue > 0.0f ? stop.stopValue
                                                                               : secondsSince(startMs_);
}

uint8_t TLifetimeLibrary::PauseAcquisition()
{
    if (paused_) {
        card_->Start();
        paused_ = false;
    } else {
        card_->Stop();
        paused_ = true;
    }
    return 0;
}

uint8_t TLifetimeLibrary::StopAcquisition()
{
    // A run cut short here gets the clock's time, not the stop value, and is marked as noted so
    // that a later poll does not replace it. A run that had already ended keeps its own time.
    if (paused_ || card_->IsRunning()) {
        elapsedSeconds_ = secondsSince(startMs_);
        stopNoted_ = true;
    } else {
        noteOwnStop();
    }
    card_->Stop();
    paused_ = false;
    return 0;
}

uint8_t TLifetimeLibrary::OpenManualDialog(int32_t left, int32_t top)
{
    TFormLifetime& setup = form();
    setup.move(left, top);
    setup.show();
    return 0;
}

uint8_t TLifetimeLibrary::OpenAutoDialog()
{
    form().exec();
    return 0;
}

// Returns 1 while the run goes on; a paused run counts as acquiring although its card is stopped.
// At the end it notes the time, stops the card and enables the form's controls again, which
// StartAcquisition had disabled.
uint8_t TLifetimeLibrary::CheckAcquiring()
{
    if (paused_ || card_->IsRunning())
        return 1;
    noteOwnStop();
    card_->Stop();
    if (form_)
        form_->SetControlsEnabled(true);
    return 0;
}

uint8_t TLifetimeLibrary::GetSetupParams(TLifetimeSetupParams* params)
{
    if (params)
        model_->FillSetupParams(*params, static_cast<uint32_t>(std::max(card_->Pages().count, 0)));
    return 0;
}

bool TLifetimeLibrary::peakCounts(uint32_t& peak)
{
    peak = 0;
    const int32_t channels = model_->ChannelCount();
    const int32_t pageCount = std::clamp(card_->Pages().count, 0, LIFETIME_PAGE_POINTERS);
    std::vector<std::vector<uint32_t>> buffers(size_t(pageCount),
                                               std::vector<uint32_t>(size_t(std::max(channels, 0))));
    // Entries beyond pageCount stay null; the clamp keeps the count within this array.
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {};
    for (int32_t i = 0; i < pageCount; ++i)
        pages[i] = buffers[size_t(i)].data();
    if (GetData(pages) != 0) {
        // A transfer that timed out has said so, once, and one the operator
        // aborted needs no word: a second box about the same fault tells the
        // operator nothing new.
        if (!card_->TransferFailed())
            vexa::messageBox(QStringLiteral("Could not read data to calcluate peak\nAborting measurement."),
                             QStringLiteral("Darvo Card Error"), vexa::MsgIcon::Error);
        StopAcquisition();
        return false;
    }
    const TStopRecord& stop = model_->Params().Stop;
    for (const auto& page : buffers) {
        // With a stop channel set, only that channel counts, taken as the larger of the pages: 120
        // and 95 give 120. A channel outside the histogram leaves the peak at 0.
        if (stop.stopAtChan) {
            if (stop.stopChan >= 0 && stop.stopChan < channels)
                peak = std::max(peak, page[size_t(stop.stopChan)]);
        } else if (!page.empty()) {
            peak = std::max(peak, *std::max_element(page.begin(), page.end()));
        }
    }
    return true;
}

uint8_t TLifetimeLibrary::GetAcqStatus(TLifetimeAcqStatus* status)
{
    if (!status)
        return 0;
    status->StopValue = model_->Params().Stop.stopValue;
    cardlib::copyText(status->StopCondition, sizeof status->StopCondition, model_->StopConditionText());
    // Must come before the running test: a failed read stops the run, and the elapsed time below
    // then has to be that of the stopped run.
    uint32_t peak = 0;
    // A failed read is the run's failure too, not a peak of 0.
    const bool read = peakCounts(peak);
    status->PeakCounts = peak;
    if (card_->IsRunning()) {
        status->ElapsedSeconds = secondsSince(startMs_);
    } else {
        // A paused run has not ended.
        if (!paused_)
            noteOwnStop();
        status->ElapsedSeconds = elapsedSeconds_;
    }
    status->Counts = 0.0f;
    return read ? 0 : CardErrorResult;
}

// Fills the caller's page buffers, each of which needs room for ChannelCount() values. Only
// ECardError becomes a result code; other exceptions go on to the caller.
uint8_t TLifetimeLibrary::GetData(uint32_t** pages)
{
    if (!pages)
        return 0;
    try {
        card_->ReadHistogram(model_->ChannelCount(), pages);
    } catch (const ECardError&) {
        return CardErrorResult;
    }
    return 0;
}

uint8_t TLifetimeLibrary::GetTTData(int32_t bank, uint32_t* wordCount, uint32_t* words)
{
    uint32_t count = 0;
    try {
        card_->ReadTimeTagBank(bank, &count, words);
    } catch (const ECardError&) {
        // A failed read reports no words, so that the caller does not use a stale count.
        if (wordCount)
            *wordCount = 0;
        return CardErrorResult;
    }
    if (wordCount && words)
        *wordCount = count;
    return 0;
}

uint8_t TLifetimeLibrary::GetBufferSize(int32_t* bankWords)
{
    if (bankWords)
        *bankWords = static_cast<int32_t>(card_->BankSize());
    return 0;
}

uint8_t TLifetimeLibrary::GetSignalRates(int32_t* startRate, int32_t* stopRate)
{
    // The products are formed in 64 bits and then limited: a reading of 300,000,000 with divider 4
    // gives 12,000,000,000, which is returned as 2,147,483,647 instead of wrapping.
    const TOptionsParameters& options = model_->Options().Options();
    const int64_t start = int64_t(card_->ReadStartRate()) * options.StartDivider() * 10;
    const int64_t stop = int64_t(card_->ReadStopRate()) * options.StopDivider() * 10;
    if (startRate)
        *startRate = static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
    if (stopRate)
        *stopRate = static_cast<int32_t>(std::clamp<int64_t>(stop, INT32_MIN, INT32_MAX));
    return 0;
}
