// Implements the host objects the module calls: a parameter registry, an input reader, framebuffer
// render targets, a context with state stacks, and an effect instance that ties them to the
// module. EffectInstance has the module create an effect, then collects its parameter and input
// declarations in its registry; set() and get() go through the recorded field pointers. The input
// reader hands values to the effect by index, and render targets redirect drawing between begin()
// and end(). GL_GLEXT_PROTOTYPES must precede the GL includes so glext.h declares the framebuffer
// and mipmap functions.
#define GL_GLEXT_PROTOTYPES 1
#include "host/base/host_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "host/base/module_loader.h"

namespace fxhost {

// ---------------------------------------------------------------------------
bool ParameterRegistry::addParameter(const char* name, float* field) {
    // A null name becomes empty; the default is whatever the field held when it was declared, or 0
    // with no field.
    Parameter p{name ? name : "", "", ParamKind::Plain, field, field ? *field : 0.0f};
    p.kind = kindOfName(p.name, p.baseName);
    // " [b]" right after the green of the same base name is a colour's blue.
    if (p.kind == ParamKind::Toggle && !parameters_.empty()) {
        const Parameter& previous = parameters_.back();
        if (previous.kind == ParamKind::Green && previous.baseName == p.baseName) p.kind = ParamKind::Blue;
    }
    parameters_.push_back(std::move(p));
    // Always succeeds; a repeated name is appended again, and find() returns the first one.
    return true;
}

bool ParameterRegistry::addInput(int type, const char* label, const char* name) {
    inputs_.push_back({type, label ? label : "", name ? name : ""});
    return true;
}

const Parameter* ParameterRegistry::find(const std::string& name) const {
    // Linear search; the pointer it returns is invalidated by a later addParameter that grows the
    // vector, or by clear().
    for (const Parameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

std::vector<const Parameter*> ParameterRegistry::group(const std::string& baseName) const {
    std::vector<const Parameter*> result;
    for (const Parameter& p : parameters_)
        if (p.baseName == baseName) result.push_back(&p);
    return result;
}

std::vector<std::string> ParameterRegistry::baseNames() const {
    std::vector<std::string> names;
    // Quadratic, but it keeps the order of first appearance.
    for (const Parameter& p : parameters_)
        if (std::find(names.begin(), names.end(), p.baseName) == names.end()) names.push_back(p.baseName);
    return names;
}

void ParameterRegistry::clear() {
    parameters_.clear();
    inputs_.clear();
}

// ---------------------------------------------------------------------------
HostInputReader::Value& HostInputReader::slot(int inputIndex) {
    // Growing fills the gap with type -1 entries, which read() refuses.
    if (size_t(inputIndex) >= values_.size()) values_.resize(size_t(inputIndex) + 1);
    return values_[size_t(inputIndex)];
}

void HostInputReader::setMesh(int inputIndex, std::shared_ptr<const Mesh> mesh) {
    Value& v = slot(inputIndex);
    v.type = kInputMeshFile;
    v.mesh = std::move(mesh);
}

void HostInputReader::setEffectList(int inputIndex, EffectList* list) {
    Value& v = slot(inputIndex);
    v.type = kInputEffectList;
    v.list = list;
}

void HostInputReader::setInteger(int inputIndex, int32_t value) {
    Value& v = slot(inputIndex);
    v.type = kInputInteger;
    v.integer = value;
}

bool HostInputReader::read(int inputIndex, void* destination) {
    // Unset, out-of-range or negative indices and a null destination return false without writing.
    if (inputIndex < 0 || size_t(inputIndex) >= values_.size() || !destination) return false;
    const Value& v = values_[size_t(inputIndex)];
    switch (v.type) {
        case kInputMeshFile: {
            // Never hand an effect a mesh that breaks the index invariants.
            if (!v.mesh || !v.mesh->validate()) return false;
            // The destination must point to a Mesh record; the whole mesh is copied in.
            Mesh& target = *static_cast<Mesh*>(destination);
            target.copyFrom(*v.mesh, Mesh::kAllParts);
            return true;
        }
        // Only the pointer is passed; the list stays the host's.
        case kInputEffectList: *static_cast<EffectList**>(destination) = v.list; return true;
        case kInputInteger: *static_cast<int32_t*>(destination) = v.integer; return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------
HostRenderTarget* HostRenderTarget::create(int width, int height) {
    // Sizes must be positive and within GL_MAX_RENDERBUFFER_SIZE: with a limit of 8192, a width of
    // 8193 returns null.
    if (width <= 0 || height <= 0) return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) return nullptr;

    auto* target = new HostRenderTarget;
    // The caller's texture and framebuffer bindings are saved so that creating a target leaves
    // them as they were.
    GLint previousTexture = 0, previousFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);

    GLuint colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Linear filters make the texture complete with its single level; the default minifying filter
    // would need mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    target->texture_.adopt(colour);

    GLuint depth = 0, framebuffer = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // One renderbuffer serves as both depth and stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The names are stored before the check so that release() deletes them on failure.
    target->framebuffer_ = framebuffer;
    target->depth_ = depth;

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    // An incomplete framebuffer destroys the target and returns null.
    if (!complete) {
        target->release();
        return nullptr;
    }
    return target;
}

HostRenderTarget::~HostRenderTarget() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

// Constructor and destructor are private, so create() and release() are the only way in and out.
void HostRenderTarget::release() { delete this; }

void HostRenderTarget::begin(Context*) {
    // Only one level is saved: begin() and end() must alternate, and a second begin() overwrites
    // the first one's saved state.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The viewport covers the whole texture record.
    glViewport(0, 0, GLsizei(texture_.width), GLsizei(texture_.height));
}

void HostRenderTarget::end(Context*) {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer_));
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
    // The image changed: the pixel copy is stale, and the texture gets a full
    // mipmap chain so that it samples as complete with any filter.
    texture_.pixelsValid = 0;
    // The GL texture now holds the image drawn, so it counts as uploaded.
    texture_.uploaded = 1;
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture_.glName);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
}

// ---------------------------------------------------------------------------
HostContext::HostContext() = default;

void HostContext::pushState() {
    // Saves the channel pointers, all server and client attributes and three matrix stacks;
    // popState() undoes them in reverse.
    stack_.push_back({mesh, texture, spline});
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void HostContext::popState() {
    // A pop with no matching push is ignored and leaves GL untouched.
    if (stack_.empty()) return;
    const Saved saved = stack_.back();
    stack_.pop_back();
    mesh = saved.mesh;
    texture = saved.texture;
    spline = saved.spline;
    // The matrices are popped before the attributes so that glPopAttrib restores the caller's
    // matrix mode last.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void HostContext::enterChild(Effect*) {
    ++childDepth;
    // childrenRun only ever rises: a total of children entered.
    ++childrenRun;
}

void HostContext::leaveChild(Effect*) { --childDepth; }

// A null out is ignored and flags are unused; *out is null when creation fails.
void HostContext::createRenderTarget(RenderTarget** out, int width, int height, int) {
    if (!out) return;
    *out = HostRenderTarget::create(width, height);
}

// ---------------------------------------------------------------------------
EffectInstance::EffectInstance(const Module& module, int index) : module_(module), index_(index) {
    // Zero-filled, so the class name reads as empty if create writes nothing into it.
    char name[64] = {};
    effect_ = module.create(index, name);
    // With no effect, valid() is false and no declarations are collected.
    if (!effect_) return;
    className_ = name;
    // Parameters are declared before inputs.
    effect_->declareParameters(&registry_);
    effect_->declareInputs(&registry_);
}

EffectInstance::~EffectInstance() {
    // The effect is destroyed by the module that made it, so the module must outlive the instance.
    if (effect_) module_.destroy(effect_);
}

bool EffectInstance::set(const std::string& name, float value) {
    const Parameter* p = registry_.find(name);
    if (!p) return false;
    *p->field = value;
    return true;
}

float EffectInstance::get(const std::string& name) const {
    const Parameter* p = registry_.find(name);
    // NaN tells a missing name apart from any stored value.
    return p ? *p->field : std::nanf("");
}

}  // namespace fxhost
