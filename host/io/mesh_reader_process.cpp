#include "host/io/mesh_reader_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/base/child_process.h"
#include "host/base/environment.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace fxhost {

namespace {

std::mutex programLock;
std::string configuredProgram;

// The answer of a reader may be as large as a mesh at the readers' limits.
constexpr size_t kMaxStreamBytes = size_t(1) << 30;
constexpr size_t kMaxErrorBytes = 64 << 10;

// What a sanitizer build's reader says when its memory cap is reached.
bool sanitizerOutOfMemory(const std::string& errors) {
    for (const char* mark : {"out of memory", "exceeds maximum supported size", "rss limit exhausted",
                             "allocation-size-too-big", "malloc limit"})
        if (errors.find(mark) != std::string::npos) return true;
    return false;
}

// The reader's run: its arguments (limits, file, format, external buffers),
// no input, both outputs captured, its own signal handling, and the
// wall-clock limit. The reader caps its CPU time and memory itself.
ChildOptions readerRun(const std::string& program, const std::string& path, const std::string& format,
                       bool externalBuffers, const MeshReaderLimits& limits) {
    const std::string megabytes = std::to_string(limits.megabytes);
    ChildOptions run;
    run.program = program;
    run.arguments = {program, std::to_string(limits.seconds), megabytes,
                     path,    format.empty() ? "-" : format,  externalBuffers ? "1" : "0"};
    // A sanitizer build's reader cannot cap its address space (the sanitizer
    // reserves terabytes for itself): its memory is capped through the
    // sanitizer's options, and its report of the cap read from its errors.
    run.environment = environmentWithOptions(
        "ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=0:hard_rss_limit_mb=" + megabytes +
                            ":max_allocation_size_mb=" + megabytes);
    run.input = ChildStream::Null;
    run.output = run.errors = ChildStream::Pipe;
    run.maxOutputBytes = kMaxStreamBytes;
    run.maxErrorBytes = kMaxErrorBytes;
    run.seconds = double(limits.seconds);
    run.defaultSignals = true;
    return run;
}

// The stream of a reader that ended well; a HostError line for each way it can fail.
std::string readerAnswer(ChildResult result, const std::string& path, const MeshReaderLimits& limits) {
    const std::string late = path + ": reading took longer than " + std::to_string(limits.seconds) + " s";
    switch (result.end) {
        case ChildEnd::Late: throw HostError(late);
        case ChildEnd::Oversized: throw HostError(path + ": the mesh reader returned more than a mesh may hold");
        case ChildEnd::Signalled:
            // SIGXCPU: its CPU time is used up; SIGALRM: its own wall-clock
            // alarm, a little after this process's deadline.
            if (result.status == SIGXCPU || result.status == SIGALRM) throw HostError(late);
            throw HostError(path + ": the importer crashed on this file");
        case ChildEnd::Exited:
            if (result.status == 0) break;
            if (result.status == kMeshReaderOutOfMemory || sanitizerOutOfMemory(result.errors))
                throw HostError(path + ": reading needed more than " + std::to_string(limits.megabytes) + " MB");
            throw HostError(path + ": the importer crashed on this file");
        case ChildEnd::Unknown: break;  // without a status the stream alone decides
    }
    return std::move(result.output);
}

}  // namespace

MeshReaderLimits meshReaderLimits() {
    MeshReaderLimits limits;
    limits.seconds = unsigned(environmentNumber("MESHFX_MESH_READ_SECONDS", limits.seconds, 1, 3600, "seconds"));
    limits.megabytes = environmentNumber("MESHFX_MESH_READ_MB", limits.megabytes, 64, 1u << 20, "megabytes");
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
    return programFolder() + "/fxhost-read-mesh";
}

std::string runMeshReader(const std::string& path, const std::string& format, bool externalBuffers) {
    const std::string program = meshReaderProgram();
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
        throw HostError(path + ": cannot read meshes: the mesh reader " + program +
                        " is missing (it is installed beside fxhost)");
    const MeshReaderLimits limits = meshReaderLimits();
    ChildProcess reader;
    if (const int error = reader.start(readerRun(program, path, format, externalBuffers, limits))) {
        if (reader.failedAtPipes()) throw HostError(path + ": cannot start the mesh reader: " + std::strerror(error));
        throw HostError(path + ": cannot start the mesh reader " + program + ": " + std::strerror(error));
    }
    return readerAnswer(reader.finish(), path, limits);
}

}  // namespace fxhost
