// Checks a mesh file before the reader process starts on it. Importers
// allocate for the counts a header declares before they read a single
// element, so a few bytes can ask for gigabytes: the counts that OFF, STL, PLY
// and glTF files declare are held against the file's size and the reader's
// limits here, with a message that says which count, and the whole read is
// estimated against ReaderLimits::kMaxReadBytes. Everything else about a file
// is the importer's to judge, in the reader process.
#pragma once

#include <string>

namespace fxhost {

struct MeshFileCheck {
    std::string format;            // the lower-case extension, "" for none
    bool externalBuffers = false;  // a glTF whose buffers are files beside it
};

// Throws HostError naming the file (name) when what it declares cannot be in
// it, exceeds the limits, or would take more than a read may; a glTF's buffer
// files must be beside it.
MeshFileCheck checkMeshFile(const std::string& bytes, const std::string& name);

}  // namespace fxhost
