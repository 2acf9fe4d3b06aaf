#pragma once
// The card and counter library bindings that a window holding live rates
// keeps while it is open: the counter library with a 100 ms sample time and
// the card library on parameter set 0, so that the rate router reads the
// detectors and the flash lamp on either card.

#include "hardware/GlobalBinding.h"

#include <optional>

namespace vexa {

class RateBindings {
public:
    // Binds the counter library, then the card library. A library that
    // cannot be loaded is reported as the application reports an error
    // (its text, the application's name, the error icon) and the card
    // binding is not tried after a missing counter library; bound() then
    // answers false.
    explicit RateBindings(void* hwnd);
    ~RateBindings();
    RateBindings(const RateBindings&) = delete;
    RateBindings& operator=(const RateBindings&) = delete;

    bool bound() const { return bound_; }
    // Lets both bindings go (card first).
    void release();

private:
    std::optional<WembDLLUse> counter_;
    std::optional<LifetimeDLLUse> card_;
    bool bound_ = false;
};

} // namespace vexa
