// The shared indexed triangle mesh record (host SDK).
//
// Layout is part of the binary contract with the host (framework/record_layout.h
// checks it): seven fields in this order, arrays owned through new/delete (edge
// flags through new[]/delete[]).
//
// Invariants, kept by resize() and copyFrom():
//   - faces holds 3 * faceCount() indices; uvFaces, when present, as many;
//   - uvFaces is present exactly when uvs is;
//   - edgeFlags holds faceCount() / 10 + 1 words: triangle f, edge k (joining
//     corner k and corner (k + 1) % 3) is bit (f % 10) * 3 + k of word f / 10;
//     a set bit is a visible edge; bits 30 and 31 are never used.
// Index values are the builder's promise: every faces[i] < vertexCount() and
// every uvFaces[i] < uvCount(). validate() checks that promise.
//
// Arrays keep their storage when shrunk, so resizing to unchanged counts
// allocates nothing and keeps the edge flags.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/normals.h"
#include "mesh/vector.h"

struct Mesh {
    static constexpr uint32_t kNoList = 0xFFFFFFFFu;

    std::vector<Vec3>* positions = nullptr;
    std::vector<Vec3>* normals = nullptr;
    std::vector<int32_t>* faces = nullptr;
    std::vector<int32_t>* uvFaces = nullptr;
    std::vector<Vec2>* uvs = nullptr;
    uint32_t* edgeFlags = nullptr;
    uint32_t displayList = kNoList;

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Deletes the display list (a GL call: the context that compiled it must be
    // current) and frees every array. Defined with the records' other GL
    // operations in gl/records.h (records.h of the SDK, which meshfx.h includes).
    inline ~Mesh();

    // Frees every array and leaves the pointers null; the display list stays.
    void freeArrays() {
        delete positions;
        delete normals;
        delete faces;
        delete uvFaces;
        delete uvs;
        delete[] edgeFlags;
        positions = normals = nullptr;
        faces = uvFaces = nullptr;
        uvs = nullptr;
        edgeFlags = nullptr;
    }

    unsigned vertexCount() const { return positions ? unsigned(positions->size()) : 0u; }
    unsigned faceCount() const { return faces ? unsigned(faces->size() / 3) : 0u; }
    unsigned uvCount() const { return uvs ? unsigned(uvs->size()) : 0u; }
    bool hasNormals() const { return normals != nullptr; }
    // Texture coordinates that can be read: uvs with their uvFaces (a host
    // may leave either out; a null array reads as empty).
    bool hasUvs() const { return uvs != nullptr && !uvs->empty() && uvFaces != nullptr; }

    // Words of edgeFlags for faceCount triangles: ten triangles of three bits a word.
    static constexpr unsigned edgeWordCount(unsigned faceCount) { return faceCount / 10 + 1; }

    // Edge k (corner k to corner (k + 1) % 3) of a triangle; face below
    // faceCount(), edge below 3, edgeFlags allocated.
    bool edgeVisible(unsigned face, unsigned edge) const {
        return (edgeFlags[face / 10] >> ((face % 10) * 3 + edge)) & 1u;
    }
    void setEdgeVisible(unsigned face, unsigned edge, bool visible) {
        const uint32_t bit = 1u << ((face % 10) * 3 + edge);
        if (visible)
            edgeFlags[face / 10] |= bit;
        else
            edgeFlags[face / 10] &= ~bit;
    }

    // Position of corner k of a triangle; the corner's index must be valid.
    const Vec3& corner(unsigned face, unsigned k) const { return (*positions)[size_t((*faces)[face * 3 + k])]; }

    // Sizes the arrays for these counts, keeping what fits: positions and
    // faces always, uvs and uvFaces only with uvCount > 0 (freed otherwise);
    // the edge flags are all set again when the face count changes. Normals,
    // when present, get room for vertexCount (their size is not changed).
    // Every allocation comes before any change: memory running out leaves
    // the mesh as it was.
    void resize(unsigned vertexCount, unsigned faceCount, unsigned uvCount) {
        Room room;
        const size_t corners = size_t(faceCount) * 3;
        makeRoom(room, vertexCount, faceCount, corners, uvCount, corners, normals != nullptr);
        takeRoom(room);
        setCounts(vertexCount, faceCount, uvCount);
    }

    // Parts of a mesh that copyFrom() copies; combine them with |.
    enum Part : unsigned {
        kPositions = 1u << 0,
        kFaces = 1u << 1,
        kEdgeFlags = 1u << 2,
        kNormals = 1u << 3,
        kUvs = 1u << 4,  // uvs with their uvFaces
        kAllParts = kPositions | kFaces | kEdgeFlags | kNormals | kUvs,
    };

    // Makes this mesh a partial copy of source: the parts named are copied,
    // the others keep their values at the copied counts. The display list is
    // not touched.
    void copyFrom(const Mesh& source, unsigned parts) {
        const bool copyPositions = (parts & kPositions) != 0;
        const bool copyFaces = (parts & kFaces) != 0;
        const bool copyEdgeFlags = (parts & kEdgeFlags) != 0;
        const bool copyNormals = (parts & kNormals) != 0;
        const bool copyUvs = (parts & kUvs) != 0;
        const unsigned vertices = (copyPositions || copyNormals) ? source.vertexCount() : vertexCount();
        const unsigned triangles = (copyFaces || copyEdgeFlags) ? source.faceCount() : faceCount();
        const unsigned uvTotal = copyUvs ? source.uvCount() : uvCount();
        const size_t corners = size_t(triangles) * 3;

        // Room for everything first, so that memory running out changes nothing.
        Room room;
        const bool uvsCopied = copyUvs && source.hasUvs();
        const size_t uvCorners = uvTotal ? std::max(corners, uvsCopied ? source.uvFaces->size() : 0) : 0;
        const size_t faceRoom = std::max(corners, copyFaces && triangles ? source.faces->size() : 0);
        const bool normalsCopied = copyNormals && source.normals;
        makeRoom(room, vertices, triangles, faceRoom, uvTotal, uvCorners, normalsCopied);
        takeRoom(room);
        setCounts(vertices, triangles, uvTotal);

        if (copyPositions && vertices) *positions = *source.positions;
        if (copyFaces && triangles) *faces = *source.faces;
        if (copyEdgeFlags && source.edgeFlags)
            std::memcpy(edgeFlags, source.edgeFlags, edgeWordCount(triangles) * sizeof(uint32_t));
        if (copyNormals) {
            if (!source.normals) {
                delete normals;
                normals = nullptr;
            } else {
                normals->resize(vertices);
                // Present but empty normals copy nothing (and have no storage).
                const size_t n = std::min(source.normals->size(), size_t(vertices));
                if (n) std::memcpy(normals->data(), source.normals->data(), n * sizeof(Vec3));
            }
        }
        if (copyUvs) {
            if (!uvsCopied) {
                delete uvs;
                delete uvFaces;
                uvs = nullptr;
                uvFaces = nullptr;
            } else {
                *uvs = *source.uvs;
                *uvFaces = *source.uvFaces;
                // Keep uvFaces parallel to faces when only the uvs were asked for.
                uvFaces->resize(corners, 0);
            }
        }
    }

    // (p1 - p0) x (p2 - p0); unit length when normalize is set and the
    // triangle is not degenerate, otherwise twice the triangle's area long.
    Vec3 faceNormal(unsigned face, bool normalizeResult) const {
        const Vec3 p0 = corner(face, 0), p1 = corner(face, 1), p2 = corner(face, 2);
        Vec3 n = cross(p1 - p0, p2 - p0);
        if (normalizeResult) normalize(n);
        return n;
    }

    // Half the base p1-p2 times the height of p0 over it; 0 when the base is
    // shorter than 1e-3.
    float faceArea(unsigned face) const {
        const Vec3 p0 = corner(face, 0), p1 = corner(face, 1), p2 = corner(face, 2);
        const Vec3 d = p2 - p1;
        const float dd = lengthSquared(d);
        if (dd < 1e-6f) return 0.0f;
        const Vec3 foot = p1 + d * (dot(p0 - p1, d) / dd);
        const Vec3 h = foot - p0;
        return 0.5f * std::sqrt(lengthSquared(h) * dd);
    }

    // Area-weighted vertex normals: each triangle adds area * (p1-p0)x(p2-p0)
    // to its corners; vertices no triangle uses get (0, 0, 0).
    //
    // The same operations as faceArea() * faceNormal() per triangle and the
    // same order of sums per vertex, arranged for speed: the corners of a
    // block of triangles are gathered into columns, the weighted normals of
    // the block are computed column-wise (mesh/normals.h, a loop the compiler
    // vectorises), then added to the corners triangle after triangle.
    void computeNormals() {
        const unsigned vertices = vertexCount();
        // Either allocation leaves the normals as they were when it fails.
        if (!normals) normals = new std::vector<Vec3>(vertices);
        normals->assign(vertices, Vec3{0, 0, 0});
        Vec3* out = normals->data();
        const unsigned triangles = faceCount();
        if (triangles) {
            const Vec3* p = positions->data();
            const int32_t* f = faces->data();
            mesh_normals::WeightedNormals block;
            for (unsigned first = 0; first < triangles; first += mesh_normals::WeightedNormals::kBlock) {
                const unsigned n = std::min(mesh_normals::WeightedNormals::kBlock, triangles - first);
                const int32_t* corners = f + size_t(first) * 3;
                block.compute(p, corners, n);
                for (unsigned t = 0; t < n; ++t) {
                    const Vec3 w{block.x[t], block.y[t], block.z[t]};
                    out[corners[3 * t]] += w;
                    out[corners[3 * t + 1]] += w;
                    out[corners[3 * t + 2]] += w;
                }
            }
        }
        mesh_normals::normalizeAll(out, vertices);
    }

private:
    // Storage for new counts, allocated before a mesh changes: arrays the
    // mesh lacks are made here, arrays it has get their capacity, and a new
    // edge-flag array is made when the face count changes. takeRoom() then
    // hands it over without allocating.
    struct Room {
        std::unique_ptr<std::vector<Vec3>> positions, normals;
        std::unique_ptr<std::vector<int32_t>> faces, uvFaces;
        std::unique_ptr<std::vector<Vec2>> uvs;
        std::unique_ptr<uint32_t[]> edgeFlags;
        unsigned edgeWords = 0;
    };

    template <class T>
    static void reserveIn(std::vector<T>* array, std::unique_ptr<std::vector<T>>& made, size_t count) {
        if (array) {
            array->reserve(count);
        } else {
            made.reset(new std::vector<T>);
            made->reserve(count);
        }
    }

    // Room for the counts, corners the room of faces (at least 3 faceCount),
    // and for vertexCount normals when normalsToo.
    void makeRoom(Room& room, unsigned vertexCount, unsigned faceCount, size_t corners, unsigned uvCount,
                  size_t uvCorners, bool normalsToo) {
        if (!faces || faces->size() != size_t(faceCount) * 3) {
            room.edgeWords = edgeWordCount(faceCount);
            room.edgeFlags.reset(new uint32_t[room.edgeWords]);
        }
        reserveIn(positions, room.positions, vertexCount);
        reserveIn(faces, room.faces, corners);
        if (uvCount) {
            reserveIn(uvs, room.uvs, uvCount);
            reserveIn(uvFaces, room.uvFaces, uvCorners);
        }
        if (normalsToo) reserveIn(normals, room.normals, vertexCount);
    }

    void takeRoom(Room& room) noexcept {
        if (room.positions) positions = room.positions.release();
        if (room.faces) faces = room.faces.release();
        if (room.uvs) uvs = room.uvs.release();
        if (room.uvFaces) uvFaces = room.uvFaces.release();
        if (room.normals) normals = room.normals.release();
        if (room.edgeFlags) {
            delete[] edgeFlags;
            edgeFlags = room.edgeFlags.release();
            std::memset(edgeFlags, 0xFF, room.edgeWords * sizeof(uint32_t));
        }
    }

    // The counts, within the room taken: nothing allocates.
    void setCounts(unsigned vertexCount, unsigned faceCount, unsigned uvCount) noexcept {
        positions->resize(vertexCount);
        const size_t corners = size_t(faceCount) * 3;
        faces->resize(corners, 0);
        if (uvCount != 0) {
            uvs->resize(uvCount);
            uvFaces->resize(corners, 0);
        } else {
            delete uvs;
            delete uvFaces;
            uvs = nullptr;
            uvFaces = nullptr;
        }
    }

public:
    // Checks the index invariants; a host runs it on every mesh it delivers.
    bool validate() const {
        const int64_t vertices = vertexCount();
        if (faces) {
            if (faces->size() % 3 != 0 || !edgeFlags) return false;
            for (int32_t i : *faces)
                if (i < 0 || i >= vertices) return false;
        }
        if ((uvs == nullptr) != (uvFaces == nullptr)) return false;
        if (uvFaces) {
            if (uvFaces->size() != (faces ? faces->size() : 0)) return false;
            const int64_t uvTotal = uvCount();
            for (int32_t i : *uvFaces)
                if (i < 0 || i >= uvTotal) return false;
        }
        if (normals && normals->size() < size_t(vertices)) return false;
        return true;
    }
};
