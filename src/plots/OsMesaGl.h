#pragma once
// The OpenGL 1.1 entry points of the OSMesa library, for the 3-D view.
// The process also loads the system's libOpenGL (through Qt), and its gl*
// symbols come first in the dynamic lookup: they dispatch to a GLX or EGL
// context and draw nothing into an OSMesa buffer. Everything the 3-D view
// draws therefore goes through this table, taken from OSMesaGetProcAddress;
// GLU serves only the tessellator and gluProject, which call no GL.

#include <GL/gl.h>

#define VEXA_OSMESA_GL(X)                                                                                        \
    X(glBegin) X(glEnd) X(glVertex3f) X(glVertex3fv) X(glVertex3dv) X(glNormal3f) X(glNormal3fv) X(glColor3f)   \
    X(glColor4f) X(glEnable) X(glDisable) X(glClearColor) X(glClear) X(glViewport) X(glMatrixMode)            \
    X(glLoadIdentity) X(glOrtho) X(glMultMatrixd) X(glTranslatef) X(glTranslated) X(glRotatef) X(glScalef)    \
    X(glPushMatrix) X(glPopMatrix) X(glLightfv) X(glColorMaterial) X(glFrontFace) X(glGetDoublev)             \
    X(glGetIntegerv) X(glShadeModel) X(glLineWidth) X(glBlendFunc) X(glPolygonMode) X(glPointSize)            \
    X(glClipPlane) X(glTexEnvi) X(glTexParameteri) X(glPixelStorei) X(glTexImage1D) X(glTexGeni)              \
    X(glTexGenfv) X(glFinish) X(glNewList) X(glEndList) X(glCallLists) X(glListBase) X(glIsList)              \
    X(glDeleteLists) X(glFrustum)

namespace vexa {

struct OsMesaGl {
#define VEXA_OSMESA_GL_MEMBER(name) decltype(&::name) name = nullptr;
    VEXA_OSMESA_GL(VEXA_OSMESA_GL_MEMBER)
#undef VEXA_OSMESA_GL_MEMBER
};

// The table, loaded on first use (a missing entry point raises
// E3DCanvasException).
const OsMesaGl& vgl();

// gluPerspective and gluLookAt through the table.
void vglPerspective(double fovyDegrees, double aspect, double zNear, double zFar);
void vglLookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy, double uz);

} // namespace vexa
