// Writes the example scenes' assets: a checker texture, a pen-stroke image,
// an environment map, a torus mesh and three splines. Every file is made here
// from scratch, so the examples carry nothing from elsewhere.
//
//   fxhost_make_assets DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/image_output.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Images are built top row first and written bottom row first, as writePng wants.
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4]; }
    void write(const std::string& path) { fxhost::writePng(path, rgba.data(), width, height); }
};

uint8_t byte(double v) { return uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

void checker(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const bool light = ((x / 32) + (y / 32)) % 2 == 0;
            uint8_t* p = image.at(x, y);
            // Warm and cool squares, with a red corner so orientation shows.
            const bool corner = x < 32 && y < 32;
            p[0] = corner ? 230 : light ? 235 : 40;
            p[1] = corner ? 40 : light ? 225 : 70;
            p[2] = corner ? 40 : light ? 200 : 120;
            p[3] = 255;
        }
    image.write(path);
}

// A white dash with soft ends on a transparent ground: the stroke is its
// alpha, and the hatching draws it in its own ink colour.
void stroke(const std::string& path) {
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = (y + 0.5) / image.height * 2.0 - 1.0;
            const double across = std::exp(-v * v * 60.0), along = std::fmax(0.0, 1.0 - std::pow(std::fabs(u), 6.0));
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = byte(across * along);
        }
    image.write(path);
}

// A sphere map: sky above, ground below, a bright sun off to one side.
void envmap(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = 1.0 - (y + 0.5) / image.height * 2.0;
            const double r2 = u * u + v * v;
            uint8_t* p = image.at(x, y);
            if (r2 > 1.0) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
                continue;
            }
            const double sun = std::exp(-((u - 0.45) * (u - 0.45) + (v - 0.45) * (v - 0.45)) * 40.0);
            const double sky = v > 0 ? 1.0 : 0.0;
            p[0] = byte(sky * (0.35 + 0.4 * v) + (1 - sky) * (0.35 + 0.2 * v) + sun);
            p[1] = byte(sky * (0.55 + 0.3 * v) + (1 - sky) * (0.25 + 0.1 * v) + sun);
            p[2] = byte(sky * (0.85 + 0.15 * v) + (1 - sky) * (0.15) + sun * 0.8);
            p[3] = 255;
        }
    image.write(path);
}

FILE* create(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw fxhost::HostError(path + ": cannot write");
    return file;
}

// A torus around the y axis with normals and texture coordinates.
void torus(const std::string& path, int rings, int sides, double major, double minor) {
    FILE* f = create(path);
    std::fprintf(f, "# torus, %d x %d, radii %g and %g\n", rings, sides, major, minor);
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const double a = 2 * kPi * i / rings, b = 2 * kPi * j / sides;
            const double nx = std::cos(b) * std::cos(a), ny = std::sin(b), nz = std::cos(b) * std::sin(a);
            std::fprintf(f, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\n", (major + minor * std::cos(b)) * std::cos(a),
                         minor * std::sin(b), (major + minor * std::cos(b)) * std::sin(a), nx, ny, nz);
        }
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= sides; ++j) std::fprintf(f, "vt %.6f %.6f\n", double(i) / rings, double(j) / sides);
    auto v = [&](int i, int j) { return (i % rings) * sides + (j % sides) + 1; };
    auto t = [&](int i, int j) { return i * (sides + 1) + j + 1; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // Counter-clockwise seen from outside.
            const int a = v(i, j), b = v(i + 1, j), c = v(i + 1, j + 1), d = v(i, j + 1);
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, t(i, j), a, d, t(i, j + 1), d, c,
                         t(i + 1, j + 1), c, b, t(i + 1, j), b);
        }
    std::fclose(f);
}

// Paths for the loft (tag 0) and a closed cross-section (tag 2: the shape).
void splines(const std::string& pathFile, const std::string& shapeFile) {
    FILE* f = create(pathFile);
    std::fprintf(f, "{\n  \"curves\": [\n    {\"closed\": false, \"tag\": 0, \"points\": [");
    const int n = 24;
    for (int k = 0; k < n; ++k) {
        const double s = double(k) / (n - 1), a = s * 3 * kPi;
        std::fprintf(f, "%s[%.4f, %.4f, %.4f]", k ? ", " : "", 1.2 * std::cos(a), -1.5 + 3.0 * s, 1.2 * std::sin(a));
    }
    std::fprintf(f, "]}\n  ]\n}\n");
    std::fclose(f);

    f = create(shapeFile);
    std::fprintf(f, "{\n  \"curves\": [\n    {\"closed\": true, \"tag\": 2, \"points\": [");
    const int m = 8;
    for (int k = 0; k < m; ++k) {
        const double a = 2 * kPi * k / m, r = k % 2 ? 0.18 : 0.3;
        std::fprintf(f, "%s[%.4f, %.4f, 0]", k ? ", " : "", r * std::cos(a), r * std::sin(a));
    }
    std::fprintf(f, "]}\n  ]\n}\n");
    std::fclose(f);
}

// A closed trefoil knot, bent everywhere, so that every frame along it has a
// bend to orient the swept shape: the path of the tube example.
void trefoil(const std::string& path) {
    FILE* f = create(path);
    std::fprintf(f, "{\n  \"curves\": [\n    {\"closed\": true, \"tag\": 0, \"points\": [");
    const int n = 180;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * kPi * k / n;
        std::fprintf(f, "%s[%.4f, %.4f, %.4f]", k ? ", " : "", 0.55 * (std::sin(a) + 2 * std::sin(2 * a)),
                     0.55 * (std::cos(a) - 2 * std::cos(2 * a)), -0.55 * std::sin(3 * a));
    }
    std::fprintf(f, "]}\n  ]\n}\n");
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        checker(dir + "/checker.png");
        stroke(dir + "/stroke.png");
        envmap(dir + "/envmap.png");
        torus(dir + "/torus.obj", 32, 16, 1.0, 0.4);
        splines(dir + "/helix.json", dir + "/star.json");
        trefoil(dir + "/trefoil.json");
    } catch (const fxhost::HostError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
