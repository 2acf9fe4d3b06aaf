#pragma once
// The card library's state code: 2 until InitialiseDLL, then 0 (ready) or
// 1 (no usable card), 2 again when an option value read from the card's
// FRAM proves invalid. While it is not 0 the exports do nothing and answer
// it. One per loaded library; the finaliser puts it back to 2.

#include <cstdint>

namespace cardlib {

uint8_t stateCode();
void setStateCode(uint8_t code);
// Latches state code 2 (an option value read from the FRAM was invalid).
void latchInvalidOptions();

} // namespace cardlib
