// The card library as a host sees it: loaded by its file, its 17 functions
// bound by name, driven against the emulated card (settings in the
// registry, as the library reads them), and unloaded again.

#include "platform/DynamicLibrary.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "cardlib/LifetimeQazPCI.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using vexa::emu::EmulatorSettings;
using vexa::emu::Setting;

// Parameter set 0 in the LocalMachine hive. The tests that need stored values write them here
// before they load the library.
const std::string SetKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";

// The library loaded by file name with every export bound by name.
struct CardLibrary {
    // Loads the library and binds its functions. If loading fails, the handle and the function
    // pointers stay null and error holds the reason, so a test has to check complete() before its
    // first call.
    CardLibrary()
    {
        handle = vexa::loadLibrary(CARD_LIBRARY_PATH, &error);
        if (!handle)
            return;
        bind(InitialiseDLL, "InitialiseDLL");
        bind(SelectParamSet, "SelectParamSet");
        bind(SetDefaultAcqMode, "SetDefaultAcqMode");
        bind(SetDefaultsForGeometry, "SetDefaultsForGeometry");
        bind(StartAcquisition, "StartAcquisition");
        bind(PauseAcquisition, "PauseAcquisition");
        bind(StopAcquisition, "StopAcquisition");
        bind(OpenManualDialog, "OpenManualDialog");
        bind(OpenAutoDialog, "OpenAutoDialog");
        bind(CheckAcquiring, "CheckAcquiring");
        bind(GetSetupParams, "GetSetupParams");
        bind(GetAcqStatus, "GetAcqStatus");
        bind(GetData, "GetData");
        bind(GetTTData, "GetTTData");
        bind(GetBufferSize, "GetBufferSize");
        bind(GetSignalRates, "GetSignalRates");
        bind(GetInitialiseFault, "GetInitialiseFault");
    }
    ~CardLibrary()
    {
        // Unloading leaves the function pointers without a target, so nothing may be called
        // through them after this object is gone. The handle is null when loading failed.
        if (handle)
            vexa::freeLibrary(handle);
    }
    // The object owns the handle; a copy would free it a second time.
    CardLibrary(const CardLibrary&) = delete;
    CardLibrary& operator=(const CardLibrary&) = delete;

    // F is deduced from the member passed in, so the address found by name is cast to the type the
    // header declares for it. Missing names are added to error one after another, so a single
    // failure message lists them together.
    template <class F>
    void bind(F& f, const char* name)
    {
        f = reinterpret_cast<F>(vexa::getProcAddress(handle, name));
        if (!f)
            error += std::string(" missing ") + name;
    }
    // A loaded library with a missing function counts as incomplete as well, because bind() leaves
    // text in error.
    bool complete() const { return handle && error.empty(); }

    // Waits for the run to end as a host polls it (the clock moves 1 ms per
    // read, so the card's run time passes).
    bool runToEnd() const
    {
        // The limit keeps a run that does not end from hanging the test. At 1 ms of clock time per
        // read, a million polls leave room for about 1000 s, far longer than the runs used here.
        for (int i = 0; i < 1000000; ++i)
            if (CheckAcquiring() == 0)
                return true;
        return false;
    }

    void* handle = nullptr;
    std::string error;
    // The types come from the library's header through decltype, which does not evaluate its
    // operand. The test therefore needs no link to the library, and a changed signature shows up
    // when the test is compiled. The leading :: picks the declared function rather than this
    // member of the same name.
    decltype(&::InitialiseDLL) InitialiseDLL = nullptr;
    decltype(&::SelectParamSet) SelectParamSet = nullptr;
    decltype(&::SetDefaultAcqMode) SetDefaultAcqMode = nullptr;
    decltype(&::SetDefaultsForGeometry) SetDefaultsForGeometry = nullptr;
    decltype(&::StartAcquisition) StartAcquisition = nullptr;
    decltype(&::PauseAcquisition) PauseAcquisition = nullptr;
    decltype(&::StopAcquisition) StopAcquisition = nullptr;
    decltype(&::OpenManualDialog) OpenManualDialog = nullptr;
    decltype(&::OpenAutoDialog) OpenAutoDialog = nullptr;
    decltype(&::CheckAcquiring) CheckAcquiring = nullptr;
    decltype(&::GetSetupParams) GetSetupParams = nullptr;
    decltype(&::GetAcqStatus) GetAcqStatus = nullptr;
    decltype(&::GetData) GetData = nullptr;
    decltype(&::GetTTData) GetTTData = nullptr;
    decltype(&::GetBufferSize) GetBufferSize = nullptr;
    decltype(&::GetSignalRates) GetSignalRates = nullptr;
    decltype(&::GetInitialiseFault) GetInitialiseFault = nullptr;
};

bool libraryMapped()
{
    // RTLD_NOLOAD gives a handle only if the library is already in memory, and does not load it.
    void* h = dlopen(CARD_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Little-endian fields of a record, read from its bytes by offset.
template <class T>
T field(const unsigned char* bytes, size_t offset)
{
    // Copied byte by byte because the fields need not be aligned: the status record has a number
    // at offset 21 and a float at 25.
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

std::string text(const unsigned char* bytes, size_t offset)
{
    // The text has to end with a zero byte inside its field, otherwise reading runs on into the
    // next one.
    return reinterpret_cast<const char*>(bytes + offset);
}

class CardLibraryTest : public ::testing::Test {
protected:
    // The clock moves by 1 ms with each reading, so a run passes without real waiting. Messages
    // are answered by the script, or a library call that shows one would not return.
    CardLibraryTest() : clock_(1000, 1), clockScope_(clock_) { ui_.setAutoAnswerMessages(true); }

    static void saveEmulator(std::initializer_list<std::pair<Setting, double>> values)
    {
        // Starts from default settings and changes the ones named, so a test states just what
        // differs from an ordinary card. The tests call it before they load the library.
        EmulatorSettings s;
        for (const auto& [setting, v] : values)
            s.set(setting, v);
        s.saveToRegistry();
    }

    // Parameter set 0: the "50ns" range, 1024 channels, a time stop.
    static void saveTimedSet(const char* seconds)
    {
        vexa::Registry& r = vexa::Registry::instance();
        r.writeDWord(vexa::Hive::LocalMachine, SetKey, "TimeRangeIndex", 4);
        // The index is a shift of 4096: 2 gives 1024 channels. Condition index 1 is the time stop,
        // whose seconds are the text in StopCond1.
        r.writeDWord(vexa::Hive::LocalMachine, SetKey, "NumChansDivIndex", 2);
        r.writeDWord(vexa::Hive::LocalMachine, SetKey, "StopConditionIndex", 1);
        r.writeString(vexa::Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1", seconds);
    }

    vexa::test::ScriptedUi ui_;
    // The clock is declared before the scope that installs it, so that it is built first and
    // destroyed last.
    vexa::ManualClock clock_;
    vexa::ScopedClock clockScope_;
};

TEST_F(CardLibraryTest, EveryExportAnswersTheStateCodeUntilInitialised)
{
    saveEmulator({{Setting::NoCard, 1}});
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    TLifetimeSetupParams setup{};
    TLifetimeAcqStatus status{};
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {};
    uint32_t count = 0;
    // Starting values that a call would have to overwrite, so that the check at the end can tell
    // whether something was written.
    int32_t a = -5, b = -5;
    // CheckAcquiring is left out because it has no state code to give: it answers 0, not
    // acquiring, in both states and is checked on its own below.
    const std::vector<std::pair<const char*, std::function<uint8_t()>>> calls = {
        {"SelectParamSet", [&] { return lib.SelectParamSet(0); }},
        {"SetDefaultAcqMode", [&] { return lib.SetDefaultAcqMode(0); }},
        {"SetDefaultsForGeometry", [&] { return lib.SetDefaultsForGeometry(2); }},
        {"StartAcquisition", [&] { return lib.StartAcquisition(); }},
        {"PauseAcquisition", [&] { return lib.PauseAcquisition(); }},
        {"StopAcquisition", [&] { return lib.StopAcquisition(); }},
        {"OpenManualDialog", [&] { return lib.OpenManualDialog(0, 0); }},
        {"OpenAutoDialog", [&] { return lib.OpenAutoDialog(); }},
        {"GetSetupParams", [&] { return lib.GetSetupParams(&setup); }},
        {"GetAcqStatus", [&] { return lib.GetAcqStatus(&status); }},
        {"GetData", [&] { return lib.GetData(pages); }},
        {"GetTTData", [&] { return lib.GetTTData(0, &count, nullptr); }},
        {"GetBufferSize", [&] { return lib.GetBufferSize(&a); }},
        {"GetSignalRates", [&] { return lib.GetSignalRates(&a, &b); }},
    };
    // Before initialisation 2; after an initialisation without a card 1.
    for (const uint8_t expected : {2, 1}) {
        if (expected == 1) {
            EXPECT_EQ(lib.InitialiseDLL(nullptr, 3, 1), 1);
            ASSERT_EQ(ui_.messages().size(), 0u); // no card: the card object raised, nothing shown
        }
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            EXPECT_EQ(call(), expected);
        }
        EXPECT_EQ(lib.CheckAcquiring(), 0);
    }
    EXPECT_EQ(a, -5); // nothing written
}

// A host learns whether a failed initialisation has already been shown to
// the operator, so that it adds no second message for the same fault.
TEST_F(CardLibraryTest, InitialiseFaultTellsWhetherTheLibraryShowedTheFailure)
{
    // The expected fault is 0 for none, 1 for a failure that was not shown and 2 for one the
    // library showed itself. It therefore goes together with the message count: 2 with one
    // message, 0 and 1 with none.
    struct Case {
        const char* name;
        std::optional<Setting> fault;
        uint8_t initResult;
        uint8_t expectedFault;
        size_t messages;
    };
    const Case cases[] = {
        {"working card", std::nullopt, 0, 0, 0},
        {"no card on the bus", Setting::NoCard, 1, 1, 0},
        {"card locked", Setting::CardLocked, 1, 2, 1},
        {"DMA buffer refused", Setting::DmaLockFails, 1, 2, 1},
        {"no driver", Setting::NoDriver, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.clear();
        // New settings for each case, saved even when no fault is chosen, so that the fault of the
        // case before is gone from the registry.
        EmulatorSettings settings;
        if (c.fault)
            settings.set(*c.fault, 1);
        settings.saveToRegistry();
        // The library is loaded afresh for each case, which is why the fault can be expected to
        // start at 0.
        CardLibrary lib;
        ASSERT_TRUE(lib.complete()) << lib.error;
        // No case expects 99, so the 0 read next shows that the call really wrote to it.
        uint8_t fault = 99;
        ASSERT_EQ(lib.GetInitialiseFault(&fault), 0);
        EXPECT_EQ(fault, 0); // nothing has failed before the first initialisation
        EXPECT_EQ(lib.GetInitialiseFault(nullptr), 2);
        EXPECT_EQ(lib.InitialiseDLL(nullptr, 3, 0), c.initResult);
        ASSERT_EQ(lib.GetInitialiseFault(&fault), 0);
        EXPECT_EQ(fault, c.expectedFault);
        EXPECT_EQ(ui_.messages().size(), c.messages);
    }
}

TEST_F(CardLibraryTest, HistogramRunStopsOnItsTimeAndReportsItsRecords)
{
    saveTimedSet("0.05");
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 1), 0);
    EXPECT_EQ(lib.SetDefaultAcqMode(1), 0); // 1 is histogram mode too
    EXPECT_EQ(lib.SetDefaultsForGeometry(0), 0);
    // Sets 0 to 2 exist. The numbers on either side are refused with code 3, and set 0 can still
    // be chosen afterwards.
    for (int32_t bad : {-1, 3})
        EXPECT_EQ(lib.SelectParamSet(bad), 3);
    EXPECT_EQ(lib.SelectParamSet(0), 0);

    // The record is read as raw bytes to pin its layout as a host sees it. The filling shows up in
    // a field that was not written, and a text without its end would run on into it. The three
    // texts start 21 bytes apart, at 20, 41 and 62.
    unsigned char setup[84];
    std::memset(setup, 0xCC, sizeof setup);
    ASSERT_EQ(lib.GetSetupParams(reinterpret_cast<TLifetimeSetupParams*>(setup)), 0);
    EXPECT_EQ(field<uint32_t>(setup, 0), 1024u);
    EXPECT_EQ(field<uint32_t>(setup, 4), 1u);
    EXPECT_EQ(field<uint32_t>(setup, 8), 0u);
    // 50/1024 has an exact binary value, so it can be compared without a tolerance.
    EXPECT_EQ(field<float>(setup, 12), 0.048828125f); // (50/1024) x 1024 / 1024
    EXPECT_EQ(field<float>(setup, 16), 0.05f);
    EXPECT_EQ(text(setup, 20), "50ns");
    EXPECT_EQ(text(setup, 41), "0 ns"); // the delay with its unit
    EXPECT_EQ(text(setup, 62), "Time (s)");

    // Geometry 0 uses one page. The second buffer is offered all the same, filled with 7, to show
    // that the library does not write to it.
    std::vector<uint32_t> page(1024), unused(1024, 7);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data(), unused.data()};
    ASSERT_EQ(lib.StartAcquisition(), 0);
    EXPECT_EQ(lib.CheckAcquiring(), 1);
    ASSERT_TRUE(lib.runToEnd());
    ASSERT_EQ(lib.GetData(pages), 0);
    const uint64_t total = std::accumulate(page.begin(), page.end(), uint64_t(0));
    EXPECT_GT(total, 100u); // about 1000 photons at 20000/s in 50 ms
    // Channel 0 carries a copy of channel 1.
    EXPECT_EQ(page[0], page[1]);
    EXPECT_EQ(unused, std::vector<uint32_t>(1024, 7)); // past the page count: untouched

    unsigned char status[37];
    ASSERT_EQ(lib.GetAcqStatus(reinterpret_cast<TLifetimeAcqStatus*>(status)), 0);
    EXPECT_EQ(text(status, 0), "Time (s)");
    // The reported peak is the highest count of the page, worked out here from the data the host
    // received.
    EXPECT_EQ(field<uint32_t>(status, 21), *std::max_element(page.begin(), page.end()));
    EXPECT_EQ(field<float>(status, 25), 0.05f);
    // Stopped by itself at its time stop: the run counted for exactly that
    // time, however late the program stops it.
    EXPECT_EQ(field<float>(status, 29), 0.05f);
    EXPECT_EQ(field<float>(status, 33), 0.0f);
    ASSERT_EQ(lib.StopAcquisition(), 0);
    // Asked again after the stop: the time must stay at 0.05 s although the clock has gone on.
    ASSERT_EQ(lib.GetAcqStatus(reinterpret_cast<TLifetimeAcqStatus*>(status)), 0);
    EXPECT_EQ(field<float>(status, 29), 0.05f);
}

TEST_F(CardLibraryTest, PauseKeepsTheRunAndItsCounts)
{
    saveTimedSet("10");
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 0), 0);
    // Geometry 2 has two pages. Just one buffer is passed and the other pointers stay null, so
    // this host reads the first page alone.
    lib.SetDefaultsForGeometry(2);
    std::vector<uint32_t> first(1024), second(1024);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {first.data()};
    ASSERT_EQ(lib.StartAcquisition(), 0);
    // 200 ms against a stop at 10 s, so the run cannot end by itself during this test.
    clock_.advance(200);
    EXPECT_EQ(lib.PauseAcquisition(), 0);
    EXPECT_EQ(lib.CheckAcquiring(), 1); // paused still counts as acquiring
    TLifetimeAcqStatus status{};
    lib.GetAcqStatus(&status);
    // The elapsed time reads 0 while the run is paused, although counts have been collected.
    EXPECT_EQ(float(status.ElapsedSeconds), 0.0f);
    ASSERT_EQ(lib.GetData(pages), 0);
    const uint64_t paused = std::accumulate(first.begin(), first.end(), uint64_t(0));
    EXPECT_GT(paused, 0u);
    // Resuming, by a second pause or by a start, keeps the memory.
    EXPECT_EQ(lib.PauseAcquisition(), 0);
    EXPECT_EQ(lib.PauseAcquisition(), 0);
    EXPECT_EQ(lib.StartAcquisition(), 0);
    clock_.advance(200);
    pages[0] = second.data();
    ASSERT_EQ(lib.GetData(pages), 0);
    EXPECT_GT(std::accumulate(second.begin(), second.end(), uint64_t(0)), paused);
    EXPECT_EQ(lib.StopAcquisition(), 0);
    EXPECT_EQ(lib.CheckAcquiring(), 0);
}

TEST_F(CardLibraryTest, TimeTagRunDeliversItsBank)
{
    saveTimedSet("0.02");
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 1), 0);
    int32_t bankWords = 0;
    EXPECT_EQ(lib.GetBufferSize(&bankWords), 0);
    EXPECT_EQ(bankWords, 65536);
    EXPECT_EQ(lib.SetDefaultAcqMode(2), 0);
    lib.SetDefaultsForGeometry(0);
    lib.SelectParamSet(0);
    TLifetimeSetupParams setup{};
    lib.GetSetupParams(&setup);
    EXPECT_STREQ(setup.StopCondition, "Time (s)");

    // The filling marks where the delivered data ends: the last word counted must differ from it
    // and the one after must still hold it.
    std::vector<uint32_t> words(LIFETIME_TT_BUFFER_WORDS, 0xDEADBEEF);
    uint32_t count = 12345;
    ASSERT_EQ(lib.StartAcquisition(), 0);
    // The run ends before the bank fills: the wait ends with the run and the
    // partly filled bank is delivered.
    ASSERT_EQ(lib.GetTTData(0, &count, words.data()), 0);
    EXPECT_GT(count, 0u);
    // A bank holds 65536 words, while at 20000 photons a second a run of 0.02 s yields about 400,
    // so the bank cannot fill.
    EXPECT_LT(count, 65536u);
    EXPECT_NE(words[count - 1], 0xDEADBEEF);
    EXPECT_EQ(words[count], 0xDEADBEEF);
    EXPECT_EQ(lib.CheckAcquiring(), 0);
    // The run has ended and the other bank holds nothing: the call succeeds with a count of 0. The
    // banks are 0 and 1, so 2 is refused with code 4.
    EXPECT_EQ(lib.GetTTData(1, &count, words.data()), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(lib.GetTTData(2, &count, words.data()), 4);
    EXPECT_EQ(lib.SetDefaultAcqMode(0), 0);
}

TEST_F(CardLibraryTest, Firmware45RefusesTimeTagging)
{
    saveEmulator({{Setting::Firmware, 45}});
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 0), 0);
    int32_t bankWords = -1;
    lib.GetBufferSize(&bankWords);
    // This firmware has no bank, which is reported as a size of 0 with -1 overwritten. A host can
    // learn this before it asks for the mode.
    EXPECT_EQ(bankWords, 0);
    ui_.clear();
    EXPECT_EQ(lib.SetDefaultAcqMode(2), 7);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "Time Tagging Mode not available with this Firmware Version");
    EXPECT_EQ(ui_.messages()[0].caption, "Darvo Error");
    EXPECT_EQ(ui_.messages()[0].icon, vexa::MsgIcon::Error);
    // The refusal leaves the library usable: histogram mode can still be chosen and the setup
    // read.
    EXPECT_EQ(lib.SetDefaultAcqMode(0), 0);
    TLifetimeSetupParams setup{};
    lib.GetSetupParams(&setup);
    EXPECT_EQ(uint32_t(setup.ChannelsPerPage), 512u); // the first run's set: 512 channels
}

TEST_F(CardLibraryTest, GeometryTwoReadsBothPagesAndPeakCountsAtTheStopChannel)
{
    vexa::Registry& r = vexa::Registry::instance();
    // The stop condition is 50 counts in channel 5 of 64. The channel counts because
    // StoppingAtChan is set along with it.
    r.writeDWord(vexa::Hive::LocalMachine, SetKey, "NumChansDivIndex", 6); // 64 channels
    r.writeDWord(vexa::Hive::LocalMachine, SetKey, "StopConditionIndex", 0);
    r.writeString(vexa::Hive::LocalMachine, SetKey + "\\StopValues", "StopCond0", "50");
    r.writeDWord(vexa::Hive::LocalMachine, SetKey, "StoppingAtChan", 1);
    r.writeDWord(vexa::Hive::LocalMachine, SetKey, "StopChan", 5);
    saveEmulator({{Setting::IrfPosition, 1}, {Setting::CountRate, 1e6}});
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 0), 0);
    lib.SetDefaultsForGeometry(2);
    lib.SelectParamSet(0);
    ASSERT_EQ(lib.StartAcquisition(), 0);
    ASSERT_TRUE(lib.runToEnd());
    // The second page starts filled with 3, so zeros afterwards prove that it was read; a page
    // that was skipped would keep the 3.
    std::vector<uint32_t> page0(64), page1(64, 3);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page0.data(), page1.data()};
    ASSERT_EQ(lib.GetData(pages), 0);
    EXPECT_EQ(page0[5], 50u); // the run stopped on the photon that reached the preset
    EXPECT_EQ(page1, std::vector<uint32_t>(64, 0)); // page 1 read, empty
    TLifetimeAcqStatus status{};
    ASSERT_EQ(lib.GetAcqStatus(&status), 0);
    EXPECT_STREQ(status.StopCondition, "Peak Counts");
    EXPECT_EQ(uint32_t(status.PeakCounts), 50u);
    EXPECT_EQ(float(status.StopValue), 50.0f);
}

TEST_F(CardLibraryTest, FailedPeakReadReportsTheFailure)
{
    // The stop is set far off, so a run that has ended by the last check was ended by the failed
    // transfer and not by its time.
    saveTimedSet("10");
    saveEmulator({{Setting::DmaStuck, 1}});
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 0), 0);
    lib.SetDefaultsForGeometry(0);
    lib.SelectParamSet(0);
    lib.StartAcquisition();
    // Cleared here so that the count below covers the two status calls alone.
    ui_.clear();
    TLifetimeAcqStatus status{};
    EXPECT_EQ(lib.GetAcqStatus(&status), 4);
    // One fault, one message, however often the host asks after it.
    EXPECT_EQ(lib.GetAcqStatus(&status), 4);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, "DMA Transfer Time out.");
    EXPECT_EQ(ui_.messages()[0].caption, "Darvo Card Error");
    EXPECT_EQ(lib.CheckAcquiring(), 0); // the run was stopped
}

// The widgets that exist, by class and object name, to say which appeared.
QStringList widgetNames()
{
    QStringList names;
    // Hidden widgets are listed too, so a form that was created but not shown is noticed as well.
    for (QWidget* w : QApplication::allWidgets())
        names << QString::fromLatin1(w->metaObject()->className()) + ":" + w->objectName();
    // Qt gives no fixed order for this list, so it is sorted to make two readings comparable.
    names.sort();
    return names;
}

TEST_F(CardLibraryTest, ExportsRunWithoutAFormUntilADialogIsOpened)
{
    saveTimedSet("0.05");
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    // Taken after loading and before InitialiseDLL, so a form built during initialisation would
    // count as new.
    const QStringList before = widgetNames();
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 1), 0);
    int32_t bankWords = 0;
    EXPECT_EQ(lib.GetBufferSize(&bankWords), 0);
    EXPECT_EQ(lib.SetDefaultAcqMode(2), 0);
    EXPECT_EQ(lib.SetDefaultAcqMode(0), 0);
    EXPECT_EQ(lib.SetDefaultsForGeometry(0), 0);
    EXPECT_EQ(lib.SelectParamSet(0), 0);
    TLifetimeSetupParams setup{};
    ASSERT_EQ(lib.GetSetupParams(&setup), 0);
    EXPECT_EQ(uint32_t(setup.ChannelsPerPage), 1024u);
    EXPECT_STREQ(setup.TACSetting, "50ns");
    EXPECT_STREQ(setup.StopCondition, "Time (s)");
    ASSERT_EQ(lib.StartAcquisition(), 0);
    EXPECT_EQ(lib.PauseAcquisition(), 0);
    EXPECT_EQ(lib.PauseAcquisition(), 0);
    ASSERT_TRUE(lib.runToEnd());
    std::vector<uint32_t> page(1024);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
    EXPECT_EQ(lib.GetData(pages), 0);
    EXPECT_GT(std::accumulate(page.begin(), page.end(), uint64_t(0)), 0u);
    TLifetimeAcqStatus status{};
    EXPECT_EQ(lib.GetAcqStatus(&status), 0);
    EXPECT_EQ(uint32_t(status.PeakCounts), *std::max_element(page.begin(), page.end()));
    int32_t start = -1, stop = -1;
    EXPECT_EQ(lib.GetSignalRates(&start, &stop), 0);
    EXPECT_EQ(lib.StopAcquisition(), 0);
    EXPECT_EQ(widgetNames(), before);

    // A dialog needs the form; it shows what the exports chose before it.
    EXPECT_EQ(lib.SetDefaultAcqMode(2), 0);
    EXPECT_EQ(lib.OpenManualDialog(10, 20), 0);
    QWidget* form = nullptr;
    // The library returns no pointer to its form, so it is looked for by object name among the
    // top-level windows. It is still open after OpenManualDialog has returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormLifetimeLive")
            form = w;
    ASSERT_NE(form, nullptr) << widgetNames().join(' ').toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Darvo TT Mode");
    EXPECT_EQ(form->findChild<QComboBox*>("ComboBoxTimeRange")->currentText(), "50ns");
    EXPECT_EQ(form->findChild<QComboBox*>("ComboBoxChannels")->currentText(), "1024");
    auto* conditions = form->findChild<QComboBox*>("ComboBoxStopCondition");
    EXPECT_EQ(conditions->currentText(), "Time (s)");
    EXPECT_EQ(conditions->findText("Peak Counts"), -1);
    EXPECT_EQ(form->findChild<QLineEdit*>("FlospeditStopValue")->text(), "0.050");
}

// The instrument's world attached, as while the emulated controller runs:
// what `vexaemulator irf` and `decay` load acts on the running library at
// its next run. The sample at the power-on wavelengths, its photons timed
// one by one (no pile-up), against a response at 5 ns with 0.5 ns FWHM.
TEST_F(CardLibraryTest, LoadedResponseAndDecayReachTheRunningLibraryThroughTheWorld)
{
    saveTimedSet("2");
    saveEmulator({{Setting::PileUp, 0}});
    vexa::instrument::ScopedAttachedWorld world;
    CardLibrary lib;
    ASSERT_TRUE(lib.complete()) << lib.error;
    ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, 1), 0);
    ASSERT_EQ(lib.SetDefaultAcqMode(0), 0);
    ASSERT_EQ(lib.SetDefaultsForGeometry(0), 0);
    ASSERT_EQ(lib.SelectParamSet(0), 0);
    const double width = 50.0 / 1024;
    // One complete run of 2 s and its counts. It is used twice, and the second run must start from
    // empty memory, or its total could not match the first one below.
    const auto measure = [&] {
        std::vector<uint32_t> page(1024);
        uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
        EXPECT_EQ(lib.StartAcquisition(), 0);
        EXPECT_TRUE(lib.runToEnd());
        EXPECT_EQ(lib.GetData(pages), 0);
        // Left in, these photons would be counted twice.
        page[0] = 0; // a copy of channel 1
        return page;
    };
    const auto total = [](const std::vector<uint32_t>& p) {
        return double(std::accumulate(p.begin(), p.end(), uint64_t(0)));
    };

    // With no lifetimes loaded, the run records the response alone, which is the reference for the
    // second run.
    vexa::emu::loadDecay({}, {});
    const auto response = measure();
    const double photons = total(response);
    ASSERT_GT(photons, 1000.0);
    // Everything within 5 sd of the response (the dark counts add about
    // 0.2 photons over the whole range in 2 s).
    const double sd = 0.5 / 2.3548200450309493;
    double inside = 0;
    for (int k = int((5 - 5 * sd) / width); k <= int((5 + 5 * sd) / width); ++k)
        inside += response[size_t(k)];
    // Two photons are allowed outside, for the dark counts.
    EXPECT_GE(inside, photons - 2);

    vexa::emu::loadDecay({3.0}, {});
    const auto decay = measure();
    // The sample's photons are kept, now spread over a 3 ns exponential:
    // their mean time is the response's plus the lifetime.
    EXPECT_NEAR(total(decay), photons, 5 * std::sqrt(2 * photons));
    double weighted = 0;
    // The half puts a photon in the middle of its channel: channel 102 stands for 102.5 x 0.0488 =
    // 5.005 ns. Counting starts at 1 because channel 0 was emptied.
    for (size_t k = 1; k < decay.size(); ++k)
        weighted += decay[k] * (double(k) + 0.5) * width;
    // The mean of N exponential times scatters by the lifetime over the root of N; for 10000
    // photons five times that is 0.15 ns. The 45 ns after the response are 15 lifetimes, so the
    // cut-off tail does not matter.
    EXPECT_NEAR(weighted / total(decay) - 5.0, 3.0, 5 * 3.0 / std::sqrt(total(decay)));
    EXPECT_EQ(lib.StopAcquisition(), 0);
}

TEST(CardLibraryReload, HundredLoadsStartFreshAndLeaveNothing)
{
    vexa::test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    vexa::ManualClock clock(1000, 1);
    vexa::ScopedClock scope(clock);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        {
            // The inner block unloads the library before the check that it has left memory.
            CardLibrary lib;
            ASSERT_TRUE(lib.complete()) << lib.error;
            int32_t words = -1;
            // State code 2 as the first answer shows that nothing of the round before survived,
            // neither its card nor its initialised state.
            ASSERT_EQ(lib.GetBufferSize(&words), 2); // fresh: not initialised
            // The last argument alternates between 0 and 1 and the parameter set goes round 0 to
            // 2, so the rounds are not all alike.
            ASSERT_EQ(lib.InitialiseDLL(nullptr, 3, uint8_t(i % 2)), 0);
            EXPECT_EQ(lib.SelectParamSet(i % 3), 0);
            EXPECT_EQ(lib.OpenManualDialog(10, 10), 0);
            EXPECT_EQ(lib.StartAcquisition(), 0);
            EXPECT_EQ(lib.StopAcquisition(), 0);
        }
        // Stops at the first round that leaves the library mapped, since the rounds after it would
        // no longer start fresh.
        ASSERT_FALSE(libraryMapped());
    }
    EXPECT_TRUE(ui.messages().empty());
#if defined(__SANITIZE_ADDRESS__)
    // Asked after the last unload, when memory that was held only by the library's own variables
    // can no longer be reached and counts as leaked. This form of the check returns a result
    // instead of ending the program.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
