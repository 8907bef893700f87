// The live viewer's window: a GLFW window whose left part shows the scene as
// its frame loop renders it, scaled to fit, and whose right part is a Dear
// ImGui control panel. The mouse orbits (left drag), pans (right or middle
// drag) and zooms (wheel) over the picture; keys: space pause, period step,
// R restart, L lighting, P parallel view, F fit the mesh, S screenshot,
// Escape quit. A mesh file dropped on the window replaces the first
// MeshLoader's mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/viewer/osc_control.h"
#include "host/viewer/viewer_session.h"

struct GLFWwindow;

namespace fxhost {

class Module;

// Why no window can be opened here ("" when a display is set).
std::string missingDisplay();

struct ViewerOptions {
    std::string screenshot;  // when set: render `after` frames, save the window there and exit
    int after = 1;
    bool negative = false;
    int osc = 0;           // a UDP port to take OSC messages on; 0: none
    bool audioIn = false;  // the default capture device drives the sound (live_audio.h)
};

class ViewerWindow {
public:
    // Opens the window and loads the scene (the demo when path is empty);
    // throws HostError when there is no display or no GL window. Initialises
    // GLFW unless it already is; ending it is the caller's (runViewer does).
    ViewerWindow(const Module& module, const std::string& path);
    ~ViewerWindow();
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    // Runs until the window closes.
    void run();
    // One pass without input or clock: renders the current frame and draws
    // the picture and the panel into the back buffer.
    void draw();
    // The back buffer's pixels, RGBA, bottom row first.
    void screenshot(std::vector<uint8_t>& rgba, int& width, int& height) const;
    // Where the picture stands in the window, in pixels from the bottom left.
    struct Rect {
        int x, y, width, height;
    };
    Rect pictureRect() const;
    // Saves the window as last drawn (panel included) as an opaque PNG.
    void saveScreenshot(const std::string& path) const;
    // Handles a dropped file as the drop callback does; the status line tells.
    void dropFile(const std::string& path);
    const std::string& status() const { return status_; }

    ViewerSession& session() { return *session_; }
    // Takes OSC messages on the UDP port from now on, between frames; throws
    // HostError when it cannot listen there.
    void listen(int port) { osc_ = std::make_unique<OscControl>(port); }
    OscControl* osc() { return osc_.get(); }
    size_t selected = 0;  // the entry the panel shows

private:
    void panel();
    void parameterControls(const ViewerSession::Entry& entry);
    void mouse();
    void key(int key);

    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    std::unique_ptr<ViewerSession> session_;
    std::unique_ptr<OscControl> osc_;
    double lastCursor_[2] = {};
    double scroll_ = 0.0;
    char savePath_[1024] = {};
    std::string status_;
    double drawSeconds_ = 0.0;  // the last frame's blit, panel and buffer swap
    friend struct ViewerCallbacks;
};

// The view command: opens the viewer on the scene and runs it; returns the
// exit status.
int runViewer(const Module& module, const std::string& path, const ViewerOptions& options = {});

}  // namespace fxhost
