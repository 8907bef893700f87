#include "host/frei0r/frei0r_instance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "host/base/frame_texture.h"
#include "host/base/headless_gl.h"
#include "host/base/host_error.h"
#include "host/base/module_loader.h"
#include "host/base/paths.h"
#include "host/base/printable.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "host/scene/scene_finish.h"
#include "host/scene/scene_limits.h"

namespace fxhost {

std::string modulePathBeside(const std::string& pluginFile) {
    const std::string dir = folderOf(pluginFile);
    const std::string found = firstExisting(dir, {"/../meshfx/mesh.fx", "/../mesh.fx"});
    return found.empty() ? dir + "/../meshfx/mesh.fx" : found;
}

std::string meshReaderBeside(const std::string& pluginFile) {
    const std::string dir = folderOf(pluginFile);
    const std::string found = firstExisting(dir, {"/../../bin/fxhost-read-mesh", "/../host/fxhost-read-mesh"});
    return found.empty() ? dir + "/../../bin/fxhost-read-mesh" : found;
}

namespace {

// The real file of a path, links resolved; the path itself when it has none.
std::string realFile(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string file(real);
    std::free(real);
    return file;
}

bool exists(const std::string& file) { return !firstExisting(file, {""}).empty(); }

// True when line is the one the last instance to say anything said: an
// application that runs a copy of the same effect per thread (MLT's
// real_time=-2) gets each line once. Called under the plug-ins' lock.
bool saidJustNow(const std::string& line) {
    static std::string last;
    if (line == last) return true;
    last = line;
    return false;
}

}  // namespace

namespace {

// A file the plug-in needs: beside its real file (links resolved), then in the
// installed prefix, then beside the path it was loaded by; the first place
// when none has it, so that the message names where it was looked for first.
std::string installedFile(const std::string& pluginFile, const std::string& installPrefix,
                          std::string (*beside)(const std::string&), const char* inPrefix) {
    const std::string real = beside(realFile(pluginFile));
    if (exists(real)) return real;
    if (!installPrefix.empty() && exists(installPrefix + inPrefix)) return installPrefix + inPrefix;
    const std::string loaded = beside(pluginFile);
    return exists(loaded) ? loaded : real;
}

}  // namespace

std::string modulePathFor(const std::string& pluginFile, const std::string& installPrefix) {
    return installedFile(pluginFile, installPrefix, modulePathBeside, "/lib/meshfx/mesh.fx");
}

std::string meshReaderFor(const std::string& pluginFile, const std::string& installPrefix) {
    return installedFile(pluginFile, installPrefix, meshReaderBeside, "/bin/fxhost-read-mesh");
}

Frei0rInstance::Frei0rInstance(Frei0rKind kind, unsigned width, unsigned height, std::string moduleFile)
    : kind_(kind), width_(width), height_(height), moduleFile_(std::move(moduleFile)) {}

Frei0rInstance::~Frei0rInstance() {
    if (!gl_) return;
    EglCurrentScope scope;
    tearDown();
}

void Frei0rInstance::tearDown() {
    // The effects free their GL objects: with the context current, before the
    // module goes.
    if (gl_ && gl_->ok()) gl_->makeCurrent();
    renderer_.reset();
    scene_.reset();
    second_.reset();
    cache_.reset();
    readCache_.reset();
    module_.reset();
    gl_.reset();
}

void Frei0rInstance::readSceneFiles() {
    if (!loadPending() || scenePath_.empty() || (readCache_ && readPath_ == scenePath_)) return;
    try {
        // Images are not uploaded and meshes not drawn here: nothing needs GL.
        auto cache = std::make_unique<ReadCache>();
        readPath_ = scenePath_;
        fxhost::readSceneFiles(readSceneDocument(scenePath_), *cache);
        readCache_ = std::move(cache);
    } catch (...) {
        // The scene file itself fails: load() says why.
        readCache_.reset();
    }
}

void Frei0rInstance::setScenePath(const char* path) { scenePath_ = path ? path : ""; }

void Frei0rInstance::setExposed(int index, double value) {
    if (index < 0 || index >= kExposedCount) return;
    if (meansSceneValue(value)) {
        given_[size_t(index)] = false;
        return;
    }
    // Clamped (a NaN ignored) when applied; said once per instance, as an
    // application that sends such values sends them every frame.
    if (!(value >= 0.0 && value <= 1.0) && !rangeNoted_) {
        rangeNoted_ = true;
        const std::string name = exposedName(index);
        char number[40];
        std::snprintf(number, sizeof number, "%g", value);
        report("parameter \"" + (name.empty() ? "param " + std::to_string(index + 1) : name) + "\" set to " + number +
               ", outside 0..1: " +
               (std::isnan(value) ? std::string("ignored")
                : value < 0.0     ? "taken as 0"
                                  : "taken as 1"));
    }
    values_[size_t(index)] = value;
    given_[size_t(index)] = true;
}

double Frei0rInstance::exposed(int index) const {
    if (index < 0 || index >= kExposedCount) return 0.0;
    if (given_[size_t(index)]) return values_[size_t(index)];
    if (scene_ && size_t(index) < scene_->exposed.size()) return double(scene_->exposed[size_t(index)].defaultValue);
    return kSceneValue;
}

void Frei0rInstance::setProgress(double value) {
    progressGiven_ = !meansSceneValue(value) && !std::isnan(value);
    progress_ = std::clamp(value, 0.0, 1.0);
}

double Frei0rInstance::frameClock(double time) {
    // Frames start at 0; further than ~115 days, or a day past the last
    // frame, is no frame's time (ffmpeg 5.1 hands its "no timestamp", about
    // -3.07e17 s, at some frame widths). A step back to a real time is a seek.
    constexpr double kLatest = 1e7;
    constexpr double kLongestStep = 86400.0;
    const bool first = clockFrames_ == 0;
    bool good = std::isfinite(time) && time >= 0.0 && time <= kLatest;
    if (good && !first && time - clockTime_ > kLongestStep) good = false;
    if (good) {
        if (!first && time > clockTime_) clockStep_ = time - clockTime_;
    } else {
        if (!clockNoticed_) {
            clockNoticed_ = true;
            char line[200];
            std::snprintf(line, sizeof line,
                          "the application gave the time %g s, which no frame has: frames are timed by the plug-in's "
                          "own clock (the last step, else %g frames/s) instead",
                          time, kFrei0rDefaultRate);
            report(line);
        }
        time = first ? 0.0 : clockTime_ + (clockStep_ > 0.0 ? clockStep_ : 1.0 / kFrei0rDefaultRate);
    }
    ++clockFrames_;
    clockTime_ = time;
    return time;
}

bool Frei0rInstance::mixEnd(const uint32_t* in1, const uint32_t* in2, uint32_t* out) const {
    // The mix's ends are its clips, exactly: no jump into or out of it.
    if (kind_ != Frei0rKind::Mixer || !progressGiven_ || (progress_ > 0.0 && progress_ < 1.0)) return false;
    const uint32_t* clip = progress_ <= 0.0 ? in1 : in2;
    if (!clip) return false;
    if (clip != out) std::memmove(out, clip, size_t(width_) * height_ * 4);
    return true;
}

bool Frei0rInstance::keepsAlpha() const {
    // Only a scene with a see-through background colour asks for alpha;
    // otherwise what the effects' blending leaves in it would show the track
    // below through in an editor.
    return scene_ && !scene_->backgroundFromInput && !scene_->backgroundImage && !scene_->backgroundCover &&
           scene_->background[3] < 1.0f;
}

std::string Frei0rInstance::exposedName(int index) const {
    if (!scene_ || index < 0 || size_t(index) >= scene_->exposed.size()) return "";
    return scene_->exposed[size_t(index)].name;
}

std::string Frei0rInstance::exposedExplanation(int index) const {
    if (!scene_ || index < 0 || size_t(index) >= scene_->exposed.size()) return "";
    return scene_->exposed[size_t(index)].explanation;
}

void Frei0rInstance::report(const std::string& problem) {
    // One line per problem, not one per frame.
    const std::string name = scenePath_.empty() ? std::string("(no scene)") : scenePath_;
    std::string line = printable(problem.compare(0, name.size(), name) == 0 ? problem : name + ": " + problem);
    if (line == lastMessage_) return;
    lastMessage_ = line;
    if (saidJustNow(line)) return;
    std::fprintf(stderr, "meshfx: %s\n", line.c_str());
    std::fflush(stderr);
}

void Frei0rInstance::load() {
    if (width_ == 0 || height_ == 0 || width_ > unsigned(SceneLimits::kMaxSide) ||
        height_ > unsigned(SceneLimits::kMaxSide))
        throw HostError("the frame size " + std::to_string(width_) + "x" + std::to_string(height_) +
                        " is outside 1x1.." + std::to_string(SceneLimits::kMaxSide) + "x" +
                        std::to_string(SceneLimits::kMaxSide));
    if (scenePath_.empty()) throw HostError("no scene: the first parameter names a scene file (.json)");
    if (!gl_) {
        gl_ = std::make_unique<HeadlessGl>(16, 16, false);
        if (!gl_->ok()) throw HostError("no GL: " + gl_->error());
    }
    if (!gl_->makeCurrent()) throw HostError("no GL: cannot make the headless context current");
    if (!module_) {
        auto module = std::make_unique<Module>();
        if (!module->load(moduleFile_)) throw HostError("cannot load mesh.fx: " + module->error());
        module_ = std::move(module);
    }
    renderer_.reset();
    scene_.reset();
    second_.reset();
    cache_.reset();
    if (readCache_ && readPath_ == scenePath_)
        cache_ = std::move(readCache_);
    else
        cache_ = std::make_unique<ReadCache>();
    readCache_.reset();
    auto scene = loadScene(scenePath_, *module_, cache_.get());
    // The application's frames set the size; a scene without a texture takes
    // the input frame (the first input of a mixer).
    scene->width = int(width_);
    scene->height = int(height_);
    if (!scene->texture && kind_ != Frei0rKind::Source) {
        scene->textureFromInput = true;
        scene->texture = std::make_unique<Texture>();
    }
    auto renderer = std::make_unique<SceneRenderer>(*scene);
    // The plain read-back, kept reachable so that the direct one can be
    // checked against it (and ruled out should a GL get it wrong).
    renderer->plainTransfers = std::getenv("MESHFX_FREI0R_PLAIN_TRANSFERS") != nullptr;
    if (scene->backgroundFromInput && kind_ == Frei0rKind::Filter && scene->textureFromInput)
        renderer->backgroundImage = scene->texture.get();  // one upload serves both
    scene_ = std::move(scene);
    renderer_ = std::move(renderer);
    renderer_->start();
    newScene_ = true;
    for (const std::string& notice : scene_->notices) report(notice);
    for (const std::string& notice : renderer_->notices) report(notice);
    for (const std::string& notice : missingTextureNotices(*scene_)) report(notice);
}

bool Frei0rInstance::ready() {
    if (loadPending()) {
        attempted_ = true;
        loadedPath_ = scenePath_;
        failed_ = false;
        try {
            load();
        } catch (const std::bad_alloc&) {
            failed_ = true;
            report("out of memory while loading the scene");
        } catch (const std::exception& e) {
            failed_ = true;
            report(e.what());
        }
        if (failed_) {
            // What was made is freed now (the context is current when there is one).
            renderer_.reset();
            scene_.reset();
            second_.reset();
        }
    }
    return !failed_ && renderer_;
}

void Frei0rInstance::passThrough(const uint32_t* in1, uint32_t* out) const {
    if (!out) return;
    const size_t count = size_t(width_) * height_;
    if (in1 && kind_ != Frei0rKind::Source) {
        if (in1 != out) std::memmove(out, in1, count * 4);
        return;
    }
    std::fill(out, out + count, 0xFF000000u);  // opaque black
}

void Frei0rInstance::update(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out) {
    if (!out) return;
    try {
        EglCurrentScope scope;
        if (!ready()) {
            passThrough(in1, out);
            return;
        }
        time = frameClock(time);
        if (mixEnd(in1, in2, out)) return;
        render(time, in1, in2, out);
    } catch (const std::bad_alloc&) {
        report("out of memory while rendering a frame");
        failed_ = true;
        passThrough(in1, out);
    } catch (const std::exception& e) {
        report(e.what());
        failed_ = true;
        passThrough(in1, out);
    } catch (...) {
        report("unexpected failure while rendering a frame");
        failed_ = true;
        passThrough(in1, out);
    }
}

void Frei0rInstance::render(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out) {
    if (!gl_->makeCurrent()) throw HostError("no GL: cannot make the headless context current");
    Scene& scene = *scene_;
    if (kind_ != Frei0rKind::Source && in1) {
        if (scene.textureFromInput) putFrame(*scene.texture, in1, width_, height_);
        if (scene.backgroundFromInput && kind_ == Frei0rKind::Filter && !scene.textureFromInput)
            putFrame(*scene.backgroundImage, in1, width_, height_);
    }
    if (kind_ == Frei0rKind::Mixer && scene.backgroundFromInput && in2) {
        if (!second_) second_ = std::make_unique<Texture>();
        putFrame(*second_, in2, width_, height_);
        renderer_->backgroundImage = second_.get();
    }
    for (size_t i = 0; i < scene.exposed.size() && i < given_.size(); ++i)
        if (given_[i]) scene.exposed[i].set(values_[i]);
    const bool byProgress = kind_ == Frei0rKind::Mixer && progressGiven_ && scene.fps > 0.0f;
    const float t = byProgress ? float(progress_ * scene.frames / double(scene.fps)) : float(time);
    renderer_->renderAt(t);
    renderer_->readTopRowFirst(reinterpret_cast<uint8_t*>(out), !keepsAlpha());
}

}  // namespace fxhost
