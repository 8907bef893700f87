#include "host/viewer/audio_capture.h"

#include <algorithm>

#include "host/base/host_error.h"

#ifdef MESHFX_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

namespace fxhost {

#ifdef MESHFX_HAVE_PULSE

AudioCapture::AudioCapture() {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = kSampleRate;
    spec.channels = 1;
    // Small fragments: the server hands over each block as it fills, not
    // the default two seconds' worth.
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.fragsize = uint32_t(kBlock * sizeof(float));
    int error = 0;
    pulse_ = pa_simple_new(nullptr, "fxhost", PA_STREAM_RECORD, nullptr, "fxhost view --audio-in", &spec, nullptr,
                           &buffer, &error);
    if (!pulse_) throw HostError(std::string("no sound capture device: ") + pa_strerror(error));
    try {
        thread_ = std::thread(&AudioCapture::record, this);
    } catch (...) {
        pa_simple_free(pulse_);
        throw HostError("no sound capture device: cannot start the recording thread");
    }
}

AudioCapture::~AudioCapture() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pa_simple_free(pulse_);
}

void AudioCapture::record() {
    std::vector<float> block(kBlock);
    while (!stop_) {
        int error = 0;
        if (pa_simple_read(pulse_, block.data(), block.size() * sizeof(float), &error) < 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::string("sound capture stopped: ") + pa_strerror(error);
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.insert(queued_.end(), block.begin(), block.end());
        if (queued_.size() > kMaxQueued)
            queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(queued_.size() - kMaxQueued));
    }
}

#else

AudioCapture::AudioCapture() {
    throw HostError(
        "no sound capture device: this fxhost was built without libpulse-simple (run scripts/install-deps.sh and "
        "build again)");
}

AudioCapture::~AudioCapture() = default;

void AudioCapture::record() {}

#endif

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
