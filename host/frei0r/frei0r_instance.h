// One instance of the frei0r plug-ins (meshfx.so, meshfx_src.so,
// meshfx_mix.so): a scene file run at the application's frame size and time,
// with the application's frames as its texture and background.
//
// Every instance has its own headless GL context, made current around each
// call that touches GL and released (or the caller's own EGL context put back)
// afterwards, so an application may call from any thread, one call at a time
// per instance. Calls of all instances of the three plug-ins in one process
// are serialised on one lock: mesh.fx keeps process-wide state (the depth
// order of sorted drawing, rand()) and runs on one thread at a time. The
// files a new scene names are read before that lock is taken
// (readSceneFiles), into the instance's own cache: a slow file holds up its
// own instance only.
//
// Nothing throws out of here and nothing is fatal: without a scene, with a
// scene that does not load, without GL or at a size that cannot be rendered,
// update() hands the frame through (a source gives opaque black) and says
// why once on standard error, naming the scene file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/scene/scene_limits.h"

struct Texture;

namespace fxhost {

class HeadlessGl;
class Module;
class ReadCache;
struct Scene;
class SceneRenderer;

enum class Frei0rKind { Filter, Source, Mixer };

class Frei0rInstance {
public:
    // Parameters 2 to 9: one for each parameter a scene may expose.
    static constexpr int kExposedCount = SceneLimits::kMaxExposed;

    // moduleFile is mesh.fx (see modulePathBeside); width and height are the
    // frames' size, checked when the first frame comes.
    Frei0rInstance(Frei0rKind kind, unsigned width, unsigned height, std::string moduleFile);
    ~Frei0rInstance();
    Frei0rInstance(const Frei0rInstance&) = delete;
    Frei0rInstance& operator=(const Frei0rInstance&) = delete;

    // Parameter 1: the scene file; a changed name loads the new scene at the
    // next frame.
    void setScenePath(const char* path);
    const std::string& scenePath() const { return scenePath_; }
    // Parameters 2 to 9 (index 0 to 7), doubles 0..1: until the application
    // sets one, it reads as the scene's value of the exposed parameter. The
    // first value outside 0..1 is noted on standard error, once.
    void setExposed(int index, double value);
    double exposed(int index) const;
    // What a parameter reads as before any scene is known, the default an
    // application takes from a fresh instance: set back, it stands for "the
    // scene's own value" (GStreamer sets every parameter to its default before
    // the first frame). In 0..1, as the applications' ranges are, and not a
    // value anyone types (gst-inspect shows it as 0.5).
    static constexpr double kSceneValue = 0.5 + 1.0 / 1073741824.0;
    // True when value is kSceneValue: the exposed parameter keeps the scene's.
    static bool meansSceneValue(double value) { return value == kSceneValue; }

    // The mixer's last parameter: the mix's progress, 0 (clip A, exactly) to
    // 1 (clip B, exactly), mapped onto the scene's own length (its frames at
    // its rate). Until it is set, or while it is set to kSceneValue, the
    // application's time runs the scene as the other plug-ins' do.
    void setProgress(double value);
    double progress() const { return progressGiven_ ? progress_ : kSceneValue; }

    // One frame at time seconds: in1 is the filter's input, or the mixer's
    // first input (its chain's texture); in2 the mixer's second input (the
    // background). Rows run top first, pixels RGBA, red in the lowest byte.
    void update(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out);
    // Before update, outside the plug-ins' lock: when a scene is to be loaded,
    // reads its scene file and the images and meshes it names (no GL, no
    // module). Never throws; what fails is named when the scene is built.
    void readSceneFiles();

    // The names and explanations of the exposed parameters of the scene this
    // instance has loaded (empty when none is loaded or that one has fewer).
    std::string exposedName(int index) const;
    std::string exposedExplanation(int index) const;
    // True once after each scene that loaded, so that the exposed names are
    // taken again then and not every frame.
    bool takeNewScene() { return std::exchange(newScene_, false); }

private:
    bool loadPending() const { return !attempted_ || scenePath_ != loadedPath_; }
    bool ready();
    void load();
    void render(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out);
    void passThrough(const uint32_t* in1, uint32_t* out) const;
    double frameClock(double time);
    bool mixEnd(const uint32_t* in1, const uint32_t* in2, uint32_t* out) const;
    bool keepsAlpha() const;
    void report(const std::string& problem);
    void tearDown();

    Frei0rKind kind_;
    unsigned width_;
    unsigned height_;
    std::string moduleFile_;
    std::string scenePath_;
    std::string loadedPath_;  // the scene of the current attempt (loaded or failed)
    bool attempted_ = false;
    bool failed_ = false;  // that attempt failed: frames go through until the scene changes
    bool newScene_ = false;
    std::array<double, kExposedCount> values_{};
    std::array<bool, kExposedCount> given_{};
    std::string lastMessage_;
    bool rangeNoted_ = false;  // a value outside 0..1 was noted

    // The files of the scene to load, read by readSceneFiles (for readPath_),
    // and those of the current scene.
    std::string readPath_;
    std::unique_ptr<ReadCache> readCache_;
    std::unique_ptr<ReadCache> cache_;
    // The frame clock (frameClock): the last time used, its step, and whether
    // a time the application gave was replaced (said once).
    double clockTime_ = 0.0;
    double clockStep_ = 0.0;
    long clockFrames_ = 0;
    bool clockNoticed_ = false;
    double progress_ = 0.0;
    bool progressGiven_ = false;

    std::unique_ptr<HeadlessGl> gl_;
    std::unique_ptr<Module> module_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<Texture> second_;  // the mixer's second input, when the scene draws it as background
};

// The mesh.fx that belongs to the plug-in file pluginFile: ../meshfx/mesh.fx
// from lib/frei0r-1/ once installed, ../mesh.fx from the build tree's
// frei0r-1/ folder. The first that exists; the installed one when neither does.
std::string modulePathBeside(const std::string& pluginFile);
// The same for the plug-in wherever it was copied or linked: beside its real
// file (links resolved) first, then in the prefix it was installed to
// (installPrefix), then beside the name it was loaded by.
std::string modulePathFor(const std::string& pluginFile, const std::string& installPrefix);
std::string meshReaderFor(const std::string& pluginFile, const std::string& installPrefix);
// The frame rate the frame clock assumes until it has seen two good times.
constexpr double kFrei0rDefaultRate = 25.0;
// The mesh reader fxhost-read-mesh for the plug-in file: ../../bin/ from
// lib/frei0r-1/ once installed, ../host/ from build/frei0r-1/.
std::string meshReaderBeside(const std::string& pluginFile);

}  // namespace fxhost
