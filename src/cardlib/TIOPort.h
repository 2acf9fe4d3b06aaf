#pragma once
// One 32-bit card register with a shadow of its last written value, and a
// bit field inside such a register. Writes are read-modify-write on the
// shadow, never on the live register, so a field write does not read the
// card; reads always go to the card. Not for use by two threads.

#include <cstdint>

namespace vexa {
class RegisterBus;
}

class TIOPort {
public:
    // Sets the shadow to `initial` and writes it to the register at once.
    // The bus must outlive the port.
    TIOPort(vexa::RegisterBus* bus, uint32_t reg, uint32_t initial);
    virtual ~TIOPort() = default;
    TIOPort(const TIOPort&) = delete;
    TIOPort& operator=(const TIOPort&) = delete;

    // Stores the shadow into the register.
    virtual void Write();
    void SetValue(uint32_t v);
    // The register's live value; the shadow is neither used nor changed.
    uint32_t Read() const;
    void SetBits(uint32_t mask);
    void ClearShadowBits(uint32_t mask) { shadow_ &= ~mask; }
    void ClearBits(uint32_t mask);

    uint32_t Shadow() const { return shadow_; }
    uint32_t Register() const { return reg_; }

private:
    uint32_t shadow_;
    vexa::RegisterBus* bus_;
    uint32_t reg_;
};

class TIOPortSection {
public:
    // mask: the field's bits in register position; shift: its lowest bit.
    TIOPortSection(TIOPort* port, uint32_t mask, uint32_t shift)
        : port_(port), shift_(shift), mask_(mask) {}

    // Exactly one register write: bits outside the field come from the
    // shadow, the field gets (v << shift) AND mask.
    void SetValue(uint32_t v);
    // The field of the live register.
    uint32_t Read() const { return (port_->Read() & mask_) >> shift_; }

private:
    TIOPort* port_;
    uint32_t shift_;
    uint32_t mask_;
};
