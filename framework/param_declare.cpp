/*
 * Writes each parameter's default into its field, then registers the field under its name plus its
 * ParamKindSuffix, with one registration per component for a colour or a point. The composed names
 * live in file-scope buffers, one per kind, and the next declaration of that kind overwrites them.
 */
#include "framework/param_declare.h"

#include <cstdio>

namespace fx {
namespace {

// Composes name + suffix into buffer (bounded) and registers it.
template <size_t N>
void registerNamed(char (&buffer)[N], ParameterList* list, const char* name, const char* suffix, float* field) {
    // snprintf cuts a composed name longer than 255 characters, and with it the suffix that
    // rangeOf reads the kind from.
    std::snprintf(buffer, N, "%s%s", name, suffix);
    list->addParameter(buffer, field);
}

char toggleName[256];
char scalarName[256];
char colorName[256];
char colorAlphaName[256];
char pointName[256];

using Suffix = ParamKindSuffix;

}  // namespace

void declareToggle(ParameterList* list, const char* name, float* field, bool defaultOn) {
    *field = defaultOn ? 1.0f : 0.0f;
    registerNamed(toggleName, list, name, Suffix::kToggle, field);
}

void declareScalar(ParameterList* list, const char* name, float* field, float defaultSigned) {
    *field = (defaultSigned + 1.0f) * 0.5f;
    // A signed default d is stored as (d + 1) / 2: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1,
    // which keeps the field inside the 0..1 range that sanitize holds it to.
    registerNamed(scalarName, list, name, Suffix::kSigned, field);
}

void declareColor(ParameterList* list, const char* name, float* rgba, const float* defaultRgba) {
    // All four components are written, but only red, green and blue are registered, so alpha keeps
    // its default.
    for (int i = 0; i < 4; ++i) rgba[i] = defaultRgba[i];
    registerNamed(colorName, list, name, Suffix::kRed, &rgba[0]);
    registerNamed(colorName, list, name, Suffix::kGreen, &rgba[1]);
    registerNamed(colorName, list, name, Suffix::kBlue, &rgba[2]);
}

void declareColorAlpha(ParameterList* list, const char* name, float* rgba, const float* defaultRgba) {
    for (int i = 0; i < 4; ++i) rgba[i] = defaultRgba[i];
    registerNamed(colorAlphaName, list, name, Suffix::kAlpha, &rgba[3]);
    registerNamed(colorAlphaName, list, name, Suffix::kRed, &rgba[0]);
    registerNamed(colorAlphaName, list, name, Suffix::kGreen, &rgba[1]);
    registerNamed(colorAlphaName, list, name, Suffix::kBlue, &rgba[2]);
}

void declarePoint(ParameterList* list, const char* name, float* xyz, const float* defaultXyz) {
    // The point suffixes are what give these three fields the -kPointBound..kPointBound range in
    // HostFields::rangeOf.
    for (int i = 0; i < 3; ++i) xyz[i] = defaultXyz[i];
    registerNamed(pointName, list, name, Suffix::kPointX, &xyz[0]);
    registerNamed(pointName, list, name, Suffix::kPointY, &xyz[1]);
    registerNamed(pointName, list, name, Suffix::kPointZ, &xyz[2]);
}

void declarePlain(ParameterList* list, const char* name, float* field, float defaultValue) {
    *field = defaultValue;
    list->addParameter(name, field);
}

}  // namespace fx
