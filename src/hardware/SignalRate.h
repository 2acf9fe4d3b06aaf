#pragma once
// A detector's count rate by signal-rate channel (the MuxChan of a detector
// or lamp):
//   below 10   the controller, VorbReadSlowRateHUX over readings x 100 ms;
//   10, 11     the current card binding: channel 10 its start rate, 11 its
//              stop rate (stop input A), one reading per 100 ms, each
//              divided by 10;
//   12 to 19   the card's other inputs (stop input B): the card counts
//              none of them, so no rate (-3);
//   20 to 29   the current counter binding, its channel (channel - 20);
//   30 and up  no source.
// Result 0 with the rate on success. Failures travel in the rate, for the
// count readouts to show: -1 card (no usable binding, or a failed read),
// -2 counter (likewise), -3 no source (no counter for the channel); the
// result is then 1. A controller failure code is passed on as the result.
//
// A card reading blocks the calling (GUI) thread for readings x 100 ms of
// the millisecond clock; the thread sleeps through the wait. With
// pumpMessages the program's pending messages are handled after each
// reading (one instrument wait turn), so that what the caller shows while
// it reads (a countdown) moves on; without it no messages are pumped.

#include "controllerlib/Vorb.h"

#include <cstdint>
#include <string>

namespace vexa {

inline constexpr int32_t RateNoCard = -1;
inline constexpr int32_t RateNoCounter = -2;
inline constexpr int32_t RateNoSource = -3;

int32_t ReadSignalRate(VorbHwnd hwnd, int32_t& rate, int32_t channel, int32_t readings,
                       bool pumpMessages = false);

// Why no rate can ever be read on a channel, for the operator (empty when
// one can): the card's inputs past stop input A, and channels no library
// counts.
std::string SignalRateGap(int32_t channel);

} // namespace vexa
