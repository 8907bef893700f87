// Each image and mesh file read once per run: shared by every entry that
// names it, by a sweep's tiles and by a gallery's scenes; read again when the
// file changes; and the total a run holds capped, with one line naming the
// file that passes the cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/io/image_output.h"
#include "host/io/read_cache.h"
#include "host/render/gallery.h"
#include "host/render/sweep.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxtest::errorOf;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;
using fxtest::writeScratch;

// A side x side PNG (a MiB decoded at 512) in the scratch folder.
std::string writeImage(const std::string& name, int side, uint8_t shade = 128) {
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4, shade);
    const std::string path = scratch(name);
    fxhost::writePng(path, pixels.data(), side, side);
    return path;
}

// A chain of count entries, each with the same extra fields.
std::string chainOf(int count, const std::string& fields) {
    std::string chain = "{\"chain\": [";
    for (int i = 0; i < count; ++i)
        chain += std::string(i ? ", " : "") + "{\"effect\": \"MeshLoader\", " + fields + "}";
    return chain + "]}";
}

TEST(ReadCache, EntriesNamingOneFileShareOneRead) {
    fxtest::gl();
    const std::string png = writeImage("cache_shared.png", 64);
    const std::string mesh = kSource + "/examples/assets/cube.obj";
    fxhost::ReadCache cache;
    // Eight textures of one file, by two spellings of its name; eight meshes
    // of one file, three of them with texture coordinates made anew.
    std::string text = "{\"chain\": [";
    for (int i = 0; i < 8; ++i) {
        const std::string uv = i < 3 ? ", \"uv\": \"sphere\"" : "";
        text += std::string(i ? ", " : "") + "{\"effect\": \"MeshLoader\", \"mesh\": \"" + mesh + "\"" + uv +
                ", \"texture\": \"" + (i % 2 ? scratch(".") + "/cache_shared.png" : png) + "\"}";
    }
    text += "]}";
    auto scene = fxhost::parseScene(text, "shared.json", ".", fxtest::module(), &cache);
    EXPECT_EQ(cache.stats().imagesRead, 1u);
    EXPECT_EQ(cache.stats().imageUses, 8u);
    EXPECT_EQ(cache.stats().meshesRead, 1u);  // one reader for all eight
    EXPECT_EQ(cache.stats().meshUses, 8u);
    ASSERT_EQ(scene->chain.size(), 8u);
    for (const auto& n : scene->chain) EXPECT_EQ(n->texture.get(), scene->chain[0]->texture.get());
    // The image once, the mesh as read and its one projected copy.
    EXPECT_GE(cache.stats().bytes, 64u * 64u * 4u + 2 * fxhost::meshBytes(*fxhost::readMesh(mesh)));
    EXPECT_LT(cache.stats().bytes, 64u * 64u * 4u + 4 * fxhost::meshBytes(*fxhost::readMesh(mesh)));

    // A second scene on the same cache reads nothing; a changed file is read again.
    auto again =
        fxhost::parseScene(chainOf(2, "\"texture\": \"" + png + "\""), "again.json", ".", fxtest::module(), &cache);
    EXPECT_EQ(cache.stats().imagesRead, 1u);
    writeImage("cache_shared.png", 32);
    auto changed =
        fxhost::parseScene(chainOf(2, "\"texture\": \"" + png + "\""), "changed.json", ".", fxtest::module(), &cache);
    EXPECT_EQ(cache.stats().imagesRead, 2u);
    EXPECT_EQ(changed->chain[0]->texture->width, 32u);
    EXPECT_EQ(again->chain[0]->texture->width, 64u);

    // A file that failed fails again with its own line, unread.
    const std::string missing = scratch("cache_missing.png");
    const std::string line = errorOf([&] { fxhost::ReadCache().image(missing); });
    EXPECT_NE(line.find(missing + ": cannot open"), std::string::npos) << line;
}

// A sweep's tiles and a gallery's scenes share the reads of the files they name.
TEST(ReadCache, SweepTilesAndGalleryScenesReadAFileOnce) {
    fxtest::gl();
    const std::string png = writeImage("cache_sheet.png", 64);
    const std::string scene =
        "{\"chain\": [{\"effect\": \"_MeshSphere\", \"texture\": \"" + png + "\"}, {\"effect\": \"MeshColor\"}]}";
    const std::string folder = scratchFolder("cache_gallery");
    for (const char* name : {"a.json", "b.json", "c.json"}) writeScratch(std::string("cache_gallery/") + name, scene);

    fxhost::SweepRequest request;
    request.scene = folder + "/a.json";
    request.effect = "_MeshSphere";
    request.param = "long. precision";
    request.values = "0.2,0.4";
    const fxhost::SweepPlan plan = fxhost::planSweep(fxtest::module(), request);
    fxhost::SheetOptions small;
    small.tileWidth = 32, small.tileHeight = 24, small.frame = 0;
    int width = 0, height = 0;
    fxhost::renderSheet(plan.tiles, small, width, height);
    EXPECT_EQ(plan.cache->stats().imagesRead, 1u);
    EXPECT_EQ(plan.cache->stats().imageUses, 3u);  // the check and two tiles

    fxhost::ReadCache cache;
    fxhost::GalleryOptions gallery;
    static_cast<fxhost::SheetOptions&>(gallery) = small;
    gallery.folder = folder;
    gallery.cache = &cache;
    fxhost::renderGallery(fxtest::module(), gallery, width, height);
    EXPECT_EQ(cache.stats().imagesRead, 1u);
    EXPECT_EQ(cache.stats().imageUses, 3u);
}

// What a run reads is capped in total: the file that passes the cap is named
// in one line and fxhost exits 1; files shared count once.
TEST(ReadCache, TheRunsTotalIsCappedWithOneLine) {
    std::vector<std::string> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(writeImage("cache_cap_" + std::to_string(i) + ".png", 512, uint8_t(i)));
    std::string over = "{\"chain\": [";
    for (size_t i = 0; i < images.size(); ++i)
        over += std::string(i ? ", " : "") + "{\"effect\": \"MeshColor\", \"texture\": \"" + images[i] + "\"}";
    over += "]}";
    const std::string overScene = writeScratch("cache_over.json", over);
    const std::string sharedScene =
        writeScratch("cache_shared8.json", chainOf(8, "\"texture\": \"" + images[0] + "\""));
    const std::string out = scratch("cache_out");
    const std::string render = " render --frames 1 --size 32x24 -o " + out + " ";

    // 4 MiB of images under a cap of 3 MiB: the fourth file is refused.
    auto cap = std::make_unique<fxtest::Env>("MESHFX_READ_CACHE_MB", "3");
    auto run = fxtest::fxhost(render + overScene);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("fxhost: " + images[3] +
                           ": the images and meshes read would take 4 MiB with this file, more than the 3 MiB they "
                           "may take together (MESHFX_READ_CACHE_MB)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fxtest::exists(out + "/frame_0000.png"));
    // Eight entries of one image take one image's room.
    run = fxtest::fxhost(render + sharedScene);
    EXPECT_EQ(run.status, 0) << run.err;
    // The cap is set strictly.
    for (const char* value : {"0", "-5", "2x", "1.5", "99999999999"}) {
        cap.reset();  // the variable as it was before the next one is set
        cap = std::make_unique<fxtest::Env>("MESHFX_READ_CACHE_MB", value);
        run = fxtest::fxhost(render + sharedScene);
        EXPECT_EQ(run.status, 1) << value;
        EXPECT_NE(run.err.find("MESHFX_READ_CACHE_MB must be a whole number of megabytes from 1 to 1048576"),
                  std::string::npos)
            << value << ": " << run.err;
    }
}

}  // namespace
