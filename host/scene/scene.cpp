/*
 * Builds a Scene from a parsed JSON document. buildScene hands the document to SceneBuilder, which
 * reads the top-level sections in a fixed order, reporting bad values through SceneFields::fail,
 * then builds chain entries recursively into ChainNodes with their module effect instances,
 * inputs, tracks and placement. It then attaches exposed parameters, the notice about meshes
 * without texture coordinates and the sound analysis. A ReadCache supplies images, meshes and
 * audio, and readSceneFiles fills it from a document without checking it. The remaining functions
 * serve exposed parameters, the generated bar picture, mesh notices and entry transforms.
 */
#include "host/scene/scene.h"

#include <meshfx/catalogue.h>

#include <algorithm>
#include <cmath>

#include "host/base/module_loader.h"
#include "host/base/paths.h"
#include "host/scene/param_info.h"
#include "host/scene/scene_fields.h"
#include "host/scene/scene_finish.h"
#include "host/scene/scene_params.h"
#include "host/scene/spline_sources.h"

namespace fxhost {

bool Scene::lit() const {
    // A scene is lit when any light is enabled; no lights, or all of them disabled, gives false.
    return std::any_of(lights.begin(), lights.end(), [](const Light& l) { return l.enabled; });
}

namespace {

// Builds a scene from its parsed document, one section at a time.
class SceneBuilder {
public:
    // fields_ is built from the scene's file name and base directory, which its messages and
    // relative paths use.
    SceneBuilder(Scene& scene, const std::string& baseDir, const Module& module, ReadCache& cache)
        : scene_(scene), fields_(scene.file, baseDir), module_(module), cache_(cache) {}

    void build(const Json& doc);

private:
    // The builder holds references, so the scene, module and cache must outlive it; buildScene
    // uses it within a single expression.
    Scene& scene_;
    SceneFields fields_;
    const Module& module_;
    ReadCache& cache_;

    std::vector<std::string> meshesWithoutUvs_;  // labels of the entries, for the notice
    AudioDrives audioDrives_;                    // the parameters that follow "audio"

    void camera(const Json& v);
    void preroll(const Json& v);
    void post(const Json& v);
    void texture(const Json& v);
    void background(const Json& v);
    void expose(const Json& v);
    void uvNotice();
    // Analyses "audio" and sets its followers and the restarts on its events.
    void followAudio();
    UvMapping uvMapping(const Json& v, const std::string& where) const;
    void light(const Json& v, const std::string& where);
    // The node of a chain entry; null for a disabled one.
    std::unique_ptr<ChainNode> node(const Json& v, const std::string& where, int depth);
    // Creates the module effect of an "effect" entry and reads its values and inputs.
    void effectNode(ChainNode& n, const Json& v, const std::string& where, const std::string& className, int depth);
    void inputs(ChainNode& n, const Json& v, int depth);
    // A top-level entry's "texture" and "transform", and the tracks of "animate"'s "transform." keys.
    void entryPlacement(ChainNode& n, const Json& v);
    std::array<float, 3> triple(const Json& v, const std::string& where, bool uniform) const;
};

// Sections are read in this order whatever their order in the file, so that each read finds what
// it depends on already set.
void SceneBuilder::build(const Json& doc) {
    const SceneFields& f = fields_;
    // A document that is not an object is refused with its JSON kind named, before any key is
    // looked up.
    if (!doc.is_object()) f.fail("", std::string("a scene must be a JSON object, not ") + jsonKindName(doc));
    // Any key outside this list is refused, so a misspelt section is reported rather than ignored.
    f.onlyKeys(doc, "",
               {"size", "frames", "fps", "seed", "preroll", "background", "camera", "lights", "texture", "spline",
                "post", "chain", "expose", "samples", "motion blur", "audio"});
    // Audio comes first: the drives are gathered into audioDrives_ while the chain's parameters
    // are read later, and followAudio uses them once the whole chain is built.
    if (doc.contains("audio")) {
        scene_.audio = std::make_shared<SceneAudio>();
        scene_.audio->file = f.path(doc["audio"], "audio");
        fields_.gatherAudioDrives(&audioDrives_);
    }
    if (doc.contains("size")) {
        const Json& s = doc["size"];
        if (!s.is_array() || s.size() != 2) f.fail("size", "must be [width, height]");
        // Each side is checked on its own, and both must be whole numbers from 1 to kMaxSide.
        scene_.width = f.integerIn(s[0], "size[0]", 1, SceneLimits::kMaxSide);
        scene_.height = f.integerIn(s[1], "size[1]", 1, SceneLimits::kMaxSide);
    }
    if (doc.contains("frames")) scene_.frames = f.integerIn(doc["frames"], "frames", 1, SceneLimits::kMaxFrames);
    if (doc.contains("fps")) {
        scene_.fps = f.number(doc["fps"], "fps");
        // The negated comparison also refuses NaN, which fails every ordered comparison.
        if (!(scene_.fps > 0.0f) || scene_.fps > SceneLimits::kMaxFps)
            f.fail("fps", "must be above 0 and at most 1000");
    }
    // Preroll is read after fps because its frame check multiplies by scene_.fps.
    if (doc.contains("preroll")) preroll(doc["preroll"]);
    // The seed is bounded to the non-negative int range before the cast to unsigned.
    if (doc.contains("seed")) scene_.seed = unsigned(f.integerIn(doc["seed"], "seed", 0, 2147483647));
    readFinish(doc, f, scene_);
    if (doc.contains("background")) background(doc["background"]);
    if (doc.contains("camera")) camera(doc["camera"]);
    if (doc.contains("lights")) {
        const Json& list = doc["lights"];
        if (!list.is_array()) f.fail("lights", "must be an array of lights");
        // The count is checked before any light is read.
        if (list.size() > size_t(SceneLimits::kMaxLights)) f.fail("lights", "at most 8 lights");
        for (size_t i = 0; i < list.size(); ++i) light(list[i], "lights[" + std::to_string(i) + "]");
    }
    if (doc.contains("post")) post(doc["post"]);
    if (doc.contains("texture")) texture(doc["texture"]);
    if (doc.contains("spline")) scene_.spline = readSpline(f.path(doc["spline"], "spline"));
    // "chain" is the only required section.
    if (!doc.contains("chain")) f.fail("", "no \"chain\": a scene needs a list of effects");
    const Json& chain = doc["chain"];
    if (!chain.is_array()) f.fail("chain", "must be an array of effects");
    for (size_t i = 0; i < chain.size(); ++i) {
        auto n = node(chain[i], "chain[" + std::to_string(i) + "]", 0);
        // Every entry, disabled ones included, gets a row in scene_.entries with a null node when
        // disabled, so expose's indices match positions in the file; scene_.chain owns only the
        // enabled nodes. A spline source's row has an empty effect name.
        scene_.entries.push_back({chain[i].contains("effect") ? chain[i]["effect"].get<std::string>() : "", n.get()});
        if (n) scene_.chain.push_back(std::move(n));
    }
    // expose runs after the chain because it looks nodes up in scene_.entries by index.
    if (doc.contains("expose")) expose(doc["expose"]);
    uvNotice();
    // followAudio runs last: it needs every node's restartOn and the drives gathered from every
    // parameter.
    followAudio();
}

void SceneBuilder::followAudio() {
    // "restart on" without "audio" is refused here, once all top-level entries are known.
    for (const auto& n : scene_.chain)
        if (n->timing.restartOn != RestartOn::Nothing && !scene_.audio)
            fields_.fail(n->label + ": restart on",
                         "restarts on the sound's events, but the scene has no \"audio\": \"file\" to follow");
    if (!scene_.audio) return;
    SceneAudio& audio = *scene_.audio;
    audio.bands = bandsFor(audioDrives_);
    // The analysis is requested from the cache for this file and the bands the drives need.
    audio.analysis = cache_.audio(audio.file, audio.bands);
    followSound(audioDrives_, audio.analysis, audio.bands);
    audio.drives = audioDrives_;
    for (const auto& n : scene_.chain) {
        // Sound restarts are added only after the analysis exists; entries that restart on nothing
        // get none.
        if (n->timing.restartOn == RestartOn::Beat) addSoundRestarts(n->timing, audio.analysis->beats);
        if (n->timing.restartOn == RestartOn::Onset) addSoundRestarts(n->timing, audio.analysis->onsets);
    }
}

void SceneBuilder::preroll(const Json& v) {
    // The number of seconds is bounded here, then the resulting frames: 2 s at 24 fps runs 48
    // frames before frame 0, and that count must not exceed kMaxFrames.
    scene_.preroll = fields_.numberIn(v, "preroll", 0.0f, SceneLimits::kMaxPreroll);
    if (scene_.preroll * scene_.fps > float(SceneLimits::kMaxFrames))
        fields_.fail("preroll", "runs " + Json(scene_.preroll * scene_.fps).dump() + " frames at " +
                                    Json(scene_.fps).dump() + " fps; at most " +
                                    std::to_string(SceneLimits::kMaxFrames) + " frames run before frame 0");
}

void SceneBuilder::texture(const Json& v) {
    // "input" marks the texture as coming from the input; the generated bar picture occupies
    // scene_.texture meanwhile.
    if (v.is_string() && v.get<std::string>() == "input") {
        scene_.textureFromInput = true;
        scene_.texture = makeStandInPicture();
        return;
    }
    // Any other value is a path, resolved by fields_ and loaded through the cache.
    scene_.texture = cache_.image(fields_.path(v, "texture"));
}

void SceneBuilder::background(const Json& v) {
    // A string other than "input" is an image file that covers the picture; "input" works as for
    // the texture; any other value is read as a colour.
    if (v.is_string()) {
        const std::string name = v.get<std::string>();
        if (name != "input") {
            scene_.backgroundImage = cache_.image(fields_.path(v, "background"));
            scene_.backgroundCover = true;
            return;
        }
        scene_.backgroundFromInput = true;
        scene_.backgroundImage = makeStandInPicture();
        return;
    }
    scene_.background = fields_.colour(v, "background");
}

void SceneBuilder::expose(const Json& v) {
    const SceneFields& f = fields_;
    if (!v.is_array()) f.fail("expose", "must be an array of {\"effect\": chain index, \"param\": name}");
    if (v.size() > size_t(SceneLimits::kMaxExposed)) f.fail("expose", "at most 8 parameters can be exposed");
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string where = "expose[" + std::to_string(i) + "]";
        const Json& e = v[i];
        if (!e.is_object()) f.fail(where, "must be an object {\"effect\": chain index, \"param\": name}");
        f.onlyKeys(e, where, {"effect", "param"});
        if (!e.contains("effect") || !e.contains("param")) f.fail(where, "needs \"effect\" and \"param\"");
        // The range counts disabled entries too, so the index is the entry's position in "chain";
        // a disabled entry is reported just below.
        const int index = f.integerIn(e["effect"], where + ".effect", 0, int(scene_.entries.size()) - 1);
        const std::string param = f.string(e["param"], where + ".param");
        const ChainNode* n = scene_.entries[size_t(index)].node;
        if (!n) f.fail(where + ".effect", "chain[" + std::to_string(index) + "] is disabled");
        // A spline source has a host effect but no module instance, so it has no registry to look
        // the name up in.
        if (!n->instance) f.fail(where + ".effect", n->label + " is a spline source: it has no parameters");
        const std::vector<const Parameter*> group = n->instance->registry().group(param);
        if (group.empty()) {
            f.fail(where + ".param", "unknown parameter \"" + param + "\" of " + n->instance->className() +
                                         "; valid names: " + joined(n->instance->registry().baseNames()));
        }
        const ParamShape shape = shapeOf(group);
        // Only single-field toggles, values and signed values qualify, because ExposedParam::set
        // writes one field.
        if (shape == ParamShape::Colour || shape == ParamShape::Point || group.size() != 1)
            f.fail(where + ".param", "\"" + param + "\" is not a single value: only values, signed values and " +
                                         "toggles can be exposed");
        // A parameter driven by a track is refused, since the track would overwrite whatever the
        // application sets.
        for (const ParamTrack& track : n->tracks)
            if (track.name == param)
                f.fail(where + ".param", "\"" + param + "\" is animated by the scene; an exposed parameter is set by " +
                                             "the application");
        ExposedParam x;
        x.field = group[0]->field;
        // Duplicates are detected by field pointer, so the same parameter of the same entry cannot
        // be exposed twice.
        for (const ExposedParam& other : scene_.exposed)
            if (other.field == x.field) f.fail(where, n->label + ": \"" + param + "\" is exposed twice");
        x.name = param;
        // Names that clash with an earlier exposure get a count: a second "speed" becomes "speed
        // 2", a third "speed 3", counting up until the name is free.
        for (int k = 2; std::any_of(scene_.exposed.begin(), scene_.exposed.end(),
                                    [&](const ExposedParam& o) { return o.name == x.name; });
             ++k)
            x.name = param + " " + std::to_string(k);
        x.toggle = shape == ParamShape::Toggle;
        // The default is whatever the field holds once the entry's params are applied.
        x.defaultValue = *x.field;
        // The readings describe how set maps the application's 0..1 value onto the field.
        const char* reading = shape == ParamShape::Toggle   ? "on at 0.5 or more"
                              : shape == ParamShape::Signed ? "0..1 is -1..1"
                                                            : "0..1";
        x.explanation = param + " of " + n->label + ", " + reading;
        scene_.exposed.push_back(std::move(x));
    }
}

void SceneBuilder::post(const Json& v) {
    const SceneFields& f = fields_;
    // Each step must be "negative"; listing it more than once still sets only the one flag.
    if (!v.is_array()) f.fail("post", "must be an array of steps, such as [\"negative\"]");
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string where = "post[" + std::to_string(i) + "]";
        const std::string step = f.string(v[i], where);
        if (step != "negative") f.fail(where, "unknown step \"" + step + "\" (valid: negative)");
        scene_.negative = true;
    }
}

void SceneBuilder::uvNotice() {
    // Nothing is walked unless some mesh file came without texture coordinates.
    if (meshesWithoutUvs_.empty()) return;
    std::vector<std::string> needing;
    // The lambda recurses by taking itself as self, visiting children as well, and collects each
    // class that needs texture coordinates once.
    auto walk = [&](auto& self, const ChainNode& n) -> void {
        if (n.instance && needsUvs(n.instance->className()) &&
            std::find(needing.begin(), needing.end(), n.instance->className()) == needing.end())
            needing.push_back(n.instance->className());
        for (const auto& child : n.children) self(self, *child);
    };
    for (const auto& n : scene_.chain) walk(walk, *n);
    if (needing.empty()) return;
    // One notice names all such meshes and all such classes together; it does not pair each mesh
    // with the classes that use it.
    scene_.notices.push_back(
        scene_.file + ": " + joined(meshesWithoutUvs_) + ": the mesh has no texture coordinates, so " +
        joined(needing) + (needing.size() == 1 ? " draws or changes nothing on it" : " draw or change nothing on it") +
        "; add \"uv\": \"box\" (or \"planar\", \"cylinder\", \"sphere\") to the entry to make them");
}

void SceneBuilder::camera(const Json& v) {
    const SceneFields& f = fields_;
    if (!v.is_object()) f.fail("camera", "must be an object");
    f.onlyKeys(v, "camera",
               {"projection", "fov", "height", "near", "far", "eye", "target", "up", "orbit", "fit", "direction",
                "margin", "animate"});
    Camera& c = scene_.camera;
    if (v.contains("projection")) {
        const std::string p = f.string(v["projection"], "camera.projection");
        if (p != "perspective" && p != "parallel")
            f.fail("camera.projection", "must be \"perspective\" or \"parallel\", not \"" + p + "\"");
        c.parallel = p == "parallel";
    }
    if (v.contains("fov")) c.fov = f.numberIn(v["fov"], "camera.fov", 1, 179);
    if (v.contains("height")) c.height = f.numberIn(v["height"], "camera.height", 1e-4f, 1e6f);
    if (v.contains("near")) c.nearPlane = f.numberIn(v["near"], "camera.near", 1e-5f, 1e6f);
    if (v.contains("far")) c.farPlane = f.numberIn(v["far"], "camera.far", 1e-4f, 1e7f);
    // Checked after both are read, so defaults count when only one is given: "near": 200 with the
    // default far of 100 is refused.
    if (c.farPlane <= c.nearPlane) f.fail("camera.far", "must be greater than camera.near");
    if (v.contains("eye")) c.eye = f.vec3(v["eye"], "camera.eye");
    if (v.contains("target")) c.target = f.vec3(v["target"], "camera.target");
    if (v.contains("up")) c.up = f.vec3(v["up"], "camera.up");
    if (v.contains("orbit")) c.orbit = f.number(v["orbit"], "camera.orbit");
    // Keys for eye or target place the camera as a given eye does.
    const bool moved = v.contains("animate") && v["animate"].is_object() &&
                       (v["animate"].contains("eye") || v["animate"].contains("target"));
    // Without an explicit "fit", the camera fits only when neither "eye" nor keys for eye or
    // target are given.
    c.fit = v.contains("fit") ? f.boolean(v["fit"], "camera.fit") : !v.contains("eye") && !moved;
    // Only an explicit "fit": true can meet keys that move eye or target, and that combination is
    // refused.
    if (c.fit && moved)
        f.fail("camera.animate", "a fitted camera places eye and target itself: give \"fit\": false to move them");
    if (v.contains("margin")) {
        // "margin" and "direction" apply only to a fitted camera; the margin must lie in [0, 1),
        // and the negated test also refuses NaN.
        if (!c.fit)
            f.fail("camera.margin", "is the space a fitted camera leaves: give \"fit\": true or leave out \"eye\"");
        c.margin = f.number(v["margin"], "camera.margin");
        if (!(c.margin >= 0.0f && c.margin < 1.0f))
            f.fail("camera.margin", "is the fraction of the picture left around the mesh: 0 or more and below 1, not " +
                                        Json(c.margin).dump());
    }
    if (v.contains("direction")) {
        if (!c.fit)
            f.fail("camera.direction",
                   "is the view direction of a fitted camera: give \"fit\": true or leave out \"eye\"");
        c.direction = f.vec3(v["direction"], "camera.direction");
        if (lengthSquared(c.direction) == 0.0f) f.fail("camera.direction", "must not be zero");
    } else if (c.fit && v.contains("eye")) {
        // A fitted camera given an eye but no direction takes the view it was given: eye [0, 2, 8]
        // with target [0, 0, 0] gives direction [0, -2, -8].
        c.direction = c.target - c.eye;  // fitting keeps the view the scene gives
    }
    // A fitted camera looks along its direction: the eye it is given (or the
    // default one) only says where that direction comes from.
    const Vec3 d = c.target - c.eye;
    // Eye and target must differ only where they set the view: an unfitted camera, or a fitted one
    // whose direction was just taken from them.
    const bool viewGiven = !c.fit || (v.contains("eye") && !v.contains("direction"));
    if (viewGiven && lengthSquared(d) == 0.0f) f.fail("camera", "eye and target must differ");
    // An unfitted camera's up is checked against eye-to-target, a fitted camera's against its
    // direction; a zero cross product means the two are parallel or one is zero.
    if (!c.fit && lengthSquared(cross(d, c.up)) == 0.0f)
        f.fail("camera.up", "must not be parallel to the viewing direction");
    if (c.fit && lengthSquared(cross(c.direction, c.up)) == 0.0f)
        f.fail("camera.up", "must not be parallel to the view direction");
    // Tracks are read last, once projection, fit, direction and the base pose are settled, since
    // readCameraTracks checks each key's pose against them.
    if (v.contains("animate")) readCameraTracks(c, v["animate"], f);
}

void SceneBuilder::light(const Json& v, const std::string& where) {
    const SceneFields& f = fields_;
    if (!v.is_object()) f.fail(where, "must be an object");
    f.onlyKeys(v, where, {"type", "enabled", "direction", "position", "color", "ambient", "specular"});
    Light l;
    // A light without "type" is directional.
    const std::string type = v.contains("type") ? f.string(v["type"], where + ".type") : "directional";
    if (type != "directional" && type != "positional")
        f.fail(where + ".type", "must be \"directional\" or \"positional\", not \"" + type + "\"");
    l.positional = type == "positional";
    if (l.positional) {
        if (v.contains("direction")) f.fail(where, "a positional light has a \"position\", not a \"direction\"");
        if (!v.contains("position")) f.fail(where, "a positional light needs a \"position\"");
        // A positional light must give "position"; its vector is that point.
        l.vector = f.vec3(v["position"], where + ".position");
    } else {
        if (v.contains("position")) f.fail(where, "a directional light has a \"direction\", not a \"position\"");
        if (v.contains("direction")) l.vector = f.vec3(v["direction"], where + ".direction");
        // A directional light without "direction" keeps Light's own vector, and whichever vector
        // it ends with must not be zero.
        if (lengthSquared(l.vector) == 0.0f) f.fail(where + ".direction", "must not be zero");
    }
    if (v.contains("enabled")) l.enabled = f.boolean(v["enabled"], where + ".enabled");
    if (v.contains("color")) l.diffuse = f.colour(v["color"], where + ".color");
    if (v.contains("ambient")) l.ambient = f.colour(v["ambient"], where + ".ambient");
    if (v.contains("specular")) l.specular = f.colour(v["specular"], where + ".specular");
    scene_.lights.push_back(l);
}

std::unique_ptr<ChainNode> SceneBuilder::node(const Json& v, const std::string& where, int depth) {
    const SceneFields& f = fields_;
    // Depth is checked before anything else is read, which bounds the recursion through children.
    if (depth > SceneLimits::kMaxDepth) f.fail(where, "child effects nested too deeply");
    if (!v.is_object()) f.fail(where, std::string("must be an object, not ") + jsonKindName(v));
    auto n = std::make_unique<ChainNode>();
    std::string className;
    // An entry with "effect" is a module effect; any other object is read as a spline source,
    // which takes a smaller set of keys.
    if (v.contains("effect")) {
        f.onlyKeys(v, where,
                   {"effect", "params", "animate", "mesh", "uv", "uv axis", "weld", "children", "mipmap count",
                    "edition view", "enabled", "texture", "transform", "start", "end", "restart on"});
        className = f.string(v["effect"], where + ".effect");
        n->label = where + " (" + className + ")";
        // depth > 0 tells readEntryTiming that this is a child effect, which takes no timing keys.
        n->timing = readEntryTiming(v, n->label, depth > 0, f);
    } else {
        if (v.contains("texture") || v.contains("transform") || v.contains("animate"))
            f.fail(where, "a spline source takes no \"texture\", \"transform\" or \"animate\"");
        n->label = where + " (" + splineSourceKind(v) + ")";
        // The node owns the spline source through hostEffect; effect points at it, as it points at
        // a module instance for an "effect" entry.
        n->hostEffect = makeSplineSource(v, where, f);
        n->effect = n->hostEffect.get();
    }
    const bool enabled = !v.contains("enabled") || f.boolean(v["enabled"], where + ".enabled");
    // A disabled effect is still checked in full.
    if (v.contains("effect")) effectNode(*n, v, where, className, depth);
    // Children are refused "texture", "transform" and "animate"."transform." keys, since only
    // top-level entries are placed.
    if (depth > 0 && (v.contains("texture") || v.contains("transform")))
        f.fail(n->label, "\"texture\" and \"transform\" go on entries of the chain, not on child effects");
    if (depth > 0 && v.contains("animate"))
        for (const auto& item : v["animate"].items())
            if (item.key().rfind("transform.", 0) == 0)
                f.fail(n->label + ": animate.\"" + item.key() + "\"",
                       "a transform goes on entries of the chain, not on child effects");
    // A disabled entry's "texture" and "transform" are checked as well.
    if (depth == 0) entryPlacement(*n, v);
    // A disabled entry returns null once fully checked; the node and its instance are dropped
    // here.
    if (!enabled) return nullptr;
    // Effects in the host's chain are live; SplineLoft skips children still at -1.
    n->effect->hostValue = 1.0f;
    return n;
}

void SceneBuilder::effectNode(ChainNode& n, const Json& v, const std::string& where, const std::string& className,
                              int depth) {
    const SceneFields& f = fields_;
    const int index = module_.indexOf(className);
    // An unknown class name is refused with the module's own text.
    if (index < 0) f.fail(where, module_.unknownEffectText(className));
    n.instance = std::make_unique<EffectInstance>(module_, index);
    if (!n.instance->valid()) f.fail(where, "the module gives no " + className + " at index " + std::to_string(index));
    n.effect = n.instance->get();
    if (v.contains("params") && !v["params"].is_object()) f.fail(where + ".params", "must be an object of name: value");
    if (v.contains("animate") && !v["animate"].is_object())
        f.fail(where + ".animate", "must be an object of name: [[time, value], ...]");
    // readParameters gets an empty object when "params" is absent and a null animate pointer when
    // "animate" is, returning the tracks and filling n.settings.
    n.tracks = readParameters(*n.instance, n.label, v.contains("params") ? v["params"] : Json::object(),
                              v.contains("animate") ? &v["animate"] : nullptr, f, &n.settings);
    // A value that "animate" drives is written every frame: not the effect's to replace.
    n.settings.erase(std::remove_if(n.settings.begin(), n.settings.end(),
                                    [&](const ParamSetting& s) {
                                        return std::any_of(n.tracks.begin(), n.tracks.end(),
                                                           [&](const ParamTrack& t) { return t.name == s.name; });
                                    }),
                     n.settings.end());
    // Inputs are read after the instance exists, because their declared types and labels come from
    // its registry.
    inputs(n, v, depth);
    if (v.contains("edition view")) n.editionView = f.boolean(v["edition view"], where + ".edition view");
}

void SceneBuilder::inputs(ChainNode& n, const Json& v, int depth) {
    const SceneFields& f = fields_;
    const std::vector<InputDecl>& declared = n.instance->registry().inputs();
    // The first declared input of that type (and label, when given); -1 when none.
    auto takes = [&](int type, const char* label) {
        for (size_t i = 0; i < declared.size(); ++i)
            if (declared[i].type == type && (!label || declared[i].label == label)) return int(i);
        return -1;
    };
    const std::string& cls = n.instance->className();
    if (v.contains("mesh")) {
        const int index = takes(kInputMeshFile, nullptr);
        if (index < 0) f.fail(n.label, cls + " takes no mesh file");
        // The projection and "weld" are read only for a mesh file, and both are passed to the
        // cache read.
        n.uv = uvMapping(v, n.label);
        if (v.contains("weld")) n.weld = f.boolean(v["weld"], n.label + ": weld");
        const std::string path = f.path(v["mesh"], n.label + ": mesh");
        MeshReadReport report;
        MeshReadOptions options;
        options.weld = n.weld;
        std::shared_ptr<const Mesh> mesh = cache_.mesh(path, options, n.uv, &report);
        const std::string notice = meshReadNotice(path, report);
        if (!notice.empty()) scene_.notices.push_back(scene_.file + ": " + n.label + ": " + notice);
        // Labels of meshes without texture coordinates are kept for uvNotice, which runs after the
        // whole chain is built.
        if (!mesh->hasUvs()) meshesWithoutUvs_.push_back(n.label);
        n.reader.setMesh(index, std::move(mesh));
        // deliveredInputs records every input index set here; meshInput remembers which one holds
        // the mesh.
        n.deliveredInputs.push_back(index);
        n.meshInput = index;
    } else if (v.contains("uv") || v.contains("uv axis")) {
        // "uv", "uv axis" and "weld" without "mesh" are refused rather than ignored.
        f.fail(n.label, "\"uv\" makes texture coordinates for a \"mesh\" file, and this entry gives none");
    } else if (v.contains("weld")) {
        f.fail(n.label, "\"weld\" says how a \"mesh\" file is read, and this entry gives none");
    }
    if (v.contains("mipmap count")) {
        // The integer input must carry the label "mipmap count", and the value must lie in 0..16.
        const int index = takes(kInputInteger, "mipmap count");
        if (index < 0) f.fail(n.label, cls + " takes no mipmap count");
        n.reader.setInteger(index, f.integerIn(v["mipmap count"], n.label + ": mipmap count", 0, 16));
        n.deliveredInputs.push_back(index);
    }
    if (v.contains("children")) {
        const int index = takes(kInputEffectList, nullptr);
        if (index < 0) f.fail(n.label, cls + " takes no child effects");
        const Json& list = v["children"];
        if (!list.is_array()) f.fail(n.label + ": children", "must be an array of effects");
        for (size_t i = 0; i < list.size(); ++i) {
            auto child = node(list[i], n.label + ": children[" + std::to_string(i) + "]", depth + 1);
            // Disabled children are skipped, so childList.effects and children stay parallel and
            // in file order.
            if (!child) continue;
            n.childList.effects.push_back(child->effect);
            n.children.push_back(std::move(child));
        }
        // childList lives inside the node, which is heap-owned through unique_ptr, so the pointer
        // handed to the reader keeps pointing at it.
        n.reader.setEffectList(index, &n.childList);
        n.deliveredInputs.push_back(index);
    }
}

std::array<float, 3> SceneBuilder::triple(const Json& v, const std::string& where, bool uniform) const {
    const float bound = SceneLimits::kMaxCoordinate;
    // With uniform a single number fills all three axes ("scale": 2 gives [2, 2, 2]); otherwise
    // exactly three numbers within kMaxCoordinate are required.
    if (uniform && v.is_number()) {
        const float s = fields_.numberIn(v, where, -bound, bound);
        return {s, s, s};
    }
    if (!v.is_array() || v.size() != 3)
        fields_.fail(where, uniform ? "must be a number or an array of 3 numbers [x, y, z]"
                                    : "must be an array of 3 numbers [x, y, z]");
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = fields_.numberIn(v[i], where + "[" + std::to_string(i) + "]", -bound, bound);
    return out;
}

void SceneBuilder::entryPlacement(ChainNode& n, const Json& v) {
    const SceneFields& f = fields_;
    if (v.contains("texture")) n.texture = cache_.image(f.path(v["texture"], n.label + ": texture"));
    static const char* const kParts[] = {"translate", "rotate", "scale"};
    // field maps a part index to that part's three floats: 0 translate, 1 rotate, 2 scale.
    auto field = [&](EntryTransform& t, size_t part) {
        return part == 0 ? t.translate.data() : part == 1 ? t.rotate.data() : t.scale.data();
    };
    if (v.contains("transform")) {
        const Json& t = v["transform"];
        const std::string where = n.label + ": transform";
        if (!t.is_object())
            f.fail(where,
                   "must be an object {\"translate\": [x, y, z], \"rotate\": [x, y, z] "
                   "(degrees), \"scale\": s or [x, y, z]}");
        f.onlyKeys(t, where, {"translate", "rotate", "scale"});
        // The transform starts from EntryTransform's defaults, and only the parts given replace
        // them.
        n.transform = std::make_unique<EntryTransform>();
        for (size_t part = 0; part < 3; ++part)
            if (t.contains(kParts[part])) {
                const auto values = triple(t[kParts[part]], where + "." + kParts[part], part == 2);
                std::copy(values.begin(), values.end(), field(*n.transform, part));
            }
    }
    if (!v.contains("animate")) return;
    for (const auto& item : v["animate"].items()) {
        const std::string& key = item.key();
        // Only "transform." keys are read here; the other "animate" keys belong to the effect's
        // parameters.
        if (key.rfind("transform.", 0) != 0) continue;
        const std::string where = n.label + ": animate.\"" + key + "\"";
        size_t part = 0;
        while (part < 3 && key != std::string("transform.") + kParts[part]) ++part;
        if (part == 3)
            f.fail(where,
                   "unknown transform part (valid: transform.translate, transform.rotate, "
                   "transform.scale)");
        // Animated parts create a transform when "transform" was absent, so the tracks have fields
        // to write.
        if (!n.transform) n.transform = std::make_unique<EntryTransform>();
        ParamTrack track;
        track.name = key;
        track.componentCount = 3;
        // The track writes straight into the node's transform, which is heap-owned, so these
        // pointers keep their target.
        for (size_t c = 0; c < 3; ++c) track.fields[c] = field(*n.transform, part) + c;
        readTrackKeys(
            track, item.value(), where, false,
            [&](const Json& value, const std::string& at, std::array<float, 4>& out) {
                // Keys follow the same rule as the plain part, so a scale key may be a single
                // number.
                const auto values = triple(value, at, part == 2);
                std::copy(values.begin(), values.end(), out.begin());
            },
            f);
        n.tracks.push_back(std::move(track));
    }
}

UvMapping SceneBuilder::uvMapping(const Json& v, const std::string& where) const {
    const SceneFields& f = fields_;
    UvMapping mapping;
    if (!v.contains("uv")) {
        // "uv axis" alone is refused: it only has meaning for a projection.
        if (v.contains("uv axis")) f.fail(where + ": uv axis", "goes with \"uv\": give a projection too");
        return mapping;
    }
    const std::string name = f.string(v["uv"], where + ": uv");
    mapping.projection = uvProjectionNamed(name);
    if (mapping.projection == UvProjection::None)
        f.fail(where + ": uv", "unknown projection \"" + name + "\" (valid: planar, box, cylinder, sphere)");
    // Each projection brings its own default axis, replaced only when "uv axis" is given.
    mapping.axis = defaultUvAxis(mapping.projection);
    if (v.contains("uv axis")) {
        const std::string axis = f.string(v["uv axis"], where + ": uv axis");
        if (axis != "x" && axis != "y" && axis != "z")
            f.fail(where + ": uv axis", "must be \"x\", \"y\" or \"z\", not \"" + axis + "\"");
        if (mapping.projection == UvProjection::Box)
            f.fail(where + ": uv axis", "a box projection uses all three axes");
        // 'x', 'y' and 'z' become 0, 1 and 2.
        mapping.axis = axis[0] - 'x';
    }
    return mapping;
}

}  // namespace

void ExposedParam::set(double value) const {
    // NaN leaves the field unchanged; any other value is clamped to 0..1, and a toggle then
    // becomes 1 at 0.5 or more (0.7 gives 1, 0.3 gives 0).
    if (std::isnan(value)) return;
    const float v = float(std::clamp(value, 0.0, 1.0));
    *field = toggle ? (v >= 0.5f ? 1.0f : 0.0f) : v;
}

// Fills a 256 by 144 picture with seven vertical bars, a grey ramp along the bottom rows and a
// block in the top-left corner.
std::unique_ptr<Texture> makeStandInPicture() {
    constexpr uint32_t kWidth = 256, kHeight = 144;
    // Seven bars, as a test card has them, over a ramp along the bottom fifth.
    static const uint32_t kBars[7] = {0xFFC0C0C0u, 0xFF00C0C0u, 0xFFC0C000u, 0xFF00C000u,
                                      0xFFC000C0u, 0xFF0000C0u, 0xFFC00000u};
    auto texture = std::make_unique<Texture>();
    texture->pixels = static_cast<uint32_t*>(std::malloc(size_t(kWidth) * kHeight * 4));
    // Allocation failure is reported as std::bad_alloc, as operator new would report it.
    if (!texture->pixels) throw std::bad_alloc();
    texture->width = kWidth;
    texture->height = kHeight;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint32_t fromTop = kHeight - 1 - y;  // rows are stored bottom row first
        for (uint32_t x = 0; x < kWidth; ++x) {
            // The bar is picked by x * 7 / 256: x 0..36 gives bar 0, x 37 gives bar 1, and x 255
            // gives bar 6.
            uint32_t rgba = kBars[x * 7 / kWidth];
            // kHeight * 4 / 5 is 115, so rows 115..143 from the top, stored rows 0..28, hold the
            // ramp.
            if (fromTop >= kHeight * 4 / 5) {
                // grey runs from 0 at x 0 to 255 at x 255 and is written to all three colour
                // channels.
                const uint32_t grey = x * 255 / (kWidth - 1);
                rgba = 0xFF000000u | grey << 16 | grey << 8 | grey;
            }
            // The top 24 rows of the leftmost 32 columns are overwritten last, so the block covers
            // the bars there.
            if (fromTop < kHeight / 6 && x < kWidth / 8) rgba = 0xFFFFFFFFu;
            texture->pixels[size_t(y) * kWidth + x] = rgba;
        }
    }
    texture->pixelsValid = 1;
    return texture;
}

std::shared_ptr<Mesh> readEntryMesh(const std::string& path, const ChainNode& node, MeshReadReport* report) {
    MeshReadOptions options;
    options.weld = node.weld;
    // This reads the file directly, not through the cache, with the node's weld setting, then
    // generates texture coordinates from its mapping.
    std::shared_ptr<Mesh> mesh = readMesh(path, options, report);
    generateUvs(*mesh, node.uv);
    return mesh;
}

std::string meshReadNotice(const std::string& path, const MeshReadReport& report) {
    const unsigned n = report.degenerateTriangles;
    // No degenerate triangles gives an empty notice, which callers test for before adding it.
    if (n == 0) return "";
    // The wording follows the count: 1 gives "triangle has ... is ... it", any other count the
    // plural forms.
    return path + ": " + std::to_string(n) + (n == 1 ? " triangle has" : " triangles have") +
           " two corners on one position once the vertices are welded and " + (n == 1 ? "is" : "are") +
           " left out (\"weld\": false keeps " + (n == 1 ? "it" : "them") + ")";
}

bool needsUvs(const std::string& className) {
    // A linear search of the catalogue; a class not listed counts as needing no texture
    // coordinates.
    for (const meshfx::EffectClassInfo& info : meshfx::kEffectClasses)
        if (className == info.name) return info.needsUvs;
    return false;
}

Matrix4 EntryTransform::matrix() const {
    constexpr float kRadians = float(M_PI / 180.0);
    // Z·Y·X order: a point is turned about x first, then y, then z.
    const Matrix4 rotation = axisAngleRotation({0, 0, 1}, rotate[2] * kRadians) *
                             axisAngleRotation({0, 1, 0}, rotate[1] * kRadians) *
                             axisAngleRotation({1, 0, 0}, rotate[0] * kRadians);
    Matrix4 m = rotation;
    // Scaling each column of the rotation part means scale acts before rotation, so a scaled mesh
    // is turned as a whole.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) m.m[column * 4 + row] *= scale[size_t(column)];
    // With the column-major layout (column * 4 + row), indices 12..14 are the translation column.
    m.m[12] = translate[0];
    m.m[13] = translate[1];
    m.m[14] = translate[2];
    return m;
}

std::vector<std::string> overrideNotices(const Scene& scene) {
    std::vector<std::string> lines;
    auto walk = [&](auto& self, const ChainNode& n) -> void {
        // Only module instances have settings; spline sources are passed over, but children are
        // visited.
        if (n.instance)
            for (std::string& line :
                 overriddenSettings(n.instance->classIndex(), n.label, n.settings, n.instance->registry()))
                lines.push_back(scene.file + ": " + line);
        for (const auto& child : n.children) self(self, *child);
    };
    for (const auto& n : scene.chain) walk(walk, *n);
    return lines;
}

std::unique_ptr<Scene> buildScene(const SceneDocument& document, const Module& module, ReadCache* cache) {
    std::unique_ptr<ReadCache> own;
    // Without a cache from the caller a private one is made, and it lives only until this call
    // returns.
    if (!cache) {
        own = std::make_unique<ReadCache>();
        cache = own.get();
    }
    auto scene = std::make_unique<Scene>();
    scene->file = document.name;
    // The builder is a temporary used in one expression, so its references to scene, module and
    // cache cannot outlive them.
    SceneBuilder(*scene, document.baseDir, module, *cache).build(document.doc);
    return scene;
}

std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& name, const std::string& baseDir,
                                  const Module& module, ReadCache* cache) {
    // The document name serves both for parse messages and as the scene's file name.
    return buildScene({parseJson(text, name), name, baseDir}, module, cache);
}

void readSceneFiles(const SceneDocument& document, ReadCache& cache) {
    const Json& doc = document.doc;
    // Loads into the cache what a later build would read; anything it cannot resolve or read is
    // skipped, with exceptions swallowed.
    if (!doc.is_object()) return;
    // Names as SceneFields::path resolves them; anything odd is left for the
    // build to refuse with its line.
    auto resolved = [&](const Json& v) {
        if (!v.is_string()) return std::string();
        const std::string name = v.get<std::string>();
        // Non-strings, empty names and "input" name no file.
        if (name.empty() || name == "input") return std::string();
        // A name starting with '/' is used as it is; others are joined to the base directory when
        // there is one.
        return name[0] == '/' || document.baseDir.empty() ? name : document.baseDir + "/" + name;
    };
    auto image = [&](const Json& v) {
        const std::string path = resolved(v);
        if (path.empty()) return;
        try {
            cache.image(path);
        } catch (const std::exception&) {}
    };
    for (const char* key : {"texture", "background"})
        if (doc.contains(key)) image(doc[key]);
    if (doc.contains("audio")) {
        const std::string path = resolved(doc["audio"]);
        try {
            // The bands requested are worked out from the document, so the cached analysis is
            // asked for with the bands a build would use.
            if (!path.empty()) cache.audio(path, bandsOfDocument(doc));
        } catch (const std::exception&) {}
    }
    if (!doc.contains("chain") || !doc["chain"].is_array()) return;
    auto walk = [&](auto& self, const Json& list, int depth) -> void {
        // Nesting deeper than kMaxDepth is not walked, matching the limit node() enforces.
        if (depth > SceneLimits::kMaxDepth) return;
        for (const Json& e : list) {
            if (!e.is_object()) continue;
            if (e.contains("texture")) image(e["texture"]);
            if (e.contains("mesh")) {
                const std::string path = resolved(e["mesh"]);
                MeshReadOptions options;
                // "weld" is used only when it is a boolean; anything else keeps the default
                // options.
                if (e.contains("weld") && e["weld"].is_boolean()) options.weld = e["weld"].get<bool>();
                try {
                    // The mesh is cached with no texture-coordinate mapping, whatever "uv" the
                    // entry gives.
                    if (!path.empty()) cache.mesh(path, options, UvMapping{});
                } catch (const std::exception&) {}
            }
            if (e.contains("children") && e["children"].is_array()) self(self, e["children"], depth + 1);
        }
    };
    walk(walk, doc["chain"], 0);
}

SceneDocument readSceneDocument(const std::string& path) {
    // The file is read with kMaxFileBytes as its bound, and its folder becomes the base for
    // relative paths.
    const std::string text = readFile(path, SceneLimits::kMaxFileBytes);
    return {parseJson(text, path), path, folderOf(path)};
}

std::unique_ptr<Scene> loadScene(const std::string& path, const Module& module, ReadCache* cache) {
    // Reads, parses and builds in one call; a caller-given cache is reused, otherwise a private
    // one is made.
    return buildScene(readSceneDocument(path), module, cache);
}

}  // namespace fxhost
