// The readers against files that declare more than they hold (each would have
// the importer allocate gigabytes before reading a byte), files that once
// took the importer down, and what the error lines say: plain words, our
// file's name, never a library's internals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "tests/support.h"

namespace {

using fxtest::Env;
using fxtest::errorOf;
using fxtest::fileBytes;
using fxtest::kAssets;
using fxtest::scratch;
using fxtest::writeScratch;

std::string le32(uint32_t v) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return bytes;
}

struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // part of the expected line
};

// The line names the file first, holds the problem, is one line and names no
// library internals.
void expectOneLine(const std::string& path, const std::string& line, const char* problem) {
    EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(problem), std::string::npos) << "expected \"" << problem << "\" in: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find("$$$"), std::string::npos) << line;
    EXPECT_EQ(line.find("magic"), std::string::npos) << line;
}

// Reads a file that must read, as a single face; the mesh, or null.
std::shared_ptr<Mesh> readsOneFace(const std::string& name, const std::string& bytes) {
    const std::string path = writeScratch(name, bytes);
    std::shared_ptr<Mesh> mesh;
    EXPECT_EQ(errorOf([&] { mesh = fxhost::readMesh(path); }), "") << name;
    if (mesh) {
        EXPECT_EQ(mesh->faceCount(), 1u) << name;
    }
    return mesh;
}

// A glTF document with one triangle's worth of accessors over a buffer of
// `bufferBytes` declared bytes (4 bytes of data in a data: URI), with the
// position accessor's count and the buffer's URI replaceable.
std::string gltf(const std::string& positionAccessor, const std::string& buffer) {
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
               "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
               "buffers": [)" +
           buffer + R"(],
               "bufferViews": [{"buffer": 0, "byteLength": 36}],
               "accessors": [)" +
           positionAccessor + "]}";
}
// Three vertices and one face, in ASCII; the body starts on line 10.
const std::string kPlyTriangleHeader =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
const std::string kBuffer36 =
    R"({"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"})";
const std::string kPositions3 = R"({"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"})";

TEST(ReadersBeforeAllocating, RefuseCountsTheFileCannotHold) {
    std::string hugeStl(80, ' ');
    hugeStl += le32(0x7fffffff);
    // Binary PLY: three vertices and one face whose list declares 2^32-1 corners.
    const std::string plyHeader =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uint int vertex_indices\nend_header\n";
    const std::string hugeList = plyHeader + std::string(36, '\0') + le32(0xffffffff) + std::string(12, '\0');
    const std::string glbJson = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 1000000}]})";
    const std::string glb =
        "glTF" + le32(2) + le32(uint32_t(20 + glbJson.size())) + le32(uint32_t(glbJson.size())) + "JSON" + glbJson;
    const Case cases[] = {
        // 29 bytes that asked for ~24 GB.
        {"huge.off", "OFF\n999999999 999999999 0\n", "declares 999999999 vertices"},
        {"headerless.off", "1 999999999 0\n", "declares 999999999 faces, more than the reader accepts"},
        {"short.off", "OFF\n3000 1 0\n0 0 0\n", "declares 3000 vertices, more than the file can hold"},
        {"wrapped.off", "OFF\n4294967299 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "declares 4294967299 vertices"},
        {"huge.stl", hugeStl, "declares 2147483647 triangles, which take 107374182434 bytes, but the file has 84"},
        {"tiny.stl", "abc", "not an STL file"},
        {"list.ply", hugeList, "face 0 declares a list of 4294967295 values, more than the rest of the file can hold"},
        {"zeros.gltf", gltf(R"({"componentType": 5126, "count": 1000000, "type": "VEC3"})", kBuffer36),
         "declares 1000000 elements without data in accessors[0], more than the file can hold"},
        {"view.gltf", gltf(R"({"bufferView": 0, "componentType": 5126, "count": 100000, "type": "VEC3"})", kBuffer36),
         "accessors[0] declares 100000 elements, more than its buffer view holds (36 bytes)"},
        {"buffer.gltf", gltf(kPositions3, R"({"byteLength": 1000000000, "uri": "data:,AAAA"})"),
         "declares 1000000000 bytes, but the file holds only"},
        {"external.gltf", gltf(kPositions3, R"({"byteLength": 36, "uri": "missing.bin"})"),
         "refers to the file \"missing.bin\", which is not beside the mesh"},
        {"outside.gltf", gltf(kPositions3, R"({"byteLength": 36, "uri": "../positions.bin"})"),
         "which is not a file beside the mesh"},
        {"huge.glb", glb, "buffers[0] declares 1000000 bytes, but the file holds only 0"},
        // Without an extension the importer tells the format from the
        // content, unchecked: the reader's memory cap stops it.
        {"guessed_off", "OFF\n999999999 999999999 0\n", "reading needed more than 4096 MB"},
    };
    for (const Case& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readMesh(path); });
        SCOPED_TRACE(c.name);
        expectOneLine(path, line, c.problem);
    }
}

TEST(ReadersBeforeAllocating, CapTheMemoryOfOneRead) {
    // As many vertices as the reader takes, each in one byte of an ASCII PLY,
    // plus a thousand faces: about 4.3 GB by the estimate, over the cap.
    const std::string header =
        "ply\nformat ascii 1.0\nelement vertex " + std::to_string(fxhost::ReaderLimits::kMaxVertices) +
        "\nproperty float x\nelement face 1000\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string path =
        writeScratch("cap.ply", header + std::string(fxhost::ReaderLimits::kMaxVertices + 1000, '\n'));
    const std::string line = errorOf([&] { fxhost::readMesh(path); });
    expectOneLine(path, line, "too large to read");
    EXPECT_NE(line.find("at most 4096 MiB"), std::string::npos) << line;
    ::unlink(path.c_str());
}

TEST(ReadersBeforeAllocating, WellFormedFilesStillRead) {
    const std::string triangle = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    std::string stl(80, ' ');
    stl += le32(1) + std::string(12, '\0');
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        stl += std::string(reinterpret_cast<const char*>(&v), 4);
    stl += std::string(2, '\0');
    const std::string buffer =
        R"({"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"})";
    for (const Case& c :
         {Case{"ok.off", triangle, ""}, Case{"ok.stl", stl, ""}, Case{"ok.gltf", gltf(kPositions3, buffer), ""},
          Case{"ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf -3/-1/-1 -2/1/1 -1/1/1\n", ""}})
        readsOneFace(c.name, c.bytes);
}

// Found by fuzzing: a PLY face without corners made the importer's
// triangulation abort the whole process.
TEST(ReadersBeforeAllocating, ImporterAssertionsCannotTakeTheHostDown) {
    const std::string path = writeScratch("no_corners.ply", kPlyTriangleHeader + "0 0 0\n1 0 0\n0 1 0\n0\n");
    expectOneLine(path, errorOf([&] { fxhost::readMesh(path); }), "mesh 0: face 0 has no corners");
}

// Files that once crashed, hung or exhausted the importer when it ran in the
// host's process (most found by fuzzing), and files that only the importer
// can judge: each is read or refused with one line naming the file, whatever
// the importer does with it in the reader process. (The problems noted are
// what the importer did with them then.)
TEST(ImporterFaults, CostOneLineAtMost) {
    Env seconds("MESHFX_MESH_READ_SECONDS", "5");
    Env megabytes("MESHFX_MESH_READ_MB", "1024");
    const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n";
    std::string signedCountHeader = kPlyTriangleHeader;
    signedCountHeader.replace(signedCountHeader.find("list uchar"), 10, "list char");
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    const Case cases[] = {
        {"twice.gltf",
         gltf(R"({"bufferView": 0, "componentType": 5126, "count": 999999999, "count": 3, "type": "VEC3"})", kBuffer36),
         "repeats the key \"count\""},
        {"noversion.gltf", R"({"asset": {}, "meshes": []})", "not a glTF file: no asset.version"},
        // Without a known extension the importer guessed among all its readers
        // (a PLY reader then looped forever on this header); the host guesses
        // among the formats it checks, or refuses.
        {"guessed", "ply.\nformat ascii 1.0\nelement vertex 3\n", "cannot tell the mesh format"},
        {"malformed_header.ply", "ply\nformat ascii 1.0\nelementvt face 1\nend_header\n", "PLY header line 3"},
        // The importer ends a line at a form feed, so this comment hid an
        // element of four billion vertices.
        {"hidden.ply", "ply\nformat ascii 1.0\ncomment a\felement vertex 4000000000\nend_header\n",
         "PLY header line 3: holds a control character (0x0c)"},
        // Found by fuzzing: a second vertex element made the importer write
        // past the array it sized from the first.
        {"two_vertex_elements.ply",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement vertex 3\nproperty float x\nend_header\n",
         "PLY header line 5: a second element named \"vertex\""},
        // Found by fuzzing: the importer took the digits of this name for the
        // element's count and asked for 11 GB.
        {"digit_name.ply", "ply\nformat ascii 1.0\nelement 300000000face 0\nend_header\n",
         "PLY header line 3: expected \"element NAME COUNT\""},
        // Found by fuzzing: the importer looped forever on this header.
        {"unended.ply",
         "ply\nformat binary_little_endian 1.0\ncomment " + std::string(60, 'K') +
             "\nelement e 0\nproperty list uchar int v\nend_header",
         "PLY header line 6: end_header without a line feed after it"},
        {"two_formats.ply", "ply\nformat ascii 1.0\nformat ascii 1.0\nend_header\n",
         "PLY header line 3: a second format line"},
        {"two_x.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty double x\nend_header\n",
         "PLY header line 5: a second property named \"x\" in one element"},
        // An ASCII PLY as the importer reads it: one element per line, lines
        // ended at zero bytes, an overlong number left where it stands.
        {"zero_byte.ply", kPlyTriangleHeader + "0 0 0\n1 0 0\n0 1 2" + std::string("\0", 1) + "2222222222 0\n3 0 1 2\n",
         "a list count read where none was asked for gigabytes"},
        {"overlong.ply", kPlyTriangleHeader + "0 0 99999999999999999999999 3 0 1 2\n", "an overlong number"},
        {"split.ply", kPlyTriangleHeader + vertices + "3\n400000000\n", "a list split over lines"},
        {"long_list.ply", kPlyTriangleHeader + vertices + "200 0 1 2\n", "a list longer than its line"},
        {"negative.ply", kPlyTriangleHeader + vertices + "-3 0 1 2\n", "a negative unsigned count"},
        {"signed_count.ply", signedCountHeader + vertices + "-3 0 1 2\n", "a negative count"},
        {"blank.ply", kPlyTriangleHeader + "0 0 0\n\n1 0 0\n0 1 0\n3 0 1 2\n", "an empty line"},
        {"short_line.ply", kPlyTriangleHeader + "0 0\n", "fewer values than properties"},
        {"word.ply", kPlyTriangleHeader + "0 0 nan\n", "nan"},
        // OBJ faces with indices the file does not have; lines as the
        // importer takes them ("l" and two stray bytes make a line element;
        // one of one corner sent the importer past its arrays).
        {"uv.obj", head + "f 1/1 2/5 3/1\n", "texture coordinate 5 of 1"},
        {"normal.obj", head + "f 1//1 2//1 3//7\n", "normal 7 of 1"},
        {"no_uvs.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", "texture coordinates of none"},
        {"relative.obj", head + "f 1/-2 2/1 3/1\n", "a relative index before the first"},
        {"zero.obj", head + "f 1/0 2/1 3/1\n", "index 0"},
        {"position.obj", head + "f 1 2 9\n", "vertex 9 of 3"},
        {"garbage.obj", head + "f 1 2 3x\n", "an index with a letter"},
        {"keyword.obj",
         "v 0 0 0\nl\x90\x92"
         "f 1/1 2/1\n",
         "a line element"},
        {"carriage_returns.obj", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 9\r", "vertex 9 of 3"},
        {"zero_byte.obj", head + "# note" + std::string("\0", 1) + "f 1 2 8\n", "vertex 8 of 3"},
        {"one_corner_line.obj", head + "l 2\nl 1 2 3\n", "a line element of one corner"},
        {"continued.obj", head + "f 1 2 \\\n9\n", "vertex 9 of 3"},
    };
    for (const Case& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readMesh(path); });
        SCOPED_TRACE(std::string(c.name) + " (" + c.problem + "): " + (line.empty() ? "read" : line));
        if (!line.empty()) expectOneLine(path, line, "");
    }
    // What writers emit still reads: CRLF lines, signs, exponents, points at
    // either end, tabs and trailing values the properties do not name; old
    // Mac line ends and continued lines.
    const std::shared_ptr<Mesh> mesh =
        readsOneFace("forms.ply", kPlyTriangleHeader + "-0.5 +1e-3 .25\r\n1. 0\t0 7\r\n0 1E+0 -0\r\n3 0 1 2\r\n");
    ASSERT_TRUE(mesh);
    EXPECT_FLOAT_EQ((*mesh->positions)[0].x, -0.5f);
    EXPECT_FLOAT_EQ((*mesh->positions)[0].z, 0.25f);
    readsOneFace("mac.obj", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r");
    readsOneFace("joined.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \\\n 3\n");
}

TEST(ImageMessages, SayWhatIsWrongInPlainWords) {
    const std::string checker = fileBytes(kAssets + "/checker.png");
    // The PNG with one byte of its compressed picture flipped: every chunk is
    // whole, the data is not.
    std::string damaged = checker;
    const size_t idat = damaged.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (size_t i = idat + 6; i < idat + 40; ++i) damaged[i] = char(damaged[i] ^ 0x5a);
    std::string bigPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\0\0\0\x20\0\x08\x06\0\0\0\0\0\0\0", 33);
    const Case cases[] = {
        {"truncated.png", checker.substr(0, checker.size() / 2), "truncated PNG"},
        {"header_only.png", checker.substr(0, 120), "truncated PNG"},
        {"big.png", bigPng, "truncated PNG: its 33 bytes cannot hold a 8192x8192 picture"},
        {"text.png", "this is not an image\n", "not an image"},
        {"empty.png", "", "not an image: the file is empty"},
        {"damaged.png", damaged, "damaged PNG"},
    };
    for (const Case& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readImage(path); });
        SCOPED_TRACE(c.name);
        expectOneLine(path, line, c.problem);
        for (const char* jargon : {"IDAT", "IDA", "unknown image type", "Corrupt", "bad ", "outofdata"})
            EXPECT_EQ(line.find(jargon), std::string::npos) << line;
    }
}

TEST(ReaderFiles, PipesAndDevicesAreRefusedNotWaitedOn) {
    const std::string fifo = scratch("pipe.obj");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectOneLine(fifo, errorOf([&] { fxhost::readMesh(fifo); }), "not a regular file");
    expectOneLine("/dev/zero", errorOf([] { fxhost::readImage("/dev/zero"); }), "not a regular file");
    ::unlink(fifo.c_str());
}

}  // namespace
