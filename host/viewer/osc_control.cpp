#include "host/viewer/osc_control.h"

#include <lo/lo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/viewer/viewer_session.h"

namespace fxhost {

namespace {

constexpr size_t kLongestShown = 120;

// liblo tells its errors through a plain function without user data; the
// viewer has one server, run on one thread.
std::string loProblem;
int loNumber = 0;
void onLoError(int number, const char* message, const char* where) {
    loNumber = number;
    loProblem = message ? message : "error " + std::to_string(number);
    if (where && *where) loProblem += std::string(" at ") + where;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t slash = text.find('/', from);
        parts.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) return parts;
        from = slash + 1;
    }
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The panel's entry an address names: its index in the panel (digits) or
// the first entry of an effect class; the problem in *problem otherwise.
bool findEntry(const ViewerSession& session, const std::string& name, size_t& index, std::string& problem) {
    const auto& entries = session.entries();
    if (!name.empty() && name.size() < 10 &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        index = size_t(std::stoul(name));
        if (index < entries.size()) return true;
        problem = "no entry " + name + " (the panel lists " + std::to_string(entries.size()) + ", from 0)";
        return false;
    }
    for (index = 0; index < entries.size(); ++index)
        if (entries[index].node->instance && entries[index].node->instance->className() == name) return true;
    problem = "no entry of class \"" + name + "\" in the chain";
    return false;
}

// A value from one argument: a number, finite.
bool numberOf(const OscMessage::Arg& arg, float& out, std::string& problem) {
    if (!arg.numeric()) {
        problem = "wants numbers, got an argument of type '" + std::string(1, arg.type) + "'";
        return false;
    }
    if (!std::isfinite(arg.number) || std::fabs(arg.number) > 3.0e38) {
        problem = "wants finite numbers, got " + number(arg.number);
        return false;
    }
    out = float(arg.number);
    return true;
}

std::string setParameter(ViewerSession& session, size_t index, const std::string& name, const OscMessage& m) {
    const ViewerSession::Entry& entry = session.entries()[index];
    const ParamControl* control = nullptr;
    for (const ParamControl& c : entry.controls) {
        // OSC addresses hold no spaces: "width_precision" names "width precision".
        std::string spaced = name;
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        if (c.name == name || c.name == spaced) control = &c;
    }
    const std::string className = entry.node->instance ? entry.node->instance->className() : "spline";
    if (!control) return className + " has no parameter \"" + name + "\"";

    // Components the message gives: the rest keep their values.
    float values[4];
    ViewerSession::read(*control, values);
    size_t wanted = 1;
    std::string what = "one value";
    if (control->shape == ParamShape::Point) {
        wanted = 3;
        what = "3 values (x y z)";
    } else if (control->shape == ParamShape::Colour) {
        wanted = m.args.size() == 4 && control->alpha ? 4 : 3;
        what = control->alpha ? "3 or 4 values (r g b [a])" : "3 values (r g b)";
    }
    if (m.args.size() != wanted) return control->name + " takes " + what + ", got " + std::to_string(m.args.size());
    std::string problem;
    if (control->choice && !m.args[0].numeric()) {
        // A choice by the name of its entry, as a scene gives it.
        const int e = control->choice->entryNamed(m.args[0].text);
        if (e < 0) return control->name + " has no entry \"" + m.args[0].text + "\" (" + control->choice->list() + ")";
        values[0] = control->choice->storedValue(size_t(e));
    } else {
        for (size_t i = 0; i < wanted; ++i)
            if (!numberOf(m.args[i], values[i], problem)) return control->name + " " + problem;
    }
    session.set(index, control->name, {values[0], values[1], values[2], values[3]});
    return "";
}

}  // namespace

std::string OscMessage::text() const {
    std::string line = path;
    for (const Arg& a : args) line += " " + (a.numeric() ? number(a.number) : "\"" + a.text + "\"");
    line = printable(line);
    if (line.size() > kLongestShown) line = line.substr(0, kLongestShown) + "...";
    return line;
}

// liblo's method callback: queues the message for the frame loop.
struct OscReceive {
    template <class T>
    static T copied(const unsigned char* bytes) {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    static int message(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user) {
        auto& control = *static_cast<OscControl*>(user);
        OscMessage m;
        m.path = path ? path : "";
        for (int i = 0; i < argc && types && types[i]; ++i) {
            OscMessage::Arg arg;
            arg.type = types[i];
            // An argument lies where the packet put it, 4-byte aligned: its
            // bytes are copied out, never read through the 8-byte union.
            const auto* bytes = reinterpret_cast<const unsigned char*>(argv[i]);
            switch (types[i]) {
                case LO_INT32: arg.number = double(copied<int32_t>(bytes)); break;
                case LO_INT64: arg.number = double(copied<int64_t>(bytes)); break;
                case LO_FLOAT: arg.number = double(copied<float>(bytes)); break;
                case LO_DOUBLE: arg.number = copied<double>(bytes); break;
                case LO_TRUE: arg.number = 1.0; break;
                case LO_FALSE: arg.number = 0.0; break;
                case LO_STRING:
                case LO_SYMBOL: arg.text = reinterpret_cast<const char*>(bytes); break;
                default: arg.type = '?'; break;  // blobs, MIDI, time tags: nothing the viewer takes
            }
            m.args.push_back(std::move(arg));
        }
        control.arrived_.push_back(std::move(m));
        return 0;
    }
};

OscControl::OscControl(int port) : port_(port) {
    if (port < 1 || port > 65535) throw HostError("--osc " + std::to_string(port) + ": a UDP port is 1 to 65535");
    loProblem.clear();
    loNumber = 0;
    const std::string name = std::to_string(port);
    lo_server server = lo_server_new_with_proto(name.c_str(), LO_UDP, onLoError);
    if (!server) {
        // liblo says "cannot find free port" when the one asked for is taken.
        const std::string why = loNumber == LO_NOPORT || loProblem.empty()
                                    ? "another program may hold it: choose another port"
                                    : printable(loProblem);
        throw HostError("--osc " + name + ": cannot listen on UDP port " + name + " (" + why + ")");
    }
    server_ = server;
    lo_server_add_method(server, nullptr, nullptr, OscReceive::message, this);
}

OscControl::~OscControl() {
    if (server_) lo_server_free(static_cast<lo_server>(server_));
}

void OscControl::poll(ViewerSession& session, int maxMessages) {
    const size_t most = size_t(std::max(maxMessages, 1));
    // A packet may be a bundle of many messages: read until enough have
    // come, and as many packets at most (bad ones hold no message).
    for (size_t packets = 0; packets < most && arrived_.size() < most; ++packets) {
        loProblem.clear();
        const int got = lo_server_recv_noblock(static_cast<lo_server>(server_), 0);
        if (!loProblem.empty()) tell("fxhost: osc: " + printable(loProblem));
        if (got <= 0) break;
    }
    const size_t count = std::min(arrived_.size(), most);
    for (size_t i = 0; i < count; ++i) {
        const OscMessage& m = arrived_[i];
        last_ = m.text();
        ++taken_;
        lastProblem_ = printable(apply(session, m));
        if (!lastProblem_.empty()) tell("fxhost: osc " + printable(m.path) + ": " + lastProblem_);
    }
    arrived_.erase(arrived_.begin(), arrived_.begin() + std::ptrdiff_t(count));
    tell("");
}

// Tells a line unless the same one was told in the last second or the
// second's lines are used up; "" only closes a second that is over, telling
// how many lines it held back.
void OscControl::tell(const std::string& line) {
    const Clock::time_point now = Clock::now();
    const auto second = std::chrono::seconds(1);
    auto emit = [this](const std::string& text) {
        if (report)
            report(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    };
    if (now - second_ >= second) {
        if (heldBack_ > 0)
            emit("fxhost: osc: " + std::to_string(heldBack_) + " more refused message" + (heldBack_ == 1 ? "" : "s") +
                 " not shown");
        second_ = now;
        toldThisSecond_ = heldBack_ = 0;
    }
    if (line.empty()) return;
    const auto it = told_.find(line);
    if (it != told_.end() && now - it->second < second) return;
    if (toldThisSecond_ >= linesPerSecond) {
        ++heldBack_;
        return;
    }
    if (told_.size() > 1024) told_.clear();
    told_[line] = now;
    ++toldThisSecond_;
    emit(line);
}

std::string OscControl::apply(ViewerSession& session, const OscMessage& m) {
    static const std::string prefix = "/meshfx/";
    const std::string usage =
        "unknown address (the viewer takes /meshfx/<entry>/<parameter>, /meshfx/time and /meshfx/restart/<entry>)";
    if (m.path.compare(0, prefix.size(), prefix) != 0) return usage;
    const std::vector<std::string> parts = split(m.path.substr(prefix.size()));
    std::string problem;
    if (parts.size() == 1 && parts[0] == "time") {
        float t = 0.0f;
        if (m.args.size() != 1) return "takes one value (seconds), got " + std::to_string(m.args.size());
        if (!numberOf(m.args[0], t, problem)) return problem;
        const double length = double(session.scene().frames) / double(session.scene().fps);
        if (t < 0.0f || double(t) >= length)
            return "time " + number(double(t)) + " s is outside the scene (0 up to " + number(length) + " s)";
        session.seek(double(t));
        return "";
    }
    if (parts.size() == 2 && parts[0] == "restart") {
        size_t index = 0;
        if (!findEntry(session, parts[1], index, problem)) return problem;
        if (m.args.size() > 1) return "takes no value or one (0: no restart), got " + std::to_string(m.args.size());
        float press = 1.0f;
        if (m.args.size() == 1 && !numberOf(m.args[0], press, problem)) return problem;
        if (press != 0.0f) session.restartEntry(index);  // a button's release sends 0
        return "";
    }
    if (parts.size() == 2 && !parts[1].empty()) {
        size_t index = 0;
        if (!findEntry(session, parts[0], index, problem)) return problem;
        return setParameter(session, index, parts[1], m);
    }
    return usage;
}

}  // namespace fxhost
