// The images and meshes of a run, each file read once: every entry that names
// the same file (by any path, as long as it is the same file unchanged: its
// device, inode, size and modification time), every tile of a sweep and every
// scene of a gallery share one decoded copy. A file that failed fails again
// with its line, not read twice either.
//
// The analyses of sound files are kept the same way.
//
// What the cache holds is capped in total (decoded pixels at 4 bytes each,
// a mesh's arrays, a sound's analysis): 2048 MiB, or MESHFX_READ_CACHE_MB (1 to 1048576) from the
// environment. The file that would pass the cap is refused with one line
// (an image before it is decoded, from the size its header gives).
//
// One cache belongs to one GL context: the shared images keep their GL
// texture once uploaded, so the cache (and every scene built from it) goes
// while that context is current. Not for use from two threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/io/audio_analysis.h"
#include "host/io/mesh_uv.h"
#include "host/io/readers.h"

namespace fxhost {

class ReadCache {
public:
    struct Stats {
        unsigned imagesRead = 0;  // files decoded
        unsigned meshesRead = 0;  // readers started
        unsigned imageUses = 0;   // requests, shared or not
        unsigned meshUses = 0;
        unsigned soundsRead = 0;  // decoders started
        unsigned soundUses = 0;
        uint64_t bytes = 0;  // held now
    };

    // capBytes: what the decoded images and meshes may take together.
    explicit ReadCache(uint64_t capBytes = capFromEnvironment());
    ~ReadCache();
    ReadCache(const ReadCache&) = delete;
    ReadCache& operator=(const ReadCache&) = delete;

    // readImage's image; throws its HostError, or the cap's.
    std::shared_ptr<Texture> image(const std::string& path);
    // readMesh's mesh with its texture coordinates made as uv says; report
    // (if given) receives what the read left out.
    std::shared_ptr<const Mesh> mesh(const std::string& path, const MeshReadOptions& options, const UvMapping& uv,
                                     MeshReadReport* report = nullptr);

    // analyseAudioFile's analysis of the sound for bands (one decode for
    // every scene that names the file with the same bands); throws its
    // HostError, or the cap's.
    std::shared_ptr<const AudioAnalysis> audio(const std::string& path, const std::vector<AudioBand>& bands);

    const Stats& stats() const { return stats_; }
    uint64_t cap() const { return cap_; }

    // 2048 MiB, or MESHFX_READ_CACHE_MB; throws HostError for a value that is
    // not a whole number within 1..1048576.
    static uint64_t capFromEnvironment();

private:
    struct Entry;
    // The file's identity and how it is read; "" when it cannot be looked at
    // (then the reader says why).
    static std::string key(const std::string& path, const std::string& how);
    void take(uint64_t bytes, const std::string& path);

    uint64_t cap_;
    Stats stats_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
    std::unique_ptr<Entry> transient_;  // the last read of a file that has no identity
};

// What a mesh's arrays take in memory.
uint64_t meshBytes(const Mesh& mesh);

}  // namespace fxhost
