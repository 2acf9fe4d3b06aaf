#pragma once
// What the tests' fake card and counter libraries record and answer. Each
// library keeps one of these in its own state (fresh on every load) and
// hands it out through FakeCard_Control / FakeCounter_Control.

#include <cstdint>

struct FakeCardControl {
    // InitialiseDLL
    int initCalls = 0;
    void* initHwnd = nullptr;
    int32_t initSetCount = 0;
    uint8_t initLive = 0xFF;
    // GetBufferSize
    int32_t bankSizeWords = 65536;
    // GetSignalRates: answer i gives startRates[i] / stopRates[i] (the last
    // entry repeats); rateResult is the answer code.
    int32_t startRates[8] = {};
    int32_t stopRates[8] = {};
    int rateCount = 1;
    int rateCalls = 0;
    uint8_t rateResult = 0;
};

struct FakeCounterControl {
    void* initHwnd = nullptr;
    int32_t sampleTimeUs = 0;
    int32_t lastChannel = -100;
    int rateCalls = 0;
    int32_t rate = 0;
    uint8_t rateResult = 0;
};

using FakeCardControlProc = FakeCardControl* (*)();
using FakeCounterControlProc = FakeCounterControl* (*)();
