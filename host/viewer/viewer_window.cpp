// Shows a scene in a GL 2.1 GLFW window: the session renders each frame, draw() blits the picture
// scaled into the left of the window and Dear ImGui draws the control panel on the right. The GLFW
// callbacks only add up scroll or forward key presses and drops, so the window reacts to them
// inside glfwPollEvents. Each pass of run() polls events, advances the session clock, checks the
// scene file twice a second, applies OSC, applies the mouse and draws, in that order. runViewer
// draws one paused warm-up pass and restarts the chain. It then either runs the window or steps a
// fixed number of frames and saves a screenshot.
#define GL_GLEXT_PROTOTYPES 1
#define GLFW_INCLUDE_NONE
#include "host/viewer/viewer_window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <sys/stat.h>

#include "host/io/image_output.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/viewer/audio_meter.h"
#include "host/viewer/live_sound.h"

namespace fxhost {

namespace {

// The panel's width in pixels; the picture gets what is left of the window, and the window opens
// 640 + 380 = 1020 wide until the scene's size is known.
constexpr int kPanelWidth = 380;
// The last message GLFW gave through onGlfwError, quoted in the HostErrors thrown when
// initialisation or window creation fails.
std::string glfwProblem;

void onGlfwError(int, const char* description) { glfwProblem = description ? description : "unknown GLFW error"; }

// The panel's drawing must not inherit what the effects left bound: the
// GL 2 backend draws from client arrays with the fixed pipeline.
void resetForPanel() {
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    // The fixed pipeline applies the texture matrix to the panel's font texture coordinates, so
    // anything the effects left there would distort the text.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// GLFW calls back through plain functions; they reach the window through its
// user pointer. Installed before the panel's, which chains them.
struct ViewerCallbacks {
    // Valid once the constructor has set the user pointer, which happens before any of these
    // callbacks is installed.
    static ViewerWindow& of(GLFWwindow* w) { return *static_cast<ViewerWindow*>(glfwGetWindowUserPointer(w)); }
    // Wheel steps add up between frames; mouse() takes the sum and zeroes it once per frame.
    static void scroll(GLFWwindow* w, double, double y) { of(w).scroll_ += y; }
    static void key(GLFWwindow* w, int key, int, int action, int) {
        // Only presses act, not repeats or releases, and none while the panel wants the keyboard
        // (typing a save path, for instance), so typed letters do not trigger shortcuts.
        if (action == GLFW_PRESS && !ImGui::GetIO().WantCaptureKeyboard) of(w).key(key);
    }
    static void drop(GLFWwindow* w, int count, const char** paths) {
        // Of several files dropped at once, only the first is used.
        if (count > 0 && paths[0]) of(w).dropFile(paths[0]);
    }
};

// Returns an empty string when either variable is set and non-empty; a variable set to an empty
// string counts as unset.
std::string missingDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wayland && *wayland)) return "";
    return "no display: the viewer needs a window, and neither DISPLAY nor WAYLAND_DISPLAY is set. "
           "Render the scene to images instead: fxhost render SCENE";
}

ViewerWindow::ViewerWindow(const Module& module, const std::string& path) {
    const std::string missing = missingDisplay();
    if (!missing.empty()) throw HostError(missing);
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit())
        throw HostError("no display: cannot open a window (" + glfwProblem +
                        "). Render the scene to images instead: fxhost render SCENE");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    window_ = glfwCreateWindow(640 + kPanelWidth, 480, "fxhost view", nullptr, nullptr);
    if (!window_) throw HostError("cannot open an OpenGL window (" + glfwProblem + ")");
    glfwMakeContextCurrent(window_);
    // A swap interval of 1 ties glfwSwapBuffers to the display's refresh, which paces run().
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(window_, this);
    glfwSetScrollCallback(window_, ViewerCallbacks::scroll);
    glfwSetKeyCallback(window_, ViewerCallbacks::key);
    glfwSetDropCallback(window_, ViewerCallbacks::drop);

    // The session needs the window's context current while it loads. If it throws, the destructor
    // will not run for this half-built object, so the window is destroyed here.
    try {
        session_ = std::make_unique<ViewerSession>(module, path);
    } catch (...) {
        glfwDestroyWindow(window_);
        throw;
    }
    // The window starts at the scene's size beside the panel.
    const Scene& scene = session_->scene();
    // For a 1920 x 1080 scene the window becomes min(1920, 1600) + 380 = 1980 by 1000; for 320 x
    // 240 it becomes 700 by 480, the height never going below 480.
    glfwSetWindowSize(window_, std::min(scene.width, 1600) + kPanelWidth, std::max(std::min(scene.height, 1000), 480));
    glfwSetWindowTitle(window_, ("fxhost view: " + (path.empty() ? std::string("demo scene") : path)).c_str());
    // snprintf cuts a path longer than 1023 characters to fit the buffer and always ends it with a
    // terminator.
    std::snprintf(savePath_, sizeof savePath_, "%s", path.empty() ? "demo-scene.json" : path.c_str());

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the user's folder
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL2_Init();
    imgui_ = true;
    // Seeding the last cursor position makes the first mouse() delta zero rather than a jump from
    // (0, 0).
    glfwGetCursorPos(window_, &lastCursor_[0], &lastCursor_[1]);
}

ViewerWindow::~ViewerWindow() {
    session_.reset();  // GL objects go while the context lives
    if (imgui_) {
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    // Destroyed last; ending GLFW itself is left to runViewer.
    glfwDestroyWindow(window_);
}

ViewerWindow::Rect ViewerWindow::pictureRect() const {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    // Clamped to 1 so a window narrower than the panel, or minimised to 0 x 0, still gives a
    // positive area and no division by zero below.
    const int areaWidth = std::max(width - kPanelWidth, 1), areaHeight = std::max(height, 1);
    const Scene& scene = session_->scene();
    // The largest rectangle of the scene's aspect that fits, centred.
    const double scale = std::min(double(areaWidth) / scene.width, double(areaHeight) / scene.height);
    // Example: a 1980 x 1000 framebuffer leaves 1600 x 1000; a 1920 x 1080 scene scales by
    // min(0.833, 0.926) = 0.833 to 1600 x 900, giving the rectangle (0, 50, 1600, 900).
    const int w = std::max(int(scene.width * scale), 1), h = std::max(int(scene.height * scale), 1);
    return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

void ViewerWindow::draw() {
    session_->renderFrame();
    // The clock starts after renderFrame, so drawSeconds_ counts only the blit, the panel and the
    // glFinish below.
    const auto drawStart = std::chrono::steady_clock::now();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    const Scene& scene = session_->scene();
    const Rect r = pictureRect();
    // Only the draw target is switched to the window; the blit reads from whatever framebuffer
    // renderFrame left bound for reading.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // With the scissor test off, the clear covers the whole window, panel area included.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.03f, 0.03f, 0.035f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The full scene-sized source is stretched into the fitted rectangle; GL_LINEAR filters the
    // scaling.
    glBlitFramebuffer(0, 0, scene.width, scene.height, r.x, r.y, r.x + r.width, r.y + r.height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    resetForPanel();

    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    panel();
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glFinish();  // the drawing's GL work belongs to this part of the frame
    drawSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - drawStart).count();
}

void ViewerWindow::saveScreenshot(const std::string& path) const {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    screenshot(rgba, width, height);
    // Byte 3 of each 4-byte pixel is alpha; forcing it to 255 makes the PNG opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window's alpha means nothing
    writePng(path, rgba.data(), width, height);
}

void ViewerWindow::dropFile(const std::string& path) {
    try {
        // Errors become the status line instead of leaving a GLFW callback as exceptions; with no
        // notice the line reads "mesh PATH".
        const std::string notice = meshReadNotice(path, session_->replaceMesh(path));
        status_ = notice.empty() ? "mesh " + path : "mesh " + notice;
    } catch (const HostError& e) {
        status_ = e.what();
    }
}

void ViewerWindow::screenshot(std::vector<uint8_t>& rgba, int& width, int& height) const {
    glfwGetFramebufferSize(window_, &width, &height);
    // Sized for tightly packed rows, width * 4 bytes each, which the pack settings below
    // guarantee; it must run after draw() and before the buffers swap.
    rgba.resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void ViewerWindow::run() {
    double last = glfwGetTime(), lastPoll = last;
    while (!glfwWindowShouldClose(window_)) {
        glfwPollEvents();
        const double now = glfwGetTime();
        // The session moves on by the real time since the last pass; the first pass measures from
        // just before the loop.
        session_->advance(now - last);
        last = now;
        if (now - lastPoll > 0.5) {
            lastPoll = now;
            if (session_->reloadIfChanged()) {
                status_ = "reloaded " + session_->path();
                // Keeps the selection inside a list the reload may have shortened: with 5 entries
                // and entry 4 selected, a reload to 3 entries selects 2; an empty list gives 0,
                // which panel() then skips.
                selected = std::min(selected, session_->entries().empty() ? 0 : session_->entries().size() - 1);
            }
        }
        // OSC changes land after input and before drawing, so this pass's render already shows
        // them.
        if (osc_) osc_->poll(*session_);
        mouse();
        draw();
        glfwSwapBuffers(window_);
    }
}

void ViewerWindow::mouse() {
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    // Deltas are taken every frame, even while ImGui has the mouse, so a drag leaving the panel
    // does not jump by everything that moved over it.
    const double dx = x - lastCursor_[0], dy = y - lastCursor_[1];
    lastCursor_[0] = x;
    lastCursor_[1] = y;
    const double wheel = scroll_;
    // Zeroed before the early return, so wheel turns over the panel are dropped rather than kept
    // for the picture.
    scroll_ = 0.0;
    if (ImGui::GetIO().WantCaptureMouse) return;
    const Rect r = pictureRect();
    if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS)
        session_->orbit(float(dx) * 0.4f, float(dy) * 0.4f);
    if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS ||
        glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS)
        session_->pan(-float(dx) / float(r.height), float(dy) / float(r.height));
    // One notch up zooms by 0.9, one down by 1 / 0.9 ≈ 1.11, two up by 0.81.
    if (wheel != 0.0) session_->zoom(std::pow(0.9f, float(wheel)));
}

void ViewerWindow::key(int key) {
    switch (key) {
        case GLFW_KEY_SPACE: session_->paused = !session_->paused; break;
        case GLFW_KEY_PERIOD:
            session_->paused = true;
            // Pauses first so the single frame stays on screen instead of the clock carrying on.
            session_->step();
            break;
        case GLFW_KEY_R: session_->restart(); break;
        case GLFW_KEY_L: session_->setLighting(!session_->lighting()); break;
        case GLFW_KEY_P: session_->setParallel(!session_->parallel()); break;
        case GLFW_KEY_F:
            if (!session_->fit()) status_ = "fit: the chain publishes no mesh";
            break;
        case GLFW_KEY_S: {
            // The next free name in the working folder.
            char name[64];
            struct stat info {};
            // Tries fxhost-view-001.png, 002 and so on (%03d pads to three digits) and stops at
            // the first name stat cannot find.
            for (int n = 1; n < 10000; ++n) {
                std::snprintf(name, sizeof name, "fxhost-view-%03d.png", n);
                if (::stat(name, &info) != 0) break;
            }
            try {
                saveScreenshot(name);
                status_ = std::string("screenshot ") + name;
            } catch (const HostError& e) {
                status_ = e.what();
            }
            break;
        }
        case GLFW_KEY_ESCAPE: glfwSetWindowShouldClose(window_, GLFW_TRUE); break;
        default: break;
    }
}

void ViewerWindow::panel() {
    int width = 0, height = 0;
    glfwGetWindowSize(window_, &width, &height);
    // Pinned to the right edge at full window height in window coordinates, which ImGui uses,
    // rather than the framebuffer's pixels.
    ImGui::SetNextWindowPos(ImVec2(float(width - kPanelWidth), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(float(kPanelWidth), float(height)));
    ImGui::Begin("controls", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar);
    ViewerSession& s = *session_;
    const Scene& scene = s.scene();
    ImGui::TextUnformatted(s.path().empty() ? "demo scene" : s.path().c_str());
    ImGui::Text("frame %d / %d   t = %.2f s   %.0f fps", s.frame(), scene.frames,
                double(s.renderer().timeOf(s.frame())), double(ImGui::GetIO().Framerate));
    {
        const SceneRenderer& r = s.renderer();
        // Host time is the frame's time less the effects' time: 12 ms with 9 ms of effects gives 3
        // ms, and with 2 ms of drawing the line shows 14.0 ms in all; host is shown clamped at 0.
        const double effects = r.lastEffectSeconds * 1e3, host = (r.lastFrameSeconds - r.lastEffectSeconds) * 1e3;
        ImGui::Text("%.1f ms: effects %.1f  host %.1f  drawing %.1f", effects + host + drawSeconds_ * 1e3, effects,
                    std::max(host, 0.0), drawSeconds_ * 1e3);
    }
    if (ImGui::Button(s.paused ? "play" : "pause")) s.paused = !s.paused;
    ImGui::SameLine();
    if (ImGui::Button("step")) {
        s.paused = true;
        s.step();
    }
    ImGui::SameLine();
    if (ImGui::Button("restart")) s.restart();
    ImGui::SameLine();
    // The buttons go through key(), so their status messages and behaviour match the shortcuts.
    if (ImGui::Button("fit (F)")) key(GLFW_KEY_F);
    ImGui::SameLine();
    if (ImGui::Button("screenshot (S)")) key(GLFW_KEY_S);
    // Copies edited by the checkboxes; the session's setter is only called when a box reports a
    // change.
    bool lit = s.lighting(), parallel = s.parallel(), negative = s.negative();
    if (ImGui::Checkbox("lighting", &lit)) s.setLighting(lit);
    ImGui::SameLine();
    if (ImGui::Checkbox("parallel view", &parallel)) s.setParallel(parallel);
    ImGui::SameLine();
    if (ImGui::Checkbox("negative", &negative)) s.setNegative(negative);
    ImGui::TextDisabled("drag: orbit   right drag: pan   wheel: zoom");
    ImGui::TextDisabled("drop a mesh file on the window to load it");

    // "##" hides the label while keeping the widget's ID; ImGui edits savePath_ in place within
    // its 1024 bytes.
    ImGui::InputText("##save", savePath_, sizeof savePath_);
    ImGui::SameLine();
    if (ImGui::Button("save")) {
        try {
            s.save(savePath_);
            status_ = std::string("saved ") + savePath_;
        } catch (const HostError& e) {
            status_ = e.what();
        }
    }
    if (!s.reloadError().empty())
        ImGui::TextColored(ImVec4(1, 0.4f, 0.3f, 1), "reload failed: %s", s.reloadError().c_str());
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
    if (osc_) {
        ImGui::Text("OSC: port %d   %zu message%s", osc_->port(), osc_->taken(), osc_->taken() == 1 ? "" : "s");
        if (!osc_->last().empty()) ImGui::TextWrapped("last: %s", osc_->last().c_str());
        if (!osc_->lastProblem().empty())
            ImGui::TextColored(ImVec4(1, 0.4f, 0.3f, 1), "refused: %s", osc_->lastProblem().c_str());
    }

    drawSoundMeter(s);
    ImGui::Separator();
    // The index is the entry's OSC address (/meshfx/INDEX/...).
    ImGui::TextDisabled("   effect                   prepare   process (ms)");
    const auto& entries = s.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ChainNode& node = *entries[i].node;
        // The entry's index as ID keeps the selectables apart whatever their labels.
        ImGui::PushID(int(i));
        char label[160];
        // Two spaces of indent per depth and a name padded to 23 minus that indent keep the timing
        // columns aligned: at depth 1, two spaces and a 21-wide name. Nodes without an instance
        // are labelled "spline".
        std::snprintf(label, sizeof label, "%2zu %*s%-*s %7.2f %9.2f", i, entries[i].depth * 2, "",
                      23 - entries[i].depth * 2, node.instance ? node.instance->className().c_str() : "spline",
                      node.prepareSeconds * 1e3, node.processSeconds * 1e3);
        if (ImGui::Selectable(label, selected == i)) selected = i;
        ImGui::PopID();
    }
    ImGui::Separator();
    // Guarded because selected is public and may lie past the list.
    if (selected < entries.size()) parameterControls(entries[selected]);
    ImGui::End();
}

void ViewerWindow::parameterControls(const ViewerSession::Entry& entry) {
    ChainNode& node = *entry.node;
    ImGui::TextUnformatted(node.label.c_str());
    ImGui::Checkbox("edition view", &node.editionView);
    for (size_t i = 0; i < entry.controls.size(); ++i) {
        const ParamControl& control = entry.controls[i];
        // Read every frame: effects write values back into their parameters.
        float v[4];
        // Widgets edit this local copy; writing it back only when a widget reports a change leaves
        // values that effects or animation set alone.
        ViewerSession::read(control, v);
        ImGui::PushID(int(i));
        bool changed = false;
        const char* name = control.name.c_str();
        switch (control.shape) {
            case ParamShape::Toggle: {
                // A stored 0.7 shows as checked; it becomes 1 or 0 only when the user clicks.
                bool on = v[0] >= 0.5f;
                changed = ImGui::Checkbox(name, &on);
                v[0] = on ? 1.0f : 0.0f;
                break;
            }
            case ParamShape::Signed: changed = ImGui::SliderFloat(name, &v[0], -1.0f, 1.0f, "%.3f"); break;
            case ParamShape::Value:
                if (control.choice) {
                    // The named entries, and the value as a number for any other entry.
                    const ChoiceParam& choice = *control.choice;
                    // nameOf gives an empty string for a value that matches no entry, and the
                    // combo then shows the placeholder.
                    const std::string current = choice.nameOf(v[0]);
                    if (ImGui::BeginCombo(name, current.empty() ? "(a value between entries)" : current.c_str())) {
                        for (size_t e = 0; e < choice.entries.size(); ++e)
                            if (ImGui::Selectable(choice.entries[e].c_str(), current == choice.entries[e])) {
                                v[0] = choice.storedValue(e);
                                changed = true;
                            }
                        ImGui::EndCombo();
                    }
                    break;
                }
                changed = ImGui::SliderFloat(name, &v[0], 0.0f, 1.0f, "%.3f");
                break;
            case ParamShape::Point: changed = ImGui::DragFloat3(name, v, 0.01f); break;
            case ParamShape::Colour:
                // ImGuiColorEditFlags_Float keeps the edit in 0 to 1 floats instead of 0 to 255
                // integers.
                changed = control.alpha ? ImGui::ColorEdit4(name, v, ImGuiColorEditFlags_Float)
                                        : ImGui::ColorEdit3(name, v, ImGuiColorEditFlags_Float);
                break;
        }
        if (control.animated) {
            // The keys write it before every frame: the control shows the value as it plays.
            ImGui::SameLine();
            ImGui::TextDisabled(control.sound ? "(sound)" : "(animated)");
        }
        if (changed) ViewerSession::write(control, v);
        // The hovered item is the last one drawn: the widget, or the "(animated)" / "(sound)" tag
        // when there is one.
        if (!control.tooltip.empty() && ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
            ImGui::TextUnformatted(control.tooltip.c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
        ImGui::PopID();
    }
}

int runViewer(const Module& module, const std::string& path, const ViewerOptions& options) {
    // GLFW stays initialised from the first window to the end of the command.
    struct Terminate {
        // Declared before the window, so it is destroyed after it: the window and GL objects go
        // first, then GLFW ends, on return or exception alike.
        ~Terminate() { glfwTerminate(); }
    } terminate;
    // The capture opens first: without one the viewer says so and opens no window.
    std::unique_ptr<LiveSound> live;
    if (options.audioIn) live = std::make_unique<LiveSound>();
    ViewerWindow window(module, path);
    if (live) window.session().listen(std::move(live));
    if (options.negative) window.session().setNegative(true);
    if (options.osc != 0) {
        window.listen(options.osc);
        std::printf("fxhost: listening for OSC on UDP port %d\n", options.osc);
        std::fflush(stdout);
    }
    for (const std::string& notice : window.session().scene().notices)
        std::fprintf(stderr, "fxhost: note: %s\n", printable(notice).c_str());
    // One pass first lets the panel lay itself out and shows which values the
    // effects replaced on their first frame; the chain then starts afresh.
    ViewerSession& session = window.session();
    // The caller's pause state is put back only on the interactive path.
    const bool paused = session.paused;
    session.paused = true;
    window.draw();
    for (const std::string& notice : overrideNotices(session.scene()))
        std::fprintf(stderr, "fxhost: note: %s\n", printable(notice).c_str());
    // The warm-up pass ran the chain once; restarting puts it back at its first frame.
    session.restart();
    if (options.screenshot.empty()) {
        session.paused = paused;
        window.run();
        return 0;
    }
    // Frame by frame, not by the clock, so the picture does not depend on the
    // machine's speed.
    for (int frame = 0; frame < options.after; ++frame) {
        // Frame 0 draws the restarted state; each later frame steps once first, so after = 3 draws
        // the chain at steps 0, 1 and 2.
        if (frame > 0) session.step();
        glfwPollEvents();
        window.draw();
        // The last pass is not swapped, so the back buffer still holds it when saveScreenshot
        // reads it.
        if (frame + 1 < options.after) glfwSwapBuffers(glfwGetCurrentContext());
    }
    window.saveScreenshot(options.screenshot);
    std::printf("screenshot after %d frame%s: %s\n", options.after, options.after == 1 ? "" : "s",
                options.screenshot.c_str());
    return 0;
}

}  // namespace fxhost
