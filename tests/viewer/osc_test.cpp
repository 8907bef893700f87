// OSC control of the viewer, sent with liblo's own sender over UDP to a real
// window: parameters, the clock and restarts change as the panel would change
// them, and every bad message is refused in one line with nothing changed.
#include <gtest/gtest.h>

#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/viewer/viewer_window.h"
#include "testbed/testbed.h"
#include "tests/support.h"

namespace {

using fxhost::OscControl;
using fxhost::ViewerSession;
using fxhost::ViewerWindow;

const char* const kScene = R"json({
  "size": [160, 120], "frames": 48, "fps": 24,
  "background": [0, 0, 0],
  "camera": {"eye": [0, 0, 25], "target": [0, 0, 0], "fov": 40},
  "lights": [{"type": "directional", "direction": [0, 0, -1], "color": [1, 1, 1]}],
  "chain": [
    {"effect": "_MeshSphere"},
    {"effect": "MeshColor", "params": {"color": [1, 0.5, 0, 1]}}
  ]
})json";

// A UDP port nobody listens on now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t size = sizeof a;
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), size), 0);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(s);
    return ntohs(a.sin_port);
}

// Every control's value and the frame: what a refused message must leave.
std::vector<float> state(ViewerSession& s) {
    std::vector<float> values{float(s.frame())};
    for (const auto& entry : s.entries())
        for (const auto& control : entry.controls) {
            float v[4];
            ViewerSession::read(control, v);
            values.insert(values.end(), v, v + 4);
        }
    return values;
}

class ViewerOsc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        fxtest::scratchFolder("view_osc");
        window_ =
            std::make_unique<ViewerWindow>(testbed::module(), fxtest::writeScratch("view_osc/scene.json", kScene));
        window_->session().paused = true;
        port_ = freePort();
        window_->listen(port_);
        window_->osc()->report = [this](const std::string& line) { lines_.push_back(line); };
        address_ = lo_address_new("127.0.0.1", std::to_string(port_).c_str());
    }
    void TearDown() override {
        if (address_) lo_address_free(address_);
        window_.reset();
    }
    // Sends with liblo and runs the viewer's frames until the message is
    // taken (the bound only keeps a lost datagram from hanging the test).
    void deliver(const char* path, lo_message m) {
        const size_t before = window_->osc()->taken();
        ASSERT_GE(lo_send_message(address_, path, m), 0);
        lo_message_free(m);
        for (int i = 0; i < 500 && window_->osc()->taken() == before; ++i) {
            window_->osc()->poll(window_->session());
            if (window_->osc()->taken() == before) ::usleep(10000);
        }
        ASSERT_EQ(window_->osc()->taken(), before + 1) << path << " never arrived";
    }
    float shown(const std::string& className, const std::string& name, int component = 0) {
        ViewerSession& s = window_->session();
        for (const auto& entry : s.entries())
            if (entry.node->instance && entry.node->instance->className() == className)
                for (const auto& control : entry.controls)
                    if (control.name == name) {
                        float v[4];
                        ViewerSession::read(control, v);
                        return v[component];
                    }
        ADD_FAILURE() << className << " " << name << " not found";
        return 0.0f;
    }

    std::unique_ptr<ViewerWindow> window_;
    int port_ = 0;
    lo_address address_ = nullptr;
    std::vector<std::string> lines_;
};

// A colour by class name turns the sphere blue on screen; ints are taken as
// numbers, a choice by its entry's name, a parameter's spaces as "_", and the
// clock moves to the frame of the time sent.
TEST_F(ViewerOsc, SetsParametersAndTheClockAsThePanelDoes) {
    ViewerSession& s = window_->session();
    lo_message colour = lo_message_new();
    for (float c : {0.1f, 0.2f, 1.0f}) lo_message_add_float(colour, c);
    deliver("/meshfx/MeshColor/color", colour);
    EXPECT_FLOAT_EQ(shown("MeshColor", "color", 2), 1.0f);
    EXPECT_FLOAT_EQ(shown("MeshColor", "color", 3), 1.0f) << "an alpha not sent keeps its value";
    window_->draw();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    window_->screenshot(rgba, width, height);
    const ViewerWindow::Rect r = window_->pictureRect();
    const uint8_t* centre = &rgba[(size_t(r.y + r.height / 2) * size_t(width) + size_t(r.x + r.width / 2)) * 4];
    EXPECT_GT(int(centre[2]), int(centre[0]) + 60) << "the sphere is blue";

    lo_message shininess = lo_message_new();
    lo_message_add_int32(shininess, 1);
    deliver("/meshfx/1/shininess", shininess);
    EXPECT_FLOAT_EQ(shown("MeshColor", "shininess"), 1.0f);

    lo_message culling = lo_message_new();
    lo_message_add_string(culling, "none");
    deliver("/meshfx/MeshColor/culling", culling);
    lo_message local = lo_message_new();
    lo_message_add_false(local);
    deliver("/meshfx/MeshColor/local_viewer", local);
    EXPECT_FLOAT_EQ(shown("MeshColor", "local viewer"), 0.0f);

    lo_message time = lo_message_new();
    lo_message_add_double(time, 1.5);
    deliver("/meshfx/time", time);
    EXPECT_EQ(s.frame(), 36);
    EXPECT_TRUE(lines_.empty()) << lines_.front();
    EXPECT_EQ(window_->osc()->last(), "/meshfx/time 1.5");
}

// A restart starts the explosion afresh at the frame it comes in: a frame
// after it shows the blast as one frame after the scene's start does; a
// release (0) restarts nothing.
TEST_F(ViewerOsc, RestartsAnEntryNow) {
    fxtest::writeScratch("view_osc/explode.json", R"json({"size": [160, 120], "frames": 48, "fps": 24,
      "camera": {"eye": [0, 0, 25], "target": [0, 0, 0], "fov": 40},
      "chain": [{"effect": "_MeshSphere"},
                {"effect": "MeshExplode", "params": {"intensity": 0.6, "random": 0, "forces": [0, 0, 0]}},
                {"effect": "MeshColor", "params": {"color": [1, 1, 1, 1]}}]})json");
    window_.reset();  // one window at a time
    window_ = std::make_unique<ViewerWindow>(testbed::module(), fxtest::scratch("view_osc/explode.json"));
    window_->listen(freePort());
    ViewerSession& s = window_->session();
    s.paused = true;
    auto pixels = [&] {
        s.renderFrame();
        return s.renderer().readPixels(true);
    };
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 4) count += std::memcmp(&a[i], &b[i], 3) != 0;
        return count;
    };
    pixels();
    s.step();
    const std::vector<uint8_t> first = pixels();  // frame 1: the blast just begun
    while (s.frame() < 12) {
        s.step();
        pixels();
    }
    lo_address_free(address_);
    address_ = lo_address_new("127.0.0.1", std::to_string(window_->osc()->port()).c_str());
    lo_message release = lo_message_new();
    lo_message_add_float(release, 0);
    deliver("/meshfx/restart/MeshExplode", release);
    s.step();
    const std::vector<uint8_t> flying = pixels();
    EXPECT_GT(differing(flying, first), 500) << "at frame 13 the pieces have flown";
    s.seek(12.0 / 24.0);
    lo_message press = lo_message_new();
    deliver("/meshfx/restart/1", press);  // the panel's index of MeshExplode
    pixels();                             // the window draws the frame on screen again: the blast at rest
    s.step();
    EXPECT_EQ(s.frame(), 13);
    EXPECT_EQ(differing(pixels(), first), 0) << "restarted at frame 12, frame 13 is the blast's frame 1 again";
}

// Each bad message: one line naming its address and the problem, and no
// value, no frame changed.
TEST_F(ViewerOsc, RefusesBadMessagesInOneLineEachAndChangesNothing) {
    struct Case {
        const char* path;
        std::vector<float> values;
        const char* problem;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"/meshfx/nothing", {1}, "unknown address"},
        {"/other/1/color", {1}, "unknown address"},
        {"/meshfx/9/color", {1, 1, 1}, "no entry 9"},
        {"/meshfx/MeshWave/amplitude", {1}, "no entry of class \"MeshWave\""},
        {"/meshfx/1/colour", {1, 1, 1}, "no parameter \"colour\""},
        {"/meshfx/1/color", {1, 1}, "takes 3 or 4 values"},
        {"/meshfx/1/shininess", {inf}, "finite"},
        {"/meshfx/time", {99}, "outside the scene"},
        {"/meshfx/time", {}, "takes one value"},
        {"/meshfx/restart/7", {}, "no entry 7"},
    };
    window_->osc()->linesPerSecond = 100;  // every case's line, however fast they come
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<float> before = state(window_->session());
        lines_.clear();
        lo_message m = lo_message_new();
        for (float v : c.values) lo_message_add_float(m, v);
        deliver(c.path, m);
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_NE(lines_[0].find(std::string("fxhost: osc ") + c.path + ": "), std::string::npos) << lines_[0];
        EXPECT_NE(lines_[0].find(c.problem), std::string::npos) << lines_[0];
        EXPECT_EQ(state(window_->session()), before);
    }
}

// A flood of bad messages (one bundle of 600) is taken a bounded number per
// frame and told in a few lines, the same line at most once a second.
TEST_F(ViewerOsc, AFloodIsBoundedPerFrameAndInLines) {
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    for (int i = 0; i < 600; ++i)
        lo_bundle_add_message(bundle, ("/meshfx/bad" + std::to_string(i % 40)).c_str(), lo_message_new());
    ASSERT_GE(lo_send_bundle(address_, bundle), 0);
    lo_bundle_free_recursive(bundle);
    OscControl& osc = *window_->osc();
    size_t taken = 0;
    for (int i = 0; i < 500 && taken < 600; ++i) {
        osc.poll(window_->session());
        EXPECT_LE(osc.taken() - taken, size_t(OscControl::kMessagesPerFrame));
        if (osc.taken() == taken) ::usleep(10000);
        taken = osc.taken();
    }
    EXPECT_EQ(taken, 600u);
    EXPECT_GE(lines_.size(), 8u);
    EXPECT_LE(lines_.size(), 10u) << "40 distinct lines, many times each, within a second or so";
}

// The command: a bad port or one in use is one line and a failure; a running
// viewer says where it listens and refuses a bad address on stderr.
TEST(ViewerOscCommand, PortsAndARunningViewer) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    const std::string scene = fxtest::writeScratch("view_osc_scene.json", kScene);
    const std::string fxhost = "ASAN_OPTIONS=detect_leaks=0 " + fxtest::fxhostPath() + " view " + scene;
    for (const char* bad : {"0", "65536", "80x", "-5", "0x50", ""}) {
        const fxtest::CommandRun run = fxtest::run(fxhost + " --osc '" + bad + "'");
        EXPECT_EQ(run.status, 1) << bad;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("--osc"), std::string::npos) << run.err;
    }
    {
        const int port = freePort();
        lo_server taken = lo_server_new(std::to_string(port).c_str(), nullptr);
        ASSERT_NE(taken, nullptr);
        const fxtest::CommandRun run = fxtest::run(fxhost + " --osc " + std::to_string(port));
        lo_server_free(taken);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("cannot listen on UDP port " + std::to_string(port)), std::string::npos) << run.err;
    }
    // The real viewer: once it says it listens, oscsend (liblo's tool) sends
    // a good message and a bad one; only the bad one is told.
    const std::string dir = fxtest::scratchFolder("view_osc_run");
    const std::string port = std::to_string(freePort());
    const std::string script = fxhost + " --osc " + port + " >" + dir + "/out 2>" + dir +
                               "/err & pid=$!\n"
                               "for i in $(seq 300); do grep -q listening " +
                               dir + "/out && break; sleep 0.1; done\n" + "oscsend localhost " + port +
                               " /meshfx/MeshColor/color fff 0 0 1\n" + "oscsend localhost " + port +
                               " /meshfx/nothing i 1\n" + "for i in $(seq 300); do grep -q nothing " + dir +
                               "/err && break; sleep 0.1; done\n" + "kill $pid; wait $pid\n" + "cat " + dir +
                               "/out; cat " + dir + "/err >&2\n";
    const fxtest::CommandRun run = fxtest::run("bash -c '" + script + "'");
    EXPECT_NE(run.out.find("fxhost: listening for OSC on UDP port " + port), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "fxhost: osc /meshfx/nothing: unknown address (the viewer takes /meshfx/<entry>/<parameter>, "
              "/meshfx/time and /meshfx/restart/<entry>)\n");
}

}  // namespace
