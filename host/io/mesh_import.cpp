#include "host/io/mesh_import.h"

#include <assimp/DefaultIOStream.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/io/mesh_file_check.h"
#include "host/io/mesh_reader_process.h"
#include "host/base/host_error.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESHFX_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHFX_READER_ASAN 1
#endif
#endif

namespace fxhost {

namespace {

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The importer names a file read from memory "$$$___magic___$$$.<ext>"; its
// messages name ours instead, as "the file".
std::string importerMessage(std::string why) {
    static const std::string magic = "$$$___magic___$$$";
    for (size_t at; (at = why.find(magic)) != std::string::npos;) {
        size_t end = at + magic.size();
        if (end < why.size() && why[end] == '.') {
            ++end;
            while (end < why.size() && std::isalnum(static_cast<unsigned char>(why[end]))) ++end;
        }
        why.replace(at, end - at, "the file");
    }
    for (char& c : why)
        if (c == '\n' || c == '\r') c = ' ';
    while (!why.empty() && why.back() == ' ') why.pop_back();
    return why;
}

// Why a file the importer opens may not be read ("" when it may): it must be
// a regular file, as every file a scene names must (a pipe would block the
// read and a device never end), and no file of the kernel's (/proc, /sys,
// /dev), whatever link leads there.
std::string sideFileProblem(const std::string& file, const struct stat& info, const struct statfs* filesystem) {
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? "is a directory, not a file"
                                     : "is not a regular file (a pipe, socket or device)";
    const char* system = "is a system file (under /proc, /sys or /dev)";
    if (filesystem && (filesystem->f_type == PROC_SUPER_MAGIC || filesystem->f_type == SYSFS_MAGIC)) return system;
    char* real = ::realpath(file.c_str(), nullptr);
    const std::string canonical = real ? real : "";
    std::free(real);
    for (const char* folder : {"/proc/", "/sys/", "/dev/"})
        if (canonical.compare(0, std::strlen(folder), folder) == 0) return system;
    return "";
}

// The importer's stream of an open file (its constructor is not public).
class SideFileStream : public Assimp::DefaultIOStream {
public:
    SideFileStream(FILE* file, const std::string& name) : DefaultIOStream(file, name) {}
};

// The importer's files, held to the rule of scene files: files a mesh names
// (an OBJ's material library, a glTF's buffers) are opened here. One that
// breaks the rule is not opened; the first such is the refusal of the read.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
public:
    const std::string& refusal() const { return refusal_; }

    // The default opens the file to see that it exists, and a pipe blocks that.
    bool Exists(const char* file) const override {
        struct stat info {};
        return ::stat(file, &info) == 0;
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!refusal_.empty() || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'))
            return nullptr;
        // Looked at before it is opened (opening a device may do something),
        // and again once open, without waiting for a pipe's writer: what is
        // read is what was checked.
        struct stat info {};
        if (::stat(file, &info) != 0) return nullptr;  // missing: the importer says so, or does without
        if (!allowed(file, sideFileProblem(file, info, nullptr))) return nullptr;
        const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return nullptr;
        struct statfs system {};
        if (::fstat(fd, &info) != 0 || ::fstatfs(fd, &system) != 0 ||
            !allowed(file, sideFileProblem(file, info, &system)) || ::fcntl(fd, F_SETFL, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            ::close(fd);
            return nullptr;
        }
        return new SideFileStream(stream, file);
    }

private:
    // True when the file may be read; else the refusal is kept.
    bool allowed(const char* file, const std::string& problem) {
        if (problem.empty()) return true;
        refusal_ = std::string("names the file ") + file + ", which " + problem;
        return false;
    }

    std::string refusal_;
};

// The file imported, validated, its faces checked and post-processed (the
// scene belongs to the importer). Imported and validated first,
// post-processed after: some importers make faces without corners or flag
// primitive types their faces do not have (a malformed PLY face, say), and
// the triangulation step aborts the process on either. In between, such
// faces are refused and the flags are taken from the faces themselves.
const aiScene* importScene(Assimp::Importer& importer, const std::string& bytes, const std::string& path,
                           const std::string& format, bool externalBuffers) {
    // An extension the importer has no reader for is no hint: it then tries
    // each of its readers on the content.
    const std::string hint = !format.empty() && importer.IsExtensionSupported(format) ? format : "";
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    auto* files = new RegularFilesOnly;  // the importer's from here
    importer.SetIOHandler(files);
    const aiScene* scene = nullptr;
    auto failed = [&] {
        const std::string why = importerMessage(importer.GetErrorString());
        return HostError(path + ": not a readable mesh: " + (why.empty() ? "unknown format" : why));
    };
    try {
        // A .gltf names its buffers as files beside it, which a read from
        // memory cannot reach.
        scene = externalBuffers ? importer.ReadFile(path, aiProcess_ValidateDataStructure)
                                : importer.ReadFileFromMemory(bytes.data(), bytes.size(),
                                                              aiProcess_ValidateDataStructure, hint.c_str());
        if (!files->refusal().empty()) throw HostError(path + ": " + files->refusal());
        if (!scene) throw failed();
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            aiMesh* part = scene->mMeshes[m];
            unsigned types = 0;
            for (unsigned f = 0; f < part->mNumFaces; ++f) {
                const unsigned n = part->mFaces[f].mNumIndices;
                if (n == 0)
                    throw HostError(path + ": not a readable mesh: mesh " + std::to_string(m) + ": face " +
                                    std::to_string(f) + " has no corners");
                types |= unsigned(n == 1   ? aiPrimitiveType_POINT
                                  : n == 2 ? aiPrimitiveType_LINE
                                  : n == 3 ? aiPrimitiveType_TRIANGLE
                                           : aiPrimitiveType_POLYGON);
            }
            part->mPrimitiveTypes = types;
        }
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                             aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    } catch (const std::bad_alloc&) {
        throw HostError(path + ": not a readable mesh: it declares more data than fits in memory");
    }
    if (!scene) throw failed();
    return scene;
}

// What the triangle meshes of a scene hold, counted before anything is
// allocated for them.
struct TriangleTotals {
    uint64_t corners = 0;
    uint64_t vertices = 0;
    bool allNormals = false;
    bool anyUvs = false;
};

// Throws HostError for a scene without triangles or with more than the readers' limits.
TriangleTotals countTriangles(const aiScene& scene, const std::string& path) {
    TriangleTotals totals;
    totals.allNormals = scene.mNumMeshes > 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* part = scene.mMeshes[m];
        if (!(part->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        totals.vertices += part->mNumVertices;
        totals.corners += uint64_t(part->mNumFaces) * 3;
        totals.allNormals = totals.allNormals && part->HasNormals();
        totals.anyUvs = totals.anyUvs || part->HasTextureCoords(0);
    }
    if (totals.corners == 0) throw HostError(path + ": contains no triangles");
    if (totals.vertices > ReaderLimits::kMaxVertices || totals.corners / 3 > ReaderLimits::kMaxFaces)
        throw HostError(path + ": too large (" + std::to_string(totals.vertices) + " vertices, " +
                        std::to_string(totals.corners / 3) + " triangles; at most " +
                        std::to_string(ReaderLimits::kMaxVertices) + " of each)");
    return totals;
}

// Appends sub-mesh m's vertices and triangles to flat, its corners numbered
// after the vertices already there; a normal for each vertex when every part
// has them, texture coordinates when any part has them (zeros for the others).
void appendPart(FlatMesh& flat, const aiMesh& part, unsigned m, const TriangleTotals& totals, const std::string& path) {
    const std::string where = path + ": mesh " + std::to_string(m) + ": ";
    const auto base = uint32_t(flat.vertexCount());
    for (unsigned v = 0; v < part.mNumVertices; ++v) {
        const aiVector3D& p = part.mVertices[v];
        if (!finite(p)) throw HostError(where + "vertex " + std::to_string(v) + " has a non-finite coordinate");
        flat.positions.insert(flat.positions.end(), {p.x, p.y, p.z});
        if (totals.allNormals) {
            const aiVector3D& n = part.mNormals[v];
            if (!finite(n)) throw HostError(where + "normal " + std::to_string(v) + " has a non-finite coordinate");
            flat.normals.insert(flat.normals.end(), {n.x, n.y, n.z});
        }
        if (totals.anyUvs) {
            aiVector3D t(0, 0, 0);
            if (part.HasTextureCoords(0)) t = part.mTextureCoords[0][v];
            if (!std::isfinite(t.x) || !std::isfinite(t.y))
                throw HostError(where + "texture coordinate " + std::to_string(v) + " is not a finite number");
            flat.uvs.insert(flat.uvs.end(), {t.x, t.y});
        }
    }
    for (unsigned f = 0; f < part.mNumFaces; ++f) {
        const aiFace& face = part.mFaces[f];
        if (face.mNumIndices != 3) continue;  // a stray point or line of a mixed mesh
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned index = face.mIndices[k];
            if (index >= part.mNumVertices)
                throw HostError(where + "face " + std::to_string(f) + " uses vertex " + std::to_string(index) + " of " +
                                std::to_string(part.mNumVertices));
            flat.corners.push_back(base + index);
        }
    }
}

}  // namespace

FlatMesh importMesh(const std::string& bytes, const std::string& path, const std::string& format,
                    bool externalBuffers) {
    Assimp::Importer importer;
    const aiScene* scene = importScene(importer, bytes, path, format, externalBuffers);
    const TriangleTotals totals = countTriangles(*scene, path);
    FlatMesh flat;
    flat.positions.reserve(size_t(totals.vertices) * 3);
    if (totals.allNormals) flat.normals.reserve(size_t(totals.vertices) * 3);
    if (totals.anyUvs) flat.uvs.reserve(size_t(totals.vertices) * 2);
    flat.corners.reserve(size_t(totals.corners));
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
            appendPart(flat, *scene->mMeshes[m], m, totals, path);
    if (flat.corners.empty()) throw HostError(path + ": contains no triangles");
    return flat;
}

std::vector<std::string> importerExtensions() {
    std::string list;
    Assimp::Importer().GetExtensionList(list);  // "*.3d;*.3ds;..."
    std::vector<std::string> out;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(';', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        if (item.compare(0, 2, "*.") == 0) item.erase(0, 2);
        for (char& c : item) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!item.empty()) out.push_back(item);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string importMeshStream(const std::string& bytes, const std::string& path, const std::string& format,
                             bool externalBuffers) {
    try {
        return encodeMeshStream(importMesh(bytes, path, format, externalBuffers));
    } catch (const HostError& e) {
        // The host names the file itself.
        std::string reason = e.what();
        if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
        return encodeRefusal(reason);
    }
}

std::shared_ptr<Mesh> decodeMesh(const std::string& bytes, const std::string& path, const MeshReadOptions& options,
                                 MeshReadReport* report) {
    const MeshFileCheck check = checkMeshFile(bytes, path);
    const std::string stream = importMeshStream(bytes, path, check.format, check.externalBuffers);
    return meshFromFlat(decodeMeshStream(stream, path), path, options, report);
}

// ---------------------------------------------------------------------------
// The reader program

namespace {

[[noreturn]] void outOfMemory() { ::_exit(kMeshReaderOutOfMemory); }

constexpr unsigned long kMaxAlarmSeconds = 24 * 3600;
constexpr unsigned kAlarmMarginSeconds = 2;

bool writeAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

}  // namespace

int meshReaderMain(int argc, char** argv, const MeshImportFn& import) {
    if (argc != 6) {
        static const char usage[] =
            "fxhost-read-mesh: fxhost's mesh reader; fxhost runs it (SECONDS MEGABYTES FILE FORMAT EXTERNAL)\n";
        (void)!::write(2, usage, sizeof usage - 1);
        return 2;
    }
    const unsigned long seconds = std::strtoul(argv[1], nullptr, 10);
    const std::string path = argv[3], format = argv[4];
    const bool external = std::string(argv[5]) == "1";

    // The caps, before anything of the file is read. CPU time beyond the soft
    // limit brings SIGXCPU, which fxhost reports as a read that took too long.
    if (seconds > 0) {
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        // A read blocked on a file uses no CPU: a wall-clock alarm ends it
        // too, even when fxhost is gone. Set a little after fxhost's own
        // deadline, which reports the time when fxhost is there to.
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(unsigned(std::min<unsigned long>(seconds, kMaxAlarmSeconds)) + kAlarmMarginSeconds);
    }
#ifndef MESHFX_READER_ASAN
    // (AddressSanitizer reserves terabytes of address space for its shadow:
    // there fxhost caps the memory through the sanitizer's own options.)
    const unsigned long megabytes = std::strtoul(argv[2], nullptr, 10);
    if (megabytes > 0) {
        const rlimit space{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
        ::setrlimit(RLIMIT_AS, &space);
    }
    // Memory that runs out ends the read at once, before the importer could
    // take the failure for a damaged file.
    std::set_new_handler(outOfMemory);
#endif
    std::string stream;
    try {
        std::string bytes = readFile(path);
        stream = import(bytes, path, format, external);
    } catch (const HostError& e) {
        std::string reason = e.what();
        if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
        stream = encodeRefusal(reason);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
    return writeAll(1, stream) ? 0 : 3;
}

}  // namespace fxhost
