/*
 * Holds the fixtures the tests and benchmarks share: a headless GL context and a loaded module,
 * and helpers that build grid meshes and texture images. The context and the module are each
 * created on their first call, kept in a function-local static and never freed. resetGl reaches
 * the context through gl(), makes it current, and only then issues GL calls. makeGrid and setImage
 * only fill records in memory.
 */
#include "testbed/testbed.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace testbed {

fxhost::HeadlessGl& gl(int size) {
    // The static is initialised only once, so only the first call's size takes effect and later
    // sizes are ignored. It is created with new and never deleted, so static destruction at exit
    // never tears it down.
    static fxhost::HeadlessGl* context = new fxhost::HeadlessGl(size, size);
    return *context;
}

const fxhost::Module& module() {
    // The lambda runs once, on the first call. A failed load prints the loader's error to stderr
    // and ends the process with status 1, so no caller ever gets an unloaded module.
    static fxhost::Module* loaded = [] {
        auto* m = new fxhost::Module;
        if (!m->load(MESHFX_MODULE_PATH)) {
            std::fprintf(stderr, "%s\n", m->error().c_str());
            std::exit(1);
        }
        return m;
    }();
    return *loaded;
}

void resetGl(int size) {
    gl(size).makeCurrent();
    // glGetError returns one pending flag per call, so it is called until it reports none. This
    // leaves a later error check to see only what the current test caused.
    while (glGetError() != GL_NO_ERROR) {}
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    // And what effects leave as they set it, or reset only when they changed
    // it: GL's initial values, so that no test depends on the ones before it.
    glDisable(GL_NORMALIZE);
    glDisable(GL_LINE_SMOOTH);
    // Disables as many clip planes as GL_MAX_CLIP_PLANES reports; GL_CLIP_PLANE0 + i names the
    // i-th plane.
    GLint clipPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &clipPlanes);
    for (GLint i = 0; i < clipPlanes; ++i) glDisable(GLenum(GL_CLIP_PLANE0 + i));
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
    glLineWidth(1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    // These are GL's initial material values: ambient 0.2, diffuse 0.8, and black specular and
    // emission.
    static constexpr float kAmbient[4] = {0.2f, 0.2f, 0.2f, 1}, kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1},
                           kBlack[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        glDisableClientState(array);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    // Clears last, after the clear colour and clear depth are set, so each test starts from opaque
    // black at depth 1.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::shared_ptr<Mesh> makeGrid(unsigned n, float relief) {
    auto mesh = std::make_shared<Mesh>();
    // n quads per row need n + 1 vertices. For n = 2 that gives 3 x 3 = 9 positions, 9 uvs and 2 *
    // 4 = 8 triangles.
    const unsigned side = n + 1;
    mesh->resize(side * side, 2 * n * n, side * side);
    for (unsigned j = 0; j < side; ++j)
        for (unsigned i = 0; i < side; ++i) {
            const float u = float(i) / float(n), v = float(j) / float(n);
            // With zero relief the sin and cos terms are skipped, so a flat grid has z exactly 0.
            const float z = relief != 0 ? relief * std::sin(6 * u) * std::cos(5 * v) : 0.0f;
            (*mesh->positions)[j * side + i] = {2 * u - 1, 2 * v - 1, z};
            (*mesh->uvs)[j * side + i] = {u, v};
        }
    int32_t* f = mesh->faces->data();
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            // a is the cell's lower-left vertex, b is to its right, c is one row up and d is
            // diagonal from a. For n = 2 and cell (0, 0): a = 0, b = 1, c = 3, d = 4, giving
            // triangles 0 1 4 and 0 4 3. Both are counter-clockwise seen from +z and share the a-d
            // diagonal.
            const int32_t a = int32_t(j * side + i), b = a + 1, c = a + int32_t(side), d = c + 1;
            const int32_t quad[6] = {a, b, d, a, d, c};
            for (int k = 0; k < 6; ++k) *f++ = quad[k];
        }
    *mesh->uvFaces = *mesh->faces;
    return mesh;
}

void setImage(Texture& texture, unsigned width, unsigned height,
              const std::function<uint32_t(unsigned x, unsigned y)>& texel) {
    // Releases what the record held first, so calling this again on the same texture replaces the
    // image instead of keeping the old one.
    texture.release();
    texture.width = width;
    texture.height = height;
    // Widens to size_t before multiplying, so width * height * 4 is computed in size_t and not in
    // unsigned.
    texture.pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * height * 4));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) texture.pixels[size_t(y) * width + x] = texel(x, y);
    // Set only after every texel has been written.
    texture.pixelsValid = 1;
}

}  // namespace testbed
