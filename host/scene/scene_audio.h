// A scene's sound ("audio": "song.ogg") and the parameters that follow it
// ("animate": {"name": {"audio": "bass", "range": [lo, hi], "attack": s,
// "release": s}}). The sound is analysed once, when the scene is built; each
// follower's envelope is worked out then, hop by hop, so that a frame reads
// its value with one lookup and any frame drawn alone (a stretch of frames, a
// sweep's tile, the viewer's seek) matches the same frame of a full run.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/io/audio_analysis.h"
#include "host/io/json_reading.h"

namespace fxhost {

struct AudioDrive;

// The sound of a scene: the file (its path resolved), the bands analysed
// (standardBands() first, then those in hertz the scene's followers name)
// and the analysis, shared with every other scene of the run that names the
// same file.
struct SceneAudio {
    std::string file;
    std::vector<AudioBand> bands;
    std::shared_ptr<const AudioAnalysis> analysis;
    // The parameters that follow it (a live sound sets them anew each frame).
    std::vector<std::shared_ptr<AudioDrive>> drives;
};

// What a parameter follows of the sound, mapped onto its range.
struct AudioDrive {
    enum class Source { Level, Band, Beat, Onset };
    Source source = Source::Level;
    AudioBand band;                      // Source::Band: a standard band or one in hertz
    float attack = 0.0f;                 // seconds the value takes to rise (1 - 1/e of a step)
    float release = 0.0f;                // seconds it takes to fall; a pulse's length
    std::array<float, 4> low{}, high{};  // the range's ends, by component
    std::string where;                   // its place in the scene, for messages

    // Set by followSound(): the analysis and the envelope followed, per hop.
    std::shared_ptr<const AudioAnalysis> analysis;
    std::vector<float> envelope;

    // The followed value at scene time t, 0..1 (0 before the sound is set).
    float value(float t) const;
    // The range's ends mixed by value(t), by component.
    std::array<float, 4> sample(float t, int componentCount) const;
};

// The parameters of a scene that follow its sound, gathered while the scene
// is read (SceneFields::audioDrives).
using AudioDrives = std::vector<std::shared_ptr<AudioDrive>>;

// The bands a scene's sound is analysed for: the standard ones, then each
// other band the drives name, once, by their edges.
std::vector<AudioBand> bandsFor(const AudioDrives& drives);
// The same, read from a scene document before it is built (readSceneFiles).
std::vector<AudioBand> bandsOfDocument(const Json& doc);
// Works out every drive's envelope from the analysis (made for bandsFor(drives)).
void followSound(const AudioDrives& drives, const std::shared_ptr<const AudioAnalysis>& analysis,
                 const std::vector<AudioBand>& bands);

}  // namespace fxhost
