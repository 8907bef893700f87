// Real model files that no one here wrote: every model of the importer's own
// test models (the Debian package assimp-testmodels), read through fxhost's
// reader process and rendered. Each renders or is refused with one line
// naming the file; none crashes the reader, runs out of its time or takes
// more than its memory. Long: the full test matrix runs it (ctest label
// "corpus"), with MESHFX_MODEL_CORPUS naming the folder.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/io/mesh_import.h"
#include "host/base/host_error.h"
#include "host/io/json_reading.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The files the importer takes for models: those with one of its extensions,
// and those with none (the importer tells their format from the content).
std::vector<fs::path> modelFiles(const std::string& root) {
    const std::vector<std::string> known = fxhost::importerExtensions();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = lower(entry.path().extension().string());
        if (extension.empty() ? entry.path().filename().string() != "LICENSE"
                              : std::binary_search(known.begin(), known.end(), extension.substr(1)))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What a refusal was, for the counts.
std::string reasonOf(const std::string& line) {
    for (const char* fault : {"the importer crashed on this file", "reading took longer than",
                              "reading needed more than", "the mesh reader returned a damaged answer"})
        if (line.find(fault) != std::string::npos) return fault;
    if (line.find("contains no triangles") != std::string::npos) return "no triangles";
    if (line.find("not a readable mesh") != std::string::npos) return "the importer refused it";
    return "the file check refused it";
}

TEST(ModelCorpus, EveryModelRendersOrIsRefusedInOneLine) {
    const char* root = std::getenv("MESHFX_MODEL_CORPUS");
    if (!root || !fs::is_directory(root)) GTEST_SKIP() << "MESHFX_MODEL_CORPUS names no folder";
    const std::vector<fs::path> files = modelFiles(root);
    ASSERT_GT(files.size(), 100u);
    fxtest::gl();
    std::map<std::string, std::map<std::string, int>> byFormat;  // format -> outcome -> files
    std::map<std::string, int> outcomes;
    int blank = 0;
    for (const fs::path& file : files) {
        const std::string path = file.string();
        const std::string format = file.extension().empty() ? "(none)" : lower(file.extension().string().substr(1));
        std::string outcome = "rendered";
        try {
            const std::string text =
                "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": " + fxhost::Json(path).dump() +
                "}, {\"effect\": \"MeshColor\"}], \"size\": [64, 48]}";
            auto scene = fxhost::parseScene(text, "corpus.json", root, fxtest::module());
            {
                fxhost::SceneRenderer renderer(*scene);
                renderer.start();
                renderer.fitCamera();
                renderer.renderFrame(0);
                const std::vector<uint8_t>& rgba = renderer.readPixels();
                bool drawn = false;
                for (size_t i = 4; i < rgba.size() && !drawn; i += 4) drawn = std::memcmp(&rgba[i], &rgba[0], 3) != 0;
                if (!drawn) ++blank;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        } catch (const fxhost::HostError& e) {
            const std::string line = e.what();
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            EXPECT_NE(line.find(path), std::string::npos) << line;
            outcome = reasonOf(line);
            // A fault of the reader, not of the file.
            const bool fault = outcome == "the importer crashed on this file" ||
                               outcome.compare(0, 8, "reading ") == 0 ||
                               outcome == "the mesh reader returned a damaged answer";
            if (fault) ADD_FAILURE() << line;
            std::printf("  %s\n", line.c_str());
        }
        ++outcomes[outcome];
        ++byFormat[format][outcome];
    }
    std::printf("%zu model files (%d rendered blank):\n", files.size(), blank);
    for (const auto& [outcome, n] : outcomes) std::printf("  %-45s %d\n", outcome.c_str(), n);
    for (const auto& [format, counts] : byFormat) {
        std::printf("  %-8s", format.c_str());
        for (const auto& [outcome, n] : counts) std::printf(" %s %d;", outcome.c_str(), n);
        std::printf("\n");
    }
}

}  // namespace
