// The surface renderers drawing a 100k-triangle grid through the module, each
// beside glDrawElements of the same triangles from the same client arrays in
// the same run. Every iteration ends with glFinish, so the figures include
// llvmpipe's rasterisation of the 256 x 256 view.
#include <GL/gl.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "bench/bench_support.h"
#include "gl/draw.h"

namespace {

constexpr unsigned kTriangles = 100000;

using fxbench::setCounters;

// A 256 x 256 RGBA image the renderers upload on first use.
std::unique_ptr<Texture> makeImage() {
    auto image = std::make_unique<Texture>();
    testbed::setImage(*image, 256, 256, [](unsigned x, unsigned y) {
        const uint32_t i = y * 256 + x;
        return 0xFF000000u | (i * 2654435761u >> 8);
    });
    return image;
}

// The baseline: vertex and normal arrays from the mesh's own memory, one
// glDrawElements, the same triangles in the same order.
void BM_DrawElementsBaseline(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(kTriangles);
    for (auto _ : state) {
        {
            const fx::ClientArrays arrays(fx::meshArrays(*mesh));
            glDrawElements(GL_TRIANGLES, GLsizei(mesh->faces->size()), GL_UNSIGNED_INT, mesh->faces->data());
        }
        glFinish();
    }
    setCounters(state, *mesh);
}

struct Case {
    const char* className;
    const char* label;
    float blendingMode;
    float flat;
    bool displayList;
    bool lit;
};

// range(0) indexes kCases.
constexpr Case kCases[] = {
    {"MeshColor", "color, display list", 0, 0, true, false},
    {"MeshColor", "color, lit, display list", 0, 0, true, true},
    {"MeshColor", "color, no list", 0, 0, false, false},
    {"MeshColor", "color, flat", 0, 1, true, false},
    {"MeshColor", "color, mode 2 sorted", 2.0f / 64, 0, true, false},
    {"MeshTexture", "texture, display list", 0, 0, true, false},
    {"MeshTexture", "texture, no list", 0, 0, false, false},
    {"MeshTexture", "texture, flat", 0, 1, true, false},
    {"MeshEnvmap", "envmap (additive)", 1.0f / 64, 0, true, false},
    {"MeshEnvmap", "envmap, lit", 1.0f / 64, 0, true, true},
};

void BM_Renderer(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(kTriangles);
    if (c.displayList) fx::buildDisplayList(*mesh, false);
    auto image = makeImage();
    fxhost::HostContext context;
    context.mesh = mesh.get();
    context.texture = image.get();
    context.lighting = c.lit;
    const float light[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHT0);

    fxhost::EffectInstance effect(fxbench::module(), fxbench::module().indexOf(c.className));
    effect.set("blending mode", c.blendingMode);
    effect.set("flat [b]", c.flat);
    effect.set("culling", 0.0f);  // every triangle rasterised
    effect->prepare(0);
    effect->process(&context);  // uploads the image, lets llvmpipe compile its shaders
    glFinish();
    for (auto _ : state) {
        effect->process(&context);
        glFinish();
    }
    glDisable(GL_LIGHT0);
    setCounters(state, *mesh);
    state.SetLabel(c.label);
}

BENCHMARK(BM_DrawElementsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Renderer)->DenseRange(0, int(std::size(kCases)) - 1)->ArgName("case")->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
