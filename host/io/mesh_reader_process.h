// fxhost reads mesh files in a process of its own, fxhost-read-mesh: the
// importer is a large third-party library that malformed files have led to
// write past its arrays, allocate gigabytes or spin. The reader caps its CPU
// time and memory; fxhost caps the wall-clock time, takes the flat arrays it
// returns through a pipe and checks them before they become a mesh.
#pragma once

#include <cstdint>
#include <string>

#include "host/io/reader_limits.h"

namespace fxhost {

// The exit status of a reader whose memory ran out.
constexpr int kMeshReaderOutOfMemory = 86;

// What one read may take: `seconds` of CPU and of wall-clock time, and
// `megabytes` of memory, by default the memory the file check lets a read
// take (ReaderLimits::kMaxReadBytes). MESHFX_MESH_READ_SECONDS and
// MESHFX_MESH_READ_MB change them (1..3600 s, 64..1048576 MB); a value
// outside those, or no whole number, throws HostError naming the variable.
struct MeshReaderLimits {
    unsigned seconds = 60;
    uint64_t megabytes = ReaderLimits::kMaxReadBytes >> 20;
};
MeshReaderLimits meshReaderLimits();

// The reader program: MESHFX_MESH_READER when set (an absolute path; tests
// run stand-in readers through it), else the one setMeshReaderProgram named,
// else fxhost-read-mesh beside the running executable.
void setMeshReaderProgram(const std::string& program);
std::string meshReaderProgram();

// The stream the reader returns for the file (mesh_stream.h); format and
// externalBuffers as importMesh takes them. Throws HostError with one line
// naming the file when the reader is missing, crashes, runs out of time or
// memory, or fails.
std::string runMeshReader(const std::string& path, const std::string& format, bool externalBuffers);

}  // namespace fxhost
