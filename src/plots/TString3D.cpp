/*
 * Measures a line of text in em units from the glyph table, derives one scale from a wanted height
 * and draws the glyph lists with it. SetText measures again but keeps the old scale, so a fitted
 * text needs SetHeight after it.
 */
#include "plots/TString3D.h"
#include "plots/OsMesaGl.h"

#include <GL/gl.h>

#include <algorithm>

TString3D::TString3D(const std::string& text, const TGlyphTable& metrics) : text_(text), metrics_(metrics)
{
    Measure();
}

void TString3D::SetText(const std::string& text)
{
    text_ = text;
    Measure();
}

void TString3D::Measure()
{
    width_ = 0;
    height_ = 0;
    for (unsigned char c : text_) {
        const int code = c >= kFirstGlyph && c <= kLastGlyph ? c : 'a';
        const auto& m = metrics_[size_t(code - kFirstGlyph)];
        width_ += m.CellIncX;
        height_ = std::max(height_, m.BlackBoxY);
    }
}

void TString3D::SetHeight(float height, float maxWidth)
{
    // A text without ink (spaces, empty) keeps scale 1.
    scale_ = height > 0 && height_ > 0 ? height / height_ : 1.0f;
    // Height 14 for a text 0.7 high gives scale 20; a width of 3 then spans 60, and a maxWidth of
    // 30 cuts the scale to 10.
    if (maxWidth > 0 && width_ * scale_ > maxWidth && width_ > 0)
        scale_ = maxWidth / width_;
}

void TString3D::SetAlignment(int horizontal, int vertical)
{
    horizontal_ = horizontal;
    vertical_ = vertical;
}

void TString3D::Draw() const
{
    if (text_.empty())
        return;
    vexa::vgl().glPushMatrix();
    vexa::vgl().glScalef(scale_, scale_, scale_);
    const float dx = horizontal_ == 1 ? -width_ / 2 : (horizontal_ == 2 ? -width_ : 0);
    const float dy = vertical_ == 0 ? -height_ : (vertical_ == 1 ? -height_ / 2 : 0);
    // The offsets are unscaled em units, so this must follow glScalef.
    vexa::vgl().glTranslatef(dx, dy, 0);
    vexa::vgl().glCallLists(GLsizei(text_.size()), GL_UNSIGNED_BYTE, text_.data());
    vexa::vgl().glPopMatrix();
}
