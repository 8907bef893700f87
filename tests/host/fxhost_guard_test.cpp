// fxhost short of address space: under a cap (RLIMIT_AS, as `ulimit -v` sets
// it) too low for a render it refuses with one line before any GL work; where
// the driver still fails (a fatal signal, an exception out of a noexcept
// function, a frame that never ends: forced here through the test build's
// MESHFX_FXHOST_FAULT) its last-resort guard ends it with one line naming the
// scene and the frame, and exit status 2, never a silent death or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FXTEST_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FXTEST_SANITIZER 1
#endif
#endif

namespace {

using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;

const std::string kScene = kSource + "/examples/mesh_color.json";

// The sanitizers reserve terabytes of address space for their shadow (no cap
// can hold them) and report fatal signals themselves.
bool underSanitizer() {
#ifdef FXTEST_SANITIZER
    return true;
#else
    return false;
#endif
}

int fxhostLines(const std::string& errors) {
    int lines = 0;
    for (size_t at = errors.find("fxhost: "); at != std::string::npos; at = errors.find("fxhost: ", at + 1))
        if (at == 0 || errors[at - 1] == '\n') ++lines;
    return lines;
}

// fxhost with arguments under an address-space cap of megabytes (0: none) and
// the environment variables env ("NAME=value ..."); a run that the guard
// fails to end is killed after 60 s (and then fails the status check).
fxtest::CommandRun fxhostCapped(unsigned megabytes, const std::string& env, const std::string& arguments) {
    const std::string cap = megabytes ? "ulimit -v " + std::to_string(megabytes * 1024) + " && " : "";
    return fxtest::run(cap + "exec env " + env + " timeout -s KILL 60 " + fxtest::fxhostPath() + " " + arguments);
}

TEST(FxhostAddressSpace, RendersShortOfAddressSpaceAreRefusedBeforeTheContext) {
    if (underSanitizer()) GTEST_SKIP() << "the sanitizers' shadow cannot run under an address-space cap";
    const std::string out = scratchFolder("as_refused");
    const std::string folder = scratchFolder("as_gallery");
    fxtest::writeScratch("as_gallery/a.json", fxtest::fileBytes(kScene));
    const struct {
        unsigned megabytes;
        std::string arguments, expected;
    } cases[] = {
        {100, "render " + kScene + " -o " + out, kScene + " at 320x240: needs about "},
        // A cap the scene at its own size would do with, not at 8192x8192.
        {1000, "render " + kScene + " --size 8192x8192 -o " + out, kScene + " at 8192x8192: needs about "},
        {700, "gallery " + folder + " --tile 4096x4096 -o " + scratch("as_gallery.png"),
         "gallery of " + folder + " (4104x4118): needs about "},
        {100, "sweep " + kScene + " --effect MeshColor --param shininess -o " + scratch("as_sweep.png"),
         kScene + " (sweep): needs about "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fxtest::CommandRun run = fxhostCapped(c.megabytes, "", c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("of address space, and the limit (ulimit -v " + std::to_string(c.megabytes * 1024) +
                               ") leaves "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fxtest::exists(out + "/frame_0000.png"));
    }
    // A cap that leaves enough renders as ever.
    const fxtest::CommandRun run = fxhostCapped(1500, "", "render " + kScene + " --frames 0:1 -q -o " + out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fxtest::exists(out + "/frame_0001.png"));
}

TEST(FxhostAddressSpace, TheGuardEndsAFailingFrameWithOneLineAndStatusTwo) {
    const struct {
        std::string fault, expected;
        bool signal;  // the guard's signal handlers stand aside for the sanitizers'
    } cases[] = {
        {"segv:2", "frame 2: the graphics driver or the host crashed (SIGSEGV; out of memory?)", true},
        {"abort:1", "frame 1: the graphics driver or the host aborted (SIGABRT; out of memory?)", true},
        {"terminate:0", "frame 0: out of memory (the graphics driver or the host)", false},
        {"stall:1", "frame 1: no progress for 5 s: the graphics driver hangs (out of memory?)", false},
    };
    for (const auto& c : cases) {
        if (c.signal && underSanitizer()) continue;
        SCOPED_TRACE(c.fault);
        const std::string out = scratchFolder("as_fault");
        const fxtest::CommandRun run = fxhostCapped(
            underSanitizer() ? 0 : 1500, "MESHFX_FXHOST_FAULT=" + c.fault + " MESHFX_FRAME_TIMEOUT_SECONDS=5",
            "render " + kScene + " --frames 0:3 -q -o " + out);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("fxhost: " + kScene + ": " + c.expected), std::string::npos) << run.err;
        EXPECT_EQ(fxhostLines(run.err), 1) << run.err;
        // The frames before the failing one were written.
        const int failing = c.fault.back() - '0';
        EXPECT_EQ(fxtest::exists(out + "/frame_0000.png"), failing > 0);
    }
}

TEST(FxhostAddressSpace, TheWatchdogsLimitIsCheckedAsTyped) {
    const std::string out = scratchFolder("as_timeout");
    for (const char* value : {"0", "86401", "abc", "1e3", "-5", " 5"}) {
        SCOPED_TRACE(value);
        const fxtest::CommandRun run = fxtest::run(std::string("MESHFX_FRAME_TIMEOUT_SECONDS='") + value + "' " +
                                                   fxtest::fxhostPath() + " render " + kScene + " -o " + out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "fxhost: MESHFX_FRAME_TIMEOUT_SECONDS must be a whole number of seconds from 1 to 86400\n");
        EXPECT_FALSE(fxtest::exists(out + "/frame_0000.png"));
    }
}

}  // namespace
