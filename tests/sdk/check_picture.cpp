// Checks the minimal host's picture: the mesh covers a fair part of the frame
// on a plain background, and its silhouette is outlined darker than its fill.
//
//   sdk_check_picture IMAGE.png WIDTH HEIGHT
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    const unsigned char* rgba = nullptr;
    const unsigned char* at(int x, int y) const { return rgba + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    int luma(int x, int y) const {
        const unsigned char* p = at(x, y);
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    }
};

int fail(const char* what) {
    std::fprintf(stderr, "sdk_check_picture: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: sdk_check_picture IMAGE.png WIDTH HEIGHT");
    Image image;
    int channels = 0;
    unsigned char* data = stbi_load(argv[1], &image.width, &image.height, &channels, 4);
    if (!data) return fail("cannot read the image");
    image.rgba = data;
    if (image.width != std::atoi(argv[2]) || image.height != std::atoi(argv[3])) return fail("wrong image size");

    // Background: the corner pixel; mesh: every pixel clearly different from it.
    const unsigned char* background = image.at(0, 0);
    auto isMesh = [&](int x, int y) {
        const unsigned char* p = image.at(x, y);
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 24;
    };

    // Per row: the mesh's run from its first to its last pixel; the darkest
    // pixel within 4 pixels of either end is the outline, the pixels 8 or more
    // inside the run are the fill.
    long meshPixels = 0, outlineSum = 0, outlineRows = 0;
    std::vector<int> fill;
    for (int y = 0; y < image.height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x)
            if (isMesh(x, y)) {
                ++meshPixels;
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0 || last - first < 24) continue;
        int left = 255, right = 255;
        for (int k = 0; k <= 4; ++k) {
            left = std::min(left, image.luma(first + k, y));
            right = std::min(right, image.luma(last - k, y));
        }
        outlineSum += left + right;
        outlineRows += 2;
        for (int x = first + 8; x <= last - 8; ++x) fill.push_back(image.luma(x, y));
    }
    stbi_image_free(data);

    const long total = long(image.width) * image.height;
    std::printf("sdk_check_picture: %ld of %ld pixels are mesh\n", meshPixels, total);
    if (meshPixels * 20 < total) return fail("less than 5% of the picture is mesh");
    if (meshPixels * 10 > total * 9) return fail("the mesh covers the whole picture: no background");
    if (fill.empty() || outlineRows < 20) return fail("the mesh is too small to tell outline from fill");
    std::nth_element(fill.begin(), fill.begin() + long(fill.size() / 2), fill.end());
    const int fillLuma = fill[fill.size() / 2];
    const long outlineLuma = outlineSum / outlineRows;
    std::printf("sdk_check_picture: outline luma %ld, fill luma %d\n", outlineLuma, fillLuma);
    if (outlineLuma * 10 > fillLuma * 6) return fail("the outline is not clearly darker than the fill");
    return 0;
}
