/*
 * Labels a time axis in a unit fitted to the tick span and writes the cursor position in that same
 * unit. Forming the tick labels stores the divisor, exponent and unit, and the readout reuses
 * them, so labels must be formed before a time readout can match the axis. In channel mode, chosen
 * by a non-zero XScale, values are shown undivided.
 */
#include "plots/LifetimePlotEngine.h"

#include <QPainter>

#include <cfenv>
#include <cmath>
#include <cstdio>

namespace vexa {

using plotmath::Ext;

LifetimePlotEngine::LifetimePlotEngine()
{
    dotsWhileLive = true;
}

const char* LifetimePlotEngine::unitOfStep(int f)
{
    switch (f) {
    case -1: return "ps";
    case 0: return "ns";
    case 1: return "us";
    case 2: return "ms";
    default: return "s";
    }
}

plotmath::TickLabels LifetimePlotEngine::FormatTickLabels(int count, bool /*force*/, float step,
                                                          float first, float last)
{
    plotmath::TickLabels out;
    const bool channels = kindDetails().XScale != 0;
    if (channels) {
        // Only the divisor is reset here; the exponent and unit text keep their last values, and
        // the callback isn't run.
        timeDivisor = 1;
    } else {
        // A span of nothing (a single tick) keeps nanoseconds rather than
        // taking the logarithm of zero.
        const Ext span = Ext(last) - first;
        int f = 0;
        if (span > 0 && std::isfinite(double(span))) {
            const Ext d = plotmath::trunc(plotmath::log10x(span));
            // A span of 5000 gives d = 3 and 0.5, which rounds to even 0, so it stays in ns; 10000
            // gives d = 4 and f = 1, so us with divisor 1000.
            f = int(plotmath::roundEven((d - 1.5L) / 3));
        }
        timeDivisor = float(plotmath::pow10x(3 * f));
        timeExponent = 3 * f - 9;
        const std::string unit = unitOfStep(f);
        // Needs f of 4 or more, where the unit text stays "s" and the leftover power of ten must
        // be shown.
        if (timeExponent > 1)
            out.exponent = std::to_string(timeExponent);
        xUnit = unit;
        if (xUnitChanged)
            xUnitChanged(unit);
    }
    out.divisor = timeDivisor;
    int decimals = 0;
    // A scaled step of 0.5 gives trunc(-1.3) = -1, hence one decimal; 20 gives none.
    if (step > 0 && timeDivisor > 0 && std::isfinite(step))
        decimals = -int(plotmath::trunc(plotmath::log10x(Ext(step) / timeDivisor) - 0.999L));
    decimals = std::clamp(decimals, 0, 30);
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dLf", decimals);
    // Time labels count from zero at the first tick, matching the readout's offset from the left
    // edge.
    const float start = channels ? first : 0.0f;
    for (int i = 0; i < count; ++i) {
        std::string text;
        // From four decimals on, only the end ticks get text; the inner ones stay as empty
        // entries, so indexes still match the ticks.
        if (decimals < 4 || i == 0 || i == count - 1) {
            const float value = float(Ext(start) + Ext(i) * step);
            char buf[400];
            std::snprintf(buf, sizeof buf, format, Ext(value) / timeDivisor);
            text = buf;
        }
        if (text.size() > out.longest.size())
            out.longest = text;
        out.texts.push_back(std::move(text));
    }
    return out;
}

std::string LifetimePlotEngine::readoutFor(float second, float first) const
{
    const bool channels = kindDetails().XScale != 0;
    Ext a = first, b = second;
    if (!channels) {
        a -= visXMin_;
        b -= visXMin_;
    }
    // A divisor of zero (or any value that cannot be formatted) leaves the
    // readout empty.
    if (!channels && !(timeDivisor != 0 && std::isfinite(timeDivisor)))
        return {};
    const std::string& exp = xTicks().exponent;
    char buf[200];
    auto one = [&](Ext v, const char* lead) {
        if (channels)
            std::snprintf(buf, sizeof buf, "%s%.0f ch", lead, double(v));
        else if (!exp.empty())
            std::snprintf(buf, sizeof buf, "%s%.3fE+%s %s", lead, double(v / timeDivisor),
                          exp.c_str(), xUnit.c_str());
        else
            std::snprintf(buf, sizeof buf, "%s%.3f %s", lead, double(v / timeDivisor),
                          xUnit.c_str());
        return std::string(buf);
    };
    std::string text = one(a, "");
    // Tests the raw x value, not the offset from the left edge.
    if (second > 0)
        text += one(b, " to ");
    return text;
}

void LifetimePlotEngine::DrawCursorReadout(QPainter& p, float second, float first)
{
    EraseReadout(p);
    const std::string text = readoutFor(second, first);
    // Stored even when empty, so no earlier text lingers after the erase.
    readoutText_ = text;
    if (text.empty())
        return;
    const PlotBand& r = layout().readout;
    p.save();
    int h = FitFontToBox(p, text, r.width, r.height);
    if (tickFontHeight() > 0 && h > tickFontHeight())
        h = tickFontHeight();
    p.setFont(plotFont(h));
    p.setPen(toQColor(entry(kEntryAxes).Colour));
    const QFontMetrics fm(p.font(), p.device());
    // drawText takes a baseline, so the ascent moves the text's top to the band's top.
    p.drawText(r.left, r.top + fm.ascent(), QString::fromLatin1(text));
    p.restore();
}

} // namespace vexa
