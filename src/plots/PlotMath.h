#pragma once
// Scale and tick arithmetic of the 2-D plot.
//
// Every quantity that the plot keeps (ranges, steps, first and last ticks,
// decades, divisors) is a 32-bit float, and each formula is evaluated in
// extended precision (long double) and rounded to float when it is stored.
// Base-10 logarithms and powers of ten go through ln 10 held as a float
// (2.3025851), so a computed power of ten lies a little above the exact one
// (10^3 is 1000.0001). Rounding to an integer is halves-to-even. These rules
// fix which tick a borderline range ends on; keep them when changing code
// here.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexa::plotmath {

using Ext = long double;

// ln 10 as a 32-bit float.
float ln10();
// log10 v = ln v / ln10(); v must be > 0.
Ext log10x(Ext v);
// 10^n = e^(n * ln10()).
Ext pow10x(Ext n);
// Nearest integer, halves to even.
Ext roundEven(Ext v);
// Drops the fraction toward zero.
Ext trunc(Ext v);

// Room of the tick caches: x ticks (and x labels) and y tick rows.
constexpr int kMaxXTicks = 12;
constexpr int kMaxYLabels = 12;
constexpr int kMaxYTickRows = 101;
// Largest tick count the tick search accepts on either axis.
constexpr int kMaxTickCount = 11;

struct TickSet {
    float first = 0;
    float last = 0;
    float step = 0;
    int count = 0;
};

// Ticks of the x axis over the visible range. xScale 0 counts from the left
// edge (the span 0 .. max - min); any other code ticks the values min .. max.
TickSet calcXTicks(float visibleMax, float visibleMin, int xScale);
// The label step's trimming: a last tick beyond the visible max is dropped,
// and on an absolute axis a first tick below the visible min too.
void trimXTicks(TickSet& t, float visibleMax, float visibleMin, int xScale);

// Ticks of a linear y axis over the data range, trimmed so that the outer
// ticks lie inside the data (while more than two remain).
TickSet calcYTicks(float dataMax, float dataMin);

struct TickLabels {
    std::vector<std::string> texts;  // one per tick, some may be empty
    std::string longest;
    std::string exponent;            // the shared power of ten, or empty
    float divisor = 1;
};

// Label texts of count ticks from first by step. With force set (or the
// largest tick below 0.1 or above 9999) every value is divided by a shared
// power of ten, returned as the exponent text.
TickLabels formatTickLabels(int count, bool force, float step, float first, float last);

// A y range made drawable: no range at all (infinite, reversed or NaN ends,
// an empty container's) taken as 0 .. 1, ScaleFromZero, degenerate and tiny
// ranges widened, non-positive ends on a log axis raised to 1. plotMax/plotMin
// are the range in plotted units (log10 on a log axis).
struct YRange {
    float max = 0;
    float min = 0;
    float plotMax = 0;
    float plotMin = 0;
};
YRange guardYRange(float max, float min, bool logAxis, bool scaleFromZero);

// A flat or nearly flat range (its spread within 1e-5 of its size) spread
// around its value, so that a constant trace lies inside the frame and the
// ticks have room: v becomes v - |v|/10 .. v + |v|/10 and 0 becomes -1 .. 1.
// Any other range comes back as it is. Returns (max, min).
std::pair<float, float> spreadFlatYRange(float max, float min);

// A logarithmic range (both ends > 0) that would carry fewer than two
// labelled decades widened to whole decades, one decade further on a side
// whose data lie on a decade line, so that the labels can be read and the
// data lie inside the frame. Ranges with two or more labelled decades come
// back as they are. Returns (max, min).
std::pair<float, float> decadeYRange(float max, float min);

// An x range whose ends are equal spread apart: 0 becomes -11 .. 11, any
// other v becomes v - |v|/10 .. v + |v|/10. No range at all (an empty
// container's reversed ends, ends that are not finite) becomes 0 .. 10.
// Returns (max, min).
std::pair<float, float> spreadXRange(float max, float min);

// Ticks of a logarithmic y axis over a plotted range: i x 10^f for every
// decade f from trunc(plotMin - 1) up, i = 1..9, ending before the first one
// above plotMax. position is the unrounded log10 of the value, whose power
// of ten is held as a float: 10^3 lies a hair above a plotted max of 3 and
// ends the axis there.
struct LogTick {
    int decade = 0;
    int multiple = 1;  // 1 = the labelled decade tick
    Ext position = 0;
};
std::vector<LogTick> logTicks(float plotMin, float plotMax);

// y range of a zoom band's rows, in data units (max, min) and plotted units.
YRange zoomYRange(float topValue, float bottomValue, bool logAxis);

} // namespace vexa::plotmath
