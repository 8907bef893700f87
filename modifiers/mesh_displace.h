// MeshDisplace: pushes the current mesh in or out by the brightness of the
// current texture.
//
// Brightness of a texel: L = trunc(k g G + k b B + k r R) with the "reference"
// weights (r, g, b) and k = 1 / (r + g + b); "use alpha" scales it by A / 255
// (integer arithmetic); "intensity" (signed, -1..1) scales the result.
//   - point mode ("use faces" off): each vertex moves along its normal by
//     brightness / 16, sampled at the vertex's texture coordinate;
//   - face mode: each triangle samples at the mean of its corners' texture
//     coordinates and moves its three corners by brightness / 48 along the
//     direction from the origin to the sum of their positions as they stand
//     then, so a vertex shared by n triangles moves n times.
// Coordinates wrap into 0..1 before sampling (0 and 1 pick the first and last
// texel). A vertex's coordinate is the one its first triangle gives it;
// vertices no triangle uses sample at (0, 0). Normals stay as copied.
//
// With "use luminance" on, "reference" is held at (0.299, 0.587, 0.114, 0).
// A reference whose red, green and blue sum to 0, or a texture that yields no
// pixels, displaces nothing. The output is recomputed from the current mesh
// after every time update (and input), so displacements never accumulate. A
// current mesh without normals is given them first.
#pragma once

#include <vector>

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"

struct Texture;

class MeshDisplace : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override {
        return "Displaces current mesh's points/faces according to current texture.";
    }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryModifier; }

    bool setInput(int inputIndex, InputReader* reader) override;
    void prepare(float time) override;
    bool process(Context* context) override;
    void declareParameters(ParameterList* list) override;

    static constexpr float kLuminanceWeights[4] = {0.299f, 0.587f, 0.114f, 0.0f};

    float intensity = 0.5f;                               // signed scalar
    float aliasing = 0.0f;                                // plain value, shown but not used
    float useFaces = 1.0f;                                // toggle
    float useLuminance = 1.0f;                            // toggle
    float useAlpha = 0.0f;                                // toggle
    float reference[4] = {0.299f, 0.587f, 0.114f, 0.0f};  // colour with alpha
    Mesh mesh;
    bool stale = true;

private:
    // Reads one texel's signed brightness; see the class comment.
    class Sampler;

    void displace(const Sampler& sampler);
    void displacePoints(const Sampler& sampler);
    void displaceFaces(const Sampler& sampler);
    // Fills vertexUvs_ with one texture coordinate per position index.
    void buildVertexUvs();

    std::vector<Vec2> vertexUvs_;  // reused between computations
};
