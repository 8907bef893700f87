// A stand-in for fxhost-read-mesh, for the tests alone: the reader program
// with its caps (meshReaderMain), whose importer misbehaves as the file's
// first word says. Tests choose it through MESHFX_MESH_READER.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/io/mesh_import.h"

namespace {

fxhost::FlatMesh triangle() {
    fxhost::FlatMesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.corners = {0, 1, 2};
    return mesh;
}

void setWord(std::string& stream, size_t at, uint32_t value) { std::memcpy(&stream[at], &value, 4); }

std::string misbehave(const std::string& bytes, const std::string&, const std::string&, bool) {
    const std::string word = bytes.substr(0, bytes.find_first_of(" \n"));
    if (word == "crash") ::raise(SIGSEGV);
    if (word == "abort") std::abort();
    if (word == "spin")  // CPU time
        for (volatile unsigned long i = 0;; i = i + 1) {}
    if (word == "sleep")  // wall-clock time alone
        for (;;) ::pause();
    if (word == "gate") {  // "gate FILE": says it waits (FILE.waiting), then waits for FILE to exist
        const std::string gate = bytes.substr(5, bytes.find('\n') - 5);
        if (FILE* mark = std::fopen((gate + ".waiting").c_str(), "w")) std::fclose(mark);
        while (::access(gate.c_str(), F_OK) != 0) ::usleep(10000);
    }
    if (word == "eat") {  // a little at a time, every page touched
        static std::vector<char*> kept;
        for (;;) {
            char* block = new char[8 << 20];
            std::memset(block, 1, 8 << 20);
            kept.push_back(block);
        }
    }
    if (word == "huge") {  // all at once
        static char* block = nullptr;
        block = new char[size_t(64) << 30];
        block[0] = 1;
    }
    fxhost::FlatMesh mesh = triangle();
    std::string stream;
    if (word == "index") {
        mesh.corners[2] = 3;
    } else if (word == "nan") {
        mesh.positions[4] = std::numeric_limits<float>::quiet_NaN();
    } else if (word == "normal-inf") {
        mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, std::numeric_limits<float>::infinity()};
    } else if (word == "corners") {
        mesh.corners.pop_back();
    }
    stream = fxhost::encodeMeshStream(mesh);
    if (word == "count") setWord(stream, 16, 1000);         // more vertices than it holds
    if (word == "bigcount") setWord(stream, 16, 1u << 30);  // more than a mesh may have
    if (word == "version") setWord(stream, 4, 2);
    if (word == "kind") setWord(stream, 8, 7);
    if (word == "trailing") stream += "xyz";
    if (word == "short") stream.resize(stream.size() - 2);
    if (word == "empty") stream.clear();
    if (word == "reason") stream = fxhost::encodeRefusal("two\nlines\x1b[31m and a colour");
    return stream;
}

}  // namespace

int main(int argc, char** argv) { return fxhost::meshReaderMain(argc, argv, misbehave); }
