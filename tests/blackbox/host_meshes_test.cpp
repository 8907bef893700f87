// Every effect of the module given every mesh a host may hand over: the
// host guide reads a null array as empty, so a host may leave out the
// normals, the texture coordinates (or one of their two arrays) or the edge
// flags (every edge visible then), or hand over an empty record. Each mesh
// arrives as the current mesh of the channel and as MeshLoader's input,
// written into the effect's record array by array as a host that fills it
// itself writes it. No frame may crash; each returns a plain boolean,
// leaves no GL error and publishes only finite, valid meshes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <meshfx/catalogue.h>

#include "mesh/texture.h"
#include "tests/support.h"

namespace {

// A host mesh with some of its arrays left out.
struct HostMesh {
    const char* name;
    bool normals, uvs, uvFaces, edgeFlags;
    bool empty;  // no vertices, no faces
};

constexpr HostMesh kHostMeshes[] = {
    {"whole", true, true, true, true, false},
    {"no normals", false, true, true, true, false},
    {"no uvs", true, false, false, true, false},
    {"no uv array", true, false, true, true, false},
    {"no uv faces", true, true, false, true, false},
    {"no edge flags", true, true, true, false, false},
    {"positions and faces alone", false, false, false, false, false},
    {"empty record", false, false, false, false, true},
};

template <class T>
std::vector<T>* copyOf(const std::vector<T>* v) {
    return v ? new std::vector<T>(*v) : nullptr;
}

// The relief grid with the arrays the case keeps, each copied on its own.
void fill(Mesh& target, const HostMesh& kind, const Mesh& source) {
    target.freeArrays();
    if (kind.empty) return;
    target.positions = copyOf(source.positions);
    target.faces = copyOf(source.faces);
    if (kind.normals) target.normals = copyOf(source.normals);
    if (kind.uvs) target.uvs = copyOf(source.uvs);
    if (kind.uvFaces) target.uvFaces = copyOf(source.uvFaces);
    if (kind.edgeFlags) {
        const unsigned words = Mesh::edgeWordCount(source.faceCount());
        target.edgeFlags = new uint32_t[words];
        std::memcpy(target.edgeFlags, source.edgeFlags, words * sizeof(uint32_t));
    }
}

std::shared_ptr<Mesh> reliefGrid() {
    auto mesh = testbed::makeGrid(6, 0.4f);
    mesh->computeNormals();
    return mesh;
}

// A host that writes the mesh file's arrays into MeshLoader's record itself.
class FillingReader final : public InputReader {
public:
    FillingReader(const HostMesh& kind, const Mesh& source) : kind_(kind), source_(source) {}
    bool read(int, void* destination) override {
        fill(*static_cast<Mesh*>(destination), kind_, source_);
        return true;
    }

private:
    const HostMesh& kind_;
    const Mesh& source_;
};

void setView() {
    fxtest::resetGl();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.7f, 0.7f, 0.7f);
    glRotatef(35.0f, 1, 0, 0);
    glRotatef(20.0f, 0, 1, 0);
    glEnable(GL_LIGHT0);
    static constexpr float kLight[4] = {-0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, kLight);
}

// An effect's class name and the index of its host mesh in kHostMeshes.
using Case = std::tuple<std::string, int>;

class HostMeshes : public fxtest::GlTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        glDisable(GL_LIGHT0);
        GlTest::TearDown();
    }
};

TEST_P(HostMeshes, TakenAsTheGuideAllows) {
    const std::string name = std::get<0>(GetParam());
    const HostMesh& kind = kHostMeshes[std::get<1>(GetParam())];
    const auto source = reliefGrid();
    Texture texture;
    testbed::setImage(texture, 32, 32,
                      [](unsigned x, unsigned y) { return ((x / 4 + y / 4) % 2) ? 0xFFF0E0D0u : 0xFF402010u; });
    std::vector<SplineCurve> pathCurves(1);
    pathCurves[0].tag = 2.0f;
    pathCurves[0].points = {{0, 0, -1}, {0, 0.2f, 0}, {0.3f, 0, 1}};
    Spline path{&pathCurves};
    fxtest::ShapeChild shape;
    fxhost::HostEffectList children;
    children.effects.push_back(&shape);

    {
        auto effect = fxtest::createEffect(name.c_str());
        ASSERT_TRUE(effect);
        fxtest::showEffect(*effect, name);

        // Its inputs: the mesh file as the host writes it, the others as usual.
        fxhost::HostInputReader reader;
        fxtest::offerInputs(reader, *effect, source, &children);
        FillingReader filling(kind, *source);
        const auto& inputs = effect->registry().inputs();
        for (size_t i = 0; i < inputs.size(); ++i)
            (*effect)->setInput(int(i), inputs[i].type == kInputMeshFile ? static_cast<InputReader*>(&filling)
                                                                         : static_cast<InputReader*>(&reader));

        Mesh input;
        fill(input, kind, *source);
        fxhost::HostContext context;
        context.texture = &texture;
        context.spline = &path;
        context.lighting = true;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            setView();
            context.mesh = &input;
            (*effect)->prepare(0.04f * float(frame));
            const bool result = (*effect)->process(&context);
            unsigned char byte = 0;
            std::memcpy(&byte, &result, 1);
            EXPECT_LE(byte, 1u) << "not a boolean";
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY) || glIsEnabled(GL_NORMAL_ARRAY) || glIsEnabled(GL_COLOR_ARRAY));
            const Mesh* published = context.mesh != &input ? context.mesh : nullptr;
            if (!published) continue;
            EXPECT_TRUE(fxtest::allFinite(published->positions)) << "positions";
            EXPECT_TRUE(fxtest::allFinite(published->normals)) << "normals";
            EXPECT_TRUE(fxtest::allFinite(published->uvs)) << "uvs";
            EXPECT_TRUE(published->validate()) << "a published mesh breaks the index invariants";
        }
        glDisable(GL_LIGHTING);
    }
}

std::vector<std::string> everyEffect() {
    std::vector<std::string> names;
    for (const meshfx::EffectClassInfo& info : meshfx::kEffectClasses) names.push_back(info.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, HostMeshes,
                         ::testing::Combine(::testing::ValuesIn(everyEffect()),
                                            ::testing::Range(0, int(std::size(kHostMeshes)))),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name =
                                 std::get<0>(param.param) + "_" + kHostMeshes[std::get<1>(param.param)].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Without edge flags every edge is visible: the wireframe draws the picture of
// the same mesh with every flag set, not that of one with hidden diagonals.
class HostMeshWireframe : public fxtest::GlTest {};

TEST_F(HostMeshWireframe, DrawsEveryEdgeOfAMeshWithoutEdgeFlags) {
    const auto source = reliefGrid();
    const HostMesh& noFlags = kHostMeshes[5];
    ASSERT_FALSE(noFlags.edgeFlags);
    auto picture = [&](bool withFlags, bool allVisible) {
        Mesh mesh;
        fill(mesh, withFlags ? kHostMeshes[0] : noFlags, *source);
        if (withFlags) {
            std::memset(mesh.edgeFlags, 0xFF, Mesh::edgeWordCount(mesh.faceCount()) * sizeof(uint32_t));
            // Hidden diagonals, as a generator's grid has them.
            if (!allVisible)
                for (unsigned f = 0; f < mesh.faceCount(); f += 2) mesh.setEdgeVisible(f, 1, false);
        }
        auto wireframe = fxtest::createEffect("MeshWireframe");
        EXPECT_TRUE(wireframe->set("anti aliasing [b]", 0.0f));
        setView();
        fxhost::HostContext context;
        context.mesh = &mesh;
        (*wireframe)->prepare(0.0f);
        EXPECT_TRUE((*wireframe)->process(&context));
        std::vector<uint8_t> pixels(size_t(fxtest::kViewSize) * fxtest::kViewSize * 4);
        glReadPixels(0, 0, fxtest::kViewSize, fxtest::kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDisable(GL_LIGHT0);
        return pixels;
    };
    const auto everyEdge = picture(true, true);
    const auto flagged = picture(true, false);
    EXPECT_FALSE(everyEdge == flagged) << "hidden diagonals change nothing: the comparison shows nothing";
    EXPECT_TRUE(picture(false, false) == everyEdge) << "a mesh without edge flags does not show every edge";
}

}  // namespace
