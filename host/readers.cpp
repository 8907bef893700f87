/*
 * Reads the host's input files into its own structures: meshes through Assimp, images through
 * stb_image and splines from JSON. Each reader first loads the whole file with readFile, so
 * missing, unreadable and oversized files fail the same way, then checks declared sizes against
 * ReaderLimits before allocating for them. Problems are thrown as HostError with the path at the
 * front. Meshes are welded into shared position and uv arrays keyed by exact float bits, images
 * are flipped to GL's bottom-up row order, and splines are checked key by key and handed out with
 * a deleter that frees their curve vector.
 */
#include "host/readers.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "host/host_error.h"
#include "host/json_util.h"

namespace fxhost {

// stat runs before opening, so a directory or a file over maxBytes is refused before anything is
// allocated; the buffer is sized from st_size, and a read that returns fewer bytes than that is an
// error rather than a partly filled result.
std::string readFile(const std::string& path, uint64_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw HostError(path + ": cannot open: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw HostError(path + ": is a directory, not a file");
    if (uint64_t(info.st_size) > maxBytes)
        throw HostError(path + ": file too large (" + std::to_string(info.st_size) + " bytes; at most " +
                        std::to_string(maxBytes) + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(path + ": cannot open: " + std::strerror(errno));
    std::string text(size_t(info.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (in.gcount() != std::streamsize(text.size())) throw HostError(path + ": read error");
    return text;
}

// ---------------------------------------------------------------------------
// Meshes

namespace {

// One non-finite coordinate makes the whole vector non-finite.
bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Keys compare by bit pattern with memcmp, not by float ==, so 0.0 and -0.0 are different keys;
// the hash reads the same bytes, so equal keys always hash alike.
template <size_t N>
struct FloatKey {
    float values[N];
    bool operator==(const FloatKey& other) const { return std::memcmp(values, other.values, sizeof values) == 0; }
};

template <size_t N>
struct FloatKeyHash {
    size_t operator()(const FloatKey<N>& key) const {
        uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.values);
        for (size_t i = 0; i < sizeof key.values; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
        return size_t(h);
    }
};

// PLY headers declare their element counts, and the importer allocates for
// them before reading a single element: refuse counts that the file cannot
// hold (every element takes at least one byte) or that exceed the limits.
void checkPlyHeader(const std::string& path, const std::string& bytes) {
    // Only files that begin with the ply line, with either line ending, are checked; any other
    // format returns at once.
    if (bytes.compare(0, 4, "ply\n") != 0 && bytes.compare(0, 5, "ply\r\n") != 0) return;
    const size_t headerEnd = bytes.find("end_header");
    // The scan covers the text up to end_header, capped at 1 << 16 = 65536 bytes, also when
    // end_header is absent, so binary element data after the header is not searched.
    const std::string header = bytes.substr(0, std::min(headerEnd, size_t(1) << 16));
    size_t at = 0;
    // Each "element NAME COUNT" line gives a name up to the next space and a count read by
    // strtoull after it; a count that does not start with digits reads as 0 and passes.
    while ((at = header.find("element ", at)) != std::string::npos) {
        at += 8;
        const size_t nameEnd = header.find(' ', at);
        if (nameEnd == std::string::npos) break;
        const std::string name = header.substr(at, nameEnd - at);
        const unsigned long long count = std::strtoull(header.c_str() + nameEnd + 1, nullptr, 10);
        // Element kinds other than vertex and face get no limit of their own, only the file-size
        // bound.
        const unsigned long long limit = name == "vertex" ? ReaderLimits::kMaxVertices
                                         : name == "face" ? ReaderLimits::kMaxFaces
                                                          : std::numeric_limits<unsigned long long>::max();
        // A 1000-byte file declaring "element vertex 5000" fails here since 5000 > 1000, whatever
        // the vertex limit.
        if (count > bytes.size() || count > limit)
            throw HostError(path + ": declares " + std::to_string(count) + " " + name + " elements, more than " +
                            (count > limit ? "the reader accepts (" + std::to_string(limit) + ")"
                                           : std::string("the file can hold")));
    }
}

}  // namespace

std::shared_ptr<Mesh> readMesh(const std::string& path) {
    // Reading the bytes first gives one clear message for missing, unreadable
    // and oversized files, and lets Assimp parse from memory.
    const std::string bytes = readFile(path);
    // The text after the last dot is passed to Assimp as the format hint; a path with no dot gives
    // an empty hint.
    const size_t dot = path.find_last_of('.');
    const std::string hint = dot == std::string::npos ? "" : path.substr(dot + 1);

    Assimp::Importer importer;
    // With SortByPType below, this removes point and line primitives, leaving triangle parts for
    // the loops that follow.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Triangulate splits polygons into triangles, PreTransformVertices bakes node transforms into
    // the vertices so each part can be copied as it stands, and ValidateDataStructure makes Assimp
    // reject inconsistent scenes.
    const unsigned steps = aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType |
                           aiProcess_ValidateDataStructure;
    // Runs before Assimp sees the bytes, because its PLY reader allocates for the declared counts.
    checkPlyHeader(path, bytes);
    const aiScene* scene = nullptr;
    try {
        // A .gltf names its buffers as files beside it, which a read from
        // memory cannot reach; the size checks above still hold for it.
        std::string lower = hint;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Every other format is parsed from the bytes already read; a .gltf is read by path so its
        // neighbouring buffer files can be opened.
        scene = lower == "gltf" ? importer.ReadFile(path, steps)
                                : importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, hint.c_str());
    } catch (const std::bad_alloc&) {
        // An allocation failure inside Assimp becomes an ordinary read error instead of ending the
        // program.
        throw HostError(path + ": not a readable mesh: it declares more data than fits in memory");
    }
    if (!scene) {
        // Assimp's message is stripped of trailing newlines and spaces so it ends the one-line
        // error.
        std::string why = importer.GetErrorString();
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw HostError(path + ": not a readable mesh: " + (why.empty() ? "unknown format" : why));
    }

    // Sizes first, so that nothing is allocated for absurd counts.
    uint64_t cornerTotal = 0, vertexTotal = 0;
    // Normals are kept only when every triangle part has them, since one part without would leave
    // fewer normals than positions; a scene with no meshes starts it at false.
    bool allNormals = scene->mNumMeshes > 0, anyUvs = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        // Parts without triangles are skipped both here and in the copy loop, so the totals
        // describe exactly the parts copied.
        if (!(part->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        vertexTotal += part->mNumVertices;
        // Counted in 64 bits from the declared face counts; faces later found not to be triangles
        // only lower the final number.
        cornerTotal += uint64_t(part->mNumFaces) * 3;
        allNormals = allNormals && part->HasNormals();
        anyUvs = anyUvs || part->HasTextureCoords(0);
    }
    if (cornerTotal == 0) throw HostError(path + ": contains no triangles");
    // Checked before any reserve, so an absurd declared count fails with a message rather than an
    // allocation.
    if (vertexTotal > ReaderLimits::kMaxVertices || cornerTotal / 3 > ReaderLimits::kMaxFaces)
        throw HostError(path + ": too large (" + std::to_string(vertexTotal) + " vertices, " +
                        std::to_string(cornerTotal / 3) + " triangles; at most " +
                        std::to_string(ReaderLimits::kMaxVertices) + " of each)");

    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<int32_t> faces, uvFaces;
    faces.reserve(size_t(cornerTotal));
    if (anyUvs) uvFaces.reserve(size_t(cornerTotal));
    // vertexIndex welds vertices across all parts, reusing the index of an identical position (and
    // normal, when kept); uvIndex welds uvs on their own, so uvFaces index a separate, usually
    // shorter, uv array.
    std::unordered_map<FloatKey<6>, int32_t, FloatKeyHash<6>> vertexIndex;
    std::unordered_map<FloatKey<2>, int32_t, FloatKeyHash<2>> uvIndex;
    // For the current part, the welded position index and uv index of each of its own vertices,
    // looked up by the face loop.
    std::vector<int32_t> partVertex, partUv;

    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        if (!(part->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        const std::string where = path + ": mesh " + std::to_string(m) + ": ";
        partVertex.assign(part->mNumVertices, 0);
        partUv.assign(part->mNumVertices, 0);
        for (unsigned v = 0; v < part->mNumVertices; ++v) {
            const aiVector3D& p = part->mVertices[v];
            if (!finite(p)) throw HostError(where + "vertex " + std::to_string(v) + " has a non-finite coordinate");
            // Without normals the last three key floats stay 0, so welding is by position alone: a
            // cube stored as 24 vertices repeating 8 corners becomes 8 positions.
            FloatKey<6> key{{p.x, p.y, p.z, 0, 0, 0}};
            Vec3 n{0, 0, 0};
            if (allNormals) {
                const aiVector3D& an = part->mNormals[v];
                if (!finite(an))
                    throw HostError(where + "normal " + std::to_string(v) + " has a non-finite coordinate");
                n = {an.x, an.y, an.z};
                // With normals in the key, a corner shared by faces of different normals stays as
                // separate vertices.
                key = {{p.x, p.y, p.z, an.x, an.y, an.z}};
            }
            const auto inserted = vertexIndex.emplace(key, int32_t(positions.size()));
            if (inserted.second) {
                positions.push_back({p.x, p.y, p.z});
                if (allNormals) normals.push_back(n);
            }
            partVertex[v] = inserted.first->second;

            // Once any part has uvs, every vertex gets a uv index, and parts without uvs use (0,
            // 0), so uvFaces always has one entry per entry of faces.
            if (anyUvs) {
                Vec2 uv{0, 0};
                if (part->HasTextureCoords(0)) {
                    const aiVector3D& t = part->mTextureCoords[0][v];
                    if (!std::isfinite(t.x) || !std::isfinite(t.y))
                        throw HostError(where + "texture coordinate " + std::to_string(v) +
                                        " is not a finite number");
                    uv = {t.x, t.y};
                }
                const auto uvInserted = uvIndex.emplace(FloatKey<2>{{uv.u, uv.v}}, int32_t(uvs.size()));
                if (uvInserted.second) uvs.push_back(uv);
                partUv[v] = uvInserted.first->second;
            }
        }
        for (unsigned f = 0; f < part->mNumFaces; ++f) {
            const aiFace& face = part->mFaces[f];
            if (face.mNumIndices != 3) continue;  // a stray point or line of a mixed mesh
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned index = face.mIndices[k];
                // The index is checked against the part's own vertex count before it reads
                // partVertex.
                if (index >= part->mNumVertices)
                    throw HostError(where + "face " + std::to_string(f) + " uses vertex " + std::to_string(index) +
                                    " of " + std::to_string(part->mNumVertices));
                faces.push_back(partVertex[index]);
                if (anyUvs) uvFaces.push_back(partUv[index]);
            }
        }
    }
    // Still reachable after the earlier check when every face of the triangle parts had other than
    // three indices.
    if (faces.empty()) throw HostError(path + ": contains no triangles");

    auto mesh = std::make_shared<Mesh>();
    // The mesh is sized with the welded counts, and the built vectors are then moved into its
    // storage.
    mesh->resize(unsigned(positions.size()), unsigned(faces.size() / 3), unsigned(uvs.size()));
    *mesh->positions = std::move(positions);
    *mesh->faces = std::move(faces);
    // The normal vector is allocated here only when every part had normals; otherwise this code
    // does not set it.
    if (allNormals) mesh->normals = new std::vector<Vec3>(std::move(normals));
    // uvs and uvFaces go in together and only when some part had uvs, so the mesh never gets one
    // without the other.
    if (!uvs.empty()) {
        *mesh->uvs = std::move(uvs);
        *mesh->uvFaces = std::move(uvFaces);
    }
    if (!mesh->validate()) throw HostError(path + ": inconsistent mesh after reading");  // reader bug guard
    return mesh;
}

// ---------------------------------------------------------------------------
// Images

std::unique_ptr<Texture> readImage(const std::string& path) {
    // stb takes an int length, so files over INT_MAX bytes are refused before the cast.
    const std::string bytes = readFile(path);
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) throw HostError(path + ": file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    // stbi_info_from_memory reads only the header, so the size checks below run before any pixel
    // is decoded.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        const char* why = stbi_failure_reason();
        throw HostError(path + ": not a readable image: " + (why ? why : "unknown format"));
    }
    // Each side and the pixel count are bounded, the product formed in 64 bits so it cannot
    // overflow.
    if (width <= 0 || height <= 0 || unsigned(width) > ReaderLimits::kMaxImageSide ||
        unsigned(height) > ReaderLimits::kMaxImageSide ||
        uint64_t(width) * uint64_t(height) > ReaderLimits::kMaxImagePixels)
        throw HostError(path + ": image too large (" + std::to_string(width) + "x" + std::to_string(height) +
                        "; at most " + std::to_string(ReaderLimits::kMaxImageSide) + " per side)");

    // Asking for 4 channels makes stb decode every image, grey or RGB, to RGBA at 4 bytes a pixel;
    // channels still reports the file's own count.
    stbi_uc* decoded = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!decoded) {
        const char* why = stbi_failure_reason();
        throw HostError(path + ": not a readable image: " + (why ? why : "corrupt data"));
    }
    auto texture = std::make_unique<Texture>();
    const size_t rowBytes = size_t(width) * 4;
    // The pixels go into a separately malloc'd buffer, and stb's buffer is freed on both the
    // failure and the success path.
    texture->pixels = static_cast<uint32_t*>(std::malloc(rowBytes * size_t(height)));
    if (!texture->pixels) {
        stbi_image_free(decoded);
        throw HostError(path + ": out of memory for the image");
    }
    // Files store the top row first; GL's first row is the bottom one.
    auto* out = reinterpret_cast<unsigned char*>(texture->pixels);
    // Texture row y takes file row height - 1 - y: for a height of 3, rows 0, 1, 2 come from file
    // rows 2, 1, 0.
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
    // Frees the curve vector, then the spline itself; a null pointer does nothing.
    if (!spline) return;
    delete spline->curves;
    delete spline;
}

// The curves move into a heap vector that SplineDeleter frees along with the spline.
SplinePtr makeSpline(std::vector<SplineCurve> curves) {
    SplinePtr spline(new Spline{nullptr});
    spline->curves = new std::vector<SplineCurve>(std::move(curves));
    return spline;
}

SplinePtr readSpline(const std::string& path) {
    // Spline files are read with a ceiling of 64 << 20 bytes, 64 MiB.
    const Json doc = parseJson(readFile(path, 64u << 20), path);
    if (!doc.is_object() || !doc.contains("curves"))
        throw HostError(path + ": not a spline file: expected an object with \"curves\"");
    // Any top-level key other than curves is an error, so a misspelt key is reported rather than
    // ignored.
    for (const auto& item : doc.items())
        if (item.key() != "curves") throw HostError(path + ": unknown key \"" + item.key() + "\" (valid: curves)");
    const Json& list = doc["curves"];
    if (!list.is_array()) throw HostError(path + ": \"curves\" must be an array, not " + jsonKindName(list));
    // The curve count is bounded before the vector of curves is allocated.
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
        // Each curve's reserved bytes are zeroed and closed and tag set to their defaults, which
        // stand when the file leaves those keys out.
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
        // The point limit applies to the running total over all curves and is checked before each
        // curve reserves: with a limit of 1000, curves of 600 and 500 points fail at the second.
        pointTotal += points.size();
        if (pointTotal > ReaderLimits::kMaxSplinePoints)
            throw HostError(path + ": too many points (at most " + std::to_string(ReaderLimits::kMaxSplinePoints) +
                            ")");
        curve.points.reserve(points.size());
        for (size_t p = 0; p < points.size(); ++p) {
            const Json& point = points[p];
            const std::string at = where + ".points[" + std::to_string(p) + "]";
            // Each point must be an array of exactly three entries, and each coordinate goes
            // through finiteNumber with a locator such as curves[0].points[2][1] for its message.
            if (!point.is_array() || point.size() != 3)
                throw HostError(path + ": " + at + " must be [x, y, z]");
            curve.points.push_back({finiteNumber(point[0], path, at + "[0]"), finiteNumber(point[1], path, at + "[1]"),
                                    finiteNumber(point[2], path, at + "[2]")});
        }
    }
    return makeSpline(std::move(curves));
}

}  // namespace fxhost
