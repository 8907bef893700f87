#define GL_GLEXT_PROTOTYPES 1
#include "host/render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "host/base/host_error.h"
#include "host/render/frame_targets.h"
#include "host/render/viewport_quad.h"
#include "mesh/matrix.h"

namespace fxhost {

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// gluLookAt and gluPerspective, written out so the host needs no GLU.
void lookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    glMultMatrixf(lookAtRotation(eye, target, up).m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

void perspective(double fovDegrees, double aspect, double zNear, double zFar) {
    const double top = zNear * std::tan(fovDegrees * M_PI / 360.0);
    glFrustum(-top * aspect, top * aspect, -top, top, zNear, zFar);
}

}  // namespace

Vec3 rotateAround(const Vec3& p, const Vec3& centre, Vec3 axis, float angle) {
    return rotateAboutAxis(p, centre, axis, angle);
}

SceneRenderer::SceneRenderer(Scene& scene) : scene_(scene) {
    GLint maxSize = 0, maxViewport[2] = {};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    if (scene.width > maxSize || scene.height > maxSize || scene.width > maxViewport[0] ||
        scene.height > maxViewport[1])
        throw HostError(scene.file + ": size " + std::to_string(scene.width) + "x" + std::to_string(scene.height) +
                        " is larger than this GL can render (" + std::to_string(maxSize) + ")");
    int samples = std::max(scene.samples, 1);
    if (samples > maxSamples()) {
        notices.push_back(scene.file + ": \"samples\": " + std::to_string(samples) + " is more than this GL draws; " +
                          std::to_string(maxSamples()) + " are used");
        samples = maxSamples();
    }
    targets_ = std::make_unique<FrameTargets>(scene.width, scene.height, samples, scene.motionBlur.samples > 1);
    if (!targets_->ok()) throw HostError(scene.file + ": " + targets_->error() + " of the scene's size");
    pixels_.resize(size_t(scene.width) * size_t(scene.height) * 4);
    context_.lighting = scene.lit();
    context_.setParallelView(scene.camera.parallel);
    backgroundImage = scene.backgroundImage.get();
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::bind() { targets_->bindPicture(); }

int SceneRenderer::samples() const { return targets_->samples(); }

void frameSphere(Camera& c, Vec3 centre, float radius, float aspect) {
    const float kFill = 1.0f - c.margin;
    Vec3 direction = c.direction;
    normalize(direction);
    const float narrow = std::min(1.0f, aspect);  // the picture's smaller side, as a fraction of its height
    float distance;
    if (c.parallel) {
        c.height = std::clamp(2.0f * radius / (kFill * narrow), 1e-4f, 1e6f);
        distance = 3.0f * radius;
    } else {
        // The sphere's silhouette spans asin(r / d) either side of the view axis.
        const float halfHeight = std::tan(c.fov * float(M_PI / 360.0));
        const float halfAngle = std::atan(kFill * halfHeight * narrow);
        distance = radius / std::sin(halfAngle);
    }
    c.target = centre;
    c.eye = centre - direction * distance;
    if (c.nearPlane >= distance - radius) c.nearPlane = std::max((distance - radius) * 0.5f, radius * 1e-3f);
    if (c.farPlane <= distance + radius) c.farPlane = (distance + radius) * 2.0f;
}

void SceneRenderer::start() {
    if (scene_.camera.fit && !fitted_) {
        fitted_ = true;
        fitCamera();
        return;
    }
    runUp();
}

bool SceneRenderer::fitCamera() {
    restartChain();
    capturing_ = true;
    captured_ = false;
    renderFrame(0);
    capturing_ = false;
    if (captured_) frameSphere(scene_.camera, centre_, radius_, float(scene_.width) / float(scene_.height));
    runUp();
    return captured_;
}

int SceneRenderer::prerollFrames() const {
    const double frames = std::ceil(double(scene_.preroll) * double(scene_.fps) - 1e-4);
    return int(std::clamp(frames, 0.0, double(SceneLimits::kMaxFrames)));
}

void SceneRenderer::runUp() {
    restartChain();
    // The run begins at -preroll, at the scene's frame rate: the frames
    // before 0 are drawn like any other and never shown.
    const int frames = prerollFrames();
    for (int k = 0; k < frames; ++k) renderAt(-scene_.preroll + float(k) / scene_.fps);
}

void SceneRenderer::captureMesh() {
    const Mesh* mesh = context_.mesh;
    if (captured_ || !mesh || mesh->vertexCount() == 0) return;
    std::vector<Vec3> points = *mesh->positions;
    if (placed_)
        for (Vec3& p : points) p = model_.transformPoint(p);
    Vec3 lo = points[0], hi = points[0];
    for (const Vec3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 centre = (lo + hi) * 0.5f;
    float radius = 0.0f;
    for (const Vec3& p : points) radius = std::max(radius, lengthSquared(p - centre));
    radius = std::sqrt(radius);
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) || !std::isfinite(radius))
        return;
    captured_ = true;
    centre_ = centre;
    // A single point still gets a view: a small one around it.
    radius_ = radius > 0.0f ? radius : 1e-3f;
}

void SceneRenderer::invertColours() {
    // One white quad over the picture, blended as 1 - destination, alpha
    // masked; every state it touches is restored.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(0);
    {
        const ViewportQuad quad;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FOG);
        glDisable(GL_COLOR_LOGIC_OP);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glColor4f(1, 1, 1, 1);
        quad.draw();
    }
    glUseProgram(GLuint(program));
}

void SceneRenderer::drawBackgroundImage() {
    if (!backgroundImage) return;
    const uint32_t name = backgroundImage->upload();
    if (name == Texture::kNoName) return;
    // One quad over the viewport, sampled texel for texel (nearest, replace),
    // so that the picture comes through unchanged; the filters go back to the
    // ones every texture binding of the effects sets.
    const ViewportQuad quad;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    quad.draw(0, 0, 1, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void SceneRenderer::drawCoverImage() {
    if (!backgroundImage || backgroundImage->width == 0 || backgroundImage->height == 0) return;
    const uint32_t name = backgroundImage->upload();
    if (name == Texture::kNoName) return;
    // The image keeps its proportions and covers the picture: the side that
    // overhangs is cropped evenly at both ends.
    const float image = float(backgroundImage->width) / float(backgroundImage->height);
    const float frame = float(scene_.width) / float(scene_.height);
    float u = 0.0f, v = 0.0f;
    if (image > frame)
        u = 0.5f * (1.0f - frame / image);
    else
        v = 0.5f * (1.0f - image / frame);
    const ViewportQuad quad;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    // Over the background colour, and opaque whatever the image's alpha.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    quad.draw(u, v, 1 - u, 1 - v);
    // Wrapping as every texture binding of the effects sets it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void SceneRenderer::restartNode(ChainNode& node) {
    // Depth-first, children before their parent, as in prepare. clear()
    // drops what an effect took from earlier frames (the explosion's mesh),
    // so that a restart takes it again from the frame it starts on.
    for (auto& child : node.children) restartNode(*child);
    for (int index : node.deliveredInputs)
        if (!node.effect->setInput(index, &node.reader))
            throw HostError(node.label + ": the effect refused its input " + std::to_string(index));
    node.effect->clear(0);
    node.effect->reset(0);
}

void SceneRenderer::restartChain() {
    std::srand(scene_.seed);
    targets_->bindDraw();
    for (auto& node : scene_.chain) restartNode(*node);
    started_.assign(scene_.chain.size(), -1);
    running_.assign(scene_.chain.size(), true);
}

bool SceneRenderer::restartEntry(size_t index, float time) {
    if (index >= scene_.entries.size() || !scene_.entries[index].node || !std::isfinite(time)) return false;
    scene_.entries[index].node->timing.restartAt(time);
    return true;
}

void SceneRenderer::updateRunning(float time) {
    if (running_.size() != scene_.chain.size()) {  // a frame before start()
        running_.assign(scene_.chain.size(), true);
        started_.assign(scene_.chain.size(), -1);
    }
    for (size_t i = 0; i < scene_.chain.size(); ++i) {
        ChainNode& node = *scene_.chain[i];
        const EntryTiming& timing = node.timing;
        if (timing.before(time)) started_[i] = -1;  // a clock set back before the start starts it again
        running_[i] = timing.runsAt(time);
        if (!running_[i]) node.prepareSeconds = node.processSeconds = 0.0;  // a skipped entry costs nothing
        // An entry starts afresh on the first frame it runs after each of its
        // restarts (its start the first), as if the scene began there; a clock
        // set back before its first restart starts it from the run's start.
        const int restart = timing.restartIndex(time);
        if (running_[i] && restart != started_[i]) {
            restartNode(node);
            started_[i] = restart;
        }
    }
}

void SceneRenderer::prepareTree(ChainNode& node, float time, float sceneTime) {
    for (auto& child : node.children) prepareTree(*child, time, sceneTime);
    for (const ParamTrack& track : node.tracks) track.apply(track.sampleTime(time, sceneTime));
    if (measure) {
        const auto a = Clock::now();
        node.effect->prepare(time);
        node.prepareSeconds = seconds(a, Clock::now());
        lastEffectSeconds += node.prepareSeconds;
    } else {
        node.effect->prepare(time);
    }
}

void SceneRenderer::setCamera(float time) {
    Camera& c = scene_.camera;
    applyCameraTracks(c, time);
    const float aspect = float(scene_.width) / float(scene_.height);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.parallel) {
        const double h = double(c.height) * 0.5, w = h * double(aspect);
        glOrtho(-w, w, -h, h, double(c.nearPlane), double(c.farPlane));
    } else {
        perspective(double(c.fov), double(aspect), double(c.nearPlane), double(c.farPlane));
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float angle = float(double(c.orbit) * M_PI / 180.0 * double(time));
    lookAt(angle == 0.0f ? c.eye : rotateAround(c.eye, c.target, c.up, angle), c.target, c.up);
}

void SceneRenderer::setLights() {
    // Light positions are given in world space: set after the view matrix.
    const GLfloat black[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    for (int i = 0; i < SceneLimits::kMaxLights; ++i) {
        const GLenum id = GLenum(GL_LIGHT0 + i);
        if (size_t(i) >= scene_.lights.size() || !scene_.lights[size_t(i)].enabled) {
            glDisable(id);
            continue;
        }
        const Light& l = scene_.lights[size_t(i)];
        // A directional light's GL position points towards the light.
        const GLfloat position[4] = {l.positional ? l.vector.x : -l.vector.x, l.positional ? l.vector.y : -l.vector.y,
                                     l.positional ? l.vector.z : -l.vector.z, l.positional ? 1.0f : 0.0f};
        glLightfv(id, GL_POSITION, position);
        glLightfv(id, GL_DIFFUSE, l.diffuse.data());
        glLightfv(id, GL_AMBIENT, l.ambient.data());
        glLightfv(id, GL_SPECULAR, l.specular.data());
        glEnable(id);
    }
}

void SceneRenderer::clearPicture() {
    const auto& bg = scene_.background;
    glClearColor(bg[0], bg[1], bg[2], scene_.backgroundCover ? 1.0f : bg[3]);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene_.backgroundFromInput) drawBackgroundImage();
    if (scene_.backgroundCover) drawCoverImage();
}

const std::vector<uint8_t>& SceneRenderer::backgroundPixels(bool opaque) {
    targets_->bindDraw();
    clearPicture();
    if (scene_.negative) invertColours();
    targets_->resolve();
    return readPixels(opaque);
}

void SceneRenderer::renderAt(float time) {
    const auto frameStart = Clock::now();
    lastEffectSeconds = 0.0;
    const MotionBlur& blur = scene_.motionBlur;
    if (blur.samples <= 1) {
        drawPicture(time);
        targets_->resolve();
    } else {
        // Sub-frame k at t + k/K of the shutter's time: the next frame's
        // first sub-frame comes after this one's last.
        targets_->clearSum();
        const float open = blur.shutter / scene_.fps;
        for (int k = 0; k < blur.samples; ++k) {
            drawPicture(time + open * float(k) / float(blur.samples));
            targets_->resolve();
            targets_->addToSum(1.0f / float(blur.samples));
        }
        targets_->putSum();
    }
    lastFrameSeconds = seconds(frameStart, Clock::now());
}

void SceneRenderer::drawPicture(float time) {
    targets_->bindDraw();
    clearPicture();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glColor4f(1, 1, 1, 1);
    setCamera(time);
    setLights();

    context_.mesh = nullptr;
    context_.texture = scene_.texture.get();
    context_.spline = scene_.spline.get();
    context_.lighting = scene_.lit();
    context_.setParallelView(scene_.camera.parallel);

    updateRunning(time);
    // The fit's frame is frame 0 of a run without preroll: the mesh at rest.
    const float preroll = capturing_ ? 0.0f : scene_.preroll;
    for (size_t i = 0; i < scene_.chain.size(); ++i)
        if (running_[i]) prepareTree(*scene_.chain[i], scene_.chain[i]->timing.effectTime(time, preroll), time);
    const auto processStart = Clock::now();
    // An entry's transform places its meshes and those of the entries after
    // it: the modelview is the view times the last transform given, loaded
    // before each entry once there is one.
    Matrix4 view{};
    glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
    model_ = Matrix4::identity();
    placed_ = false;
    for (size_t i = 0; i < scene_.chain.size(); ++i) {
        ChainNode* node = scene_.chain[i].get();
        // A skipped entry's texture and transform still hold from it on.
        if (node->texture) context_.texture = node->texture.get();
        if (node->transform) {
            model_ = node->transform->matrix();
            placed_ = true;
        }
        if (placed_) {
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf((view * model_).m);
        }
        if (!running_[i]) continue;
        if (!measure) {
            node->effect->process(&context_);
        } else {
            const auto a = Clock::now();
            node->effect->process(&context_);
            node->processSeconds = seconds(a, Clock::now());
        }
        if (capturing_) captureMesh();
    }
    for (size_t i = 0; i < scene_.chain.size(); ++i)
        if (running_[i] && scene_.chain[i]->editionView) scene_.chain[i]->effect->drawEditionView();
    if (scene_.negative) invertColours();
    if (measure) {
        glFinish();  // the effects' GL work is theirs
        lastEffectSeconds += seconds(processStart, Clock::now());
    }
}

const std::vector<uint8_t>& SceneRenderer::readPixels(bool opaque) {
    bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, scene_.width, scene_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    if (opaque)
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    return pixels_;
}

}  // namespace fxhost
