/*
 * Fills a table of GL functions from OSMesaGetProcAddress on the first call of vgl() and rebuilds
 * the two GLU camera helpers on top of it. The helpers multiply onto whatever matrix is current,
 * so the caller selects the matrix mode and loads the identity first.
 */
#include "plots/OsMesaGl.h"

#include "plots/TPlot3DCanvas.h"

#include <GL/osmesa.h>

#include <cmath>

namespace vexa {

namespace {

OsMesaGl load()
{
    OsMesaGl t;
#define VEXA_OSMESA_GL_LOAD(name)                                                                                 \
    t.name = reinterpret_cast<decltype(&::name)>(OSMesaGetProcAddress(#name));                                   \
    if (!t.name)                                                                                                  \
        throw E3DCanvasException("Error creating 3D plot\n\n(SetPixelFormat: no " #name ")");
    VEXA_OSMESA_GL(VEXA_OSMESA_GL_LOAD)
#undef VEXA_OSMESA_GL_LOAD
    return t;
}

} // namespace

const OsMesaGl& vgl()
{
    // When load() throws, the static stays uninitialised and the next call tries again.
    static const OsMesaGl table = load();
    return table;
}

void vglPerspective(double fovyDegrees, double aspect, double zNear, double zFar)
{
    // Dividing by 360 halves the angle while turning it into radians: 90 degrees with zNear 1
    // gives tan(45°), so top is 1.
    const double top = zNear * std::tan(fovyDegrees * M_PI / 360.0);
    vgl().glFrustum(-top * aspect, top * aspect, -top, top, zNear, zFar);
}

void vglLookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy, double uz)
{
    double f[3] = {cx - ex, cy - ey, cz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= fl;
    double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Column-major, as glMultMatrixd takes it.
    const double m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    vgl().glMultMatrixd(m);
    // Multiplied last, the translation reaches a vertex first: the eye moves to the origin before
    // the rotation.
    vgl().glTranslated(-ex, -ey, -ez);
}

} // namespace vexa
