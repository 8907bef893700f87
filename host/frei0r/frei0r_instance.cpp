#include "host/frei0r/frei0r_instance.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>

#include "host/base/headless_gl.h"
#include "host/base/host_error.h"
#include "host/base/module_loader.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "host/scene/scene_limits.h"

namespace fxhost {

namespace {

// Makes the instance's context current for a call and afterwards puts back
// whatever EGL context the calling thread had (or none), so that the
// application's own GL work and its other threads are left as they were.
class CurrentScope {
public:
    CurrentScope()
        : api_(eglQueryAPI()),
          display_(eglGetCurrentDisplay()),
          draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)),
          context_(eglGetCurrentContext()) {}
    ~CurrentScope() {
        if (context_ != EGL_NO_CONTEXT) {
            eglBindAPI(api_);
            eglMakeCurrent(display_, draw_, read_, context_);
            return;
        }
        // Ours is released so that the next call may come from another thread.
        const EGLDisplay ours = eglGetCurrentDisplay();
        if (ours != EGL_NO_DISPLAY) eglMakeCurrent(ours, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglBindAPI(api_);
    }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    EGLenum api_;
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

// Puts a frame (top row first) into a texture record (bottom row first, as GL
// textures and the effects expect): the pixel copy and the GL texture both,
// the GL one updated in place when its size is unchanged.
void putFrame(Texture& texture, const uint32_t* frame, unsigned width, unsigned height) {
    if (texture.width != width || texture.height != height || !texture.pixels) {
        texture.release();
        texture.width = width;
        texture.height = height;
        texture.uploaded = 0;
        texture.pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * height * 4));
        if (!texture.pixels) throw std::bad_alloc();
    }
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(texture.pixels + size_t(height - 1 - y) * width, frame + size_t(y) * width, size_t(width) * 4);
    texture.pixelsValid = 1;
    if (!texture.uploaded || texture.glName == Texture::kNoName) {
        texture.uploaded = 0;
        texture.upload();
        return;
    }
    // The texture generates its mipmaps (GL_GENERATE_MIPMAP) on this update too.
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels);
    glPopClientAttrib();
}

}  // namespace

std::string modulePathBeside(const std::string& pluginFile) {
    const size_t slash = pluginFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : pluginFile.substr(0, slash);
    for (const char* relative : {"/../meshfx/mesh.fx", "/../mesh.fx"}) {
        const std::string candidate = dir + relative;
        if (std::ifstream(candidate).good()) return candidate;
    }
    return dir + "/../meshfx/mesh.fx";
}

std::string meshReaderBeside(const std::string& pluginFile) {
    const size_t slash = pluginFile.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : pluginFile.substr(0, slash);
    for (const char* relative : {"/../../bin/fxhost-read-mesh", "/../host/fxhost-read-mesh"}) {
        const std::string candidate = dir + relative;
        if (std::ifstream(candidate).good()) return candidate;
    }
    return dir + "/../../bin/fxhost-read-mesh";
}

Frei0rInstance::Frei0rInstance(Frei0rKind kind, unsigned width, unsigned height, std::string moduleFile)
    : kind_(kind), width_(width), height_(height), moduleFile_(std::move(moduleFile)) {}

Frei0rInstance::~Frei0rInstance() {
    if (!gl_) return;
    CurrentScope scope;
    tearDown();
}

void Frei0rInstance::tearDown() {
    // The effects free their GL objects: with the context current, before the
    // module goes.
    if (gl_ && gl_->ok()) gl_->makeCurrent();
    renderer_.reset();
    scene_.reset();
    second_.reset();
    module_.reset();
    gl_.reset();
}

void Frei0rInstance::setScenePath(const char* path) { scenePath_ = path ? path : ""; }

void Frei0rInstance::setExposed(int index, double value) {
    if (index < 0 || index >= kExposedCount) return;
    values_[size_t(index)] = value;
    given_[size_t(index)] = true;
}

double Frei0rInstance::exposed(int index) const {
    if (index < 0 || index >= kExposedCount) return 0.0;
    if (given_[size_t(index)]) return values_[size_t(index)];
    if (scene_ && size_t(index) < scene_->exposed.size()) return double(scene_->exposed[size_t(index)].defaultValue);
    return 0.0;
}

std::string Frei0rInstance::exposedName(int index) const {
    if (!scene_ || index < 0 || size_t(index) >= scene_->exposed.size()) return "";
    return scene_->exposed[size_t(index)].name;
}

std::string Frei0rInstance::exposedExplanation(int index) const {
    if (!scene_ || index < 0 || size_t(index) >= scene_->exposed.size()) return "";
    return scene_->exposed[size_t(index)].explanation;
}

void Frei0rInstance::report(const std::string& problem) {
    // One line per problem, not one per frame.
    const std::string name = scenePath_.empty() ? std::string("(no scene)") : scenePath_;
    std::string line = problem.compare(0, name.size(), name) == 0 ? problem : name + ": " + problem;
    if (line == lastMessage_) return;
    lastMessage_ = line;
    std::fprintf(stderr, "meshfx: %s\n", line.c_str());
    std::fflush(stderr);
}

void Frei0rInstance::load() {
    if (width_ == 0 || height_ == 0 || width_ > unsigned(SceneLimits::kMaxSide) ||
        height_ > unsigned(SceneLimits::kMaxSide))
        throw HostError("the frame size " + std::to_string(width_) + "x" + std::to_string(height_) +
                        " is outside 1x1.." + std::to_string(SceneLimits::kMaxSide) + "x" +
                        std::to_string(SceneLimits::kMaxSide));
    if (scenePath_.empty()) throw HostError("no scene: the first parameter names a scene file (.json)");
    if (!gl_) {
        gl_ = std::make_unique<HeadlessGl>(16, 16, false);
        if (!gl_->ok()) throw HostError("no GL: " + gl_->error());
    }
    if (!gl_->makeCurrent()) throw HostError("no GL: cannot make the headless context current");
    if (!module_) {
        auto module = std::make_unique<Module>();
        if (!module->load(moduleFile_)) throw HostError("cannot load mesh.fx: " + module->error());
        module_ = std::move(module);
    }
    renderer_.reset();
    scene_.reset();
    second_.reset();
    auto scene = loadScene(scenePath_, *module_);
    // The application's frames set the size; a scene without a texture takes
    // the input frame (the first input of a mixer).
    scene->width = int(width_);
    scene->height = int(height_);
    if (!scene->texture && kind_ != Frei0rKind::Source) {
        scene->textureFromInput = true;
        scene->texture = std::make_unique<Texture>();
    }
    auto renderer = std::make_unique<SceneRenderer>(*scene);
    if (scene->backgroundFromInput && kind_ == Frei0rKind::Filter && scene->textureFromInput)
        renderer->backgroundImage = scene->texture.get();  // one upload serves both
    scene_ = std::move(scene);
    renderer_ = std::move(renderer);
    renderer_->start();
    newScene_ = true;
    for (const std::string& notice : scene_->notices) report(notice);
}

bool Frei0rInstance::ready() {
    if (!attempted_ || scenePath_ != loadedPath_) {
        attempted_ = true;
        loadedPath_ = scenePath_;
        failed_ = false;
        try {
            load();
        } catch (const std::bad_alloc&) {
            failed_ = true;
            report("out of memory while loading the scene");
        } catch (const std::exception& e) {
            failed_ = true;
            report(e.what());
        }
        if (failed_) {
            // What was made is freed now (the context is current when there is one).
            renderer_.reset();
            scene_.reset();
            second_.reset();
        }
    }
    return !failed_ && renderer_;
}

void Frei0rInstance::passThrough(const uint32_t* in1, uint32_t* out) const {
    if (!out) return;
    const size_t count = size_t(width_) * height_;
    if (in1 && kind_ != Frei0rKind::Source) {
        if (in1 != out) std::memmove(out, in1, count * 4);
        return;
    }
    std::fill(out, out + count, 0xFF000000u);  // opaque black
}

void Frei0rInstance::update(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out) {
    if (!out) return;
    try {
        CurrentScope scope;
        if (!ready()) {
            passThrough(in1, out);
            return;
        }
        render(time, in1, in2, out);
    } catch (const std::bad_alloc&) {
        report("out of memory while rendering a frame");
        failed_ = true;
        passThrough(in1, out);
    } catch (const std::exception& e) {
        report(e.what());
        failed_ = true;
        passThrough(in1, out);
    } catch (...) {
        report("unexpected failure while rendering a frame");
        failed_ = true;
        passThrough(in1, out);
    }
}

void Frei0rInstance::render(double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out) {
    if (!gl_->makeCurrent()) throw HostError("no GL: cannot make the headless context current");
    Scene& scene = *scene_;
    if (kind_ != Frei0rKind::Source && in1) {
        if (scene.textureFromInput) putFrame(*scene.texture, in1, width_, height_);
        if (scene.backgroundFromInput && kind_ == Frei0rKind::Filter && !scene.textureFromInput)
            putFrame(*scene.backgroundImage, in1, width_, height_);
    }
    if (kind_ == Frei0rKind::Mixer && scene.backgroundFromInput && in2) {
        if (!second_) second_ = std::make_unique<Texture>();
        putFrame(*second_, in2, width_, height_);
        renderer_->backgroundImage = second_.get();
    }
    for (size_t i = 0; i < scene.exposed.size() && i < given_.size(); ++i)
        if (given_[i]) scene.exposed[i].set(values_[i]);
    const float t = std::isfinite(time) ? float(time) : 0.0f;
    renderer_->renderAt(t);
    const std::vector<uint8_t>& pixels = renderer_->readPixels();
    const size_t row = size_t(width_) * 4;
    uint8_t* target = reinterpret_cast<uint8_t*>(out);
    for (unsigned y = 0; y < height_; ++y)
        std::memcpy(target + size_t(y) * row, pixels.data() + size_t(height_ - 1 - y) * row, row);
}

}  // namespace fxhost
