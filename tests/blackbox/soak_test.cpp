// Every effect of the module driven as a hostile host would drive it: random
// parameter values from the whole float range (NaN, infinities, huge,
// negative), random and non-monotonic times, channels that come and go. After
// every frame the published mesh is finite and no GL error is pending; after
// one bad frame the effect gives what a fresh one gives.
//
// MESHFX_SOAK_FRAMES sets the frames per effect (scripts/soak.sh runs 10,000).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/texture.h"
#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

int soakFrames() {
    const char* text = std::getenv("MESHFX_SOAK_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 200;
}

// A value a careless or hostile host may write.
float anyValue(std::mt19937& rng) {
    static const float kSpecial[] = {kNaN,   kInf,    -kInf, FLT_MAX, -FLT_MAX, 1e30f, -1e30f, 1e6f,    -1e6f,
                                     100.0f, -100.0f, 5.5f,  -1.0f,   2.0f,     0.0f,  1.0f,   FLT_MIN, -0.0f};
    switch (rng() % 4) {
        case 0: return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
        case 1: {  // any bit pattern
            const uint32_t bits = uint32_t(rng());
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    }
}

// A frame time: mostly forwards, sometimes backwards, standing, far or not a number.
float anyTime(std::mt19937& rng, float previous) {
    switch (rng() % 10) {
        case 0: return anyValue(rng);
        case 1: return previous - std::uniform_real_distribution<float>(0.0f, 3.0f)(rng);
        case 2: return previous;
        default: return previous + std::uniform_real_distribution<float>(0.0f, 0.1f)(rng);
    }
}

// The channels and inputs a frame may offer, and the frame loop.
class SoakHost {
public:
    SoakHost() {
        grid_ = fxtest::makeGrid(6);
        relief_ = testbed::makeGrid(5, 0.4f);
        relief_->computeNormals();
        noFaces_ = std::make_shared<Mesh>();
        noFaces_->resize(4, 0, 4);
        for (unsigned i = 0; i < 4; ++i) {
            (*noFaces_->positions)[i] = {float(i), float(i % 2), 0.0f};
            (*noFaces_->uvs)[i] = {float(i) / 4.0f, 0.5f};
        }
        // Present but empty normals, uvs and uv faces.
        emptyArrays_ = std::make_shared<Mesh>();
        emptyArrays_->copyFrom(*grid_, Mesh::kPositions | Mesh::kFaces | Mesh::kEdgeFlags);
        emptyArrays_->normals = new std::vector<Vec3>;
        emptyArrays_->uvs = new std::vector<Vec2>;
        emptyArrays_->uvFaces = new std::vector<int32_t>;
        std::vector<uint32_t> pixels(16 * 16);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ((i / 16 + i) % 2) ? 0xFFFFFFFFu : 0xFF204080u;
        texture_.width = texture_.height = 16;
        texture_.pixels = static_cast<uint32_t*>(std::malloc(pixels.size() * 4));
        std::memcpy(texture_.pixels, pixels.data(), pixels.size() * 4);
        texture_.pixelsValid = 1;

        SplineCurve path{};
        path.points = {{0, 0, 0}, {0, 0, 1}, {0.5f, 0, 2}, {1.5f, 0, 2.5f}};
        path.closed = 0;
        path.tag = 2.0f;
        pathCurves_.push_back(path);
        children_.effects.push_back(&child_);
    }

    // Installs the effect's declared inputs.
    void connect(fxhost::EffectInstance& effect) {
        fxhost::HostInputReader reader;
        fxtest::offerInputs(reader, effect, relief_, &children_);
        for (size_t i = 0; i < effect.registry().inputs().size(); ++i) effect->setInput(int(i), &reader);
    }

    // Channels for one frame: choice 0 offers everything with the relief
    // mesh; others take one channel away or offer an odd mesh.
    void offer(int choice) {
        input_.reset();
        const std::shared_ptr<Mesh>* source = choice == 1   ? &grid_
                                              : choice == 2 ? &noFaces_
                                              : choice == 6 ? &emptyArrays_
                                                            : &relief_;
        if (choice != 3) {
            input_ = std::make_unique<Mesh>();
            input_->copyFrom(**source, Mesh::kAllParts);
            if (choice == 6) {  // copyFrom leaves out what is empty
                if (!input_->normals) input_->normals = new std::vector<Vec3>;
                if (!input_->uvs) input_->uvs = new std::vector<Vec2>;
                if (!input_->uvFaces) input_->uvFaces = new std::vector<int32_t>;
            }
        }
        context.mesh = input_.get();
        context.texture = choice == 4 ? nullptr : &texture_;
        context.spline = choice == 5 ? nullptr : &path_;
    }

    // One frame; the mesh it publishes (null when it publishes none).
    const Mesh* frame(fxhost::EffectInstance& effect, float time) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        effect->prepare(time);
        effect->process(&context);
        return context.mesh != input_.get() ? context.mesh : nullptr;
    }

    fxhost::HostContext context;
    std::vector<SplineCurve> pathCurves_;
    fxtest::ShapeChild child_;

private:
    std::shared_ptr<Mesh> grid_, relief_, noFaces_, emptyArrays_;
    std::unique_ptr<Mesh> input_;
    Texture texture_;
    Spline path_{&pathCurves_};
    fxhost::HostEffectList children_;
};

void writeAll(fxhost::EffectInstance& effect, const std::vector<float>& values) {
    const auto& parameters = effect.registry().parameters();
    for (size_t i = 0; i < parameters.size(); ++i) *parameters[i].field = values[i];
}

std::vector<float> validValues(std::mt19937& rng, size_t n) {
    std::vector<float> values(n);
    for (float& v : values) v = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    return values;
}

class SoakTest : public fxtest::GlTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        glDisable(GL_LIGHTING);
        GlTest::TearDown();
    }
};

// Random values into random fields, random times and channels; the values of
// the other fields stay as the effect left them, as a host's sliders do.
TEST_P(SoakTest, SurvivesAnyHostValues) {
    auto effect = fxtest::createEffect(GetParam().c_str());
    ASSERT_TRUE(effect);
    SoakHost host;
    host.connect(*effect);
    std::mt19937 rng(std::hash<std::string>()(GetParam()));
    const auto& parameters = effect->registry().parameters();
    const int frames = soakFrames();
    float time = 0.0f;
    // Effects that rebuild large textures or meshes on a change get new
    // values less often, so that a run stays short.
    const std::string name = GetParam();
    const int writeEvery = name == "_MeshHatching" ? 25 : name == "_MeshSphere" ? 6 : name == "MeshPlan" ? 2 : 1;
    for (int f = 0; f < frames; ++f) {
        if (!parameters.empty() && f % writeEvery == 0)
            for (unsigned k = rng() % 4; k > 0; --k) *parameters[rng() % parameters.size()].field = anyValue(rng);
        if (rng() % 50 == 0) (*effect)->reset(0);
        if (rng() % 200 == 0) (*effect)->clear(0);
        host.offer(int(rng() % 8));
        time = anyTime(rng, std::isfinite(time) ? time : 0.0f);
        const Mesh* out = host.frame(*effect, time);
        if (out) {
            ASSERT_TRUE(fxtest::allFinite(out->positions)) << GetParam() << " positions, frame " << f;
            ASSERT_TRUE(fxtest::allFinite(out->normals)) << GetParam() << " normals, frame " << f;
            ASSERT_TRUE(fxtest::allFinite(out->uvs)) << GetParam() << " uvs, frame " << f;
        }
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << GetParam() << " frame " << f;
    }
}

// A history of valid frames, one frame whose every value (and time) is not a
// number or infinite, then one valid frame: the effect publishes what a fresh
// effect publishes after the same valid frames.
TEST_P(SoakTest, OneBadFrameLeavesNoTrace) {
    std::mt19937 rng(std::hash<std::string>()(GetParam()) + 1);
    auto bad = fxtest::createEffect(GetParam().c_str());
    auto fresh = fxtest::createEffect(GetParam().c_str());
    ASSERT_TRUE(bad && fresh);
    const size_t n = bad->registry().parameters().size();
    std::vector<std::vector<float>> history;
    // The hatching's history keeps its values (each change rebuilds its
    // tone textures).
    const bool costly = GetParam() == "_MeshHatching";
    for (int f = 0; f < 4; ++f) history.push_back(costly && f > 0 ? history[0] : validValues(rng, n));
    std::vector<float> broken(n);
    for (float& v : broken) v = (rng() % 3 == 0) ? kNaN : (rng() % 2 ? kInf : -kInf);

    auto run = [&](fxhost::EffectInstance& effect, bool withBadFrame) {
        SoakHost host;
        host.connect(effect);
        std::srand(7);  // the explosion draws from the C generator
        const Mesh* out = nullptr;
        for (size_t f = 0; f < history.size(); ++f) {
            if (withBadFrame && f + 1 == history.size()) {
                writeAll(effect, broken);
                host.offer(0);
                host.frame(effect, kNaN);
            }
            writeAll(effect, history[f]);
            host.offer(0);
            out = host.frame(effect, 0.05f * float(f));
        }
        std::vector<float> positions, normals, uvs;
        std::vector<uint8_t> pixels(size_t(fxtest::kViewSize) * fxtest::kViewSize * 4);
        glReadPixels(0, 0, fxtest::kViewSize, fxtest::kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (out) {
            EXPECT_TRUE(fxtest::allFinite(out->positions) && fxtest::allFinite(out->normals) &&
                        fxtest::allFinite(out->uvs));
            positions = fxtest::floatsOf(out->positions);
            normals = fxtest::floatsOf(out->normals);
            uvs = fxtest::floatsOf(out->uvs);
        }
        return std::make_tuple(positions, normals, uvs, pixels);
    };
    const auto expected = run(*fresh, false);
    const auto actual = run(*bad, true);
    EXPECT_TRUE(std::get<0>(actual) == std::get<0>(expected)) << "positions";
    EXPECT_TRUE(std::get<1>(actual) == std::get<1>(expected)) << "normals";
    EXPECT_TRUE(std::get<2>(actual) == std::get<2>(expected)) << "uvs";
    EXPECT_TRUE(std::get<3>(actual) == std::get<3>(expected)) << "pixels";
}

class HostValuesTest : public fxtest::GlTest {
protected:
    void TearDown() override {
        glDisable(GL_LIGHTING);
        GlTest::TearDown();
    }
};

void writeDefaults(fxhost::EffectInstance& effect) {
    for (const fxhost::Parameter& p : effect.registry().parameters()) *p.field = p.defaultValue;
}

// Finite values far outside their sliders' range, written every frame for a
// few frames and then put back: every published mesh is finite, and no GL
// error is left pending for the host.
TEST_F(HostValuesTest, OutOfRangeValuesPublishFiniteMeshesAndLeaveNoGlError) {
    const struct {
        const char* effect;
        const char* parameter;
        float value;
    } cases[] = {
        {"MeshPlan", "width", 100.0f},
        {"MeshPlan", "length", 3.5f},
        {"MeshPlan", "axis x [p3x]", 1e30f},
        {"MeshPlan", "center [p3y]", -1e30f},
        {"_MeshSphere", "height", 5.0f},
        {"_MeshSphere", "axis z [p3z]", -1e30f},
        {"_MeshSphere", "lat. precision", 1e30f},
        {"MeshExplode", "intensity [s]", 6.0f},
        {"MeshExplode", "random", 12.0f},
        {"MeshExplode", "forces [p3y]", -1e30f},
        {"_MeshWave", "speed [s]", 3.2f},
        {"_MeshWave", "amplitude", 1e30f},
        {"_MeshWave", "axis [p3x]", FLT_MAX},
        {"MeshDisplace", "intensity [s]", FLT_MAX},
        {"MeshMappingTransform", "x scale", 1e30f},
        {"MeshMappingTransform", "y squeeze [s]", -1e30f},
        {"MeshMappingTransform", "x speed [s]", 1e30f},
        {"MeshWireframe", "line width", -1.0f},
        {"MeshContour", "line width", -5.0f},
        {"MeshColor", "shininess", 2.0f},
        {"MeshColor", "shininess", -1.0f},
        {"SplineLoft", "smooth", 1e30f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.parameter + " = " + std::to_string(c.value));
        auto effect = fxtest::createEffect(c.effect);
        ASSERT_TRUE(effect);
        SoakHost host;
        host.connect(*effect);
        for (int f = 0; f < 8; ++f) {
            if (f < 4) {
                ASSERT_TRUE(effect->set(c.parameter, c.value));
            }
            if (f == 4) writeDefaults(*effect);
            host.offer(0);
            const Mesh* out = host.frame(*effect, 0.04f * float(f));
            if (out) {
                EXPECT_TRUE(fxtest::allFinite(out->positions)) << "frame " << f;
                EXPECT_TRUE(fxtest::allFinite(out->normals)) << "frame " << f;
                EXPECT_TRUE(fxtest::allFinite(out->uvs)) << "frame " << f;
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << f;
        }
    }
}

// A luminosity far beyond the slider draws the image of the slider's end,
// not ten thousand full-size strokes.
TEST_F(HostValuesTest, StrokeInkIsBoundedWhateverTheLuminosity) {
    auto image = [](float luminosity) {
        auto generator = fxtest::createEffect("_HatchingGenerator");
        EXPECT_TRUE(generator->set("size", 1.0f));
        EXPECT_TRUE(generator->set("alpha min", 2.0f / 255.0f));  // faint: the count of strokes shows
        EXPECT_TRUE(generator->set("alpha max", 2.0f / 255.0f));
        EXPECT_TRUE(generator->set("luminosity", luminosity));
        SoakHost host;
        host.offer(0);
        return fxtest::renderInto(32, [&] {
            (*generator)->prepare(0.0f);
            (*generator)->process(&host.context);
        });
    };
    EXPECT_TRUE(image(1e30f) == image(1.0f));
}

// One frame whose time is not a number leaves no record in the wave's
// history: the frames after it, also once the ring has come round, are
// finite.
TEST_F(HostValuesTest, WaveHistoryStaysFiniteAfterABadTime) {
    auto wave = fxtest::createEffect("_MeshWave");
    ASSERT_TRUE(wave);
    SoakHost host;
    for (int f = 0; f < 1100; ++f) {
        host.offer(0);
        const Mesh* out = host.frame(*wave, f == 5 ? kNaN : 0.04f * float(f));
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(fxtest::allFinite(out->positions) && fxtest::allFinite(out->normals)) << "frame " << f;
    }
}

// A mesh with positions and texture coordinates but no faces (or arrays that
// are present but empty) draws nothing in every shading mode.
TEST_F(HostValuesTest, HatchingWithoutFacesDrawsNothing) {
    for (const char* mode : {"flat [b]", "gouraud [b]", "smooth [b]"})
        for (int channels : {2, 6}) {
            SCOPED_TRACE(std::string(mode) + (channels == 2 ? " without faces" : " with empty arrays"));
            auto hatching = fxtest::createEffect("_MeshHatching");
            ASSERT_TRUE(hatching);
            ASSERT_TRUE(hatching->set("size", 1.0f));  // few strokes: quick tone textures
            SoakHost host;
            host.offer(0);
            (*hatching)->prepare(0.0f);
            (*hatching)->process(&host.context);  // builds the tone textures
            ASSERT_TRUE(hatching->set("edition mode [b]", 0.0f));
            for (const char* name : {"flat [b]", "gouraud [b]", "smooth [b]"}) hatching->set(name, 0.0f);
            ASSERT_TRUE(hatching->set(mode, 1.0f));
            host.offer(channels);
            (*hatching)->prepare(0.0f);
            EXPECT_FALSE((*hatching)->process(&host.context));
        }
}

// A loft beyond 16M vertices is refused before any allocation; the previous
// loft stays published.
TEST_F(HostValuesTest, OversizedLoftKeepsThePreviousMesh) {
    auto loft = fxtest::createEffect("SplineLoft");
    ASSERT_TRUE(loft);
    SoakHost host;
    host.connect(*loft);
    host.offer(0);
    const Mesh* first = host.frame(*loft, 0.0f);
    ASSERT_NE(first, nullptr);
    const unsigned vertices = first->vertexCount();
    ASSERT_GT(vertices, 0u);

    // 4,200 shape points along a path of 4,000: 16.8M vertices.
    host.child_.circle(4200);
    std::vector<Vec3> path(4000);
    for (size_t i = 0; i < path.size(); ++i) path[i] = {0.01f * float(i), 0.0f, 0.001f * float(i * i % 7)};
    host.pathCurves_[0].points = path;
    host.offer(0);
    const Mesh* second = host.frame(*loft, 0.04f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->vertexCount(), vertices);
}

// Every class of the module's catalogue: a new effect is soaked as it is added.
std::vector<std::string> everyEffect() {
    std::vector<std::string> names;
    for (const meshfx::EffectClassInfo& info : meshfx::kEffectClasses) names.push_back(info.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, SoakTest, ::testing::ValuesIn(everyEffect()),
                         [](const ::testing::TestParamInfo<std::string>& which) {
                             std::string name;
                             for (char c : which.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
