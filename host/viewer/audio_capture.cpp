/*
 * Records mono 32-bit float samples from the default PulseAudio source on a thread of its own into
 * a bounded queue, which take drains under the mutex. The constructor opens the stream before it
 * starts the thread. The destructor stops and joins the thread before it frees the stream, so a
 * read never runs on a freed stream. A failed read ends the thread and leaves its reason for
 * error(). Built without MESHFX_HAVE_PULSE, construction always throws.
 */
#include "host/viewer/audio_capture.h"

#include <algorithm>

#include "host/base/host_error.h"

#ifdef MESHFX_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>

#include "host/base/lazy_library.h"
#endif

namespace fxhost {

#ifdef MESHFX_HAVE_PULSE

namespace {

// libpulse-simple, opened when a capture first starts (lazy_library.h says
// why); pa_strerror comes from libpulse, which it brings with it.
struct Pulse {
    LazyLibrary library{"libpulse-simple.so.0", "PulseAudio's client library"};
    decltype(&pa_simple_new) open = library.function<decltype(pa_simple_new)>("pa_simple_new");
    decltype(&pa_simple_read) read = library.function<decltype(pa_simple_read)>("pa_simple_read");
    decltype(&pa_simple_free) close = library.function<decltype(pa_simple_free)>("pa_simple_free");
    decltype(&pa_strerror) describe = library.function<decltype(pa_strerror)>("pa_strerror");
};

// A function-local static opens the library and looks up its functions once, on the first capture;
// C++ makes that first initialisation thread-safe.
const Pulse& pulse() {
    static const Pulse calls;
    return calls;
}

}  // namespace

AudioCapture::AudioCapture() {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = kSampleRate;
    sampleFormat.channels = 1;
    // Small fragments: the server hands over each block as it fills, not
    // the default two seconds' worth.
    pa_buffer_attr buffer{};
    // (uint32_t)-1 asks the server for its default maximum.
    buffer.maxlength = uint32_t(-1);
    // One fragment is one block: 1024 floats, 4096 bytes.
    buffer.fragsize = uint32_t(kBlock * sizeof(float));
    int error = 0;
    const Pulse& p = pulse();
    // The null server and null device mean the default server and its default source.
    pulse_ = p.open(nullptr, "fxhost", PA_STREAM_RECORD, nullptr, "fxhost view --audio-in", &sampleFormat, nullptr,
                    &buffer, &error);
    if (!pulse_) throw HostError(std::string("no sound capture device: ") + p.describe(error));
    // A constructor that throws gets no destructor call, so the stream is freed here when the
    // thread cannot start.
    try {
        thread_ = std::thread(&AudioCapture::record, this);
    } catch (...) {
        p.close(pulse_);
        throw HostError("no sound capture device: cannot start the recording thread");
    }
}

AudioCapture::~AudioCapture() {
    // stop_ is checked between reads, so the thread ends once its current blocking read returns.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pulse().close(pulse_);
}

void AudioCapture::record() {
    std::vector<float> block(kBlock);
    while (!stop_) {
        int error = 0;
        // pa_simple_read blocks until the whole block is filled.
        if (pulse().read(pulse_, block.data(), block.size() * sizeof(float), &error) < 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::string("sound capture stopped: ") + pulse().describe(error);
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.insert(queued_.end(), block.begin(), block.end());
        // Drops the oldest samples: 132300 are kept, so a queue of 133324 loses its first 1024.
        if (queued_.size() > kMaxQueued)
            queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(queued_.size() - kMaxQueued));
    }
}

#else

// This build has no capture, so every construction fails with a build hint.
AudioCapture::AudioCapture() {
    throw HostError(
        "no sound capture device: this fxhost was built without libpulse-simple (run scripts/install-deps.sh and "
        "build again)");
}

AudioCapture::~AudioCapture() = default;

void AudioCapture::record() {}

#endif

// Moves the whole queue into out under the lock, leaving the queue empty for the next block.
size_t AudioCapture::take(std::vector<float>& out) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const size_t count = queued_.size();
    out.insert(out.end(), queued_.begin(), queued_.end());
    queued_.clear();
    return count;
}

std::string AudioCapture::error() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace fxhost
