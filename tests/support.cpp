/*
 * Implements the helpers declared in support.h. The GL helpers read back the current framebuffer,
 * a fresh off-screen target, or the line segments that GL feedback mode reports, so they need a
 * current context such as the one GlTest provides. The file helpers share one scratch folder that
 * scratch() makes on its first call. writeScratch, captureStderr and run write into that folder,
 * so their files last until the process ends. Effect helpers go through the module's class index
 * and address parameters by their full names.
 */
#include "tests/support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/base/host_error.h"

namespace fxtest {

std::array<uint8_t, 4> pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    // Alignment 1 lets glReadPixels write rows with no padding, so the bytes match the packed
    // array.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

int pixelsDifferentFrom(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> data(size_t(kViewSize) * kViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    int count = 0;
    // Only red, green and blue are compared; the alpha byte at i + 3 plays no part in the count.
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
    // The clear and draw() run between begin() and end(), so they reach the target and not the
    // view. The clear is opaque black.
    target->begin(&context);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    target->end(&context);
    const auto* pixels = reinterpret_cast<const uint8_t*>(target->texture()->readPixels());
    // The pixels are copied into the returned vector while the target still exists. release()
    // comes only after the copy.
    std::vector<uint8_t> image(pixels, pixels + size_t(side) * side * 4);
    target->release();
    return image;
}

std::vector<LineSegment> captureLines(const std::function<void()>& draw) {
    // There are 2^20 floats. In GL_3D each line segment takes 7 values: the token and two vertices
    // of 3. That leaves room for about 149,796 segments. A larger drawing overflows, and
    // glRenderMode then returns a negative count.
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
    // Walks the feedback tokens by their fixed sizes. A point-like token is followed by one
    // vertex, for 4 values. A polygon token is followed by its vertex count and those vertices, so
    // a triangle takes 2 + 9 = 11 values. A pass-through token carries one value.
    for (GLint i = 0; i < used;) {
        const GLint token = GLint(buffer[i]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // The first end starts just after the token, and the second starts 3 values later.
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
    // resize sizes the arrays. They are then overwritten with the literals, so faces must hold
    // three indices per triangle. uvFaces is taken only when uvs is non-empty.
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

double meanRgbDifference(const uint8_t* a, const uint8_t* b, size_t pixels, size_t stride) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) sum += std::abs(int(a[i * stride + c]) - int(b[i * stride + c]));
    // Zero pixels gives 0 rather than a division by zero. Example: one pixel (255, 0, 0) against
    // (0, 0, 0) gives 255 / 3 = 85.
    return pixels ? sum / double(pixels * 3) : 0.0;
}

void setPoint(fxhost::EffectInstance& effect, const std::string& name, Vec3 p) {
    // A point parameter is three scalar parameters named with the suffixes [p3x], [p3y] and [p3z].
    // Each failed set names the point.
    EXPECT_TRUE(effect.set(name + " [p3x]", p.x)) << name;
    EXPECT_TRUE(effect.set(name + " [p3y]", p.y)) << name;
    EXPECT_TRUE(effect.set(name + " [p3z]", p.z)) << name;
}

Vec3 point(const fxhost::EffectInstance& effect, const std::string& name) {
    return {effect.get(name + " [p3x]"), effect.get(name + " [p3y]"), effect.get(name + " [p3z]")};
}

std::unique_ptr<fxhost::EffectInstance> createEffect(const char* className) {
    // A negative index means the module has no such class. Both failure paths record a test
    // failure and return null, so callers must check the result.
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

std::string scratch(const std::string& name) {
    // The folder is made once per process from the mkdtemp template. It falls back to /tmp if
    // mkdtemp fails, and it is never removed.
    static const std::string dir = [] {
        char pattern[] = "/tmp/meshfx_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir + "/" + name;
}

std::string scratchFolder(const std::string& name) {
    const std::string path = scratch(name);
    // Removing first empties a folder left by an earlier run before it is made again.
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    return path;
}

std::string writeScratch(const std::string& name, const std::string& bytes) {
    const std::string path = scratch(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, and the range is then empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Only HostError is caught; any other exception passes through to the caller.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const fxhost::HostError& e) {
        return e.what();
    }
    return "";
}

std::string captureStderr(const std::function<void()>& body) {
    // Output buffered before the capture is flushed to the real stderr. Without that flush it
    // would land in the file.
    std::fflush(stderr);
    const std::string path = writeScratch("captured_stderr.txt", "");
    const int saved = dup(2);
    FILE* file = std::fopen(path.c_str(), "w");
    // Descriptor 2 now points at the truncated scratch file. The saved duplicate restores it
    // afterwards.
    dup2(fileno(file), 2);
    body();
    // The second flush pushes what body() buffered into the file before descriptor 2 is switched
    // back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    return fileBytes(path);
}

// Only the name pointer is kept, so the name must outlive the Env. before_ and had_ record the
// earlier value so the destructor can restore it.
Env::Env(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before, had_ = true;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

Env::~Env() {
    if (had_)
        ::setenv(name_, before_.c_str(), 1);
    else
        ::unsetenv(name_);
}

CommandRun run(const std::string& command) {
    const std::string out = scratch("command_stdout.txt"), err = scratch("command_stderr.txt");
    // The shell redirects both streams into fixed scratch files, so each call overwrites the last
    // call's output. The paths are quoted as single shell words.
    const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    // A status from a command ended by a signal is not WIFEXITED and becomes -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileBytes(out), fileBytes(err)};
}

CommandRun fxhost(const std::string& arguments) { return run(fxhostPath() + " " + arguments); }

std::string fxhostPath() { return FXHOST_PATH; }

void expectRefused(const std::string& arguments, const std::string& expected, const std::string& outDir) {
    const CommandRun run = fxhost(arguments);
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(expected), std::string::npos) << "got: " << run.err;
    // Exactly one newline means the refusal is a single line on stderr.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(exists(outDir + "/frame_0000.png")) << "a frame was rendered before the refusal";
}

void showEffect(fxhost::EffectInstance& effect, const std::string& className) {
    static const struct {
        const char* effect;
        const char* parameter;
        float value;
    } kSettings[] = {
        {"MeshDisplace", "intensity [s]", 0.8f}, {"MeshMappingTransform", "x speed [s]", 0.8f},
        {"MeshFaces", "double sided [b]", 1.0f}, {"_MeshHatching", "edition mode [b]", 0.0f},
        {"_MeshWave", "amplitude", 0.3f},
    };
    // Only the entries whose effect matches className are applied; any other class keeps its
    // defaults.
    for (const auto& s : kSettings)
        if (className == s.effect) {
            EXPECT_TRUE(effect.set(s.parameter, s.value)) << s.parameter;
        }
}

bool allFinite(const std::vector<Vec3>* v) {
    // No array counts as finite.
    if (!v) return true;
    for (const Vec3& p : *v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

bool allFinite(const std::vector<Vec2>* v) {
    if (!v) return true;
    for (const Vec2& p : *v)
        if (!std::isfinite(p.u) || !std::isfinite(p.v)) return false;
    return true;
}

}  // namespace fxtest
