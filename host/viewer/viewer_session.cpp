/*
 * Implements the viewer session: a scene (from its file, or the built-in demo when the path is
 * empty) and the SceneRenderer built on it, a play clock counted in frames, camera and light
 * edits, and parameter edits written back into the loaded JSON text. load() replaces the scene and
 * the renderer together and resets the state tied to the old scene. entries_ holds raw pointers to
 * nodes and to parameter fields inside the scene, so it is rebuilt on every load. Live restarts
 * are recorded as (node, time) pairs and removed from the nodes' timing again by restart() and
 * fit(); hear() swaps the file's event restarts for live-sound ones on its first call after a load
 * or a restart.
 */
#include "host/viewer/viewer_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/io/readers.h"
#include "host/base/file_output.h"
#include "host/base/host_error.h"
#include "host/io/json_reading.h"
#include "host/scene/param_info.h"
#include "host/viewer/live_sound.h"
#include "host/scene/scene_finish.h"

namespace fxhost {

namespace {

// The modification time of path; zero when it cannot be read.
timespec modificationTime(const std::string& path) {
    struct stat info {};
    // A failed stat or an empty path gives a zeroed timespec; reloadIfChanged treats tv_sec 0 as
    // "cannot tell" and does not reload.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
    return info.st_mtim;
}

// Both parts must match exactly, so any difference counts as a change, even a time that went
// backward.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Builds one control per described parameter of the node's class, with the components that share a
// base name gathered into one group; the caller must pass a node that has an instance.
std::vector<ParamControl> controlsOf(const ChainNode& node) {
    const EffectInstance& instance = *node.instance;
    const ParameterRegistry& registry = instance.registry();
    std::vector<ParamControl> controls;
    const std::vector<ParamInfo> infos = describeParameters(registry, instance.classIndex());
    for (const ParamInfo& info : infos) {
        const std::vector<const Parameter*> group = registry.group(info.name);
        ParamControl control;
        control.name = info.name;
        control.shape = shapeOf(group);
        control.alpha = hasAlpha(group);
        // Only a plain value can be a choice; colours, points and signed values never get one.
        if (control.shape == ParamShape::Value) control.choice = choiceParam(instance.classIndex(), info.name);
        control.animated = std::any_of(node.tracks.begin(), node.tracks.end(),
                                       [&](const ParamTrack& t) { return t.name == info.name; });
        control.sound = std::any_of(node.tracks.begin(), node.tracks.end(),
                                    [&](const ParamTrack& t) { return t.name == info.name && t.audio; });
        // Each member lands in the slot of its component, so a colour's r, g, b and a fill slots 0
        // to 3 and any missing component stays null.
        for (const Parameter* member : group) control.fields[kindInfo(member->kind).component] = member->field;
        control.tooltip = info.meaning;
        if (!info.overrides.empty()) control.tooltip += "\nThe effect sets it: " + info.overrides + ".";
        controls.push_back(std::move(control));
    }
    return controls;
}

// Sets the params of one scene entry from its node: those the file set and
// those that differ from their defaults (a choice by its name); animated ones
// keep their keys.
void saveParameters(const ChainNode& node, Json& entry) {
    if (!node.instance) return;
    const ParameterRegistry& registry = node.instance->registry();
    // Keeps what the file already had under "params"; a "params" that is not an object is
    // replaced.
    Json params = entry.contains("params") && entry["params"].is_object() ? entry["params"] : Json::object();
    for (const ParamInfo& info : describeParameters(registry, node.instance->classIndex())) {
        // Animated parameters are skipped, so their keys in the file stay exactly as written.
        if (std::any_of(node.tracks.begin(), node.tracks.end(),
                        [&](const ParamTrack& t) { return t.name == info.name; }))
            continue;
        const Json value = currentValue(registry, info.name, node.instance->classIndex());
        // A parameter the file named is always written, even when it is back at its default;
        // others are written only when they differ from it.
        if (params.contains(info.name) || value != info.defaultValue) params[info.name] = value;
    }
    // An entry that had no params and changed nothing gets no empty "params" object.
    if (!params.empty()) entry["params"] = params;
}

// Walks a chain's entries beside the nodes built from them: every entry has a
// node but a disabled one, which it skips.
void saveChain(const std::vector<std::unique_ptr<ChainNode>>& nodes, Json& entries) {
    if (!entries.is_array()) return;
    size_t next = 0;
    for (Json& entry : entries) {
        // Extra entries beyond the built nodes are left as they are.
        if (next == nodes.size()) break;
        // Disabled and non-object entries are skipped without taking a node. With entries [A, B
        // disabled, C] and nodes [a, c], A pairs with a and C with c.
        if (!entry.is_object() || (entry.contains("enabled") && entry["enabled"] == false)) continue;
        const ChainNode& node = *nodes[next++];
        saveParameters(node, entry);
        if (entry.contains("children")) saveChain(node.children, entry["children"]);
    }
}

}  // namespace

ViewerSession::ViewerSession(const Module& module, std::string path) : module_(module), path_(std::move(path)) {
    load();
}

ViewerSession::~ViewerSession() {
    // The effects free their GL objects while the context lives.
    renderer_.reset();
    scene_.reset();
}

void ViewerSession::load() {
    // The time is taken before the read, so an edit made during the read leaves loadedTime_ older
    // than the file and is picked up by the next check.
    const timespec time = modificationTime(path_);
    std::string text = path_.empty() ? std::string(kDemoScene) : readFile(path_, SceneLimits::kMaxFileBytes);
    // A file is parsed by loadScene from its path; the text read above is kept only so that save()
    // can rebuild from it.
    std::unique_ptr<Scene> scene =
        path_.empty() ? parseScene(text, "demo scene", ".", module_) : loadScene(path_, module_);
    // The command line's negative survives every reload.
    if (negative_) scene->negative = true;
    useHostSamples(*scene);
    // Everything is built before any member is replaced, so a throw anywhere above leaves the old
    // scene and renderer running.
    auto renderer = std::make_unique<SceneRenderer>(*scene);
    renderer->measure = true;
    renderer->start();
    renderer_ = std::move(renderer);
    scene_ = std::move(scene);
    liveRestarts_.clear();  // they were the old scene's
    text_ = std::move(text);
    loadedTime_ = time;
    savedLights_.clear();
    // The current frame is kept across a reload unless the new scene is shorter.
    if (frame_ >= scene_->frames) frame_ = 0;
    soundRestarts_ = false;
    // The old entries point into the destroyed scene.
    collectEntries();
}

void ViewerSession::collectEntries() {
    entries_.clear();
    // The lambda recurses through its self argument, giving a depth-first, parent-before-children
    // order that restartEntry relies on.
    auto add = [this](auto& self, ChainNode& node, int depth) -> void {
        entries_.push_back({&node, depth, node.instance ? controlsOf(node) : std::vector<ParamControl>{}});
        for (auto& child : node.children) self(self, *child, depth + 1);
    };
    for (auto& node : scene_->chain) add(add, *node, 0);
}

void ViewerSession::read(const ParamControl& control, float out[4]) {
    // A missing component reads 0, but a missing alpha reads 1, so a colour without alpha shows as
    // opaque.
    for (size_t i = 0; i < 4; ++i) out[i] = control.fields[i] ? *control.fields[i] : (i == 3 ? 1.0f : 0.0f);
    out[0] = shownValue(control.shape, out[0]);
}

void ViewerSession::write(const ParamControl& control, const float in[4]) {
    for (size_t i = 0; i < 4; ++i) {
        // Missing components and non-finite inputs leave the stored value untouched.
        if (!control.fields[i] || !std::isfinite(in[i])) continue;
        float v = in[i];
        // A signed value is clamped to -1..1, a point is left as given, and anything else is
        // clamped to 0..1; for example, 1.5 given to a colour becomes 1.
        switch (control.shape) {
            case ParamShape::Signed: v = std::clamp(v, -1.0f, 1.0f); break;
            case ParamShape::Point: break;  // a point is unbounded
            default: v = std::clamp(v, 0.0f, 1.0f); break;
        }
        *control.fields[i] = storedValue(control.shape, v);
    }
}

bool ViewerSession::set(size_t entry, const std::string& name, std::array<float, 4> values) {
    if (entry >= entries_.size()) return false;
    // The first control with that name wins, and the value goes through write(), so the same
    // clamping applies.
    for (const ParamControl& control : entries_[entry].controls)
        if (control.name == name) {
            write(control, values.data());
            return true;
        }
    return false;
}

void ViewerSession::advance(double seconds) {
    // Paused, zero, negative and NaN durations are all ignored; !(x > 0) also rejects NaN.
    if (paused || !(seconds > 0.0)) return;
    // clock_ carries fractional frames. At 30 fps, 0.05 s adds 1.5: one whole frame is taken and
    // 0.5 is kept.
    clock_ += seconds * double(scene_->fps);
    const double whole = std::floor(clock_);
    clock_ -= whole;
    // A long stall (a breakpoint, a suspended laptop) restarts the loop.
    if (whole >= double(scene_->frames - frame_)) {
        restart();
        return;
    }
    frame_ += int(whole);
}

void ViewerSession::step() {
    if (frame_ + 1 >= scene_->frames)
        restart();
    else
        ++frame_;
}

void ViewerSession::restart() {
    // Live restarts are removed from the timing before the renderer starts again, so they do not
    // repeat; hear() will drop the file's events again.
    forgetLiveRestarts();
    frame_ = 0;
    clock_ = 0.0;
    soundRestarts_ = false;
    renderer_->start();
}

void ViewerSession::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    // The small bias keeps a time that should land exactly on a frame from flooring to the frame
    // before it.
    const double frame = std::floor(seconds * double(scene_->fps) + 1e-6);
    // Times before 0 or past the end clamp to the first or last frame; the fractional clock is
    // dropped.
    frame_ = int(std::clamp(frame, 0.0, double(scene_->frames - 1)));
    clock_ = 0.0;
}

bool ViewerSession::restartEntry(size_t entry) {
    if (entry >= entries_.size()) return false;
    // A child restarts with the top-level entry above it, listed before it.
    size_t top = entry;
    while (entries_[top].depth > 0) --top;
    const std::vector<ChainEntry>& all = scene_->entries;
    ChainNode* node = entries_[top].node;
    const float now = renderer_->timeOf(frame_);
    // Once a frame is enough: a flood of restarts adds no more.
    if (liveRestarts_.count({node, now})) return true;
    // The scene's entry list is indexed differently from the panel's, so the match is made by
    // node; the restart is recorded only when the renderer accepts it.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].node == node && renderer_->restartEntry(i, now)) {
            liveRestarts_.emplace(node, now);
            return true;
        }
    return false;
}

void ViewerSession::forgetLiveRestarts() {
    // One matching time is removed per recorded restart, compared exactly, because the recorded
    // value is the same float that was passed to the renderer.
    for (const auto& [node, time] : liveRestarts_) {
        std::vector<float>& restarts = node->timing.restarts;
        const auto at = std::find(restarts.begin(), restarts.end(), time);
        if (at != restarts.end()) restarts.erase(at);
    }
    liveRestarts_.clear();
}

void ViewerSession::renderFrame() {
    // The live analysis is updated before the frame renders, so this frame sees the newest events.
    if (live_) {
        live_->update(scene_->audio.get());
        hear(live_->live());
    }
    renderer_->renderFrame(frame_);
}

void ViewerSession::listen(std::unique_ptr<LiveSound> live) { live_ = std::move(live); }

void ViewerSession::hear(const LiveAnalysis& live) {
    const float t = renderer_->timeOf(frame_);
    live.drive(scene_->audio.get(), t);
    const AudioAnalysis& heard = live.analysis();
    // On the first call after a load or a restart, the top-level nodes that restart on events keep
    // only their timed start. The counts are set to what has already been heard, so older events
    // do not fire now.
    if (!soundRestarts_) {
        // The file's events (and the last loop's live ones) no longer count;
        // a "start" stays the first restart.
        for (const auto& node : scene_->chain) {
            EntryTiming& timing = node->timing;
            if (timing.restartOn == RestartOn::Nothing) continue;
            timing.restarts.clear();
            if (timing.timed) timing.restarts.push_back(timing.start);
        }
        soundRestarts_ = true;
        beatsHeard_ = heard.beats.size();
        onsetsHeard_ = heard.onsets.size();
    }
    // Several new beats since the last frame still give one restart per entry.
    const bool beat = heard.beats.size() > beatsHeard_, onset = heard.onsets.size() > onsetsHeard_;
    beatsHeard_ = heard.beats.size();
    onsetsHeard_ = heard.onsets.size();
    for (size_t i = 0; i < scene_->entries.size(); ++i) {
        const ChainNode* node = scene_->entries[i].node;
        // Entries whose timing has not begun at t are skipped.
        if (!node || node->timing.before(t)) continue;
        const RestartOn on = node->timing.restartOn;
        if ((on == RestartOn::Beat && beat) || (on == RestartOn::Onset && onset)) renderer_->restartEntry(i, t);
    }
}

void ViewerSession::takeCamera() {
    std::vector<ParamTrack>& tracks = scene_->camera.tracks;
    // Only the eye and target keys are dropped; other camera tracks keep animating.
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [](const ParamTrack& t) { return t.name == "eye" || t.name == "target"; }),
                 tracks.end());
}

void ViewerSession::orbit(float yawDegrees, float pitchDegrees) {
    takeCamera();
    Camera& c = scene_->camera;
    const float radians = float(M_PI / 180.0);
    c.eye = rotateAround(c.eye, c.target, c.up, -yawDegrees * radians);
    // Pitch stops short of the poles, where the view direction meets the up axis.
    Vec3 view = c.target - c.eye;
    const float distance = length(view);
    const Vec3 up = normalized(c.up);
    // The elevation is the angle of the eye above the plane across the up axis; the clamp keeps
    // asin inside its domain despite rounding.
    const float elevation = std::asin(std::clamp(-dot(view, up) / distance, -1.0f, 1.0f));
    const float limit = 85.0f * radians;
    // For example, an elevation of 80° with a pitch of +10° clamps to 85°, so the eye turns by
    // only 5°.
    const float target = std::clamp(elevation + pitchDegrees * radians, -limit, limit);
    const Vec3 side = cross(view, up);
    // When the view lies along the up axis, the side axis vanishes and the pitch is skipped.
    if (lengthSquared(side) > 0.0f) c.eye = rotateAround(c.eye, c.target, side, elevation - target);
}

void ViewerSession::pan(float right, float up) {
    takeCamera();
    Camera& c = scene_->camera;
    const Vec3 view = c.target - c.eye;
    const Vec3 side = normalized(cross(view, c.up));
    const Vec3 screenUp = normalized(cross(side, view));
    // This is the view's height at the target. At distance 10 with fov 90°, the height is 20, so a
    // pan of 0.1 moves the view 2 units.
    const float height = c.parallel ? c.height : 2.0f * length(view) * std::tan(c.fov * float(M_PI / 360.0));
    // Eye and target move together, so the view direction stays the same.
    const Vec3 shift = (side * right + screenUp * up) * height;
    c.eye += shift;
    c.target += shift;
}

void ViewerSession::zoom(float factor) {
    // Zero, negative, NaN and infinite factors are ignored.
    if (!(factor > 0.0f) || !std::isfinite(factor)) return;
    takeCamera();
    Camera& c = scene_->camera;
    if (c.parallel) {
        c.height = std::clamp(c.height * factor, 1e-4f, 1e6f);
        return;
    }
    const Vec3 view = c.eye - c.target;
    const float distance = length(view);
    // The distance stays between twice the near plane and half the far plane. With near 0.1, a
    // distance of 10 and a factor of 0.001, the eye stops at 0.2.
    const float wanted = std::clamp(distance * factor, c.nearPlane * 2.0f, c.farPlane * 0.5f);
    c.eye = c.target + view * (wanted / distance);
}

bool ViewerSession::fit() {
    takeCamera();
    Camera& c = scene_->camera;
    // The current view direction is stored before fitting, so fitCamera frames along it.
    c.direction = c.target - c.eye;
    forgetLiveRestarts();
    const bool found = renderer_->fitCamera();
    frame_ = 0;
    clock_ = 0.0;
    return found;
}

MeshReadReport ViewerSession::replaceMesh(const std::string& path) {
    for (const Entry& entry : entries_) {
        ChainNode& node = *entry.node;
        if (!node.instance || node.instance->className() != "MeshLoader") continue;
        // A preset mesh input is used; otherwise the first input declared as a mesh file.
        int index = node.meshInput;
        const std::vector<InputDecl>& declared = node.instance->registry().inputs();
        for (size_t i = 0; index < 0 && i < declared.size(); ++i)
            if (declared[i].type == kInputMeshFile) index = int(i);
        // The search ends at the first MeshLoader; if it has no mesh-file input, the call throws
        // even when a later MeshLoader could take the mesh.
        if (index < 0) break;
        MeshReadReport report;
        std::shared_ptr<Mesh> mesh = readEntryMesh(path, node, &report);
        node.reader.setMesh(index, std::move(mesh));
        // The input is added to deliveredInputs only once.
        if (std::find(node.deliveredInputs.begin(), node.deliveredInputs.end(), index) == node.deliveredInputs.end())
            node.deliveredInputs.push_back(index);
        node.meshInput = index;
        fit();
        return report;
    }
    throw HostError(path + ": the scene has no MeshLoader to take the mesh");
}

void ViewerSession::setNegative(bool on) {
    negative_ = on;
    scene_->negative = on;
}

void ViewerSession::setLighting(bool on) {
    std::vector<Light>& lights = scene_->lights;
    if (!on) {
        // Each light's on/off state is saved in order, then every light is turned off.
        savedLights_.clear();
        for (Light& l : lights) {
            savedLights_.push_back(l.enabled);
            l.enabled = false;
        }
        return;
    }
    // The saved states are restored only if the light count is unchanged and at least one light
    // was on. Otherwise an empty list gets one default light and a non-empty one has every light
    // turned on.
    if (savedLights_.size() == lights.size() &&
        std::find(savedLights_.begin(), savedLights_.end(), true) != savedLights_.end()) {
        for (size_t i = 0; i < lights.size(); ++i) lights[i].enabled = savedLights_[i];
    } else if (lights.empty()) {
        lights.emplace_back();  // an unlit scene gets a default white light
    } else {
        for (Light& l : lights) l.enabled = true;
    }
    savedLights_.clear();
}

bool ViewerSession::reloadIfChanged() {
    if (path_.empty()) return false;
    const timespec time = modificationTime(path_);
    // An unreadable time or an unchanged time means no reload.
    if (time.tv_sec == 0 || sameTime(time, loadedTime_)) return false;
    try {
        load();
        reloadError_.clear();
        return true;
    } catch (const HostError& e) {
        loadedTime_ = time;  // the next edit tries again
        reloadError_ = e.what();
        return false;
    }
}

void ViewerSession::save(const std::string& path) {
    if (path.empty()) throw HostError("save: give a file name");
    // The document is rebuilt from the text of the last load or save, not from the file on disk
    // now.
    Json doc = parseJson(text_, path_.empty() ? "demo scene" : path_);
    // Only the chain's params change; all other keys are written as they were loaded.
    if (doc.contains("chain")) saveChain(scene_->chain, doc["chain"]);
    const std::string text = doc.dump(2) + "\n";
    writeFileAtomically(path, text.data(), text.size(), ".saving");
    if (path == path_) {
        // Our own write is no change to reload for.
        text_ = text;
        loadedTime_ = modificationTime(path_);
    }
}

}  // namespace fxhost
