// Spline sources: chain entries without "effect" that make a spline current,
// read from a spline file ({"spline": "file.json"}) or a built-in shape
// ({"shape": "circle" | "square" | "star", "radius": r, "points": n, "inner": f}).
#pragma once

#include <memory>
#include <string>

#include "framework/effect.h"
#include "host/io/readers.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

// Makes its spline the channel's current one; useful as a child of
// SplineLoft (the shape) or anywhere in a chain.
class SplineSource final : public Effect {
public:
    explicit SplineSource(SplinePtr spline) : spline_(std::move(spline)) {}
    const char* getDescription() override { return "Makes a spline file or a shape the current spline."; }
    const char* getAuthor() override { return "fxhost"; }
    int getCategory() override { return kCategorySplineEffect; }
    bool process(Context* context) override;

private:
    SplinePtr spline_;
};

// What a chain entry without "effect" is called in messages: "shape" or "spline".
const char* splineSourceKind(const Json& entry);

// The spline source of a chain entry without "effect"; the entry may also
// hold "enabled", which is the caller's to read.
std::unique_ptr<SplineSource> makeSplineSource(const Json& entry, const std::string& where, const SceneFields& fields);

}  // namespace fxhost
