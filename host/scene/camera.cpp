#include "host/scene/camera.h"

#include <algorithm>

namespace fxhost {

namespace {

const char* const kAnimated[] = {"eye", "target", "up", "fov"};

// What the tracks move.
struct Pose {
    Vec3 eye, target, up;
    float fov;
};

Pose poseAt(const Camera& camera, float time) {
    Pose pose{camera.eye, camera.target, camera.up, camera.fov};
    for (const ParamTrack& track : camera.tracks) {
        const std::array<float, 4> v = track.sample(time);
        if (track.name == "fov")
            pose.fov = v[0];
        else
            (track.name == "eye" ? pose.eye : track.name == "target" ? pose.target : pose.up) = {v[0], v[1], v[2]};
    }
    return pose;
}

// Why a pose gives no view, or null when it gives one: eye apart from
// target, up across the view (and across a fitted camera's direction).
const char* poseProblem(const Camera& c, const Pose& p) {
    if (lengthSquared(p.up) == 0.0f) return "up is zero";
    // A fitted camera looks along its direction, wherever the scene put eye and target.
    if (c.fit) return lengthSquared(cross(c.direction, p.up)) == 0.0f ? "up lies along the view direction" : nullptr;
    const Vec3 view = p.target - p.eye;
    if (lengthSquared(view) == 0.0f) return "eye and target meet";
    if (lengthSquared(cross(view, p.up)) == 0.0f) return "up lies along the viewing direction";
    return nullptr;
}

}  // namespace

bool animates(const Camera& camera, const char* name) {
    return std::any_of(camera.tracks.begin(), camera.tracks.end(), [&](const ParamTrack& t) { return t.name == name; });
}

void readCameraTracks(Camera& camera, const Json& animate, const SceneFields& f) {
    if (!animate.is_object())
        f.fail("camera.animate", "must be an object of eye, target, up, fov: [[time, value], ...]");
    for (const auto& item : animate.items()) {
        const std::string where = "camera.animate.\"" + item.key() + "\"";
        const auto* known = std::find(std::begin(kAnimated), std::end(kAnimated), item.key());
        if (known == std::end(kAnimated)) f.fail(where, "unknown camera value (valid: eye, target, up, fov)");
        const bool fov = item.key() == "fov";
        if (fov && camera.parallel) f.fail(where, "a parallel camera has no fov (its \"height\" sets what it shows)");
        ParamTrack track;
        track.name = item.key();
        track.componentCount = fov ? 1 : 3;
        readTrackKeys(
            track, item.value(), where, false,
            [&](const Json& value, const std::string& at, std::array<float, 4>& out) {
                if (fov) {
                    out[0] = f.numberIn(value, at, 1, 179);
                    return;
                }
                const Vec3 v = f.vec3(value, at);
                out = {v.x, v.y, v.z, 0.0f};
            },
            f);
        camera.tracks.push_back(std::move(track));
    }
    // Each key's time must give a view; between keys a pose without one holds
    // the last pose that had one.
    for (const ParamTrack& track : camera.tracks)
        for (const ParamTrack::Key& key : track.keys) {
            if (const char* problem = poseProblem(camera, poseAt(camera, key.time)))
                f.fail("camera.animate.\"" + track.name + "\"",
                       std::string("at ") + Json(key.time).dump() + " s " + problem + ": the camera has no view there");
        }
}

bool applyCameraTracks(Camera& camera, float time) {
    if (camera.tracks.empty()) return true;
    const Pose pose = poseAt(camera, time);
    if (poseProblem(camera, pose)) return false;
    camera.eye = pose.eye;
    camera.target = pose.target;
    camera.up = pose.up;
    camera.fov = pose.fov;
    return true;
}

}  // namespace fxhost
