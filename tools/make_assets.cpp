// Writes the example scenes' assets: a checker texture, three hatching brushes
// (a soft dash, a pencil line, a broad ink stroke), three environment maps
// (sky and sun, a studio, a sunset over the sea), a logo, a terrain height map in its own colours, a torus mesh,
// an open bowl, a "scanned" blob (positions and faces only, off-centre, 20
// units across, as a user's own mesh comes), the same kind of blob in glTF
// (text and binary), binary PLY and binary STL, three splines and a short
// music track (a kick drum on every beat at 120 bpm, a bass line and a
// hi-hat, 8 s, WAV) for the music-video example. Every file
// is made here from scratch, so the examples carry nothing from elsewhere.
//
//   fxhost_make_assets DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/audio_file.h"
#include "host/io/image_output.h"
#include "host/base/host_error.h"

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

// A studio sphere map: a dark room, two soft boxes above left and right, a
// pale floor below: reflections read as lit edges on a dark, glossy body.
void envmapStudio(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = 1.0 - (y + 0.5) / image.height * 2.0;
            uint8_t* p = image.at(x, y);
            p[3] = 255;
            if (u * u + v * v > 1.0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            auto box = [&](double cu, double cv, double hw, double hh) {
                const double du = std::fmax(0.0, std::fabs(u - cu) - hw), dv = std::fmax(0.0, std::fabs(v - cv) - hh);
                return std::exp(-(du * du + dv * dv) * 400.0);
            };
            const double light = box(-0.45, 0.45, 0.18, 0.1) + 0.8 * box(0.55, 0.3, 0.08, 0.2);
            const double floor = v < -0.3 ? 0.25 * (-0.3 - v) : 0.0;
            const double g = 0.06 + 0.04 * v + floor + light;
            p[0] = byte(g), p[1] = byte(g), p[2] = byte(g * 1.05 + 0.01);
        }
    image.write(path);
}

// A sphere map of a low sun over the sea: a dark blue sky, a warm band at the
// horizon across the middle, the sun's glare and a darker sea below it.
void envmapSunset(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = 1.0 - (y + 0.5) / image.height * 2.0;
            uint8_t* p = image.at(x, y);
            p[3] = 255;
            if (u * u + v * v > 1.0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const double glow = std::exp(-v * v * 30.0);
            const double sun = std::exp(-((u + 0.2) * (u + 0.2) + (v - 0.08) * (v - 0.08)) * 120.0);
            double r, g, b;
            if (v >= 0) {
                r = 0.1 + 0.85 * glow, g = 0.15 + 0.4 * glow, b = 0.35 + 0.05 * glow - 0.1 * v;
            } else {
                const double shimmer = std::exp(-(u + 0.2) * (u + 0.2) * 25.0) * std::exp(v * 3.0);
                r = 0.04 + 0.5 * glow + 0.6 * shimmer, g = 0.1 + 0.25 * glow + 0.35 * shimmer, b = 0.18 + 0.1 * glow;
            }
            p[0] = byte(r + sun), p[1] = byte(g + sun * 0.9), p[2] = byte(b + sun * 0.6);
        }
    image.write(path);
}

// A logo: a white "F" and an orange bar on a deep blue badge, lopsided on
// purpose so that a mirrored or upside-down logo is seen at once.
void logo(const std::string& path) {
    Image image(256, 96);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            double r = 0.1, g = 0.2, b = 0.45;
            const bool stem = x >= 24 && x < 40 && y >= 16 && y < 80;
            const bool arms = (y >= 16 && y < 30 && x >= 24 && x < 80) || (y >= 42 && y < 54 && x >= 24 && x < 68);
            if (stem || arms) r = g = b = 0.97;
            if (x >= 96 && x < 232 && y >= 62 && y < 80) r = 1.0, g = 0.55, b = 0.1;
            if (x >= 96 && x < 96 + (232 - 96) * (80 - y) / 64 && y >= 16 && y < 56) r = 0.95, g = 0.8, b = 0.2;
            uint8_t* p = image.at(x, y);
            p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
        }
    image.write(path);
}

// A pencil brush: a long, thin line tapered at both ends, with a little
// grain along it, white on a transparent ground.
void brushPencil(const std::string& path) {
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = (y + 0.5) / image.height * 2.0 - 1.0;
            const double taper = std::fmax(0.0, 1.0 - u * u);
            const double width = 0.02 + 0.05 * taper;
            const double across = std::exp(-v * v / (width * width));
            const double grain = 0.75 + 0.25 * std::sin(u * 41.0) * std::sin(u * 17.0 + 1.0);
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = byte(across * taper * grain);
        }
    image.write(path);
}

// An ink brush: a broad, blunt stroke with a firm edge, slightly bent, for a
// bold woodcut-like hatching.
void brushInk(const std::string& path) {
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width * 2.0 - 1.0, v = (y + 0.5) / image.height * 2.0 - 1.0;
            const double centre = 0.12 * u * u - 0.06;
            const double d = std::fabs(v - centre) / 0.16;
            const double across = std::fmin(1.0, std::fmax(0.0, (1.0 - d) * 4.0));
            const double along = std::fmin(1.0, std::fmax(0.0, (0.92 - std::fabs(u)) * 10.0));
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = byte(across * along);
        }
    image.write(path);
}

// Rolling hills: the height of the terrain at (u, v) in 0..1, as a sum of
// soft bumps and a long ridge.
double terrainHeight(double u, double v) {
    auto bump = [&](double cu, double cv, double r, double h) {
        return h * std::exp(-((u - cu) * (u - cu) + (v - cv) * (v - cv)) / (r * r));
    };
    const double ridge = 0.25 * std::exp(-std::pow((v - 0.3 - 0.15 * std::sin(u * 6.0)) / 0.12, 2.0));
    const double h = 0.15 + bump(0.3, 0.65, 0.18, 0.6) + bump(0.7, 0.7, 0.12, 0.45) + bump(0.62, 0.32, 0.2, 0.3) +
                     ridge + 0.04 * std::sin(u * 40.0) * std::sin(v * 37.0);
    return std::fmin(1.0, std::fmax(0.0, h));
}

// The height map: grey levels, white highest.
void heights(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t g = byte(terrainHeight((x + 0.5) / image.width, (y + 0.5) / image.height));
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }
    image.write(path);
}

// The terrain's colours, by the height map's heights: water, sand, grass,
// rock and snow, with stripes of fields on the low ground.
void terrainColours(const std::string& path) {
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height, h = terrainHeight(u, v);
            double r, g, b;
            if (h < 0.2) {
                r = 0.15, g = 0.35, b = 0.6;
            } else if (h < 0.24) {
                r = 0.8, g = 0.75, b = 0.5;
            } else if (h < 0.5) {
                const double field = (int(u * 12.0) + int(v * 9.0)) % 2 ? 0.06 : 0.0;
                r = 0.25 + field, g = 0.55 - h * 0.3 + field, b = 0.2;
            } else if (h < 0.68) {
                r = g = b = 0.45 + (h - 0.5);
                r += 0.05;
            } else {
                r = g = b = 0.95;
            }
            uint8_t* p = image.at(x, y);
            p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
        }
    image.write(path);
}

// A flag of one's own: three bands and a star in a disc, its left edge the
// hoist (u = 0).
void flag(const std::string& path) {
    Image image(256, 160);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int band = y * 3 / image.height;
            double r = band == 1 ? 0.95 : 0.1, g = band == 1 ? 0.92 : 0.35, b = band == 1 ? 0.85 : 0.55;
            const double dx = x - 80.0, dy = y - 80.0, d = std::sqrt(dx * dx + dy * dy);
            if (d < 44.0) r = 0.85, g = 0.15, b = 0.15;
            const double angle = std::atan2(dy, dx), star = 14.0 + 16.0 * std::pow(std::fabs(std::cos(angle * 2.5)), 6);
            if (d < star) r = 1.0, g = 0.85, b = 0.2;
            uint8_t* p = image.at(x, y);
            p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
        }
    image.write(path);
}

// A sky for backgrounds: deep blue at the top to a pale haze at the horizon,
// with a few soft clouds.
void sky(const std::string& path) {
    Image image(320, 180);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;  // v down
            double r = 0.2 + 0.6 * v, g = 0.4 + 0.45 * v, b = 0.75 + 0.2 * v;
            const double cloud = std::fmax(0.0, std::sin(u * 9.0 + std::sin(v * 7.0)) * std::sin(v * 11.0) - 0.55);
            r += cloud * 1.5, g += cloud * 1.5, b += cloud * 1.2;
            uint8_t* p = image.at(x, y);
            p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
        }
    image.write(path);
}

// A height map that is also the terrain's colour: a lake, green lowlands,
// olive slopes, grey rock and snow, each brighter than the one below, so that
// the luminance a displacement reads rises with the height the colour shows.
void terrain(const std::string& path) {
    struct Stop {
        double height, r, g, b;
    };
    const Stop stops[] = {{0.22, 0.16, 0.36, 0.17},
                          {0.45, 0.36, 0.55, 0.22},
                          {0.65, 0.58, 0.54, 0.36},
                          {0.82, 0.66, 0.64, 0.6},
                          {0.92, 0.96, 0.96, 0.98}};
    auto hill = [](double u, double v, double cu, double cv, double r, double h) {
        return h * std::exp(-((u - cu) * (u - cu) + (v - cv) * (v - cv)) / (r * r));
    };
    Image image(256, 256);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;
            double h = 0.2 + hill(u, v, 0.3, 0.35, 0.22, 0.75) + hill(u, v, 0.72, 0.3, 0.16, 0.45) +
                       hill(u, v, 0.62, 0.72, 0.2, 0.55) + hill(u, v, 0.15, 0.85, 0.12, -0.2) +
                       0.04 * std::sin(u * 19.0 + v * 7.0) * std::sin(v * 17.0 - u * 5.0);
            h = std::fmin(1.0, std::fmax(0.0, h));
            uint8_t* p = image.at(x, y);
            double r = 0.12, g = 0.24, b = 0.42;  // the lake: flat, below every land colour's luminance
            if (h >= stops[0].height) {
                size_t i = 0;
                while (i + 2 < std::size(stops) && h > stops[i + 1].height) ++i;
                const Stop& a = stops[i];
                const Stop& c = stops[i + 1];
                const double f = std::fmin(1.0, (h - a.height) / (c.height - a.height));
                r = a.r + (c.r - a.r) * f, g = a.g + (c.g - a.g) * f, b = a.b + (c.b - a.b) * f;
            }
            p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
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

// An open bowl: the lower half of a unit sphere with texture coordinates,
// counter-clockwise seen from outside, so that its inside shows only when the
// faces are drawn from both sides.
void bowl(const std::string& path, int rings, int segments) {
    FILE* f = create(path);
    std::fprintf(f, "# open bowl, %d rings x %d segments\n", rings, segments);
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const double polar = kPi / 2 * i / rings, azimuth = 2 * kPi * j / segments;
            std::fprintf(f, "v %.6f %.6f %.6f\nvt %.6f %.6f\n", std::sin(polar) * std::cos(azimuth), -std::cos(polar),
                         std::sin(polar) * std::sin(azimuth), 2.0 * j / segments, double(i) / rings);
        }
    auto v = [&](int i, int j) { return i * (segments + 1) + j + 1; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = v(i, j), b = v(i + 1, j), c = v(i + 1, j + 1), d = v(i, j + 1);
            // The first ring's corners all lie on the pole: one triangle each.
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, b, b, c, c);
            if (i > 0) std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, c, c, d, d);
        }
    std::fclose(f);
}

// A lumpy ellipsoid: latitude rings between two poles, counter-clockwise seen
// from outside.
struct Blob {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<uint32_t> faces;   // three per triangle
};

Blob blob(int rings, int segments, const double centre[3], const double radii[3]) {
    Blob b;
    auto vertex = [&](double polar, double azimuth) {
        const double lump = 1.0 + 0.06 * std::sin(3 * azimuth) * std::sin(2 * polar) + 0.04 * std::cos(5 * polar);
        const double dir[3] = {std::sin(polar) * std::cos(azimuth), std::cos(polar),
                               -std::sin(polar) * std::sin(azimuth)};
        for (int k = 0; k < 3; ++k) b.positions.push_back(float(centre[k] + radii[k] * lump * dir[k]));
    };
    vertex(0, 0);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) vertex(kPi * i / rings, 2 * kPi * j / segments);
    vertex(kPi, 0);
    const uint32_t south = uint32_t(1 + (rings - 1) * segments);
    auto ring = [&](int i, int j) { return uint32_t(1 + (i - 1) * segments + (j % segments)); };
    auto tri = [&](uint32_t a, uint32_t c, uint32_t d) { b.faces.insert(b.faces.end(), {a, c, d}); };
    for (int j = 0; j < segments; ++j) {
        tri(0, ring(1, j), ring(1, j + 1));
        for (int i = 1; i + 1 < rings; ++i) {
            tri(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            tri(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
        tri(ring(rings - 1, j), south, ring(rings - 1, j + 1));
    }
    return b;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = create(path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) throw fxhost::HostError(path + ": cannot write");
}

template <typename T>
void append(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // little-endian machines only, as the formats are
    bytes.append(raw, sizeof(T));
}

void objBlob(const std::string& path, const Blob& b) {
    FILE* f = create(path);
    std::fprintf(f, "# a scanned-looking blob: positions and faces only\n");
    for (size_t i = 0; i < b.positions.size(); i += 3)
        std::fprintf(f, "v %.4f %.4f %.4f\n", double(b.positions[i]), double(b.positions[i + 1]),
                     double(b.positions[i + 2]));
    for (size_t i = 0; i < b.faces.size(); i += 3)
        std::fprintf(f, "f %u %u %u\n", b.faces[i] + 1, b.faces[i + 1] + 1, b.faces[i + 2] + 1);
    std::fclose(f);
}

void plyBlob(const std::string& path, const Blob& b) {
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                        std::to_string(b.positions.size() / 3) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(b.faces.size() / 3) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (float v : b.positions) append(bytes, v);
    for (size_t i = 0; i < b.faces.size(); i += 3) {
        append(bytes, uint8_t(3));
        for (int k = 0; k < 3; ++k) append(bytes, int32_t(b.faces[i + size_t(k)]));
    }
    writeBytes(path, bytes);
}

void stlBlob(const std::string& path, const Blob& b) {
    std::string bytes = "binary STL of a blob, written by fxhost_make_assets";
    bytes.resize(80, ' ');
    append(bytes, uint32_t(b.faces.size() / 3));
    for (size_t i = 0; i < b.faces.size(); i += 3) {
        const float* p[3] = {&b.positions[b.faces[i] * 3], &b.positions[b.faces[i + 1] * 3],
                             &b.positions[b.faces[i + 2] * 3]};
        const float e[2][3] = {{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                               {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]}};
        float n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                      e[0][0] * e[1][1] - e[0][1] * e[1][0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) append(bytes, length > 0 ? c / length : 0.0f);
        for (const float* corner : p)
            for (int k = 0; k < 3; ++k) append(bytes, corner[k]);
        append(bytes, uint16_t(0));
    }
    writeBytes(path, bytes);
}

// glTF 2.0: one mesh of positions and 32-bit indices in one buffer, as a
// .gltf with its .bin beside it (binName set) or as one .glb.
std::string gltfJson(const Blob& b, const std::string& binName, size_t bufferBytes) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < b.positions.size(); ++i)
        lo[i % 3] = std::fmin(lo[i % 3], b.positions[i]), hi[i % 3] = std::fmax(hi[i % 3], b.positions[i]);
    const size_t vertexBytes = b.positions.size() * 4, indexBytes = b.faces.size() * 4;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "{\"asset\": {\"version\": \"2.0\", \"generator\": \"fxhost_make_assets\"}, \"scene\": 0,"
                  " \"scenes\": [{\"nodes\": [0]}], \"nodes\": [{\"mesh\": 0}],"
                  " \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"mode\": 4}]}],"
                  " \"buffers\": [{%s\"byteLength\": %zu}],"
                  " \"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": %zu, \"target\": 34962},"
                  " {\"buffer\": 0, \"byteOffset\": %zu, \"byteLength\": %zu, \"target\": 34963}],"
                  " \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": %zu, \"type\": \"VEC3\","
                  " \"min\": [%.6g, %.6g, %.6g], \"max\": [%.6g, %.6g, %.6g]},"
                  " {\"bufferView\": 1, \"componentType\": 5125, \"count\": %zu, \"type\": \"SCALAR\"}]}\n",
                  binName.empty() ? "" : ("\"uri\": \"" + binName + "\", ").c_str(), bufferBytes, vertexBytes,
                  vertexBytes, indexBytes, b.positions.size() / 3, double(lo[0]), double(lo[1]), double(lo[2]),
                  double(hi[0]), double(hi[1]), double(hi[2]), b.faces.size());
    return text;
}

void gltfBlob(const std::string& dir, const std::string& name, const Blob& b) {
    std::string buffer;
    for (float v : b.positions) append(buffer, v);
    for (uint32_t i : b.faces) append(buffer, i);
    writeBytes(dir + "/" + name + ".bin", buffer);
    writeBytes(dir + "/" + name + ".gltf", gltfJson(b, name + ".bin", buffer.size()));

    std::string json = gltfJson(b, "", buffer.size());
    json.resize((json.size() + 3) / 4 * 4, ' ');
    buffer.resize((buffer.size() + 3) / 4 * 4, '\0');
    std::string glb = "glTF";
    append(glb, uint32_t(2));
    append(glb, uint32_t(12 + 8 + json.size() + 8 + buffer.size()));
    append(glb, uint32_t(json.size()));
    append(glb, uint32_t(0x4E4F534A));  // JSON
    glb += json;
    append(glb, uint32_t(buffer.size()));
    append(glb, uint32_t(0x004E4942));  // BIN
    glb += buffer;
    writeBytes(dir + "/" + name + ".glb", glb);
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

// 8 s at 120 bpm: a kick on each beat (a sine falling from 150 to 45 Hz), a
// bass line in eighths (A, C, D, E an octave below the bass clef), and a
// hi-hat (differenced noise) on the off-beats, so that "bass", "treble",
// "beat" and "onset" all have something to follow.
void musicTrack(const std::string& path) {
    const int rate = 22050;
    const double seconds = 8.0, beat = 0.5;
    std::vector<float> samples(size_t(seconds * rate));
    const double notes[4] = {55.0, 65.41, 73.42, 82.41};
    uint32_t noise = 12345;
    float lastNoise = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        const double inBeat = std::fmod(t, beat), inEighth = std::fmod(t, beat / 2);
        // The kick's phase: the integral of its falling pitch.
        const double kickPhase = 2 * kPi * (45.0 * inBeat + 105.0 * 0.03 * (1.0 - std::exp(-inBeat / 0.03)));
        const double kick = std::sin(kickPhase) * std::exp(-inBeat / 0.12);
        const double note = notes[size_t(t / (2 * beat)) % 4];
        const double bass = 0.5 * (std::sin(2 * kPi * note * t) + 0.3 * std::sin(4 * kPi * note * t)) *
                            std::exp(-inEighth / 0.2) * std::fmin(1.0, inEighth / 0.005);
        noise = noise * 1664525u + 1013904223u;
        const float white = float(noise >> 8) / float(1u << 24) * 2.0f - 1.0f;
        const float hiss = white - lastNoise;
        lastNoise = white;
        const double offBeat = std::fmod(t + beat / 2, beat);
        const double hat = 0.15 * double(hiss) * std::exp(-offBeat / 0.03);
        samples[i] = float(0.55 * kick + 0.3 * bass + hat);
    }
    fxhost::writeWav(path, samples, rate);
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
        envmapStudio(dir + "/envmap_studio.png");
        envmapSunset(dir + "/envmap_sunset.png");
        logo(dir + "/logo.png");
        brushPencil(dir + "/brush_pencil.png");
        brushInk(dir + "/brush_ink.png");
        heights(dir + "/heights.png");
        terrainColours(dir + "/terrain_colours.png");
        flag(dir + "/flag.png");
        sky(dir + "/sky.png");
        terrain(dir + "/terrain.png");
        torus(dir + "/torus.obj", 32, 16, 1.0, 0.4);
        bowl(dir + "/bowl.obj", 12, 32);
        const double scanCentre[3] = {37, -12, 5}, scanRadii[3] = {10, 9, 8};
        objBlob(dir + "/scan.obj", blob(20, 40, scanCentre, scanRadii));
        const double smallCentre[3] = {0, 0, 0}, smallRadii[3] = {1, 0.8, 0.7};
        const Blob small = blob(8, 12, smallCentre, smallRadii);
        plyBlob(dir + "/blob.ply", small);
        stlBlob(dir + "/blob.stl", small);
        gltfBlob(dir, "blob", small);
        splines(dir + "/helix.json", dir + "/star.json");
        trefoil(dir + "/trefoil.json");
        musicTrack(dir + "/beat.wav");
    } catch (const fxhost::HostError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
