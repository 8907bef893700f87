// Mesh files are read in a process of their own: a reader that crashes, hangs
// or eats memory costs fxhost one line and exit 1, and whatever it returns is
// checked as a host's mesh is. The misbehaving readers are stand-ins
// (stand_in_reader.cpp) that fxhost runs through MESHFX_MESH_READER.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>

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
