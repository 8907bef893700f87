// Live sound for the viewer: the default capture source of the PulseAudio
// server (PipeWire answers the same client library) recorded as mono float
// samples on a thread of its own. The thread only reads blocks and queues
// them; whoever analyses them takes them from the queue on its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace fxhost {

class AudioCapture {
public:
    static constexpr int kSampleRate = 44100;
    // Samples per read: about 23 ms, the delay the thread adds at most.
    static constexpr size_t kBlock = 1024;
    // The queue keeps at most this many samples (about three seconds); a
    // reader that falls behind loses the oldest, never the newest.
    static constexpr size_t kMaxQueued = size_t(kSampleRate) * 3;

    // Connects and starts recording; throws HostError "no sound capture
    // device: WHY" (the server's own words) when no server or source answers.
    AudioCapture();
    // Stops the thread (within one block) and disconnects.
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Appends the samples recorded since the last call to out; returns how many.
    size_t take(std::vector<float>& out);
    // Why the recording stopped ("" while it runs).
    std::string error() const;

private:
    void record();

    pa_simple* pulse_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<float> queued_;
    std::string error_;
};

}  // namespace fxhost
