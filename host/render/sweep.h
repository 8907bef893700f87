// A sweep: one scene rendered once per value of one parameter of one chain
// entry, each tile labelled "name = value", on a sheet of tiles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/render/tile_sheet.h"

namespace fxhost {

class Module;
class ReadCache;

// What the user asked for, as typed; planSweep checks all of it.
struct SweepRequest {
    std::string scene;   // the scene file
    std::string effect;  // a chain index, or a class name (its first entry in the chain)
    std::string param;   // a base name; one component of a point or colour as "NAME.x" or "NAME.r"
    // Either from, to and steps (each may be left empty: the parameter's
    // whole range, 5 steps), or values, a comma-separated list.
    std::string from, to, steps;
    std::string values;
};

struct SweepPlan {
    std::string what;  // "\"intensity\" of chain[1] (MeshDisplace)", for the summary line
    int frames = 0;    // the scene's frame count, the same in every tile
    // The scene's images and meshes, read once for the check and every tile
    // (held while the plan lives, so the plan goes while the GL context lives).
    std::shared_ptr<ReadCache> cache;
    std::vector<SheetTile> tiles;
};

// Reads the scene and checks the request against it (on the current GL
// context: the scene is built once to check it); throws HostError with one
// line naming the option and the problem. The tiles' scenes are the file's
// with the parameter set to each value (and its animation, if any, dropped).
SweepPlan planSweep(const Module& module, const SweepRequest& request);

}  // namespace fxhost
