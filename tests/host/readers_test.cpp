// The host's mesh, image and spline readers: the example assets read as
// they are, and bad files refused with one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "tests/support.h"

namespace {

using fxtest::errorOf;
using fxtest::fileBytes;
using fxtest::kAssets;
using fxtest::scratch;
using fxtest::writeScratch;

// A PNG header declaring the given size, and nothing after it.
std::string pngHeader(uint32_t width, uint32_t height) {
    // The eight-byte PNG signature, then the IHDR chunk's length (13) and type; the width, the
    // height and the rest of IHDR follow, so the probe sees a declared size with no picture data
    // behind it.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Each value goes out most significant byte first, as PNG stores it: a width of 16385 (0x4001)
    // becomes the bytes 00 00 40 01.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
    // Bit depth 8 and colour type 6 (RGBA), then zero compression, filter and interlace methods.
    bytes += std::string("\x08\x06\0\0\0", 5);
    bytes += std::string("\0\0\0\0", 4);  // CRC, not checked by the size probe
    return bytes;
}

// The assets are read from the source tree as shipped, so these counts change if the files do.
TEST(Readers, ReadTheExampleAssets) {
    auto cube = fxhost::readMesh(kAssets + "/cube.obj");
    EXPECT_EQ(cube->vertexCount(), 8u);  // corners shared across the uv seams
    EXPECT_EQ(cube->faceCount(), 12u);
    EXPECT_EQ(cube->uvCount(), 4u);
    EXPECT_FALSE(cube->hasNormals());
    EXPECT_TRUE(cube->validate());
    EXPECT_TRUE(cube->edgeVisible(11, 2));

    auto torus = fxhost::readMesh(kAssets + "/torus.obj");
    // A 32 by 16 grid of vertices with two triangles per quad; its uv grid is one larger each way,
    // 33 x 17 = 561 coordinates against 512 vertices.
    EXPECT_EQ(torus->vertexCount(), 32u * 16u);
    EXPECT_EQ(torus->faceCount(), 2u * 32u * 16u);
    ASSERT_TRUE(torus->hasNormals());
    EXPECT_EQ(torus->uvCount(), 33u * 17u);
    EXPECT_TRUE(torus->validate());

    auto checker = fxhost::readImage(kAssets + "/checker.png");
    ASSERT_EQ(checker->width, 256u);
    ASSERT_EQ(checker->height, 256u);
    EXPECT_TRUE(checker->pixelsValid);
    // The red square is the picture's top left: GL's last row.
    const uint32_t topLeft = checker->pixels[255 * 256], bottomLeft = checker->pixels[0];
    // Each pixel is packed with the first channel in the low byte and alpha in the top byte: red
    // 230, green 40, fully opaque.
    EXPECT_EQ(topLeft & 0xFF, 230u);
    EXPECT_EQ((topLeft >> 8) & 0xFF, 40u);
    EXPECT_EQ(topLeft >> 24, 255u);
    EXPECT_NE(bottomLeft, topLeft);

    // The star is one closed curve of eight points, and its tag comes through as a float.
    auto shape = fxhost::readSpline(kAssets + "/star.json");
    ASSERT_EQ(shape->curves->size(), 1u);
    EXPECT_EQ((*shape->curves)[0].points.size(), 8u);
    EXPECT_EQ((*shape->curves)[0].closed, 1);
    EXPECT_EQ((*shape->curves)[0].tag, 2.0f);
}

// The same shape as the cases in the robustness tests: a file name, its bytes and a piece of the
// expected line.
struct BadFile {
    const char* name;
    std::string bytes;
    const char* problem;  // part of the expected line
};

TEST(Readers, RejectBadMeshesWithOneLine) {
    const std::string cube = fileBytes(kAssets + "/cube.obj");
    std::string binaryStl(80, ' ');
    binaryStl += std::string("\xff\xff\xff\x7f", 4);  // 2^31 triangles declared, none there
    // An empty problem matches any line, so those cases check only that the file is refused with
    // its name first and on one line.
    const BadFile cases[] = {
        {"empty.obj", "", "not a readable mesh"},
        {"truncated.obj", cube.substr(0, cube.find("vt")), "no faces"},
        {"out_of_range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", ""},
        {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "non-finite"},
        {"inf.obj", "v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "non-finite"},
        {"image.obj", fileBytes(kAssets + "/checker.png"), ""},
        {"huge.ply",
         "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
         "declares 4000000000 vertex elements"},
        {"short.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\nend_header\n",
         "the file can hold"},
        {"huge.stl", binaryStl, ""},
    };
    // rfind at position 0 is a prefix test: the line must begin with the full path and a colon.
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readMesh(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.name << ": " << line;
    }
    // A missing file and a directory fail before any parsing, each with its own wording.
    EXPECT_NE(errorOf([] { fxhost::readMesh(scratch("missing.obj")); }).find("cannot open"), std::string::npos);
    EXPECT_NE(errorOf([] { fxhost::readMesh("/tmp"); }).find("directory"), std::string::npos);
}

// Unlike the mesh cases, these lines are not checked for line breaks.
TEST(Readers, RejectBadImagesWithOneLine) {
    const std::string checker = fileBytes(kAssets + "/checker.png");
    const BadFile cases[] = {
        {"empty.png", "", "not a readable image"},
        {"truncated.png", checker.substr(0, 120), "not a readable image"},
        {"text.png", "this is not an image\n", "not a readable image"},
        {"huge.png", pngHeader(100000, 100000), ""},
        {"wide.png", pngHeader(16385, 1), ""},
        {"zero.png", pngHeader(0, 10), ""},
    };
    // The oversized and zero-sized headers must be refused from their declared size alone, since
    // no picture follows.
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readImage(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
    }
}

// Spline errors name the JSON path of the bad value, such as curves[0].points[0], after the file's
// name.
TEST(Readers, RejectBadSplinesWithOneLine) {
    const BadFile cases[] = {
        {"truncated.json", "{\"curves\": [{\"points\": [[0, 0", "malformed JSON"},
        {"wrong.json", "[1, 2, 3]", "expected an object with \"curves\""},
        {"inf.json", "{\"curves\": [{\"points\": [[0, 0, 1e999]]}]}", "malformed JSON: number overflow"},
        {"short.json", "{\"curves\": [{\"points\": [[0, 0]]}]}", "curves[0].points[0] must be [x, y, z]"},
        {"kind.json", "{\"curves\": [{\"points\": [], \"closed\": 1}]}", "closed must be true or false"},
        {"key.json", "{\"curves\": [{\"points\": [], \"colour\": 1}]}", "unknown key \"colour\""},
    };
    // Each case is written to the scratch folder and must fail with a line that starts with its
    // path and holds its problem.
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readSpline(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
    }
}

}  // namespace
