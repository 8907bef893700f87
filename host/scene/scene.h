// A scene: image size, timing, background, camera, lights, the channels'
// initial texture and spline, and the chain of effects with their parameter
// values, keyframed animation and inputs. Loaded from JSON (docs/scene-format.md);
// every problem is one HostError line naming the file and the place.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/effect.h"
#include "host/io/mesh_uv.h"
#include "host/io/read_cache.h"
#include "host/io/readers.h"
#include "host/base/host_objects.h"
#include "host/scene/camera.h"
#include "host/scene/entry_timing.h"
#include "host/scene/scene_audio.h"
#include "host/scene/scene_limits.h"
#include "host/scene/scene_params.h"
#include "mesh/matrix.h"

namespace fxhost {

class Module;

// A fixed-function light: directional (vector is the direction it travels)
// or positional (vector is its position).
struct Light {
    bool enabled = true;
    bool positional = false;
    Vec3 vector{-1, -1, -1};
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::array<float, 4> ambient{0, 0, 0, 1};
    std::array<float, 4> specular{1, 1, 1, 1};
};

// An entry's "transform": where the meshes of that entry and of the entries
// after it stand in the scene. Fields are floats so that tracks can drive them.
struct EntryTransform {
    std::array<float, 3> translate{0, 0, 0};
    std::array<float, 3> rotate{0, 0, 0};  // degrees about x, then y, then z
    std::array<float, 3> scale{1, 1, 1};

    // translate · rotate(z) · rotate(y) · rotate(x) · scale
    Matrix4 matrix() const;
};

// One effect of the chain (or a child of one): a module effect, or a spline
// source (a small effect of the host's that makes a spline file current).
struct ChainNode {
    std::string label;  // "chain[2] (MeshColor)", for messages
    std::unique_ptr<EffectInstance> instance;
    std::unique_ptr<Effect> hostEffect;
    Effect* effect = nullptr;
    std::vector<ParamTrack> tracks;      // its parameters' and its transform's ("transform.rotate", ...)
    std::vector<ParamSetting> settings;  // what "params" set, less what "animate" drives
    // "texture": the texture channel from this entry on (top-level entries);
    // shared with every other use of the same file (read_cache.h).
    std::shared_ptr<Texture> texture;
    // "transform": the model matrix from this entry on (top-level entries).
    std::unique_ptr<EntryTransform> transform;
    // "start", "end", keyed "enabled" (top-level entries): when it runs.
    EntryTiming timing;
    HostInputReader reader;
    std::vector<int> deliveredInputs;
    int meshInput = -1;  // the input a mesh file goes to, -1 when none was given
    UvMapping uv;        // texture coordinates the host makes for that mesh
    bool weld = true;    // "weld": false keeps the file's vertices split
    std::vector<std::unique_ptr<ChainNode>> children;
    HostEffectList childList;
    bool editionView = false;
    // CPU time of the last frame's prepare and process, in seconds, while the
    // renderer measures (a parent's process includes its children's).
    double prepareSeconds = 0.0;
    double processSeconds = 0.0;
};

// One entry of "chain" as the scene file writes it.
struct ChainEntry {
    std::string effect;         // its class name; empty for a spline source
    ChainNode* node = nullptr;  // its node in Scene::chain; null for a disabled entry
};

// A parameter of the chain that a host hands to its user (the frei0r
// plug-ins' parameters 2 to 9, as doubles 0..1): a plain value, a signed value
// or a toggle, whose stored 0..1 value is the host's value (a toggle is on at
// 0.5 or more).
struct ExposedParam {
    std::string name;         // the parameter's base name, made unique within the scene
    std::string explanation;  // its effect, chain entry and how 0..1 reads
    float* field = nullptr;
    bool toggle = false;
    float defaultValue = 0.0f;  // the stored value the scene gives it

    // Writes a host value in 0..1 (clamped; NaN leaves the field as it is).
    void set(double value) const;
};

// "motion blur": each frame the average of samples sub-frames, spread evenly
// from the frame's time over shutter × one frame's time (1: no blur).
struct MotionBlur {
    int samples = 1;
    float shutter = 0.5f;
};

// The samples per pixel that fxhost render, gallery, sweep and the viewer
// draw with when a scene gives none; other hosts (the frei0r plug-ins) draw
// one unless the scene asks.
constexpr int kHostSamples = 4;

// Everything a render needs; the chain's effects free their GL objects when
// the scene goes, so it must go while the GL context lives.
struct Scene {
    std::string file;  // the scene's name in messages
    int width = 320;
    int height = 240;
    int frames = 48;
    float fps = 24.0f;
    unsigned seed = 1;
    float preroll = 0.0f;  // seconds run before frame 0, unwritten
    std::array<float, 4> background{0.08f, 0.08f, 0.1f, 1.0f};
    Camera camera;
    std::vector<Light> lights;
    std::shared_ptr<Texture> texture;
    SplinePtr spline;
    std::vector<std::unique_ptr<ChainNode>> chain;  // the enabled entries
    std::vector<ChainEntry> entries;                // every entry, in the file's order
    bool negative = false;                          // "post": ["negative"]: colour channels inverted, alpha kept
    // "texture": "input" and "background": "input": a host that is handed
    // frames (the frei0r plug-ins) puts them into texture and backgroundImage
    // before each frame; fxhost shows a built-in stand-in picture there.
    bool textureFromInput = false;
    bool backgroundFromInput = false;
    std::shared_ptr<Texture> backgroundImage;  // drawn over the whole picture before the chain
    // "background": "image.png": the image scaled to cover the picture, over
    // the background colour, opaque (not the input's pixel for pixel).
    bool backgroundCover = false;
    std::vector<ExposedParam> exposed;  // "expose", at most SceneLimits::kMaxExposed
    // "samples": per pixel, for anti-aliased edges; 0 when the scene gives
    // none (one, or the host's default: useHostSamples).
    int samples = 0;
    MotionBlur motionBlur;
    // "audio": the sound the scene follows, analysed; null when it has none.
    std::shared_ptr<SceneAudio> audio;
    // Advice for the user that is no error (a mesh without texture coordinates
    // before effects that need them), one line each.
    std::vector<std::string> notices;

    bool lit() const;
};

// The mesh file of an entry with a mesh input, read as the entry asks (welded
// unless it says "weld": false, texture coordinates made by its "uv"); the
// scene and the viewer's dropped files both read through it.
std::shared_ptr<Mesh> readEntryMesh(const std::string& path, const ChainNode& node, MeshReadReport* report = nullptr);
// The notice for what reading a mesh left out; "" when it left out nothing.
std::string meshReadNotice(const std::string& path, const MeshReadReport& report);

// The effects that draw or change nothing on a mesh without texture coordinates.
bool needsUvs(const std::string& className);

// One line for each value a scene's "params" set that an effect has since
// replaced (call after the first frame): "<file>: <entry>: "<name>" set to
// <value> is now <value>: <why>".
std::vector<std::string> overrideNotices(const Scene& scene);

// A scene file read and parsed, not yet built: its document, its name in
// messages and the folder its relative paths resolve against.
struct SceneDocument {
    Json doc;
    std::string name;
    std::string baseDir;
};
// Throws HostError when the file cannot be read or is not JSON.
SceneDocument readSceneDocument(const std::string& path);
// The images and meshes a scene names come from cache, which the scenes of a
// run share (a gallery's, a sweep's tiles); without one, the scene's entries
// share a cache of their own.
std::unique_ptr<Scene> buildScene(const SceneDocument& document, const Module& module, ReadCache* cache = nullptr);

// Reads and builds a scene file; relative paths resolve against its folder.
std::unique_ptr<Scene> loadScene(const std::string& path, const Module& module, ReadCache* cache = nullptr);
// Builds a scene from JSON text; name is used in messages, baseDir for paths.
std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& name, const std::string& baseDir,
                                  const Module& module, ReadCache* cache = nullptr);

// Reads into cache every image, mesh and sound file the document names, without
// building anything (no module, no GL): a host that must not hold a lock
// while files are read calls this first, and buildScene then finds them
// there. A file that fails is left for buildScene to name.
void readSceneFiles(const SceneDocument& document, ReadCache& cache);

// The picture that stands in for a host's input frame where a scene asks for
// one and none is given (fxhost): colour bars over a grey ramp, bottom row
// first as GL textures expect, with a white block in the top-left corner so
// that its orientation shows.
std::unique_ptr<Texture> makeStandInPicture();

// The built-in demo scene (a generator, a modifier and two renderers).
extern const char* const kDemoScene;

}  // namespace fxhost
