// A scene's finish: "samples" (per pixel) and "motion blur", read from the
// scene document; each problem is one HostError line naming the field.
#pragma once

#include "host/io/json_reading.h"
#include "host/scene/scene.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

void readFinish(const Json& doc, const SceneFields& fields, Scene& scene);

}  // namespace fxhost
