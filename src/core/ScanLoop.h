#pragma once
// A routine of the spectral scan loops: keep the sample dark while the
// monochromator returns to the start between repeats.

class TScan;

namespace vexa {

// The switching operations of a lamp (TBaseLamp and its descendants); each
// answers 0 on success or the controller's answer.
class SwitchableLamp {
public:
    virtual ~SwitchableLamp() = default;
    virtual int SwitchOn() = 0;
    virtual int SwitchOff() = 0;
};

} // namespace vexa

// For the second and later repeats at point 0: switches the lamp on (open)
// or off and returns its answer; otherwise 0 without a call.
int CycleShutterForRepeat(TScan& scan, vexa::SwitchableLamp& lamp, int repeat, int pointIndex,
                          bool open);
