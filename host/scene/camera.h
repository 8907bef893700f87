// The scene's camera: where it stands, what it looks at, how it frames the
// mesh when asked to, and the keyframed tracks that move it.
#pragma once

#include <string>
#include <vector>

#include "host/io/json_reading.h"
#include "host/scene/scene_fields.h"
#include "host/scene/scene_params.h"
#include "mesh/vector.h"

namespace fxhost {

// The view: a perspective or a parallel projection from eye toward target.
struct Camera {
    bool parallel = false;
    float fov = 45.0f;    // vertical, degrees (perspective)
    float height = 3.0f;  // visible height (parallel)
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    Vec3 eye{0, 0, 4};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};
    float orbit = 0.0f;  // degrees per second around the up axis through target
    // Framing: the renderer places eye and target so that the first mesh the
    // chain publishes fills the picture but for margin, looking along
    // direction. On by default when the scene gives no eye.
    bool fit = true;
    Vec3 direction{0.0f, -0.35f, -1.0f};  // from the front, slightly above
    float margin = 0.2f;                  // the fraction of the picture's smaller side left around the mesh
    // "animate": tracks named "eye", "target", "up" or "fov", in scene time;
    // their fields are unset: applyCameraTracks writes them.
    std::vector<ParamTrack> tracks;
};

// Reads the camera's "animate" (an object of eye, target, up, fov: a key
// set each) into camera.tracks, checking each key's value and that at each
// key's time the view is one (eye apart from target, up not along the view).
void readCameraTracks(Camera& camera, const Json& animate, const SceneFields& fields);

// Whether camera has a track of that name.
bool animates(const Camera& camera, const char* name);

// Writes the tracks' values at time into camera; a pose without a view
// direction (eye on target, up along the view) leaves camera as it was and
// returns false.
bool applyCameraTracks(Camera& camera, float time);

}  // namespace fxhost
