#include "gl/state.h"

#include <cmath>

#include "gl/platform.h"

#ifndef GL_FUNC_ADD
#define GL_FUNC_ADD 0x8006
#define GL_MIN 0x8007
#define GL_MAX 0x8008
#define GL_FUNC_SUBTRACT 0x800A
#define GL_FUNC_REVERSE_SUBTRACT 0x800B
#endif

namespace fx {
namespace {

using BlendEquationFn = void (*)(GLenum);
BlendEquationFn blendEquation = nullptr;

BlendEquationFn lookUpBlendEquation() {
    if (!blendEquation) blendEquation = reinterpret_cast<BlendEquationFn>(glProcAddress("glBlendEquationEXT"));
    return blendEquation;
}

struct BlendMode {
    GLenum source, destination, equation;  // equation 0: none
};

constexpr BlendMode kBlendModes[8] = {
    {0, 0, 0},
    {GL_SRC_ALPHA, GL_ONE, 0},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0},
    {GL_DST_COLOR, GL_ZERO, 0},
    {GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
    {GL_ONE, GL_SRC_ALPHA, GL_FUNC_SUBTRACT},
    {GL_DST_COLOR, GL_SRC_COLOR, GL_MIN},
    {GL_DST_COLOR, GL_SRC_COLOR, GL_MAX},
};

void bindForDrawing(GLuint name) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void setMaterial(GLenum which, const float* rgba) { glMaterialfv(GL_FRONT_AND_BACK, which, rgba); }

}  // namespace

bool blendEquationAvailable() { return blendEquation != nullptr; }

BlendModeScope::BlendModeScope(int mode) {
    if (mode <= 0 || mode >= 8) return;
    const BlendMode& m = kBlendModes[mode];
    glEnable(GL_BLEND);
    glBlendFunc(m.source, m.destination);
    if (m.equation != 0) {
        if (BlendEquationFn equation = lookUpBlendEquation())
            equation(m.equation);
        else
            glDisable(GL_BLEND);
    }
}

BlendModeScope::~BlendModeScope() {
    glDisable(GL_BLEND);
    if (blendEquation) blendEquation(GL_FUNC_ADD);
}

TextureScope::TextureScope(Texture& texture) : TextureScope(texture.upload()) {}

TextureScope::TextureScope(uint32_t glName) {
    if (glName == Texture::kNoName) return;
    bindForDrawing(glName);
    bound_ = true;
}

TextureScope::~TextureScope() { glDisable(GL_TEXTURE_2D); }

ContextTextureScope::ContextTextureScope(Texture* texture) {
    if (!texture) return;
    const uint32_t name = texture->upload();
    if (name == Texture::kNoName) return;
    bindForDrawing(name);
    bound_ = true;
}

GLenum cullFaceMode(int choice) {
    switch (choice) {
        case 1: return GL_BACK;
        case 2: return GL_FRONT;
        default: return 0;
    }
}

CullScope::CullScope(GLenum mode) {
    if (mode == 0) return;
    glCullFace(mode);
    glEnable(GL_CULL_FACE);
}

CullScope::~CullScope() { glDisable(GL_CULL_FACE); }

TwoSideScope::TwoSideScope(bool twoSided) : twoSided_(twoSided) {
    if (twoSided_) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

TwoSideScope::~TwoSideScope() {
    if (twoSided_) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

OrthoScope::OrthoScope() {
    glMatrixMode(GL_PROJECTION);
    glGetDoublev(GL_PROJECTION_MATRIX, projection_);
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
    glLoadIdentity();
    GLint maxPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxPlanes);
    while (disabledClipPlanes_ < maxPlanes && glIsEnabled(GLenum(GL_CLIP_PLANE0 + disabledClipPlanes_))) {
        glDisable(GLenum(GL_CLIP_PLANE0 + disabledClipPlanes_));
        ++disabledClipPlanes_;
    }
}

OrthoScope::~OrthoScope() {
    for (int i = 0; i < disabledClipPlanes_; ++i) glEnable(GLenum(GL_CLIP_PLANE0 + i));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixd(projection_);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixd(modelview_);
}

void setTexturedColor(const float* rgba, bool lit) {
    if (lit) {
        setMaterial(GL_DIFFUSE, rgba);
        glColor4f(1.0f, 1.0f, 1.0f, rgba[3]);
    } else {
        glColor4fv(rgba);
    }
}

void setAmbient(const float* rgba) { setMaterial(GL_AMBIENT, rgba); }
void setDiffuse(const float* rgba) { setMaterial(GL_DIFFUSE, rgba); }
void setEmission(const float* rgba) { setMaterial(GL_EMISSION, rgba); }

void setSpecular(const float* rgba, float shininess) {
    setMaterial(GL_SPECULAR, rgba);
    // GL refuses exponents outside 0..128 with an error left for the host.
    const float exponent = shininess * 128.0f;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, exponent >= 0.0f ? std::fmin(exponent, 128.0f) : 0.0f);
}

void resetMaterial() {
    static constexpr float kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr float kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    setMaterial(GL_AMBIENT, kAmbient);
    setMaterial(GL_DIFFUSE, kDiffuse);
    setMaterial(GL_SPECULAR, kBlack);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    setMaterial(GL_EMISSION, kBlack);
}

void restoreTextureFilters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace fx
