/*
 * Changes the shadow first, then sends the whole word over the bus.
 */
#include "cardlib/TIOPort.h"

#include "cardlib/RegisterBus.h"

TIOPort::TIOPort(vexa::RegisterBus* bus, uint32_t reg, uint32_t initial)
    : shadow_(initial), bus_(bus), reg_(reg)
{
    Write();
}

void TIOPort::Write()
{
    bus_->write32(reg_, shadow_);
}

void TIOPort::SetValue(uint32_t v)
{
    shadow_ = v;
    Write();
}

uint32_t TIOPort::Read() const
{
    return bus_->read32(reg_);
}

void TIOPort::SetBits(uint32_t mask)
{
    shadow_ |= mask;
    Write();
}

void TIOPort::ClearBits(uint32_t mask)
{
    ClearShadowBits(mask);
    Write();
}

void TIOPortSection::SetValue(uint32_t v)
{
    // Clearing only the shadow keeps the card from seeing an empty field between the old value and
    // the new.
    port_->ClearShadowBits(mask_);
    port_->SetBits((v << shift_) & mask_);
}
