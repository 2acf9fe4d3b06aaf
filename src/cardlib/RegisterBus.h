#pragma once
// The card's 32 registers as the host reaches them. On hardware they are a
// mapped memory range; here every access goes through this interface so that
// whatever sits behind it (the emulated card, a test stub) sees each write.

#include <cstdint>

namespace vexa {

class RegisterBus {
public:
    virtual ~RegisterBus() = default;
    // reg: register index 0..31. Reads of a register the card does not decode
    // answer what the card leaves there; indices above 31 are not decoded.
    virtual uint32_t read32(uint32_t reg) = 0;
    virtual void write32(uint32_t reg, uint32_t value) = 0;
};

} // namespace vexa
