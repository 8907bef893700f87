// The host objects the module calls: the parameter registry, the input
// reader, the context with mesh, texture and spline channels, render targets
// on framebuffer objects and effect lists; and one effect created through the
// module with its declared parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/effect.h"
#include "gl/records.h"
#include "host/base/param_kinds.h"
#include "mesh/mesh.h"
#include "mesh/texture.h"

namespace fxhost {

struct Parameter {
    std::string name;      // full display name, suffix included
    std::string baseName;  // without the suffix
    ParamKind kind;
    float* field;
    float defaultValue;
};

struct InputDecl {
    int type;
    std::string label;
    std::string name;
};

// Copies every name it is given; tells a colour's blue " [b]" from a toggle
// by the green component declared just before it.
class ParameterRegistry final : public ParameterList {
public:
    bool addParameter(const char* name, float* field) override;
    bool addInput(int type, const char* label, const char* name) override;

    const std::vector<Parameter>& parameters() const { return parameters_; }
    const std::vector<InputDecl>& inputs() const { return inputs_; }
    // By full display name; null when absent.
    const Parameter* find(const std::string& name) const;
    // All parameters sharing a base name (a colour's or a point's components).
    std::vector<const Parameter*> group(const std::string& baseName) const;
    // Each base name once, in declaration order: one entry per colour or point.
    std::vector<std::string> baseNames() const;
    void clear();

private:
    std::vector<Parameter> parameters_;
    std::vector<InputDecl> inputs_;
};

class HostEffectList final : public EffectList {
public:
    unsigned count() override { return unsigned(effects.size()); }
    Effect* at(unsigned index) override { return index < effects.size() ? effects[index] : nullptr; }

    std::vector<Effect*> effects;
};

// Values for an effect's declared inputs, by input index.
class HostInputReader final : public InputReader {
public:
    // The mesh is validated before it is handed over; read() copies it into
    // the effect's record (keeping that record's display list name).
    void setMesh(int inputIndex, std::shared_ptr<const Mesh> mesh);
    void setEffectList(int inputIndex, EffectList* list);
    void setInteger(int inputIndex, int32_t value);

    bool read(int inputIndex, void* destination) override;

private:
    struct Value {
        int type = -1;
        std::shared_ptr<const Mesh> mesh;
        EffectList* list = nullptr;
        int32_t integer = 0;
    };
    std::vector<Value> values_;
    Value& slot(int inputIndex);
};

class HostContext;

// An off-screen target: a framebuffer object with an RGBA8 colour texture and
// a depth buffer. begin() redirects drawing into it and sets the viewport to
// its size; end() puts the previous framebuffer and viewport back and makes
// the texture complete (mipmaps generated).
class HostRenderTarget final : public RenderTarget {
public:
    static HostRenderTarget* create(int width, int height);

    void release() override;
    void begin(Context* context) override;
    void end(Context* context) override;
    Texture* texture() override { return &texture_; }

private:
    HostRenderTarget() = default;
    ~HostRenderTarget();

    uint32_t framebuffer_ = 0;
    uint32_t depth_ = 0;
    Texture texture_;
    int savedFramebuffer_ = 0;
    int savedViewport_[4] = {};
};

// The context handed to process(): the channels, the lighting flag and the
// view-settings record.
class HostContext : public Context {
public:
    HostContext();
    // Tests derive from it; the slot comes after every slot of Context, so the
    // module's view of the table is unchanged.
    virtual ~HostContext() = default;

    void pushState() override;
    void popState() override;
    int lightingEnabled() override { return lighting ? 1 : 0; }
    bool hasMesh(int) override { return mesh != nullptr; }
    void setMesh(Mesh* m) override { mesh = m; }
    Mesh* getMesh() override { return mesh; }
    bool hasSpline(int) override { return spline != nullptr; }
    Spline* getSpline() override { return spline; }
    bool hasTexture(int) override { return texture != nullptr; }
    Texture* getTexture() override { return texture; }
    const uint8_t* getViewSettings() override { return viewSettings; }
    void enterChild(Effect* child) override;
    void leaveChild(Effect* child) override;
    void createRenderTarget(RenderTarget** out, int width, int height, int flags) override;

    void setParallelView(bool on) { viewSettings[kViewSettingsParallelByte] = on ? 1 : 0; }

    // The channels; the host sets the initial texture and spline each frame.
    Mesh* mesh = nullptr;
    Texture* texture = nullptr;
    Spline* spline = nullptr;
    bool lighting = false;
    uint8_t viewSettings[64] = {};

    // Children currently entered (enterChild minus leaveChild), for checks.
    int childDepth = 0;
    int childrenRun = 0;

private:
    struct Saved {
        Mesh* mesh;
        Texture* texture;
        Spline* spline;
    };
    std::vector<Saved> stack_;
};

// One effect created through the module, with its declared parameters.
class EffectInstance {
public:
    EffectInstance(const class Module& module, int index);
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    bool valid() const { return effect_ != nullptr; }
    Effect* operator->() const { return effect_; }
    Effect* get() const { return effect_; }
    const std::string& className() const { return className_; }
    // The factory index it was created with.
    int classIndex() const { return index_; }
    const ParameterRegistry& registry() const { return registry_; }
    ParameterRegistry& registry() { return registry_; }

    // Writes a parameter by full display name; false when there is none.
    bool set(const std::string& name, float value);
    // Reads a parameter's field by full display name (NaN when there is none).
    float get(const std::string& name) const;

private:
    const class Module& module_;
    int index_;
    Effect* effect_ = nullptr;
    std::string className_;
    ParameterRegistry registry_;
};

}  // namespace fxhost
