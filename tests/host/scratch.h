// Files for the host tests: one scratch folder per test program, small
// readers of what the host wrote or threw, and a runner of the fxhost command.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "host/base/host_error.h"

namespace fxtest {

inline const std::string kSource = MESHFX_SOURCE_DIR;
inline const std::string kAssets = kSource + "/examples/assets";

// A path in this program's scratch folder; names are unique per test, so
// nobody empties it.
inline std::string scratch(const std::string& name) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fxhost_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir + "/" + name;
}

// An empty folder in the scratch folder, made anew each time (a repeated test
// finds its own from the last run).
inline std::string scratchFolder(const std::string& name) {
    const std::string path = scratch(name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
    return path;
}

inline std::string writeScratch(const std::string& name, const std::string& bytes) {
    const std::string path = scratch(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error line of f, or "" when it did not throw.
inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const fxhost::HostError& e) {
        return e.what();
    }
    return "";
}

// An environment variable set (or, with no value, unset) for the life of a
// test, and as it was after.
class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    Env(const char* name, const std::string& value) : Env(name, value.c_str()) {}
    ~Env() {
        if (had_)
            ::setenv(name_, before_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::string before_;
    bool had_ = false;
};

struct CommandRun {
    int status;
    std::string out, err;
};

// fxhost with these arguments (a shell word list), its exit status and output.
inline CommandRun fxhost(const std::string& arguments) {
    const std::string out = scratch("stdout.txt"), err = scratch("stderr.txt");
    const std::string command = std::string(FXHOST_PATH) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileBytes(out), fileBytes(err)};
}

}  // namespace fxtest
