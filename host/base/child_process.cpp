#include "host/base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace fxhost {

namespace {

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both ends of one pipe for one of the child's streams (none unless it is piped).
struct Pipe {
    int ends[2] = {-1, -1};
    ~Pipe() {
        closeFd(ends[0]);
        closeFd(ends[1]);
    }
    bool make() { return ::pipe2(ends, O_CLOEXEC) == 0; }
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The child's side of a stream: where it reads or writes, -1 for this process's own.
struct Redirection {
    int target;       // 0, 1 or 2
    ChildStream how;  // Null opens /dev/null; Pipe takes pipeEnd
    int pipeEnd;
};

int posixSpawn(const ChildOptions& options, const Redirection (&streams)[3], char* const* argv, char* const* envp,
               pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Redirection& r : streams) {
        if (r.how == ChildStream::Null)
            posix_spawn_file_actions_addopen(&actions, r.target, "/dev/null", r.target == 0 ? O_RDONLY : O_WRONLY, 0);
        else if (r.how == ChildStream::Pipe)
            posix_spawn_file_actions_adddup2(&actions, r.pipeEnd, r.target);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.defaultSignals) {
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    const int error = posix_spawn(&pid, options.program.c_str(), &actions,
                                  options.defaultSignals ? &attributes : nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// The forked child's end when a step before the program fails: the step's
// errno to report, for start() to return.
[[noreturn]] void failForked(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The forked child's steps before it runs the program.
[[noreturn]] void runForked(const ChildOptions& options, const Redirection (&streams)[3], char* const* argv,
                            char* const* envp, pid_t parent, int report) {
    if (options.dieWithParent) {
        // A parent that ended before prctl took effect has left this child
        // to another process: then it goes at once, and no one hears of it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failForked(report);
        if (::getppid() != parent) ::_exit(127);
    }
    if (options.cpuSeconds) {
        // The hard limit a second later: SIGXCPU first, which the host reports as time.
        const rlimit cpu{rlim_t(options.cpuSeconds), rlim_t(options.cpuSeconds) + 1};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) failForked(report);
    }
    if (options.memoryBytes) {
        const rlimit memory{rlim_t(options.memoryBytes), rlim_t(options.memoryBytes)};
        if (::setrlimit(RLIMIT_AS, &memory) != 0) failForked(report);
    }
    for (const Redirection& r : streams) {
        int from = r.pipeEnd;
        if (r.how == ChildStream::Null) from = ::open("/dev/null", r.target == 0 ? O_RDONLY : O_WRONLY);
        if (r.how != ChildStream::Inherit && (from < 0 || ::dup2(from, r.target) < 0)) failForked(report);
        if (r.how == ChildStream::Null && from != r.target) ::close(from);
    }
    if (options.defaultSignals) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) ::sigaction(s, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    ::execve(options.program.c_str(), argv, envp);
    failForked(report);
}

// posix_spawn cannot set limits or the parent's death signal in the child: a
// child with either is forked, and sets them before it runs the program.
// Between fork and exec only async-signal-safe calls (prctl and getppid are
// plain system calls). A step that fails there fails start() as posix_spawn
// would: its errno comes back through a pipe that a successful exec closes.
int forkAndRun(const ChildOptions& options, const Redirection (&streams)[3], char* const* argv, char* const* envp,
               pid_t& pid) {
    Pipe report;
    if (!report.make()) return errno;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) return errno;
    if (pid == 0) runForked(options, streams, argv, envp, parent, report.ends[1]);
    closeFd(report.ends[1]);
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(report.ends[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    if (n != ssize_t(sizeof error)) return 0;  // the program runs
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
    return error;
}

}  // namespace

ChildProcess::~ChildProcess() {
    closeFd(input_);
    closeFd(output_);
    closeFd(errors_);
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
}

int ChildProcess::start(const ChildOptions& options) {
    spawnTried_ = false;
    Pipe in, out, err;
    if ((options.input == ChildStream::Pipe && !in.make()) || (options.output == ChildStream::Pipe && !out.make()) ||
        (options.errors == ChildStream::Pipe && !err.make()))
        return errno;
    spawnTried_ = true;
    const Redirection streams[3] = {
        {0, options.input, in.ends[0]}, {1, options.output, out.ends[1]}, {2, options.errors, err.ends[1]}};
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv = pointers(arguments);
    std::vector<std::string> environment = options.environment ? *options.environment : std::vector<std::string>();
    std::vector<char*> envp = pointers(environment);
    char* const* env = options.environment ? envp.data() : environ;
    pid_t pid = -1;
    const int error = options.cpuSeconds || options.memoryBytes || options.dieWithParent
                          ? forkAndRun(options, streams, argv.data(), env, pid)
                          : posixSpawn(options, streams, argv.data(), env, pid);
    if (error != 0) return error;
    pid_ = pid;
    // This process keeps its own ends; the child's close with the Pipes.
    std::swap(input_, in.ends[1]);
    std::swap(output_, out.ends[0]);
    std::swap(errors_, err.ends[0]);
    maxOutputBytes_ = options.maxOutputBytes;
    maxErrorBytes_ = options.maxErrorBytes;
    deadline_ = options.seconds > 0.0 ? now() + options.seconds : 0.0;
    if (options.input == ChildStream::Pipe) ::signal(SIGPIPE, SIG_IGN);
    return 0;
}

bool ChildProcess::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(input_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void ChildProcess::closeInput() { closeFd(input_); }

ChildResult ChildProcess::finish() {
    ChildResult result;
    closeInput();
    if (pid_ <= 0) return result;
    const bool timed = deadline_ > 0.0;

    // Both outputs drained until the child closes them or the time is up.
    bool late = false, oversized = false;
    char buffer[1 << 16];
    while (output_ >= 0 || errors_ >= 0) {
        const double left = deadline_ - now();
        if (timed && left <= 0) {
            late = true;
            break;
        }
        pollfd polls[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
        const int ready = ::poll(polls, 2, timed ? int(left * 1000) + 1 : -1);
        if (ready < 0 && errno != EINTR) break;
        for (int k = 0; k < 2 && ready > 0; ++k) {
            if (polls[k].fd < 0 || !(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                closeFd(k == 0 ? output_ : errors_);
                continue;
            }
            std::string& into = k == 0 ? result.output : result.errors;
            const size_t most = k == 0 ? maxOutputBytes_ : maxErrorBytes_;
            if (into.size() + size_t(n) > most) {
                if (k == 0) oversized = true;
                continue;
            }
            into.append(buffer, size_t(n));
        }
        if (oversized) break;
    }
    closeFd(output_);
    closeFd(errors_);

    // The child has closed its outputs; it has its remaining time to end.
    int status = 0;
    bool reaped = false, gone = false;
    while (!late && !oversized) {
        const pid_t done = ::waitpid(pid_, &status, timed ? WNOHANG : 0);
        if (done == pid_) {
            reaped = true;
            break;
        }
        if (done < 0 && errno != EINTR) {  // reaped already: a process that ignores SIGCHLD
            gone = true;
            break;
        }
        if (!timed) continue;
        if (now() >= deadline_) {
            late = true;
            break;
        }
        ::usleep(2000);
    }
    if (!reaped && !gone) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    pid_ = -1;
    if (late)
        result.end = ChildEnd::Late;
    else if (oversized)
        result.end = ChildEnd::Oversized;
    else if (gone)
        result.end = ChildEnd::Unknown;
    else if (WIFSIGNALED(status))
        result.end = ChildEnd::Signalled, result.status = WTERMSIG(status);
    else
        result.end = ChildEnd::Exited, result.status = WEXITSTATUS(status);
    return result;
}

}  // namespace fxhost
