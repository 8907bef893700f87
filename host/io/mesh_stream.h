// What the mesh reader process hands back: the file's triangles as flat
// arrays, in a small versioned binary stream, or the one-line reason it
// refused the file. The host decodes the stream and trusts nothing in it: the
// reader runs a large third-party importer that may have been led astray.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxhost {

// The triangles of a file as the importer gives them: every sub-mesh's
// vertices one after another, three corners per triangle indexing them.
struct FlatMesh {
    std::vector<float> positions;  // three per vertex
    std::vector<float> normals;    // three per vertex, or none
    std::vector<float> uvs;        // two per vertex, or none
    std::vector<uint32_t> corners;
    size_t vertexCount() const { return positions.size() / 3; }
};

// The stream, in the byte order of the machine (reader and host are one build):
//   "FXMR", u32 version (1), u32 kind (1: mesh, 2: refusal)
//   mesh:     u32 flags (1: normals, 2: uvs), u32 vertices, u32 corners,
//             f32 positions[3 * vertices], normals[3 * vertices] if flagged,
//             uvs[2 * vertices] if flagged, u32 corners[corners]
//   refusal:  u32 length, the reason's bytes (one line, no file name)
struct MeshStream {
    static constexpr char kMagic[4] = {'F', 'X', 'M', 'R'};
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMesh = 1, kRefusal = 2;
    static constexpr uint32_t kNormals = 1, kUvs = 2;
    static constexpr uint32_t kMaxReasonBytes = 4096;
};

std::string encodeMeshStream(const FlatMesh& mesh);
std::string encodeRefusal(const std::string& reason);

// The mesh of a stream, held to what a host's mesh must be (sizes that match
// what was received, counts within the readers' limits, whole triangles,
// indices in range, finite numbers). Throws HostError naming the file (name):
// with the reader's reason for a refusal, or what is wrong with the stream.
FlatMesh decodeMeshStream(const std::string& stream, const std::string& name);

}  // namespace fxhost
