/*
 * Moves a temperature only when it is called: each timed call first applies the time elapsed since
 * the last one, stopping at the goal.
 */
#include "instrument/TemperaturePlant.h"

#include <algorithm>

namespace vexa::instrument {

TemperaturePlant::TemperaturePlant(double start, double rate, double driftRate, double floor,
                                   uint32_t nowMs)
    : value_(start), target_(start), rate_(rate), driftRate_(driftRate), floor_(floor), start_(start),
      lastMs_(nowMs)
{
}

void TemperaturePlant::advance(uint32_t nowMs)
{
    // The 32-bit subtraction wraps with the clock, so from 0xFFFFFF00 to 0x100 is 512 ms.
    const double seconds = double(uint32_t(nowMs - lastMs_)) / 1000.0;
    lastMs_ = nowMs;
    const double goal = heaterAuto_ ? target_ : cooling_ ? floor_ : start_;
    const double step = (heaterAuto_ ? rate_ : driftRate_) * seconds;
    if (value_ < goal)
        value_ = std::min(goal, value_ + step);
    else
        value_ = std::max(goal, value_ - step);
}

double TemperaturePlant::value(uint32_t nowMs)
{
    advance(nowMs);
    return value_;
}

void TemperaturePlant::setTarget(double target, uint32_t nowMs)
{
    // Catching up first charges the elapsed time to the old goal.
    advance(nowMs);
    target_ = target;
    cooling_ = true;
}

void TemperaturePlant::setHeaterAuto(bool on, uint32_t nowMs)
{
    advance(nowMs);
    heaterAuto_ = on;
}

} // namespace vexa::instrument
