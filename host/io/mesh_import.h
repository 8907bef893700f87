// The importer's side of reading a mesh file: what the reader process
// (fxhost-read-mesh) runs, and what fuzzing runs in one process. The host
// itself never calls the importer: readMesh starts the reader process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/io/mesh_stream.h"
#include "host/io/readers.h"

namespace fxhost {

// The triangles of a mesh file's bytes, through the importer: polygons
// triangulated, node transforms applied, sub-meshes one after another (see
// readMesh). format is the extension that picks the importer's reader ("" or
// one it does not know: the importer tells the format from the content);
// externalBuffers reads from path instead, for a glTF whose buffers are
// files beside it. Throws HostError naming the file (path).
FlatMesh importMesh(const std::string& bytes, const std::string& path, const std::string& format, bool externalBuffers);

// Every file extension the importer has a reader for, lower case, sorted.
std::vector<std::string> importerExtensions();

// importMesh's answer as a stream: the mesh, or the refusal's reason.
std::string importMeshStream(const std::string& bytes, const std::string& path, const std::string& format,
                             bool externalBuffers);

// The whole read in this process, as fxhost's reader process and fxhost
// together do it: the file check, the importer, the stream both ways, the
// host's checks of it and the mesh. For fuzzing and benchmarks.
std::shared_ptr<Mesh> decodeMesh(const std::string& bytes, const std::string& path, const MeshReadOptions& options = {},
                                 MeshReadReport* report = nullptr);

// The reader program: takes SECONDS MEGABYTES FILE FORMAT EXTERNAL (0 or 1),
// caps its own CPU time and memory, reads the file with import (importMesh's
// signature; the real reader passes importMeshStream, tests a stand-in) and
// writes the stream to its standard output. A read that runs out of memory
// exits with kMeshReaderOutOfMemory.
using MeshImportFn = std::function<std::string(const std::string& bytes, const std::string& path,
                                               const std::string& format, bool externalBuffers)>;
int meshReaderMain(int argc, char** argv, const MeshImportFn& import);

}  // namespace fxhost
