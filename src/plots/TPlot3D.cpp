/*
 * Draws a set of scans as a lit OpenGL surface with panels, ticks and captions. The data fill a
 * box with x from 0 to 1, height from 0 to 0.6 and rows running back from z = 0 towards -1. Render
 * derives the scales, sets projection, camera, lights and contour texture, then calls DrawAxes and
 * DrawSurface in that order, because DrawZAxis may replace the row spacing the surface uses. The
 * free functions choose rows, thin out labels, map y values to heights and compose captions.
 */
#include "plots/TPlot3D.h"
#include "plots/OsMesaGl.h"

#include "platform/UiService.h"
#include "plots/PlotMath.h"
#include "plots/TString3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

using Vec3 = std::array<float, 3>;

// Red is the lowest byte: 0x000080FF gives red 1.0, green 0.502 and blue 0.
void setColour(uint32_t c, float alpha = 1)
{
    vexa::vgl().glColor4f(float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255, alpha);
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Unit normal, or the last one for a zero-length vector.
void setNormal(const Vec3& n, Vec3& last)
{
    // The last normal is carried from triangle to triangle, so a degenerate or non-finite one is
    // shaded like its neighbour instead of passing NaN to OpenGL.
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0 && std::isfinite(len))
        last = {n[0] / len, n[1] / len, n[2] / len};
    vexa::vgl().glNormal3fv(last.data());
}

// Text heights in box units, 1/32 and 1/26 of the box width.
constexpr float kTextHeight = 0.03125f;
constexpr float kCaptionHeight = 0.03846154f;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// Returns indices into the given list, in order. Spectral sets keep every scan, even unnamed ones;
// otherwise a scan without a type name is skipped whatever the option. For "Instrument", "Aniso",
// "Decay" and an unnamed scan, option 0 gives {2}, option 1 gives {0} and option 2 gives {0, 1,
// 2}. The name search is case-sensitive, and other option values select nothing.
std::vector<int> Select3DRows(const std::vector<std::optional<std::string>>& scanTypeNames, bool spectral,
                              int lifetimeOption)
{
    std::vector<int> rows;
    for (int i = 0; i < int(scanTypeNames.size()); ++i) {
        if (spectral) {
            rows.push_back(i);
            continue;
        }
        const auto& name = scanTypeNames[size_t(i)];
        if (!name)
            continue;
        const bool lamp = name->find("Instrument") != std::string::npos;
        const bool aniso = name->find("Aniso") != std::string::npos;
        if ((lifetimeOption == 0 && !lamp && !aniso) || (lifetimeOption == 1 && lamp) || lifetimeOption == 2)
            rows.push_back(i);
    }
    return rows;
}

// Aims at about 16 labels: 15 rows give stride 1, 24 rows give 1.5 rounded to 2, and 100 rows give
// 6.25 rounded to 6, which labels 17 rows.
int DescriptionLabelStride(int rows)
{
    return rows >= 16 ? std::max(1, int(std::nearbyint(rows / 16.0))) : 1;
}

float Plot3DYMapping::Height(float v) const
{
    // On a log axis values below 1 count as 1, so zero counts have a finite height. That height is
    // negative if the axis starts above 1, and DrawSurface clips it at the floor.
    const float value = log ? std::log10(std::max(v, 1.0f)) : v;
    return (value - offset) * scale;
}

// Maps yMin to height 0 and yMax to 0.6. Linear 100 to 400 gives scale 0.002, so 250 stands at
// 0.3; log 1 to 1000 gives 0.2 per decade, so 100 stands at 0.4. The limits kept in the result may
// differ from the arguments, and ticks and contours must use the kept ones.
Plot3DYMapping Make3DYMapping(float yMin, float yMax, bool log)
{
    Plot3DYMapping m;
    m.log = log;
    if (!log) {
        const float span = yMax - yMin;
        m.yMin = yMin;
        m.yMax = yMax;
        m.offset = yMin;
        // A flat or inverted range is treated as a span of 1, which avoids a division by zero.
        m.scale = 0.6f / (span > 0 ? span : 1.0f);
        return m;
    }
    if (yMin <= 0)
        yMin = 1;
    float logSpan = yMax > 0 ? std::log10(yMax) - std::log10(yMin) : 0;
    // The negated test also catches NaN. A range without a positive log span becomes one decade
    // above yMin.
    if (!(logSpan > 0)) {
        yMax = yMin * 10;
        logSpan = 1;
    }
    m.yMin = yMin;
    m.yMax = yMax;
    m.offset = std::log10(yMin);
    m.scale = 0.6f / logSpan;
    return m;
}

TPlot3D::TPlot3D(const Plot3DScene& scene, const TPlot3DOptions& options, TPlot3DCanvas& canvas)
    : scene_(scene), options_(options), canvas_(canvas)
{
}

// Uses the matrices and viewport saved by the last Render, so it has meaning only after one. By
// the OpenGL convention winY counts upwards from the bottom edge.
bool TPlot3D::Project(double x, double y, double z, double& winX, double& winY) const
{
    double wz = 0;
    return gluProject(x, y, z, model_, proj_, viewport_, &winX, &winY, &wz) == GL_TRUE;
}

void TPlot3D::Render(int width, int height)
{
    // Sizes beyond the canvas are cut to it, and the lower bound of 1 keeps the aspect ratio from
    // dividing by zero.
    width = std::clamp(width, 1, canvas_.Width());
    height = std::clamp(height, 1, canvas_.Height());
    canvas_.MakeCurrent();
    // Cleared first because an axis may return early; its caption then stays empty instead of
    // keeping the last frame's text.
    xCaption_ = yCaption_ = mapCaption_ = {};
    const auto& r = options_.Rec;
    ymap_ = Make3DYMapping(scene_.yMin, scene_.yMax, r.YAxis == 1);
    const float xSpan = scene_.xEnd - scene_.xStart;
    xScale_ = 1.0f / (xSpan != 0 ? xSpan : 1.0f);
    const int n = int(scene_.rows.size());
    // Five rows are 0.25 apart. A single row gets 1 to avoid dividing by zero.
    zStep_ = n > 1 ? 1.0f / float(n - 1) : 1.0f;

    vexa::vgl().glEnable(GL_DEPTH_TEST);
    const uint32_t bg = r.Colours[vexa::kColBackground];
    vexa::vgl().glClearColor(float(bg & 0xFF) / 255, float((bg >> 8) & 0xFF) / 255, float((bg >> 16) & 0xFF) / 255, 0);
    vexa::vgl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetProjection(width, height);
    // SetProjection leaves the projection matrix selected, so the model matrix must be selected
    // again before the camera is applied.
    vexa::vgl().glMatrixMode(GL_MODELVIEW);
    vexa::vgl().glLoadIdentity();
    SetCamera();

    // OpenGL transforms a light position by the model matrix current at the call. Set after the
    // camera, the lights stay fixed relative to the plot box when the view position changes.
    const GLfloat ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat pos0[] = {0.0f, 0.84f, 0.5f, 1.0f}, pos1[] = {1.5f, 0.84f, -1.0f, 1.0f};
    const auto diffuse = [](uint32_t c) {
        return std::array<GLfloat, 4>{float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                                      float((c >> 16) & 0xFF) / 255, 0.5f};
    };
    const auto d0 = diffuse(r.Colours[vexa::kColLight1]), d1 = diffuse(r.Colours[vexa::kColLight2]);
    vexa::vgl().glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    vexa::vgl().glLightfv(GL_LIGHT0, GL_POSITION, pos0);
    vexa::vgl().glLightfv(GL_LIGHT0, GL_DIFFUSE, d0.data());
    vexa::vgl().glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    vexa::vgl().glLightfv(GL_LIGHT1, GL_POSITION, pos1);
    vexa::vgl().glLightfv(GL_LIGHT1, GL_DIFFUSE, d1.data());
    vexa::vgl().glEnable(GL_LIGHTING);
    vexa::vgl().glEnable(GL_LIGHT0);
    vexa::vgl().glEnable(GL_LIGHT1);
    // With lighting on, glColor has no effect by itself; colour material makes the setColour calls
    // set the ambient and diffuse material.
    vexa::vgl().glEnable(GL_COLOR_MATERIAL);
    vexa::vgl().glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    if (r.DrawContours)
        SetupContourTexture();
    vexa::vgl().glFrontFace(GL_CCW);
    // Saved for Project while the matrix holds the camera alone, before the axes push their own
    // transforms.
    vexa::vgl().glGetDoublev(GL_MODELVIEW_MATRIX, model_);
    vexa::vgl().glGetDoublev(GL_PROJECTION_MATRIX, proj_);
    vexa::vgl().glGetIntegerv(GL_VIEWPORT, viewport_);
    DrawAxes();
    DrawSurface();
    // Waits until the drawing is complete, so the canvas holds the whole picture on return.
    vexa::vgl().glFinish();
}

void TPlot3D::SetProjection(int width, int height)
{
    const auto& r = options_.Rec;
    double aspect = double(width) / height;
    int h = height;
    // A perspective view narrower than 1.4 to 1 gets a shorter viewport, centred vertically,
    // instead of cutting off the sides. A canvas of 700 by 1000 uses h = 500 with 250 free pixels
    // below and above.
    if (r.Perspective && aspect < 1.4) {
        h = std::max(1, int(width / 1.4));
        aspect = double(width) / h;
    }
    vexa::vgl().glViewport(0, (height - h) / 2, width, h);
    vexa::vgl().glMatrixMode(GL_PROJECTION);
    vexa::vgl().glLoadIdentity();
    if (r.Perspective) {
        // Without KeepAspect the picture is computed for a square and stretched to the viewport.
        vexa::vglPerspective(28, r.KeepAspect ? aspect : 1.0, 1, 500);
    } else if (!r.KeepAspect) {
        vexa::vgl().glOrtho(-0.9, 0.9, -0.8, 0.8, 0, 15);
    } else if (h < width) {
        // The longer side shows more space so that the box keeps its proportions: 800 by 400
        // widens x to 1.8 each way, and 400 by 800 in the branch below widens y to 1.6.
        vexa::vgl().glOrtho(-0.9 * aspect, 0.9 * aspect, -0.8, 0.8, 0, 15);
    } else {
        const double f = double(h) / width;
        vexa::vgl().glOrtho(-0.9, 0.9, -0.8 * f, 0.8 * f, 0, 15);
    }
}

void TPlot3D::SetCamera()
{
    // Eye positions as x and z, in a 3 by 3 grid around the box centre at (0.5, -0.5). The first
    // three lie behind the last row, the last three in front of the first. Entry 4 is handled
    // separately below but has to stay so that the later indices fit.
    static const double kPositions[9][2] = {{-1.5, -2.5}, {0.5, -3.3}, {2.5, -2.5}, {-2.3, -0.5}, {0.5, -0.5},
                                            {3.3, -0.5},  {-1.5, 1.5}, {0.5, 2.3},  {2.5, 1.5}};
    static const double kHeights[3] = {2.5, 0.3, 0.0};
    const auto& r = options_.Rec;
    // The view from straight above needs -z as its up direction, since the usual y axis would be
    // parallel to the line of sight and give no valid camera.
    if (r.ViewPosition == 4) {
        vexa::vglLookAt(0.5, 3.2, -0.5, 0.5, 0, -0.5, 0, 0, -1);
        return;
    }
    // Out-of-range settings fall to the nearest valid entry. The camera aims at height 0.3, the
    // middle of the data.
    const int p = std::clamp(r.ViewPosition, 0, 8);
    vexa::vglLookAt(kPositions[p][0], kHeights[std::clamp(r.ViewHeight, 0, 2)], kPositions[p][1], 0.5, 0.3, -0.5, 0, 1,
              0);
}

void TPlot3D::SetupContourTexture()
{
    const auto& r = options_.Rec;
    std::array<uint8_t, 256 * 3> texels;
    const auto put = [&](int i, uint32_t c) {
        texels[size_t(i) * 3] = uint8_t(c & 0xFF);
        texels[size_t(i) * 3 + 1] = uint8_t((c >> 8) & 0xFF);
        texels[size_t(i) * 3 + 2] = uint8_t((c >> 16) & 0xFF);
    };
    for (int i = 0; i < 256; ++i)
        put(i, r.Colours[vexa::kColData]);
    const auto mark = [&](double s) {
        const double texel = std::trunc(s * 256);
        if (texel >= 0 && texel <= 255)  // others would write outside the texture
            put(int(texel), r.Colours[vexa::kColContours]);
    };
    if (!ymap_.log) {
        const auto t = vexa::plotmath::calcYTicks(ymap_.yMax, ymap_.yMin);
        const double top = (double(ymap_.yMax) - ymap_.yMin) * ymap_.scale;
        // A step of zero would keep the loop from ending. The small allowance keeps a tick that
        // rounding puts just above the top.
        if (t.step > 0)
            for (double v = t.first; (v - ymap_.yMin) * ymap_.scale <= top + 1e-9; v += t.step)
                if (v >= ymap_.yMin)
                    mark((v - ymap_.yMin) * ymap_.scale);
    } else {
        // Log contours lie at 1 to 5 times each power of ten within the range, fewer than the
        // ticks DrawYAxis draws.
        for (int d = int(std::floor(std::log10(ymap_.yMin))); std::pow(10.0, d) <= ymap_.yMax; ++d)
            for (int m = 1; m <= 5; ++m) {
                const double v = m * std::pow(10.0, d);
                if (v >= ymap_.yMin && v <= ymap_.yMax)
                    mark((std::log10(v) - ymap_.offset) * ymap_.scale);
            }
    }
    vexa::vgl().glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    vexa::vgl().glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    vexa::vgl().glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter expects mipmaps, and with only level 0 loaded the texture would
    // not be applied. Nearest sampling also keeps the contour edges sharp.
    vexa::vgl().glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    vexa::vgl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    vexa::vgl().glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // The plane makes the texture coordinate equal to y before the camera transform, so the
    // contours stay at their data heights in every view.
    const GLfloat plane[] = {0, 1, 0, 0};
    vexa::vgl().glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    vexa::vgl().glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
}

// The panels reach 0.04 beyond the data box, and the floor lies at -0.001, just under height 0, so
// that the ticks and the lowest data do not coincide with it.
void TPlot3D::DrawAxes()
{
    const auto& r = options_.Rec;
    vexa::vgl().glShadeModel(GL_SMOOTH);
    vexa::vgl().glLineWidth(1);
    setColour(r.Colours[vexa::kColAxis]);
    // Smoothed lines need blending, since OpenGL puts their edge coverage into alpha.
    vexa::vgl().glEnable(GL_BLEND);
    vexa::vgl().glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    vexa::vgl().glEnable(GL_LINE_SMOOTH);
    vexa::vgl().glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    vexa::vgl().glBegin(GL_QUADS);
    vexa::vgl().glNormal3f(0, 1, 0);
    vexa::vgl().glVertex3f(-0.04f, -0.001f, 0.04f);
    vexa::vgl().glVertex3f(1.04f, -0.001f, 0.04f);
    vexa::vgl().glVertex3f(1.04f, -0.001f, -1.04f);
    vexa::vgl().glVertex3f(-0.04f, -0.001f, -1.04f);
    vexa::vgl().glEnd();
    // The walls are wound so that their front faces look towards the data. Seen from behind they
    // are outlines only, and so do not hide the surface; FilledAxisPanels affects just the front.
    vexa::vgl().glPolygonMode(GL_BACK, GL_LINE);
    vexa::vgl().glPolygonMode(GL_FRONT, r.FilledAxisPanels ? GL_FILL : GL_LINE);
    vexa::vgl().glBegin(GL_QUADS);
    vexa::vgl().glNormal3f(0, 0, 1);  // back wall
    vexa::vgl().glVertex3f(-0.04f, -0.001f, -1.04f);
    vexa::vgl().glVertex3f(1.04f, -0.001f, -1.04f);
    vexa::vgl().glVertex3f(1.04f, 0.64f, -1.04f);
    vexa::vgl().glVertex3f(-0.04f, 0.64f, -1.04f);
    vexa::vgl().glNormal3f(1, 0, 0);  // left wall
    vexa::vgl().glVertex3f(-0.04f, -0.001f, 0.04f);
    vexa::vgl().glVertex3f(-0.04f, -0.001f, -1.04f);
    vexa::vgl().glVertex3f(-0.04f, 0.64f, -1.04f);
    vexa::vgl().glVertex3f(-0.04f, 0.64f, 0.04f);
    vexa::vgl().glEnd();

    vexa::vgl().glShadeModel(GL_FLAT);
    vexa::vgl().glLineWidth(2);
    vexa::vgl().glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Culling drops polygons turned away from the viewer; the tick lines are not affected by it.
    vexa::vgl().glEnable(GL_CULL_FACE);
    DrawXAxis();
    DrawYAxis();
    DrawZAxis();
    vexa::vgl().glDisable(GL_CULL_FACE);
    vexa::vgl().glDisable(GL_LINE_SMOOTH);
    vexa::vgl().glDisable(GL_BLEND);
}

// Counts with exponent 3 reads "Counts/10" with a raised 3, and a unit would follow that. Without
// an exponent, Time in ns reads "Time/" and "ns". With neither, the title stands alone, without a
// slash.
Plot3DCaption Make3DCaption(const std::string& title, const std::string& exponent, const std::string& unit)
{
    Plot3DCaption c;
    c.lead = title;
    if (!exponent.empty()) {
        c.lead += "/10";
        c.exponent = exponent;
    } else if (!unit.empty()) {
        c.lead += "/";
    }
    c.unit = unit;
    return c;
}

void TPlot3D::DrawCaption(const Plot3DCaption& caption)
{
    // The three parts in a row, centred together on the origin.
    TString3D lead(caption.lead, canvas_.Metrics());
    // Widths of 0.2, 0.03 and 0.07 start the row at -0.15. After a part is drawn the origin moves
    // on by its width, and empty parts count as zero. The exponent has half the height and is
    // raised by half a caption height.
    lead.SetHeight(kCaptionHeight);
    TString3D exponent(caption.exponent, canvas_.Metrics());
    exponent.SetHeight(kCaptionHeight / 2);
    TString3D unit(caption.unit, canvas_.Metrics());
    unit.SetHeight(kCaptionHeight);
    const float exponentWidth = caption.exponent.empty() ? 0 : exponent.Width();
    const float unitWidth = caption.unit.empty() ? 0 : unit.Width();
    vexa::vgl().glPushMatrix();
    vexa::vgl().glTranslatef(-(lead.Width() + exponentWidth + unitWidth) / 2, 0, 0);
    lead.SetAlignment(0, 1);
    lead.Draw();
    vexa::vgl().glTranslatef(lead.Width(), 0, 0);
    if (!caption.exponent.empty()) {
        vexa::vgl().glPushMatrix();
        vexa::vgl().glTranslatef(0, kCaptionHeight / 2, 0);
        exponent.SetAlignment(0, 1);
        exponent.Draw();
        vexa::vgl().glPopMatrix();
        vexa::vgl().glTranslatef(exponentWidth, 0, 0);
    }
    if (!caption.unit.empty()) {
        unit.SetAlignment(0, 1);
        unit.Draw();
    }
    vexa::vgl().glPopMatrix();
}

void TPlot3D::DrawXAxis()
{
    const auto& r = options_.Rec;
    const bool flat = r.ViewHeight == 0;
    auto t = vexa::plotmath::calcXTicks(scene_.xEnd, scene_.xStart, 1);
    vexa::plotmath::trimXTicks(t, scene_.xEnd, scene_.xStart, 1);
    // Without usable ticks the axis gets no caption either.
    if (t.count < 1 || t.step <= 0)
        return;
    const auto labels = vexa::plotmath::formatTickLabels(t.count, false, t.step, t.first, t.last);
    float x0 = (t.first - scene_.xStart) * xScale_;
    if (x0 < 0)
        x0 = (std::nearbyint(scene_.xStart / t.step) * t.step - scene_.xStart) * xScale_;
    const float spacing = t.step * xScale_;
    // A label may take at most the distance between ticks spread over the whole axis: six ticks
    // allow 0.2 each, which keeps neighbours from running into each other.
    const float maxWidth = t.count > 1 ? 1.0f / float(t.count - 1) : 1.0f;
    for (int i = 0; i < t.count; ++i) {
        const float x = x0 + i * spacing;
        // The tolerance keeps an end tick that float rounding places a little beyond 1. Ticks
        // ascend, so the first one outside ends the loop.
        if (x > 1.0001f)
            break;
        vexa::vgl().glPushMatrix();
        vexa::vgl().glTranslatef(x, 0, 0.04f);
        setColour(r.Colours[vexa::kColAxisTicks]);
        vexa::vgl().glBegin(GL_LINES);
        vexa::vgl().glVertex3f(0, 0.001f, 0);
        vexa::vgl().glVertex3f(0, 0.001f, -0.03f);
        vexa::vgl().glEnd();
        if (i < int(labels.texts.size())) {
            setColour(r.Colours[vexa::kColText]);
            TString3D s(labels.texts[size_t(i)], canvas_.Metrics());
            s.SetHeight(kTextHeight, maxWidth);
            s.SetAlignment(1, 0);
            // ViewHeight 0 is the high camera, so the text is laid flat on the floor plane to face
            // upwards; for the lower cameras it stands upright below the edge.
            if (flat) {
                vexa::vgl().glTranslatef(0, 0.001f, 0.01f);
                vexa::vgl().glRotatef(-90, 1, 0, 0);
            } else {
                vexa::vgl().glTranslatef(0, -0.01f, 0);
            }
            s.Draw();
        }
        vexa::vgl().glPopMatrix();
    }
    setColour(r.Colours[vexa::kColText]);
    vexa::vgl().glPushMatrix();
    vexa::vgl().glTranslatef(0.5f, flat ? 0.001f : -0.07125f, flat ? 0.04f + 0.07125f : 0.04f);
    if (flat)
        vexa::vgl().glRotatef(-90, 1, 0, 0);
    // Channels carry no unit.
    const bool channels = lower(scene_.xTitle) == "channels";
    xCaption_ = Make3DCaption(scene_.xTitle, labels.exponent, channels ? std::string() : scene_.xUnit);
    DrawCaption(xCaption_);
    vexa::vgl().glPopMatrix();
}

void TPlot3D::DrawYAxis()
{
    const auto& r = options_.Rec;
    // Height, label, and the label's decade exponent written raised at
    // half size after it (log axes).
    struct YTick {
        float height;
        std::string label, exponent;
    };
    std::vector<YTick> ticks;
    std::string sharedExponent;  // of linear labels divided by a power of ten
    if (!ymap_.log) {
        const auto t = vexa::plotmath::calcYTicks(ymap_.yMax, ymap_.yMin);
        const auto labels = vexa::plotmath::formatTickLabels(t.count, false, t.step, t.first, t.last);
        sharedExponent = labels.exponent;
        for (int i = 0; i < t.count; ++i)
            ticks.push_back({ymap_.Height(t.first + i * t.step),
                             i < int(labels.texts.size()) ? labels.texts[size_t(i)] : std::string(), {}});
    } else {
        // Candidates are the multiples 1 to 9 of each decade strictly between the limits, so a
        // value exactly on a limit gets no tick.
        std::vector<std::pair<double, int>> values;  // value, multiple
        for (int d = int(std::floor(std::log10(ymap_.yMin))); std::pow(10.0, d) <= ymap_.yMax; ++d)
            for (int m = 1; m <= 9; ++m) {
                const double v = m * std::pow(10.0, d);
                if (v > ymap_.yMin && v < ymap_.yMax)
                    values.push_back({v, m});
            }
        for (size_t i = 0; i < values.size(); ++i) {
            const auto [v, m] = values[i];
            // Labels go to full decades, to a first tick with multiple 3, 4 or 5, and to the last
            // tick. For 2.5 to 400 these are 3, 10, 100 and 300; the other ticks stay bare.
            const bool label = m == 1 || (i == 0 && m > 2 && m < 6) || i + 1 == values.size();
            YTick tick{float((std::log10(v) - ymap_.offset) * ymap_.scale), {}, {}};
            if (label) {
                tick.label = m == 1 ? std::string("10") : std::to_string(m) + ".10";
                // Dividing by the multiple leaves the power of ten, 300 / 3 giving exponent 2, and
                // rounding absorbs the error of log10.
                tick.exponent = std::to_string(int(std::nearbyint(std::log10(v / m))));
            }
            ticks.push_back(std::move(tick));
        }
    }
    float widest = 0;  // the widest label with its exponent
    for (const YTick& tick : ticks) {
        vexa::vgl().glPushMatrix();
        vexa::vgl().glTranslatef(-0.04f, tick.height, 0.04f);
        setColour(r.Colours[vexa::kColAxisTicks]);
        vexa::vgl().glBegin(GL_LINES);
        vexa::vgl().glVertex3f(0.001f, 0, 0);
        vexa::vgl().glVertex3f(0.001f, 0, -0.03f);
        vexa::vgl().glEnd();
        setColour(r.Colours[vexa::kColText]);
        vexa::vgl().glTranslatef(-0.01f, 0, 0);
        // The labels are turned 45 degrees about the vertical, and their text ends at the tick.
        vexa::vgl().glRotatef(45, 0, 1, 0);
        float exponentWidth = 0;
        if (!tick.exponent.empty()) {
            // The exponent ends the label, its baseline a quarter line up.
            TString3D e(tick.exponent, canvas_.Metrics());
            e.SetHeight(kTextHeight / 2);
            e.SetAlignment(2, 2);
            vexa::vgl().glPushMatrix();
            vexa::vgl().glTranslatef(0, kTextHeight / 4, 0);
            e.Draw();
            vexa::vgl().glPopMatrix();
            // The base text has to end where the exponent begins, so the origin moves left by the
            // exponent's width.
            vexa::vgl().glTranslatef(-e.Width(), 0, 0);
            exponentWidth = e.Width();
        }
        TString3D s(tick.label, canvas_.Metrics());
        s.SetHeight(kTextHeight);
        s.SetAlignment(2, 1);
        s.Draw();
        widest = std::max(widest, s.Width() + exponentWidth);
        vexa::vgl().glPopMatrix();
    }
    // The caption reads upwards in the plane the labels are turned into,
    // one caption height beyond the sample label (or the widest label when
    // that is wider). The offset runs along the labels' turned baseline
    // from the tick ends: along x it would leave the labels' outer ends,
    // nearer the viewer, over the caption.
    TString3D sample(ymap_.log ? "3.10" : "0000", canvas_.Metrics());
    sample.SetHeight(kTextHeight);
    vexa::vgl().glPushMatrix();
    // Height 0.3 is the middle of the data height, and DrawCaption centres the text there.
    vexa::vgl().glTranslatef(-0.04f, 0.3f, 0.04f);
    vexa::vgl().glRotatef(45, 0, 1, 0);
    vexa::vgl().glTranslatef(-std::max(sample.Width(), widest) - 0.01f - kCaptionHeight, 0, 0);
    vexa::vgl().glRotatef(90, 0, 0, 1);
    // Log labels carry their own exponents, so on a log axis the shared one is empty and the
    // caption is the title alone.
    yCaption_ = Make3DCaption(scene_.yTitle, sharedExponent, {});
    DrawCaption(yCaption_);
    vexa::vgl().glPopMatrix();
}

void TPlot3D::DrawZAxis()
{
    const auto& r = options_.Rec;
    // Pushes a matrix, draws the tick at depth z and leaves the frame of
    // its label (0.01 beyond the tick, lying on the floor) current.
    const auto zTickAndLabelFrame = [&](float z) {
        // The push stays open for the label, so every call needs a glPopMatrix after the label is
        // drawn.
        vexa::vgl().glPushMatrix();
        vexa::vgl().glTranslatef(1.04f, 0, z);
        setColour(r.Colours[vexa::kColAxisTicks]);
        vexa::vgl().glBegin(GL_LINES);
        vexa::vgl().glVertex3f(0, 0.001f, 0);
        vexa::vgl().glVertex3f(-0.03f, 0.001f, 0);
        vexa::vgl().glEnd();
        setColour(r.Colours[vexa::kColText]);
        vexa::vgl().glTranslatef(0.01f, 0.001f, 0);
        vexa::vgl().glRotatef(-90, 1, 0, 0);
    };
    const int n = int(scene_.rows.size());
    if (scene_.mapScale) {
        const float span = scene_.mapEnd - scene_.mapStart;
        if (span == 0 || scene_.mapStep == 0) {
            vexa::messageBox("Error drawing map Z scale", "3D Plot Error", vexa::MsgIcon::Error);
            return;  // rows keep their 1 / (n - 1) spacing
        }
        // A map from 300 to 400 in steps of 10 places rows 0.1 apart. From 400 to 300 with step
        // -10 both signs cancel and the spacing is again 0.1.
        zStep_ = scene_.mapStep / span;
        auto t = vexa::plotmath::calcXTicks(std::max(scene_.mapStart, scene_.mapEnd),
                                            std::min(scene_.mapStart, scene_.mapEnd), 1);
        vexa::plotmath::trimXTicks(t, std::max(scene_.mapStart, scene_.mapEnd),
                                   std::min(scene_.mapStart, scene_.mapEnd), 1);
        const auto labels = vexa::plotmath::formatTickLabels(t.count, false, t.step, t.first, t.last);
        for (int i = 0; i < t.count; ++i) {
            // The signed span handles both directions: for a map from 400 to 300 the tick 350
            // gives -0.5. Ticks outside are skipped rather than ending the loop, since on a
            // descending map z runs from the back to the front.
            const float z = -(t.first + i * t.step - scene_.mapStart) / span;
            if (z > 0.0001f || z < -1.0001f)
                continue;
            zTickAndLabelFrame(z);
            TString3D s(i < int(labels.texts.size()) ? labels.texts[size_t(i)] : "", canvas_.Metrics());
            s.SetHeight(kTextHeight);
            s.SetAlignment(0, 1);
            s.Draw();
            vexa::vgl().glPopMatrix();
        }
        setColour(r.Colours[vexa::kColText]);
        vexa::vgl().glPushMatrix();
        // The caption lies on the floor plane beyond the tick labels, centred on the depth of the
        // box and running along it.
        vexa::vgl().glTranslatef(1.04f + 0.15f, 0.001f, -0.5f);
        vexa::vgl().glRotatef(-90, 1, 0, 0);
        vexa::vgl().glRotatef(90, 0, 0, 1);
        mapCaption_ = Make3DCaption(scene_.mapTitle, labels.exponent, scene_.mapUnit);
        DrawCaption(mapCaption_);
        vexa::vgl().glPopMatrix();
        return;
    }
    if (n < 1)
        return;
    const int stride = DescriptionLabelStride(n);
    // Rounds up, so 40 rows with stride 2 have 20 labels. The height is bounded by nine tenths of
    // the even gap between labels.
    const int labelled = (n + stride - 1) / stride;
    const float height = labelled > 1 ? std::min(kTextHeight, 0.9f / float(labelled - 1)) : kTextHeight;
    // The scale of this single letter is applied to every row label through the matrix, so the
    // characters have one size whatever text a label holds.
    TString3D w("W", canvas_.Metrics());
    w.SetHeight(height);
    for (int k = 0; k < n; k += stride) {
        const float z = -k * zStep_;
        zTickAndLabelFrame(z);
        // For the lower cameras the label runs down from the floor edge, because text lying flat
        // would be seen almost edge-on.
        if (r.ViewHeight != 0)
            vexa::vgl().glRotatef(90, 0, 1, 0);
        TString3D s(scene_.rows[size_t(k)]->Label, canvas_.Metrics());
        s.SetHeight(0);
        vexa::vgl().glScalef(w.Scale(), w.Scale(), w.Scale());
        s.SetAlignment(0, 1);
        s.Draw();
        vexa::vgl().glPopMatrix();
    }
}

void TPlot3D::DrawSurface()
{
    const auto& r = options_.Rec;
    const int n = int(scene_.rows.size());
    if (n < 1)
        return;
    // The first row's step spaces the points of every row, so the rows are taken to share it. A
    // zero step or span would leave x undefined, and nothing is drawn.
    const TPlotData& first = *scene_.rows.front();
    const float span = scene_.xEnd - scene_.xStart;
    if (first.Step <= 0 || span == 0)
        return;
    vexa::vgl().glPolygonMode(GL_FRONT_AND_BACK, r.DataStyle == 1 ? GL_LINE : (r.DataStyle == 2 ? GL_POINT : GL_FILL));
    vexa::vgl().glPointSize(2);
    vexa::vgl().glDisable(GL_CULL_FACE);
    // With flat shading a triangle takes the lit colour of its last vertex. The strip below relies
    // on this to give each facet its own normal.
    vexa::vgl().glShadeModel(GL_FLAT);
    if (r.DrawContours) {
        // The texture is multiplied by the lit colour, so white leaves the data and contour
        // colours unchanged apart from the shading.
        vexa::vgl().glColor3f(1, 1, 1);
        vexa::vgl().glEnable(GL_TEXTURE_1D);
        vexa::vgl().glEnable(GL_TEXTURE_GEN_S);
    } else {
        setColour(r.Colours[vexa::kColData]);
    }
    // The floor plane keeps half of the floor panel's depth below zero:
    // values at the bottom of the range round to a hair below 0 and would
    // be clipped away, letting the floor show through the surface.
    const GLdouble floor[] = {0, 1, 0, 0.0005}, ceiling[] = {0, -1, 0, 0.6};
    vexa::vgl().glClipPlane(GL_CLIP_PLANE0, floor);
    vexa::vgl().glClipPlane(GL_CLIP_PLANE1, ceiling);
    vexa::vgl().glEnable(GL_CLIP_PLANE0);
    vexa::vgl().glEnable(GL_CLIP_PLANE1);

    // Row k's vertices at the points it covers (0-based point indices).
    struct Row {
        int from = 0, to = -1;  // covered points
        std::vector<Vec3> v;    // v[i - from]
    };
    // A row may start later than the scene. With the scene at 400, the row at 410 and step 2, from
    // is 5, and 50 points give to = 54. A row without points gets to = from - 1 and so overlaps
    // nothing.
    const auto makeRow = [&](int k) {
        const TPlotData& t = *scene_.rows[size_t(k)];
        Row row;
        row.from = t.Step > 0 ? int(std::nearbyint((t.XStart - scene_.xStart) / t.Step)) : 0;
        row.to = row.from + t.points() - 1;
        row.v.resize(size_t(std::max(0, t.points())));
        const float z = -k * zStep_;
        for (int i = row.from; i <= row.to; ++i)
            row.v[size_t(i - row.from)] = {i * first.Step / span, ymap_.Height(t.Data[size_t(i - row.from)]), z};
        return row;
    };
    Row prev = makeRow(0);
    Vec3 normal{0, 1, 0};
    // The surface spans pairs of neighbouring rows, so a single row draws nothing. Two rows
    // without a common point leave a gap between them.
    for (int k = 1; k < n; ++k) {
        Row cur = makeRow(k);
        const int lo = std::max(cur.from, prev.from), hi = std::min(cur.to, prev.to);
        if (lo <= hi) {
            vexa::vgl().glBegin(GL_TRIANGLE_STRIP);
            for (int i = lo; i <= hi; ++i) {
                const Vec3& ni = cur.v[size_t(i - cur.from)];
                const Vec3& pi = prev.v[size_t(i - prev.from)];
                if (i > lo) {
                    const Vec3& n1 = cur.v[size_t(i - 1 - cur.from)];
                    const Vec3& p1 = prev.v[size_t(i - 1 - prev.from)];
                    // The normal must be set before the vertex that completes its triangle. The
                    // order of the cross product factors makes a level facet point upwards;
                    // swapping them would turn the lighting over. The first pair of vertices
                    // completes no triangle, so it can reuse the previous normal.
                    setNormal(cross(minus(ni, p1), minus(n1, p1)), normal);
                    vexa::vgl().glVertex3fv(ni.data());
                    setNormal(cross(minus(p1, ni), minus(pi, ni)), normal);
                    vexa::vgl().glVertex3fv(pi.data());
                } else {
                    vexa::vgl().glNormal3fv(normal.data());
                    vexa::vgl().glVertex3fv(ni.data());
                    vexa::vgl().glVertex3fv(pi.data());
                }
            }
            vexa::vgl().glEnd();
            // Rows that begin or end at different points: a fan from the
            // shorter row's end over the longer row's extra points.
            const auto fan = [&](const Row& longer, const Vec3& hub, int a, int b) {
                if (a > b)
                    return;
                vexa::vgl().glBegin(GL_TRIANGLE_FAN);
                vexa::vgl().glVertex3fv(hub.data());
                for (int i = a; i <= b; ++i)
                    vexa::vgl().glVertex3fv(longer.v[size_t(i - longer.from)].data());
                vexa::vgl().glEnd();
            };
            // With prev covering 5 to 20 and cur 3 to 25, the strip covers 5 to 20. One fan joins
            // prev's point 5 to cur's 3 to 5, another joins prev's 20 to cur's 20 to 25. The
            // overlap test above guarantees that the hub points exist. The fans keep the strip's
            // last normal.
            if (cur.from < lo)
                fan(cur, prev.v[size_t(lo - prev.from)], cur.from, lo);
            if (prev.from < lo)
                fan(prev, cur.v[size_t(lo - cur.from)], prev.from, lo);
            if (cur.to > hi)
                fan(cur, prev.v[size_t(hi - prev.from)], hi, cur.to);
            if (prev.to > hi)
                fan(prev, cur.v[size_t(hi - cur.from)], hi, prev.to);
        }
        // The row becomes the front edge of the next strip, so its vertices are computed once.
        prev = std::move(cur);
    }
    // This state would persist into the next Render, where the floor plane would clip away the
    // floor panel and the text below it, and the texture would colour the axes.
    vexa::vgl().glDisable(GL_CLIP_PLANE0);
    vexa::vgl().glDisable(GL_CLIP_PLANE1);
    vexa::vgl().glDisable(GL_TEXTURE_1D);
    vexa::vgl().glDisable(GL_TEXTURE_GEN_S);
    vexa::vgl().glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
