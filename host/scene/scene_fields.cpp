/*
 * Implements the field readers that a scene reader calls for each value of a scene document. Each
 * reader checks the JSON kind and range and returns the value, or throws through fail() with the
 * file, the place and the problem on one line. The composite readers (vec3, colour, path) build on
 * the scalar ones, so a bad component is reported at its own place, with its index appended to
 * where.
 */
#include "host/scene/scene_fields.h"

#include "host/base/host_error.h"
#include "host/scene/scene_limits.h"

namespace fxhost {

// The separator goes in only once text holds something, so one name comes back alone and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

void SceneFields::fail(const std::string& where, const std::string& problem) const {
    throw HostError(file_ + ": " + (where.empty() ? "" : where + ": ") + problem);
}

void SceneFields::onlyKeys(const Json& object, const std::string& where,
                           std::initializer_list<const char*> valid) const {
    // Fails on the first key, in the object's iteration order, that is not listed. The message
    // lists every valid key so the writer sees what is accepted.
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* k : valid) known = known || item.key() == k;
        if (known) continue;
        std::vector<std::string> names(valid.begin(), valid.end());
        fail(where, "unknown key \"" + item.key() + "\" (valid: " + joined(names) + ")");
    }
}

float SceneFields::number(const Json& v, const std::string& where) const { return finiteNumber(v, file_, where); }

float SceneFields::numberIn(const Json& v, const std::string& where, float lo, float hi) const {
    const float x = number(v, where);
    // Both bounds are inclusive. lo, hi and x are printed through Json dumps, so they appear in
    // JSON number notation.
    if (x < lo || x > hi)
        fail(where, "must be between " + Json(lo).dump() + " and " + Json(hi).dump() + ", not " + Json(x).dump());
    return x;
}

int SceneFields::integerIn(const Json& v, const std::string& where, int lo, int hi) const {
    // Only JSON integers pass, so 2.0 is refused as well as 2.5. The value is range-checked as
    // int64_t before it is narrowed to int.
    if (!v.is_number_integer() && !v.is_number_unsigned())
        fail(where, std::string("must be a whole number, not ") + jsonKindName(v));
    const auto x = v.get<int64_t>();
    if (x < lo || x > hi)
        fail(where,
             "must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " + std::to_string(x));
    return int(x);
}

Vec3 SceneFields::vec3(const Json& v, const std::string& where) const {
    if (!v.is_array() || v.size() != 3) fail(where, "must be an array of 3 numbers [x, y, z]");
    // Each axis is held to plus or minus kMaxCoordinate, so that later lengths and products of
    // points stay finite.
    const float bound = SceneLimits::kMaxCoordinate;
    return {numberIn(v[0], where + "[0]", -bound, bound), numberIn(v[1], where + "[1]", -bound, bound),
            numberIn(v[2], where + "[2]", -bound, bound)};
}

std::array<float, 4> SceneFields::colour(const Json& v, const std::string& where) const {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        fail(where, "must be a colour: an array [r, g, b] or [r, g, b, a] of numbers in 0..1");
    // Starts opaque black, so a three-element colour keeps alpha 1 and a four-element one
    // overwrites it.
    std::array<float, 4> c{0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) c[i] = numberIn(v[i], where + "[" + std::to_string(i) + "]", 0, 1);
    return c;
}

std::string SceneFields::string(const Json& v, const std::string& where) const {
    if (!v.is_string()) fail(where, std::string("must be a string, not ") + jsonKindName(v));
    return v.get<std::string>();
}

bool SceneFields::boolean(const Json& v, const std::string& where) const {
    if (!v.is_boolean()) fail(where, std::string("must be true or false, not ") + jsonKindName(v));
    return v.get<bool>();
}

std::string SceneFields::path(const Json& v, const std::string& where) const {
    const std::string name = string(v, where);
    if (name.empty()) fail(where, "is empty: give a file name");
    // An absolute name, or any name when there is no base folder, is returned unchanged. Otherwise
    // it is joined with "/": a baseDir_ of "scenes" and "a.png" give "scenes/a.png".
    if (name[0] == '/' || baseDir_.empty()) return name;
    return baseDir_ + "/" + name;
}

}  // namespace fxhost
