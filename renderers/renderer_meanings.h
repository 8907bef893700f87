// The texts of the parameters the renderers share (see framework/param_meaning.h).
#pragma once

#include "framework/param_meaning.h"
#include "gl/state.h"

namespace fx {

// The blend modes' names come from their table (gl/state.h).
inline constexpr ParamMeaning kBlendingModeMeaning = choiceMeaning(
    "blending mode",
    "How the drawing mixes with what is already in the picture: none (opaque), add (brightens, glows), alpha "
    "(see-through by the colour's alpha), multiply (darkens like a filter), reverse-subtract "
    "(the picture minus the colour), subtract (the colour minus the picture), min (the smaller of the two) or max "
    "(the larger); the entries past these draw as none. Only the opaque and "
    "alpha modes hide what is drawn behind.",
    kBlendModeNames, kBlendModeChoices);

// Index order matches the culling choice index, so 0 is none, 1 back faces and 2 front faces.
inline constexpr const char* kCullingNames[] = {"none", "back faces", "front faces"};
// The count 3 must equal the size of kCullingNames and the 3 passed to choiceIndex in
// surfaceSettings.
inline constexpr ParamMeaning kCullingMeaning = choiceMeaning(
    "culling",
    "Which side of the triangles is left out: none (both sides drawn), back faces (the default: the side facing "
    "away, as for a closed solid) or front faces (shows the inside of a closed mesh).",
    kCullingNames, 3);

// The third text is an extra note for the parameter; it describes what prepare's forceOpaqueAlpha
// call does each frame.
inline constexpr ParamMeaning kSurfaceColorMeaning{
    "color",
    "The colour the surface is drawn in (it multiplies the image for the textured renderers); its alpha is the "
    "see-through amount in the alpha blending mode and weighs the add and subtract modes.",
    "its alpha is set to 1 every frame while \"blending mode\" is none or multiply"};

// The toggle becomes SurfaceSettings.flat, which selects GL_FLAT and the drawFlat path.
inline constexpr ParamMeaning kFlatMeaning{
    "flat", "Faceted shading: each triangle gets one normal of its own, so hard edges show. Off: smooth shading."};

// surfaceSettings makes lit true only when the context has lighting on and this toggle is on.
inline constexpr ParamMeaning kReceiveLightsMeaning{
    "receive lights",
    "Lit by the scene's lights when the scene has lighting on; off, or in an unlit scene, the colour is drawn as it "
    "is, without shading."};

// Off passes smoothFiltering false to bindContextTexture; the scope restores trilinear filters
// afterwards.
inline constexpr ParamMeaning kFilteringMeaning{
    "filtering", "Smooth (trilinear) sampling of the image; off shows its pixels as hard squares."};

}  // namespace fx
