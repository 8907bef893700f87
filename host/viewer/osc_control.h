// Live control of the viewer over OSC (UDP, liblo): a controller or another
// program sets parameters, the clock and restarts of entries while the
// viewer runs. Messages are read without blocking from the viewer's frame
// loop, so every change lands on the GL thread between two frames; a frame
// takes at most a bounded number of them, the rest wait in the socket.
//
// Addresses (entry: the panel's index, counted from 0 with children, or an
// effect class, meaning its first entry in the panel):
//   /meshfx/<entry>/<parameter> v...  sets the parameter as the panel does
//   /meshfx/time t                    moves the clock to t seconds
//   /meshfx/restart/<entry> [v]       restarts the entry now (v = 0: nothing)
// A refused message changes nothing and is told in one line; the same line
// is told at most once a second, and at most a few lines a second in all.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fxhost {

class ViewerSession;

// One message as it arrived: its address and its arguments, each a number
// (ints, floats, doubles; true and false as 1 and 0) or a string.
struct OscMessage {
    struct Arg {
        char type = 'f';  // the OSC type tag
        double number = 0.0;
        std::string text;  // type 's' or 'S'
        bool numeric() const { return type != 's' && type != 'S' && type != '?'; }
    };
    std::string path;
    std::vector<Arg> args;
    // The message as one line: "/meshfx/1/color 0.1 0.2 1".
    std::string text() const;
};

class OscControl {
public:
    static constexpr int kMessagesPerFrame = 256;

    // Listens on the UDP port (1 to 65535) on every interface; throws
    // HostError naming the port when it cannot (in use, not allowed).
    explicit OscControl(int port);
    ~OscControl();
    OscControl(const OscControl&) = delete;
    OscControl& operator=(const OscControl&) = delete;

    int port() const { return port_; }
    // Applies what has arrived, at most maxMessages, to the session.
    void poll(ViewerSession& session, int maxMessages = kMessagesPerFrame);
    // The last message taken, and why it was refused ("" when it was not).
    const std::string& last() const { return last_; }
    const std::string& lastProblem() const { return lastProblem_; }
    size_t taken() const { return taken_; }  // messages taken so far
    // Where refusals go, one line each; stderr when unset.
    std::function<void(const std::string&)> report;
    int linesPerSecond = 8;  // a flood of bad messages stays readable

    // Applies one message; returns the problem ("" when it was applied).
    static std::string apply(ViewerSession& session, const OscMessage& message);

private:
    void tell(const std::string& line);

    void* server_ = nullptr;  // lo_server
    int port_ = 0;
    size_t taken_ = 0;
    std::vector<OscMessage> arrived_;
    std::string last_, lastProblem_;
    // Rate limit of the lines told: when each line was last told, and the
    // lines of the current second.
    using Clock = std::chrono::steady_clock;
    std::map<std::string, Clock::time_point> told_;
    Clock::time_point second_{};
    int toldThisSecond_ = 0, heldBack_ = 0;
    friend struct OscReceive;
};

}  // namespace fxhost
