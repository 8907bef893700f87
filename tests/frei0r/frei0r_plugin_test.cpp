// The frei0r plug-ins loaded with dlopen and called through f0r_* as an
// application calls them, on real GL.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

#include "tests/frei0r/frei0r_support.h"

namespace fxtest {
namespace {

constexpr unsigned kWidth = 160, kHeight = 90;

const Plugin& filter() {
    static Plugin plugin("meshfx");
    return plugin;
}
const Plugin& source() {
    static Plugin plugin("meshfx_src");
    return plugin;
}
const Plugin& mixer() {
    static Plugin plugin("meshfx_mix");
    return plugin;
}

const std::string kWave = kSource + "/examples/frei0r_wave.json";
const std::string kSourceScene = kSource + "/examples/frei0r_source.json";
const std::string kMix = kSource + "/examples/frei0r_explode_mix.json";

// What every double parameter reads as before a scene is known, which set
// back means "the scene's own value".
constexpr double kSceneValue = 0.5 + 1.0 / 1073741824.0;
constexpr int kProgress = 9;

// An instance with its scene, destroyed at the end of the scope.
struct Instance {
    Instance(const Plugin& p, const std::string& scene, unsigned width = kWidth, unsigned height = kHeight)
        : plugin(p), handle(p.construct(width, height)) {
        if (!scene.empty()) plugin.setScene(handle, scene);
    }
    ~Instance() { plugin.destruct(handle); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Frame filter(const Frame& in, double time, unsigned size = kWidth * kHeight) const {
        Frame out(size, 0x12345678u);
        plugin.update(handle, time, in.data(), out.data());
        return out;
    }
    Frame generate(double time) const {
        Frame out(size_t(kWidth) * kHeight, 0x12345678u);
        plugin.update(handle, time, nullptr, out.data());
        return out;
    }
    Frame mix(const Frame& a, const Frame& b, double time) const {
        Frame out(size_t(kWidth) * kHeight, 0x12345678u);
        plugin.update2(handle, time, a.data(), b.data(), nullptr, out.data());
        return out;
    }

    const Plugin& plugin;
    f0r_instance_t handle;
};

class Frei0rTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Plugin* p : {&filter(), &source(), &mixer()}) ASSERT_TRUE(p->ok()) << p->error();
    }
};

TEST_F(Frei0rTest, EachFileDeclaresItsTypeAndParameters) {
    struct Case {
        const Plugin& plugin;
        int type;
    };
    for (const Case& c : {Case{filter(), F0R_PLUGIN_TYPE_FILTER}, Case{source(), F0R_PLUGIN_TYPE_SOURCE},
                          Case{mixer(), F0R_PLUGIN_TYPE_MIXER2}}) {
        f0r_plugin_info_t info{};
        c.plugin.pluginInfo(&info);
        EXPECT_EQ(info.plugin_type, c.type);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
        EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
        // The transition has the mix's progress last.
        const bool mix = c.type == F0R_PLUGIN_TYPE_MIXER2;
        ASSERT_EQ(info.num_params, mix ? 10 : 9);
        f0r_param_info_t param{};
        if (mix) {
            c.plugin.paramInfo(&param, 9);
            EXPECT_EQ(param.type, F0R_PARAM_DOUBLE);
            EXPECT_STREQ(param.name, "progress");
        }
        c.plugin.paramInfo(&param, 0);
        EXPECT_EQ(param.type, F0R_PARAM_STRING);
        EXPECT_STREQ(param.name, "scene");
        for (int i = 1; i < 9; ++i) {
            c.plugin.paramInfo(&param, i);
            EXPECT_EQ(param.type, F0R_PARAM_DOUBLE) << i;
            EXPECT_TRUE(param.name && *param.name) << i;
        }
    }
}

// Rows in and out: a scene that only draws its input as background gives the
// frame back pixel for pixel, so no row or column is turned over on the way.
TEST_F(Frei0rTest, InputAsBackgroundComesBackUnchanged) {
    const std::string scene = writeScratch("background_only.json", R"({"background": "input", "chain": []})");
    Instance instance(filter(), scene);
    const Frame in = testPicture(kWidth, kHeight);
    EXPECT_EQ(differing(instance.filter(in, 0.0), in), 0u);
    EXPECT_EQ(differing(instance.filter(in, 1.0), in), 0u);
}

// The frame is read back top row first by the GL itself where it can, and
// the input background copied in rather than drawn as a quad: the same bytes
// as the plain ways (a quad, reading bottom row first and turning the rows on
// the CPU), for the wave (input background, made opaque) and a see-through
// scene (alpha kept), at a width whose rows are not a multiple of any
// alignment, over several frames.
TEST_F(Frei0rTest, DirectReadBackGivesThePlainPathsBytes) {
    const std::string seeThrough = writeScratch("see_through.json", R"({
        "background": [0.2, 0.1, 0.3, 0.4], "texture": "input",
        "chain": [{"effect": "MeshPlan"}, {"effect": "_MeshWave"},
                  {"effect": "MeshTexture", "params": {"color": [1, 1, 1, 0.5], "culling": "none"}}]})");
    for (const std::string& scene : {kWave, seeThrough})
        for (const auto& [width, height] : {std::pair<unsigned, unsigned>{kWidth, kHeight}, {97, 61}}) {
            Instance direct(filter(), scene, width, height);
            setenv("MESHFX_FREI0R_PLAIN_TRANSFERS", "1", 1);
            Instance plain(filter(), scene, width, height);
            const Frame in = testPicture(width, height);
            plain.filter(in, 0.0, width * height);  // loads with the variable set
            unsetenv("MESHFX_FREI0R_PLAIN_TRANSFERS");
            for (double time : {0.0, 0.4, 1.3, 2.9}) {
                const Frame a = direct.filter(in, time, width * height), b = plain.filter(in, time, width * height);
                EXPECT_EQ(differing(a, b), 0u) << scene << " " << width << "x" << height << " at " << time;
                EXPECT_NE(differing(a, in), 0u) << scene << " drew nothing";
            }
        }
}

// GL's rows run bottom first and frei0r's top first, and a texture's rows
// bottom first too: a plane that the camera sees above the middle of the view
// lands in the first rows, with the input picture on it upright (its white
// block top left).
TEST_F(Frei0rTest, RowsAndTextureKeepTheirOrientation) {
    const std::string scene = writeScratch("facing.json", R"({
        "background": [0, 0, 0], "texture": "input",
        "camera": {"projection": "parallel", "height": 20, "eye": [0, -4, -50], "target": [0, -4, 0], "far": 200},
        "chain": [{"effect": "MeshPlan", "params": {"axis x": [5, 0, 0], "axis y": [0, 0, 5], "axis z": [0, 5, 0]}},
                  {"effect": "MeshTexture", "params": {"color": [1, 1, 1, 1], "culling": 0}}]})");
    Instance instance(filter(), scene);
    const Frame out = instance.filter(testPicture(kWidth, kHeight), 0.0);
    unsigned x0 = kWidth, x1 = 0, y0 = kHeight, y1 = 0;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            if ((out[size_t(y) * kWidth + x] & 0xFFFFFFu) != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_LT(x0, x1);
    EXPECT_LT(y0 + y1, kHeight) << "the plane is not in the upper half";
    unsigned whiteTopLeft = 0, whiteElsewhere = 0;
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = x0; x <= x1; ++x)
            if ((out[size_t(y) * kWidth + x] & 0xFFFFFFu) == 0xFFFFFFu)
                ++(2 * x < x0 + x1 && 2 * y < y0 + y1 ? whiteTopLeft : whiteElsewhere);
    EXPECT_GT(whiteTopLeft, 4u);
    EXPECT_EQ(whiteElsewhere, 0u);
}

TEST_F(Frei0rTest, WaveChangesTheMeshAreaAndLeavesTheRest) {
    Instance instance(filter(), kWave);
    const Frame in = testPicture(kWidth, kHeight);
    const Frame out = instance.filter(in, 0.5);
    size_t changedInside = 0, changedOutside = 0;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            const bool border = x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4;
            (border ? changedOutside : changedInside) += out[i] != in[i];
        }
    EXPECT_GT(changedInside, size_t(kWidth * kHeight / 10));
    EXPECT_EQ(changedOutside, 0u);
}

TEST_F(Frei0rTest, ExposedParametersReadAsTheSceneAndDriveIt) {
    Instance instance(filter(), kWave);
    const Frame in = testPicture(kWidth, kHeight);
    const Frame asScene = instance.filter(in, 0.5);
    // After loading: the scene's values and the exposed parameters' names.
    EXPECT_FLOAT_EQ(float(filter().getDouble(instance.handle, 1)), 0.4f);
    EXPECT_FLOAT_EQ(float(filter().getDouble(instance.handle, 2)), 0.75f);  // speed 0.5 is stored as 0.75
    f0r_param_info_t info{};
    filter().paramInfo(&info, 1);
    EXPECT_STREQ(info.name, "amplitude");
    EXPECT_NE(std::string(info.explanation).find("_MeshWave"), std::string::npos) << info.explanation;
    filter().paramInfo(&info, 3);
    EXPECT_STREQ(info.name, "param 3");

    filter().setDouble(instance.handle, 1, 0.4);  // the same value: the same picture
    EXPECT_EQ(differing(instance.filter(in, 0.5), asScene), 0u);
    filter().setDouble(instance.handle, 1, 1.0);
    EXPECT_DOUBLE_EQ(filter().getDouble(instance.handle, 1), 1.0);
    EXPECT_GT(differing(instance.filter(in, 0.5), asScene), 100u);
    filter().setDouble(instance.handle, 8, 0.7);  // exposes nothing in this scene: ignored
    filter().setDouble(instance.handle, 1, 0.4);
    EXPECT_EQ(differing(instance.filter(in, 0.5), asScene), 0u);
}

// A value outside 0..1 is taken to the nearer end (a NaN is ignored), and the
// first one of each instance is noted in one line: applications send such
// values every frame.
TEST_F(Frei0rTest, AValueOutsideTheRangeIsNotedOncePerInstance) {
    const Frame in = testPicture(kWidth, kHeight);
    const std::string text = captureStderr([&] {
        Instance instance(filter(), kWave);
        filter().setDouble(instance.handle, 1, 1.0);
        const Frame top = instance.filter(in, 0.5);
        for (double v : {1.5, 1e300, std::nan("")}) {
            filter().setDouble(instance.handle, 1, v);
            EXPECT_EQ(differing(instance.filter(in, 0.5), top), 0u) << v;
        }
        filter().setDouble(instance.handle, 1, -3.0);
        instance.filter(in, 0.5);
        Instance other(filter(), kWave);
        filter().setDouble(other.handle, 2, -0.5);  // before its scene is loaded
        other.filter(in, 0.0);
    });
    EXPECT_EQ(lineCount(text), 2) << text;
    EXPECT_NE(text.find("meshfx: " + kWave + ": parameter \"amplitude\" set to 1.5, outside 0..1: taken as 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(": parameter \"param 2\" set to -0.5, outside 0..1: taken as 0\n"), std::string::npos) << text;
}

TEST_F(Frei0rTest, SourceFramesFollowTime) {
    Instance instance(source(), kSourceScene);
    const Frame a = instance.generate(0.0);
    const Frame b = instance.generate(0.5);
    EXPECT_GT(differing(a, b), 500u);
    EXPECT_EQ(differing(instance.generate(0.0), a), 0u);  // a time gives its own frame again
    for (uint32_t p : a) ASSERT_EQ(p >> 24, 255u);
}

TEST_F(Frei0rTest, TransitionRevealsTheSecondInput) {
    Instance instance(mixer(), kMix);
    const Frame red = solid(kWidth, kHeight, rgba(255, 0, 0));
    const Frame blue = solid(kWidth, kHeight, rgba(0, 0, 255));
    auto count = [](const Frame& f, uint32_t colour) {
        size_t n = 0;
        for (uint32_t p : f) n += p == colour;
        return n;
    };
    const Frame start = instance.mix(red, blue, 0.0);
    const Frame later = instance.mix(red, blue, 1.5);
    // At the start the plane of the first input covers the view; later most of
    // it is blown away and the second shows.
    EXPECT_GT(count(start, rgba(255, 0, 0)), size_t(kWidth * kHeight * 8 / 10));
    EXPECT_GT(count(later, rgba(0, 0, 255)), count(start, rgba(0, 0, 255)) + kWidth * kHeight / 4);
    for (const Frame* f : {&start, &later})
        for (uint32_t p : *f) ASSERT_TRUE(p == rgba(255, 0, 0) || p == rgba(0, 0, 255)) << std::hex << p;
}

// A time no frame has (ffmpeg's "no timestamp", NaN, infinity, a jump of
// years) is replaced by the plug-in's own clock: the last step, else 25
// frames/s from 0. The frames are those of an instance given the clock's
// times, and the replacement is said once.
TEST_F(Frei0rTest, TimesNoFrameHasRunOnTheOwnClock) {
    const double noTimestamp = -9223372036854775808.0 / 24.0;  // ffmpeg's, in seconds at 1/24
    struct Case {
        const char* what;
        std::vector<double> given, used;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    const Case cases[] = {
        {"no timestamp from the start", {noTimestamp, noTimestamp, noTimestamp}, {0.0, 0.04, 0.08}},
        {"NaN after good steps", {0.0, 0.1, nan, nan}, {0.0, 0.1, 0.2, 0.3}},
        {"infinity", {0.0, 0.2, inf, 0.8}, {0.0, 0.2, 0.4, 0.8}},
        {"a jump of years", {0.0, 0.1, 0.1 + 3.0e8, 0.4}, {0.0, 0.1, 0.2, 0.4}},
        {"a negative time", {0.0, 0.1, -5.0}, {0.0, 0.1, 0.2}},
    };
    const Frame in = testPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Frame> expected;
        {
            Instance reference(filter(), kWave);
            for (double t : c.used) expected.push_back(reference.filter(in, t));
        }
        std::vector<Frame> got;
        const std::string text = captureStderr([&] {
            Instance instance(filter(), kWave);
            for (double t : c.given) got.push_back(instance.filter(in, t));
        });
        EXPECT_EQ(lineCount(text), 1) << text;
        EXPECT_NE(text.find("own clock"), std::string::npos) << text;
        ASSERT_EQ(got.size(), expected.size());
        for (size_t f = 0; f < got.size(); ++f) EXPECT_EQ(differing(got[f], expected[f]), 0u) << "frame " << f;
        EXPECT_GT(differing(got[1], got[2]), 50u);  // the animation goes on
    }
}

// GStreamer reads every parameter from a fresh instance as its default and
// sets them all before the first frame: set back, that value keeps the
// scene's own, and the progress its time; anything else still overrides.
TEST_F(Frei0rTest, ValuesReadBeforeTheSceneKeepTheScene) {
    const Frame in = testPicture(kWidth, kHeight);
    Frame asScene;
    {
        Instance plain(filter(), kWave);
        asScene = plain.filter(in, 0.5);
    }
    Instance fresh(filter(), "");
    for (int i = 1; i < 9; ++i) EXPECT_EQ(filter().getDouble(fresh.handle, i), kSceneValue) << i;
    for (int i = 1; i < 9; ++i) filter().setDouble(fresh.handle, i, filter().getDouble(fresh.handle, i));
    filter().setScene(fresh.handle, kWave);
    EXPECT_EQ(differing(fresh.filter(in, 0.5), asScene), 0u);
    EXPECT_FLOAT_EQ(float(filter().getDouble(fresh.handle, 1)), 0.4f);  // now the scene's
    filter().setDouble(fresh.handle, 1, 0.0);
    EXPECT_GT(differing(fresh.filter(in, 0.5), asScene), 100u);

    Instance mix(mixer(), "");
    EXPECT_EQ(mixer().getDouble(mix.handle, kProgress), kSceneValue);
}

// The mixer's progress: 0 is the first clip and 1 the second, exactly;
// between, the scene at that share of its length, whatever the time.
TEST_F(Frei0rTest, ProgressRunsTheTransitionFromClipToClip) {
    const Frame a = testPicture(kWidth, kHeight), b = solid(kWidth, kHeight, rgba(0, 0, 255));
    Instance instance(mixer(), kMix);
    mixer().setDouble(instance.handle, kProgress, 0.0);
    EXPECT_EQ(differing(instance.mix(a, b, 7.0), a), 0u);
    // (the explosion moves by its own state: the mix runs frame by frame)
    size_t shownBefore = 0;
    for (int step = 1; step < 10; ++step) {
        mixer().setDouble(instance.handle, kProgress, step / 10.0);
        const Frame out = instance.mix(a, b, 7.0);
        size_t shown = 0;
        for (uint32_t p : out) shown += p == rgba(0, 0, 255);
        if (step % 3 == 0) {
            EXPECT_GT(shown, shownBefore) << step;
            EXPECT_LT(shown, out.size()) << step;
            shownBefore = shown;
        }
    }
    mixer().setDouble(instance.handle, kProgress, 1.0);
    EXPECT_EQ(differing(instance.mix(a, b, 7.0), b), 0u);
}

// The output is opaque unless the scene's background colour is see-through:
// a translucent layer over the input does not let the track below show.
TEST_F(Frei0rTest, OutputIsOpaqueUnlessTheBackgroundIsSeeThrough) {
    const char* chain = R"("chain": [{"effect": "MeshPlan"},
        {"effect": "MeshColor", "params": {"color": [1, 1, 1, 0.3], "blending mode": "alpha"}}]})";
    const std::string overInput =
        writeScratch("translucent_input.json", std::string(R"({"background": "input", )") + chain);
    const std::string seeThrough =
        writeScratch("translucent_clear.json", std::string(R"({"background": [0, 0, 0, 0], )") + chain);
    const Frame in = testPicture(kWidth, kHeight);
    Instance opaque(filter(), overInput), clear(filter(), seeThrough);
    const Frame a = opaque.filter(in, 0.0), b = clear.filter(in, 0.0);
    EXPECT_GT(differing(a, in), 100u);  // the layer is drawn
    for (uint32_t p : a) ASSERT_EQ(p >> 24, 255u);
    EXPECT_EQ(b.front() >> 24, 0u);  // the corner shows the clear background
}

// Every failure gives the frame through (a source: opaque black, a mixer: its
// first input) with exactly one line naming the scene, however many frames.
TEST_F(Frei0rTest, BadInputLeavesFramesUnchangedWithOneMessage) {
    struct Case {
        const char* what;
        std::string scene;
        unsigned width, height;
        std::string expected;  // in the message
    };
    const std::string broken = writeScratch("broken.json", "{\"chain\": [");
    const std::string unknown = writeScratch("unknown.json", R"({"chain": [{"effect": "MeshTeapot"}]})");
    const std::string badExpose = writeScratch(
        "bad_expose.json", R"({"chain": [{"effect": "MeshColor"}], "expose": [{"effect": 0, "param": "color"}]})");
    const Case cases[] = {
        {"no scene", "", kWidth, kHeight, "no scene"},
        {"missing file", "/nonexistent/scene.json", kWidth, kHeight, "/nonexistent/scene.json"},
        {"broken JSON", broken, kWidth, kHeight, "broken.json"},
        {"unknown effect", unknown, kWidth, kHeight, "MeshTeapot"},
        {"colour exposed", badExpose, kWidth, kHeight, "not a single value"},
        {"huge size", kWave, 9000, 2, "9000x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame in = testPicture(c.width, c.height);
        std::string text = captureStderr([&] {
            Instance instance(filter(), c.scene, c.width, c.height);
            for (double t : {0.0, 0.1, 0.2}) ASSERT_EQ(differing(instance.filter(in, t, c.width * c.height), in), 0u);
        });
        EXPECT_EQ(lineCount(text), 1) << text;
        EXPECT_EQ(text.rfind("meshfx: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        if (!c.scene.empty()) {
            EXPECT_NE(text.find(c.scene), std::string::npos) << text;
        }
    }
    const std::string text = captureStderr([&] {
        Instance src(source(), broken);
        EXPECT_EQ(differing(src.generate(0.0), solid(kWidth, kHeight, rgba(0, 0, 0))), 0u);
        Instance mix(mixer(), unknown);
        const Frame a = testPicture(kWidth, kHeight), b = solid(kWidth, kHeight, rgba(0, 0, 255));
        EXPECT_EQ(differing(mix.mix(a, b, 0.0), a), 0u);
    });
    EXPECT_EQ(lineCount(text), 2) << text;
}

// A fixed scene after a broken one: the instance loads the new name.
TEST_F(Frei0rTest, AnotherSceneNameIsLoadedAfterAFailure) {
    const std::string scene = writeScratch("background_again.json", R"({"background": "input", "chain": []})");
    const Frame in = testPicture(kWidth, kHeight);
    captureStderr([&] {
        Instance instance(filter(), "/nonexistent/scene.json");
        EXPECT_EQ(differing(instance.filter(in, 0.0), in), 0u);
        filter().setScene(instance.handle, kWave);
        EXPECT_GT(differing(instance.filter(in, 0.5), in), 100u);
    });
}

// Calls from one thread after another (as MLT makes them), and instances that
// come and go beside each other, give the frames one thread gives.
TEST_F(Frei0rTest, ThreadsOneAtATimeAndInstancesSideBySide) {
    const Frame in = testPicture(kWidth, kHeight);
    Frame expected[3];
    {
        Instance reference(filter(), kWave);
        for (int i = 0; i < 3; ++i) expected[i] = reference.filter(in, 0.25 * i);
    }
    Instance instance(filter(), kWave);
    for (int i = 0; i < 3; ++i) {
        Frame got;
        std::thread([&] { got = instance.filter(in, 0.25 * i); }).join();
        EXPECT_EQ(differing(got, expected[i]), 0u) << "frame " << i;
    }
    {
        // Another context comes and goes; this one keeps working.
        Instance other(source(), kSourceScene);
        EXPECT_GT(differing(other.generate(0.0), solid(kWidth, kHeight, 0)), 0u);
    }
    std::thread([&] { EXPECT_EQ(differing(instance.filter(in, 0.5), expected[2]), 0u); }).join();
}

#ifdef STAND_IN_READER
// One instance reading a slow mesh holds up no other: while its reader waits
// (for a file the test writes), the frames of another instance keep coming.
// The wait for those frames is bounded only so that a stall fails instead of
// hanging; nothing is timed.
TEST_F(Frei0rTest, ASlowReadHoldsUpItsOwnInstanceAlone) {
    Env reader("MESHFX_MESH_READER", STAND_IN_READER);
    const std::string gate = scratch("slow_read_gate");
    std::remove(gate.c_str());
    std::remove((gate + ".waiting").c_str());
    writeScratch("slow_read.obj", "gate " + gate + "\n");
    const std::string scene =
        writeScratch("slow_read.json", R"({"chain": [{"effect": "MeshLoader", "mesh": "slow_read.obj"}]})");
    Instance other(source(), kSourceScene);
    const Frame first = other.generate(0.0);
    Instance slow(source(), scene);
    std::atomic<bool> slowDone{false};
    std::thread reading([&] {
        slow.generate(0.0);
        slowDone = true;
    });
    for (int i = 0; i < 6000 && !exists(gate + ".waiting"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(gate + ".waiting")) << "the reader did not start";
    std::atomic<int> frames{0};
    std::thread drawing([&] {
        for (int i = 0; i < 3; ++i) {
            other.generate(0.0);
            ++frames;
        }
    });
    for (int i = 0; i < 3000 && frames < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(frames.load(), 3) << "the other instance waited for the read";
    EXPECT_FALSE(slowDone.load());
    writeScratch("slow_read_gate", "");
    drawing.join();
    reading.join();
    EXPECT_TRUE(slowDone.load());
    EXPECT_EQ(differing(other.generate(0.0), first), 0u);
}
#endif

}  // namespace
}  // namespace fxtest
