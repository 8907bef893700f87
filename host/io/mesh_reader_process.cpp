#include "host/io/mesh_reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/base/host_error.h"

extern char** environ;

namespace fxhost {

namespace {

std::mutex programLock;
std::string configuredProgram;

// The answer of a reader may be as large as a mesh at the readers' limits.
constexpr size_t kMaxStreamBytes = size_t(1) << 30;
constexpr size_t kMaxErrorBytes = 64 << 10;

uint64_t envNumber(const char* name, uint64_t fallback, uint64_t low, uint64_t high) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && value >= low && value <= high ? value : fallback;
}

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// What a sanitizer build's reader says when its memory cap is reached.
bool sanitizerOutOfMemory(const std::string& errors) {
    for (const char* mark : {"out of memory", "exceeds maximum supported size", "rss limit exhausted",
                             "allocation-size-too-big", "malloc limit"})
        if (errors.find(mark) != std::string::npos) return true;
    return false;
}

}  // namespace

MeshReaderLimits meshReaderLimits() {
    MeshReaderLimits limits;
    limits.seconds = unsigned(envNumber("MESHFX_MESH_READ_SECONDS", limits.seconds, 1, 3600));
    limits.megabytes = envNumber("MESHFX_MESH_READ_MB", limits.megabytes, 64, 1u << 20);
    return limits;
}

void setMeshReaderProgram(const std::string& program) {
    std::lock_guard<std::mutex> hold(programLock);
    configuredProgram = program;
}

std::string meshReaderProgram() {
    const char* chosen = std::getenv("MESHFX_MESH_READER");
    if (chosen && chosen[0] == '/') return chosen;
    {
        std::lock_guard<std::mutex> hold(programLock);
        if (!configuredProgram.empty()) return configuredProgram;
    }
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string dir = ".";
    if (n > 0) {
        const std::string exe(self.data(), size_t(n));
        const size_t slash = exe.find_last_of('/');
        if (slash != std::string::npos) dir = exe.substr(0, slash);
    }
    return dir + "/fxhost-read-mesh";
}

std::string runMeshReader(const std::string& path, const std::string& format, bool externalBuffers) {
    const std::string program = meshReaderProgram();
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
        throw HostError(path + ": cannot read meshes: the mesh reader " + program +
                        " is missing (it is installed beside fxhost)");
    const MeshReaderLimits limits = meshReaderLimits();
    const std::string seconds = std::to_string(limits.seconds), megabytes = std::to_string(limits.megabytes);

    // A sanitizer build's reader cannot cap its address space (the sanitizer
    // reserves terabytes for itself): its memory is capped through the
    // sanitizer's options, and its report of the cap read from its errors.
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            sanitizer += std::string(*e + 13) + ":";
        else
            environment.emplace_back(*e);
    }
    sanitizer += "detect_leaks=0:allocator_may_return_null=0:hard_rss_limit_mb=" + megabytes +
                 ":max_allocation_size_mb=" + megabytes;
    environment.push_back(sanitizer);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string formatArg = format.empty() ? "-" : format, externalArg = externalBuffers ? "1" : "0";
    std::string file = path;
    std::string name = program;
    char* argv[] = {name.data(),
                    const_cast<char*>(seconds.c_str()),
                    const_cast<char*>(megabytes.c_str()),
                    file.data(),
                    formatArg.data(),
                    externalArg.data(),
                    nullptr};

    Fd out[2], err[2];
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw HostError(path + ": cannot start the mesh reader: " + std::strerror(errno));
    out[0].fd = fds[0];
    out[1].fd = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw HostError(path + ": cannot start the mesh reader: " + std::strerror(errno));
    err[0].fd = fds[0];
    err[1].fd = fds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1].fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err[1].fd, 2);
    // The reader starts with default signal handling, whatever the host set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw HostError(path + ": cannot start the mesh reader " + program + ": " + std::strerror(error));
    out[1].close();
    err[1].close();

    // Both pipes drained until the reader closes them or the time is up.
    std::string stream, errors;
    const double deadline = now() + limits.seconds;
    bool late = false, oversized = false;
    char buffer[1 << 16];
    while (out[0].fd >= 0 || err[0].fd >= 0) {
        const double left = deadline - now();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd polls[2] = {{out[0].fd, POLLIN, 0}, {err[0].fd, POLLIN, 0}};
        const int ready = ::poll(polls, 2, int(left * 1000) + 1);
        if (ready < 0 && errno != EINTR) break;
        for (int k = 0; k < 2 && ready > 0; ++k) {
            if (polls[k].fd < 0 || !(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(polls[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                (k == 0 ? out[0] : err[0]).close();
                continue;
            }
            std::string& into = k == 0 ? stream : errors;
            const size_t most = k == 0 ? kMaxStreamBytes : kMaxErrorBytes;
            if (into.size() + size_t(n) > most) {
                if (k == 0) oversized = true;
                continue;
            }
            into.append(buffer, size_t(n));
        }
        if (oversized) break;
    }
    // The reader has closed its output; it has its remaining time to end.
    int status = 0;
    bool reaped = false, gone = false;
    while (!late && !oversized) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (done < 0 && errno != EINTR) {  // reaped already: a host that ignores SIGCHLD
            gone = true;
            break;
        }
        if (now() >= deadline) {
            late = true;
            break;
        }
        ::usleep(2000);
    }
    if (!reaped && !gone) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    if (late) throw HostError(path + ": reading took longer than " + seconds + " s");
    if (oversized) throw HostError(path + ": the mesh reader returned more than a mesh may hold");
    // (Without a status the stream alone decides.)
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGXCPU) throw HostError(path + ": reading took longer than " + seconds + " s");
        throw HostError(path + ": the importer crashed on this file");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        if (WEXITSTATUS(status) == kMeshReaderOutOfMemory || sanitizerOutOfMemory(errors))
            throw HostError(path + ": reading needed more than " + megabytes + " MB");
        throw HostError(path + ": the importer crashed on this file");
    }
    return stream;
}

}  // namespace fxhost
