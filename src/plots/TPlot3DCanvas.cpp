/*
 * Renders OpenGL off screen with OSMesa into a 32-bit pixel buffer, and copies that buffer out as
 * a QImage for the screen or a printed page. Build sets everything up in a fixed order: old
 * context freed, new context, buffer, context made current, then the font lists, because the lists
 * are compiled into whichever context is current. Each glyph outline comes from Qt, is cut into
 * triangles by the GLU tessellator and ends up in a display list, with its metrics kept alongside
 * in em units. The pixels stay in the buffer until the next drawing or Release.
 */
#include "plots/TPlot3DCanvas.h"
#include "plots/OsMesaGl.h"

#include <GL/osmesa.h>
#include <GL/glu.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <deque>

namespace {

// Outlines are taken at this em in pixels, where Qt's curve flattening
// (half a unit) leaves a chordal deviation of 0.005 em.
constexpr double kOutlineEm = 100.0;

// A deque, because push_back leaves earlier elements where they are: GLU keeps the pointers handed
// out by tessCombine until the polygon ends.
struct TessState {
    std::deque<std::array<GLdouble, 3>> extra;  // vertices made by the combine callback
};

// The tessellator callbacks issue plain GL calls, so they are recorded in whatever display list is
// open when the polygon ends.
void APIENTRY tessBegin(GLenum type)
{
    vexa::vgl().glBegin(type);
}

void APIENTRY tessVertex(void* data)
{
    vexa::vgl().glVertex3dv(static_cast<const GLdouble*>(data));
}

void APIENTRY tessEnd()
{
    vexa::vgl().glEnd();
}

// Called where contours cross or points merge and a vertex is needed that the outline lacks. The
// new vertex has the same three doubles as the others, since tessVertex later receives either
// kind.
void APIENTRY tessCombine(const GLdouble coords[3], void*[4], const GLfloat[4], void** out, void* user)
{
    auto* state = static_cast<TessState*>(user);
    state->extra.push_back({coords[0], coords[1], coords[2]});
    *out = state->extra.back().data();
}

} // namespace

TPlot3DCanvas::TPlot3DCanvas(int width, int height, const std::string& fontName, uint8_t fontStyle)
{
    Build(width, height, fontName, fontStyle);
}

TPlot3DCanvas::~TPlot3DCanvas()
{
    Release();
}

void TPlot3DCanvas::Build(int width, int height, const std::string& fontName, uint8_t fontStyle)
{
    Release();
    // A size of 0 or less becomes 1, so the buffer is never empty.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    ctx_ = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    if (!ctx_)
        throw E3DCanvasException("Error creating 3D plot\n\n(SetPixelFormat: no off-screen context with "
                                 "32-bit colour and a 16-bit depth buffer)");
    // OSMesa draws straight into this memory, so it must have its full size before MakeCurrent
    // passes on its address, and must not be reallocated while the context uses it.
    buffer_.assign(size_t(width_) * size_t(height_), 0);
    MakeCurrent();
    CreateOutlineFont(fontName, fontStyle);
}

void TPlot3DCanvas::Release()
{
    if (ctx_) {
        // A context destroyed while current keeps its framebuffer alive.
        if (OSMesaGetCurrentContext() == ctx_)
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        // The context goes before the buffer it draws into. Its display lists go with it, which is
        // why Build makes the font again.
        OSMesaDestroyContext(ctx_);
        ctx_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
}

void TPlot3DCanvas::MakeCurrent()
{
    if (!ctx_ || !OSMesaMakeCurrent(ctx_, buffer_.data(), GL_UNSIGNED_BYTE, width_, height_))
        throw E3DCanvasException("Error creating 3D plot\n\n(SetPixelFormat: the off-screen context cannot be "
                                 "made current)");
    // Rows top first, as QImage keeps them.
    OSMesaPixelStore(OSMESA_Y_UP, 0);
}

void TPlot3DCanvas::CreateOutlineFont(const std::string& fontName, uint8_t fontStyle)
{
    QFont font(QString::fromLatin1(fontName.c_str()));
    font.setPixelSize(int(kOutlineEm));
    // Only bits 1 and 2 shape the outlines; the underline and strike-out bits of the style have no
    // effect here.
    font.setBold(fontStyle & 1);
    font.setItalic(fontStyle & 2);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(font);

    // A new context has no lists yet; on a context that already has a font, the old glyphs are
    // freed first.
    if (vexa::vgl().glIsList(kGlyphListBase))
        vexa::vgl().glDeleteLists(kGlyphListBase, kGlyphCount);
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        throw E3DCanvasException("Error creating 3D plot,\n\n(wglUseFontOutlines: no tessellator)");
    TessState state;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(APIENTRY*)()>(tessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(APIENTRY*)()>(tessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(APIENTRY*)()>(tessEnd));
    // The combine callback is the _DATA variant because it needs the state pointer given to
    // gluTessBeginPolygon.
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(APIENTRY*)()>(tessCombine));
    gluTessNormal(tess, 0, 0, 1);

    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        const QString text = QString(QChar(char16_t(c)));
        QPainterPath path;
        path.addText(0, 0, font, text);
        const QRectF box = path.boundingRect();
        // Qt measures y downwards from the baseline, hence the sign change: a box with top -72 and
        // height 72 gives OriginY 0.72 and BlackBoxY 0.72.
        auto& m = metrics_[size_t(c - kFirstGlyph)];
        m.BlackBoxX = float(box.width() / kOutlineEm);
        m.BlackBoxY = float(box.height() / kOutlineEm);
        m.OriginX = float(box.left() / kOutlineEm);
        m.OriginY = float(-box.top() / kOutlineEm);
        m.CellIncX = float(fm.horizontalAdvance(text) / kOutlineEm);
        m.CellIncY = 0;

        gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                        path.fillRule() == Qt::WindingFill ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
        vexa::vgl().glNewList(kGlyphListBase + GLuint(c - kFirstGlyph), GL_COMPILE);
        vexa::vgl().glNormal3f(0, 0, 1);
        const auto polygons = path.toSubpathPolygons();
        // All points are gathered before the tessellator sees one, since it keeps their addresses
        // and a growing vector would move them.
        std::vector<std::array<GLdouble, 3>> vertices;
        for (const auto& poly : polygons)
            for (const QPointF& p : poly)
                vertices.push_back({p.x() / kOutlineEm, -p.y() / kOutlineEm, 0});
        // A character without an outline, such as the space, still gets a list that only advances
        // the pen.
        if (!vertices.empty()) {
            gluTessBeginPolygon(tess, &state);
            size_t at = 0;
            for (const auto& poly : polygons) {
                gluTessBeginContour(tess);
                for (int i = 0; i < poly.size(); ++i, ++at)
                    gluTessVertex(tess, vertices[at].data(), vertices[at].data());
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
        }
        // The advance stays in the current matrix, so lists called in a row set their characters
        // side by side; a caller that needs its old position must save the matrix.
        vexa::vgl().glTranslatef(m.CellIncX, 0, 0);
        vexa::vgl().glEndList();
        state.extra.clear();
    }
    gluDeleteTess(tess);
    // With this base the code 65 ('A') calls list 968 + 65 = 1033, the one compiled above as 1000
    // + 33.
    vexa::vgl().glListBase(kGlyphListBase - kFirstGlyph);
}

QImage TPlot3DCanvas::Image() const
{
    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* src = buffer_.data() + size_t(y) * size_t(width_);
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width_; ++x)
            dst[x] = src[x] | 0xFF000000u;  // the background is cleared with alpha 0
    }
    return image;
}

void TPlot3DCanvas::Blit(QPainter& painter, int clientWidth, int clientHeight) const
{
    // For a canvas 600 high and a client area of 400, rows 200 to 599 are copied. A client area
    // larger than the canvas is only partly painted.
    const int h = std::min(clientHeight, height_);
    painter.drawImage(QPoint(0, 0), Image(), QRect(0, height_ - h, std::min(clientWidth, width_), h));
}

void TPlot3DCanvas::PrintImage(QPainter& painter, const QRect& page) const
{
    painter.drawImage(page, Image());
}
