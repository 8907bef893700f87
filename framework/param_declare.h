// Parameter declaration: every parameter is a float field of the effect,
// registered with the host by address under a name whose suffix tells its
// kind (ParamKindSuffix, framework/host.h; none for a plain value).
#pragma once

#include "framework/host.h"

namespace fx {

// Each declare* composes the full name in one static buffer of its own, shared
// by all effects; the host copies the name during addParameter.
void declareToggle(ParameterList* list, const char* name, float* field, bool defaultOn);
// The default is signed (-1..1); the field stores it as (default + 1) / 2.
void declareScalar(ParameterList* list, const char* name, float* field, float defaultSigned);
void declareColor(ParameterList* list, const char* name, float* rgba, const float* defaultRgba);
// Registers alpha first, then red, green, blue.
void declareColorAlpha(ParameterList* list, const char* name, float* rgba, const float* defaultRgba);
void declarePoint(ParameterList* list, const char* name, float* xyz, const float* defaultXyz);
// A plain value: writes the default, then registers the bare name.
void declarePlain(ParameterList* list, const char* name, float* field, float defaultValue);

}  // namespace fx
