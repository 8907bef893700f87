/*
 * Turns the reader's answer into bytes and back. Every stream starts with a mark, a version and a
 * kind. A refusal then holds only its reason; a mesh holds flags, counts and then the arrays in a
 * fixed order: positions, normals, uvs, corners. encodeMeshStream and encodeRefusal write words
 * and arrays in this machine's byte order. decodeMeshStream reads them through Cursor and refuses
 * a damaged stream with HostError naming the file, holding counts to ReaderLimits, values to
 * finite numbers and corners to the vertex count.
 */
#include "host/io/mesh_stream.h"

#include <cmath>
#include <cstring>

#include "host/io/reader_limits.h"
#include "host/base/host_error.h"

namespace fxhost {

namespace {

void put(std::string& out, uint32_t word) { out.append(reinterpret_cast<const char*>(&word), sizeof word); }

template <typename T>
void putAll(std::string& out, const std::vector<T>& values) {
    out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::string header(uint32_t kind) {
    std::string out(MeshStream::kMagic, sizeof MeshStream::kMagic);
    put(out, MeshStream::kVersion);
    put(out, kind);
    return out;
}

// Reads the stream front to back; every read is held to what is left.
class Cursor {
public:
    Cursor(const std::string& stream, const std::string& name) : stream_(stream), name_(name) {}
    [[noreturn]] void fail(const std::string& problem) const {
        throw HostError(name_ + ": the mesh reader returned a damaged answer: " + problem);
    }
    uint32_t word(const char* what) {
        // at_ never passes the stream's size, so the subtraction cannot wrap. With fewer than 4
        // bytes left the read fails instead of going past the end.
        if (stream_.size() - at_ < 4) fail(std::string("it ends before its ") + what);
        uint32_t value = 0;
        std::memcpy(&value, stream_.data() + at_, 4);
        at_ += 4;
        return value;
    }
    template <typename T>
    void array(std::vector<T>& out, uint64_t count, const char* what) {
        // The check divides what is left instead of multiplying the count, so a huge declared
        // count cannot overflow it. It runs before resize, so no declared count makes the host
        // allocate more than the stream holds.
        if (count > (stream_.size() - at_) / sizeof(T))
            fail("it declares " + std::to_string(count) + " " + what + " but holds fewer");
        out.resize(size_t(count));
        std::memcpy(out.data(), stream_.data() + at_, size_t(count) * sizeof(T));
        at_ += size_t(count) * sizeof(T);
    }
    size_t left() const { return stream_.size() - at_; }
    const char* here() const { return stream_.data() + at_; }
    // Unchecked: callers skip only bytes already shown to be there, as the mark after its size
    // check.
    void skip(size_t n) { at_ += n; }

private:
    const std::string& stream_;
    const std::string& name_;
    size_t at_ = 0;
};

// The index is reported per element, not per value: i = 7 with per = 3 names position 2.
void requireFinite(const Cursor& in, const std::vector<float>& values, size_t per, const char* what) {
    for (size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i])) in.fail(std::string(what) + " " + std::to_string(i / per) + " is not finite");
}

}  // namespace

std::string encodeMeshStream(const FlatMesh& mesh) {
    std::string out = header(MeshStream::kMesh);
    // Empty arrays write no bytes and no flag, so the decoder reads only the arrays whose flags
    // are set.
    put(out, (mesh.normals.empty() ? 0 : MeshStream::kNormals) | (mesh.uvs.empty() ? 0 : MeshStream::kUvs));
    put(out, uint32_t(mesh.vertexCount()));
    put(out, uint32_t(mesh.corners.size()));
    putAll(out, mesh.positions);
    putAll(out, mesh.normals);
    putAll(out, mesh.uvs);
    putAll(out, mesh.corners);
    return out;
}

std::string encodeRefusal(const std::string& reason) {
    std::string out = header(MeshStream::kRefusal);
    // Cut to the length the decoder accepts, so an overlong reason still decodes.
    const std::string text = reason.substr(0, MeshStream::kMaxReasonBytes);
    put(out, uint32_t(text.size()));
    out += text;
    return out;
}

FlatMesh decodeMeshStream(const std::string& stream, const std::string& name) {
    Cursor in(stream, name);
    if (stream.size() < sizeof MeshStream::kMagic ||
        std::memcmp(stream.data(), MeshStream::kMagic, sizeof MeshStream::kMagic) != 0)
        in.fail(stream.empty() ? "it is empty" : "it does not start with the stream's mark");
    in.skip(sizeof MeshStream::kMagic);
    const uint32_t version = in.word("version");
    if (version != MeshStream::kVersion)
        in.fail("version " + std::to_string(version) + ", this host reads " + std::to_string(MeshStream::kVersion));
    const uint32_t kind = in.word("kind");
    if (kind == MeshStream::kRefusal) {
        const uint32_t length = in.word("reason's length");
        // The length must equal exactly what is left, so nothing may follow the reason.
        if (length > MeshStream::kMaxReasonBytes || length != in.left()) in.fail("its reason has the wrong length");
        // One line of plain text, whatever the importer said.
        std::string reason(in.here(), length);
        for (char& c : reason)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        if (reason.empty()) reason = "not a readable mesh";
        throw HostError(name + ": " + reason);
    }
    if (kind != MeshStream::kMesh) in.fail("unknown kind " + std::to_string(kind));
    const uint32_t flags = in.word("flags");
    if (flags & ~(MeshStream::kNormals | MeshStream::kUvs)) in.fail("unknown flags");
    const uint32_t vertices = in.word("vertex count"), corners = in.word("corner count");
    // Both counts must be nonzero.
    if (vertices == 0 || corners == 0) in.fail("no vertices or no triangles");
    if (corners % 3 != 0) in.fail(std::to_string(corners) + " corners are no whole number of triangles");
    if (vertices > ReaderLimits::kMaxVertices || corners / 3 > ReaderLimits::kMaxFaces)
        in.fail("more vertices or triangles than a mesh may have");

    FlatMesh mesh;
    // The 64-bit factor keeps the product from wrapping: 2^31 vertices give 6442450944
    // coordinates, which then fail the size check.
    in.array(mesh.positions, 3ull * vertices, "position coordinates");
    if (flags & MeshStream::kNormals) in.array(mesh.normals, 3ull * vertices, "normal coordinates");
    if (flags & MeshStream::kUvs) in.array(mesh.uvs, 2ull * vertices, "texture coordinates");
    in.array(mesh.corners, corners, "corners");
    // The stream must be used up exactly; extra bytes mean the two ends disagree on its layout.
    if (in.left() != 0) in.fail(std::to_string(in.left()) + " bytes after its end");
    requireFinite(in, mesh.positions, 3, "position");
    requireFinite(in, mesh.normals, 3, "normal");
    requireFinite(in, mesh.uvs, 2, "texture coordinate");
    // Each corner must name an existing vertex: with 4 vertices, corner value 4 is refused.
    for (size_t c = 0; c < mesh.corners.size(); ++c)
        if (mesh.corners[c] >= vertices)
            in.fail("triangle " + std::to_string(c / 3) + " uses vertex " + std::to_string(mesh.corners[c]) + " of " +
                    std::to_string(vertices));
    return mesh;
}

}  // namespace fxhost
