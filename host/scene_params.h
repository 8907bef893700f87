// A chain entry's parameter values: "params" sets an effect's fields once,
// "animate" gives it keyframed tracks that the renderer applies each frame.
#pragma once

#include "host/scene.h"
#include "host/scene_fields.h"

namespace fxhost {

// Sets node's fields from params (an object of base name: value) and adds a
// track for each entry of animate (an object of base name: [[time, value], ...],
// or null). node must hold a module effect.
void readParameters(ChainNode& node, const Json& params, const Json* animate, const SceneFields& fields);

}  // namespace fxhost
