#pragma once
// A temperature plant of the emulated instrument (the cryostat or the water
// bath): it moves towards its set point at a fixed rate while its heater is
// automatic, and drifts towards its floor at another rate while it is off.
// A fresh plant stands in equilibrium at its start temperature (the room's):
// its coolant goes in with the first set point, so until then it stays
// there whatever its heater does. Time is the platform clock's; the plant
// catches up with it at each call.

#include <cstdint>

namespace vexa::instrument {

class TemperaturePlant {
public:
    // Temperatures in the plant's own unit; rates in that unit per second.
    TemperaturePlant(double start, double rate, double driftRate, double floor, uint32_t nowMs);

    double value(uint32_t nowMs);
    double target() const { return target_; }
    void setTarget(double target, uint32_t nowMs);
    bool heaterAuto() const { return heaterAuto_; }
    void setHeaterAuto(bool on, uint32_t nowMs);

private:
    void advance(uint32_t nowMs);

    double value_;
    double target_;
    double rate_;
    double driftRate_;
    double floor_;
    double start_;
    bool heaterAuto_ = true;
    bool cooling_ = false; // a set point was given: the coolant is in
    uint32_t lastMs_;
};

} // namespace vexa::instrument
