// The painting half of the 2-D plot: one routine for window, printer and
// SVG targets; only the colour source and a few switches differ.
#include "plots/Plot2DEngine.h"

#include "plots/ColumnDecimation.h"

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexa {

using plotmath::Ext;
using plotmath::roundEven;

namespace {

// Each byte becomes one character, so bytes above 0x7F turn into U+0080 to U+00FF and are not read
// as UTF-8. The length is passed on, so a zero byte does not end the text.
QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Rounds to the nearest int, with ties going to the even neighbour in the default rounding mode
// (2.5 gives 2, 3.5 gives 4). Limiting the value to ten million either way first keeps the cast to
// int from overflowing when a point lies far outside the plot.
int iround(Ext v)
{
    // Written as a negated test so that a NaN, which fails every comparison, also ends here and
    // gets the upper limit.
    if (!(v < 1e7L))
        return 10000000;
    if (v < -1e7L)
        return -10000000;
    return static_cast<int>(std::lrint(v));
}

// The marker styles 5 to 7 fall to the solid default. DrawTrace relies on this, because it builds
// the crosses and stars of those styles from short lines with the same pen.
Qt::PenStyle penStyle(uint8_t lineStyle)
{
    switch (lineStyle) {
    case 1: return Qt::DotLine;
    case 2: return Qt::DashLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

int penWidth(int32_t w)
{
    // Zero and negative widths become 1, because Qt treats a width of 0 as a cosmetic pen that
    // ignores scaling.
    return std::clamp<int32_t>(w, 1, 100);
}

// Text metrics of the painter's current font on its device.
struct Metrics {
    // Passing the device gives widths in the target's own resolution. The font is taken at
    // construction, so a new Metrics is needed after each setFont.
    explicit Metrics(const QPainter& p) : fm(p.font(), p.device()) {}
    int width(const QString& s) const { return fm.horizontalAdvance(s); }
    int height() const { return fm.height(); }
    int ascent() const { return fm.ascent(); }
    QFontMetrics fm;
};

// Writes text with its top-left corner at (x, top).
void textAt(QPainter& p, int x, int top, const QString& s)
{
    const QFontMetrics fm(p.font(), p.device());
    // drawText expects the baseline, so the ascent is added to the top row.
    p.drawText(x, top + fm.ascent(), s);
}

// The parameter symbols of fit results as Greek letters: the names are
// written in the symbol font's Latin positions (t for tau, c for chi).
QString symbolToGreek(const std::string& s)
{
    static const char16_t greekLower[26] = {
        u'\u03B1', u'\u03B2', u'\u03C7', u'\u03B4', u'\u03B5', u'\u03C6', u'\u03B3', u'\u03B7',
        u'\u03B9', u'\u03D5', u'\u03BA', u'\u03BB', u'\u03BC', u'\u03BD', u'\u03BF', u'\u03C0',
        u'\u03B8', u'\u03C1', u'\u03C3', u'\u03C4', u'\u03C5', u'\u03D6', u'\u03C9', u'\u03BE',
        u'\u03C8', u'\u03B6'};
    static const char16_t greekUpper[26] = {
        u'\u0391', u'\u0392', u'\u03A7', u'\u0394', u'\u0395', u'\u03A6', u'\u0393', u'\u0397',
        u'\u0399', u'\u03D1', u'\u039A', u'\u039B', u'\u039C', u'\u039D', u'\u039F', u'\u03A0',
        u'\u0398', u'\u03A1', u'\u03A3', u'\u03A4', u'\u03A5', u'\u03C2', u'\u03A9', u'\u039E',
        u'\u03A8', u'\u0396'};
    QString out;
    // The unsigned type keeps bytes above 0x7F from turning negative. Digits and signs pass
    // through unchanged, so "t1" becomes tau followed by 1.
    for (unsigned char c : s) {
        if (c >= 'a' && c <= 'z')
            out += QChar(greekLower[c - 'a']);
        else if (c >= 'A' && c <= 'Z')
            out += QChar(greekUpper[c - 'A']);
        else
            out += QChar(c);
    }
    return out;
}

// The longest prefix of text (cut at the end) narrower than width.
QString cutToWidth(const Metrics& m, const QString& text, int width)
{
    QString s = text;
    // A text exactly as wide as the limit is kept. If not even one character fits, the result is
    // empty and nothing is drawn.
    while (!s.isEmpty() && m.width(s) > width)
        s.chop(1);
    return s;
}

} // namespace

// ---- fonts

QFont Plot2DEngine::plotFont(int pixelHeight) const
{
    QFont f(latin1(options.FontName));
    // Qt rejects pixel sizes of zero or less, which a tiny window could otherwise produce through
    // the layout fractions.
    f.setPixelSize(std::max(1, pixelHeight));
    f.setBold(options.FontStyle & kFontBold);
    f.setItalic(options.FontStyle & kFontItalic);
    f.setUnderline(options.FontStyle & kFontUnderline);
    f.setStrikeOut(options.FontStyle & kFontStrikeOut);
    return f;
}

// Finds the largest pixel size, at most height, at which the text is strictly narrower than width.
// It leaves that font set on the painter and returns the size. Callers use both effects: some take
// only the font, others lower the returned size and set the font again. A box too narrow for the
// text ends at size 1.
int Plot2DEngine::FitFontToBox(QPainter& p, const std::string& text, int width, int height) const
{
    const QString s = latin1(text);
    int h = std::max(1, height);
    QFont f = plotFont(h);
    const int textWidth = QFontMetrics(f, p.device()).horizontalAdvance(s);
    if (textWidth >= width) {
        // The search starts no higher than the measured text width, then goes down one pixel at a
        // time, because glyph widths do not scale exactly with the size.
        h = std::max(1, std::min(h, textWidth));
        while (h > 1) {
            f.setPixelSize(h);
            if (QFontMetrics(f, p.device()).horizontalAdvance(s) < width)
                break;
            --h;
        }
        f.setPixelSize(h);
    }
    p.setFont(f);
    return h;
}

// With withStyle false the entry keeps its colour and width but the line is solid, which the
// printed axes and the start and end marks of the traces use.
void Plot2DEngine::setPen(QPainter& p, const TColourEntry& e, bool withStyle) const
{
    QPen pen(toQColor(e.Colour));
    pen.setWidth(penWidth(e.LineWidth));
    pen.setStyle(withStyle ? penStyle(e.LineStyle) : Qt::SolidLine);
    p.setPen(pen);
}

// ---- the drawing routine

void Plot2DEngine::DrawPlot(QPainter& p)
{
    const QColor window = toQColor(entry(kEntryBackground).Colour);
    const bool plotView = viewMode == ViewPlot2D || viewMode == View2F;
    // The other views only get a cleared background here, and no plot state is touched.
    if (!plotView) {
        p.fillRect(QRect(0, 0, targetWidth_, targetHeight_), window);
        return;
    }
    // A plot with no points yet (a run waiting for its first reading, a run
    // that measured nothing) draws its axes, titles and labels on the ranges
    // it was given: the operator sees what is being measured.
    updateScales();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBackgroundMode(Qt::TransparentMode);
    setPen(p, entry(kEntryAxes), false);
    p.fillRect(QRect(0, 0, targetWidth_, targetHeight_), window);
    ApplyYScaleMode();
    // The titles read the exponents that DrawAxes stores with the ticks, so on window and SVG
    // targets the axes come first. On the printer the titles use the exponents held before
    // DrawAxes runs.
    if (!onPrinter())
        DrawAxes(p);
    DrawYAxisTitle(p);
    DrawXAxisTitle(p);
    DrawTitleLines(p);
    if (onPrinter())
        DrawAxes(p);
    // The axes may widen the plotted range to the outer ticks: the traces
    // use the scale of the range the axes show.
    updateScales();
    // DrawGrid uses the tick rows and columns collected by DrawAxes, so it can only run after it.
    if (onPrinter() ? printOptions.PrintGrid : options.DrawGrid)
        DrawGrid(p);
    DrawTraces(p);
    // A cursor that is switched on but not yet placed leaves the annotation
    // in its box.
    if (cursorShown && cursorX != -1) {
        // The background was just filled, so no old cursor line is on the window. RedrawCursor
        // makes MoveCursor skip its erasing step, while on other targets MoveCursor never erases.
        // Both paths also draw the readout and the annotation, which is why the other branch
        // handles the annotation alone.
        if (target_ == PlotTarget::Window)
            RedrawCursor(p);
        else
            MoveCursor(p, cursorX);
    } else {
        const bool annotate = target_ == PlotTarget::Window
            || (onPrinter() && printOptions.PrintFilename)
            || (target_ == PlotTarget::Metafile && includeAnnotation);
        if (annotate)
            DrawAnnotation(p);
    }
    if (target_ != PlotTarget::Window)
        DrawPrintHeader(p);
    p.restore();
}

// ---- ticks

plotmath::TickLabels Plot2DEngine::FormatTickLabels(int count, bool force, float step,
                                                    float first, float last)
{
    return plotmath::formatTickLabels(count, force, step, first, last);
}

// Recomputes the x ticks only when they are marked dirty, but refits the font on each call. It
// also clears the dirty flag shared with the y axis, so CalcYTickLabels has to run before it.
void Plot2DEngine::CalcXTickLabels(QPainter& p)
{
    const int xScale = kindDetails().XScale;
    if (ticksDirty_) {
        plotmath::TickSet t = plotmath::calcXTicks(visXMax_, visXMin_, xScale);
        plotmath::trimXTicks(t, visXMax_, visXMin_, xScale);
        t.count = std::clamp(t.count, 0, plotmath::kMaxXTicks);
        plotmath::TickLabels l = FormatTickLabels(t.count, false, t.step, t.first, t.last);
        xTicks_ = {t, std::move(l.texts), std::move(l.longest), std::move(l.exponent), l.divisor};
    }
    // The longest label must fit a tenth of 60 percent of the label band. A band 1000 pixels wide
    // gives each label 60 pixels.
    const int h = FitFontToBox(p, xTicks_.longest,
                               iround(Ext(layout_.xLabels.width) * 0.6f / 10),
                               iround(Ext(layout_.H) * 0.05f));
    // Both axes share one font height, so the x labels may lower the height found for the y labels
    // but not raise it. Zero means no height has been set yet.
    if (h < tickFontHeight_ || tickFontHeight_ == 0)
        tickFontHeight_ = h;
    ticksDirty_ = false;
}

// Computes the y ticks when dirty and widens the plotted range to the outer ticks. It leaves the
// dirty flag set for CalcXTickLabels, which follows.
void Plot2DEngine::CalcYTickLabels(QPainter& p)
{
    if (ticksDirty_) {
        plotmath::TickSet t = plotmath::calcYTicks(float(dataYMax_), float(dataYMin_));
        t.count = std::clamp(t.count, 0, plotmath::kMaxYLabels);
        // The y axis always shows its values divided by a power of ten.
        plotmath::TickLabels l = plotmath::formatTickLabels(t.count, true, t.step, t.first, t.last);
        yTicks_ = {t, std::move(l.texts), std::move(l.longest), std::move(l.exponent), l.divisor};
    }
    // The range only grows here: with data up to 9.7 and a last tick at 10, plotYMax_ rises to 10.
    // A range already wider than the ticks stays as it is.
    if (yTicks_.ticks.last > plotYMax_)
        plotYMax_ = yTicks_.ticks.last;
    if (yTicks_.ticks.first < plotYMin_)
        plotYMin_ = yTicks_.ticks.first;
    // The scales depend on the range just widened, so they must follow before a row is computed.
    updateScales();
    // This sets the shared font height outright, while the x labels can only reduce it afterwards.
    tickFontHeight_ = FitFontToBox(p, yTicks_.longest, layout_.yLabels.width,
                                   iround(Ext(layout_.W) * 0.05f));
}

// ---- axes

void Plot2DEngine::DrawPowerOfTen(QPainter& p, int right, int top, int exponent)
{
    const int h = p.font().pixelSize();
    const int small = iround(Ext(h) * 0.8f);
    const QString e = QString::number(exponent);
    p.setFont(plotFont(small));
    const int ew = Metrics(p).width(e);
    textAt(p, right - ew, top - h / 4, e);
    // 0.8 times 1.25 brings the font back to about its first size: 20 gives 16 and then 20, but 12
    // gives 10 and then 12.5, rounded to 12. Since the painter is left with this font, the caller
    // sets its own again before each label.
    p.setFont(plotFont(iround(Ext(small) * 1.25f)));
    const QString ten = QStringLiteral("10");
    textAt(p, right - ew - Metrics(p).width(ten), top, ten);
}

// Computes the ticks, draws labels, ticks and frame, and records the tick positions for the grid.
// It may change the data range, the plotted range and the tick font height, so mappings are taken
// only after the tick calculations.
void Plot2DEngine::DrawAxes(QPainter& p)
{
    const PlotLayout& l = layout_;
    setPen(p, entry(kEntryAxes), !onPrinter());
    p.setFont(plotFont(tickFontHeight_ > 0 ? tickFontHeight_ : 12));

    // Brings zero into the range of data that lies wholly on one side of it: 3 to 9 becomes 0 to
    // 9, and -9 to -3 becomes -9 to 0. A zoomed plot keeps the range that was chosen.
    if (!zoomed_ && kindDetails().ScaleFromZero) {
        if (dataYMax_ < 0 && dataYMin_ < 0) {
            dataYMax_ = 0;
            yTicks_.ticks.last = 0;
            plotYMax_ = 0;
            // The ticks belong to the old range and must be computed again. On the next pass the
            // end at 0 fails the strict tests above, so the ticks are not marked dirty over and
            // over.
            ticksDirty_ = true;
        } else if (dataYMax_ > 0 && dataYMin_ > 0 &&
                   !(kindDetails().YScale == 1 && plotYMin_ < 0)) {
            // A log axis starts at 10^0 here; a range that already reaches
            // below it keeps its bottom, which would otherwise cut off the
            // data under 1 (or set a flat trace on the frame).
            dataYMin_ = 0;
            yTicks_.ticks.first = 0;
            plotYMin_ = 0;
            ticksDirty_ = true;
        }
        updateScales();
    }

    // The frame stands outside the plot area by the gaps, so points on the edge of the range do
    // not touch it. Ticks point inwards from the frame and labels lie outside it.
    const int boxLeft = l.plotLeft - l.gapX;
    const int boxRight = l.plotRight + l.gapX;
    const int boxTop = l.plotTop - l.gapY;
    const int boxBottom = l.plotBottom + l.gapY;
    yTickRows_.clear();

    if (kindDetails().YScale == 1) {
        // The log axis does not use the label texts in yTicks_, so a fixed three-digit sample sets
        // the font size instead.
        tickFontHeight_ = FitFontToBox(p, "123", l.yLabels.width, iround(Ext(l.H) * 0.05f));
        CalcXTickLabels(p);
        p.setFont(plotFont(tickFontHeight_));
        const int textHeight = Metrics(p).height();
        const PlotMapping m = mapping();
        for (const plotmath::LogTick& lt : plotmath::logTicks(plotYMin_, plotYMax_)) {
            // Tick positions and the range are both in plotted, logarithmic units, and rows grow
            // downwards. With plotBottom 400, plotYMin_ 0 and yScale 100, position 2 lands on row
            // 200.
            const int r = l.plotBottom - iround((lt.position - plotYMin_) * m.yScale);
            // Only the decades themselves get a label; the multiples between them get ticks alone.
            if (lt.multiple == 1) {
                p.setFont(plotFont(tickFontHeight_));
                DrawPowerOfTen(p, boxLeft - l.tick, r - textHeight / 2, lt.decade);
            }
            p.drawLine(boxLeft, r, boxLeft + l.tick, r);
            p.drawLine(boxRight, r, boxRight - l.tick, r);
            // Past eleven decades the grid keeps the first rows only.
            if (int(yTickRows_.size()) < plotmath::kMaxYTickRows)
                yTickRows_.push_back(r);
        }
    } else {
        // The y ticks go first, because CalcXTickLabels clears the dirty flag that both depend on.
        CalcYTickLabels(p);
        CalcXTickLabels(p);
        // Taken after both calls, since CalcYTickLabels may have widened the range and changed the
        // scale.
        const PlotMapping m = mapping();
        p.setFont(plotFont(tickFontHeight_));
        const Metrics mt(p);
        const plotmath::TickSet& t = yTicks_.ticks;
        for (int i = 0; i < t.count; ++i) {
            // Each value is computed from the first tick in extended precision instead of adding
            // the step repeatedly, so rounding errors do not build up along the axis.
            const float v = float(Ext(t.first) + Ext(i) * t.step);
            const int r = m.row(v);
            if (i < int(yTicks_.labels.size())) {
                const QString s = latin1(yTicks_.labels[i]);
                textAt(p, boxLeft - l.tick - mt.width(s), r - mt.height() / 2, s);
            }
            p.drawLine(boxLeft, r, boxLeft + l.tick, r);
            p.drawLine(boxRight, r, boxRight - l.tick, r);
            yTickRows_.push_back(r);
        }
        DrawZeroLine(p);
    }

    // x ticks and labels
    const PlotMapping m = mapping();
    p.setFont(plotFont(tickFontHeight_));
    const Metrics mt(p);
    const plotmath::TickSet& t = xTicks_.ticks;
    const bool absolute = kindDetails().XScale != 0;
    // With XScale 0 the first tick sits on the left edge whatever its value. Otherwise it sits at
    // its own value: plotLeft 100, visXMin_ 10, a first tick at 20 and 5 pixels per unit give
    // column 150.
    const Ext col0 = absolute ? Ext(l.plotLeft) + (Ext(t.first) - visXMin_) * m.xScale
                              : Ext(l.plotLeft);
    xTickColumns_.clear();
    for (int i = 0; i < t.count; ++i) {
        const int c = iround(col0 + Ext(i) * t.step * m.xScale);
        p.drawLine(c, boxTop, c, boxTop + l.tick);
        p.drawLine(c, boxBottom, c, boxBottom - l.tick);
        if (i < int(xTicks_.labels.size())) {
            const QString s = latin1(xTicks_.labels[i]);
            textAt(p, c - mt.width(s) / 2, boxBottom + l.tick, s);
        }
        xTickColumns_.push_back(c);
    }

    p.drawLine(boxLeft, boxTop, boxRight - 1, boxTop);
    p.drawLine(boxRight - 1, boxTop, boxRight - 1, boxBottom - 1);
    p.drawLine(boxRight - 1, boxBottom - 1, boxLeft, boxBottom - 1);
    p.drawLine(boxLeft, boxBottom - 1, boxLeft, boxTop);
}

void Plot2DEngine::DrawZeroLine(QPainter& p)
{
    // The tests are strict because a range that begins or ends exactly at zero already has the
    // plot edge there. A log axis has no zero to mark.
    if (kindDetails().YScale == 1 || !(plotYMin_ < 0 && 0 < plotYMax_))
        return;
    const int r = mapping().row(0);
    p.drawLine(layout_.plotLeft - layout_.gapX, r, layout_.plotRight + layout_.gapX, r);
}

// Reuses the columns and rows stored by DrawAxes, so grid lines meet the ticks on the same pixel.
// The lines are dotted whatever style the entry holds, and the axes pen is set again at the end.
void Plot2DEngine::DrawGrid(QPainter& p)
{
    const TColourEntry& g = entry(kEntryGrid);
    QPen pen(toQColor(g.Colour));
    pen.setWidth(penWidth(g.LineWidth));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    for (int c : xTickColumns_)
        p.drawLine(c, layout_.plotTop, c, layout_.plotBottom);
    for (int r : yTickRows_)
        p.drawLine(layout_.plotLeft, r, layout_.plotRight, r);
    setPen(p, entry(kEntryAxes), !onPrinter());
}

// ---- titles

void Plot2DEngine::DrawXAxisTitle(QPainter& p)
{
    if (xTitle.empty())
        return;
    const PlotBand& b = layout_.xTitle;
    const std::string& exp = xTicks_.exponent;
    const std::string head = exp.empty() ? (xUnit.empty() ? xTitle : xTitle + "/" + xUnit)
                                         : xTitle + "/10";
    const std::string unit = exp.empty() ? std::string() : xUnit;
    const int current = p.font().pixelSize();
    // The three pieces are fitted as one string, and the size is also limited to the font the
    // painter holds on entry, normally the tick font.
    FitFontToBox(p, head + exp + unit, b.width, std::min(b.height, current > 0 ? current : b.height));
    const Metrics m(p);
    const QString h = latin1(head), e = latin1(exp), u = latin1(unit);
    const int total = m.width(h) + m.width(e) + m.width(u);
    int x = b.left + b.width / 2 - total / 2;
    textAt(p, x, b.top, h);
    x += m.width(h);
    if (!e.isEmpty()) {
        textAt(p, x, b.top - m.height() / 3, e);
        x += m.width(e);
    }
    textAt(p, x, b.top, u);
}

// Fits the title with the box sides swapped, because the text is turned and runs along the height
// of the band. The resulting height is kept in yTitleFontHeight_, which DrawTitleLines uses as its
// upper limit, so this must run first.
void Plot2DEngine::DrawYAxisTitle(QPainter& p)
{
    if (yTitle.empty())
        return;
    const PlotBand& b = layout_.yTitle;
    const bool withExp = kindDetails().YScale != 1 && !yTicks_.exponent.empty();
    const std::string text = withExp ? yTitle + "/10" : yTitle;
    // A raised exponent needs room beside the text, so the title gets only three quarters of the
    // band width.
    const int width = withExp ? iround(Ext(b.width) * 0.75f) : b.width;
    int h = FitFontToBox(p, text, b.height, width);
    h = std::min(h, iround(Ext(layout_.H) * 0.05f));
    p.setFont(plotFont(h));
    yTitleFontHeight_ = h;
    const Metrics m(p);
    const QString s = latin1(text);
    const int textWidth = m.width(s);
    const int column = b.left + b.width - m.height();
    // After the turn by -90 degrees the text runs upwards, so it starts half its length below the
    // middle. A band with top 100 and height 300 and a text 80 long start at row 290.
    const int start = b.top + b.height / 2 + textWidth / 2;
    p.save();
    p.translate(column, start);
    p.rotate(-90);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(toQColor(entry(kEntryBackground).Colour));
    p.drawText(0, m.ascent(), s);
    if (withExp) {
        p.setFont(plotFont(iround(Ext(h) * 0.75f)));
        // The exponent starts where the full-size text ends and is lifted by a third of that
        // text's height. Both measures come from the metrics taken before the font was made
        // smaller.
        p.drawText(textWidth, m.ascent() - m.height() / 3, latin1(yTicks_.exponent));
    }
    p.restore();
}

void Plot2DEngine::DrawTitleLines(QPainter& p)
{
    if (titleLines_.empty() || (onPrinter() && !printOptions.PrintTitle))
        return;
    const PlotBand& b = layout_.header;
    const int lineHeight = b.height / int(titleLines_.size());
    // Fitting the longest line gives all lines one common size. The division above relies on the
    // early return for an empty list.
    int h = FitFontToBox(p, longestTitle_, b.width, lineHeight);
    if (yTitleFontHeight_ > 0 && h > yTitleFontHeight_)
        h = yTitleFontHeight_;
    p.setFont(plotFont(h));
    const Metrics m(p);
    // The lines are centred over the plot area, not over the header band.
    const int centre = iround(Ext(layout_.plotLeft) + Ext(layout_.plotWidth) / 2);
    int top = b.top;
    for (const std::string& line : titleLines_) {
        const QString s = latin1(line);
        textAt(p, centre - m.width(s) / 2, top, s);
        top += lineHeight;
    }
}

void Plot2DEngine::DrawPrintHeader(QPainter& p)
{
    if (!onPrinter() || !printOptions.PrintLogo)
        return;
    const PlotBand& a = layout_.annotation;
    const int fontHeight = FitFontToBox(p, "Vexa", iround(Ext(a.width) * 0.4f),
                                        iround(Ext(layout_.H) * 0.025f));
    // Puts the bottom of the header text level with a readout line in the tick font: with readout
    // top 500, tick height 20 and font height 14 the row is 506, and both end at 520.
    const int baseRow = layout_.readout.top + tickFontHeight_ - fontHeight;
    int pictureWidth = a.width;
    if (!logo.isNull()) {
        const int pictureHeight = iround(Ext(a.width) * 0.47f);
        // The picture stands above the text with a tenth of its height as a gap. An annotation
        // band 200 wide gives a picture 94 high that starts 103 rows above the text.
        const int pictureTop = baseRow - iround(Ext(pictureHeight) * 1.1f);
        p.drawImage(QRect(a.left, pictureTop, pictureWidth, pictureHeight), logo);
    }
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Name and date share one row, so they are fitted together and the font may become smaller
    // than fontHeight.
    FitFontToBox(p, "Vexa  " + date.toStdString(), pictureWidth, fontHeight);
    p.setPen(toQColor(entry(kEntryAxes).Colour));
    const Metrics m(p);
    textAt(p, a.left, baseRow, QStringLiteral("Vexa"));
    textAt(p, a.right() - m.width(date), baseRow, date);
}

// ---- traces

void Plot2DEngine::DrawTraces(QPainter& p)
{
    const PlotLayout& l = layout_;
    p.save();
    // The clip reaches tick2 beyond the plot on each side, which is also the arm length of the
    // markers, so a marker on the edge is not cut off.
    p.setClipRect(QRect(l.plotLeft - l.tick2, l.plotTop - l.tick2, l.plotWidth + 2 * l.tick2 + 1,
                        l.plotHeight + 2 * l.tick2 + 1));
    const bool logAxis = kindDetails().YScale == 1;
    for (const auto& tp : traces_) {
        const TPlotData& t = *tp;
        if (!t.Visible || (viewMode == View2F && t.IsResidual))
            continue;
        // The second modulo keeps a negative index in range: with 8 colours, -1 would first give
        // -1 and then 7. The entry is copied, so the change of style below does not reach the
        // stored options.
        TColourEntry e = entry(kEntryPlot1 + ((t.Index % kPlotColours) + kPlotColours) % kPlotColours);
        if (dotsWhileLive && live && target_ == PlotTarget::Window)
            e.LineStyle = 5;
        DrawTrace(p, t, logAxis, e);
        DrawPeakMarks(p, t, e);
        if (!live) {
            setPen(p, entry(kEntryAxes), false);
            MarkXOnAxis(p, t.XStart);
            MarkXOnAxis(p, t.XEnd);
        }
    }
    p.restore();
}

// Draws a trace either as a connected line or, for styles 5 to 7, as separate markers. Lines take
// the thinned polyline when it gives the same pixels, and they are split into runs where values
// are missing.
void Plot2DEngine::DrawTrace(QPainter& p, const TPlotData& t, bool logAxis, const TColourEntry& e)
{
    const int n = t.points();
    if (n <= 0)
        return;
    const PlotMapping m = mapping();
    QPen pen(toQColor(e.Colour));
    pen.setWidth(penWidth(e.LineWidth));
    pen.setStyle(penStyle(e.LineStyle));
    p.setPen(pen);
    if (e.LineStyle < 5 || e.LineStyle > 7) {
        // A solid one-pixel line on the raster engine paints the same pixels
        // from the thinned polyline; dashes, wide pens, antialiasing and
        // vector targets need every point.
        const bool pixelExact = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster
            && pen.style() == Qt::SolidLine && pen.width() <= 1 && pen.color().alpha() == 255
            && !p.testRenderHint(QPainter::Antialiasing) && p.deviceTransform().isIdentity()
            && p.compositionMode() == QPainter::CompositionMode_SourceOver;
        const QRect device(0, 0, p.device()->width(), p.device()->height());
        const auto gap = [&](int i) { return std::isnan(t.Data[size_t(i)]); };
        int a = 0;
        // Looks for the first gap. If there is none, the whole trace goes out as one polyline,
        // without building runs.
        while (a < n && !gap(a))
            ++a;
        if (a == n) {
            if (pixelExact)
                decimateTrace(t, m, logAxis, device, polyline_);
            else
                tracePolyline(t, m, logAxis, polyline_);
            p.drawPolyline(polyline_.data(), int(polyline_.size()));
            return;
        }
        // A value that is not a number is a gap: the line ends before it and
        // starts again after it, and a point alone between gaps is a dot.
        std::vector<QPoint> run;
        // Each pass skips a gap and collects the points up to the next one. A trace that ends in a
        // gap leaves the last run empty, so every branch below has to rule that out.
        for (a = 0; a < n;) {
            while (a < n && gap(a))
                ++a;
            run.clear();
            for (; a < n && !gap(a); ++a)
                run.emplace_back(m.column(traceX(t, a)), m.row(toPlotY(logAxis, t.Data[size_t(a)])));
            if (run.size() == 1) {
                p.drawPoint(run.front());
            } else if (pixelExact && !run.empty()) {
                decimateToColumns(run, device, polyline_);
                p.drawPolyline(polyline_.data(), int(polyline_.size()));
            } else if (!run.empty()) {
                p.drawPolyline(run.data(), int(run.size()));
            }
        }
        return;
    }
    const QColor colour = toQColor(e.Colour);
    const int mark = layout_.mark, reach = layout_.tick2;
    for (int i = 0; i < n; ++i) {
        const float x = traceX(t, i);
        // The loop can stop at the first point beyond the right edge because it takes x to rise
        // with the index.
        if (x > visXMax_)
            break;
        const float y = toPlotY(logAxis, t.Data[i]);
        // A gap (not a number) has no marker.
        if (x < visXMin_ || !(y >= plotYMin_ && y <= plotYMax_))
            continue;
        const int c = m.column(x), r = m.row(y);
        switch (e.LineStyle) {
        case 5:
            // With mark 0 the marker is one pixel. With mark 2 it is a square of 4 by 4 pixels,
            // from c - 2 to c + 1.
            if (mark == 0)
                p.fillRect(c, r, 1, 1, colour);
            else
                p.fillRect(c - mark, r - mark, 2 * mark, 2 * mark, colour);
            break;
        case 6:
            p.drawLine(c - reach, r, c + reach, r);
            p.drawLine(c, r - reach, c, r + reach);
            p.drawLine(c - reach, r - reach, c + reach, r + reach);
            p.drawLine(c - reach, r + reach, c + reach, r - reach);
            break;
        default:
            p.drawLine(c - reach, r, c + reach, r);
            p.drawLine(c, r - reach, c, r + reach);
            break;
        }
    }
}

// Selects the marks to show by kind and visible range, and prepares their texts. PeakMarks is
// shifted by one against the data: entry i belongs to point i - 1 and entry 0 is skipped, so 100
// points use at most 101 entries.
std::vector<ShownPeakMark> Plot2DEngine::PeakMarksShown(const TPlotData& t) const
{
    std::vector<ShownPeakMark> shown;
    if (!t.ShowPeakMarks)
        return shown;
    const bool logAxis = kindDetails().YScale == 1;
    const int n = std::min<int>(int(t.PeakMarks.size()), t.points() + 1);
    for (int i = 1; i < n; ++i) {
        const int kind = t.PeakMarks[i];
        if (!((kind == 1 && peakDisplay.showPeaks) || (kind == 2 && peakDisplay.showTroughs)))
            continue;
        const float x = traceX(t, i - 1);
        const float value = t.Data[i - 1];
        const float y = toPlotY(logAxis, value);
        if (x < visXMin_ || x > visXMax_ || y < plotYMin_ || y > plotYMax_)
            continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", peakDisplay.showYLabel ? double(value) : double(x));
        // The raw value is stored, not the plotted one, so DrawPeakMarks has to convert it again
        // for a log axis.
        shown.push_back({i - 1, kind, x, value, buf});
    }
    return shown;
}

void Plot2DEngine::DrawPeakMarks(QPainter& p, const TPlotData& t, const TColourEntry& e)
{
    const std::vector<ShownPeakMark> shown = PeakMarksShown(t);
    if (shown.empty())
        return;
    const PlotLayout& l = layout_;
    const PlotMapping m = mapping();
    const bool logAxis = kindDetails().YScale == 1;
    p.setPen(toQColor(e.Colour));
    p.setFont(plotFont(tickFontHeight_));
    const Metrics mt(p);
    for (const ShownPeakMark& mark : shown) {
        const QString s = QString::fromLatin1(mark.text.c_str());
        const int c = m.column(mark.x), r = m.row(toPlotY(logAxis, mark.value));
        // The line and its text go above the point and move below it if the text would pass the
        // top of the plot. With r 50, tick 4, text height 12 and plotTop 20, the text would start
        // at row 14, so the line runs from 54 to 70 and the text starts at 74.
        int lineFrom = r - l.tick, lineTo = r - 5 * l.tick;
        int textTop = lineTo - l.tick - mt.height();
        if (textTop < l.plotTop) {
            lineFrom = r + l.tick;
            lineTo = r + 5 * l.tick;
            textTop = lineTo + l.tick;
        }
        p.drawLine(c, lineFrom, c, lineTo);
        int textLeft = c + l.tick;
        // A text that would pass the right edge goes to the left of the line instead.
        if (textLeft + mt.width(s) > l.plotRight)
            textLeft = c - l.tick - mt.width(s);
        textAt(p, textLeft, textTop, s);
    }
}

void Plot2DEngine::MarkXOnAxis(QPainter& p, float x)
{
    // Ends that lie exactly on the edge of the visible range, outside it or at NaN get no mark.
    if (!(x > visXMin_ && x < visXMax_))
        return;
    const int c = mapping().column(x);
    p.drawLine(c, layout_.plotBottom, c, layout_.plotBottom + layout_.tick);
}

// ---- annotation

void Plot2DEngine::EraseAnnotation(QPainter& p)
{
    if (viewMode == ViewContour)
        return;
    const PlotBand& a = layout_.annotation;
    p.fillRect(QRect(a.left, a.top, a.width, a.height), toQColor(entry(kEntryBackground).Colour));
}

// Lists the trace labels, with the value under a placed cursor below each, and then the table of
// results if it fits. A live run also lists hidden traces. The font is chosen from the longest
// text by character count, so wider texts are still cut to the band.
void Plot2DEngine::DrawAnnotation(QPainter& p)
{
    const PlotBand& a = layout_.annotation;
    const auto shown = [&](const TPlotData& t) { return live || t.Visible; };
    std::string longest;
    for (const auto& t : traces_)
        if (shown(*t) && t->Label.size() > longest.size())
            longest = t->Label;
    // Keeps enough width for a value line, which has the form "%-.4e", when all labels are short.
    if (cursorX != -1 && longest.size() < 11)
        longest = "-1.234e-999";
    std::string widestName, widestValue;
    for (const auto& [name, value] : info.rows) {
        if (name.size() > widestName.size())
            widestName = name;
        if (value.size() > widestValue.size())
            widestValue = value;
    }
    if (!info.rows.empty()) {
        if (info.heading.size() > longest.size())
            longest = info.heading;
        if (widestName.size() + widestValue.size() > longest.size())
            longest = widestName + widestValue;
    }
    int h = FitFontToBox(p, longest, a.width, iround(Ext(layout_.H) * 0.05f));
    // Keeps the text between 70 and 100 percent of the tick font, so a tick height of 20 allows 14
    // to 20. The lower limit can exceed the size that fits, which is why texts are cut when drawn.
    if (tickFontHeight_ > 0)
        h = std::clamp(h, iround(Ext(tickFontHeight_) * 0.7f), tickFontHeight_);
    p.save();
    p.setFont(plotFont(h));
    const Metrics m(p);
    const int lineHeight = std::max(1, m.height());
    const QColor window = toQColor(entry(kEntryBackground).Colour);
    int top = a.top;
    const auto fits = [&] { return top + lineHeight <= a.bottom(); };
    for (const auto& tp : traces_) {
        if (!fits())
            break;
        const TPlotData& t = *tp;
        if (!shown(t))
            continue;
        const uint32_t colour = onPrinter() && !printOptions.UseScreenOptions
            ? entry(kEntryPlot1 + ((t.Index % kPlotColours) + kPlotColours) % kPlotColours).Colour
            : t.Colour;
        p.setPen(toQColor(colour));
        textAt(p, a.left, top, cutToWidth(m, latin1(t.Label), a.width));
        top += lineHeight;
        if (cursorX != -1 && fits()) {
            p.fillRect(QRect(a.left, top, a.width, lineHeight), window);
            const int n = t.points();
            // The step is the divisor below, so zero is ruled out. A cursor outside this trace
            // leaves the value line blank, but the line is still counted, so the list does not
            // jump as the cursor moves.
            if (n > 0 && t.Step != 0 && cursorX >= t.XStart && cursorX <= t.XEnd) {
                // Takes the nearest point: with XStart 10, Step 0.5 and the cursor at 11.3 the
                // quotient is 2.6 and the index 3. Rounding can reach one past the last point,
                // hence the range test.
                const int i = iround((Ext(cursorX) - t.XStart) / t.Step);
                if (i >= 0 && i < n && !std::isnan(t.Data[i])) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%-.4e", double(t.Data[i]));
                    textAt(p, a.left, top, QString::fromLatin1(buf));
                }
            }
            top += lineHeight;
        }
    }
    const int rows = int(info.rows.size());
    // The table appears whole or not at all. Four rows need seven line heights: an empty line, the
    // heading, the rows and one line to spare.
    if (rows > 0 && top + (rows + 3) * lineHeight <= a.bottom()) {
        top += lineHeight;
        const QColor first = traces_.empty() ? toQColor(entry(kEntryAxes).Colour)
                                             : toQColor(traces_.front()->Colour);
        p.setPen(first);
        QFont underlined = p.font();
        underlined.setUnderline(true);
        p.setFont(underlined);
        textAt(p, a.left, top, latin1(info.heading));
        p.setFont(plotFont(h));
        top += lineHeight;
        p.setPen(toQColor(entry(kEntryAxes).Colour));
        const int valueLeft = a.left + m.width(latin1(widestName));
        for (const auto& [name, value] : info.rows) {
            textAt(p, a.left, top, info.greekNames ? symbolToGreek(name) : latin1(name));
            textAt(p, valueLeft, top, cutToWidth(m, latin1(value), a.right() - valueLeft));
            top += lineHeight;
        }
    }
    p.restore();
}

// ---- cursor, readout and band

void Plot2DEngine::drawCursorLine(QPainter& p, float x) const
{
    drawCursorColumn(p, x, layout_.plotTop, layout_.plotBottom);
}

// On the window the line is inverted into the picture, while other targets get a plain line in the
// axes colour that cannot be taken back.
void Plot2DEngine::drawCursorColumn(QPainter& p, float x, int top, int bottom) const
{
    const int c = mapping().column(x);
    p.save();
    if (target_ == PlotTarget::Window) {
        // Inverting pen: drawing the line twice leaves the plot as it was.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1));
    } else {
        p.setPen(QPen(toQColor(entry(kEntryAxes).Colour), 1));
    }
    p.drawLine(c, top, c, bottom);
    p.restore();
}

// Removes the line by inverting the same column again, so the mapping and cursorX must still be
// those it was drawn with.
void Plot2DEngine::EraseCursor(QPainter& p)
{
    if (cursorX != -1)
        drawCursorLine(p, cursorX);
}

void Plot2DEngine::RedrawCursor(QPainter& p)
{
    if (!cursorShown || cursorX == -1)
        return;
    const float old = cursorX;
    // Marks the cursor as not drawn, otherwise MoveCursor would first invert the old column and
    // leave a stray line on a fresh background.
    cursorX = -1;
    MoveCursor(p, old);
}

void Plot2DEngine::MoveCursor(QPainter& p, float x)
{
    if (target_ == PlotTarget::Window)
        EraseCursor(p);
    // The limits are put in order because std::clamp needs the lower one first and the visible
    // range may run backwards.
    x = std::clamp(x, std::min(visXMin_, visXMax_), std::max(visXMin_, visXMax_));
    drawCursorLine(p, x);
    // Must be set before the annotation is drawn, because DrawAnnotation looks up the trace values
    // at cursorX.
    cursorX = x;
    DrawCursorReadout(p, 0, x);
    EraseAnnotation(p);
    DrawAnnotation(p);
}

void Plot2DEngine::EraseReadout(QPainter& p)
{
    const PlotBand& r = layout_.readout;
    p.fillRect(QRect(r.left, r.top, r.width, r.height), toQColor(entry(kEntryBackground).Colour));
}

void Plot2DEngine::DrawCursorReadout(QPainter& p, float second, float first)
{
    EraseReadout(p);
    const char* format = !xReadoutFixed_ ? "%.4e %s" : (xUnit == "ch" ? "%.0f %s" : "%.2f %s");
    char buf[160];
    std::snprintf(buf, sizeof buf, format, double(first), xUnit.c_str());
    std::string text = buf;
    if (second > 0) {
        const char* to = !xReadoutFixed_ ? " to %.4e %s"
                                        : (xUnit == "ch" ? " to %.0f %s" : " to %.2f %s");
        std::snprintf(buf, sizeof buf, to, double(second), xUnit.c_str());
        text += buf;
    }
    readoutText_ = text;
    const PlotBand& r = layout_.readout;
    p.save();
    int h = FitFontToBox(p, text, r.width, r.height);
    if (tickFontHeight_ > 0 && h > tickFontHeight_)
        h = tickFontHeight_;
    p.setFont(plotFont(h));
    p.setPen(toQColor(entry(kEntryAxes).Colour));
    textAt(p, r.left, r.top, latin1(text));
    p.restore();
}

// ---- live drawing

QRect Plot2DEngine::plotClipRect() const
{
    const PlotLayout& l = layout_;
    // The extra pixel takes in the last column and row, since a QRect of width w ends at left + w
    // - 1.
    return QRect(l.plotLeft, l.plotTop, l.plotWidth + 1, l.plotHeight + 1);
}

// Draws the same dot as marker style 5 in DrawTrace, so a live point matches the one a full
// repaint draws in that style. It does no clipping or range check itself.
void Plot2DEngine::PlotLivePoint(QPainter& p, float value, float x, const QColor& colour) const
{
    const PlotMapping m = mapping();
    const int c = m.column(x);
    const int r = m.row(toPlotY(logY_, value));
    const int mark = layout_.mark;
    if (mark == 0)
        p.fillRect(c, r, 1, 1, colour);
    else
        p.fillRect(c - mark, r - mark, 2 * mark, 2 * mark, colour);
}

void Plot2DEngine::DrawLiveSegment(QPainter& p, float x0, float v0, float x1, float v1,
                                   const QPen& pen) const
{
    const PlotMapping m = mapping();
    p.setPen(pen);
    p.drawLine(m.column(x0), m.row(toPlotY(logY_, v0)), m.column(x1), m.row(toPlotY(logY_, v1)));
}

Qt::PenStyle Plot2DEngine::livePenStyle(uint8_t lineStyle)
{
    // A live segment cannot show the marker styles, so style 5 and above become dotted lines.
    return lineStyle >= 5 ? Qt::DotLine : penStyle(lineStyle);
}

// Draws the outline by inversion, so a second call with the same corners removes it. The corners
// may come in any order.
void Plot2DEngine::DrawBandOutline(QPainter& p, int x0, int y0, int x1, int y1) const
{
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    const int l = std::min(x0, x1), r = std::max(x0, x1);
    const int t = std::min(y0, y1), b = std::max(y0, y1);
    // Four separate edges so that no corner pixel is inverted twice.
    if (r > l && b > t) {
        // Each edge leaves out its last corner, which the next edge draws. For corners (0,0) and
        // (10,5) the top covers columns 0 to 9, the right rows 0 to 4, the bottom columns 10 to 1
        // and the left rows 5 to 1.
        p.drawLine(l, t, r - 1, t);
        p.drawLine(r, t, r, b - 1);
        p.drawLine(r, b, l + 1, b);
        p.drawLine(l, b, l, t + 1);
    } else {
        // A band without width or height is a single line; four edges would invert the same pixels
        // twice and cancel out.
        p.drawLine(l, t, r, b);
    }
    p.restore();
}

} // namespace vexa
