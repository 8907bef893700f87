// MeshHatching: renders the current mesh as a pen-and-ink drawing.
//
// The strokes come from six tone textures (tone_textures.h), built with the
// context's texture as the stroke image before the first drawing and again
// whenever the "mipmap count" input or leaving the edition mode asks for it.
//
// Tone per vertex: 2 * offset - 1, plus d . n for every enabled directional
// light (w = 0) whose direction d (towards the surface, in object space
// through the inverse modelview) faces the normal n, capped at 1. A surface
// turned away from the light gets more strokes. Positional lights, the
// lights' colours and meshes without normals leave the tone at the offset.
//
// Shading (the three toggles are kept mutually exclusive by prepare()):
//   flat     one level per triangle, from its first corner: round(6 * tone)
//   gouraud  each corner's level, mixed across the triangle by barycentric
//            weight over a black base pass
//   smooth   all six levels, level l weighted 1 - |l + 1 - 6 * tone| within
//            one step, over a black base pass; tinted by "color"
//
// Edition mode shows the preview of hatching_preview.h instead of the mesh,
// with "edition view" as its view. Switching the mode off rebuilds the tone
// textures; stroke parameters changed while it is off take effect at the next
// rebuild.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"
#include "hatching/hatching_generator.h"
#include "hatching/tone_textures.h"

class MeshHatching : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    static constexpr int kToneLevels = fx::kToneLevels;
    static constexpr int kToneSide = fx::kToneSide;

    // The text is fixed by the binary contract with hosts: it must not be corrected.
    const char* getDescription() override { return "FIXME"; }
    const char* getAuthor() override { return "Ardis KOVELT"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareInputs(ParameterList* list) override;
    // Input 0, "mipmap count": a non-zero count schedules a rebuild.
    bool setInput(int inputIndex, InputReader* reader) override;
    void declareParameters(ParameterList* list) override;
    bool reset(int) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    // Tone level (0..5) of flat and Gouraud shading: 6 * tone rounded half up,
    // read as a choice among six levels (held within them, NaN at 0).
    static int toneLevel(float tone);
    // Fills tones, one per vertex, from the offset and the enabled lights.
    void computeTones(const Mesh& mesh);

    HatchingGenerator generator;
    Texture toneTextures[kToneLevels];
    // Levels of each tone texture rendered stroke by stroke. Starts at the
    // declared default, 1, so a host that never sends the input still gets
    // textures.
    uint32_t mipmapCount = 1;
    float editionMode = 1.0f;  // toggle, on
    float editionModePrevious = 1.0f;
    float editionView = 1.0f;  // 0: overview; else the tone at 6 * value
    // Starts set: the tone textures are built before the first drawing.
    bool rebuildNeeded = true;
    float color[4] = {1.0f, 1.0f, 1.0f, 0.0f};  // r, g, b registered
    float offset = 0.5f;                        // signed: starting tone
    float flatPrevious = 0.0f;
    float flat = 0.0f;  // toggle, off
    float gouraudPrevious = 0.0f;
    float gouraud = 0.0f;  // toggle, off
    float smoothPrevious = 1.0f;
    float smooth = 1.0f;  // toggle, on

    std::vector<float> tones;  // per vertex, reused from frame to frame

private:
    std::vector<uint8_t> cornerLevels;  // Gouraud: tone level per corner, reused

    void drawFlat(const Mesh& mesh);
    void drawGouraud(const Mesh& mesh);
    void drawSmooth(const Mesh& mesh);
    void bindToneLevel(int level);
};
