/*
 * Keeps each decoded image, mesh and sound analysis under a key made from the file's identity and
 * how it was read, so repeated requests share one copy and a failed read rethrows its stored
 * message. Each request counts a use and looks its key up. On a miss it runs the reader, charges
 * the result's bytes against the cap through take, and stores either the result or the failure
 * text. Meshes have two levels: the file as read, then one copy per texture-coordinate projection,
 * each charged on its own. Files without an identity are read on every request, and their last
 * mesh entry lives in transient_.
 */
#include "host/io/read_cache.h"

#include <sys/stat.h>

#include <new>

#include "host/base/environment.h"
#include "host/base/host_error.h"
#include "host/io/audio_file.h"

namespace fxhost {

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kDefaultCapMiB = 2048;

// Rounds up to whole mebibytes for messages: 1 byte gives "1 MiB", 1048577 bytes give "2 MiB".
std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; }

}  // namespace

// One file as read: what it gave, or the line it failed with.
struct ReadCache::Entry {
    std::shared_ptr<Texture> image;
    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<const AudioAnalysis> audio;
    MeshReadReport report;
    std::string failure;
};

// The variable counts mebibytes within 1..1048576 and is scaled to bytes here; even the upper
// bound, 1 TiB in bytes, fits easily in 64 bits.
uint64_t ReadCache::capFromEnvironment() {
    return environmentNumber("MESHFX_READ_CACHE_MB", kDefaultCapMiB, 1, uint64_t(1) << 20, "megabytes") * kMiB;
}

ReadCache::ReadCache(uint64_t capBytes) : cap_(capBytes) {}

ReadCache::~ReadCache() = default;

// An empty key turns caching off for that request: the caller reads anyway and the reader's own
// error explains the path. Any change of size or modification time yields a new key, so an edited
// file is read afresh.
std::string ReadCache::key(const std::string& path, const std::string& how) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" + how;
}

void ReadCache::take(uint64_t bytes, const std::string& path) {
    // Written so that no sum can overflow. With a cap of 2048 MiB, 2000 MiB held and a 64 MiB
    // request, 2000 > 1984, so the request is refused with "2064 MiB" in the message and nothing
    // is charged.
    if (bytes > cap_ || stats_.bytes > cap_ - bytes)
        throw HostError(path + ": the images and meshes read would take " + mebibytes(stats_.bytes + bytes) +
                        " with this file, more than the " + mebibytes(cap_) +
                        " they may take together (MESHFX_READ_CACHE_MB)");
    stats_.bytes += bytes;
}

std::shared_ptr<Texture> ReadCache::image(const std::string& path) {
    ++stats_.imageUses;
    const std::string k = key(path, "image");
    // A cached failure is thrown again with the first read's message, without touching the file.
    if (!k.empty()) {
        auto found = entries_.find(k);
        if (found != entries_.end()) {
            if (!found->second->failure.empty()) throw HostError(found->second->failure);
            return found->second->image;
        }
    }
    auto entry = std::make_unique<Entry>();
    uint64_t taken = 0;
    try {
        ++stats_.imagesRead;
        // The callback runs after the header is probed and before pixels are allocated, so an
        // image over the cap is refused undecoded; taken is set only after take succeeds, so a
        // refused charge is never subtracted.
        entry->image = decodeImage(readFile(path), path, [&](uint32_t w, uint32_t h) {
            take(uint64_t(w) * h * 4, path);
            taken = uint64_t(w) * h * 4;
        });
    } catch (const HostError& e) {
        stats_.bytes -= taken;  // the room of an image that did not decode
        entry->failure = e.what();
        // Failures are kept only for files with an identity; the others are retried on every
        // request.
        if (!k.empty()) entries_[k] = std::move(entry);
        throw;
    }
    std::shared_ptr<Texture> image = entry->image;
    if (!k.empty()) entries_[k] = std::move(entry);
    return image;
}

std::shared_ptr<const Mesh> ReadCache::mesh(const std::string& path, const MeshReadOptions& options,
                                            const UvMapping& uv, MeshReadReport* report) {
    ++stats_.meshUses;
    // The file as read (one reader for every use), then a copy of it for each
    // projection of texture coordinates asked for.
    const std::string read = std::string("mesh:") + (options.weld ? "welded" : "split");
    const bool projected = uv.projection != UvProjection::None;
    // The variant key extends the read's key with the projection's number and axis, so each
    // mapping of one read gets its own copy.
    const std::string k = key(path, read), variant = key(path, read + ":" + std::to_string(int(uv.projection)) + ":" +
                                                                   std::to_string(uv.axis));
    auto cached = [&](const std::string& which) -> const Entry* {
        if (which.empty()) return nullptr;
        auto found = entries_.find(which);
        if (found == entries_.end()) return nullptr;
        if (!found->second->failure.empty()) throw HostError(found->second->failure);
        return found->second.get();
    };
    auto keep = [&](const std::string& which, std::unique_ptr<Entry> entry) -> const Entry* {
        const Entry* kept = entry.get();
        // For a file with no identity the entry goes to transient_, so the pointer returned stays
        // valid while it is used below; the next such read replaces it.
        if (!which.empty())
            entries_[which] = std::move(entry);
        else
            transient_ = std::move(entry);
        return kept;
    };
    const Entry* base = cached(k);
    if (!base) {
        auto entry = std::make_unique<Entry>();
        try {
            ++stats_.meshesRead;
            std::shared_ptr<Mesh> mesh = readMesh(path, options, &entry->report);
            take(meshBytes(*mesh), path);
            entry->mesh = std::move(mesh);
        } catch (const HostError& e) {
            entry->failure = e.what();
            keep(k, std::move(entry));
            throw;
        }
        base = keep(k, std::move(entry));
    }
    // The report comes from the base entry, so a cache hit still reports what the first read left
    // out.
    if (report) *report = base->report;
    if (!projected) return base->mesh;
    if (const Entry* done = cached(variant)) return done->mesh;
    auto entry = std::make_unique<Entry>();
    entry->report = base->report;
    auto mesh = std::make_shared<Mesh>();
    // The shared base mesh is left untouched; the copy receives the generated coordinates and is
    // charged against the cap separately.
    mesh->copyFrom(*base->mesh, Mesh::kAllParts);
    generateUvs(*mesh, uv);
    take(meshBytes(*mesh), path);
    entry->mesh = std::move(mesh);
    return keep(variant, std::move(entry))->mesh;
}

std::shared_ptr<const AudioAnalysis> ReadCache::audio(const std::string& path, const std::vector<AudioBand>& bands) {
    ++stats_.soundUses;
    std::string how = "audio";
    // Each band's bounds go into the key, so the same file asked for with other bands is analysed
    // again.
    for (const AudioBand& b : bands) how += ":" + std::to_string(b.low) + "-" + std::to_string(b.high);
    const std::string k = key(path, how);
    if (!k.empty()) {
        auto found = entries_.find(k);
        if (found != entries_.end()) {
            if (!found->second->failure.empty()) throw HostError(found->second->failure);
            return found->second->audio;
        }
    }
    auto entry = std::make_unique<Entry>();
    try {
        ++stats_.soundsRead;
        auto analysis = std::make_shared<AudioAnalysis>(analyseAudioFile(path, bands));
        take(audioAnalysisBytes(*analysis), path);
        entry->audio = std::move(analysis);
    } catch (const HostError& e) {
        entry->failure = e.what();
        if (!k.empty()) entries_[k] = std::move(entry);
        throw;
    }
    std::shared_ptr<const AudioAnalysis> analysis = entry->audio;
    if (!k.empty()) entries_[k] = std::move(entry);
    return analysis;
}

uint64_t meshBytes(const Mesh& mesh) {
    uint64_t bytes = 0;
    // Counts capacity rather than size, because reserved but unused slots are held too; edge flags
    // count as 32-bit words derived from the face count.
    if (mesh.positions) bytes += mesh.positions->capacity() * sizeof(Vec3);
    if (mesh.normals) bytes += mesh.normals->capacity() * sizeof(Vec3);
    if (mesh.faces) bytes += mesh.faces->capacity() * sizeof(int32_t);
    if (mesh.uvFaces) bytes += mesh.uvFaces->capacity() * sizeof(int32_t);
    if (mesh.uvs) bytes += mesh.uvs->capacity() * sizeof(Vec2);
    if (mesh.edgeFlags) bytes += uint64_t(Mesh::edgeWordCount(mesh.faceCount())) * sizeof(uint32_t);
    return bytes;
}

}  // namespace fxhost
