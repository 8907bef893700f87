// Running another program as a child process, never through a shell: its
// standard streams from /dev/null, through pipes or as this process's own, a
// wall-clock deadline, caps on its CPU time and memory, its death with its
// parent, and how it ended. The
// host runs the mesh reader (whose output is captured, within limits) and
// ffmpeg (fed frames on its standard input) through it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fxhost {

// Where one of the child's standard streams goes.
enum class ChildStream {
    Inherit,  // this process's own
    Null,     // /dev/null
    Pipe,     // a pipe to this process: the input fed with write(), the outputs read by finish()
};

struct ChildOptions {
    std::string program;                 // the file run (a path: no search of PATH)
    std::vector<std::string> arguments;  // argv, argv[0] included
    // "NAME=value" each; none: this process's own environment.
    std::optional<std::vector<std::string>> environment;
    ChildStream input = ChildStream::Inherit;
    ChildStream output = ChildStream::Inherit;
    ChildStream errors = ChildStream::Inherit;
    // What finish() takes of piped outputs: past maxOutputBytes of standard
    // output the child is killed (ChildEnd::Oversized); past maxErrorBytes of
    // standard error the rest is dropped.
    size_t maxOutputBytes = SIZE_MAX;
    size_t maxErrorBytes = SIZE_MAX;
    // Wall-clock seconds from the start after which finish() kills the child
    // (ChildEnd::Late); 0 waits as long as it runs.
    double seconds = 0.0;
    // The child starts with every signal at its default action and none
    // blocked, whatever this process has set.
    bool defaultSignals = false;
    // Limits the system holds the child to, 0 for none: CPU seconds (SIGXCPU
    // when they are used up) and address space in bytes. They are set in the
    // child before the program runs.
    unsigned cpuSeconds = 0;
    uint64_t memoryBytes = 0;
    // The child is killed (SIGKILL) when this process ends, however it ends,
    // so that no child outlives its host; one whose parent has ended before
    // it could ask for that exits at once (status 127). (The system ties this to
    // the thread that calls start(): that thread must outlive the child, as
    // it does when it also calls finish().)
    bool dieWithParent = true;
};

// How a child ended.
enum class ChildEnd {
    Exited,     // by itself: ChildResult::status is its exit status
    Signalled,  // by a signal: ChildResult::status is the signal's number
    Late,       // killed at the deadline
    Oversized,  // killed: its standard output passed maxOutputBytes
    Unknown,    // reaped by someone else (a process that ignores SIGCHLD): no status
};

struct ChildResult {
    ChildEnd end = ChildEnd::Unknown;
    int status = 0;
    std::string output;  // what a piped standard output said
    std::string errors;  // what a piped standard error said
    bool succeeded() const { return end == ChildEnd::Exited && status == 0; }
};

// One child process, from start() until finish() (or the destructor) has
// reaped it.
class ChildProcess {
public:
    ChildProcess() = default;
    // Closes the child's input and waits for a child still running, as long
    // as it takes (a child fed through its input ends when that closes).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (once per object): 0 when it runs, else the errno of the step that
    // failed, with failedAtPipes() true when the pipes could not be made and
    // false when the program could not be started.
    int start(const ChildOptions& options);
    bool failedAtPipes() const { return !spawnTried_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes all of data to a piped input; false when the child takes no more
    // (it has ended or closed its input: SIGPIPE is ignored from the start of
    // a child with a piped input, so that this is an error, not the end of
    // this process).
    bool write(const void* data, size_t size);
    void closeInput();

    // Closes the input, reads piped outputs until the child closes them, then
    // waits for it to end; kills it at the deadline or when its output is too
    // large.
    ChildResult finish();

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, errors_ = -1;
    size_t maxOutputBytes_ = SIZE_MAX, maxErrorBytes_ = SIZE_MAX;
    double deadline_ = 0.0;  // monotonic seconds; 0 for none
    bool spawnTried_ = false;
};

}  // namespace fxhost
