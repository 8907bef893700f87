// A quad over the whole viewport of the bound framebuffer, for the renderer's
// full-frame passes (background, cover, negative, motion blur's sum).
#pragma once

#include <GL/gl.h>

namespace fxhost {

// A quad in clip coordinates over the whole viewport: while it lasts both
// matrices are identity and every attribute is saved, so that the caller may
// set what its quad needs; its end puts the matrices and the attributes back.
class ViewportQuad {
public:
    ViewportQuad() {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~ViewportQuad() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    ViewportQuad(const ViewportQuad&) = delete;
    ViewportQuad& operator=(const ViewportQuad&) = delete;

    // The quad, counter-clockwise from the bottom left corner.
    void draw() const {
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
    }
    // The same with texture coordinates from (u0, v0) at the bottom left to
    // (u1, v1) at the top right.
    void draw(float u0, float v0, float u1, float v1) const {
        glBegin(GL_QUADS);
        glTexCoord2f(u0, v0);
        glVertex2f(-1, -1);
        glTexCoord2f(u1, v0);
        glVertex2f(1, -1);
        glTexCoord2f(u1, v1);
        glVertex2f(1, 1);
        glTexCoord2f(u0, v1);
        glVertex2f(-1, 1);
        glEnd();
    }
};

}  // namespace fxhost
