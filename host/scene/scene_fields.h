// Reads the fields of a scene document: each reader checks one value and
// throws HostError "<file>: <where>: <problem>" on anything it cannot take.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/io/json_reading.h"
#include "mesh/vector.h"

namespace fxhost {

struct AudioDrive;

// The names separated by ", ", for messages.
std::string joined(const std::vector<std::string>& names);

class SceneFields {
public:
    // file names the scene in messages; relative paths resolve against baseDir.
    SceneFields(std::string file, std::string baseDir) : file_(std::move(file)), baseDir_(std::move(baseDir)) {}

    const std::string& file() const { return file_; }

    // Throws the one line that names the place (where may be empty).
    [[noreturn]] void fail(const std::string& where, const std::string& problem) const;
    // Fails on any key of object that is not among valid.
    void onlyKeys(const Json& object, const std::string& where, std::initializer_list<const char*> valid) const;

    float number(const Json& v, const std::string& where) const;
    float numberIn(const Json& v, const std::string& where, float lo, float hi) const;
    int integerIn(const Json& v, const std::string& where, int lo, int hi) const;
    Vec3 vec3(const Json& v, const std::string& where) const;
    // [r, g, b] or [r, g, b, a] in 0..1; alpha 1 when it is left out.
    std::array<float, 4> colour(const Json& v, const std::string& where) const;
    std::string string(const Json& v, const std::string& where) const;
    bool boolean(const Json& v, const std::string& where) const;
    // A file name, resolved against the scene's folder.
    std::string path(const Json& v, const std::string& where) const;

    // Where the parameters that follow the scene's sound are gathered while
    // it is read; none set: such a parameter is refused (nothing to follow).
    void gatherAudioDrives(std::vector<std::shared_ptr<AudioDrive>>* drives) { drives_ = drives; }
    std::vector<std::shared_ptr<AudioDrive>>* audioDrives() const { return drives_; }

private:
    std::string file_;
    std::string baseDir_;
    std::vector<std::shared_ptr<AudioDrive>>* drives_ = nullptr;
};

}  // namespace fxhost
