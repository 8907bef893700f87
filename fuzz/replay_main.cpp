// Runs a fuzz target once over each input file given, or over every file in
// each folder given (missing folders are skipped): the fuzz corpora and the
// inputs that once crashed a target become a regression test in builds
// without libFuzzer. Run under valgrind it also finds what the sanitizers
// cannot see: faults inside the uninstrumented libraries the readers use.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat info {};
        if (::stat(argv[i], &info) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            files.push_back(argv[i]);
            continue;
        }
        std::vector<std::string> inFolder;
        if (DIR* dir = ::opendir(argv[i])) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') inFolder.push_back(std::string(argv[i]) + "/" + entry->d_name);
            ::closedir(dir);
        }
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    for (const std::string& file : files) {
        // Named first, so that the last name printed is the input that failed.
        std::fprintf(stderr, "%s\n", file.c_str());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: replayed %zu inputs\n", argv[0], files.size());
    return 0;
}
