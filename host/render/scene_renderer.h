// Runs a scene's chain frame by frame into an off-screen framebuffer of the
// scene's size, on the GL context that is current.
//
// start(): seeds rand() with the scene's seed, hands every delivered input to
// its effect (setInput), restarts every effect (clear, reset) and runs the
// scene's preroll: frames from -preroll up to 0, unwritten.
// renderFrame(n), at time t = n / fps: clears to the background (and draws
// the background image), sets the camera and the lights, resets the channels
// (no mesh, the scene's texture and spline), writes the animated parameters,
// calls prepare(t) on every effect (children first) and then process() on each
// effect of the chain in order. An entry outside its "start".."end" or keyed
// off is skipped; one with a "start" S is given t - S and restarts at S, the
// others t + preroll (an entry's texture becomes the channel's and
// its transform the model matrix, from that entry on),
// and finally draws the edition views that the scene asks for, and inverts the
// colour channels when the scene asks for a negative.
//
// With "samples" above one the chain draws into a multisampled framebuffer,
// resolved into the scene's framebuffer after each frame; with "motion blur"
// a frame is the average of its sub-frames, drawn at times spread from t over
// shutter / fps (so the effects see times that only ever grow).
//
// A fitted camera (Camera::fit) is placed by start() the first time: it runs
// frame 0 once, takes the bounding sphere of the first mesh published and
// restarts the chain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/base/host_objects.h"
#include "host/scene/scene.h"
#include "mesh/matrix.h"

namespace fxhost {

class FrameTargets;

// Rotates p around the axis through centre along axis by angle (radians).
Vec3 rotateAround(const Vec3& p, const Vec3& centre, Vec3 axis, float angle);

class SceneRenderer {
public:
    // Needs a current GL context; throws HostError when the framebuffer cannot
    // be made at the scene's size.
    explicit SceneRenderer(Scene& scene);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Throws HostError when an effect refuses one of its inputs.
    void start();
    // Places the camera on the first mesh that frame 0 publishes, looking
    // along the camera's direction, and restarts the chain; false (camera
    // unchanged) when the chain publishes no mesh with a finite extent.
    bool fitCamera();
    void renderFrame(int frame) { renderAt(timeOf(frame)); }
    // A frame of the background alone (no effect runs), as readPixels gives
    // it; the picture is overwritten.
    const std::vector<uint8_t>& backgroundPixels(bool opaque = false);
    // The same at any time (a host's own frame times: the frei0r plug-ins).
    void renderAt(float time);
    // The last frame's pixels, RGBA, bottom row first; the buffer is reused.
    // opaque: every alpha 255, the picture as it is seen.
    const std::vector<uint8_t>& readPixels(bool opaque = false);

    float timeOf(int frame) const { return float(frame) / scene_.fps; }
    HostContext& context() { return context_; }
    // The samples per pixel drawn with (the scene's, at most what the GL has).
    int samples() const;
    // Leaves the scene's framebuffer bound (tests and tools read from it).
    void bind();

    // Split of the last renderFrame, in seconds: the effects' own calls
    // (prepare, process, drawEditionView) and everything else.
    double lastEffectSeconds = 0.0;
    double lastFrameSeconds = 0.0;
    bool measure = false;
    // The picture a scene with "background": "input" starts each frame with,
    // drawn over the whole frame pixel for pixel; the scene's own until a host
    // points it elsewhere (a frei0r filter's input frame is its texture too).
    Texture* backgroundImage = nullptr;
    // Advice for the user about the render itself, one line each (samples
    // this GL cannot draw).
    std::vector<std::string> notices;

    // The frames run before frame 0: the scene's preroll at its frame rate.
    int prerollFrames() const;

    // Starts the top-level entry index (of Scene::entries, in the file's
    // order) afresh at scene time (live restarts: OSC, the viewer); false,
    // changing nothing, for no such entry, a disabled one or a time that is
    // not a number.
    bool restartEntry(size_t index, float time);

private:
    // Restarts the chain and runs the preroll.
    void runUp();
    void restartChain();
    // One picture of the chain at time, into the draw framebuffer.
    void drawPicture(float time);
    // The background colour, image and the depth buffer cleared.
    void clearPicture();
    void restartNode(ChainNode& node);
    // Which entries run at time (running_), starting timed ones afresh.
    void updateRunning(float time);
    // Tracks that follow the sound read sceneTime, the others time (the entry's clock).
    void prepareTree(ChainNode& node, float time, float sceneTime);
    void captureMesh();
    void invertColours();
    void drawBackgroundImage();
    void drawCoverImage();
    void setCamera(float time);
    void setLights();

    Scene& scene_;
    HostContext context_;
    std::unique_ptr<FrameTargets> targets_;
    std::vector<uint8_t> pixels_;
    bool fitted_ = false;
    bool capturing_ = false;  // frame 0 of a fit: the first mesh published is the one to frame
    bool captured_ = false;
    Vec3 centre_{0, 0, 0};
    float radius_ = 0.0f;
    Matrix4 model_ = Matrix4::identity();  // the transform of the entry running, while placed_
    bool placed_ = false;
    std::vector<bool> running_;  // by chain entry: it runs in the frame being drawn
    // By chain entry: the index of the restart it last started at
    // (EntryTiming::restarts), -1 for the run's start.
    std::vector<int> started_;
};

// Where a camera must stand to show a sphere at about 80 % of a picture of
// the given aspect (width / height), looking along the camera's direction:
// sets eye, target, and the parallel height, and widens near/far to hold it.
void frameSphere(Camera& camera, Vec3 centre, float radius, float aspect);

}  // namespace fxhost
