// Memory running short in the middle of a run, for every effect of the
// module as a host loads it. Each effect runs in a child process of its own
// (this program started again for one effect) that hands it a large mesh,
// makes memory short, runs frames, gives memory back and runs more:
//   - address space: the child's address space is capped a little above what
//     it uses (setrlimit), so that the module's allocations, the C library's
//     and the GL driver's fail alike;
//   - budget: every operator new of the program, the module's included (it
//     binds to this program's definitions below), is refused past a budget a
//     little above what is in use. The sanitizers reserve terabytes of
//     address space and abort on a failed allocation of their own operator
//     new, so this is the squeeze of the sanitizer builds; the plain builds
//     run both;
//   - a GL call: the driver's draw calls throw std::bad_alloc, as Mesa's JIT
//     does when its own allocation fails (tests/pressure/gl_call_double.h):
//     the exception must reach the module's boundary from inside the frame,
//     never from a destructor, and fail the frame alone.
// No frame may crash or abort the child. A frame under the squeeze either
// fails (a generator or modifier publishes nothing, a renderer returns false)
// or gives exactly what a fresh effect gives; after it, every GL state a
// drawing may set is back at its end value, no display list is open and the
// host's attribute stack is as it was. Once memory is back, every frame
// equals that of a fresh effect with the same history, a failed call
// counting as one that was never made: the published arrays, and the pixels
// of the frame (for a generator or modifier, its mesh drawn by MeshColor).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <alloca.h>
#include <execinfo.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <meshfx/catalogue.h>

#include "mesh/texture.h"
#include "tests/pressure/gl_call_double.h"
#include "tests/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESHFX_PRESSURE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHFX_PRESSURE_ASAN 1
#endif
#endif
#ifndef MESHFX_PRESSURE_ASAN
#define MESHFX_PRESSURE_ASAN 0
#endif

extern char** environ;

// ---------------------------------------------------------------------------
// The allocation budget: operator new of the whole program, counted by the
// usable size of each block. Unlimited until a child turns it on.
namespace budget {

std::atomic<size_t> live{0};
std::atomic<size_t> limit{~size_t(0)};
std::atomic<unsigned long> granted{0};
std::atomic<unsigned long> refused{0};

void* take(size_t size, size_t alignment) noexcept {
    const size_t n = size ? size : 1;
    if (live.load(std::memory_order_relaxed) + n > limit.load(std::memory_order_relaxed)) {
        refused.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, n) != 0) p = nullptr;
    } else {
        p = std::malloc(n);
    }
    if (p) {
        live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
        granted.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void give(void* p) noexcept {
    if (!p) return;
    live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void* takeOrThrow(size_t size, size_t alignment) {
    if (void* p = take(size, alignment)) return p;
    throw std::bad_alloc();
}

}  // namespace budget

// Every replaceable form, so that no sanitizer runtime's definition is
// linked beside these.
void* operator new(size_t n) { return budget::takeOrThrow(n, 0); }
void* operator new[](size_t n) { return budget::takeOrThrow(n, 0); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return budget::take(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return budget::take(n, 0); }
void* operator new(size_t n, std::align_val_t a) { return budget::takeOrThrow(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return budget::takeOrThrow(n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return budget::take(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return budget::take(n, size_t(a));
}
void operator delete(void* p) noexcept { budget::give(p); }
void operator delete[](void* p) noexcept { budget::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { budget::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { budget::give(p); }
void operator delete(void* p, size_t) noexcept { budget::give(p); }
void operator delete[](void* p, size_t) noexcept { budget::give(p); }
void operator delete(void* p, std::align_val_t) noexcept { budget::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { budget::give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { budget::give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { budget::give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { budget::give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { budget::give(p); }

namespace {

constexpr const char* kEffectVariable = "MESHFX_PRESSURE_EFFECT";
constexpr const char* kSqueezeVariable = "MESHFX_PRESSURE_SQUEEZE";
constexpr const char* kVariantVariable = "MESHFX_PRESSURE_VARIANT";

// Settings that take an effect down a drawing path of its own, each run as a
// case beside the effect's defaults: the flat shading of the surfaces, the
// hatching's flat and Gouraud shadings (smooth is its default).
struct Variant {
    const char* effect;
    const char* name;
    const char* parameter;
    float value;
};
constexpr Variant kVariants[] = {
    {"MeshColor", "flat", "flat [b]", 1.0f},
    {"MeshTexture", "flat", "flat [b]", 1.0f},
    {"_MeshHatching", "flat", "flat [b]", 1.0f},
    {"_MeshHatching", "gouraud", "gouraud [b]", 1.0f},
};

// The large mesh: a grid of kLargeSide^2 quads (320,000 triangles), large
// enough that every per-mesh array of an effect is far beyond the headroom.
constexpr unsigned kLargeSide = 400;
// What the squeeze leaves above what is in use when it starts: room for the
// small allocations of a frame, not for an array of the large mesh (the
// smallest, a float per vertex, is 640 KB).
constexpr size_t kHeadroom = size_t(256) << 10;
// The address-space squeeze also holds the GL driver: it leaves the driver
// room for a frame's work, still short of the large mesh's arrays of one
// frame together.
constexpr size_t kAddressSpaceHeadroom = size_t(8) << 20;

// ---------------------------------------------------------------------------
// Making memory short.

enum class Squeeze { kAddressSpace, kBudget, kGlCall };

const char* nameOf(Squeeze s) {
    switch (s) {
        case Squeeze::kAddressSpace: return "address-space";
        case Squeeze::kBudget: return "budget";
        case Squeeze::kGlCall: return "gl-call";
    }
    return "";
}

size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return size_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    return 0;
}

// The main thread's stack grows a page at a time as calls go deeper, and
// under the cap each new page is address space it may not get: a call
// deeper than any before it (an exception's unwinding, the driver's
// rasterizer) would die of SIGSEGV where a host that has run for a while has
// its stack grown long since. This is grown once, before the first squeeze.
constexpr size_t kStackGrowth = size_t(1) << 20;

__attribute__((noinline)) void growStack() {
    static bool grown = false;
    if (grown) return;
    grown = true;
    volatile char* pages = static_cast<volatile char*>(alloca(kStackGrowth));
    for (size_t i = 0; i < kStackGrowth; i += 4096) pages[i] = 0;
}

void squeeze(Squeeze how) {
    if (how == Squeeze::kGlCall) {
        gl_call_double::armed = true;
        return;
    }
    if (how == Squeeze::kBudget) {
        budget::limit = budget::live.load() + kHeadroom;
        return;
    }
    growStack();
    // The driver's rasterizer threads finish what is queued first: the
    // memory of its scenes in flight is back before the cap is measured, as in
    // a host between frames, and not more or less of it by the machine's load.
    glFinish();
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(addressSpaceInUse() + kAddressSpaceHeadroom);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0) << std::strerror(errno);
}

void release(Squeeze how) {
    if (how == Squeeze::kGlCall) {
        gl_call_double::armed = false;
        return;
    }
    if (how == Squeeze::kBudget) {
        budget::limit = ~size_t(0);
        return;
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0) << std::strerror(errno);
}

// ---------------------------------------------------------------------------
// The host of a child: channels, inputs and the frame loop.

// The path spline of SplineLoft: an open helix of n points.
void helix(std::vector<SplineCurve>& curves, size_t n) {
    curves.assign(1, SplineCurve{});
    curves[0].tag = 2.0f;
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n);
        curves[0].points.push_back({0.5f * std::cos(12 * t), 0.5f * std::sin(12 * t), 2 * t - 1});
    }
}

std::shared_ptr<Mesh> grid(unsigned side) {
    auto mesh = testbed::makeGrid(side, 0.4f);
    mesh->computeNormals();
    return mesh;
}

// What one frame gave.
struct Frame {
    bool failed = false;
    std::vector<float> positions, normals, uvs;
    std::vector<int32_t> faces, uvFaces;
    std::vector<uint8_t> pixels;
};

// The GL state a frame may leave, all of it read with glGet*: every row an
// effect may set is at its end value (which the host's value equals here,
// except the depth test, which a drawing may leave on), the matrices and
// the viewport as the host set them, nothing open, no render target bound.
std::string stateProblems(const float* modelview) {
    std::ostringstream out;
    const struct {
        GLenum capability;
        const char* name;
    } offRows[] = {{GL_BLEND, "blending"},
                   {GL_CULL_FACE, "culling"},
                   {GL_LIGHTING, "lighting"},
                   {GL_NORMALIZE, "normalize"},
                   {GL_TEXTURE_2D, "texturing"},
                   {GL_LINE_SMOOTH, "line smooth"},
                   {GL_VERTEX_ARRAY, "vertex array"},
                   {GL_NORMAL_ARRAY, "normal array"},
                   {GL_COLOR_ARRAY, "colour array"},
                   {GL_TEXTURE_COORD_ARRAY, "texcoord array"},
                   {GL_CLIP_PLANE0, "clip plane 0"}};
    for (const auto& row : offRows)
        if (glIsEnabled(row.capability)) out << row.name << " on; ";
    GLint value = 0;
    const auto integer = [&value](GLenum what) {
        value = 0;
        glGetIntegerv(what, &value);
        return value;
    };
    if (integer(GL_DEPTH_WRITEMASK) != GL_TRUE) out << "depth writes off; ";
    if (integer(GL_SHADE_MODEL) != GL_SMOOTH) out << "flat shading; ";
    if (integer(GL_LIGHT_MODEL_TWO_SIDE) != 0) out << "two-sided lighting; ";
    if (integer(GL_LIGHT_MODEL_LOCAL_VIEWER) != 0) out << "local viewer; ";
    if (integer(GL_BLEND_EQUATION) != GL_FUNC_ADD) out << "blend equation " << value << "; ";
    if (integer(GL_MATRIX_MODE) != GL_MODELVIEW) out << "matrix mode " << value << "; ";
    if (integer(GL_LIST_INDEX) != 0) out << "display list " << value << " open; ";
    if (integer(GL_ATTRIB_STACK_DEPTH) != 0) out << "attribute stack depth " << value << "; ";
    if (integer(GL_CLIENT_ATTRIB_STACK_DEPTH) != 0) out << "client attribute stack depth " << value << "; ";
    if (integer(GL_FRAMEBUFFER_BINDING) != 0) out << "framebuffer " << value << " bound; ";
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    if (width != 1.0f) out << "line width " << width << "; ";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] != fxtest::kViewSize || viewport[3] != fxtest::kViewSize) out << "viewport changed; ";
    float m[16] = {}, p[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    if (std::memcmp(m, modelview, sizeof m) != 0) out << "modelview changed; ";
    for (int i = 0; i < 16; ++i)
        if (p[i] != (i % 5 == 0 ? 1.0f : 0.0f)) {
            out << "projection changed; ";
            break;
        }
    // A glBegin left open makes every glGet above an error.
    if (glGetError() != GL_NO_ERROR) out << "GL error while reading the state (inside glBegin?); ";
    return out.str();
}

class Child {
public:
    Child(const std::string& effectName, const std::string& variant, Squeeze how)
        : name_(effectName), variant_(variant), how_(how) {
        small_ = grid(8);
        large_ = grid(kLargeSide);
        testbed::setImage(texture_, 64, 64,
                          [](unsigned x, unsigned y) { return ((x / 8 + y / 8) % 2) ? 0xFFF0E0D0u : 0xFF402010u; });
        testbed::setImage(largeTexture_, 1024, 1024,
                          [](unsigned x, unsigned y) { return ((x / 64 + y / 32) % 2) ? 0xFFD0F0E0u : 0xFF104020u; });
        children_.effects.push_back(&shape_);
        const int index = fxtest::module().indexOf(effectName);
        category_ = index >= 0 ? meshfx::kEffectClasses[index].category : -1;
    }

    // One run of the scenario on a new effect. Squeezed, the steps of
    // squeezedStep() run short of memory, and record which of their calls
    // failed; fresh, those calls are left out, as if a
    // host had never made them (a failed frame's prepare still runs).
    std::vector<Frame> run(bool squeezed) {
        std::vector<Frame> frames;
        auto effect = fxtest::createEffect(name_.c_str());
        auto viewer = fxtest::createEffect("MeshColor");
        if (!effect || !viewer) return frames;
        configure(*effect);
        shape_.circle(8);
        helix(pathCurves_, 4);
        connect(*effect, small_);
        current_ = small_.get();
        context_.texture = &texture_;
        largeTexture_.deleteGL();  // uploaded afresh in each run
        largeTexture_.uploaded = 0;
        if (squeezed) {
            failed.assign(kSteps, false);
            inputFailed = false;
        }

        std::srand(11);  // the hatching and the explosion draw from the C generator
        float time = 0.0f;
        for (int step = 0; step < kSteps; ++step) {
            const bool window = squeezedStep(step);
            if (step == kFirstCapped) {
                current_ = large_.get();
                goLarge(*effect);  // the settings that make the effect work on the large mesh
                // MeshLoader's large mesh arrives under the squeeze, and again after it.
                if (inputsMesh(*effect) && (squeezed || !inputFailed)) {
                    const bool read = connect(*effect, large_, squeezed);
                    if (squeezed) inputFailed = !read;
                }
            }
            if (step == kFirstRecovered) {
                if (inputsMesh(*effect)) {
                    EXPECT_TRUE(connect(*effect, large_)) << "the mesh input after the squeeze";
                }
            }
            if (!squeezed && failed[size_t(step)]) {
                (*effect)->prepare(time);
                frames.emplace_back();
                frames.back().failed = true;
            } else {
                frames.push_back(frame(*effect, *viewer, time, window, squeezed && window));
                if (squeezed) failed[size_t(step)] = frames.back().failed;
                if (squeezed && window) {
                    while (glGetError() != GL_NO_ERROR) {}  // out of memory, as GL reports it
                    EXPECT_EQ(stateProblems(modelview_), "") << "after squeezed frame " << step;
                } else {
                    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after frame " << step;
                }
            }
            time += 0.04f;
        }
        return frames;
    }

    std::vector<bool> failed = std::vector<bool>(kSteps, false);  // by step, in the squeezed run
    bool inputFailed = false;                                     // the large mesh input under the squeeze

    int category() const { return category_; }

    // Step 0 runs on the small mesh; steps 1 and 2 meet the large mesh short
    // of memory (the effect's first frames on it); step 3 has memory back;
    // steps 4 and 5 run short again, now that the effect has what it keeps
    // for the large mesh (a steady scene near its limit); step 6 has memory back.
    static constexpr int kSteps = 7;
    static constexpr int kFirstCapped = 1;
    static constexpr int kFirstRecovered = 3;
    static constexpr int kSteadyCapped = 4;
    static constexpr int kSteadyRecovered = 6;
    static bool squeezedStep(int step) {
        return (step >= kFirstCapped && step < kFirstRecovered) || (step >= kSteadyCapped && step < kSteadyRecovered);
    }

private:
    void configure(fxhost::EffectInstance& effect) {
        fxtest::showEffect(effect, name_);
        for (const Variant& v : kVariants)
            if (name_ == v.effect && variant_ == v.name) {
                EXPECT_TRUE(effect.set(v.parameter, v.value)) << v.parameter;
            }
    }

    void goLarge(fxhost::EffectInstance& effect) {
        if (name_ == "MeshPlan") {
            EXPECT_TRUE(effect.set("width precision", 1.0f));
            EXPECT_TRUE(effect.set("length precision", 1.0f));
        } else if (name_ == "_MeshSphere") {
            EXPECT_TRUE(effect.set("lat. precision", 1.0f));
            EXPECT_TRUE(effect.set("long. precision", 1.0f));
        } else if (name_ == "SplineLoft") {
            shape_.circle(512);
            helix(pathCurves_, 600);
        } else if (name_ == "MeshExplode") {
            effect->clear(0);  // the next frame takes the large mesh
        }
        // A large image, not uploaded yet, arrives with the large mesh.
        context_.texture = &largeTexture_;
    }

    static bool inputsMesh(fxhost::EffectInstance& effect) {
        for (const auto& input : effect.registry().inputs())
            if (input.type == kInputMeshFile) return true;
        return false;
    }

    // Hands every declared input its value; the mesh input gets mesh. True
    // when every input was read.
    // Squeezed: memory runs short during the effect's setInput calls only.
    bool connect(fxhost::EffectInstance& effect, const std::shared_ptr<Mesh>& mesh, bool squeezed = false) {
        fxhost::HostInputReader reader;
        fxtest::offerInputs(reader, effect, mesh, &children_);
        const auto& inputs = effect.registry().inputs();
        bool all = true;
        if (squeezed) squeeze(how_);
        for (size_t i = 0; i < inputs.size(); ++i) all = effect->setInput(int(i), &reader) && all;
        if (squeezed) release(how_);
        return all;
    }

    // In the squeeze's window the viewer stays out, in either run. Squeezed:
    // memory runs short during the effect's prepare and process, a little
    // above what is in use when the frame starts.
    Frame frame(fxhost::EffectInstance& effect, fxhost::EffectInstance& viewer, float time, bool window,
                bool squeezed) {
        fxtest::resetGl();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(0.7f, 0.7f, 0.7f);
        glRotatef(35.0f, 1, 0, 0);
        glRotatef(20.0f, 0, 1, 0);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
        glEnable(GL_LIGHT0);
        static constexpr float kLight[4] = {-0.3f, 0.5f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, kLight);

        const bool generator = category_ == kCategoryGenerator || category_ == kCategorySplineGenerator;
        Mesh* input = generator ? nullptr : current_;
        context_.mesh = input;
        context_.spline = &path_;
        context_.lighting = true;
        if (squeezed) squeeze(how_);
        effect->prepare(time);
        const bool returned = effect->process(&context_);
        if (squeezed) release(how_);
        const Mesh* published = context_.mesh != input ? context_.mesh : nullptr;

        Frame out;
        out.failed = category_ == kCategoryRenderer ? !returned : published == nullptr;
        if (published) {
            out.positions = fxtest::floatsOf(published->positions);
            out.normals = fxtest::floatsOf(published->normals);
            out.uvs = fxtest::floatsOf(published->uvs);
            if (published->faces) out.faces = *published->faces;
            if (published->uvFaces) out.uvFaces = *published->uvFaces;
            if (!window) {  // drawn as the next effect of a chain draws it, display list included
                viewer->prepare(time);
                viewer->process(&context_);
            }
        }
        out.pixels.resize(size_t(fxtest::kViewSize) * fxtest::kViewSize * 4);
        glReadPixels(0, 0, fxtest::kViewSize, fxtest::kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
        return out;
    }

    std::string name_;
    std::string variant_;
    Squeeze how_;
    int category_ = -1;
    std::shared_ptr<Mesh> small_, large_;
    Texture texture_, largeTexture_;  // the texture channel's: small, then large
    fxtest::ShapeChild shape_;
    fxhost::HostEffectList children_;
    std::vector<SplineCurve> pathCurves_;
    Spline path_{&pathCurves_};
    fxhost::HostContext context_;
    Mesh* current_ = nullptr;  // the mesh channel's: the small mesh, then the large one
    float modelview_[16] = {};
};

// A child that dies prints its stack first (the parent only sees the
// signal). The handler runs on a stack of its own, since the main one may be
// what could not grow, and the unwinder is loaded before memory runs short.
void reportCrashes() {
    static char handlerStack[64 << 10];
    stack_t alternate{};
    alternate.ss_sp = handlerStack;
    alternate.ss_size = sizeof handlerStack;
    sigaltstack(&alternate, nullptr);
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action {};
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    action.sa_handler = [](int signal) {
        static constexpr char kHeading[] = "memory-pressure child: crashed; its stack:\n";
        if (write(2, kHeading, sizeof kHeading - 1) < 0) {}
        void* frames[48];
        backtrace_symbols_fd(frames, backtrace(frames, 48), 2);
        raise(signal);
    };
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
}

// The child's part: runs only when started by the parent test below.
TEST(MemoryPressureChild, Run) {
    const char* effectName = std::getenv(kEffectVariable);
    const char* squeezeName = std::getenv(kSqueezeVariable);
    const char* variant = std::getenv(kVariantVariable);
    if (!effectName || !squeezeName) GTEST_SKIP() << "the child of MemoryPressure.* only";
    Squeeze how = Squeeze::kAddressSpace;
    for (Squeeze s : {Squeeze::kBudget, Squeeze::kGlCall})
        if (std::strcmp(squeezeName, nameOf(s)) == 0) how = s;
    if (!MESHFX_PRESSURE_ASAN) reportCrashes();
    ASSERT_TRUE(fxtest::gl().ok()) << fxtest::gl().error();
    fxtest::resetGl();

    // The module allocates through this program's operator new: its factory's
    // object is counted.
    const unsigned long before = budget::granted.load();
    char name[64] = {};
    Effect* probe = fxtest::module().create(0, name);
    ASSERT_NE(probe, nullptr);
    EXPECT_GT(budget::granted.load(), before) << "the module's operator new is not this program's";
    fxtest::module().destroy(probe);

    // A fresh effect's run first, while nothing has run short; then the
    // squeezed run; then, when calls failed in it, a fresh effect's run
    // without those calls. (After an address-space squeeze that last run
    // shares the GL driver's state with the squeezed one.)
    Child child(effectName, variant ? variant : "", how);
    const std::vector<Frame> clean = child.run(false);
    const unsigned long refusedBefore = budget::refused.load();
    const unsigned long thrownBefore = gl_call_double::thrown.load();
    const std::vector<Frame> squeezed = child.run(true);
    const unsigned long refusals = budget::refused.load() - refusedBefore;
    const unsigned long thrown = gl_call_double::thrown.load() - thrownBefore;
    const std::vector<bool>& failed = child.failed;
    bool anyFailed = child.inputFailed;
    for (bool f : failed) anyFailed = anyFailed || f;
    const std::vector<Frame> fresh = anyFailed ? child.run(false) : clean;
    ASSERT_EQ(clean.size(), size_t(Child::kSteps));
    ASSERT_EQ(squeezed.size(), size_t(Child::kSteps));
    ASSERT_EQ(fresh.size(), size_t(Child::kSteps));
    EXPECT_TRUE(squeezed[0].pixels == clean[0].pixels) << "a frame before the squeeze is not repeatable";

    std::string failures;
    for (int step = 0; step < Child::kSteps; ++step) {
        SCOPED_TRACE("frame " + std::to_string(step));
        if (failed[size_t(step)]) failures += " " + std::to_string(step);
        if (squeezed[size_t(step)].failed) {
            EXPECT_TRUE(Child::squeezedStep(step)) << "failed without a squeeze";
            continue;
        }
        const Frame& a = squeezed[size_t(step)];
        const Frame& b = fresh[size_t(step)];
        EXPECT_FALSE(b.failed);
        EXPECT_TRUE(a.positions == b.positions) << "positions";
        EXPECT_TRUE(a.normals == b.normals) << "normals";
        EXPECT_TRUE(a.uvs == b.uvs) << "uvs";
        EXPECT_TRUE(a.faces == b.faces) << "faces";
        EXPECT_TRUE(a.uvFaces == b.uvFaces) << "uv faces";
        size_t differentBytes = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            differentBytes += a.pixels[i] != b.pixels[i];
        EXPECT_TRUE(a.pixels == b.pixels) << "pixels: " << differentBytes << " bytes differ";
    }
    // Every renderer draws the large mesh in the window, through a draw call
    // that throws: its frames there fail, and only those.
    if (how == Squeeze::kGlCall && child.category() == kCategoryRenderer) {
        EXPECT_GT(thrown, 0u) << "no draw call of the effect threw";
        for (int step = 0; step < Child::kSteps; ++step)
            EXPECT_EQ(bool(failed[size_t(step)]), Child::squeezedStep(step)) << "frame " << step;
    }
    std::printf("%s%s%s, %s squeeze: failed frames:%s%s; operator new refused %lu times; draw calls thrown %lu\n",
                effectName, variant ? " " : "", variant ? variant : "", squeezeName,
                failures.empty() ? " none" : failures.c_str(), child.inputFailed ? "; mesh input refused" : "",
                refusals, thrown);
}

// ---------------------------------------------------------------------------
// The parent: one child per effect (and variant) and squeeze.

struct Case {
    std::string effect;
    std::string variant;  // empty: the effect's defaults
    Squeeze how;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.effect << (c.variant.empty() ? "" : " ") << c.variant << " (" << nameOf(c.how) << ")";
}

// The address-space squeeze runs in the builds without AddressSanitizer,
// unless MESHFX_PRESSURE_ADDRESS_SPACE=0. It holds the GL driver too, whose
// own out-of-memory paths are not all safe: with a cap much tighter than the
// headroom here, llvmpipe has been seen to crash in its binner when it cannot
// allocate a new scene while its rasterizer threads hold the others.
bool addressSpaceSqueezeRuns() {
    const char* asked = std::getenv("MESHFX_PRESSURE_ADDRESS_SPACE");
    return !MESHFX_PRESSURE_ASAN && !(asked && std::strcmp(asked, "0") == 0);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    std::vector<std::pair<std::string, std::string>> runs;
    for (const meshfx::EffectClassInfo& info : meshfx::kEffectClasses) {
        runs.emplace_back(info.name, "");
        for (const Variant& v : kVariants)
            if (std::strcmp(v.effect, info.name) == 0) runs.emplace_back(info.name, v.name);
    }
    for (const auto& [effect, variant] : runs) {
        if (addressSpaceSqueezeRuns()) out.push_back({effect, variant, Squeeze::kAddressSpace});
        out.push_back({effect, variant, Squeeze::kBudget});
        out.push_back({effect, variant, Squeeze::kGlCall});
    }
    return out;
}

class MemoryPressure : public ::testing::TestWithParam<Case> {};

TEST_P(MemoryPressure, NoCrashFailedFramesFailAndRecoveryEqualsAFreshEffect) {
    const Case& c = GetParam();
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) continue;
        variables.push_back(v);
    }
    variables.push_back(std::string(kEffectVariable) + "=" + c.effect);
    variables.push_back(std::string(kSqueezeVariable) + "=" + nameOf(c.how));
    if (!c.variant.empty()) variables.push_back(std::string(kVariantVariable) + "=" + c.variant);
    // The C allocations of a sanitizer build return null when refused, as
    // they do without the sanitizer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                        "allocator_may_return_null=1");
    std::vector<char*> env;
    for (std::string& v : variables) env.push_back(v.data());
    env.push_back(nullptr);

    std::string self = "/proc/self/exe", filter = "--gtest_filter=MemoryPressureChild.Run", brief = "--gtest_brief=1";
    // An exception that leaves the module ends the child as it ends a host
    // that does not expect one.
    std::string uncaught = "--gtest_catch_exceptions=0";
    char* argv[] = {self.data(), filter.data(), brief.data(), uncaught.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << ::testing::PrintToString(c) << ": the child died of signal " << WTERMSIG(status) << " ("
                      << strsignal(WTERMSIG(status)) << ")";
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << ::testing::PrintToString(c) << ": the child failed";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, MemoryPressure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name = param.param.effect + "_" +
                                                (param.param.variant.empty() ? "" : param.param.variant + "_") +
                                                nameOf(param.param.how);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
