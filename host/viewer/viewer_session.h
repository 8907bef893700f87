// The live viewer's state apart from its window: the scene and its renderer,
// the play clock, the camera controls, the parameter edits the control panel
// makes, reloading the scene when its file changes and saving the parameters
// back. Needs a current GL context; knows nothing of GLFW or Dear ImGui, so
// that whatever drives it (the panel, a test) edits through the same calls.
#pragma once

#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/scene/param_info.h"
#include "host/base/param_meanings.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"

namespace fxhost {

class Module;
class LiveSound;
class LiveAnalysis;

// One of an effect's parameters as one control: a colour's or a point's
// components together. Values go in the panel's units: a signed value in
// -1..1, a toggle 0 or 1, a colour as r, g, b, a and a point as x, y, z.
struct ParamControl {
    std::string name;  // base name, the scene's key
    ParamShape shape;
    bool alpha = false;
    std::array<float*, 4> fields{};     // by component, null where there is none
    std::string tooltip;                // what it means, and when the effect overrides it
    std::optional<ChoiceParam> choice;  // a choice's named entries; none for any other value
    bool animated = false;              // the scene's keys write it every frame
    bool sound = false;                 // ... following the sound (of the file, or live)
};

class ViewerSession {
public:
    // Loads the scene file (the built-in demo when path is empty) and starts
    // it; throws HostError as render does.
    ViewerSession(const Module& module, std::string path);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    // The chain depth first, parents before their children, for the panel.
    struct Entry {
        ChainNode* node;
        int depth;
        std::vector<ParamControl> controls;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    Scene& scene() { return *scene_; }
    SceneRenderer& renderer() { return *renderer_; }
    const std::string& path() const { return path_; }

    // Parameter values in the panel's units.
    static void read(const ParamControl& control, float out[4]);
    static void write(const ParamControl& control, const float in[4]);
    // Sets a parameter by entry index and base name; false when there is none.
    bool set(size_t entry, const std::string& name, std::array<float, 4> values);

    // The play clock: advance() moves it by wall-clock seconds unless paused;
    // the frame shown is the one whose time has come, looping to a restart
    // after the scene's last frame.
    void advance(double seconds);
    void step();
    void restart();
    // Moves the clock to the frame that shows scene time seconds (0 up to
    // the scene's length), as a jump in time: the effects run on from there.
    void seek(double seconds);
    // Restarts now the chain entry that holds panel entry `entry` (a child
    // restarts with its top-level entry), as its "start" would; false when
    // there is no such entry. A restart of the whole loop (restart()) forgets
    // these: a live restart happens once, not again on every pass.
    bool restartEntry(size_t entry);
    bool paused = false;
    int frame() const { return frame_; }
    // Renders the current frame with the scene's frame loop, measuring each
    // effect's CPU time.
    void renderFrame();

    // Live sound (--audio-in): from now on its analysis drives the scene's
    // sound followers in place of the file's, across reloads (live_sound.h).
    void listen(std::unique_ptr<LiveSound> live);
    LiveSound* live() const { return live_.get(); }
    // What each frame does with the live sound heard so far: the followers
    // take its latest values, and the entries that restart on beats or
    // onsets restart at the frame's time for the events heard since the last
    // frame, in place of the file's (which the first call drops, as a reload
    // or a restart of the loop drops the live ones).
    void hear(const LiveAnalysis& live);

    // Camera: orbit by degrees around the target, pan by fractions of the
    // view's height, zoom by a factor (below 1 moves closer). Each takes the
    // camera over from the scene's keys for eye and target.
    void orbit(float yawDegrees, float pitchDegrees);
    void pan(float right, float up);
    void zoom(float factor);
    bool lighting() const { return scene_->lit(); }
    void setLighting(bool on);
    bool parallel() const { return scene_->camera.parallel; }
    void setParallel(bool on) { scene_->camera.parallel = on; }
    // Frames the first mesh along the current view direction and restarts
    // the chain; false when the chain publishes no mesh.
    bool fit();
    // Reads a mesh file into the first MeshLoader of the chain (as that entry
    // reads its own: its "weld" and "uv"), restarts and fits; throws HostError
    // when the file cannot be read or the chain has no MeshLoader.
    MeshReadReport replaceMesh(const std::string& path);
    // Pen and ink: the picture's colour channels inverted; kept across reloads.
    bool negative() const { return scene_->negative; }
    void setNegative(bool on);

    // Reloads when the file's modification time changed since the last load
    // or save. On success the chain restarts at the current frame; on failure
    // the old scene runs on and reloadError() tells why.
    bool reloadIfChanged();
    const std::string& reloadError() const { return reloadError_; }

    // Writes the scene file (or the demo) to path with every parameter that the
    // file set, or that now differs from its default, at its current value;
    // animated parameters keep their keys. Throws HostError.
    void save(const std::string& path);

private:
    void load();
    // The user moves the camera: keys for eye and target no longer move it.
    void takeCamera();
    void collectEntries();
    void forgetLiveRestarts();

    const Module& module_;
    std::string path_;
    std::string text_;  // the scene as last loaded
    timespec loadedTime_{};
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::vector<Entry> entries_;
    std::vector<bool> savedLights_;  // which lights were on before lighting was turned off
    bool negative_ = false;          // asked for on the command line
    double clock_ = 0.0;
    int frame_ = 0;
    std::string reloadError_;
    std::set<std::pair<ChainNode*, float>> liveRestarts_;  // restartEntry's, until the loop starts over
    std::unique_ptr<LiveSound> live_;
    // The live events already heard; soundRestarts_: the restarts of the
    // entries that restart on events hold the live sound's alone.
    size_t beatsHeard_ = 0, onsetsHeard_ = 0;
    bool soundRestarts_ = false;
};

}  // namespace fxhost
