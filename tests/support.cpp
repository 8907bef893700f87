#include "tests/support.h"

#include <cmath>

namespace fxtest {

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

std::vector<uint8_t> renderInto(int side, const std::function<void()>& draw) {
    fxhost::HostContext context;
    fxhost::HostRenderTarget* target = fxhost::HostRenderTarget::create(side, side);
    if (!target) {
        ADD_FAILURE() << "no " << side << " x " << side << " render target";
        return {};
    }
    target->begin(&context);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    target->end(&context);
    const auto* pixels = reinterpret_cast<const uint8_t*>(target->texture()->readPixels());
    std::vector<uint8_t> image(pixels, pixels + size_t(side) * side * 4);
    target->release();
    return image;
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

::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance) {
    const Vec3 d = actual - expected;
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

std::unique_ptr<fxhost::EffectInstance> createEffect(const char* className) {
    const int index = module().indexOf(className);
    if (index < 0) {
        ADD_FAILURE() << className << " is not in the module";
        return nullptr;
    }
    auto effect = std::make_unique<fxhost::EffectInstance>(module(), index);
    if (!effect->valid()) {
        ADD_FAILURE() << className << " could not be created";
        return nullptr;
    }
    return effect;
}

}  // namespace fxtest
