// Mesh files are read in a process of their own: a reader that crashes, hangs
// or eats memory costs fxhost one line and exit 1, and whatever it returns is
// checked as a host's mesh is. The misbehaving readers are stand-ins
// (stand_in_reader.cpp) that fxhost runs through MESHFX_MESH_READER.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/child_process.h"
#include "host/io/mesh_reader_process.h"
#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::Env;
using fxtest::errorOf;
using fxtest::scratch;
using fxtest::scratchFolder;
using fxtest::writeScratch;

class StandInReader : public ::testing::Test {
protected:
    Env reader_{"MESHFX_MESH_READER", STAND_IN_READER};
    Env seconds_{"MESHFX_MESH_READ_SECONDS", "1"};
    Env megabytes_{"MESHFX_MESH_READ_MB", "256"};
};

// A scene that loads the mesh file, and fxhost render on it.
fxtest::CommandRun renderMesh(const std::string& mesh, const std::string& out) {
    const std::string scene = writeScratch(out + ".json", "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"" +
                                                              mesh + "\"}, {\"effect\": \"MeshColor\"}]}");
    return fxtest::fxhost("render " + scene + " -o " + scratchFolder(out) + " --frames 1 --size 64x48");
}

// The hanging readers run at the least time limit the host takes, 1 s; the
// others at a limit they never reach, so that a slow machine cannot turn a
// crash or a memory bomb into a time-out.
TEST_F(StandInReader, CrashHangAndMemoryBombCostOneLineAndExit1) {
    const struct {
        const char* word;
        const char* seconds;
        std::string line;
    } cases[] = {
        {"crash", "60", "the importer crashed on this file"}, {"abort", "60", "the importer crashed on this file"},
        {"spin", "1", "reading took longer than 1 s"},        {"sleep", "1", "reading took longer than 1 s"},
        {"eat", "60", "reading needed more than 256 MB"},     {"huge", "60", "reading needed more than 256 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Env seconds("MESHFX_MESH_READ_SECONDS", c.seconds);
        const std::string mesh = writeScratch(std::string(c.word) + ".obj", std::string(c.word) + "\n");
        const fxtest::CommandRun run = renderMesh(mesh, std::string("bad_reader_") + c.word);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "fxhost: " + mesh + ": " + c.line + "\n");
    }
}

// What comes back is held to what a mesh must be, whatever the reader says.
TEST_F(StandInReader, DamagedAnswersAreRefused) {
    const struct {
        const char* word;
        const char* problem;
    } cases[] = {
        {"index", "triangle 0 uses vertex 3 of 3"},
        {"nan", "position 1 is not finite"},
        {"normal-inf", "normal 2 is not finite"},
        {"corners", "2 corners are no whole number of triangles"},
        {"count", "it declares 3000 position coordinates but holds fewer"},
        {"bigcount", "more vertices or triangles than a mesh may have"},
        {"version", "version 2, this host reads 1"},
        {"kind", "unknown kind 7"},
        {"trailing", "3 bytes after its end"},
        {"short", "it declares 3 corners but holds fewer"},
        {"empty", "it is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string mesh = writeScratch(std::string("answer_") + c.word + ".obj", std::string(c.word) + "\n");
        EXPECT_EQ(errorOf([&] { fxhost::readMesh(mesh); }),
                  mesh + ": the mesh reader returned a damaged answer: " + c.problem);
    }
    // A refusal's reason is one line of text, whatever bytes it held.
    const std::string mesh = writeScratch("answer_reason.obj", "reason\n");
    EXPECT_EQ(errorOf([&] { fxhost::readMesh(mesh); }), mesh + ": two lines [31m and a colour");
    // The stand-in's own triangle comes through.
    const std::string good = writeScratch("answer_good.obj", "fine\n");
    EXPECT_EQ(fxhost::readMesh(good)->faceCount(), 1u);
}

// The processes whose command line holds marker (a file name of the test's
// own). A process that has ended and not been reaped has none.
std::vector<pid_t> processesNaming(const std::string& marker) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = fxtest::fileBytes("/proc/" + name + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(marker) != std::string::npos) found.push_back(pid_t(std::stoi(name)));
    }
    ::closedir(proc);
    return found;
}

// Polls (at most about 30 s) until some process names marker, or none does.
bool waitForProcesses(const std::string& marker, bool present) {
    for (int i = 0; i < 3000; ++i) {
        if (processesNaming(marker).empty() != present) return true;
        ::usleep(10000);
    }
    return false;
}

// A reader outlives neither its host nor its own time. Killed with fxhost in
// the middle of a read (the stand-in sleeps, as one blocked on a file would,
// under a cap of an hour), the reader goes too.
TEST_F(StandInReader, DiesWithItsHost) {
    Env seconds("MESHFX_MESH_READ_SECONDS", "3600");
    const std::string mesh = writeScratch("reader_of_killed_host.obj", "sleep\n");
    const std::string scene = writeScratch("reader_of_killed_host.json",
                                           "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"" + mesh + "\"}]}");
    // fxhost in the background: the shell says its process id.
    const fxtest::CommandRun started = fxtest::fxhost(
        "render " + scene + " -o " + scratchFolder("reader_of_killed_host") + " --frames 1 >/dev/null 2>&1 & echo $!");
    const pid_t host = pid_t(std::atoi(started.out.c_str()));
    ASSERT_GT(host, 0) << started.err;
    const bool reading = waitForProcesses(mesh, true);
    ::kill(host, SIGKILL);
    ASSERT_TRUE(reading) << "the reader never started";
    EXPECT_TRUE(waitForProcesses(mesh, false)) << "a reader outlived fxhost";
    for (const pid_t left : processesNaming(mesh)) ::kill(left, SIGKILL);  // nothing left behind either way
}

// Alone, with no one to kill it at the deadline, a reader blocked without
// using CPU time ends by its own wall-clock alarm, which fxhost would report
// as time.
TEST(MeshReader, BlockedReaderEndsByItsOwnAlarm) {
    const std::string mesh = writeScratch("reader_alone.obj", "sleep\n");
    fxhost::ChildOptions run;
    run.program = STAND_IN_READER;
    run.arguments = {run.program, "1", "256", mesh, "obj", "0"};
    run.input = fxhost::ChildStream::Null;
    run.output = run.errors = fxhost::ChildStream::Pipe;
    run.seconds = 30;  // a bound on the test alone: the alarm comes long before
    fxhost::ChildProcess reader;
    ASSERT_EQ(reader.start(run), 0);
    const fxhost::ChildResult result = reader.finish();
    EXPECT_EQ(int(result.end), int(fxhost::ChildEnd::Signalled));
    EXPECT_EQ(result.status, SIGALRM);
}

// Files a mesh names are held to the rule of every file a scene names:
// regular files alone, none of the kernel's. The read is refused at once with
// one line naming both files, where a pipe would wait out the cap and a
// device be read without end.
TEST(MeshReader, FilesAMeshNamesAreRegularFilesOnly) {
    Env seconds("MESHFX_MESH_READ_SECONDS", "60");
    const std::string folder = scratchFolder("mesh_side_files");
    const std::string fifo = folder + "/pipe.mtl", link = folder + "/link.mtl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    const std::string device = "is not a regular file (a pipe, socket or device)";
    const struct {
        std::string side, problem;
    } cases[] = {
        {fifo, device},
        {"/dev/zero", device},
        {link, device},
        {"/proc/self/status", "is a system file (under /proc, /sys or /dev)"},
        {folder, "is a directory, not a file"},
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const std::string mesh = folder + "/mesh" + std::to_string(n++) + ".obj";
        fxtest::writeScratch("mesh_side_files/" + mesh.substr(folder.size() + 1), "mtllib " + c.side + "\n" + triangle);
        EXPECT_EQ(errorOf([&] { fxhost::readMesh(mesh); }),
                  mesh + ": names the file " + c.side + ", which " + c.problem);
    }
    // A material library that is a file is read as before.
    const std::string material = fxtest::writeScratch("mesh_side_files/plain.mtl", "newmtl red\nKd 1 0 0\n");
    const std::string mesh = fxtest::writeScratch("mesh_side_files/plain.obj", "mtllib " + material + "\n" + triangle);
    EXPECT_EQ(fxhost::readMesh(mesh)->faceCount(), 1u);
}

// The read caps from the environment take whole numbers in their range;
// anything else is refused with one line naming the variable and the range,
// not read as the default.
TEST(MeshReader, InvalidCapsInTheEnvironmentAreRefused) {
    const std::string cube = fxtest::kAssets + "/cube.obj";
    const struct {
        const char* name;
        std::string line;
    } variables[] = {
        {"MESHFX_MESH_READ_SECONDS", "MESHFX_MESH_READ_SECONDS must be a whole number of seconds from 1 to 3600"},
        {"MESHFX_MESH_READ_MB", "MESHFX_MESH_READ_MB must be a whole number of megabytes from 64 to 1048576"},
    };
    for (const auto& v : variables) {
        for (const char* value : {"abc", "-5", "0", "12x", " 5", "1.5", "+60", "99999999999999999999999", "1048577"}) {
            SCOPED_TRACE(std::string(v.name) + "=" + value);
            Env set(v.name, value);
            EXPECT_EQ(errorOf([&] { fxhost::readMesh(cube); }), v.line);
        }
        Env unset(v.name, "");  // empty: the default
        EXPECT_EQ(errorOf([&] { fxhost::readMesh(cube); }), "");
    }
}

TEST(MeshReader, MissingReaderIsOneLine) {
    Env reader{"MESHFX_MESH_READER", scratch("no_such_reader")};
    const std::string mesh = fxtest::kAssets + "/cube.obj";
    EXPECT_EQ(errorOf([&] { fxhost::readMesh(mesh); }), mesh + ": cannot read meshes: the mesh reader " +
                                                            scratch("no_such_reader") +
                                                            " is missing (it is installed beside fxhost)");
}

// fxhost finds its reader beside itself (the suite's environment names it
// for the readers called in this process).
TEST(MeshReader, FxhostFindsItsReaderBesideItself) {
    Env reader("MESHFX_MESH_READER", nullptr);
    const fxtest::CommandRun run = renderMesh(fxtest::kAssets + "/cube.obj", "reader_beside");
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
