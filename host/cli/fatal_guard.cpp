/*
 * Prepares, in ordinary code, the text a last-resort line needs and publishes it through atomics.
 * Signal handlers, the terminate handler and the watchdog alarm then write one line to stderr and
 * exit with status 2. guardPlace writes the place and unit into the spare of two buffers and flips
 * currentPlace. guardStep records the step and rearms the alarm, while guardLoad and guardPause
 * stretch or stop it. installFatalGuard runs once, before any thread, so that the handlers and the
 * alternate stack apply.
 */
#include "host/cli/fatal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/base/host_error.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer the fatal-signal handlers and the alternate stack are left out.
#define MESHFX_GUARD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MESHFX_GUARD_SANITIZER 1
#endif
#endif

namespace fxhost {

namespace {

// The place's text, "fxhost: <place>: ", and its unit ("frame"), in one of
// two buffers: the next place is written into the other and then made
// current, so that a handler never reads a buffer being written.
constexpr size_t kPlaceBytes = 512;
constexpr size_t kUnitBytes = 32;
char placeText[2][kPlaceBytes] = {{"fxhost: "}, {"fxhost: "}};
// 8 is the length of the "fxhost: " prefix each buffer starts with, so a line written before any
// guardPlace is that prefix and the message.
size_t placeLength[2] = {8, 8};
char unitText[2][kUnitBytes] = {};
std::atomic<int> currentPlace{0};
// -1 until guardStep names a step.
std::atomic<int> currentStep{-1};
std::atomic<bool> stepped{false};  // whether a unit follows the place
// The alarm limit in seconds; 0 until guardPlace, and alarm(0) arms nothing.
std::atomic<unsigned> stepSeconds{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the handlers read these");

#ifndef MESHFX_GUARD_SANITIZER
// A stack for the handlers: a stack overflow, or a thread whose stack is used
// up, still reports. Static, so that it needs no allocation.
alignas(16) char alternateStack[64 * 1024];
#endif

void writeAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        // Retried when a signal interrupts it; any other failure or a zero-byte write gives up,
        // since nothing else could report it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// The line, built on the stack (async-signal-safe: no allocation, no stdio).
void writeLine(const char* what) {
    char line[kPlaceBytes + 256];
    size_t at = 0;
    const auto add = [&](const char* text, size_t length) {
        // Clamps every piece to leave one byte for the newline, so an overlong message is cut
        // rather than overrunning the line.
        length = std::min(length, sizeof line - 1 - at);
        std::memcpy(line + at, text, length);
        at += length;
    };
    const int place = currentPlace.load();
    add(placeText[place], placeLength[place]);
    if (stepped.load()) {
        const int step = currentStep.load();
        // With the unit "frame" this reads "before the first frame".
        if (step < 0) add("before the first ", 17);
        add(unitText[place], std::strlen(unitText[place]));
        if (step >= 0) {
            add(" ", 1);
            char digits[12];
            size_t n = 0;
            // Digits come out least significant first and are added in reverse; the n == 0 test
            // makes step 0 give "0". For 305: '5', '0', '3', then "305".
            for (unsigned v = unsigned(step); n == 0 || v > 0; v /= 10) digits[n++] = char('0' + v % 10);
            while (n > 0) add(&digits[--n], 1);
        }
        add(": ", 2);
    }
    add(what, std::strlen(what));
    line[at++] = '\n';  // add() leaves room for it
    writeAll(line, at);
}

#ifndef MESHFX_GUARD_SANITIZER
const char* signalText(int signal) {
    switch (signal) {
        case SIGSEGV: return "the graphics driver or the host crashed (SIGSEGV; out of memory?)";
        case SIGBUS: return "the graphics driver or the host crashed (SIGBUS; out of memory?)";
        case SIGABRT: return "the graphics driver or the host aborted (SIGABRT; out of memory?)";
        case SIGFPE: return "the graphics driver or the host crashed (SIGFPE)";
        case SIGILL: return "the graphics driver or the host crashed (SIGILL)";
        default: return "ended by a signal";
    }
}

// _exit rather than exit, since exit would run handlers and flush stdio, which are not
// async-signal-safe.
void onFatalSignal(int signal) {
    writeLine(signalText(signal));
    ::_exit(2);
}
#endif

void onAlarm(int) {
    char what[160] = "no progress for ";
    char digits[12];
    size_t n = 0;
    // The same digit loop: a limit of 60 gives "no progress for 60 s: ...".
    for (unsigned v = stepSeconds.load(); n == 0 || v > 0; v /= 10) digits[n++] = char('0' + v % 10);
    size_t at = std::strlen(what);
    while (n > 0) what[at++] = digits[--n];
    what[at] = '\0';
    // The bound counts from at, leaving the terminator's byte inside the 160.
    std::strncat(what, " s: the graphics driver hangs (out of memory?); MESHFX_FRAME_TIMEOUT_SECONDS sets the limit",
                 sizeof what - at - 1);
    writeLine(what);
    ::_exit(2);
}

void onTerminate() {
    const char* what = "ended by an error that could not be handled (out of memory?)";
    // Rethrowing is the only way to test the exception's type; any other type keeps the general
    // text.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            what = "out of memory (the graphics driver or the host)";
        } catch (...) {}
    }
    writeLine(what);
    ::_exit(2);
}

// MESHFX_FRAME_TIMEOUT_SECONDS as typed: digits only, 1 to 86400; 0 when unset.
unsigned environmentSeconds() {
    const char* text = std::getenv("MESHFX_FRAME_TIMEOUT_SECONDS");
    if (!text || !*text) return 0;
    unsigned long value = 0;
    bool whole = true;
    for (const char* c = text; *c && whole; ++c) {
        // Tested before the digit is appended, so value never passes 864009 and cannot wrap;
        // "90000" passes the loop and is refused by the range check below.
        whole = *c >= '0' && *c <= '9' && value <= 86400;
        value = value * 10 + unsigned(*c - '0');
    }
    if (!whole || value < 1 || value > 86400)
        throw HostError("MESHFX_FRAME_TIMEOUT_SECONDS must be a whole number of seconds from 1 to 86400");
    return unsigned(value);
}

}  // namespace

void installFatalGuard() {
    std::set_terminate(onTerminate);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
#ifndef MESHFX_GUARD_SANITIZER
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_ONSTACK runs the handler on alternateStack; SA_RESETHAND restores the default action, so
    // a fault inside the handler ends the process; SA_NODEFER leaves the signal unblocked inside
    // it.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);
#endif
}

void guardPlace(const std::string& place, const char* unit, unsigned secondsPerStep) {
    // Read here, so a bad environment value throws HostError from ordinary code and never inside a
    // handler.
    const unsigned seconds = environmentSeconds();
    const int next = 1 - currentPlace.load();
    std::string text = "fxhost: " + place + ": ";
    // Cut to at most 511 bytes to fit placeText; placeLength carries the length, so no terminator
    // is needed.
    text.resize(std::min(text.size(), kPlaceBytes - 1));
    std::memcpy(placeText[next], text.data(), text.size());
    placeLength[next] = text.size();
    // strncpy pads with zeros up to 31 bytes and the last byte stays zero from initialization, so
    // the unit always ends.
    std::strncpy(unitText[next], unit ? unit : "", kUnitBytes - 1);
    currentStep.store(-1);
    stepped.store(unit != nullptr);
    stepSeconds.store(seconds ? seconds : secondsPerStep);
    // Flipped last, after the spare buffer is complete, so a handler never reads a half-written
    // place.
    currentPlace.store(next);
}

void guardStep(int n) {
    // alarm replaces any pending alarm, so each step's limit counts from its own start.
    currentStep.store(n);
    ::alarm(stepSeconds.load());
}

void guardLoad(unsigned extraSeconds) {
    // Summed in 64 bits and capped at two days, so extraSeconds cannot wrap: a 60 s limit plus 120
    // arms 180.
    currentStep.store(-1);
    ::alarm(unsigned(std::min<unsigned long long>(static_cast<unsigned long long>(stepSeconds.load()) + extraSeconds,
                                                  86400ull * 2)));
}

void guardPause() { ::alarm(0); }

unsigned defaultStepSeconds(unsigned long long pixels, unsigned long long frames) {
    // 60 s, and a second more per megapixel of each frame and per hundred
    // frames: the slowest effects at the largest size take minutes on a
    // software rasterizer.
    const unsigned long long seconds = 60 + frames * pixels / 1000000 + frames / 100;
    // At 1920x1080 (2,073,600 pixels) over 300 frames: 60 + 622 + 3 = 685 s.
    return unsigned(std::min<unsigned long long>(seconds, 86400));
}

void writeGuardLine(const char* what) { writeLine(what); }

#ifdef MESHFX_FXHOST_FAULTS
namespace {
[[noreturn]] void throwBadAlloc() { throw std::bad_alloc(); }
}  // namespace
#endif

// Does nothing unless built with MESHFX_FXHOST_FAULTS; the variable reads KIND:N and acts only
// when N equals step.
void injectFault([[maybe_unused]] int step) {
#ifdef MESHFX_FXHOST_FAULTS
    const char* fault = std::getenv("MESHFX_FXHOST_FAULT");
    if (!fault) return;
    const char* colon = std::strchr(fault, ':');
    if (!colon || std::atoi(colon + 1) != step) return;
    const std::string kind(fault, colon);
    if (kind == "segv") std::raise(SIGSEGV);
    if (kind == "abort") std::abort();
    // An exception leaving a noexcept function calls std::terminate, which reaches onTerminate.
    if (kind == "terminate") []() noexcept { throwBadAlloc(); }();
    if (kind == "stall")
        for (;;) ::pause();
#endif
}

}  // namespace fxhost
