// Sheets of tiles: fxhost sweep (its sheet, its tiles across the values, its
// errors, and every example scene swept), and every example scene at the
// gallery's tile size showing a picture rather than a blank or a flat fill.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "host/io/json_reading.h"
#include "host/base/param_kinds.h"
#include "host/render/gallery.h"
#include "host/render/scene_renderer.h"
#include "host/render/sweep.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::fxhost;
using fxtest::kSource;
using fxtest::scratch;

const std::string kExamples = kSource + "/examples";

// A tile of a sheet as RGB rows, top row first.
struct Tile {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Tile i of a sheet read back from a PNG (4-pixel gaps, 14-pixel label strips).
Tile tileOf(const Texture& sheet, int i, int columns, int width, int height) {
    Tile t;
    t.width = width, t.height = height;
    const int left = 4 + (i % columns) * (width + 4), top = 4 + (i / columns) * (height + 14 + 4);
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const uint32_t p = sheet.pixels[size_t(int(sheet.height) - 1 - y) * sheet.width + size_t(x)];
            t.rgb.insert(t.rgb.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        }
    return t;
}

double meanDifference(const Tile& a, const Tile& b) {
    return fxtest::meanRgbDifference(a.rgb.data(), b.rgb.data(), std::min(a.rgb.size(), b.rgb.size()) / 3, 3);
}

// ---------------------------------------------------------------------------
TEST(Sweep, OneLabelledTilePerValueAcrossTheParameter) {
    const std::string sheet = scratch("sweep.png");
    const std::string scene = kExamples + "/mesh_displace.json";
    // A range: five tiles in one row by default.
    CommandRun run = fxhost("sweep " + scene + " --effect MeshDisplace --param intensity --from 0 --to 0.4 " +
                            "--tile 64x48 --frame 6 -o " + sheet);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sweep of \"intensity\" of chain[1] (MeshDisplace) over 5 values"), std::string::npos)
        << run.out;
    auto image = fxhost::readImage(sheet);
    ASSERT_EQ(image->width, 5u * 68u + 4u);
    ASSERT_EQ(image->height, 48u + 14u + 4u + 4u);
    std::vector<Tile> tiles;
    for (int i = 0; i < 5; ++i) tiles.push_back(tileOf(*image, i, 5, 64, 48));
    // The values change the picture, step by step: each neighbour differs,
    // and the ends differ most.
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_GT(meanDifference(tiles[size_t(i)], tiles[size_t(i) + 1]), 0.5) << "tiles " << i << " and " << i + 1;
    EXPECT_GT(meanDifference(tiles[0], tiles[4]), meanDifference(tiles[0], tiles[1]));
    // Each label strip holds light text.
    int ink = 0;
    for (uint32_t y = 48 + 4; y < 48 + 4 + 14; ++y)
        for (uint32_t x = 4; x < 68; ++x)
            ink += (image->pixels[(image->height - 1 - y) * image->width + x] & 0xFF) > 200;
    EXPECT_GT(ink, 20);

    // A list of values by chain index, in rows of --columns; a toggle's
    // default is off and on; the animated parameter's track gives way to each value.
    run = fxhost("sweep " + scene +
                 " --effect 1 --param intensity --values -0.2,0,0.2 --columns 2 --tile 32x24 -q -o " + sheet);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    image = fxhost::readImage(sheet);
    EXPECT_EQ(image->width, 2u * 36u + 4u);
    EXPECT_EQ(image->height, 2u * (24u + 14u + 4u) + 4u);
    run = fxhost("sweep " + kExamples +
                 "/mesh_faces.json --effect MeshFaces --param \"invert faces\" --tile 48x36 -o " + sheet);
    ASSERT_EQ(run.status, 0) << run.err;
    image = fxhost::readImage(sheet);
    ASSERT_EQ(image->width, 2u * 52u + 4u);
    EXPECT_GT(meanDifference(tileOf(*image, 0, 2, 48, 36), tileOf(*image, 1, 2, 48, 36)), 2.0);
    // One component of a colour.
    run = fxhost("sweep " + kExamples +
                 "/mesh_color.json --effect MeshColor --param color.g --values 0,1 --tile 32x24 -o " + sheet);
    ASSERT_EQ(run.status, 0) << run.err;
    image = fxhost::readImage(sheet);
    EXPECT_GT(meanDifference(tileOf(*image, 0, 2, 32, 24), tileOf(*image, 1, 2, 32, 24)), 2.0);
}

TEST(Sweep, MistakesGiveOneClearLine) {
    const std::string scene = kExamples + "/mesh_displace.json";
    const std::string start = "sweep " + scene + " -o " + scratch("never.png") + " ";
    const struct {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {start + "--effect 7 --param intensity", "--effect 7: no such entry in " + scene +
                                                     "'s chain; give an index or a class name: 0 MeshPlan, 1 "
                                                     "MeshDisplace, 2 MeshTexture"},
        {start + "--effect MeshColor --param intensity", "--effect MeshColor: no such entry"},
        {start + "--effect 1 --param strength",
         "--param \"strength\": chain[1] (MeshDisplace) has no such parameter; valid names: use faces, use alpha, "
         "use luminance, reference, aliasing, intensity"},
        {start + "--effect 1 --param reference", "is a colour: sweep one component, e.g. --param \"reference.r\""},
        {start + "--effect 1 --param reference.z", "has no such parameter"},
        {start + "--effect 1 --param intensity --from -2", "--from -2: \"intensity\" is a signed value: give -1 to 1"},
        {start + "--effect 1 --param intensity --to nan", "--to nan: \"intensity\" is a signed value"},
        {start + "--effect 1 --param aliasing --values 0.5,,1", "--values \"\": \"aliasing\" is a value: give 0 to 1"},
        {start + "--effect 1 --param intensity --steps 65", "--steps 65: give a whole number of tiles, 1 to 64"},
        {start + "--effect 1 --param intensity --steps 2.5", "--steps 2.5: give a whole number"},
        {start + "--effect 1 --param intensity --values 0,1 --steps 2", "give either --values or --from"},
        {start + "--effect 1 --param \"use faces\" --values 0.5", "is a toggle: give off or on"},
        {start + "--effect 1 --param \"use faces\" --from 0.5",
         "--from 0.5: \"use faces\" is a toggle: give off or on"},
        {start + "--effect 1 --param \"use faces\" --steps 3",
         "--steps 3: \"use faces\" is a toggle: it has two values"},
        {start + "--effect 0 --param center.x", "a point's component has no range of its own"},
        {"sweep " + kExamples + "/absent.json --effect 0 --param x -o " + scratch("never.png"), "absent.json"},
        {"sweep " + scene + " --effect 1 --param intensity", "--out is required"},
    };
    for (const auto& c : cases) {
        const CommandRun run = fxhost(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.arguments << "\n  got: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// ---------------------------------------------------------------------------
class WaveExample : public fxtest::GlTest {};

// The wave carries the injector's history: the example swings the injector,
// so its rings still travel long after the first front has crossed the plane;
// the same scene with the injector held still comes to rest once the front
// has crossed (every vertex then reads the same value).
TEST_F(WaveExample, KeepsMovingWhileTheInjectorSwings) {
    const std::string text = fxhost::readFile(kExamples + "/mesh_wave.json");
    auto frames = [&](const std::string& sceneText) {
        auto scene = fxhost::parseScene(sceneText, "mesh_wave.json", kExamples, fxtest::module());
        scene->width = 64, scene->height = 48;
        std::vector<std::vector<uint8_t>> shown;
        {
            fxhost::SceneRenderer renderer(*scene);
            renderer.start();
            for (int frame = 0; frame <= 72; ++frame) {
                renderer.renderFrame(frame);
                if (frame == 68 || frame == 70 || frame == 72) shown.push_back(renderer.readPixels());
            }
            scene.reset();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return shown;
    };
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 4) count += std::abs(int(a[i + 2]) - int(b[i + 2])) > 8;
        return count;
    };
    const auto moving = frames(text);
    EXPECT_GT(differing(moving[0], moving[1]), 100);
    EXPECT_GT(differing(moving[1], moving[2]), 100);

    std::string held = text;
    const size_t animate = held.find("\"animate\"");
    ASSERT_NE(animate, std::string::npos);
    held.replace(animate, held.find("]]}", animate) + 3 - animate, "\"animate\": {}");
    held.replace(held.find("\"amplitude\""), 0, "\"injector\": 0.8, ");
    const auto still = frames(held);
    EXPECT_EQ(differing(still[0], still[2]), 0);
}

// ---------------------------------------------------------------------------
class ExampleSheets : public fxtest::GlTest, public ::testing::WithParamInterface<std::string> {};

// The first entry with a parameter that can be swept, and that parameter.
bool firstSweepable(const fxhost::Scene& scene, const std::string& file, fxhost::SweepRequest& request) {
    const fxhost::Json doc = fxhost::parseJson(fxhost::readFile(file), file);
    size_t node = 0;
    for (size_t i = 0; i < doc["chain"].size(); ++i) {
        const fxhost::Json& entry = doc["chain"][i];
        if (entry.contains("enabled") && !entry["enabled"].get<bool>()) continue;
        const fxhost::ChainNode& n = *scene.chain[node++];
        if (!n.instance) continue;
        for (const fxhost::Parameter& p : n.instance->registry().parameters()) {
            const fxhost::ParamShape shape = fxhost::kindInfo(p.kind).shape;
            if (shape == fxhost::ParamShape::Colour || shape == fxhost::ParamShape::Point) continue;
            std::string base;
            fxhost::kindOfName(p.name, base);
            request.effect = std::to_string(i);
            request.param = base;
            request.values = "0";  // one tile: every example is rendered at full size below
            return true;
        }
    }
    return false;
}

TEST_P(ExampleSheets, SweepsItsFirstParameter) {
    const std::string file = kExamples + "/" + GetParam();
    fxhost::SweepRequest request;
    request.scene = file;
    {
        auto scene = fxhost::loadScene(file, fxtest::module());
        if (!firstSweepable(*scene, file, request)) GTEST_SKIP() << "no parameter to sweep";
    }
    const fxhost::SweepPlan plan = fxhost::planSweep(fxtest::module(), request);
    ASSERT_EQ(plan.tiles.size(), 1u);
    // 0 as its kind shows it: off for a toggle, a choice's first entry (the
    // blending modes' and culling's "none") by its name.
    const std::string prefix = request.param + " = ";
    ASSERT_EQ(plan.tiles[0].label.rfind(prefix, 0), 0u) << plan.tiles[0].label;
    const std::string shown = plan.tiles[0].label.substr(prefix.size());
    EXPECT_TRUE(shown == "0" || shown == "off" || shown == "none") << plan.tiles[0].label;
    fxhost::SheetOptions options;
    options.tileWidth = 32, options.tileHeight = 24, options.frame = 1;
    int width = 0, height = 0;
    const std::vector<uint8_t> sheet = fxhost::renderSheet(plan.tiles, options, width, height);
    EXPECT_EQ(width, 36 + 4);
    EXPECT_EQ(sheet.size(), size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A tile at the gallery's size is a picture: its luminance varies (not a flat
// fill) and a fair share of it differs from its most common colour (the
// background: not blank). Loose bounds, no golden image.
TEST_P(ExampleSheets, ShowsAPictureAtGallerySize) {
    const std::string file = kExamples + "/" + GetParam();
    fxhost::SheetOptions options;  // the gallery's defaults: 192x144, frame 12
    const std::vector<fxhost::SheetTile> tiles = {
        {GetParam(), [&] { return fxhost::loadScene(file, fxtest::module()); }, nullptr}};
    int width = 0, height = 0;
    const std::vector<uint8_t> sheet = fxhost::renderSheet(tiles, options, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(width, 192 + 8);

    std::map<uint32_t, int> colours;
    std::vector<double> luminance;
    std::vector<uint32_t> packed;
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 192; ++x) {
            const uint8_t* p = &sheet[(size_t(height - 1 - (4 + y)) * size_t(width) + size_t(4 + x)) * 4];
            packed.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
            ++colours[packed.back()];
            luminance.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        }
    const uint32_t background =
        std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int drawn = 0;
    for (uint32_t c : packed) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d += std::abs(int((c >> shift) & 0xFF) - int((background >> shift) & 0xFF));
        drawn += d > 12;
    }
    double mean = 0, variance = 0;
    for (double l : luminance) mean += l / double(luminance.size());
    for (double l : luminance) variance += (l - mean) * (l - mean) / double(luminance.size());
    const double share = double(drawn) / double(packed.size());
    EXPECT_GT(share, 0.04) << GetParam() << ": only " << share * 100 << " % of the tile is drawn";
    EXPECT_GT(std::sqrt(variance), 12.0) << GetParam() << ": the luminance hardly varies";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSheets, ::testing::ValuesIn(fxhost::galleryScenes(kExamples)),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             return p.param.substr(0, p.param.size() - 5);
                         });

}  // namespace
