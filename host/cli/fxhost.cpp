// fxhost: the reference host. Lists the module's effects, shows their
// parameters, renders scenes headless to PNG frames (and a contact sheet or a
// video), and shows them live in a window with a control panel.
#include <CLI/CLI.hpp>
#include <meshfx/catalogue.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/base/address_space.h"
#include "host/base/headless_gl.h"
#include "host/base/host_error.h"
#include "host/base/module_loader.h"
#include "host/base/paths.h"
#include "host/base/printable.h"
#include "host/cli/fatal_guard.h"
#include "host/io/image_output.h"
#include "host/io/json_reading.h"
#include "host/io/mesh_reader_process.h"
#include "host/scene/param_info.h"
#include "host/render/blank_frames.h"
#include "host/render/gallery.h"
#include "host/render/render_needs.h"
#include "host/render/scene_renderer.h"
#include "host/render/sweep.h"
#include "host/render/tile_sheet.h"
#include "host/scene/scene.h"
#include "host/scene/scene_finish.h"
#ifdef MESHFX_HAVE_VIEWER
#include "host/viewer/viewer_window.h"
#endif

namespace {

using fxhost::HostError;
using fxhost::Json;

const char* categoryName(int category) {
    switch (category) {
        case kCategoryGenerator: return "generator";
        case kCategoryModifier: return "modifier";
        case kCategoryRenderer: return "renderer";
        case kCategorySplineGenerator: return "spline generator";
        default: return "other";
    }
}

void loadModule(fxhost::Module& module, const std::string& path) {
    if (!module.load(path.empty() ? fxhost::defaultModulePath() : path)) throw HostError(module.error());
}

// The folder of the documents: beside an installed fxhost (moved or not),
// else in the source tree it was built from (a build tree's fxhost), else
// under the prefix it was built for.
std::string documentsDir() {
    const std::string dir = fxhost::programFolder();
    for (const std::string& candidate :
         {dir + "/" + MESHFX_DOCS_FROM_BIN, std::string(MESHFX_SOURCE_DOCS), std::string(MESHFX_INSTALLED_DOCS)}) {
        char resolved[PATH_MAX] = {};
        struct stat info {};
        if (::stat((candidate + "/effects.md").c_str(), &info) == 0 && ::realpath(candidate.c_str(), resolved))
            return resolved;
    }
    return MESHFX_INSTALLED_DOCS;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// ---------------------------------------------------------------------------
// The effect at index; a module that yields none there is broken.
std::unique_ptr<fxhost::EffectInstance> effectAt(const fxhost::Module& module, int index) {
    auto effect = std::make_unique<fxhost::EffectInstance>(module, index);
    if (!effect->valid()) throw HostError("the module gives no effect at index " + std::to_string(index));
    return effect;
}

int listEffects(const fxhost::Module& module, bool json) {
    Json rows = Json::array();
    for (int index = 0; index < kEffectClassCount; ++index) {
        const auto effect = effectAt(module, index);
        rows.push_back({{"index", index},
                        {"class", effect->className()},
                        {"category", (*effect)->getCategory()},
                        {"kind", categoryName((*effect)->getCategory())},
                        {"author", (*effect)->getAuthor()},
                        {"description", (*effect)->getDescription()}});
    }
    if (json) {
        std::cout << Json{{"library", module.libraryInfo()}, {"effects", rows}}.dump(2) << "\n";
        return 0;
    }
    std::printf("%s\n\n", oneLine(module.libraryInfo()).c_str());
    std::printf("%-5s %-21s %-17s %-13s %s\n", "index", "class", "category", "author", "description");
    for (const Json& row : rows) {
        const std::string category = std::to_string(row["category"].get<int>()) + " " + row["kind"].get<std::string>();
        std::printf("%-5d %-21s %-17s %-13s %s\n", row["index"].get<int>(), row["class"].get<std::string>().c_str(),
                    category.c_str(), row["author"].get<std::string>().c_str(),
                    oneLine(row["description"].get<std::string>()).c_str());
    }
    return 0;
}

// The effect a name gives: its class name or its factory index.
int effectIndex(const fxhost::Module& module, const std::string& name) {
    for (int i = 0; i < kEffectClassCount; ++i)
        if (name == std::to_string(i)) return i;
    const int index = module.indexOf(name);
    if (index < 0) throw HostError(module.unknownEffectText(name));
    return index;
}

// Text in lines of at most 100 characters, each indented by indent spaces.
void printWrapped(const std::string& text, size_t indent) {
    const size_t width = 100 - indent;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (end - start > width) {
            end = text.rfind(' ', start + width);
            if (end == std::string::npos || end <= start) end = start + width;
        }
        std::printf("%*s%s\n", int(indent), "", text.substr(start, end - start).c_str());
        start = end;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

int showParams(const fxhost::Module& module, const std::string& name, bool json) {
    const int index = effectIndex(module, name);
    const auto instance = effectAt(module, index);
    const fxhost::EffectInstance& effect = *instance;
    const std::vector<fxhost::ParamInfo> params = fxhost::describeParameters(effect.registry(), index);
    const std::vector<fxhost::InputInfo> inputs = fxhost::describeInputs(effect.registry());
    if (json) {
        Json doc = {{"index", index},
                    {"class", effect.className()},
                    {"category", effect->getCategory()},
                    {"description", effect->getDescription()},
                    {"parameters", Json::array()},
                    {"inputs", Json::array()}};
        doc["about"] = meshfx::kEffectClasses[index].about;
        for (const auto& p : params) {
            Json row = {{"name", p.name},
                        {"kind", p.kind},
                        {"default", p.defaultValue},
                        {"declared", p.declaredNames},
                        {"meaning", p.meaning}};
            if (!p.overrides.empty()) row["overrides"] = p.overrides;
            if (p.choiceCount > 0) row["choices"] = {{"named", p.choices}, {"count", p.choiceCount}};
            doc["parameters"].push_back(row);
        }
        for (const auto& i : inputs)
            doc["inputs"].push_back({{"index", i.index},
                                     {"type", i.type},
                                     {"label", i.label},
                                     {"name", i.name},
                                     {"scene key", i.sceneKey}});
        std::cout << doc.dump(2) << "\n";
        return 0;
    }
    std::printf("%s (index %d, %s): %s\n", effect.className().c_str(), index, categoryName(effect->getCategory()),
                oneLine(effect->getDescription()).c_str());
    printWrapped(meshfx::kEffectClasses[index].about, 0);
    if (params.empty())
        std::printf("\nno parameters\n");
    else {
        std::printf("\nparameters, in declaration order; a scene sets them under \"params\" (shown: the default)\n");
        for (const auto& p : params) {
            const std::string setting = "\"" + p.name + "\": " + p.defaultValue.dump();
            std::printf("  %-20s %-20s %s\n", p.name.c_str(), p.kind.c_str(), setting.c_str());
            printWrapped(p.meaning, 6);
            if (p.choiceCount > 0) {
                std::string entries =
                    "Choices, by name or as the value k/" + std::to_string(p.choiceCount) + " for entry k:";
                for (size_t k = 0; k < p.choices.size(); ++k)
                    entries += (k ? ", " : " ") + std::to_string(k) + " " + p.choices[k];
                printWrapped(entries, 6);
            }
            if (!p.overrides.empty()) printWrapped("The effect sets it: " + p.overrides + ".", 6);
        }
    }
    if (inputs.empty())
        std::printf("\nno inputs\n");
    else {
        std::printf("\ninputs:\n");
        for (const auto& i : inputs)
            std::printf("  %d: type %d \"%s\" (name \"%s\"): scene key %s\n", i.index, i.type, i.label.c_str(),
                        i.name.c_str(), i.sceneKey.c_str());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Numbers stay text until render() parses them strictly: CLI11's conversions
// wrap or accept "nan", and its errors take two lines.
struct RenderOptions {
    std::string scene;
    std::string outDir;
    std::string frames;  // empty: the scene's; a count, or A:B for frames A to B only
    std::string frame;   // empty: every frame; N: frame N only
    std::string fps;     // empty: the scene's
    std::string size;    // empty: the scene's
    std::string video;
    std::string sheet;
    bool negative = false;
    int samples = 0;     // --samples: per pixel, over the scene's (0: the scene's, else kHostSamples)
    bool alpha = false;  // keep the GL frame's alpha instead of writing opaque frames
    bool quiet = false;
    bool frameGiven = false;
    bool outGiven = false;
    bool sceneGiven = false;
    bool framesGiven = false, fpsGiven = false, sizeGiven = false, sheetGiven = false, videoGiven = false;
};

// Advice that is no error, such as a mesh without texture coordinates before
// effects that need them.
void printNotices(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices)
        std::fprintf(stderr, "fxhost: note: %s\n", fxhost::printable(notice).c_str());
}

// Kept until the process ends: tearing EGL down unloads the driver, and a
// leak checker could no longer tell the driver's own allocations.
fxhost::HeadlessGl& headlessGl() {
    static fxhost::HeadlessGl* gl = new fxhost::HeadlessGl(16, 16);
    if (!gl->ok()) throw HostError("no headless OpenGL context: " + gl->error());
    return *gl;
}

// A whole number as typed: digits only (no sign, spaces or exponent), within
// lo..hi, refused rather than wrapped when it is larger.
bool parseWhole(const std::string& text, int lo, int hi, int& value) {
    if (text.empty()) return false;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > hi) return false;
    }
    if (v < lo) return false;
    value = int(v);
    return true;
}

// Which frames a render writes: first to last, both included.
struct FrameRange {
    int first = 0;
    int last = -1;  // -1: the scene's last
};

// --frames COUNT (the scene's frame count) or --frames A:B (frames A to B only).
int parseFrames(const std::string& text, FrameRange& range) {
    const int maxFrame = fxhost::SceneLimits::kMaxFrames - 1;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        if (!parseWhole(text.substr(0, colon), 0, maxFrame, range.first) ||
            !parseWhole(text.substr(colon + 1), 0, maxFrame, range.last) || range.last < range.first)
            throw HostError("--frames " + text + ": give A:B, the first and the last frame to render, 0 to " +
                            std::to_string(maxFrame) + " with A at most B (or a whole number of frames)");
        return 0;
    }
    int frames = 0;
    if (!parseWhole(text, 1, fxhost::SceneLimits::kMaxFrames, frames))
        throw HostError("--frames " + text + ": give a whole number of frames, 1 to " +
                        std::to_string(fxhost::SceneLimits::kMaxFrames) + ", or A:B for frames A to B only");
    return frames;
}

int parseFrame(const std::string& text) {
    int frame = 0;
    if (!parseWhole(text, 0, fxhost::SceneLimits::kMaxFrames - 1, frame))
        throw HostError("--frame " + text + ": give the number of the frame to render, 0 to " +
                        std::to_string(fxhost::SceneLimits::kMaxFrames - 1));
    return frame;
}

float parseFps(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double fps = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || text.find_first_not_of("0123456789.eE+-") != std::string::npos ||
        errno == ERANGE || !std::isfinite(fps) || !(fps > 0.0) || fps > double(fxhost::SceneLimits::kMaxFps))
        throw HostError("--fps " + text + ": give frames per second, a number above 0 and at most 1000");
    // A frame's time is its number over the rate, in float: a rate that is 0
    // as a float, or that times the last possible frame beyond float's range,
    // would leave the scene's own rate in place or every frame at infinity.
    const float rate = float(fps);
    if (!(rate > 0.0f) || !std::isfinite(float(fxhost::SceneLimits::kMaxFrames - 1) / rate))
        throw HostError("--fps " + text + ": too small to time frames by; give frames per second above 0 and at " +
                        "most 1000 (e.g. 0.5)");
    return rate;
}

// A file written after the last frame (the sheet, the video): refused now,
// not after every frame has been rendered, when it names a folder or when its
// folder is missing (and is not the frames' folder, made before the first frame).
void checkOutputFile(const std::string& path, const char* option, const std::string& outDir) {
    if (path.empty()) throw HostError(std::string(option) + ": give a file name");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw HostError(path + ": is a folder; " + option + " needs a file name");
    const std::string folder = fxhost::folderOf(path);
    if (::stat(folder.c_str(), &info) != 0) {
        const int error = errno;
        const bool madeForFrames = error == ENOENT && (outDir == folder || outDir.rfind(folder + "/", 0) == 0);
        if (!madeForFrames) throw HostError(path + ": cannot write: folder " + folder + ": " + std::strerror(error));
    } else if (!S_ISDIR(info.st_mode)) {
        throw HostError(path + ": cannot write: " + folder + " is not a folder");
    }
}

// Whether files can be made in folder (permissions, a read-only file system
// and a full quota all answer here): makes one and removes it.
void checkWritableFolder(const std::string& folder, const std::string& forWhat) {
    const std::string probe = folder + "/.fxhost-write-test-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw HostError(forWhat + ": cannot write in folder " + folder + ": " + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

void makeDirectories(const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        partial = path.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw HostError(partial + ": cannot make the folder: " + std::strerror(errno));
        start = end + 1;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw HostError(path + ": not a folder");
}

void parseSize(const std::string& text, int& width, int& height, const char* option = "--size") {
    const size_t x = text.find('x');
    if (x == std::string::npos || !parseWhole(text.substr(0, x), 1, fxhost::SceneLimits::kMaxSide, width) ||
        !parseWhole(text.substr(x + 1), 1, fxhost::SceneLimits::kMaxSide, height))
        throw HostError(std::string(option) + " " + text + ": give WIDTHxHEIGHT, each 1 to " +
                        std::to_string(fxhost::SceneLimits::kMaxSide) + " (e.g. 640x360)");
}

void progress(int done, int total, const char* unit = "frames", const std::string& name = "") {
    const int barWidth = 30, filled = total ? done * barWidth / total : barWidth;
    std::fprintf(stderr, "\r[%.*s%*s] %d/%d %s %-40.40s", filled, "##############################", barWidth - filled,
                 "", done, total, unit, fxhost::printable(name).c_str());
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// What render's options ask for, checked before any GL or file work.
struct RenderRequest {
    int width = 0, height = 0;  // 0: the scene's size
    int frames = 0;             // 0: the scene's count
    float fps = 0.0f;           // 0: the scene's
    FrameRange range;
    std::string outDir;
};

RenderRequest checkRenderOptions(const RenderOptions& options) {
    RenderRequest request;
    if (options.sizeGiven) parseSize(options.size, request.width, request.height);
    if (options.frameGiven && options.framesGiven)
        throw HostError("--frame and --frames: give one (--frame N, or --frames A:B for a range)");
    if (options.framesGiven) request.frames = parseFrames(options.frames, request.range);
    if (options.frameGiven) request.range.first = request.range.last = parseFrame(options.frame);
    if (options.fpsGiven) request.fps = parseFps(options.fps);
    if (options.sceneGiven && options.scene.empty())
        throw HostError("SCENE: give a scene file name (or none for the demo scene)");
    if (options.outGiven && options.outDir.empty()) throw HostError("-o: give a folder name for the frames");
    request.outDir = options.outDir.empty() ? "out/render" : options.outDir;
    if (options.sheetGiven) checkOutputFile(options.sheet, "--sheet", request.outDir);
    if (options.videoGiven) checkOutputFile(options.video, "--video", request.outDir);
    if (options.videoGiven && !fxhost::VideoPipe::ffmpegAvailable())
        throw HostError(options.video + ": cannot make the video: ffmpeg is not installed (apt-get install ffmpeg)");
    return request;
}

// The line for a frame past a scene's end, as render, sweep and the others say it.
std::string noSuchFrame(const std::string& scene, int frames, int frame) {
    return scene + ": has " + std::to_string(frames) + " frame" + (frames == 1 ? "" : "s") + " (0 to " +
           std::to_string(frames - 1) + "): there is no frame " + std::to_string(frame);
}

// The scene file (the demo when none is named), read, not yet built.
fxhost::SceneDocument readRenderScene(const RenderOptions& options) {
    if (!options.scene.empty()) return fxhost::readSceneDocument(options.scene);
    return {fxhost::parseJson(fxhost::kDemoScene, "demo scene"), "demo scene", "."};
}

// The scene built with the options' overrides, and the range's last frame
// checked against it.
std::unique_ptr<fxhost::Scene> loadRenderScene(const fxhost::Module& module, const RenderOptions& options,
                                               const fxhost::SceneDocument& document, RenderRequest& request) {
    std::unique_ptr<fxhost::Scene> scene = fxhost::buildScene(document, module);
    if (request.width) {
        scene->width = request.width;
        scene->height = request.height;
    }
    if (request.frames) scene->frames = request.frames;
    if (request.fps > 0.0f) scene->fps = request.fps;
    if (options.negative) scene->negative = true;
    fxhost::useHostSamples(*scene, options.samples);
    FrameRange& range = request.range;
    if (range.last < 0) range.last = scene->frames - 1;
    if (range.last >= scene->frames)
        throw HostError(noSuchFrame(options.scene.empty() ? std::string("the demo scene") : options.scene,
                                    scene->frames, range.last));
    return scene;
}

// Where the frames go besides their PNG files.
struct FrameOutputs {
    std::unique_ptr<fxhost::ContactSheet> sheet;
    std::unique_ptr<fxhost::VideoPipe> video;
    std::string first, last;  // the first and last PNG written
};

void printRenderSummary(const RenderOptions& options, const fxhost::Scene& scene, int count, const FrameOutputs& out) {
    std::printf("rendered %d frame%s of %dx%d to %s", count, count == 1 ? "" : "s", scene.width, scene.height,
                out.first.c_str());
    if (count > 1) std::printf(" .. %s", out.last.substr(out.last.find_last_of('/') + 1).c_str());
    std::printf("\n");
    if (out.sheet) std::printf("contact sheet: %s\n", options.sheet.c_str());
    if (out.video) std::printf("video: %s\n", options.video.c_str());
}

// Before the GL context: the address space a render needs against what the
// limit leaves, and the last-resort guard told which scene it renders.
void guardRender(const RenderOptions& options, const RenderRequest& request, const fxhost::SceneDocument& document) {
    int width = request.width, height = request.height;
    if (!width) fxhost::documentSize(document, width, height);
    uint64_t needed = fxhost::renderBytes(document, width, height, options.samples);
    if (options.sheetGiven) {
        // The contact sheet holds every frame's thumbnail, at most 4096x4096.
        uint64_t frames = uint64_t(request.range.last - request.range.first + 1);
        if (request.range.last < 0) {
            const fxhost::Json& doc = document.doc;
            frames = request.frames ? uint64_t(request.frames) : 48;  // the scene's count, or the default
            if (!request.frames && doc.is_object() && doc.contains("frames") && doc["frames"].is_number_unsigned())
                frames = std::min<uint64_t>(doc["frames"].get<uint64_t>(), fxhost::SceneLimits::kMaxFrames);
        }
        const uint64_t pixels = std::min<uint64_t>(frames * uint64_t(width) * uint64_t(height), 4096u * 4096u);
        needed += fxhost::sheetBytes(int(pixels / 4096), 4096);
    }
    const std::string name = options.scene.empty() ? std::string("the demo scene") : options.scene;
    fxhost::checkAddressSpace(name + " at " + std::to_string(width) + "x" + std::to_string(height), needed);
    fxhost::guardPlace(name, "frame", fxhost::defaultStepSeconds(uint64_t(width) * uint64_t(height), 1));
}

int render(const fxhost::Module& module, const RenderOptions& options) {
    RenderRequest request = checkRenderOptions(options);
    const fxhost::SceneDocument document = readRenderScene(options);
    guardRender(options, request, document);
    fxhost::guardStep(-1);
    headlessGl();
    fxhost::guardLoad(fxhost::meshReaderLimits().seconds * fxhost::sceneMeshCount(document));
    std::unique_ptr<fxhost::Scene> scene = loadRenderScene(module, options, document, request);
    fxhost::guardStep(-1);
    const FrameRange range = request.range;
    if (!options.quiet) printNotices(scene->notices);
    const int count = range.last - range.first + 1;

    makeDirectories(request.outDir);
    checkWritableFolder(request.outDir, request.outDir);
    if (options.sheetGiven) checkWritableFolder(fxhost::folderOf(options.sheet), options.sheet);
    if (options.videoGiven) checkWritableFolder(fxhost::folderOf(options.video), options.video);
    fxhost::SceneRenderer renderer(*scene);
    renderer.start();
    const std::vector<std::string> textureNotices = fxhost::missingTextureNotices(*scene);
    if (!options.quiet) {
        printNotices(renderer.notices);
        printNotices(textureNotices);
    }
    fxhost::BlankFrames blank(renderer, !options.alpha);
    FrameOutputs out;
    if (options.sheetGiven) out.sheet = std::make_unique<fxhost::ContactSheet>(scene->width, scene->height, count);
    if (options.videoGiven) {
        // The scene's sound goes under the frames: the stretch from the
        // first frame's time to the end of the last frame's.
        fxhost::VideoSound sound;
        if (scene->audio) sound = {scene->audio->file, double(renderer.timeOf(range.first))};
        out.video = std::make_unique<fxhost::VideoPipe>(options.video, scene->width, scene->height, scene->fps,
                                                        scene->audio ? &sound : nullptr, count);
    }

    const bool showProgress = !options.quiet && range.last > 0 && ::isatty(STDERR_FILENO);
    char name[64];
    // The frames before the range run too, unwritten: effects that move by
    // their own state (waves, explosions) reach frame N only through the
    // frames before it.
    for (int frame = 0; frame <= range.last; ++frame) {
        fxhost::guardStep(frame);
        fxhost::injectFault(frame);
        renderer.renderFrame(frame);
        if (frame == 0 && !options.quiet) printNotices(fxhost::overrideNotices(*scene));
        if (showProgress) progress(frame + 1, range.last + 1);
        if (frame < range.first) continue;
        // What the picture shows: the colour channels, each pixel opaque.
        const std::vector<uint8_t>& pixels = renderer.readPixels(!options.alpha);
        blank.look(pixels);
        std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
        out.last = request.outDir + name;
        if (frame == range.first) out.first = out.last;
        fxhost::writePng(out.last, pixels.data(), scene->width, scene->height);
        if (out.sheet) out.sheet->add(pixels.data());
        if (out.video) out.video->add(pixels.data());
    }
    fxhost::guardPause();  // ffmpeg may take its time over the last frames
    if (out.sheet) out.sheet->write(options.sheet);
    if (out.video) out.video->finish();
    if (!options.quiet) {
        // A missing texture, noted already, is the likelier reason for a blank.
        const std::string blankNotice = blank.notice(*scene);
        if (!blankNotice.empty() && textureNotices.empty()) printNotices({blankNotice});
        printRenderSummary(options, *scene, count, out);
    }
    scene.reset();  // the effects free their GL objects while the context lives
    return 0;
}

// What gallery and sweep share: one labelled sheet of tiles written to a PNG.
struct SheetCommand {
    std::string out;
    int frame = 12;
    std::string tile = "192x144";
    int columns = 5;
    bool negative = false;
    int samples = 0;  // --samples: per pixel, over each scene's
    bool quiet = false;
    const CLI::Option* frameOption = nullptr;  // whether --frame was given is read from its count

    // The sheet's layout; `unit` names the tiles in the progress bar. Each
    // tile starts the last-resort guard's watchdog over: a gallery's tiles
    // are the scenes of folder, each named by its label; a sweep's the one
    // scene it was told (folder empty).
    void fill(fxhost::SheetOptions& options, const char* unit, const std::string& folder) const {
        options.frame = frame;
        options.columns = columns;
        options.negative = negative;
        options.samples = samples;
        parseSize(tile, options.tileWidth, options.tileHeight, "--tile");
        const bool shown = !quiet && ::isatty(STDERR_FILENO);
        const unsigned seconds = tileSeconds(options);
        options.progress = [shown, unit, folder, seconds](int done, int total, const std::string& name) {
            if (shown) progress(done, total, unit, name);
            if (done == total) return fxhost::guardPause();
            if (!folder.empty()) fxhost::guardPlace(folder + "/" + name + ".json", "tile", seconds);
            fxhost::guardStep(done);
        };
    }

    // The watchdog's limit for a tile: its frames, and the reads of its
    // scene's files (each under a cap of its own).
    static unsigned tileSeconds(const fxhost::SheetOptions& options) {
        return fxhost::defaultStepSeconds(uint64_t(options.tileWidth) * uint64_t(options.tileHeight),
                                          uint64_t(options.frame) + 1) +
               fxhost::meshReaderLimits().seconds;
    }
};

struct GalleryCommand {
    std::string folder = "examples";
    SheetCommand sheet;
};

int gallery(const fxhost::Module& module, const GalleryCommand& command) {
    fxhost::GalleryOptions options;
    options.folder = command.folder;
    if (options.folder.empty()) throw HostError("FOLDER: give a folder name (default: examples)");
    command.sheet.fill(options, "scenes", options.folder);
    const std::string& out = command.sheet.out;
    checkOutputFile(out, "-o", "");
    // A folder without scenes, and a sheet too large for its scenes, fail
    // before any GL work.
    int width = 0, height = 0;
    const std::vector<std::string> scenes = fxhost::galleryScenes(options.folder);
    fxhost::sheetSize(int(scenes.size()), options, width, height);
    checkWritableFolder(fxhost::folderOf(out), out);
    // One scene's effects live at a time: the largest scene counts.
    uint64_t largest = fxhost::frameBytes(options.tileWidth, options.tileHeight, std::max(options.samples, 1));
    for (const std::string& name : scenes) try {
            const fxhost::SceneDocument document = fxhost::readSceneDocument(options.folder + "/" + name);
            const uint64_t frame = fxhost::frameBytes(options.tileWidth, options.tileHeight,
                                                      fxhost::documentSamples(document, options.samples),
                                                      fxhost::documentBlurred(document));
            largest = std::max(largest, frame + fxhost::sceneFileBytes(document));
        } catch (const HostError&) {
            // A scene that cannot be read is named when its turn comes.
        }
    fxhost::checkAddressSpace(
        "gallery of " + options.folder + " (" + std::to_string(width) + "x" + std::to_string(height) + ")",
        fxhost::driverBytes() + largest + fxhost::sheetBytes(width, height));
    fxhost::guardPlace(options.folder, "tile", SheetCommand::tileSeconds(options));
    fxhost::guardStep(-1);
    headlessGl();
    const std::vector<uint8_t> sheet = fxhost::renderGallery(module, options, width, height);
    fxhost::writePng(out, sheet.data(), width, height);
    if (!command.sheet.quiet)
        std::printf("gallery of %s (%dx%d): %s\n", options.folder.c_str(), width, height, out.c_str());
    return 0;
}

struct SweepCommand {
    fxhost::SweepRequest request;
    SheetCommand sheet;
    bool strict = false;  // tiles that do not change are an error, not a note
};

int sweep(const fxhost::Module& module, const SweepCommand& command) {
    fxhost::SheetOptions options;
    command.sheet.fill(options, "tiles", "");
    const std::string& out = command.sheet.out;
    if (command.request.scene.empty()) throw HostError("SCENE: give a scene file name");
    checkOutputFile(out, "-o", "");
    // The sheet's size waits for the plan, made on the GL context: the scene
    // is checked now, and with the sheet once the plan gives its size.
    const std::string& scene = command.request.scene;
    const fxhost::SceneDocument document = fxhost::readSceneDocument(scene);
    const uint64_t tileBytes =
        fxhost::frameBytes(options.tileWidth, options.tileHeight, fxhost::documentSamples(document, options.samples),
                           fxhost::documentBlurred(document)) +
        fxhost::sceneFileBytes(document);
    fxhost::checkAddressSpace(scene + " (sweep)", fxhost::driverBytes() + tileBytes);
    fxhost::guardPlace(scene, "tile", SheetCommand::tileSeconds(options));
    fxhost::guardStep(-1);
    headlessGl();
    fxhost::guardLoad(fxhost::meshReaderLimits().seconds * fxhost::sceneMeshCount(document));
    const fxhost::SweepPlan plan = fxhost::planSweep(module, command.request);
    // One scene throughout: a frame past its end is refused as render refuses it.
    if (command.sheet.frameOption->count() > 0 && options.frame >= plan.frames)
        throw HostError(noSuchFrame(command.request.scene, plan.frames, options.frame));
    int width = 0, height = 0;
    fxhost::sheetSize(int(plan.tiles.size()), options, width, height);
    checkWritableFolder(fxhost::folderOf(out), out);
    fxhost::checkAddressSpace(scene + " (sweep of " + std::to_string(width) + "x" + std::to_string(height) + ")",
                              tileBytes + fxhost::sheetBytes(width, height));
    std::vector<bool> same;
    std::vector<std::string> labels;
    options.sameAsPrevious = &same;
    options.labels = &labels;
    const std::vector<uint8_t> sheet = fxhost::renderSheet(plan.tiles, options, width, height);
    fxhost::writePng(out, sheet.data(), width, height);
    // A sweep that shows the same picture twice in a row tells nothing about
    // its parameter there: say which tiles (a reference picture must not).
    std::string unchanged;
    // Tiles whose value the effect replaced say so under the picture, with
    // the value that won: their sameness is explained.
    auto replaced = [&](size_t i) { return labels[i].find("(replaced)") != std::string::npos; };
    for (size_t i = 1; i < same.size(); ++i)
        if (same[i] && !(replaced(i - 1) && replaced(i)))
            unchanged += (unchanged.empty() ? "" : ", ") + std::to_string(i) + " and " + std::to_string(i + 1);
    if (!unchanged.empty()) {
        const std::string line = out + ": tiles " + unchanged + " look the same: " + plan.what +
                                 " changes nothing there (try other values, another frame or scene)";
        if (command.strict) throw HostError(line);
        if (!command.sheet.quiet) printNotices({line});
    }
    if (!command.sheet.quiet)
        std::printf("sweep of %s over %zu value%s (%dx%d): %s\n", plan.what.c_str(), plan.tiles.size(),
                    plan.tiles.size() == 1 ? "" : "s", width, height, out.c_str());
    return 0;
}

struct ViewCommand {
    std::string scene;
    std::string screenshot;
    int after = 1;
    bool negative = false;
    int osc = 0;
    bool audioIn = false;
};

int view([[maybe_unused]] const fxhost::Module& module, [[maybe_unused]] const ViewCommand& command) {
#ifdef MESHFX_HAVE_VIEWER
    fxhost::ViewerOptions options;
    options.screenshot = command.screenshot;
    options.after = command.after;
    options.negative = command.negative;
    options.osc = command.osc;
    options.audioIn = command.audioIn;
    return fxhost::runViewer(module, command.scene, options);
#else
    throw HostError(
        "this fxhost was built without the viewer (it needs libglfw3-dev, libimgui-dev and liblo-dev: run "
        "scripts/install-deps.sh and build again). Render the scene to images instead: fxhost render SCENE");
#endif
}

// ---------------------------------------------------------------------------
// The command line: each command declares its options on its own subcommand.
// --samples of render, gallery and sweep.
constexpr const char* kSamplesHelp =
    "samples per pixel for smooth edges: 1, 2, 4, 8 or 16 (overrides the scene's \"samples\"; default: the "
    "scene's, else 4; 1 draws each pixel once)";

struct ListCommand {
    bool json = false;
};

CLI::App* addList(CLI::App& app, ListCommand& command) {
    CLI::App* list =
        app.add_subcommand("list", "list the module's effects: index, class, category, author, description");
    list->add_flag("--json", command.json, "print JSON");
    return list;
}

struct ParamsCommand {
    std::string effect;
    bool json = false;
};

CLI::App* addParams(CLI::App& app, ParamsCommand& command) {
    CLI::App* params =
        app.add_subcommand("params", "show an effect's parameters, with defaults and how to set them, and its inputs");
    params->add_option("EFFECT", command.effect, "class name (e.g. MeshColor) or factory index")->required();
    params->add_flag("--json", command.json, "print JSON");
    return params;
}

// Which of render's options were given is read from their counts after parsing.
struct RenderCommand {
    RenderOptions options;
    CLI::Option* scene = nullptr;
    CLI::Option* out = nullptr;
    CLI::Option* frames = nullptr;
    CLI::Option* frame = nullptr;
    CLI::Option* fps = nullptr;
    CLI::Option* size = nullptr;
    CLI::Option* video = nullptr;
    CLI::Option* sheet = nullptr;

    void noteGiven() {
        options.sceneGiven = scene->count() > 0;
        options.outGiven = out->count() > 0;
        options.framesGiven = frames->count() > 0;
        options.frameGiven = frame->count() > 0;
        options.fpsGiven = fps->count() > 0;
        options.sizeGiven = size->count() > 0;
        options.sheetGiven = sheet->count() > 0;
        options.videoGiven = video->count() > 0;
    }
};

CLI::App* addRender(CLI::App& app, RenderCommand& command, const std::string& docs) {
    RenderOptions& options = command.options;
    CLI::App* render =
        app.add_subcommand("render", "render a scene (the built-in demo when none is given) to PNG frames");
    command.scene = render->add_option("SCENE", options.scene, "scene file (JSON); see " + docs + "/scene-format.md");
    command.out = render->add_option("-o,--out", options.outDir, "folder for the frames (default out/render)");
    command.frames =
        render->add_option("--frames", options.frames,
                           "number of frames, 1 to 100000 (overrides the scene), or A:B to write frames A to B only");
    command.frame = render->add_option("--frame", options.frame, "write frame N only (frames count from 0)");
    command.fps =
        render->add_option("--fps", options.fps, "frames per second, above 0 and at most 1000 (overrides the scene)");
    command.size = render->add_option("--size", options.size,
                                      "image size WIDTHxHEIGHT, each 1 to " +
                                          std::to_string(fxhost::SceneLimits::kMaxSide) + " (overrides the scene)");
    command.video =
        render->add_option("--video", options.video,
                           "also encode the frames to this video file with ffmpeg (H.264, yuv420p; a scene's "
                           "\"audio\" goes with them as AAC, the stretch the frames show)");
    command.sheet = render->add_option("--sheet", options.sheet,
                                       "also write a contact sheet of the frames to this PNG file "
                                       "(at most 4096x4096: thumbnails shrink for long runs)");
    render->add_flag("--negative", options.negative, "invert the colour channels of every frame (pen and ink)");
    render->add_option("--samples", options.samples, kSamplesHelp)->check(CLI::IsMember({1, 2, 4, 8, 16}));
    render->add_flag("--alpha", options.alpha,
                     "keep the frame's alpha channel for compositing (default: opaque, as the picture shows)");
    render->add_flag("-q,--quiet", options.quiet, "no progress bar, notes or summary");
    return render;
}

// The options of a sheet, in the order --help lists them.
void addSheetOptions(CLI::App& command, SheetCommand& sheet, const std::string& frameHelp) {
    command.add_option("-o,--out", sheet.out, "the sheet's PNG file")->required();
    sheet.frameOption = command.add_option("--frame", sheet.frame, frameHelp)
                            ->check(CLI::Range(0, fxhost::SceneLimits::kMaxFrames - 1));
    command.add_option("--tile", sheet.tile,
                       "tile size WIDTHxHEIGHT, each 1 to " + std::to_string(fxhost::SceneLimits::kMaxSide) +
                           " (default 192x144); the sheet is at most " + std::to_string(fxhost::SheetLimits::kMaxSide) +
                           " pixels a side and " + std::to_string(fxhost::SheetLimits::kMaxPixels) + " pixels in all");
    command.add_option("--columns", sheet.columns, "tiles per row (default 5)")->check(CLI::Range(1, 64));
    command.add_flag("--negative", sheet.negative, "invert every tile's colour channels");
    command.add_option("--samples", sheet.samples, kSamplesHelp)->check(CLI::IsMember({1, 2, 4, 8, 16}));
    command.add_flag("-q,--quiet", sheet.quiet, "no progress bar and no summary");
}

CLI::App* addGallery(CLI::App& app, GalleryCommand& command) {
    CLI::App* gallery =
        app.add_subcommand("gallery", "render every scene of a folder at one frame into one labelled sheet (PNG)");
    gallery->add_option("FOLDER", command.folder, "folder of scene files (default: examples)");
    addSheetOptions(*gallery, command.sheet,
                    "the frame each scene shows (default 12; a scene's last when it has fewer)");
    return gallery;
}

CLI::App* addSweep(CLI::App& app, SweepCommand& command) {
    fxhost::SweepRequest& request = command.request;
    CLI::App* sweep = app.add_subcommand(
        "sweep", "render a scene once per value of one effect's parameter into one labelled sheet (PNG)");
    sweep->add_option("SCENE", request.scene, "scene file (JSON)")->required();
    sweep->add_option("--effect", request.effect, "the chain entry: its index, or its class name")->required();
    sweep
        ->add_option("--param", request.param,
                     "the parameter's name (fxhost params EFFECT lists them); a point's or colour's component as "
                     "NAME.x or NAME.r")
        ->required();
    sweep->add_option("--from", request.from, "first value (default: the parameter's lowest)");
    sweep->add_option("--to", request.to, "last value (default: the parameter's highest)");
    sweep->add_option("--steps", request.steps, "number of tiles from --from to --to, 1 to 64 (default 5)");
    sweep->add_option("--values", request.values,
                      "the values, comma-separated (instead of --from/--to/--steps); off,on for a toggle");
    sweep->add_flag("--strict", command.strict,
                    "fail (exit 1, sheet still written) when two tiles side by side are the same picture");
    addSheetOptions(*sweep, command.sheet,
                    "the frame each tile shows (default 12, or the scene's last when it has fewer; a frame past the "
                    "end given here is "
                    "refused)");
    return sweep;
}

CLI::App* addView(CLI::App& app, ViewCommand& command, const std::string& docs) {
    CLI::App* view = app.add_subcommand(
        "view", "show a scene (the built-in demo when none is given) live in a window with a control panel");
    view->add_option("SCENE", command.scene, "scene file (JSON); reloaded when it changes");
    CLI::Option* screenshot =
        view->add_option("--screenshot", command.screenshot,
                         "render --after frames, save the window (panel included) to this PNG file and exit");
    view->add_option("--after", command.after, "frames to render before the screenshot (default 1)")
        ->check(CLI::Range(1, fxhost::SceneLimits::kMaxFrames))
        ->needs(screenshot);
    view->add_flag("--negative", command.negative, "invert the colour channels of the picture");
    view->add_option("--osc", command.osc,
                     "take OSC messages on this UDP port (1-65535, every interface): /meshfx/ENTRY/PARAMETER "
                     "values, /meshfx/time SECONDS, /meshfx/restart/ENTRY (ENTRY: the panel's index from 0, or "
                     "an effect class); " +
                         docs + "/live-control.md lists them")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Digits only: no sign, no hex, nothing after the number.
                const bool digits =
                    !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
                if (!digits || std::stoi(text) < 1 || std::stoi(text) > 65535)
                    return "a UDP port is a number from 1 to 65535, not \"" + text + "\"";
                return "";
            },
            ""))
        ->type_name("PORT");
    view->add_flag("--audio-in", command.audioIn,
                   "analyse the default sound capture device (PulseAudio or PipeWire) live: its level, bands, beats "
                   "and onsets drive the scene's audio-driven parameters in place of its \"audio\" file; with no "
                   "capture device, one line and exit 1");
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"fxhost: the reference host of the mesh.fx effect library", "fxhost"};
    const std::string docs = documentsDir();
    app.footer("Documents:\n  " + docs + "/effects.md         what each effect and parameter does\n  " + docs +
               "/scene-format.md    the scene files that render, gallery and view read\n  " + docs +
               "/host-guide.md      writing a host of the module\n  " + docs +
               "/live-control.md    playing fxhost view from a controller (OSC)");
    app.require_subcommand(1);
    std::string modulePath;
    app.add_option("--module", modulePath, "the module to load (default: mesh.fx next to fxhost or in its build tree)");
    ListCommand listOptions;
    ParamsCommand paramsOptions;
    RenderCommand renderOptions;
    GalleryCommand galleryOptions;
    SweepCommand sweepOptions;
    ViewCommand viewOptions;
    const CLI::App* listApp = addList(app, listOptions);
    const CLI::App* paramsApp = addParams(app, paramsOptions);
    addRender(app, renderOptions, docs);
    const CLI::App* galleryApp = addGallery(app, galleryOptions);
    const CLI::App* sweepApp = addSweep(app, sweepOptions);
    const CLI::App* viewApp = addView(app, viewOptions, docs);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        std::fprintf(stderr, "fxhost: %s (fxhost --help lists the options)\n", oneLine(e.what()).c_str());
        return 1;
    }
    renderOptions.noteGiven();
    fxhost::installFatalGuard();
    // Under an address-space cap each of the driver's threads would reserve a
    // malloc arena of its own (64 MB of address space each), leaving too
    // little for the driver's later allocations: it then crashes or hangs
    // where a smaller cap, with no room for those arenas, renders. One arena
    // for every thread keeps the cap for what is used.
    if (fxhost::readAddressSpace().capped) ::mallopt(M_ARENA_MAX, 1);

    try {
        fxhost::Module module;
        loadModule(module, modulePath);
        if (*listApp) return listEffects(module, listOptions.json);
        if (*paramsApp) return showParams(module, paramsOptions.effect, paramsOptions.json);
        if (*viewApp) return view(module, viewOptions);
        if (*galleryApp) return gallery(module, galleryOptions);
        if (*sweepApp) return sweep(module, sweepOptions);
        return render(module, renderOptions.options);
    } catch (const HostError& e) {
        std::fprintf(stderr, "fxhost: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        // Named as the last-resort guard names its place (the scene and the
        // frame, once there is one).
        fxhost::writeGuardLine("out of memory");
        return 1;
    }
}
