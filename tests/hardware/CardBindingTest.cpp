// The run-time bindings of the card and counter libraries, against small
// fake libraries built beside the tests: load by file name, required and
// optional entry points, failed initialisation, unload and reload, and the
// shared global binding.

#include "platform/DynamicLibrary.h"
#include "FakeLibraryControl.h"
#include "hardware/GlobalBinding.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TWembDLL.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// An arbitrary non-null value that the tests do not dereference. They compare it with what the
// fake library received, to show that the handle is passed on.
void* const Hwnd = reinterpret_cast<void*>(0xC0FFEE);

// Whether the library of a file name is mapped in this process now.
bool isLoaded(const std::string& fileName)
{
    // RTLD_NOLOAD returns a handle only if the library is already mapped, but that handle counts
    // as a further reference. Without the dlclose, the check itself would keep the library mapped
    // and later checks for unloading would fail.
    void* h = dlopen(vexa::libraryFileName(fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// The record belongs to the loaded library, so the reference may be used only while the binding
// exists. The library must export FakeCard_Control, which the fakes used with this helper do.
FakeCardControl& cardControl(const TDynamicDLL& dll)
{
    return *reinterpret_cast<FakeCardControlProc>(dll.GetProc("FakeCard_Control"))();
}

FakeCounterControl& counterControl(const TDynamicDLL& dll)
{
    return *reinterpret_cast<FakeCounterControlProc>(dll.GetProc("FakeCounter_Control"))();
}

// The card library of this system exports 16 entry points: all bound, and
// the four it lacks left unbound.
void expectSixteenBound(const TLifetimeDLL& dll)
{
    // The entry points have different function types; casting them to void* lets one loop test
    // them all.
    for (void* bound : {(void*)dll.InitialiseDLL, (void*)dll.SelectParamSet,
                        (void*)dll.SetDefaultAcqMode, (void*)dll.SetDefaultsForGeometry,
                        (void*)dll.StartAcquisition, (void*)dll.PauseAcquisition,
                        (void*)dll.StopAcquisition, (void*)dll.OpenManualDialog,
                        (void*)dll.OpenAutoDialog, (void*)dll.CheckAcquiring,
                        (void*)dll.GetAcqStatus, (void*)dll.GetData, (void*)dll.GetSetupParams,
                        (void*)dll.GetBufferSize, (void*)dll.GetTTData, (void*)dll.GetSignalRates})
        EXPECT_NE(bound, nullptr);
    EXPECT_EQ(dll.MCSCheckEndOfSweep, nullptr);
    EXPECT_EQ(dll.MCSLoadOffset, nullptr);
    EXPECT_EQ(dll.SetWembChannels, nullptr);
    EXPECT_EQ(dll.SetLampFrequency, nullptr);
}

// E is named by the caller and F is deduced. An exception of another type is not caught here and
// fails the test by itself.
template <class E, class F>
std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    // FAIL() cannot be used in a function that returns a value, so the failure is recorded and an
    // empty text returned, which then also differs from the expected message.
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace

// Each pass frees its binding at the end of the loop body. An initCalls of 1 in the second pass
// therefore also shows that the library was loaded afresh and not merely reused.
TEST(CardBinding, BindsACompleteCardLibraryAndInitialisesIt)
{
    for (bool live : {true, false}) {
        SCOPED_TRACE(live);
        TLifetimeDLL dll(Hwnd, "FakeCard.DLL", live);
        EXPECT_TRUE(isLoaded("FakeCard.DLL"));
        EXPECT_TRUE(dll.Usable);
        EXPECT_EQ(dll.FileName(), "FakeCard.DLL");
        const FakeCardControl& c = cardControl(dll);
        EXPECT_EQ(c.initCalls, 1);
        EXPECT_EQ(c.initHwnd, Hwnd);
        EXPECT_EQ(c.initSetCount, 3);
        EXPECT_EQ(c.initLive, live ? 1 : 0);
        expectSixteenBound(dll);
        EXPECT_EQ(dll.GetInitialiseFault, nullptr); // an older library
        // The bound entry points reach the library.
        EXPECT_EQ(dll.SelectParamSet(3), 3);
    }
    EXPECT_FALSE(isLoaded("FakeCard.DLL"));
}

// Optional names are looked up in groups, and a missing name ends its own group without touching
// the others: MCSCheckEndOfSweep stays bound though MCSLoadOffset is missing, and SetLampFrequency
// is bound regardless. None of this makes the library unusable.
TEST(CardBinding, OptionalGroupsStopAtTheirFirstMissingName)
{
    TLifetimeDLL dll(Hwnd, "FakeCardOtherOptionals.DLL", true);
    EXPECT_NE(dll.MCSCheckEndOfSweep, nullptr);
    EXPECT_EQ(dll.MCSLoadOffset, nullptr);
    EXPECT_NE(dll.SetLampFrequency, nullptr);
    EXPECT_EQ(dll.GetSignalRates, nullptr);
    EXPECT_EQ(dll.SetWembChannels, nullptr);
    // GetTTData is exported but follows the missing GetBufferSize.
    EXPECT_EQ(dll.GetBufferSize, nullptr);
    EXPECT_EQ(dll.GetTTData, nullptr);
    EXPECT_TRUE(dll.Usable);
}

TEST(CardBinding, MissingLibraryRaisesEDLLException)
{
    struct Case {
        // The constructions are stored as functions so that they run inside messageOf's try block
        // and not while the table is being built.
        std::function<void()> create;
        std::string message;
    } cases[] = {
        {[] { TLifetimeDLL(Hwnd, "NoSuchCard.DLL", true); }, "Could not find 'NoSuchCard.DLL'"},
        // Table index 0 names a library outside this system, absent here.
        {[] { TLifetimeDLL(Hwnd, 0, true); }, "Could not find 'LifetimeOrska.DLL'"},
        {[] { TLifetimeDLL(Hwnd, 6, true); }, "No data acquisition card library with index 6"},
        {[] { TLifetimeDLL(Hwnd, -1, true); }, "No data acquisition card library with index -1"},
        {[] { TWembDLL w(Hwnd, "NoSuchCounter.DLL"); }, "Could not find 'NoSuchCounter.DLL'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Index 0 passes the range check and fails on loading, so its message names a file; 6 and
        // -1 are refused by the table and name the index.
        EXPECT_EQ(messageOf<EDLLException>(c.create), c.message);
    }
}

TEST(CardBinding, MissingLibraryKeepsTheLoadersReason)
{
    try {
        TLifetimeDLL dll(Hwnd, "NoSuchCard.DLL", true);
        // Reached only if the constructor did not throw. FAIL() returns from the test and is not
        // an exception, so the handler below does not see it.
        FAIL();
    } catch (const EDLLException& e) {
        // The loader's text is kept apart from message(), which names the library as the caller
        // did. The loader's own uses the platform's form, libNoSuchCard.so for NoSuchCard.DLL.
        EXPECT_NE(e.LoaderError().find("libNoSuchCard.so"), std::string::npos) << e.LoaderError();
    }
}

TEST(CardBinding, MissingRequiredEntryPointRaisesAndUnloads)
{
    EXPECT_EQ(messageOf<EDLLGetProcException>([] { TLifetimeDLL(Hwnd, "FakeCardNoSetup.DLL", true); }),
              "Could not find function 'GetSetupParams' in FakeCardNoSetup.DLL");
    // The constructor threw, so no binding is left that could free the library later. It must
    // already be unmapped when the exception arrives.
    EXPECT_FALSE(isLoaded("FakeCardNoSetup.DLL"));

    EXPECT_EQ(messageOf<EDLLGetProcException>([] { TWembDLL(Hwnd, "FakeCounterNoVersion.DLL"); }),
              "Could not find function 'GetVersion' in FakeCounterNoVersion.DLL");
    EXPECT_FALSE(isLoaded("FakeCounterNoVersion.DLL"));
}

// A card that fails to initialise is not an exception, unlike a missing library or entry point.
// The object exists with its entry points bound, so callers have to look at Usable before they use
// it. Initialisation is tried once and not repeated.
TEST(CardBinding, FailedInitialisationLeavesABoundUnusableBinding)
{
    TLifetimeDLL dll(nullptr, "FakeCardInitFails.DLL", true);
    EXPECT_FALSE(dll.Usable);
    EXPECT_NE(dll.GetData, nullptr);
    EXPECT_EQ(dll.UnusableMessage(),
              "Could not find data acquisition card for DLL FakeCardInitFails.DLL");
    EXPECT_EQ(cardControl(dll).initCalls, 1);
}

// The users add their own message only when the library has not shown one;
// a library that cannot tell leaves that to them.
TEST(CardBinding, FailureShownOnlyWhenTheLibrarySaysItShowedTheFailure)
{
    const std::pair<const char*, bool> cases[] = {
        {"FakeCardInitFails.DLL", false},
        {"FakeCardFailsSilently.DLL", false},
        {"FakeCardFailureShown.DLL", true},
        {"FakeCardFaultWhileUsable.DLL", false},
    };
    for (const auto& [library, shown] : cases) {
        SCOPED_TRACE(library);
        TLifetimeDLL dll(nullptr, library, true);
        EXPECT_EQ(dll.FailureShown, shown);
    }
}

// The changed bank size is a mark left in the library's own data. It returns to 65536 because a
// real unload discards that data; a library that had stayed mapped would still show 12 and a
// second initialisation.
TEST(CardBinding, FreeingUnloadsAndANewBindingStartsFresh)
{
    {
        TLifetimeDLL dll(Hwnd, "FakeCard.DLL", true);
        cardControl(dll).bankSizeWords = 12;
    }
    EXPECT_FALSE(isLoaded("FakeCard.DLL"));
    TLifetimeDLL again(Hwnd, "FakeCard.DLL", true);
    EXPECT_EQ(cardControl(again).initCalls, 1);
    EXPECT_EQ(cardControl(again).bankSizeWords, 65536);
}

// Result 0 passes silently. A code with a known meaning, such as 4, adds its text after a colon,
// while an unknown one, such as 99, ends the message at the number.
TEST(CardBinding, CheckTurnsAResultCodeIntoEDLLException)
{
    TLifetimeDLL dll(Hwnd, "FakeCard.DLL", true);
    EXPECT_NO_THROW(dll.Check("GetData", 0));
    EXPECT_EQ(messageOf<EDLLException>([&] { dll.Check("GetData", 4); }),
              "GetData in FakeCard.DLL failed with code 4: card error during a data transfer");
    EXPECT_EQ(messageOf<EDLLException>([&] { dll.Check("StartAcquisition", 99); }),
              "StartAcquisition in FakeCard.DLL failed with code 99");
}

TEST(CardBinding, StartUpProbe)
{
    struct Case {
        const char* library;
        bool usable;
        int32_t bankSize;
        std::string error;
    } cases[] = {
        {"FakeCard.DLL", true, 65536, ""},
        {"FakeCardInitFails.DLL", false, 0, ""},
        {"FakeCardOtherOptionals.DLL", true, 0, ""}, // no GetBufferSize: no time tagging
        {"NoSuchCard.DLL", false, 0, "Could not find 'NoSuchCard.DLL'"},
        {"FakeCardNoSetup.DLL", false, 0,
         "Could not find function 'GetSetupParams' in FakeCardNoSetup.DLL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // The probe turns exceptions into the error text. A failed initialisation gives an empty
        // error with usable false, so an empty error alone does not mean that the card works.
        const auto r = vexa::probeCardLibrary(Hwnd, c.library);
        EXPECT_EQ(r.usable, c.usable);
        EXPECT_EQ(r.bankSizeWords, c.bankSize);
        EXPECT_EQ(r.error, c.error);
        // The probe must not leave its library mapped, whichever way it ended.
        EXPECT_FALSE(isLoaded(c.library));
    }
}

TEST(CardBinding, SystemCardLibraryBindsByItsTableIndex)
{
    EXPECT_EQ(TLifetimeDLL::LibraryName(TLifetimeDLL::QazPCIIndex), "LifetimeQazPCI.DLL");
    TLifetimeDLL dll(Hwnd, TLifetimeDLL::QazPCIIndex, false);
    expectSixteenBound(dll);
    // Unlike FakeCard.DLL, this library can tell whether it showed an initialisation failure.
    EXPECT_NE(dll.GetInitialiseFault, nullptr);
}

TEST(CardBinding, SystemCardLibraryProbe)
{
    // Without a file name the probe takes the system's own card library, the one checked for
    // unloading below.
    const auto r = vexa::probeCardLibrary(Hwnd);
    EXPECT_EQ(r.error, "");
    // The emulated card has time-tag memory: the time-tagged command shows.
    EXPECT_TRUE(r.usable);
    EXPECT_GT(r.bankSizeWords, 0);
    EXPECT_FALSE(isLoaded("LifetimeQazPCI.DLL"));
}

// As with the card, a counter that fails to initialise raises nothing: the code is kept in
// InitResult, and Usable is false for the 1 returned here. The sample time reaches the library
// unscaled.
TEST(CounterBinding, BindsAndKeepsTheInitialisationResult)
{
    {
        TWembDLL w(Hwnd, "FakeCounter.DLL");
        EXPECT_TRUE(w.Usable);
        EXPECT_EQ(w.InitResult, 0);
        EXPECT_EQ(counterControl(w).initHwnd, Hwnd);
        EXPECT_EQ(w.SetSampleTime(100000), 0);
        EXPECT_EQ(counterControl(w).sampleTimeUs, 100000);
    }
    TWembDLL failed(Hwnd, "FakeCounterInitFails.DLL");
    EXPECT_FALSE(failed.Usable);
    EXPECT_EQ(failed.InitResult, 1);
}

TEST(GlobalBinding, SharedByItsUsersAndFreedByTheLast)
{
    // The binding is global to the process, so one left over from an earlier test would make the
    // first user below a sharer and not the creator.
    ASSERT_EQ(TLifetimeDLL::Current(), nullptr);
    {
        vexa::LifetimeDLLUse first(Hwnd, std::string("FakeCard.DLL"), true);
        EXPECT_TRUE(first.created());
        EXPECT_EQ(TLifetimeDLL::Current(), first.get());
        {
            // A second user reuses the binding whatever it asks for.
            vexa::LifetimeDLLUse second(nullptr, std::string("FakeCardInitFails.DLL"), false);
            EXPECT_FALSE(second.created());
            EXPECT_EQ(second.get(), first.get());
            EXPECT_FALSE(isLoaded("FakeCardInitFails.DLL"));
            // The creator lets go first: the second user keeps it alive.
            first.release();
            EXPECT_EQ(TLifetimeDLL::Current(), second.get());
            // Still the first user's library, initialised once: joining an existing binding does
            // not initialise it again.
            EXPECT_EQ(cardControl(*second).initCalls, 1);
        }
        // The last user's end frees the library, although the creator's object is still in scope.
        EXPECT_EQ(TLifetimeDLL::Current(), nullptr);
        EXPECT_FALSE(isLoaded("FakeCard.DLL"));
    }
    // A creation that fails leaves no binding.
    EXPECT_THROW(vexa::WembDLLUse use(Hwnd, std::string("NoSuchCounter.DLL")), EDLLException);
    EXPECT_EQ(TWembDLL::Current(), nullptr);
}
