#pragma once
// The 3-D view's off-screen OpenGL 1.1 canvas: an OSMesa context drawing
// into a 32-bit BGRA buffer with a 16-bit depth buffer, and the outline-font
// display lists of the 3-D text (lists 1000 + (c - 32) for the characters
// c = 32 .. 122, each advancing by its cell increment; glListBase 968 makes
// a character code call its own list).

#include "platform/Exceptions.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRect;
struct osmesa_context;

// The canvas cannot render (no context) or cannot build its font lists.
class E3DCanvasException : public vexa::Exception {
public:
    using Exception::Exception;
};

// Metrics of one outline glyph in em units (the font's em is 1).
struct TGlyphMetrics {
    float BlackBoxX = 0, BlackBoxY = 0;  // width and height of the inked box
    float OriginX = 0, OriginY = 0;      // its top-left corner from the pen position (y up)
    float CellIncX = 0, CellIncY = 0;    // pen advance
};

constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 122;
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;
constexpr unsigned kGlyphListBase = 1000;
using TGlyphTable = std::array<TGlyphMetrics, kGlyphCount>;

class TPlot3DCanvas {
public:
    // Builds a context of width x height pixels and the font's lists
    // (E3DCanvasException on failure).
    TPlot3DCanvas(int width, int height, const std::string& fontName, uint8_t fontStyle);
    ~TPlot3DCanvas();
    TPlot3DCanvas(const TPlot3DCanvas&) = delete;
    TPlot3DCanvas& operator=(const TPlot3DCanvas&) = delete;

    // Release, then a new buffer, context and font lists at the size.
    void Build(int width, int height, const std::string& fontName, uint8_t fontStyle);
    // Frees the context and its buffer.
    void Release();
    // Makes the context current on its buffer (before every render).
    void MakeCurrent();
    // Rebuilds the outline lists from a font (style bits: 1 bold, 2 italic).
    void CreateOutlineFont(const std::string& fontName, uint8_t fontStyle);

    // The rendered image, top row first, opaque.
    QImage Image() const;
    // Copies the client area (the image's bottom-left part: the viewport
    // lies at the bottom of the buffer) to (0, 0) of the painter.
    void Blit(QPainter& painter, int clientWidth, int clientHeight) const;
    // Stretches the whole image over the page rectangle.
    void PrintImage(QPainter& painter, const QRect& page) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The buffer is always 32 bits per pixel.
    int ColourDepth() const { return 32; }
    const TGlyphTable& Metrics() const { return metrics_; }

private:
    osmesa_context* ctx_ = nullptr;
    std::vector<uint32_t> buffer_;
    int width_ = 0, height_ = 0;
    TGlyphTable metrics_{};
};
