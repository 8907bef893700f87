/*
 * Turns scene JSON into a Scene that the renderer can run. loadScene reads the file and works out
 * its folder, and parseScene parses the text and hands it to a SceneBuilder, which checks every
 * key and fills the Scene in place. The first problem throws one HostError naming the file and a
 * place such as "chain[2] (MeshColor): params.\"x\"". Effects are found by class name in
 * kEffectClassNames, and their parameter values are written straight into the fields each effect
 * registered. Animation becomes ParamTracks whose apply later writes interpolated values into
 * those same fields for a given time.
 */
#include "host/scene.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "host/host_error.h"
#include "host/json_util.h"
#include "host/module.h"
#include "host/spline_shapes.h"

namespace fxhost {

// node passes a name's position in this table to EffectInstance, so the order picks which effect
// is made: moving a name changes the effect every scene using it gets.
const char* const kEffectClassNames[kEffectClassCount] = {
    "MeshLoader",    "MeshPlan",      "_MeshSphere",   "MeshExplode",       "MeshDisplace", "MeshMappingTransform",
    "MeshFaces",     "_MeshWave",     "MeshEnvmap",    "MeshColor",         "MeshWireframe", "MeshTexture",
    "MeshContour",   "_MeshHatching", "_HatchingGenerator", "SplineLoft",
};

// True when at least one light is enabled; a scene with no lights, or only disabled ones, gives
// false.
bool Scene::lit() const {
    return std::any_of(lights.begin(), lights.end(), [](const Light& l) { return l.enabled; });
}

// Finds the keys around time and blends them. Example: keys (0, 0) and (2, 10) at time 1.5 give a
// = first, b = second, span 2, f 0.75, value 7.5; at or before the first key, or at or after the
// last, a and b are the same key and its values are held.
void ParamTrack::apply(float time) const {
    if (keys.empty()) return;
    const Key* a = &keys.front();
    const Key* b = a;
    if (time >= keys.back().time) {
        a = b = &keys.back();
    } else if (time > keys.front().time) {
        // Only reached when time lies strictly between the first and last key times, so some later
        // key is always found and i - 1 is never below zero.
        for (size_t i = 1; i < keys.size(); ++i)
            if (time < keys[i].time) {
                a = &keys[i - 1];
                b = &keys[i];
                break;
            }
    }
    const float span = b->time - a->time;
    // span is zero only when a and b are one key, because parameters refuses key times that do not
    // increase; a step track keeps f at 0, so the earlier key's value holds until the next key's
    // time.
    const float f = (step || span <= 0.0f) ? 0.0f : (time - a->time) / span;
    // Writes only the first componentCount fields, which parameters points at the effect's stored
    // parameter values.
    for (int c = 0; c < componentCount; ++c) *fields[size_t(c)] = a->values[size_t(c)] + (b->values[size_t(c)] - a->values[size_t(c)]) * f;
}

// A spline source: makes its spline (read from a file, or a built-in shape)
// the channel's current one. Useful as a child of SplineLoft (the shape) or
// anywhere in a chain.
class SplineSource final : public Effect {
public:
    explicit SplineSource(SplinePtr spline) : spline_(std::move(spline)) {}
    const char* getDescription() override { return "Makes a spline file or a shape the current spline."; }
    const char* getAuthor() override { return "fxhost"; }
    int getCategory() override { return kCategorySplineEffect; }
    // Works only with the host's own context, returning false otherwise; the current spline is a
    // pointer into spline_, so it stays valid while this effect, owned by its ChainNode, lives.
    bool process(Context* context) override {
        auto* host = dynamic_cast<HostContext*>(context);
        if (!host) return false;
        host->spline = spline_.get();
        return true;
    }

private:
    SplinePtr spline_;
};

namespace {

// Joins with ", " between names, as in "circle, square, star"; an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Empty, absolute or base-less paths are returned unchanged; otherwise "scenes" and "mesh/a.obj"
// give "scenes/mesh/a.obj".
std::string resolve(const std::string& baseDir, const std::string& path) {
    if (path.empty() || path[0] == '/' || baseDir.empty()) return path;
    return baseDir + "/" + path;
}

// Fills one Scene from a parsed document, holding the scene by reference; the scene's file name is
// used to prefix every error it throws.
class SceneBuilder {
public:
    SceneBuilder(Scene& scene, const std::string& baseDir, const Module& module)
        : scene_(scene), baseDir_(baseDir), module_(module) {}

    void build(const Json& doc);

private:
    Scene& scene_;
    std::string baseDir_;
    const Module& module_;

    // Gives "file: where: problem", or "file: problem" when where is empty, so messages about the
    // whole document have no empty place.
    [[noreturn]] void fail(const std::string& where, const std::string& problem) const {
        throw HostError(scene_.file + ": " + (where.empty() ? "" : where + ": ") + problem);
    }
    void onlyKeys(const Json& object, const std::string& where, std::initializer_list<const char*> valid) const;
    float number(const Json& v, const std::string& where) const { return finiteNumber(v, scene_.file, where); }
    float numberIn(const Json& v, const std::string& where, float lo, float hi) const;
    int integerIn(const Json& v, const std::string& where, int lo, int hi) const;
    Vec3 vec3(const Json& v, const std::string& where) const;
    std::array<float, 4> colour(const Json& v, const std::string& where) const;
    std::string string(const Json& v, const std::string& where) const;
    bool boolean(const Json& v, const std::string& where) const;

    void camera(const Json& v);
    void light(const Json& v, const std::string& where);
    std::unique_ptr<ChainNode> node(const Json& v, const std::string& where, int depth);
    SplinePtr shapeSpline(const Json& v, const std::string& where) const;
    void parameters(ChainNode& node, const Json& params, const Json* animate);
    void inputs(ChainNode& node, const Json& v, int depth);
    // Stored values of a parameter group from a scene value.
    void groupValues(const ChainNode& node, const std::string& name, const std::vector<const Parameter*>& group,
                     const Json& value, const std::string& where, std::array<float, 4>& out) const;
};

// The first key not in valid stops the build, and its message lists every valid key; the caller
// must already have checked that object is an object.
void SceneBuilder::onlyKeys(const Json& object, const std::string& where,
                            std::initializer_list<const char*> valid) const {
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* k : valid) known = known || item.key() == k;
        if (known) continue;
        std::vector<std::string> names(valid.begin(), valid.end());
        fail(where, "unknown key \"" + item.key() + "\" (valid: " + joined(names) + ")");
    }
}

// Both bounds are inclusive, so numberIn(v, w, 0, 1) accepts exactly 0 and exactly 1.
float SceneBuilder::numberIn(const Json& v, const std::string& where, float lo, float hi) const {
    const float x = number(v, where);
    if (x < lo || x > hi)
        fail(where, "must be between " + Json(lo).dump() + " and " + Json(hi).dump() + ", not " + Json(x).dump());
    return x;
}

int SceneBuilder::integerIn(const Json& v, const std::string& where, int lo, int hi) const {
    if (!v.is_number_integer() && !v.is_number_unsigned()) fail(where, std::string("must be a whole number, not ") + jsonKindName(v));
    // The value is read as 64 bits and range-checked before narrowing, so 3000000000 is refused as
    // out of range instead of wrapping into a negative int.
    const auto x = v.get<int64_t>();
    if (x < lo || x > hi)
        fail(where, "must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " + std::to_string(x));
    return int(x);
}

// Each axis is bounded by ±kMaxCoordinate, which is what lets the camera's length and
// cross-product checks stay finite.
Vec3 SceneBuilder::vec3(const Json& v, const std::string& where) const {
    if (!v.is_array() || v.size() != 3) fail(where, "must be an array of 3 numbers [x, y, z]");
    const float bound = SceneLimits::kMaxCoordinate;
    return {numberIn(v[0], where + "[0]", -bound, bound), numberIn(v[1], where + "[1]", -bound, bound),
            numberIn(v[2], where + "[2]", -bound, bound)};
}

std::array<float, 4> SceneBuilder::colour(const Json& v, const std::string& where) const {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        fail(where, "must be a colour: an array [r, g, b] or [r, g, b, a] of numbers in 0..1");
    // Alpha defaults to 1, so [r, g, b] is opaque.
    std::array<float, 4> c{0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) c[i] = numberIn(v[i], where + "[" + std::to_string(i) + "]", 0, 1);
    return c;
}

std::string SceneBuilder::string(const Json& v, const std::string& where) const {
    if (!v.is_string()) fail(where, std::string("must be a string, not ") + jsonKindName(v));
    return v.get<std::string>();
}

bool SceneBuilder::boolean(const Json& v, const std::string& where) const {
    if (!v.is_boolean()) fail(where, std::string("must be true or false, not ") + jsonKindName(v));
    return v.get<bool>();
}

// Keys that are absent keep the Scene's defaults; the chain is required but may be an empty array.
void SceneBuilder::build(const Json& doc) {
    if (!doc.is_object()) fail("", std::string("a scene must be a JSON object, not ") + jsonKindName(doc));
    onlyKeys(doc, "", {"size", "frames", "fps", "seed", "background", "camera", "lights", "texture", "spline", "chain"});
    if (doc.contains("size")) {
        const Json& s = doc["size"];
        if (!s.is_array() || s.size() != 2) fail("size", "must be [width, height]");
        scene_.width = integerIn(s[0], "size[0]", 1, SceneLimits::kMaxSide);
        scene_.height = integerIn(s[1], "size[1]", 1, SceneLimits::kMaxSide);
    }
    if (doc.contains("frames")) scene_.frames = integerIn(doc["frames"], "frames", 1, SceneLimits::kMaxFrames);
    if (doc.contains("fps")) {
        // The negated comparison refuses 0 and negatives alike.
        scene_.fps = number(doc["fps"], "fps");
        if (!(scene_.fps > 0.0f) || scene_.fps > SceneLimits::kMaxFps) fail("fps", "must be above 0 and at most 1000");
    }
    if (doc.contains("seed")) scene_.seed = unsigned(integerIn(doc["seed"], "seed", 0, 2147483647));
    if (doc.contains("background")) scene_.background = colour(doc["background"], "background");
    if (doc.contains("camera")) camera(doc["camera"]);
    if (doc.contains("lights")) {
        const Json& list = doc["lights"];
        if (!list.is_array()) fail("lights", "must be an array of lights");
        // The count limit is SceneLimits::kMaxLights; the message spells out its value.
        if (list.size() > size_t(SceneLimits::kMaxLights)) fail("lights", "at most 8 lights");
        for (size_t i = 0; i < list.size(); ++i) light(list[i], "lights[" + std::to_string(i) + "]");
    }
    // Texture and spline files are read as soon as their keys are met, so a missing file is
    // reported before anything in the chain.
    if (doc.contains("texture")) scene_.texture = readImage(resolve(baseDir_, string(doc["texture"], "texture")));
    if (doc.contains("spline")) scene_.spline = readSpline(resolve(baseDir_, string(doc["spline"], "spline")));
    if (!doc.contains("chain")) fail("", "no \"chain\": a scene needs a list of effects");
    const Json& chain = doc["chain"];
    if (!chain.is_array()) fail("chain", "must be an array of effects");
    for (size_t i = 0; i < chain.size(); ++i) {
        auto n = node(chain[i], "chain[" + std::to_string(i) + "]", 0);
        // node returns null for disabled effects and for skipped optional ones, and those leave no
        // entry in the chain.
        if (n) scene_.chain.push_back(std::move(n));
    }
}

// Fields not given keep their current values, so the checks at the end also cover defaults: giving
// only "far": 0.05 fails against the default near of 0.1.
void SceneBuilder::camera(const Json& v) {
    if (!v.is_object()) fail("camera", "must be an object");
    onlyKeys(v, "camera", {"projection", "fov", "height", "near", "far", "eye", "target", "up", "orbit"});
    Camera& c = scene_.camera;
    if (v.contains("projection")) {
        const std::string p = string(v["projection"], "camera.projection");
        if (p != "perspective" && p != "parallel")
            fail("camera.projection", "must be \"perspective\" or \"parallel\", not \"" + p + "\"");
        c.parallel = p == "parallel";
    }
    if (v.contains("fov")) c.fov = numberIn(v["fov"], "camera.fov", 1, 179);
    if (v.contains("height")) c.height = numberIn(v["height"], "camera.height", 1e-4f, 1e6f);
    if (v.contains("near")) c.nearPlane = numberIn(v["near"], "camera.near", 1e-5f, 1e6f);
    if (v.contains("far")) c.farPlane = numberIn(v["far"], "camera.far", 1e-4f, 1e7f);
    if (c.farPlane <= c.nearPlane) fail("camera.far", "must be greater than camera.near");
    if (v.contains("eye")) c.eye = vec3(v["eye"], "camera.eye");
    if (v.contains("target")) c.target = vec3(v["target"], "camera.target");
    if (v.contains("up")) c.up = vec3(v["up"], "camera.up");
    if (v.contains("orbit")) c.orbit = number(v["orbit"], "camera.orbit");
    // Checked after eye, target and up are all read, so any mix of given and default values must
    // still form a view with a direction and an up that is not along it.
    const Vec3 d = c.target - c.eye;
    if (lengthSquared(d) == 0.0f) fail("camera", "eye and target must differ");
    if (lengthSquared(cross(d, c.up)) == 0.0f) fail("camera.up", "must not be parallel to the viewing direction");
}

// Lights are appended in document order; with no "type" a light is directional.
void SceneBuilder::light(const Json& v, const std::string& where) {
    if (!v.is_object()) fail(where, "must be an object");
    onlyKeys(v, where, {"type", "enabled", "direction", "position", "color", "ambient", "specular"});
    Light l;
    const std::string type = v.contains("type") ? string(v["type"], where + ".type") : "directional";
    if (type != "directional" && type != "positional")
        fail(where + ".type", "must be \"directional\" or \"positional\", not \"" + type + "\"");
    l.positional = type == "positional";
    if (l.positional) {
        if (v.contains("direction")) fail(where, "a positional light has a \"position\", not a \"direction\"");
        if (!v.contains("position")) fail(where, "a positional light needs a \"position\"");
        l.vector = vec3(v["position"], where + ".position");
    } else {
        if (v.contains("position")) fail(where, "a directional light has a \"direction\", not a \"position\"");
        if (v.contains("direction")) l.vector = vec3(v["direction"], where + ".direction");
        // Without a "direction" the Light default (-1, -1, -1) is used, so this check only trips
        // on an explicit zero vector.
        if (lengthSquared(l.vector) == 0.0f) fail(where + ".direction", "must not be zero");
    }
    if (v.contains("enabled")) l.enabled = boolean(v["enabled"], where + ".enabled");
    if (v.contains("color")) l.diffuse = colour(v["color"], where + ".color");
    if (v.contains("ambient")) l.ambient = colour(v["ambient"], where + ".ambient");
    if (v.contains("specular")) l.specular = colour(v["specular"], where + ".specular");
    scene_.lights.push_back(l);
}

std::unique_ptr<ChainNode> SceneBuilder::node(const Json& v, const std::string& where, int depth) {
    if (depth > SceneLimits::kMaxDepth) fail(where, "child effects nested too deeply");
    if (!v.is_object()) fail(where, std::string("must be an object, not ") + jsonKindName(v));
    auto n = std::make_unique<ChainNode>();

    // An entry without "effect" is a host spline source; with both "shape" and "spline" the shape
    // branch is taken, and its onlyKeys then refuses "spline".
    if (!v.contains("effect")) {
        if (v.contains("shape")) {
            onlyKeys(v, where, {"shape", "radius", "points", "inner", "enabled"});
            n->label = where + " (shape)";
            n->hostEffect = std::make_unique<SplineSource>(shapeSpline(v, where));
        } else {
            if (!v.contains("spline"))
                fail(where, "needs \"effect\" (a class name), \"spline\" (a spline file) or \"shape\" (circle, square, star)");
            onlyKeys(v, where, {"spline", "enabled"});
            n->label = where + " (spline)";
            // The spline file is read even when the entry is disabled, so a bad path is still an
            // error.
            n->hostEffect = std::make_unique<SplineSource>(readSpline(resolve(baseDir_, string(v["spline"], where + ".spline"))));
        }
        n->effect = n->hostEffect.get();
        const bool enabled = !v.contains("enabled") || boolean(v["enabled"], where + ".enabled");
        if (!enabled) return nullptr;
        n->effect->hostValue = 1.0f;
        return n;
    }

    // A disabled effect is still checked in full (class, params, animation, inputs, children)
    // before being dropped, so disabling hides no mistakes; "optional" only forgives an effect
    // that the module cannot make.
    onlyKeys(v, where, {"effect", "params", "animate", "mesh", "children", "mipmap count", "edition view", "enabled", "optional"});
    const std::string className = string(v["effect"], where + ".effect");
    n->label = where + " (" + className + ")";
    const bool optional = v.contains("optional") && boolean(v["optional"], where + ".optional");
    const bool enabled = !v.contains("enabled") || boolean(v["enabled"], where + ".enabled");
    const auto* known = std::find_if(std::begin(kEffectClassNames), std::end(kEffectClassNames),
                                     [&](const char* name) { return className == name; });
    if (known == std::end(kEffectClassNames))
        fail(where, "unknown effect \"" + className + "\"; valid names: " +
                        joined(std::vector<std::string>(std::begin(kEffectClassNames), std::end(kEffectClassNames))));
    const int index = int(known - std::begin(kEffectClassNames));
    n->instance = std::make_unique<EffectInstance>(module_, index);
    if (!n->instance->valid()) {
        // An optional but unavailable effect returns before its params are looked at, and its
        // class name is recorded in skipped.
        if (optional) {
            scene_.skipped.push_back(className);
            return nullptr;
        }
        fail(where, className + " is not available in this build of mesh.fx (the module has no such effect yet)");
    }
    n->effect = n->instance->get();
    if (v.contains("params") && !v["params"].is_object()) fail(where + ".params", "must be an object of name: value");
    if (v.contains("animate") && !v["animate"].is_object())
        fail(where + ".animate", "must be an object of name: [[time, value], ...]");
    // An absent "params" becomes an empty object so parameters always runs; animate stays null
    // when absent.
    parameters(*n, v.contains("params") ? v["params"] : Json::object(), v.contains("animate") ? &v["animate"] : nullptr);
    inputs(*n, v, depth);
    if (v.contains("edition view")) n->editionView = boolean(v["edition view"], where + ".edition view");
    if (!enabled) return nullptr;
    // Effects in the host's chain are live; SplineLoft skips children still at -1.
    n->effect->hostValue = 1.0f;
    return n;
}

// {"shape": "circle" | "square" | "star", "radius": r, "points": n, "inner": f}:
// radius 0.25 by default; a circle of 32 points, a star of 5 arms with its
// inner corners at 0.45 of the radius.
SplinePtr SceneBuilder::shapeSpline(const Json& v, const std::string& where) const {
    // A square refuses "points" and only a star takes "inner"; point counts are bounded by
    // SplineShapeLimits.
    SplineShape shape;
    const std::string name = string(v["shape"], where + ".shape");
    if (!splineShapeByName(name, shape)) fail(where + ".shape", "unknown shape \"" + name + "\" (valid: circle, square, star)");
    const float radius = v.contains("radius") ? numberIn(v["radius"], where + ".radius", 1e-6f, 1e6f) : 0.25f;
    int points = shape == SplineShape::Star ? 5 : 32;
    if (v.contains("points")) {
        if (shape == SplineShape::Square) fail(where + ".points", "a square has its four corners");
        points = shape == SplineShape::Star
                     ? integerIn(v["points"], where + ".points", SplineShapeLimits::kMinStarArms, SplineShapeLimits::kMaxStarArms)
                     : integerIn(v["points"], where + ".points", SplineShapeLimits::kMinCirclePoints,
                                 SplineShapeLimits::kMaxCirclePoints);
    }
    float inner = 0.45f;
    if (v.contains("inner")) {
        if (shape != SplineShape::Star) fail(where + ".inner", "only a star has inner corners");
        inner = numberIn(v["inner"], where + ".inner", 0, 1);
    }
    return makeSpline({makeShapeCurve(shape, radius, points, inner)});
}

// Turns a scene value into the stored values of one parameter group, written to out in the group's
// declaration order.
void SceneBuilder::groupValues(const ChainNode& node, const std::string& name,
                               const std::vector<const Parameter*>& group, const Json& value,
                               const std::string& where, std::array<float, 4>& out) const {
    (void)node;
    (void)name;
    // groupOf has already refused empty groups, so front() is valid.
    const ParamKind kind = group.front()->kind;
    switch (kind) {
        case ParamKind::Toggle:
            out[0] = boolean(value, where) ? 1.0f : 0.0f;
            return;
        case ParamKind::Signed:
            // Scene values in -1..1 become stored 0..1: -0.5 becomes 0.25.
            out[0] = (numberIn(value, where, -1, 1) + 1.0f) * 0.5f;
            return;
        case ParamKind::Plain:
            out[0] = numberIn(value, where, 0, 1);
            return;
        case ParamKind::PointX:
        case ParamKind::PointY:
        case ParamKind::PointZ: {
            const Vec3 p = vec3(value, where);
            for (size_t i = 0; i < group.size(); ++i)
                out[i] = group[i]->kind == ParamKind::PointX ? p.x : group[i]->kind == ParamKind::PointY ? p.y : p.z;
            return;
        }
        default: {  // a colour: components in declaration order (alpha may come first)
            const bool hasAlpha = std::any_of(group.begin(), group.end(),
                                              [](const Parameter* p) { return p->kind == ParamKind::Alpha; });
            if (!value.is_array() || value.size() < 3 || value.size() > (hasAlpha ? 4u : 3u))
                fail(where, hasAlpha ? "is a colour with alpha: give [r, g, b] or [r, g, b, a] in 0..1"
                                     : "is a colour: give [r, g, b] in 0..1");
            for (size_t i = 0; i < group.size(); ++i) {
                size_t c = 0;
                switch (group[i]->kind) {
                    case ParamKind::Red: c = 0; break;
                    case ParamKind::Green: c = 1; break;
                    case ParamKind::Blue: c = 2; break;
                    default: c = 3; break;
                }
                // A component the value lacks (alpha when [r, g, b] is given) keeps the field's
                // current value; a group declared Alpha, Red, Green, Blue with [1, 0, 0] gives out
                // = {current alpha, 1, 0, 0}.
                out[i] = c < value.size() ? numberIn(value[c], where + "[" + std::to_string(c) + "]", 0, 1) : *group[i]->field;
            }
            return;
        }
    }
}

// Sets the effect's starting values from params, then builds a track for each animate entry; a
// name may appear in both, with the track taking over once the renderer applies it.
void SceneBuilder::parameters(ChainNode& n, const Json& params, const Json* animate) {
    const ParameterRegistry& registry = n.instance->registry();
    // Parameters go by base name: a colour or a point is one entry.
    std::vector<std::string> names;
    // Base names, each listed once in registry order, used only to list valid names in messages.
    for (const Parameter& p : registry.parameters())
        if (std::find(names.begin(), names.end(), p.baseName) == names.end()) names.push_back(p.baseName);
    auto groupOf = [&](const std::string& name, const std::string& where) {
        std::vector<const Parameter*> group = registry.group(name);
        if (group.empty())
            fail(where, "unknown parameter \"" + name + "\" of " + n.instance->className() + "; valid names: " +
                            (names.empty() ? std::string("(it has none)") : joined(names)));
        const ParamKind k = group.front()->kind;
        const bool single = k == ParamKind::Plain || k == ParamKind::Signed || k == ParamKind::Toggle;
        // A single-value kind declared more than once would leave the scene no way to choose
        // between the fields, so it is refused instead of setting one of them.
        if (single && group.size() > 1)
            fail(where, "\"" + name + "\" is declared " + std::to_string(group.size()) + " times; the host cannot tell them apart");
        return group;
    };

    for (const auto& item : params.items()) {
        const std::string where = n.label + ": params.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        std::array<float, 4> values{};
        groupValues(n, item.key(), group, item.value(), where, values);
        // Written through the registered pointers at once, so these are the values the effect
        // starts with.
        for (size_t i = 0; i < group.size(); ++i) *group[i]->field = values[i];
    }
    if (!animate) return;
    for (const auto& item : animate->items()) {
        const std::string where = n.label + ": animate.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        const Json& keys = item.value();
        if (!keys.is_array() || keys.empty()) fail(where, "must be a non-empty array of [time, value] keys");
        ParamTrack track;
        track.name = item.key();
        track.componentCount = int(group.size());
        // Toggles step between keys, since a blend of 0 and 1 has no meaning for them.
        track.step = group.front()->kind == ParamKind::Toggle;
        for (size_t i = 0; i < group.size(); ++i) track.fields[i] = group[i]->field;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string at = where + "[" + std::to_string(k) + "]";
            if (!keys[k].is_array() || keys[k].size() != 2) fail(at, "must be a [time, value] pair");
            ParamTrack::Key key{number(keys[k][0], at + "[0]"), {}};
            // Times must strictly increase, which is what keeps apply's span above zero between
            // different keys.
            if (!track.keys.empty() && key.time <= track.keys.back().time)
                fail(at, "key times must increase");
            groupValues(n, item.key(), group, keys[k][1], at + "[1]", key.values);
            track.keys.push_back(key);
        }
        n.tracks.push_back(std::move(track));
    }
}

// Delivers the node's optional inputs to its reader by declared index and records each delivered
// index in deliveredInputs.
void SceneBuilder::inputs(ChainNode& n, const Json& v, int depth) {
    const std::vector<InputDecl>& declared = n.instance->registry().inputs();
    // Gives the first declared input of a type, or -1 when the effect declares none.
    auto takes = [&](int type) {
        for (size_t i = 0; i < declared.size(); ++i)
            if (declared[i].type == type) return int(i);
        return -1;
    };
    const std::string& cls = n.instance->className();
    if (v.contains("mesh")) {
        const int index = takes(kInputMeshFile);
        if (index < 0) fail(n.label, cls + " takes no mesh file");
        n.reader.setMesh(index, readMesh(resolve(baseDir_, string(v["mesh"], n.label + ": mesh"))));
        n.deliveredInputs.push_back(index);
    }
    if (v.contains("mipmap count")) {
        int index = -1;
        for (size_t i = 0; i < declared.size(); ++i)
            if (declared[i].type == kInputInteger && declared[i].label == "mipmap count") index = int(i);
        if (index < 0) fail(n.label, cls + " takes no mipmap count");
        n.reader.setInteger(index, integerIn(v["mipmap count"], n.label + ": mipmap count", 0, 16));
        n.deliveredInputs.push_back(index);
    }
    if (v.contains("children")) {
        const int index = takes(kInputEffectList);
        if (index < 0) fail(n.label, cls + " takes no child effects");
        const Json& list = v["children"];
        if (!list.is_array()) fail(n.label + ": children", "must be an array of effects");
        // Children are built one level deeper, so nesting past kMaxDepth fails; disabled or
        // skipped children are left out of both lists.
        for (size_t i = 0; i < list.size(); ++i) {
            auto child = node(list[i], n.label + ": children[" + std::to_string(i) + "]", depth + 1);
            if (!child) continue;
            // childList holds the children's effect pointers for the effect to read, while
            // children owns the nodes those pointers point into.
            n.childList.effects.push_back(child->effect);
            n.children.push_back(std::move(child));
        }
        n.reader.setEffectList(index, &n.childList);
        n.deliveredInputs.push_back(index);
    }
}

}  // namespace

// file is set before building so every error names the scene; if build throws, the partly built
// scene is freed by its unique_ptr.
std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& name, const std::string& baseDir,
                                  const Module& module) {
    auto scene = std::make_unique<Scene>();
    scene->file = name;
    SceneBuilder(*scene, baseDir, module).build(parseJson(text, name));
    return scene;
}

std::unique_ptr<Scene> loadScene(const std::string& path, const Module& module) {
    // Passes readFile a size of 16u << 20, which is 16777216 bytes (16 MiB).
    const std::string text = readFile(path, 16u << 20);
    const size_t slash = path.find_last_of('/');
    // "a/b.json" gives "a", "/b.json" gives "/", and "b.json" gives ".", so relative paths in a
    // scene resolve against its own folder.
    const std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return parseScene(text, path, baseDir, module);
}

}  // namespace fxhost
