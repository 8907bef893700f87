// A scene's finish: "samples" (per pixel) and "motion blur" read from the
// scene document, the host's default sample count, and the notes for
// textured entries that have no texture.
#pragma once

#include <string>
#include <vector>

#include "host/io/json_reading.h"
#include "host/scene/scene.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

// Each problem is one HostError line naming the field.
void readFinish(const Json& doc, const SceneFields& fields, Scene& scene);

// The samples per pixel of fxhost's own commands: given (a --samples option,
// 0 when none) over the scene's own over kHostSamples.
void useHostSamples(Scene& scene, int given = 0);

// One line for each entry that uses the texture channel while it holds no
// texture (a textured renderer draws plain colour, hatching nothing):
// "<file>: <entry>: <what happens>; <the fix>".
std::vector<std::string> missingTextureNotices(const Scene& scene);

}  // namespace fxhost
