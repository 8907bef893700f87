// fxhost's limits that hold before the work: sheets too large for memory or
// the PNG writer, outputs that cannot be written, frames past a swept scene's
// end, frame rates too small to time frames by and empty file names, each
// refused with one line and exit 1 before a tile or frame is rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/io/image_output.h"
#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::errorOf;
using fxtest::expectRefused;
using fxtest::fileBytes;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;
using fxtest::writeScratch;

struct Refusal {
    std::string arguments, expected;
};

void expectAllRefused(const std::vector<Refusal>& cases, const std::string& outDir) {
    for (const Refusal& c : cases) expectRefused(c.arguments, c.expected, outDir);
}

TEST(FxhostLimits, SheetsTooLargeAndUnwritableOutputsAreRefusedBeforeAnyTile) {
    // The first scene in name order cannot load: a gallery that reached its
    // first tile would say so instead.
    const std::string folder = scratchFolder("limits_gallery");
    writeScratch("limits_gallery/a.json", "{\"chain\": [{\"effect\": \"Nope\"}]}");
    writeScratch("limits_gallery/b.json", fileBytes(kSource + "/examples/mesh_sphere.json"));
    writeScratch("limits_gallery/c.json", fileBytes(kSource + "/examples/mesh_sphere.json"));
    const std::string sheet = scratch("limits_sheet.png");
    const std::string sweep =
        "sweep " + kSource + "/examples/mesh_displace.json --effect MeshDisplace --param intensity -o " + sheet;
    expectAllRefused(
        {
            {"gallery " + folder + " --tile 8192x8192 --columns 2 -o " + sheet,
             "the sheet of 3 tiles of 8192x8192 in 2 columns would be 16396x16424 pixels: a sheet is at most 16384"},
            {"gallery " + folder + " --tile 8100x8000 --columns 2 -o " + sheet,
             "would be 16212x16040 pixels: a sheet is at most 16384 a side and 134217728 pixels"},
            {"gallery " + folder + " -o " + scratch("missing/sheet.png"),
             scratch("missing/sheet.png") + ": cannot write: folder " + scratch("missing")},
            {"gallery " + folder + " -o " + folder, folder + ": is a folder; -o needs a file name"},
            // The overflow of the report: 64 tiles of 4092x4078 in 8 columns.
            {sweep + " --steps 64 --tile 4092x4078 --columns 8",
             "the sheet of 64 tiles of 4092x4078 in 8 columns would be 32772x32772 pixels"},
        },
        scratch("limits_none"));
    EXPECT_FALSE(fxtest::exists(sheet));
}

TEST(FxhostLimits, FramesRatesAndEmptyNamesAreRefusedWithOneLine) {
    const std::string scene = kSource + "/examples/mesh_displace.json";  // 24 frames
    const std::string out = scratch("limits_frames");
    const std::string sheet = " -o " + scratch("limits_frame.png");
    const std::string emptyMesh =
        writeScratch("empty_mesh.json", "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"\"}]}");
    const std::string emptyTexture =
        writeScratch("empty_texture.json", "{\"texture\": \"\", \"chain\": [{\"effect\": \"_MeshSphere\"}]}");
    expectAllRefused(
        {
            {"sweep " + scene + " --effect MeshDisplace --param intensity --frame 99999" + sheet,
             scene + ": has 24 frames (0 to 23): there is no frame 99999"},
            {"render " + scene + " --fps 1e-50 -o " + out, "--fps 1e-50: too small to time frames by"},
            {"render " + scene + " --fps 1e-36 -o " + out, "--fps 1e-36: too small to time frames by"},
            {"render " + emptyMesh + " -o " + out, "empty_mesh.json: chain[0]"},
            {"render " + emptyMesh + " -o " + out, "mesh: is empty: give a file name"},
            {"render " + emptyTexture + " -o " + out, "empty_texture.json: texture: is empty: give a file name"},
            {"render " + scene + " -o ''", "-o: give a folder name"},
            {"render '' -o " + out, "SCENE: give a scene file name"},
            {"sweep '' --effect 0 --param intensity" + sheet, "SCENE: give a scene file name"},
            {"gallery '' -o " + scratch("limits_frame.png"), "FOLDER: give a folder name"},
            {"gallery " + kSource + "/examples -o ''", "-o: give a file name"},
        },
        out);
    // A gallery's scenes differ in length: each shows its last frame when the
    // asked one is past it, as before.
}

// Newlines and escape sequences a scene holds (here in a file name and in a
// key) are written as escapes: the refusal stays one line and colours nothing.
TEST(FxhostLimits, ControlCharactersFromASceneAreEscaped) {
    const struct {
        const char* json;
        std::string expected;
    } cases[] = {
        {R"({"texture": "red\u001b[31m\nname\u007f.png", "chain": []})", "red\\x1b[31m\\nname\\x7f.png: cannot open"},
        {R"({"chain": [{"effect": "MeshColor", "col\u001b[31m\nor\t": 1}]})", "unknown key \"col\\x1b[31m\\nor\\t\""},
        {R"({"chain": [{"effect": "Mesh\u001b[2J"}]})", "unknown effect \"Mesh\\x1b[2J\""},
    };
    const std::string scene = scratch("control.json");
    for (const auto& c : cases) {
        writeScratch("control.json", c.json);
        const fxtest::CommandRun run = fxtest::fxhost("render " + scene + " -o " + scratch("control_out"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find_first_of("\x1b\x7f\r"), std::string::npos) << run.err;
    }
}

TEST(ImageLimits, TooLargeImagesAreNamedSoFromTheirHeader) {
    // PNG headers alone: the size is judged before any data is looked for.
    auto header = [](uint32_t width, uint32_t height) {
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (const uint32_t v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8) png += char((v >> shift) & 0xff);
        return png + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"square.png", header(30000, 30000),
         "image too large (30000x30000; at most 16384 per side and 67108864 pixels)"},
        {"long.png", header(16385, 1), "image too large (16385x1; at most 16384 per side"},
        {"many.png", header(16384, 8192), "image too large (16384x8192; at most 16384 per side and 67108864 pixels)"},
    };
    for (const auto& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readImage(path); });
        EXPECT_EQ(line.rfind(path + ": " + c.problem, 0), 0u) << line;
    }
}

TEST(ImageLimits, ThePngWriterRefusesWhatItCannotEncodeNamingTheFile) {
    const std::string path = scratch("limits_huge.png");
    const uint8_t pixel[4] = {};
    // No pixels are read: the size is refused first.
    const std::string line = errorOf([&] { fxhost::writePng(path, pixel, 16384, 16384); });
    EXPECT_EQ(line.rfind(path + ": cannot encode a 16384x16384 PNG image: larger than the PNG writer takes", 0), 0u)
        << line;
    EXPECT_FALSE(fxtest::exists(path));
    EXPECT_TRUE(fxhost::pngWritable(8192, 8192));  // every frame render writes
    EXPECT_FALSE(fxhost::pngWritable(0, 1));
}

}  // namespace
