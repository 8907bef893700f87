// The viewer's live sound (fxhost view --audio-in): the default capture
// device recorded (audio_capture.h) and analysed as it arrives, on the
// viewer's thread. Each frame (ViewerSession::hear), the parameters that
// follow the scene's "audio" follow the capture instead: a level or band
// follower takes the envelope of the latest hops (its attack and release run
// over the last seconds of the capture), and a beat or onset pulse counts
// from the capture's own events, so the picture answers what is heard now,
// whatever the scene's clock says; entries that restart on beats or onsets
// restart on those heard. A scene without "audio" has no followers: the meter
// alone shows the sound.
#pragma once

#include <memory>
#include <vector>

#include "host/io/audio_analysis.h"
#include "host/scene/scene_audio.h"

namespace fxhost {

class AudioCapture;

// The analysis of a sound heard as it comes, and the scene's followers set
// from it: what LiveSound does with the capture's samples.
class LiveAnalysis {
public:
    explicit LiveAnalysis(int sampleRate);
    // The samples heard since the last call, for the scene's bands (a scene
    // with other bands than the last starts the analysis afresh).
    void feed(const float* mono, size_t count, const SceneAudio* audio);
    // Sets the scene's followers to their values now, as of scene time t.
    void drive(SceneAudio* audio, float t) const;
    const AudioAnalysis& analysis() const { return analyser_->analysis(); }
    const std::vector<AudioBand>& bands() const { return bands_; }
    // How far the sound has gone, in seconds.
    double now() const { return analysis().seconds(); }
    // A follower's value now (the envelope over the last hops, or the pulse
    // of the latest event), 0..1.
    float valueNow(const AudioDrive& drive) const;

private:
    int sampleRate_;
    std::vector<AudioBand> bands_;
    std::unique_ptr<AudioAnalyser> analyser_;
};

class LiveSound {
public:
    // Opens the default capture device; throws HostError "--audio-in: no
    // sound capture device: WHY" when there is none.
    LiveSound();
    ~LiveSound();
    LiveSound(const LiveSound&) = delete;
    LiveSound& operator=(const LiveSound&) = delete;

    // Analyses what was recorded since the last call (for audio's bands).
    void update(const SceneAudio* audio);
    const LiveAnalysis& live() const { return live_; }
    // Why the capture stopped ("" while it runs).
    std::string error() const;

private:
    std::unique_ptr<AudioCapture> capture_;
    LiveAnalysis live_;
    std::vector<float> samples_;  // taken from the capture, reused
};

}  // namespace fxhost
