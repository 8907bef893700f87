// The live viewer in a real window (run under Xvfb by ctest): the panel's
// parameter path changes the picture where the effect draws, the picture
// follows the lighting and view toggles, and the scene reloads from and saves
// to its file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "host/base/module_loader.h"
#include "host/scene/param_info.h"
#include "host/viewer/viewer_window.h"
#include "testbed/testbed.h"
#include "tests/support.h"

namespace {

using fxhost::ViewerSession;
using fxhost::ViewerWindow;

using testbed::module;

// A lit sphere in a coloured surface renderer, small enough to render fast.
const char* const kScene = R"json({
  "size": [160, 120], "frames": 24, "fps": 24,
  "background": [0, 0, 0],
  "camera": {"eye": [0, 0, 25], "target": [0, 0, 0], "fov": 40, "height": 12},
  "lights": [{"type": "directional", "direction": [0, 0, -1], "color": [1, 1, 1]}],
  "chain": [
    {"effect": "_MeshSphere"},
    {"effect": "MeshColor", "params": {"color": [1, 0.5, 0, 1]}}
  ]
})json";

struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Renders the current frame with the panel, as the window shows it.
Shot shotOf(ViewerWindow& window) {
    Shot s;
    window.draw();
    window.screenshot(s.rgba, s.width, s.height);
    return s;
}

const fxhost::ParamControl* controlOf(const ViewerSession::Entry& entry, const std::string& name) {
    for (const auto& control : entry.controls)
        if (control.name == name) return &control;
    return nullptr;
}

size_t entryOf(ViewerSession& session, const std::string& className) {
    const auto& entries = session.entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].node->instance && entries[i].node->instance->className() == className) return i;
    ADD_FAILURE() << className << " not in the chain";
    return 0;
}

// The example scene as a person opens it: recolouring the torus through the
// panel's write path turns its pixels blue and leaves the background alone.
TEST(ViewerExample, PanelColourRecoloursTheTorusOnly) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    ViewerWindow window(module(), MESHFX_SOURCE_DIR "/examples/mesh_color.json");
    ViewerSession& session = window.session();
    session.paused = true;
    const Shot before = shotOf(window);
    const fxhost::ParamControl* colour = controlOf(session.entries()[entryOf(session, "MeshColor")], "color");
    ASSERT_NE(colour, nullptr);
    const float blue[4] = {0.1f, 0.2f, 1.0f, 1.0f};
    ViewerSession::write(*colour, blue);
    const Shot after = shotOf(window);

    const ViewerWindow::Rect r = window.pictureRect();
    const uint8_t* background = before.at(r.x + 1, r.y + 1);
    int changed = 0, blueBefore = 0, blueAfter = 0, backgroundChanged = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint8_t* a = before.at(x, y);
            const uint8_t* b = after.at(x, y);
            const bool differs = std::memcmp(a, b, 3) != 0;
            changed += differs;
            blueBefore += a[2] > a[0] + 60;
            blueAfter += b[2] > b[0] + 60;
            backgroundChanged += differs && std::memcmp(a, background, 3) == 0;
        }
    EXPECT_EQ(blueBefore, 0);
    EXPECT_GT(blueAfter, r.width * r.height / 50);
    EXPECT_GT(changed, r.width * r.height / 50);
    EXPECT_EQ(backgroundChanged, 0);
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        dir_ = fxtest::scratchFolder(std::string("view_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = dir_ + "/scene.json";
        writeScene(kScene);
        window_ = std::make_unique<ViewerWindow>(module(), path_);
        window_->session().paused = true;
    }
    void TearDown() override { window_.reset(); }
    // Each version gets its own modification time, whatever the clock's grain.
    void writeScene(const std::string& text) {
        std::ofstream(path_ + ".tmp") << text;
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++version_, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (path_ + ".tmp").c_str(), times, 0), 0);
        std::rename((path_ + ".tmp").c_str(), path_.c_str());
    }
    Shot shot() { return shotOf(*window_); }
    // The picture's centre, where the sphere is.
    const uint8_t* centre(const Shot& s) const {
        const ViewerWindow::Rect r = window_->pictureRect();
        return s.at(r.x + r.width / 2, r.y + r.height / 2);
    }
    size_t entryOf(const std::string& className) { return ::entryOf(window_->session(), className); }

    std::string dir_, path_;
    int version_ = 0;
    std::unique_ptr<ViewerWindow> window_;
};

TEST_F(ViewerTest, PanelParameterChangesThePictureWhereTheEffectDraws) {
    const Shot before = shot();
    const uint8_t* c = centre(before);
    EXPECT_GT(c[0], 100);  // orange, lit
    EXPECT_GT(c[0], c[1]);
    EXPECT_LT(c[2], 30);

    // The panel writes a colour control through ViewerSession::write.
    const fxhost::ParamControl* colour = controlOf(window_->session().entries()[entryOf("MeshColor")], "color");
    ASSERT_NE(colour, nullptr);
    const float green[4] = {0, 1, 0, 1};
    ViewerSession::write(*colour, green);
    float shown[4];
    ViewerSession::read(*colour, shown);
    EXPECT_FLOAT_EQ(shown[1], 1.0f);

    const Shot after = shot();
    c = centre(after);
    EXPECT_LT(c[0], 30);
    EXPECT_GT(c[1], 100);
    // The background around the sphere stays as it was.
    const ViewerWindow::Rect r = window_->pictureRect();
    for (int corner = 0; corner < 4; ++corner) {
        const int x = r.x + 2 + (corner & 1) * (r.width - 5), y = r.y + 2 + (corner >> 1) * (r.height - 5);
        EXPECT_EQ(0, std::memcmp(before.at(x, y), after.at(x, y), 3)) << "corner " << corner;
    }
}

TEST_F(ViewerTest, LightingAndParallelTogglesChangeThePicture) {
    ViewerSession& s = window_->session();
    const Shot lit = shot();
    s.setLighting(false);
    EXPECT_FALSE(s.lighting());
    const Shot flat = shot();
    // Unlit, the surface takes its colour as it is: full orange.
    EXPECT_NE(0, std::memcmp(centre(lit), centre(flat), 3));
    EXPECT_EQ(centre(flat)[0], 255);
    s.setLighting(true);
    EXPECT_TRUE(s.lighting());

    // In a parallel view 12 high the sphere fills more of the picture than at
    // distance 25 with a 40 degree field (18 high at the sphere).
    const ViewerWindow::Rect r = window_->pictureRect();
    auto coveredColumns = [&](const Shot& shot) {
        int n = 0;
        for (int x = r.x; x < r.x + r.width; ++x) n += shot.at(x, r.y + r.height / 2)[0] > 20;
        return n;
    };
    const int perspective = coveredColumns(shot());
    s.setParallel(true);
    EXPECT_GT(coveredColumns(shot()), perspective + 4);
}

TEST_F(ViewerTest, CameraControlsKeepTheTargetAndDistance) {
    ViewerSession& s = window_->session();
    const fxhost::Camera& c = s.scene().camera;
    s.orbit(90, 30);
    EXPECT_NEAR(length(c.eye - c.target), 25.0f, 1e-3f);
    EXPECT_NEAR(c.eye.y, 12.5f, 1e-3f);
    s.orbit(0, 200);  // stops short of the pole
    EXPECT_LT(c.eye.y, 25.0f);
    EXPECT_GT(c.eye.y, 24.0f);
    s.zoom(0.5f);
    EXPECT_NEAR(length(c.eye - c.target), 12.5f, 1e-3f);
    s.zoom(0.0f);  // ignored
    EXPECT_NEAR(length(c.eye - c.target), 12.5f, 1e-3f);
    const Vec3 target = c.target;
    s.pan(0.5f, 0.0f);
    EXPECT_GT(length(c.target - target), 0.1f);
    EXPECT_NEAR(length(c.eye - c.target), 12.5f, 1e-3f);
}

TEST_F(ViewerTest, ClockStepsPausesAndLoops) {
    ViewerSession& s = window_->session();
    s.advance(1.0);
    EXPECT_EQ(s.frame(), 0);  // paused
    s.step();
    s.step();
    EXPECT_EQ(s.frame(), 2);
    s.paused = false;
    s.advance(10.0 / 24.0 + 1e-6);
    EXPECT_EQ(s.frame(), 12);
    s.advance(12.0 / 24.0);  // past the last frame: starts over
    EXPECT_EQ(s.frame(), 0);
    s.advance(5.0 / 24.0 + 1e-6);
    s.restart();
    EXPECT_EQ(s.frame(), 0);
}

TEST_F(ViewerTest, ReloadsWhenTheFileChangesAndKeepsRunningOnABadEdit) {
    ViewerSession& s = window_->session();
    EXPECT_FALSE(s.reloadIfChanged());
    std::string text = kScene;
    text.replace(text.find("[1, 0.5, 0, 1]"), 14, "[0, 0, 1, 1]");
    writeScene(text);
    ASSERT_TRUE(s.reloadIfChanged()) << s.reloadError();
    EXPECT_GT(centre(shot())[2], 100);  // blue now

    writeScene("{\"chain\": [");
    EXPECT_FALSE(s.reloadIfChanged());
    EXPECT_NE(s.reloadError().find("malformed JSON"), std::string::npos) << s.reloadError();
    EXPECT_GT(centre(shot())[2], 100);  // the last good scene runs on
}

TEST_F(ViewerTest, SavesCurrentValuesBackAndTheSavedSceneLoads) {
    ViewerSession& s = window_->session();
    ASSERT_TRUE(s.set(entryOf("MeshColor"), "color", {0.25f, 0.5f, 0.75f, 1}));
    ASSERT_TRUE(s.set(entryOf("_MeshSphere"), "lat. precision", {0.75f, 0, 0, 0}));
    EXPECT_FALSE(s.set(entryOf("MeshColor"), "no such name", {}));
    s.save(path_);
    EXPECT_FALSE(s.reloadIfChanged());  // its own write is no change

    const auto saved = fxhost::loadScene(path_, module());
    ASSERT_EQ(saved->chain.size(), 2u);
    const auto& colour = saved->chain[1]->instance->registry();
    EXPECT_EQ(fxhost::currentValue(colour, "color"), fxhost::Json::parse("[0.25, 0.5, 0.75, 1]"));
    EXPECT_EQ(fxhost::currentValue(saved->chain[0]->instance->registry(), "lat. precision"), fxhost::Json(0.75));

    EXPECT_THROW(s.save(dir_ + "/no/such/folder.json"), fxhost::HostError);
}

}  // namespace

namespace {

// The viewer's own mesh handling: F frames what is there, a dropped mesh
// replaces the MeshLoader's and is framed, a bad file leaves the scene as is.
TEST(ViewerMesh, FitAndDroppedMeshes) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    ViewerWindow window(module(), MESHFX_SOURCE_DIR "/examples/mesh_loader.json");
    ViewerSession& s = window.session();
    s.paused = true;
    EXPECT_FALSE(s.scene().camera.fit);  // the example gives its eye
    window.dropFile(MESHFX_SOURCE_DIR "/examples/assets/scan.obj");
    EXPECT_EQ(window.status(), "mesh " MESHFX_SOURCE_DIR "/examples/assets/scan.obj");
    const fxhost::Camera& c = s.scene().camera;
    // The blob is centred near (37, -12, 5) and about 20 units across.
    EXPECT_NEAR(c.target.x, 37.0f, 1.5f);
    EXPECT_NEAR(c.target.y, -12.0f, 1.5f);
    EXPECT_GT(length(c.eye - c.target), 20.0f);
    EXPECT_EQ(s.frame(), 0);
    const Shot framed = shotOf(window);
    const ViewerWindow::Rect r = window.pictureRect();
    const uint8_t* middle = framed.at(r.x + r.width / 2, r.y + r.height / 2);
    const uint8_t* corner = framed.at(r.x + 2, r.y + 2);
    EXPECT_NE(0, std::memcmp(middle, corner, 3)) << "the mesh is in the middle of the picture";

    s.zoom(4.0f);
    ASSERT_TRUE(s.fit());
    EXPECT_NEAR(c.target.x, 37.0f, 1.5f);

    const Vec3 eye = c.eye;
    window.dropFile("/nonexistent/mesh.obj");
    EXPECT_NE(window.status().find("cannot open"), std::string::npos) << window.status();
    EXPECT_EQ(c.eye, eye);
}

// fxhost view --screenshot renders frame by frame under the display and
// saves the window, panel included.
// The panel's controls of a choice name its entries, and an animated value
// shows the keys' value of the frame on screen as the clock steps.
TEST_F(ViewerTest, ChoicesAndAnimatedValuesInThePanel) {
    writeScene(R"json({"size": [160, 120], "frames": 24, "fps": 4,
      "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor", "params": {"culling": "front faces"},
        "animate": {"shininess": {"keys": [[0, 0], [1, 1]], "ease": "smooth", "loop": 1}}}]})json");
    ViewerSession& s = window_->session();
    ASSERT_TRUE(s.reloadIfChanged()) << s.reloadError();
    const auto& entry = s.entries()[entryOf("MeshColor")];
    const fxhost::ParamControl* culling = controlOf(entry, "culling");
    const fxhost::ParamControl* shininess = controlOf(entry, "shininess");
    ASSERT_TRUE(culling && shininess);
    ASSERT_TRUE(culling->choice.has_value());
    EXPECT_EQ(culling->choice->nameOf(*culling->fields[0]), "front faces");
    EXPECT_FALSE(culling->animated);
    EXPECT_TRUE(shininess->animated);
    EXPECT_FALSE(shininess->choice.has_value());
    s.restart();
    const float expected[] = {0.0f, 0.15625f, 0.5f, 0.84375f, 0.0f, 0.15625f};  // t = frame / 4, looped every second
    for (float value : expected) {
        shot();
        float shown[4];
        ViewerSession::read(*shininess, shown);
        EXPECT_NEAR(shown[0], value, 1e-5f) << "frame " << s.frame();
        s.step();
    }
}

TEST(ViewerMesh, ScreenshotCommand) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    const std::string png = fxtest::scratchFolder("screenshot") + "/view.png";
    // The command ends GLFW, which unloads the GL driver before the leak
    // checker runs, so the driver's own allocations show as leaks of an
    // unknown module; the viewer's code is checked in this process above.
    const fxtest::CommandRun run =
        fxtest::run("ASAN_OPTIONS=detect_leaks=0 " + std::string(FXHOST_PATH) + " view " + fxtest::kSource +
                    "/examples/mesh_color.json --screenshot " + png + " --after 3");
    ASSERT_EQ(run.status, 0) << run.err;
    auto image = fxhost::readImage(png);
    ASSERT_EQ(image->width, 320u + 380u);  // the scene's width beside the panel
    ASSERT_GE(image->height, 240u);
    // The panel (dark grey ImGui window at the right) and the picture differ;
    // the picture holds the example's lit torus.
    std::set<uint32_t> colours;
    for (uint32_t i = 0; i < image->width * image->height; i += 7) colours.insert(image->pixels[i] & 0xFFFFFFu);
    EXPECT_GT(colours.size(), 50u);
    for (uint32_t i = 0; i < image->width * image->height; ++i) ASSERT_EQ(image->pixels[i] >> 24, 255u);
}

// The viewer runs a scene's time as render does: the preroll before frame
// 0, an entry that waits for its "start", a keyed camera; each restart of the
// loop runs them again. Dragging the camera takes it from its keys.
TEST(ViewerTime, FramesAreTheRendersAndDraggingTakesTheCamera) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    const std::string scene = R"({"size": [64, 48], "frames": 8, "fps": 4, "seed": 3, "preroll": 1,
      "camera": {"eye": [0, 6, 9], "target": [0, 0, 0], "fov": 45,
                 "animate": {"eye": [[0, [0, 6, 9]], [2, [5, 5, 5]]]}},
      "lights": [{"direction": [-0.5, -0.7, -0.6], "ambient": [0.2, 0.2, 0.2]}],
      "chain": [{"effect": "MeshPlan", "params": {"width precision": 0.6, "length precision": 0.6}},
        {"effect": "_MeshWave", "params": {"amplitude": 0.3, "cylindrik": true},
         "animate": {"injector": {"keys": [[0, 0], [0.5, 1], [1, 0]], "loop": 1}}},
        {"effect": "MeshExplode", "start": 1, "params": {"intensity": 0.8}},
        {"effect": "MeshColor", "params": {"color": [1, 0.8, 0.3, 1], "culling": "none"}}]})";
    fxtest::scratchFolder("view_time");
    const std::string path = fxtest::writeScratch("view_time/scene.json", scene);
    const std::string out = fxtest::scratchFolder("view_time_out");
    const fxtest::CommandRun run = fxtest::fxhost("render " + path + " -q -o " + out);
    ASSERT_EQ(run.status, 0) << run.err;

    ViewerWindow window(module(), path);
    ViewerSession& s = window.session();
    s.paused = true;
    auto sameAsRender = [&](int frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
        const auto image = fxhost::readImage(out + name);
        s.renderFrame();
        const std::vector<uint8_t>& pixels = s.renderer().readPixels(true);
        return std::memcmp(pixels.data(), image->pixels, pixels.size()) == 0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first run" : "after a restart");
        for (int frame = 0; frame < 8; ++frame) {
            ASSERT_EQ(s.frame(), frame);
            EXPECT_TRUE(sameAsRender(frame)) << "frame " << frame;
            s.step();
        }
        EXPECT_EQ(s.frame(), 0);  // the loop started over
    }

    s.orbit(10, 0);
    const Vec3 eye = s.scene().camera.eye;
    s.step();
    s.step();
    s.renderFrame();
    EXPECT_EQ(s.scene().camera.eye, eye) << "the keys no longer move a dragged camera";
}

}  // namespace
