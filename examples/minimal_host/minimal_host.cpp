// minimal_host: a complete mesh.fx host in one file, built only against the
// installed SDK. It opens a headless EGL context, loads mesh.fx, refuses a
// module of another contract, runs _MeshSphere -> MeshColor -> MeshContour for
// a few frames with parameters set by name, and writes the last frame as PNG.
//
//   minimal_host [OUT.png] [MODULE]      (defaults: minimal_host.png, the installed mesh.fx)
#include <meshfx/meshfx.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240, kFrames = 4;
constexpr float kFramesPerSecond = 24.0f;

// The host's ParameterList: each parameter's field by its full name. The name
// buffer belongs to the module and is reused, so it is copied here.
class Parameters final : public ParameterList {
public:
    bool addParameter(const char* name, float* field) override {
        if (name && field) fields_[name] = field;
        return true;
    }
    bool addInput(int, const char*, const char*) override { return true; }  // none in this chain

    bool set(const std::string& name, float value) {
        const auto it = fields_.find(name);
        if (it == fields_.end()) return false;
        *it->second = value;
        return true;
    }

private:
    std::map<std::string, float*> fields_;
};

// The host's Context: the mesh channel, a perspective view, no texture, no
// spline, no render targets. The scene is unlit (lightingEnabled() 0), so the
// renderers draw their colours flat; a lit host sets its GL lights before the
// chain runs and returns nonzero.
class Channels final : public Context {
public:
    void pushState() override {
        saved_.push_back(mesh);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    void popState() override {
        if (saved_.empty()) return;
        mesh = saved_.back();
        saved_.pop_back();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    int lightingEnabled() override { return 0; }
    bool hasMesh(int) override { return mesh != nullptr; }
    void setMesh(Mesh* published) override { mesh = published; }
    Mesh* getMesh() override { return mesh; }
    bool hasSpline(int) override { return false; }
    Spline* getSpline() override { return nullptr; }
    bool hasTexture(int) override { return false; }
    Texture* getTexture() override { return nullptr; }
    const uint8_t* getViewSettings() override { return view; }  // byte 56 = 0: perspective
    void enterChild(Effect*) override {}
    void leaveChild(Effect*) override {}
    void createRenderTarget(RenderTarget** out, int, int, int) override {
        if (out) *out = nullptr;
    }

    Mesh* mesh = nullptr;
    uint8_t view[64] = {};

private:
    std::vector<Mesh*> saved_;
};

struct Module {
    void* handle = nullptr;
    FxLibInfoFn libInfo = nullptr;
    FxCreateFn create = nullptr;
    FxDeleteFn destroy = nullptr;
};

// One effect of the chain with its parameter list.
struct Node {
    Effect* effect = nullptr;
    Parameters parameters;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "minimal_host: %s\n", message.c_str());
    return false;
}

struct HeadlessGl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// A pbuffer context of desktop GL with a depth buffer, on Mesa's surfaceless
// platform when there is one (no display needed), else the default display.
bool openHeadlessGl(HeadlessGl* gl) {
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay* display = &gl->display;
    *display =
        platformDisplay ? platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (*display == EGL_NO_DISPLAY) *display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (*display == EGL_NO_DISPLAY || !eglInitialize(*display, nullptr, nullptr)) return fail("no EGL display");
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(*display, configAttributes, &config, 1, &count) || count < 1)
        return fail("no EGL configuration for desktop GL with a depth buffer");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    gl->surface = eglCreatePbufferSurface(*display, config, surfaceAttributes);
    if (gl->surface == EGL_NO_SURFACE || !eglBindAPI(EGL_OPENGL_API)) return fail("no EGL pbuffer");
    gl->context = eglCreateContext(*display, config, EGL_NO_CONTEXT, nullptr);
    if (gl->context == EGL_NO_CONTEXT || !eglMakeCurrent(*display, gl->surface, gl->surface, gl->context))
        return fail("no desktop GL context");
    return true;
}

// The display itself stays initialised until the process exits: Mesa unloads
// its driver at eglTerminate, and leak checkers then cannot tell the driver's
// lifetime allocations from ours.
void closeHeadlessGl(const HeadlessGl& gl) {
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(gl.display, gl.context);
    eglDestroySurface(gl.display, gl.surface);
    eglReleaseThread();
}

bool loadModule(const char* path, Module* module) {
    module->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module->handle) return fail(std::string("cannot load the module: ") + dlerror());
    module->libInfo = reinterpret_cast<FxLibInfoFn>(dlsym(module->handle, "fx_libinfo"));
    module->create = reinterpret_cast<FxCreateFn>(dlsym(module->handle, "fx_create"));
    module->destroy = reinterpret_cast<FxDeleteFn>(dlsym(module->handle, "fx_delete"));
    // The contract check: fx_libinfo's text, the factory's names, the interface version.
    if (const char* difference = meshfx::checkModule(module->libInfo, module->create, module->destroy))
        return fail(std::string("refusing ") + path + ": " + difference + " (SDK " MESHFX_SDK_VERSION ")");
    return true;
}

// Creates an effect by class name and lets it declare its parameters.
bool addEffect(const Module& module, const char* className, Node* node) {
    char name[kEffectNameCapacity] = {};
    node->effect = module.create(meshfx::effectIndex(className), name);
    if (!node->effect) return fail(std::string("the module cannot create ") + className);
    node->effect->declareParameters(&node->parameters);
    node->effect->declareInputs(&node->parameters);
    return true;
}

// The view, set by the host before the chain runs each frame.
void setCamera(float time) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = double(kWidth) / kHeight, top = 0.1 * 0.364;  // 40 degrees vertically
    glFrustum(-top * aspect, top * aspect, -top, top, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -22.0f);
    glRotatef(18.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(30.0f * time, 0.0f, 1.0f, 0.0f);
}

bool writePng(const char* path) {
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);  // GL's rows start at the bottom
    if (!stbi_write_png(path, kWidth, kHeight, 4, pixels.data(), kWidth * 4))
        return fail(std::string("cannot write ") + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "minimal_host.png";
    const char* modulePath = argc > 2 ? argv[2] : MESHFX_MODULE_PATH;

    HeadlessGl gl;
    Module module;
    if (!openHeadlessGl(&gl) || !loadModule(modulePath, &module)) return 1;

    Node sphere, color, contour;
    if (!addEffect(module, "_MeshSphere", &sphere) || !addEffect(module, "MeshColor", &color) ||
        !addEffect(module, "MeshContour", &contour))
        return 1;
    std::vector<Node*> chain = {&sphere, &color, &contour};

    // Parameters by full name: the suffix is part of it.
    const std::pair<Parameters*, std::pair<const char*, float>> settings[] = {
        {&sphere.parameters, {"lat. precision", 0.6f}}, {&sphere.parameters, {"long. precision", 0.6f}},
        {&color.parameters, {"color [r]", 0.95f}},      {&color.parameters, {"color [g]", 0.6f}},
        {&color.parameters, {"color [b]", 0.25f}},      {&color.parameters, {"flat [b]", 0.0f}},
        {&contour.parameters, {"color [r]", 0.05f}},    {&contour.parameters, {"color [g]", 0.05f}},
        {&contour.parameters, {"color [b]", 0.1f}},     {&contour.parameters, {"line width", 0.4f}}};
    for (const auto& s : settings)
        if (!s.first->set(s.second.first, s.second.second)) {
            fail(std::string("no parameter \"") + s.second.first + "\"");
            return 1;
        }

    for (Node* node : chain) node->effect->reset(0);  // a run starts

    Channels channels;
    for (int frame = 0; frame < kFrames; ++frame) {
        const float time = float(frame) / kFramesPerSecond;
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        setCamera(time);

        channels.mesh = nullptr;  // each frame starts with an empty mesh channel
        for (Node* node : chain) node->effect->prepare(time);
        for (Node* node : chain) node->effect->process(&channels);
    }
    const GLenum error = glGetError();
    const bool written = error == GL_NO_ERROR ? writePng(output) : fail("GL error " + std::to_string(error));

    // Effects free their GL objects: delete them while the context is current.
    for (Node* node : chain) module.destroy(node->effect);
    dlclose(module.handle);
    closeHeadlessGl(gl);
    if (written)
        std::printf("minimal_host: %d frames of _MeshSphere -> MeshColor -> MeshContour written to %s\n", kFrames,
                    output);
    return written ? 0 : 1;
}
