// Checks a mesh file before Assimp parses it. Importers allocate for the counts
// a header declares before they read a single element, so a few bytes can ask
// for gigabytes: every count is held against the file's size and the reader's
// limits here, and the whole read is estimated against ReaderLimits::kMaxReadBytes.
#pragma once

#include <cstdint>
#include <string>

namespace fxhost {

// What a file asks a read to hold: vertices (and texture coordinates and
// normals) plus face corners, as declared or counted. Formats that declare
// nothing are taken at one element per four bytes.
struct MeshDemand {
    uint64_t elements = 0;
    std::string format;            // the extension to give the importer
    bool externalBuffers = false;  // a glTF whose buffers are files beside it
};

// Throws HostError naming the file (name) when what it declares cannot be in
// it, exceeds the limits, or would take more than a read may; for OBJ, also
// when a face refers to a position, texture coordinate or normal that the file
// does not have. extension is the lower-case file extension ("" when none);
// when the importer has no reader for it, the format is told from the content
// among the formats checked here (and refused when it is none of them).
MeshDemand checkMeshFile(const std::string& bytes, const std::string& name, const std::string& extension,
                         bool importerKnowsExtension);

}  // namespace fxhost
