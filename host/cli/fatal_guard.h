// fxhost's last resort: where the graphics driver still fails under a tight
// address space (it crashes when its own allocations fail, or waits for ever
// on a thread that never started), the process ends with one line naming the
// scene and the frame, and exit status 2, never in silence and never hung.
// A fatal signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, on a stack of its
// own so that an overflow still reports), std::terminate (an exception out of
// a noexcept function, bad_alloc among them) and a frame that makes no
// progress for a time (a watchdog alarm) each write that line. The line is
// written with async-signal-safe calls only, from text prepared when the
// place is set.
#pragma once

#include <string>

namespace fxhost {

// Installs the handlers; the fatal-signal ones only outside the sanitizers,
// whose own handlers report those signals. Call once, before any thread.
void installFatalGuard();

// What the line names from now on: "<place>: <unit> <n>", e.g.
// "examples/a.json: frame 3" (or "examples/a.json: before the first frame").
// secondsPerStep: the watchdog's limit for one step, when
// MESHFX_FRAME_TIMEOUT_SECONDS (1 to 86400, checked: a bad value is a
// HostError) does not set it.
void guardPlace(const std::string& place, const char* unit, unsigned secondsPerStep);
// Step n begins (a frame, a tile): named in the line, and the watchdog starts
// over with the limit. A negative n names the time before the first step.
void guardStep(int n);
// A scene is built: the limit for one step and extraSeconds more (its files
// are read under caps of their own, which the watchdog waits out).
void guardLoad(unsigned extraSeconds);
// Stops the watchdog (ffmpeg finishing a video may take its time).
void guardPause();

// The limit for one step of pixels pixels that renders frames frames, when the
// environment gives none: 60 s and more for large or many frames.
unsigned defaultStepSeconds(unsigned long long pixels, unsigned long long frames);

// The line for an error that ends the run: "fxhost: <place>: <unit> <n>: <what>".
void writeGuardLine(const char* what);

// Test builds only (MESHFX_FXHOST_FAULTS): MESHFX_FXHOST_FAULT=KIND:N makes
// step N fail as the driver does: segv, abort, terminate (an exception out of
// a noexcept function) or stall.
void injectFault(int step);

}  // namespace fxhost
