#pragma once
// One line of 3-D text drawn from the canvas's outline display lists, in
// em units scaled by a factor. Characters outside 32 .. 122 are measured as
// "a" and draw nothing.

#include "plots/TPlot3DCanvas.h"

#include <string>

class TString3D {
public:
    // Left-aligned, baseline at the origin, scale 1.
    TString3D(const std::string& text, const TGlyphTable& metrics);

    void SetText(const std::string& text);
    // scale = height / text height (1 when either is 0); then, with a
    // maximum width > 0 that the scaled width exceeds, the scale shrinks so
    // that the width equals it.
    void SetHeight(float height, float maxWidth = 0);
    // horizontal: 0 left, 1 centre, 2 right; vertical: 0 top, 1 middle,
    // 2 baseline at the origin.
    void SetAlignment(int horizontal, int vertical);
    // Needs the canvas's context current.
    void Draw() const;

    float Width() const { return width_ * scale_; }
    float Height() const { return height_ * scale_; }
    float Scale() const { return scale_; }

private:
    void Measure();

    std::string text_;
    const TGlyphTable& metrics_;
    float width_ = 0, height_ = 0;
    int horizontal_ = 0, vertical_ = 2;
    float scale_ = 1;
};
