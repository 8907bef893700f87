/*
 * Reads the files a scene names. Each file is taken whole into memory after stat refuses
 * directories, special files and oversized files, then decoded by kind. Meshes pass a byte-level
 * file check, go to the separate reader process, come back as a decoded stream and are rebuilt by
 * meshFromFlat into indexed vertices and faces, welded or split as the options ask. Images are
 * probed with stb_image and refused by header size, by the limits, and by whether the file's
 * length could hold that many pixels, all before a decode allocates; the admit callback lets a
 * caller charge the size first. Splines are parsed from strict JSON with limits on curves and
 * points.
 */
#include "host/io/readers.h"

#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "host/io/mesh_file_check.h"
#include "host/io/mesh_reader_process.h"
#include "host/io/vertex_groups.h"
#include "host/base/host_error.h"
#include "host/io/json_reading.h"

namespace fxhost {

// stat comes first, so directories, pipes and devices get their own message and an oversized file
// is refused before its buffer is allocated.
std::string readFile(const std::string& path, uint64_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw HostError(path + ": cannot open: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw HostError(path + ": is a directory, not a file");
    if (!S_ISREG(info.st_mode)) throw HostError(path + ": not a regular file (a pipe, socket or device)");
    if (uint64_t(info.st_size) > maxBytes)
        throw HostError(path + ": file too large (" + std::to_string(info.st_size) + " bytes; at most " +
                        std::to_string(maxBytes) + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(path + ": cannot open: " + std::strerror(errno));
    std::string text(size_t(info.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A short read, such as a file that shrank after stat, is an error rather than a zero-padded
    // buffer.
    if (in.gcount() != std::streamsize(text.size())) throw HostError(path + ": read error");
    return text;
}

// ---------------------------------------------------------------------------
// Meshes

// The file's bytes are read here first: one clear message for missing,
// unreadable and oversized files, and the file check before the reader starts.
std::shared_ptr<Mesh> readMesh(const std::string& path, const MeshReadOptions& options, MeshReadReport* report) {
    // checkMeshFile sees the bytes before the importer runs and supplies the format and external
    // buffers that runMeshReader passes on together with the path.
    const MeshFileCheck check = checkMeshFile(readFile(path), path);
    const std::string stream = runMeshReader(path, check.format, check.externalBuffers);
    return meshFromFlat(decodeMeshStream(stream, path), path, options, report);
}

std::shared_ptr<Mesh> meshFromFlat(const FlatMesh& flat, const std::string& path, const MeshReadOptions& options,
                                   MeshReadReport* report) {
    const bool allNormals = !flat.normals.empty(), anyUvs = !flat.uvs.empty();
    // Position (and normal) in one record, for grouping.
    const size_t count = flat.vertexCount();
    // Each record holds the position and then, when the file has normals, the normal, so grouping
    // can compare both in one key; for example, vertex 2 of a mesh with normals starts at float
    // 12.
    const size_t stride = allNormals ? 6 : 3;
    std::vector<float> vertices(count * stride);
    for (size_t v = 0; v < count; ++v) {
        std::copy_n(&flat.positions[v * 3], 3, &vertices[v * stride]);
        if (allNormals) std::copy_n(&flat.normals[v * 3], 3, &vertices[v * stride + 3]);
    }
    const std::vector<float>& texcoords = flat.uvs;
    const std::vector<uint32_t>& corners = flat.corners;
    // Checked before grouping because an empty mesh has nothing to weld; decodeMeshStream has
    // already held the rest to whole triangles and in-range indices.
    if (corners.empty()) throw HostError(path + ": contains no triangles");

    // Vertices of the mesh: the file's grouped by position (welded), or by
    // position and normal bit for bit; each group takes its first vertex.
    std::vector<int32_t> vertexGroup, uvGroup;
    std::vector<uint32_t> vertexFirst, uvFirst;
    // Welding compares positions by value; without it, records match bit for bit, so only exact
    // copies (with equal normals when present) share a vertex. vertexGroup maps each file vertex
    // to its group, and vertexFirst maps each group to the file vertex that represents it.
    if (options.weld)
        groupKeys<3>(vertices.data(), stride, count, FloatMatch::Value, vertexGroup, vertexFirst);
    else if (allNormals)
        groupKeys<6>(vertices.data(), stride, count, FloatMatch::Bits, vertexGroup, vertexFirst);
    else
        groupKeys<3>(vertices.data(), stride, count, FloatMatch::Bits, vertexGroup, vertexFirst);
    // Texture coordinates are grouped on their own and get their own index array, so the two
    // coordinates of a seam survive even when welding merges the position.
    if (anyUvs) groupKeys<2>(texcoords.data(), 2, count, FloatMatch::Bits, uvGroup, uvFirst);

    // A welded position with two normals in the file sits on a hard edge (or
    // is an STL corner): no one normal of the file is right for it.
    bool keepNormals = allNormals;
    // Only a weld can merge differing normals. The loop stops at the first vertex whose normal
    // differs from its group's kept one: a cube welded from six flat faces gives each corner three
    // normals, so the mesh keeps none.
    for (size_t i = 0; keepNormals && options.weld && i < count; ++i) {
        const float* n = &vertices[i * stride + 3];
        const float* kept = &vertices[size_t(vertexFirst[size_t(vertexGroup[i])]) * stride + 3];
        keepNormals = n[0] == kept[0] && n[1] == kept[1] && n[2] == kept[2];
    }

    std::vector<int32_t> faces, uvFaces;
    faces.reserve(corners.size());
    if (anyUvs) uvFaces.reserve(corners.size());
    unsigned degenerate = 0;
    for (size_t c = 0; c < corners.size(); c += 3) {
        const int32_t v0 = vertexGroup[corners[c]], v1 = vertexGroup[corners[c + 1]], v2 = vertexGroup[corners[c + 2]];
        // A triangle is dropped only when welding: two corners landing in one group make it a line
        // or a point, so it is counted and skipped along with its texture corners.
        if (options.weld && (v0 == v1 || v1 == v2 || v2 == v0)) {
            ++degenerate;
            continue;
        }
        faces.insert(faces.end(), {v0, v1, v2});
        if (anyUvs)
            uvFaces.insert(uvFaces.end(), {uvGroup[corners[c]], uvGroup[corners[c + 1]], uvGroup[corners[c + 2]]});
    }
    // Reached only when every triangle collapsed under welding, since the empty case was refused
    // above.
    if (faces.empty())
        throw HostError(path + ": contains no triangles: each of its " + std::to_string(degenerate) +
                        " has two corners on one position");
    if (report) report->degenerateTriangles = degenerate;

    auto mesh = std::make_shared<Mesh>();
    // The counts fit in unsigned because the stream's counts are held within the readers' limits;
    // the uv count is zero when the file had no coordinates.
    mesh->resize(unsigned(vertexFirst.size()), unsigned(faces.size() / 3), unsigned(uvFirst.size()));
    for (size_t g = 0; g < vertexFirst.size(); ++g) {
        const float* v = &vertices[size_t(vertexFirst[g]) * stride];
        (*mesh->positions)[g] = {v[0], v[1], v[2]};
    }
    if (keepNormals) {
        // Normals are created here only when kept, so a welded mesh with hard edges comes out
        // without them.
        mesh->normals = new std::vector<Vec3>(vertexFirst.size());
        for (size_t g = 0; g < vertexFirst.size(); ++g) {
            const float* n = &vertices[size_t(vertexFirst[g]) * stride + 3];
            (*mesh->normals)[g] = {n[0], n[1], n[2]};
        }
    }
    *mesh->faces = std::move(faces);
    // Filled only when the file had coordinates; resize already sized uvs to uvFirst's count.
    if (!uvFirst.empty()) {
        for (size_t g = 0; g < uvFirst.size(); ++g) {
            const float* t = &texcoords[size_t(uvFirst[g]) * 2];
            (*mesh->uvs)[g] = {t[0], t[1]};
        }
        *mesh->uvFaces = std::move(uvFaces);
    }
    if (!mesh->validate()) throw HostError(path + ": inconsistent mesh after reading");  // reader bug guard
    return mesh;
}

// ---------------------------------------------------------------------------
// Images

namespace {

// Identifies the format by the bytes each one begins with, for messages and for the size
// plausibility test; a format without such a prefix gives nullptr.
const char* imageFormat(const std::string& bytes) {
    auto starts = [&](const char* prefix, size_t length) { return bytes.compare(0, length, prefix, length) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (starts("\xff\xd8\xff", 3)) return "JPEG";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
    if (starts("BM", 2)) return "BMP";
    if (starts("8BPS", 4)) return "PSD";
    if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6)) return "HDR";
    if (starts("\x53\x80\xf6\x34", 4)) return "PIC";
    if (bytes.size() > 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return "PNM";
    return nullptr;
}

// Whether a PNG's chunks run to its IEND chunk inside the file.
bool pngComplete(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Each chunk is a 4-byte big-endian length, a 4-byte type, its data and a 4-byte checksum,
    // which is 12 bytes plus the length. After the 8-byte signature, a 13-byte IHDR puts the next
    // chunk at 33. A chunk header that does not fit ends the walk with false.
    for (uint64_t at = 8; at + 12 <= bytes.size();) {
        const uint64_t length =
            uint64_t(p[at]) << 24 | uint64_t(p[at + 1]) << 16 | uint64_t(p[at + 2]) << 8 | p[at + 3];
        if (bytes.compare(size_t(at + 4), 4, "IEND") == 0) return true;
        at += 12 + length;
    }
    return false;
}

bool imageTooLarge(uint64_t width, uint64_t height) {
    // Sides are checked first, so the product is at most 2^28 and cannot overflow. The pixel cap
    // is the tighter rule: 16384x4096 passes and 16384x4097 does not; 0 x 0 passes.
    return width > ReaderLimits::kMaxImageSide || height > ReaderLimits::kMaxImageSide ||
           width * height > ReaderLimits::kMaxImagePixels;
}

std::string tooLarge(uint64_t width, uint64_t height) {
    return "image too large (" + std::to_string(width) + "x" + std::to_string(height) + "; at most " +
           std::to_string(ReaderLimits::kMaxImageSide) + " per side and " +
           std::to_string(ReaderLimits::kMaxImagePixels) + " pixels)";
}

// A PNG's size from its header, which stb_image refuses past its own limit
// without saying it: 0 x 0 for another format or a header cut short.
void pngHeaderSize(const std::string& bytes, uint64_t& width, uint64_t& height) {
    width = height = 0;
    // The chunk type sits at byte 12, and the big-endian width and height at bytes 16 and 20;
    // anything else leaves 0 x 0, which passes imageTooLarge.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto be32 = [p](size_t at) {
        return uint64_t(p[at]) << 24 | uint64_t(p[at + 1]) << 16 | uint64_t(p[at + 2]) << 8 | p[at + 3];
    };
    width = be32(16);
    height = be32(20);
}

// What is wrong with an image that stb_image could not read, in plain words.
std::string imageProblem(const std::string& bytes) {
    const char* format = imageFormat(bytes);
    // stbi_failure_reason reports the last stb_image failure, so this must run right after the
    // failed call; the memory and size reasons take precedence over the format-based guesses
    // below.
    const char* why = stbi_failure_reason();
    if (why && std::strcmp(why, "outofmem") == 0) return "out of memory for the image";
    if (why && std::strcmp(why, "too large") == 0)  // its header's size, past stb_image's limit
        return "image too large (more than " + std::to_string(ReaderLimits::kMaxImageSide) + " per side)";
    if (!format) {
        if (bytes.empty()) return "not an image: the file is empty";
        return "not an image in a format this host reads (PNG, JPEG, BMP, GIF, TGA, PSD, HDR, PIC or PNM)";
    }
    const std::string name = format;
    if (name == "PNG" && !pngComplete(bytes)) return "truncated PNG: the file ends before the image does";
    // A JPEG that lacks the byte pair searched for after its first two bytes is reported as cut
    // short; any other failure of a known format is called damaged.
    if (name == "JPEG" && bytes.find("\xff\xd9", 2) == std::string::npos)
        return "truncated JPEG: the file ends before the image does";
    return "damaged " + name + ": its picture data cannot be decoded";
}

}  // namespace

std::unique_ptr<Texture> readImage(const std::string& path) { return decodeImage(readFile(path), path); }

bool imageDimensions(const std::string& path, int& width, int& height) {
    // The header only: the image itself is read once, when the scene loads.
    // A JPEG whose frame header lies past this (behind a large thumbnail)
    // counts nothing here.
    constexpr size_t kHeaderBytes = 256 * 1024;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // At most 256 KiB are read, and the string is cut to what the read returned, so a short read
    // leaves only real bytes for stbi_info_from_memory.
    std::string bytes(std::min<size_t>(size_t(info.st_size), kHeaderBytes), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    int channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width, &height,
                               &channels))
        return false;
    // Also false for a zero or over-limit size, so callers treat such an image as unreadable here.
    return width > 0 && height > 0 && !imageTooLarge(uint64_t(width), uint64_t(height));
}

std::unique_ptr<Texture> decodeImage(const std::string& bytes, const std::string& path,
                                     const std::function<void(uint32_t width, uint32_t height)>& admit) {
    // stb_image takes the length as an int, so a longer buffer is refused before the cast.
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) throw HostError(path + ": file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    // The size a PNG's header gives is checked before anything is decoded.
    uint64_t headerWidth = 0, headerHeight = 0;
    pngHeaderSize(bytes, headerWidth, headerHeight);
    // Runs before stbi_info_from_memory, so an oversized PNG gets the size message with its
    // header's own numbers.
    if (imageTooLarge(headerWidth, headerHeight)) throw HostError(path + ": " + tooLarge(headerWidth, headerHeight));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        throw HostError(path + ": not a readable image: " + imageProblem(bytes));
    if (width <= 0 || height <= 0 || imageTooLarge(uint64_t(width), uint64_t(height)))
        throw HostError(path + ": " + tooLarge(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0))));

    // stb_image allocates the whole picture before it decodes the data, so the
    // data must be able to hold it: a PNG carries at least a 1032nd (deflate's
    // best ratio) of its rows at one bit per pixel; other formats at most the
    // pixels per byte of their best case (JPEG: one bit per 8x8 block; GIF:
    // 4096 pixels per 12-bit code; run-length formats: a run per two bytes).
    const char* format = imageFormat(bytes);
    const std::string kind = format ? format : "";
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t size = bytes.size();
    bool fits = true;
    // For example, an 8000x8000 PNG needs (1000 + 1) * 8000 = 8,008,000 <= size * 1032 + 1024,
    // which means at least 7759 bytes. A 1000x1000 JPEG needs 1,000,000 <= size * 512 + 4096,
    // which means at least 1946 bytes. A PNM needs one byte per pixel.
    if (kind == "PNG")
        fits = ((uint64_t(width) + 7) / 8 + 1) * uint64_t(height) <= size * 1032 + 1024;
    else if (kind == "PNM")
        fits = pixels <= size;
    else {
        const uint64_t perByte = kind == "JPEG"  ? 512
                                 : kind == "GIF" ? 2731
                                 : kind == "PIC" ? 32768
                                 : kind == "BMP" ? 128
                                                 : 64;
        fits = pixels <= size * perByte + 4096;
    }
    if (!fits)
        throw HostError(path + ": not a readable image: truncated " + (format ? kind : std::string("image")) +
                        ": its " + std::to_string(size) + " bytes cannot hold a " + std::to_string(width) + "x" +
                        std::to_string(height) + " picture");

    // The caller's admit runs with the probed size before stb_image allocates; ReadCache charges
    // its cap here, and a throw stops the decode.
    if (admit) admit(uint32_t(width), uint32_t(height));
    stbi_uc* decoded = nullptr;
    try {
        // Four channels are requested, so every image comes out as RGBA whatever the file stored.
        decoded = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    } catch (const std::runtime_error&) {  // a decoder's assertion (stb_impl.cpp)
        throw HostError(path + ": not a readable image: damaged " + (format ? kind : std::string("image")) +
                        ": its picture data cannot be decoded");
    }
    if (!decoded) throw HostError(path + ": not a readable image: " + imageProblem(bytes));
    if (width <= 0 || height <= 0 || unsigned(width) > ReaderLimits::kMaxImageSide ||
        unsigned(height) > ReaderLimits::kMaxImageSide) {  // decoding disagreed with the probe
        stbi_image_free(decoded);
        throw HostError(path + ": not a readable image: damaged data (its size changed while decoding)");
    }
    auto texture = std::make_unique<Texture>();
    const size_t rowBytes = size_t(width) * 4;
    // Four bytes per pixel; with sides of at most 16384, rowBytes * height is at most 2^30 and
    // fits easily in size_t.
    texture->pixels = static_cast<uint32_t*>(std::malloc(rowBytes * size_t(height)));
    if (!texture->pixels) {
        stbi_image_free(decoded);
        throw HostError(path + ": out of memory for the image");
    }
    // Files store the top row first; GL's first row is the bottom one.
    auto* out = reinterpret_cast<unsigned char*>(texture->pixels);
    // Row y of the texture comes from row height - 1 - y of the decode: with a height of 3,
    // texture row 0 is decoded row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * rowBytes, decoded + size_t(height - 1 - y) * rowBytes, rowBytes);
    stbi_image_free(decoded);
    texture->width = uint32_t(width);
    texture->height = uint32_t(height);
    texture->pixelsValid = 1;
    texture->uploaded = 0;
    return texture;
}

// ---------------------------------------------------------------------------
// Splines

void SplineDeleter::operator()(Spline* spline) const {
    // Frees the curves vector and then the Spline; a null pointer does nothing.
    if (!spline) return;
    delete spline->curves;
    delete spline;
}

SplinePtr makeSpline(std::vector<SplineCurve> curves) {
    // SplinePtr owns the Spline before the vector is allocated, so if that allocation throws, the
    // deleter frees it while curves is still null.
    SplinePtr spline(new Spline{nullptr});
    spline->curves = new std::vector<SplineCurve>(std::move(curves));
    return spline;
}

// Spline files are capped at 64 MiB of JSON before parsing.
SplinePtr readSpline(const std::string& path) { return decodeSpline(readFile(path, 64u << 20), path); }

SplinePtr decodeSpline(const std::string& text, const std::string& path) {
    const Json doc = parseJson(text, path);
    if (!doc.is_object() || !doc.contains("curves"))
        throw HostError(path + ": not a spline file: expected an object with \"curves\"");
    // Keys are strict: any key other than curves is refused by name.
    for (const auto& item : doc.items())
        if (item.key() != "curves") throw HostError(path + ": unknown key \"" + item.key() + "\" (valid: curves)");
    const Json& list = doc["curves"];
    if (!list.is_array()) throw HostError(path + ": \"curves\" must be an array, not " + jsonKindName(list));
    // The curve count is checked before the curves vector is sized from it.
    if (list.size() > ReaderLimits::kMaxSplineCurves)
        throw HostError(path + ": too many curves (" + std::to_string(list.size()) + "; at most " +
                        std::to_string(ReaderLimits::kMaxSplineCurves) + ")");

    std::vector<SplineCurve> curves(list.size());
    size_t pointTotal = 0;
    for (size_t c = 0; c < list.size(); ++c) {
        const Json& item = list[c];
        const std::string where = "curves[" + std::to_string(c) + "]";
        if (!item.is_object()) throw HostError(path + ": " + where + " must be an object, not " + jsonKindName(item));
        for (const auto& entry : item.items())
            if (entry.key() != "points" && entry.key() != "closed" && entry.key() != "tag")
                throw HostError(path + ": " + where + ": unknown key \"" + entry.key() +
                                "\" (valid: points, closed, tag)");
        SplineCurve& curve = curves[c];
        // hostReserved, closed and tag are set explicitly, so every curve starts from known values
        // whichever keys it gives.
        std::memset(curve.hostReserved, 0, sizeof curve.hostReserved);
        curve.closed = 0;
        curve.tag = 0.0f;
        if (item.contains("closed")) {
            if (!item["closed"].is_boolean()) throw HostError(path + ": " + where + ".closed must be true or false");
            curve.closed = item["closed"].get<bool>() ? 1 : 0;
        }
        if (item.contains("tag")) curve.tag = finiteNumber(item["tag"], path, where + ".tag");
        if (!item.contains("points") || !item["points"].is_array())
            throw HostError(path + ": " + where + ".points must be an array of [x, y, z]");
        const Json& points = item["points"];
        // The total runs over all curves and is checked before this curve's points are reserved:
        // four curves of 300,000 points reach 1,200,000 on the fourth, which is over 1,048,576, so
        // they are refused there.
        pointTotal += points.size();
        if (pointTotal > ReaderLimits::kMaxSplinePoints)
            throw HostError(path + ": too many points (at most " + std::to_string(ReaderLimits::kMaxSplinePoints) +
                            ")");
        curve.points.reserve(points.size());
        for (size_t p = 0; p < points.size(); ++p) {
            const Json& point = points[p];
            const std::string at = where + ".points[" + std::to_string(p) + "]";
            // Each point must be a three-element array, and each coordinate passes through
            // finiteNumber with its location, such as curves[2].points[5][1], for the error.
            if (!point.is_array() || point.size() != 3) throw HostError(path + ": " + at + " must be [x, y, z]");
            curve.points.push_back({finiteNumber(point[0], path, at + "[0]"), finiteNumber(point[1], path, at + "[1]"),
                                    finiteNumber(point[2], path, at + "[2]")});
        }
    }
    return makeSpline(std::move(curves));
}

}  // namespace fxhost
