#pragma once
// The drawing engine of the lifetime windows: the time axis is labelled
// with an engineering prefix (ps, ns, "us", ms, s) chosen from the span of
// the ticks, and the cursor readout shows time from the left edge of the
// plot or the channel number. x values of a time axis are nanoseconds.

#include "plots/Plot2DEngine.h"

namespace vexa {

class LifetimePlotEngine : public Plot2DEngine {
public:
    LifetimePlotEngine();

    // The power of ten (10^(3f)) the x values are divided by for the labels
    // and the readout; 1 until the first labels are formed.
    float timeDivisor = 1;
    // 3f - 9: the exponent of the shown unit relative to seconds.
    int timeExponent = -9;
    // Called with the unit text every time the labels are formed on a time
    // axis, so that the container and its scans carry the unit shown.
    std::function<void(const std::string& unit)> xUnitChanged;

    // The unit text of the prefix step f: -1 "ps", 0 "ns", 1 "us", 2 "ms",
    // any other "s".
    static const char* unitOfStep(int f);

    void DrawCursorReadout(QPainter& p, float second, float first) override;
    // The readout text for an x value (and a second one when > 0).
    std::string readoutFor(float second, float first) const;

protected:
    plotmath::TickLabels FormatTickLabels(int count, bool force, float step, float first,
                                          float last) override;
};

} // namespace vexa
