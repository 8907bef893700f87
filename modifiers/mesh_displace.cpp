/*
 * Moves a copy of the incoming mesh by the brightness of the current texture, read at the mesh's
 * texture coordinates. process() rebuilds only when stale, and both setInput() and every prepare()
 * set that flag. A rebuild copies the source whole and builds a Sampler from the reference
 * weights, the alpha switch and the intensity. If the sampler is active, it gathers one uv per
 * vertex (buildVertexUvs) and then moves either each vertex along its normal or each triangle away
 * from the origin. The result lives in the effect's own mesh member, which becomes the context's
 * output.
 */
#include "modifiers/mesh_displace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/records.h"
#include "modifiers/texcoord_wrap.h"

namespace {

// Displacement per unit of brightness: along the normal in point mode, along
// the triangle's centre direction in face mode.
constexpr float kPointStep = 0.0625f;
constexpr float kFaceStep = 0.0208333f;

// The largest float below 2^31: brightness levels are kept inside int32.
constexpr float kLevelLimit = 2147483520.0f;

}  // namespace

// Turns a texel into a signed displacement amount. It keeps a raw pointer to the texture's pixel
// copy, so the texture must outlive the sampler and leave its pixels unchanged.
class MeshDisplace::Sampler {
public:
    Sampler(Texture* texture, const float* reference, bool useAlpha, float intensity)
        : useAlpha_(useAlpha), intensity_(fx::signedValue(intensity)) {
        const float sum = reference[0] + reference[1] + reference[2];
        // A reference of no weight at all defines no brightness: nothing moves.
        if (sum == 0.0f || intensity_ == 0.0f || !texture) return;
        // Rescales the weights to sum 1: [2, 0, 2] becomes [0.5, 0, 0.5].
        const float k = 1.0f / sum;
        kr_ = k * reference[0];
        kg_ = k * reference[1];
        kb_ = k * reference[2];
        // No GL texture and no valid copy in memory: no texel to read.
        const uint32_t* pixels = texture->readPixels();
        // readPixels() may return storage that was never filled, so pixelsValid is checked too; a
        // zero width or height would make width_ - 1 wrap.
        if (!pixels || !texture->pixelsValid || texture->width == 0 || texture->height == 0) return;
        pixels_ = pixels;
        width_ = texture->width;
        height_ = texture->height;
        // A wrapped coordinate is scaled by width - 1: for a 256-wide image, 0.5 gives column
        // int(127.5) = 127. The min() in brightness() keeps the index inside the image.
        columnSpan_ = float(width_ - 1);
        rowSpan_ = float(height_ - 1);
    }

    // False when every brightness would be 0.
    bool active() const { return pixels_ != nullptr; }

    float brightness(float u, float v) const {
        const uint32_t x = std::min(uint32_t(columnSpan_ * fx::wrapUnit(u)), width_ - 1);
        const uint32_t y = std::min(uint32_t(rowSpan_ * fx::wrapUnit(v)), height_ - 1);
        const uint32_t p = pixels_[size_t(y) * width_ + x];
        // Red is the lowest byte, green the next, blue bits 16 to 23, alpha the top byte.
        const float r = float(p & 0xFFu), g = float((p >> 8) & 0xFFu), b = float((p >> 16) & 0xFFu);
        const float weighted = kg_ * g + kb_ * b + kr_ * r;
        // Non-negative weights give 0..255; weights of mixed sign may not.
        int64_t level;
        // weighted == weighted is false only for NaN, which gives level 0. Other values in range
        // truncate toward zero, so 127.9 becomes 127.
        if (weighted >= kLevelLimit)
            level = int64_t(kLevelLimit);
        else if (weighted <= -kLevelLimit)
            level = -int64_t(kLevelLimit);
        else
            level = weighted == weighted ? int64_t(int32_t(weighted)) : 0;
        // Integer scaling truncates: level 200 with alpha 128 gives 25600 / 255 = 100. int64 keeps
        // the product from overflowing near the level limit.
        if (useAlpha_) level = int64_t(p >> 24) * level / 255;
        return intensity_ * float(level);
    }

private:
    const uint32_t* pixels_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    float columnSpan_ = 0.0f, rowSpan_ = 0.0f;
    float kr_ = 0.0f, kg_ = 0.0f, kb_ = 0.0f;
    bool useAlpha_;
    float intensity_;
};

void MeshDisplace::declareParameters(ParameterList* list) {
    fx::declareToggle(list, "use faces", &useFaces, true);
    fx::declareToggle(list, "use alpha", &useAlpha, false);
    fx::declareToggle(list, "use luminance", &useLuminance, true);
    fx::declareColorAlpha(list, "reference", reference, kLuminanceWeights);
    fx::declarePlain(list, "aliasing", &aliasing, 0.0f);
    fx::declareScalar(list, "intensity", &intensity, 0.0f);
}

// Any new input marks the cached result stale, so the next process() rebuilds it.
bool MeshDisplace::setInput(int, InputReader*) {
    stale = true;
    return true;
}

// While use luminance is on, this holds all four reference values at the luminance weights. It
// also marks the result stale every frame, so process() rebuilds once after each prepare() and
// reuses the result on later calls.
void MeshDisplace::prepare(float) {
    if (fx::isOn(useLuminance) && !std::equal(reference, reference + 4, kLuminanceWeights))
        std::copy(kLuminanceWeights, kLuminanceWeights + 4, reference);
    stale = true;
}

// Returns false and sets no output when there is no mesh with readable texture coordinates or no
// texture.
bool MeshDisplace::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    Mesh* source = context->getMesh();
    if (!source || !source->hasUvs()) return false;
    if (!context->hasTexture(1)) return false;
    Texture* texture = context->getTexture();
    if (!texture) return false;

    if (stale) {
        // Normals are computed on the incoming mesh itself when it lacks them, which changes the
        // source; kAllParts then copies them.
        if (!source->hasNormals()) source->computeNormals();
        mesh.copyFrom(*source, Mesh::kAllParts);
        if (!mesh.hasNormals()) mesh.computeNormals();
        const Sampler sampler(texture, reference, fx::isOn(useAlpha), intensity);
        // An inactive sampler leaves the copy undisplaced, but it is still output.
        if (sampler.active()) displace(sampler);
        stale = false;
    }
    // The output is the effect's own mesh and stays valid until the next rebuild.
    context->setMesh(&mesh);
    return true;
}

void MeshDisplace::displace(const Sampler& sampler) {
    buildVertexUvs();
    if (fx::isOn(useFaces))
        displaceFaces(sampler);
    else
        displacePoints(sampler);
}

// Walks the corners backwards so that the first triangle to use a vertex has
// the last word. Corners whose indices lie outside their arrays are skipped.
void MeshDisplace::buildVertexUvs() {
    const unsigned vertices = mesh.vertexCount();
    // A vertex that no valid corner reaches keeps uv (0, 0). At a seam, where one vertex has
    // several uvs, the lowest-numbered triangle's uv wins.
    vertexUvs_.assign(vertices, Vec2{0.0f, 0.0f});
    const size_t corners = size_t(mesh.faceCount()) * 3;
    // Without uvFaces covering every corner, every vertex samples at (0, 0).
    if (!mesh.uvFaces || mesh.uvFaces->size() < corners) return;
    const int32_t* faces = mesh.faces->data();
    const int32_t* uvFaces = mesh.uvFaces->data();
    const Vec2* uvs = mesh.uvs->data();
    const uint32_t uvTotal = mesh.uvCount();
    Vec2* out = vertexUvs_.data();
    for (size_t i = corners; i-- > 0;) {
        const uint32_t vertex = uint32_t(faces[i]), uv = uint32_t(uvFaces[i]);
        if (vertex < vertices && uv < uvTotal) out[vertex] = uvs[uv];
    }
}

void MeshDisplace::displacePoints(const Sampler& sampler) {
    Vec3* positions = mesh.positions->data();
    const Vec3* normals = mesh.normals->data();
    const Vec2* uvs = vertexUvs_.data();
    const unsigned vertices = mesh.vertexCount();
    for (unsigned i = 0; i < vertices; ++i) {
        const float b = sampler.brightness(uvs[i].u, uvs[i].v);
        // Unit normals move a vertex by b * 0.0625. Vertices no triangle uses have zero normals
        // from computeNormals(), so they stay put.
        positions[i] += normals[i] * (b * kPointStep);
    }
}

void MeshDisplace::displaceFaces(const Sampler& sampler) {
    Vec3* positions = mesh.positions->data();
    // With no faces the triangle count is 0, so the null pointer is never read.
    const int32_t* faces = mesh.faces ? mesh.faces->data() : nullptr;
    const Vec2* uvs = vertexUvs_.data();
    const unsigned vertices = mesh.vertexCount();
    const unsigned triangles = mesh.faceCount();
    for (unsigned f = 0; f < triangles; ++f) {
        const uint32_t a = uint32_t(faces[3 * f]), b = uint32_t(faces[3 * f + 1]), c = uint32_t(faces[3 * f + 2]);
        if (a >= vertices || b >= vertices || c >= vertices) continue;
        // The centre's uv is the mean of the three per-vertex uvs from buildVertexUvs(), not of
        // the triangle's own uv corners.
        const float u = (uvs[a].u + uvs[b].u + uvs[c].u) / 3.0f;
        const float v = (uvs[a].v + uvs[b].v + uvs[c].v) / 3.0f;
        const float value = sampler.brightness(u, v) * kFaceStep;
        // Corners moved by earlier triangles count where they stand now.
        const Vec3 direction = normalized(positions[a] + positions[b] + positions[c]);
        // The corner sum points from the origin toward the centroid. A triangle centred on the
        // origin gets a zero direction and does not move.
        const Vec3 step = direction * value;
        positions[a] += step;
        positions[b] += step;
        positions[c] += step;
    }
}

// Host-facing descriptions, one row for each parameter declared in declareParameters(), under the
// same names.
fx::EffectMeaning MeshDisplace::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"use faces",
         "On (the default): each triangle moves as a whole, by the brightness at its centre, away from the origin, "
         "so a mesh breaks into slabs (a vertex shared by several triangles moves once for each). Off: each vertex "
         "moves along its normal by the brightness under it, which keeps the surface whole: relief, terrain."},
        {"use alpha", "Weighs the brightness by the image's alpha, so transparent parts stay where they are."},
        {"use luminance",
         "Measures brightness as the eye does (0.299 red, 0.587 green, 0.114 blue). Off, \"reference\" gives the "
         "weights."},
        {"reference",
         "The weights of red, green and blue in the brightness (scaled to sum 1), used while \"use luminance\" is "
         "off: [1, 0, 0] displaces by the red channel alone. Its alpha is not used.",
         "held at [0.299, 0.587, 0.114, 0] every frame while \"use luminance\" is on"},
        {"aliasing", "Not used: kept so that hosts show the effect's full set; it changes nothing."},
        {"intensity",
         "How far and which way, linear: 0 (the default) moves nothing, positive pushes bright parts out, "
         "negative in. At 1 a white texel moves a vertex 16 units (vertex mode) or a triangle 5.3 units (face "
         "mode); 0.05 to 0.2 suits a 10-unit plane."},
    };
    return {
        "Pushes the mesh in or out by the brightness of the current texture, read at the mesh's texture "
        "coordinates: a smooth height map on a fine plane makes terrain. Needs texture coordinates; the "
        "result is made afresh from the incoming mesh every frame, so nothing accumulates.",
        fx::rowsOf(kRows),
        {}};
}
