#include "host/scene/scene.h"

namespace fxhost {

// A lit sphere rippled by a travelling wave, drawn as a coloured surface with
// its wireframe on top, while the camera circles it.
const char* const kDemoScene = R"json({
  "size": [480, 360],
  "frames": 48,
  "fps": 24,
  "seed": 1,
  "background": [0.06, 0.07, 0.09],
  "camera": {"projection": "perspective", "fov": 40, "eye": [0, 2.5, 9], "target": [0, 0, 0], "orbit": 30},
  "lights": [
    {"type": "directional", "direction": [-0.6, -0.8, -0.5], "color": [1, 0.95, 0.9], "ambient": [0.15, 0.15, 0.18]},
    {"type": "positional", "position": [4, -2, 4], "color": [0.25, 0.35, 0.6], "specular": [0, 0, 0]}
  ],
  "chain": [
    {"effect": "_MeshSphere",
     "params": {"lat. precision": 0.35, "axis x": [3, 0, 0], "axis y": [0, 3, 0], "axis z": [0, 0, 3]}},
    {"effect": "_MeshWave", "params": {"amplitude": 0.08, "injector": 0.5}},
    {"effect": "MeshColor",
     "params": {"color": [0.95, 0.55, 0.2, 1], "specular": [0.6, 0.6, 0.6], "shininess": 0.3}},
    {"effect": "MeshWireframe", "params": {"color": [1, 1, 1, 0.35], "blending mode": 0.015625}}
  ]
})json";

}  // namespace fxhost
