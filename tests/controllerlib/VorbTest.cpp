// The simulated controller library: every export is reachable by its
// documented C name, answers 0 and leaves the caller's values alone; the
// flash-lamp readback answers 50.

#include "controllerlib/Vorb.h"

#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Values put into every out-parameter before a call; they must survive it.
struct OutValues {
    // The values are nonzero and differ from each other, so a call that clears or overwrites its
    // output is noticed.
    int32_t i1 = 0x11223344, i2 = -77, i3 = 123456;
    float f1 = 12.5f, f2 = -3.25f, f3 = 1e6f;
    // The micro-stepper calibration calls receive this whole array through a pointer to its first
    // record, so a change to the second or third record shows as well.
    TCalibInfo calib[3] = {{1, 0.5f, 1200}, {2, 0.75f, 600}, {3, 1.25f, 2400}};
};

// One row of the export table: the C name to look up in the library, and a wrapper that gives
// functions with different parameters one common signature.
struct Export {
    const char* name;
    std::function<int32_t(OutValues&)> call;
};

// Builds the table that both the symbol test and the call test walk through. Name and call are
// written separately in each row and nothing ties them together, so a new row must name the same
// function twice. Calls with outputs receive addresses inside the caller's OutValues, which must
// therefore live until the call returns.
std::vector<Export> allExports()
{
    // The handle is a made-up number that refers to no real window; it can be passed on but not
    // used as one. The lambdas capture it by value, because they run after this function has
    // returned and a reference would dangle.
    VorbHwnd h = reinterpret_cast<VorbHwnd>(0x1234);
    return {
        {"VorbCryostatPresent", [=](OutValues&) { return VorbCryostatPresent(h); }},
        {"VorbCryostatLocal", [=](OutValues&) { return VorbCryostatLocal(h); }},
        {"VorbCryostatRemote", [=](OutValues&) { return VorbCryostatRemote(h); }},
        {"VorbInitialiseCryostat", [=](OutValues&) { return VorbInitialiseCryostat(h); }},
        {"VorbCryostatRead", [=](OutValues& o) { return VorbCryostatRead(h, &o.f1); }},
        {"VorbCryostatSet", [=](OutValues&) { return VorbCryostatSet(h, 77.0f); }},
        {"VorbCryostatSetPIDAuto", [=](OutValues&) { return VorbCryostatSetPIDAuto(h, 1); }},
        {"VorbCryostatSetHeaterAuto", [=](OutValues&) { return VorbCryostatSetHeaterAuto(h, 1); }},
        {"VorbSetBusy", [=](OutValues&) { return VorbSetBusy("ApplyBtn"); }},
        {"VorbClearBusy", [=](OutValues&) { return VorbClearBusy("ApplyBtn"); }},
        {"VorbMonitorBusy", [=](OutValues&) { return VorbMonitorBusy("RefreshTimer"); }},
        {"VorbWaitUntilFree", [=](OutValues&) { return VorbWaitUntilFree(h, "InitScan"); }},
        {"VorbActive", [=](OutValues&) { return VorbActive(1, "Entering EmSetup..."); }},
        {"VorbInitialiseController", [=](OutValues&) { return VorbInitialiseController(h); }},
        {"VorbInitialiseAll", [=](OutValues&) { return VorbInitialiseAll(h, 0, 1); }},
        {"VorbSetDevice", [=](OutValues&) { return VorbSetDevice(h, 1, 4000); }},
        {"VorbReadDevice", [=](OutValues& o) { return VorbReadDevice(h, &o.i1, 1); }},
        {"VorbReadPolariser", [=](OutValues& o) { return VorbReadPolariser(h, &o.i1, 9); }},
        {"VorbSetPolariser", [=](OutValues&) { return VorbSetPolariser(h, 9, 5, 450); }},
        {"VorbReadnFLamp", [=](OutValues& o) { return VorbReadnFLamp(h, &o.f1, &o.f2, &o.f3); }},
        {"VorbSetnFEHT", [=](OutValues&) { return VorbSetnFEHT(h, 6.5f); }},
        {"VorbSetnFFreq", [=](OutValues&) { return VorbSetnFFreq(h, 40000.0f); }},
        {"VorbSetuFLampFine", [=](OutValues&) { return VorbSetuFLampFine(h, 12.5f, 0.1f); }},
        {"VorbSetuFLamp", [=](OutValues&) { return VorbSetuFLamp(h, 100, 0.1f); }},
        {"VorbSetuFLampLatency", [=](OutValues&) { return VorbSetuFLampLatency(h, 3); }},
        {"VorbReadSlowRateHUX", [=](OutValues& o) { return VorbReadSlowRateHUX(h, &o.i1, 2, 10); }},
        {"VorbReadTemperature", [=](OutValues& o) { return VorbReadTemperature(h, &o.f1); }},
        {"VorbSetDelay", [=](OutValues&) { return VorbSetDelay(h, 1, 2.5f); }},
        {"VorbSetTACtimes", [=](OutValues&) { return VorbSetTACtimes(h, 4); }},
        {"ToskLFTSetFreq", [=](OutValues&) { return ToskLFTSetFreq(h, 10.0f); }},
        {"ToskLFTSetPulseWidth", [=](OutValues&) { return ToskLFTSetPulseWidth(h, 5); }},
        {"ToskLFTSetPolarity", [=](OutValues&) { return ToskLFTSetPolarity(h, 1); }},
        {"ToskLFTSetDelay", [=](OutValues&) { return ToskLFTSetDelay(h, 20); }},
        {"ToskLFTMove", [=](OutValues&) { return ToskLFTMove(h, 1, 1); }},
        {"ToskLQTSetFreq", [=](OutValues&) { return ToskLQTSetFreq(h, 10.0f); }},
        {"ToskLQTSetPulseWidth", [=](OutValues&) { return ToskLQTSetPulseWidth(h, 5); }},
        {"ToskLQTSetPolarity", [=](OutValues&) { return ToskLQTSetPolarity(h, 0); }},
        {"ToskLQTSetDelay", [=](OutValues&) { return ToskLQTSetDelay(h, 20); }},
        {"ToskLQTSetWait", [=](OutValues&) { return ToskLQTSetWait(h, 3); }},
        {"ToskLQTMove", [=](OutValues&) { return ToskLQTMove(h, 10, 0); }},
        {"ToskLSSetFreq", [=](OutValues&) { return ToskLSSetFreq(h, 10.0f); }},
        {"ToskLSSetPreDelay", [=](OutValues&) { return ToskLSSetPreDelay(h, 2); }},
        {"ToskLSSetPulseWidth", [=](OutValues&) { return ToskLSSetPulseWidth(h, 5); }},
        {"ToskLSSetMode", [=](OutValues&) { return ToskLSSetMode(h, 1, 2); }},
        {"ToskPSSetFreq", [=](OutValues&) { return ToskPSSetFreq(h, 10.0f); }},
        {"ToskPSSetPulseWidth", [=](OutValues&) { return ToskPSSetPulseWidth(h, 5); }},
        {"ToskPSSetMode", [=](OutValues&) { return ToskPSSetMode(h, 1, 2); }},
        {"ToskFLTSetFreq", [=](OutValues&) { return ToskFLTSetFreq(h, 10.0f); }},
        {"ToskFLTSetPulseWidth", [=](OutValues&) { return ToskFLTSetPulseWidth(h, 5); }},
        {"ToskFLTSetDelay", [=](OutValues&) { return ToskFLTSetDelay(h, 20); }},
        {"ToskFLTSetPulseHeight", [=](OutValues&) { return ToskFLTSetPulseHeight(h, 7); }},
        {"ToskFLTEnable", [=](OutValues&) { return ToskFLTEnable(h, 1); }},
        {"ToskFLTGetReadback", [=](OutValues& o) { return ToskFLTGetReadback(h, 0, &o.i1); }},
        {"ToskICCDSetFreq", [=](OutValues&) { return ToskICCDSetFreq(h, 10.0f); }},
        {"ToskICCDSetPolarity", [=](OutValues&) { return ToskICCDSetPolarity(h, 1); }},
        {"ToskICCDMove", [=](OutValues&) { return ToskICCDMove(h, 1); }},
        {"ToskSFTSetFreq", [=](OutValues&) { return ToskSFTSetFreq(h, 10.0f); }},
        {"ToskSFTSetPulseWidth", [=](OutValues&) { return ToskSFTSetPulseWidth(h, 5); }},
        {"ToskSFTSetPolarity", [=](OutValues&) { return ToskSFTSetPolarity(h, 1); }},
        {"ToskSFTSetDelay", [=](OutValues&) { return ToskSFTSetDelay(h, 20); }},
        {"ToskSFTMove", [=](OutValues&) { return ToskSFTMove(h, 1); }},
        {"FenkHwConfig", [=](OutValues& o) { return FenkHwConfig(h, &o.i1); }},
        {"FenkGetFwVersion", [=](OutValues& o) { return FenkGetFwVersion(h, &o.i1, &o.i2); }},
        {"ToskSFTSetWait", [=](OutValues&) { return ToskSFTSetWait(h, 3); }},
        {"VorbSetTemperature", [=](OutValues&) { return VorbSetTemperature(h, 25.0f); }},
        {"VorbInitDevice", [=](OutValues&) { return VorbInitDevice(h, 38); }},
        {"VorbReadDeviceCalib", [=](OutValues& o) { return VorbReadDeviceCalib(h, &o.i1, 38); }},
        {"VorbSetDeviceCalib", [=](OutValues&) { return VorbSetDeviceCalib(h, 38, 100); }},
        {"VorbReadMicroStepperDeviceCalib",
         [=](OutValues& o) { return VorbReadMicroStepperDeviceCalib(h, o.calib, 48); }},
        {"VorbSetMicroStepperDeviceCalib",
         [=](OutValues& o) { return VorbSetMicroStepperDeviceCalib(h, o.calib, 48); }},
        {"VorbStepDevice", [=](OutValues&) { return VorbStepDevice(h, 1, '+'); }},
        {"VorbZeroDevice", [=](OutValues&) { return VorbZeroDevice(h, 1); }},
        {"VorbCheckForController", [=](OutValues&) { return VorbCheckForController(h); }},
    };
}

// The path is built from the executable's folder, so the lookup does not depend on the current
// directory or the library search path.
std::string vorbPath()
{
    return vexa::executableFolder() + "/libVorb.so";
}

} // namespace

// The record's bytes are part of the library's binary interface: three 4-byte fields without
// padding, 12 bytes together. A caller built with another layout would read the wrong fields.
TEST(VorbLibrary, CalibRecordIsPackedLittleEndian)
{
    const TCalibInfo c{-2, 1.5f, 1200};
    // int32 -2, float 1.5 (0x3FC00000), int32 1200 (0x4B0), each little-endian.
    const unsigned char expected[12] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                                        0xB0, 0x04, 0x00, 0x00};
    // A different size ends the test here, because the memcmp below reads 12 bytes from the
    // record.
    ASSERT_EQ(sizeof(TCalibInfo), 12u);
    // The offsets are checked apart from the bytes, so a moved field is reported by name and not
    // only as a mismatch somewhere in the record.
    EXPECT_EQ(offsetof(TCalibInfo, Linearisation), 4u);
    EXPECT_EQ(offsetof(TCalibInfo, GrooveDensity), 8u);
    EXPECT_EQ(std::memcmp(&c, expected, sizeof expected), 0);
}

// Looks each table name up in the loaded library. The names are found only if the functions are
// exported with C linkage, since C++ linkage would mangle them.
TEST(VorbLibrary, ExportsTheSeventyThreeFunctionsByTheirCNames)
{
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in the
    // process. A null result thus means that the test program is not running with the library at
    // this path.
    void* lib = dlopen(vorbPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The test must stop on null: on Linux a null handle equals RTLD_DEFAULT, and dlsym would then
    // search the whole program instead of this library.
    ASSERT_NE(lib, nullptr) << "the test program links " << vorbPath();
    const auto exports = allExports();
    // The count catches a row dropped from or added to the table; the loop below can only check
    // rows that are there. A new export needs this number changed too.
    EXPECT_EQ(exports.size(), 73u);
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(dlsym(lib, e.name), nullptr);
    }
    // The library state stays private.
    EXPECT_EQ(dlsym(lib, "_ZN4vexa9vorbStateEv"), nullptr);
    // Even with RTLD_NOLOAD a successful dlopen takes a reference, which is given back here. The
    // library stays loaded because the program itself is linked to it.
    dlclose(lib);
}

// Runs each wrapper once and compares all outputs afterwards, including those the call was not
// given, so a write through a wrong pointer inside the struct would show too.
TEST(VorbLibrary, EveryCallSucceedsAndLeavesOutValuesAlone)
{
    for (const auto& e : allExports()) {
        SCOPED_TRACE(e.name);
        // Each call starts from fresh values, so a change made by one call cannot be blamed on the
        // next.
        OutValues o;
        const OutValues before = o;
        EXPECT_EQ(e.call(o), 0);
        // This call does write its output, 50 into i1, so only its return value is checked here;
        // its own test below covers the output. The std::string makes the comparison go by text
        // and not by pointer.
        if (std::string(e.name) == "ToskFLTGetReadback")
            continue;
        EXPECT_EQ(o.i1, before.i1);
        EXPECT_EQ(o.i2, before.i2);
        EXPECT_EQ(o.i3, before.i3);
        // Exact comparison is right for these floats, since an untouched value equals its copy to
        // the last bit.
        EXPECT_EQ(o.f1, before.f1);
        EXPECT_EQ(o.f2, before.f2);
        EXPECT_EQ(o.f3, before.f3);
        // The record has no padding, as the layout test shows, so comparing bytes compares exactly
        // the fields.
        EXPECT_EQ(std::memcmp(o.calib, before.calib, sizeof o.calib), 0);
    }
}

// The readback is 50 whatever measurement number is passed, negative ones included, and a null
// handle is accepted.
TEST(VorbLibrary, FlashLampReadbackWritesFifty)
{
    for (int32_t meas : {0, 1, -1, 1000}) {
        SCOPED_TRACE(meas);
        // The start value differs from 50, so the check passes only if the call wrote the result.
        int32_t read = -5;
        EXPECT_EQ(ToskFLTGetReadback(nullptr, meas, &read), 0);
        EXPECT_EQ(read, 50);
    }
}
