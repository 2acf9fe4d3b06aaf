#pragma once
// Shared set-up of the card tests: a scripted UI, a manual clock that moves
// 1 ms on every read (so that the card object's waits end), and emulator
// settings of the test's own with a private FRAM file and the write log on.

#include "platform/Clock.h"
#include "cardlib/emulator/EmulatedCard.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "ScriptedUi.h"
#include "cardlib/TTCSPCCard.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace cardtest {

using vexa::emu::EmulatedCard;
using vexa::emu::EmulatorSettings;
using vexa::emu::Setting;

inline EmulatorSettings testSettings(const QTemporaryDir& dir)
{
    EmulatorSettings s;
    s.framFile = (dir.path() + "/fram.bin").toStdString();
    s.set(Setting::RecordWrites, 1);
    return s;
}

class CardTest : public ::testing::Test {
protected:
    CardTest() : clock_(1000, 1), clockScope_(clock_), emulator_(testSettings(dir_))
    {
        ui_.setAutoAnswerMessages(true);
    }

    EmulatorSettings& settings() { return emulator_.settings(); }
    EmulatedCard& emulated() { return *EmulatedCard::current(); }

    // Opens a card that must be ready, with one histogram page at 0.
    std::unique_ptr<TTCSPCCard> openCard()
    {
        auto card = std::make_unique<TTCSPCCard>();
        EXPECT_TRUE(card->Ready());
        card->Pages().count = 1;
        card->Pages().addresses[0] = 0;
        return card;
    }

    // Programs the "50ns" range with the given channel count (64..4096).
    static void programWindow(TTCSPCCard& card, int channels)
    {
        TTimeRangeRecord range;
        range.tacIndex = 4;
        card.ApplyTimeRange(range, 0, 0);
        int index = 0;
        while ((4096 >> index) > channels)
            ++index;
        card.SetChannelDivider(index);
    }

    static void setStop(TTCSPCCard& card, int condition, float value, int chan = 0, int page = 0,
                        bool atChan = false, bool onPage = false)
    {
        TStopRecord stop;
        stop.conditionIndex = condition;
        stop.stopValue = value;
        stop.stopChan = chan;
        stop.stopPage = page;
        stop.stopAtChan = atChan;
        stop.stopOnPage = onPage;
        card.SetStopCondition(stop);
    }

    // Runs until the card stops by itself, reading its run state.
    static void runToEnd(TTCSPCCard& card)
    {
        card.ClearMemory();
        card.Start();
        while (card.IsRunning()) {
        }
    }

    static std::vector<uint32_t> readPage0(TTCSPCCard& card, int channels)
    {
        std::vector<uint32_t> page(channels);
        uint32_t* buffers[256] = {page.data()};
        card.ReadHistogram(channels, buffers);
        return page;
    }

    QTemporaryDir dir_;
    vexa::test::ScriptedUi ui_;
    vexa::ManualClock clock_;
    vexa::ScopedClock clockScope_;
    vexa::emu::ScopedEmulatorSettings emulator_;
};

} // namespace cardtest

namespace cardtest {

// Decodes time-tag words as the host does: kind in bits 31-30; photons
// carry the time since the previous word above the channel bits, overflow
// words a number of periods of 2^(30-c) ticks, lost-time words ticks.
struct DecodedPhoton {
    uint64_t tick;
    uint32_t channel;
};

inline std::vector<DecodedPhoton> decodeTimeTags(const std::vector<uint32_t>& words,
                                                 uint32_t channels, uint64_t* lostWords = nullptr)
{
    uint32_t c = 0;
    while ((1u << c) < channels)
        ++c;
    std::vector<DecodedPhoton> photons;
    uint64_t t = 0;
    for (uint32_t w : words) {
        const uint32_t kind = w >> 30;
        const uint32_t field = w & 0x3FFFFFFFu;
        if (kind <= 1) {
            t += field >> c;
            photons.push_back({t, field & (channels - 1)});
        } else if (kind == 2) {
            t += uint64_t(field) << (30 - c);
        } else {
            t += field;
            if (lostWords)
                ++*lostWords;
        }
    }
    return photons;
}

} // namespace cardtest
