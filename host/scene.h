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
#include "host/readers.h"
#include "host/runtime.h"

namespace fxhost {

class Module;

// The sixteen class names of the factory, in index order.
extern const char* const kEffectClassNames[kEffectClassCount];

struct Camera {
    bool parallel = false;
    float fov = 45.0f;       // vertical, degrees (perspective)
    float height = 3.0f;     // visible height (parallel)
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    Vec3 eye{0, 0, 4};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};
    float orbit = 0.0f;      // degrees per second around the up axis through target
};

struct Light {
    bool enabled = true;
    bool positional = false;
    Vec3 vector{-1, -1, -1};  // direction the light travels, or its position
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::array<float, 4> ambient{0, 0, 0, 1};
    std::array<float, 4> specular{1, 1, 1, 1};
};

// A parameter's value over time: keys of stored component values, linear in
// between (toggles step), held before the first and after the last key.
struct ParamTrack {
    struct Key {
        float time;
        std::array<float, 4> values;
    };
    std::string name;
    std::array<float*, 4> fields{};
    int componentCount = 0;
    bool step = false;
    std::vector<Key> keys;

    void apply(float time) const;
};

// One effect of the chain (or a child of one): a module effect, or a spline
// source (a small effect of the host's that makes a spline file current).
struct ChainNode {
    std::string label;  // "chain[2] (MeshColor)", for messages
    std::unique_ptr<EffectInstance> instance;
    std::unique_ptr<Effect> hostEffect;
    Effect* effect = nullptr;
    std::vector<ParamTrack> tracks;
    HostInputReader reader;
    std::vector<int> deliveredInputs;
    std::vector<std::unique_ptr<ChainNode>> children;
    HostEffectList childList;
    bool editionView = false;
    // CPU time of the last frame's prepare and process, in seconds, while the
    // renderer measures (a parent's process includes its children's).
    double prepareSeconds = 0.0;
    double processSeconds = 0.0;
};

struct Scene {
    std::string file;  // the scene's name in messages
    int width = 320;
    int height = 240;
    int frames = 48;
    float fps = 24.0f;
    unsigned seed = 1;
    std::array<float, 4> background{0.08f, 0.08f, 0.1f, 1.0f};
    Camera camera;
    std::vector<Light> lights;
    std::unique_ptr<Texture> texture;
    SplinePtr spline;
    std::vector<std::unique_ptr<ChainNode>> chain;
    // Optional effects that this build of the module does not provide.
    std::vector<std::string> skipped;

    bool lit() const;
};

// Limits on what a scene may ask for.
struct SceneLimits {
    static constexpr int kMaxSide = 8192;
    static constexpr int kMaxFrames = 100000;
    static constexpr float kMaxFps = 1000.0f;
    static constexpr int kMaxLights = 8;
    static constexpr int kMaxDepth = 8;  // nesting of child effects
    // Points and vectors (effect points, camera, lights) lie within
    // +-kMaxCoordinate on each axis: far beyond any scene's extent, and small
    // enough that lengths, crossings and products of them stay finite floats.
    static constexpr float kMaxCoordinate = 1e6f;
};

// Reads and builds a scene file; relative paths resolve against its folder.
std::unique_ptr<Scene> loadScene(const std::string& path, const Module& module);
// Builds a scene from JSON text; name is used in messages, baseDir for paths.
std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& name, const std::string& baseDir,
                                  const Module& module);

// The built-in demo scene (a generator, a modifier and two renderers).
extern const char* const kDemoScene;

}  // namespace fxhost
