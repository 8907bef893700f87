#include "tests/support.h"

#include <cmath>

namespace fxtest {

fxhost::HeadlessGl& gl() {
    // Lives until the process ends: tearing EGL down at exit would unload the
    // driver before the leak checker can attribute its allocations.
    static fxhost::HeadlessGl* context = new fxhost::HeadlessGl(kViewSize, kViewSize);
    return *context;
}

const fxhost::Module& module() {
    static fxhost::Module* loaded = [] {
        auto* m = new fxhost::Module;
        if (!m->load(MESHFX_MODULE_PATH)) ADD_FAILURE() << m->error();
        return m;
    }();
    return *loaded;
}

void resetGl() {
    gl().makeCurrent();
    while (glGetError() != GL_NO_ERROR) {
    }
    glViewport(0, 0, kViewSize, kViewSize);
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
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::array<uint8_t, 4> pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

int pixelsDifferentFrom(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> data(size_t(kViewSize) * kViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    int count = 0;
    for (size_t i = 0; i < data.size(); i += 4)
        if (data[i] != r || data[i + 1] != g || data[i + 2] != b) ++count;
    return count;
}

std::vector<LineSegment> captureLines(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<LineSegment> lines;
    if (used < 0) {
        ADD_FAILURE() << "feedback buffer overflow";
        return lines;
    }
    const auto vertex = [&](GLint at) { return std::array<float, 3>{buffer[at], buffer[at + 1], buffer[at + 2]}; };
    for (GLint i = 0; i < used;) {
        const GLint token = GLint(buffer[i]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            lines.push_back({vertex(i + 1), vertex(i + 4)});
            i += 7;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 4;
        } else if (token == GL_POLYGON_TOKEN) {
            i += 2 + 3 * GLint(buffer[i + 1]);
        } else {  // GL_PASS_THROUGH_TOKEN
            i += 2;
        }
    }
    return lines;
}

std::shared_ptr<Mesh> makeMesh(std::initializer_list<Vec3> positions, std::initializer_list<int32_t> faces,
                               std::initializer_list<Vec2> uvs, std::initializer_list<int32_t> uvFaces) {
    auto mesh = std::make_shared<Mesh>();
    mesh->resize(unsigned(positions.size()), unsigned(faces.size() / 3), unsigned(uvs.size()));
    *mesh->positions = positions;
    *mesh->faces = faces;
    if (uvs.size()) {
        *mesh->uvs = uvs;
        *mesh->uvFaces = uvFaces;
    }
    return mesh;
}

std::shared_ptr<Mesh> makeGrid(unsigned n) {
    auto mesh = std::make_shared<Mesh>();
    const unsigned side = n + 1;
    mesh->resize(side * side, 2 * n * n, side * side);
    for (unsigned j = 0; j < side; ++j)
        for (unsigned i = 0; i < side; ++i) {
            const float u = float(i) / float(n), v = float(j) / float(n);
            (*mesh->positions)[j * side + i] = {2 * u - 1, 2 * v - 1, 0};
            (*mesh->uvs)[j * side + i] = {u, v};
        }
    int32_t* f = mesh->faces->data();
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            const int32_t a = int32_t(j * side + i), b = a + 1, c = a + int32_t(side), d = c + 1;
            const int32_t quad[6] = {a, b, d, a, d, c};
            for (int k = 0; k < 6; ++k) *f++ = quad[k];
        }
    *mesh->uvFaces = *mesh->faces;
    return mesh;
}

::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance) {
    const Vec3 d = actual - expected;
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

std::unique_ptr<fxhost::EffectInstance> createEffect(const char* className) {
    const int index = module().indexOf(className);
    if (index < 0) return nullptr;
    auto effect = std::make_unique<fxhost::EffectInstance>(module(), index);
    if (!effect->valid()) return nullptr;
    return effect;
}

}  // namespace fxtest
