#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

using fxtest::GlTest;
using fxtest::LineSegment;

class MeshContourTest : public GlTest {};

using Edge = std::pair<int, int>;  // vertex indices, smaller first

// Cube of side 2 around the origin; vertex i has x, y, z = ±1 from bits 0, 1,
// 2 of i. Two triangles per face, wound counter-clockwise seen from outside.
std::shared_ptr<Mesh> cube() {
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    auto mesh = fxtest::makeMesh({}, {});
    mesh->resize(8, 12, 0);
    std::copy(corners.begin(), corners.end(), mesh->positions->begin());
    // Each face as a counter-clockwise quad a, b, c, d -> (a, b, c), (a, c, d).
    const int quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    int32_t* f = mesh->faces->data();
    for (const auto& q : quads)
        for (int k : {0, 1, 2, 0, 2, 3}) *f++ = q[k];
    return mesh;
}

// A tetrahedron whose top face (0, 1, 2) looks along +z and whose other three
// faces look down, each face listed three times: twelve triangles on four
// vertices, every edge shared by six of them.
std::shared_ptr<Mesh> tripledTetrahedron() {
    auto mesh = fxtest::makeMesh({}, {});
    mesh->resize(4, 12, 0);
    *mesh->positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.2f, -0.2f, -1}};
    const int32_t faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    int32_t* f = mesh->faces->data();
    for (int copy = 0; copy < 3; ++copy)
        for (const auto& t : faces) f = std::copy(t, t + 3, f);
    return mesh;
}

// The lines GL receives for the given edges of the mesh, in the given order.
std::vector<LineSegment> linesOf(const Mesh& mesh, const std::vector<Edge>& edges) {
    return fxtest::captureLines([&] {
        glBegin(GL_LINES);
        for (const auto& [a, b] : edges) {
            glVertex3fv(&(*mesh.positions)[size_t(a)].x);
            glVertex3fv(&(*mesh.positions)[size_t(b)].x);
        }
        glEnd();
    });
}

struct View {
    bool parallel;
    void apply() const {
        fxtest::resetGl();
        if (parallel) {
            glMatrixMode(GL_PROJECTION);
            glOrtho(-3, 3, -3, 3, -10, 10);
            glMatrixMode(GL_MODELVIEW);
        } else {
            glMatrixMode(GL_PROJECTION);
            glFrustum(-1, 1, -1, 1, 1, 20);
            glMatrixMode(GL_MODELVIEW);
            glTranslatef(0, 0, -8);
        }
    }
};

class ContourRun {
public:
    ContourRun() : contour_(fxtest::createEffect("MeshContour")) {}
    std::vector<LineSegment> draw(Mesh& mesh, bool parallel) {
        if (!contour_) {
            ADD_FAILURE() << "no MeshContour in the module";
            return {};
        }
        fxhost::HostContext context;
        context.mesh = &mesh;
        context.setParallelView(parallel);
        bool drawn = false;
        auto lines = fxtest::captureLines([&] { drawn = (*contour_)->process(&context); });
        EXPECT_TRUE(drawn);
        return lines;
    }

private:
    std::unique_ptr<fxhost::EffectInstance> contour_;
};

// Seen from the (+x, +y, +z) side the faces x = 1, y = 1, z = 1 show; the
// silhouette is the hexagon of the six cube edges between a shown and a
// hidden face, in key order. The face diagonals and the three edges meeting
// at vertex 7 are not drawn.
TEST_F(MeshContourTest, CubeAtAnAngleDrawsExactlyItsSilhouette) {
    const std::vector<Edge> hexagon = {{1, 3}, {1, 5}, {2, 3}, {2, 6}, {4, 5}, {4, 6}};
    auto mesh = cube();
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "parallel" : "perspective");
        View{parallel}.apply();
        glRotatef(35.26f, 1, 0, 0);
        glRotatef(-45, 0, 1, 0);
        ContourRun run;
        EXPECT_EQ(run.draw(*mesh, parallel), linesOf(*mesh, hexagon));
    }
}

// The contour follows the camera without a new adjacency.
TEST_F(MeshContourTest, ContourFollowsTheView) {
    auto mesh = cube();
    ContourRun run;
    View{true}.apply();
    glRotatef(35.26f, 1, 0, 0);
    glRotatef(-45, 0, 1, 0);
    EXPECT_EQ(run.draw(*mesh, true).size(), 6u);
    // Face on, the side faces are edge-on and count as not facing: the
    // square around the face z = 1.
    View{true}.apply();
    EXPECT_EQ(run.draw(*mesh, true), linesOf(*mesh, {{4, 5}, {4, 6}, {5, 7}, {6, 7}}));
}

TEST_F(MeshContourTest, OpenSurfacesFacingOneWayDrawNothing) {
    auto triangle = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    auto sheet = fxtest::makeGrid(4);
    auto noTriangles = fxtest::makeMesh({{0, 0, 0}}, {});
    for (bool parallel : {true, false}) {
        View{parallel}.apply();
        glRotatef(20, 1, 0, 0);
        ContourRun run;
        for (Mesh* mesh : {triangle.get(), sheet.get(), noTriangles.get(), noTriangles.get()})
            EXPECT_TRUE(run.draw(*mesh, parallel).empty());
    }
}

// Triangle 0 faces the viewer (normal +z); triangle 1 shares its edge 0-1
// and is edge-on (normal exactly along +y), so with the parallel flag it
// counts as not facing and the shared edge is a contour edge. Tilted a
// little towards the viewer it faces too.
TEST_F(MeshContourTest, EdgeOnTriangleDoesNotFaceInParallelView) {
    for (float lean : {0.0f, -0.25f}) {
        SCOPED_TRACE(lean);
        auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, lean, 1}}, {0, 1, 2, 1, 0, 3});
        View{true}.apply();
        ContourRun run;
        const auto lines = run.draw(*mesh, true);
        if (lean == 0.0f)
            EXPECT_EQ(lines, linesOf(*mesh, {{0, 1}}));
        else
            EXPECT_TRUE(lines.empty());
    }
}

// Three triangles on the edge 0-1 (a fin): the edge is drawn when any of
// them disagrees with the first (smallest) one.
TEST_F(MeshContourTest, EdgeOfManyTrianglesIsDrawnWhenAnyDisagreesWithTheFirst) {
    const Vec3 up{0.5f, 1, 0}, down{0.5f, -1, 0};  // facing fan corners
    const Vec3 flipUp{0.5f, 1, 0.5f}, flipDown{0.5f, -1, 0.5f};
    const struct {
        Vec3 third[3];  // third corner of triangles (0, 1, x), (1, 0, x), (0, 1, x)
        bool drawn;
    } cases[] = {
        {{up, down, flipUp}, false},       // all facing
        {{up, down, flipDown}, true},      // the last one turns away
        {{flipDown, down, flipUp}, true},  // the first one turns away
    };
    for (const auto& c : cases) {
        auto mesh =
            fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, c.third[0], c.third[1], c.third[2]}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
        View{true}.apply();
        ContourRun run;
        const auto lines = run.draw(*mesh, true);
        EXPECT_EQ(lines, c.drawn ? linesOf(*mesh, {{0, 1}}) : std::vector<LineSegment>{});
    }
}

// Equal triangle counts, different faces: each mesh gets its own adjacency
// (the second has only four vertices, so the cube's edges would read past
// its positions).
TEST_F(MeshContourTest, MeshesOfEqualTriangleCountEachGetTheirOwnContour) {
    auto box = cube();
    auto tetrahedron = tripledTetrahedron();
    ASSERT_EQ(box->faceCount(), tetrahedron->faceCount());
    const std::vector<Edge> hexagon = {{1, 3}, {1, 5}, {2, 3}, {2, 6}, {4, 5}, {4, 6}};
    const std::vector<Edge> topFace = {{0, 1}, {0, 2}, {1, 2}};
    ContourRun run;
    for (int round = 0; round < 2; ++round) {
        View{true}.apply();
        glRotatef(35.26f, 1, 0, 0);
        glRotatef(-45, 0, 1, 0);
        EXPECT_EQ(run.draw(*box, true), linesOf(*box, hexagon));
        View{true}.apply();
        EXPECT_EQ(run.draw(*tetrahedron, true), linesOf(*tetrahedron, topFace));
    }
    // The same mesh rewired in place (same count, same vertices).
    std::swap((*tetrahedron->faces)[0], (*tetrahedron->faces)[1]);
    std::swap((*tetrahedron->faces)[12 - 3], (*tetrahedron->faces)[12 - 2]);
    // Triangle 0 now looks down and triangle 3 up.
    View{true}.apply();
    EXPECT_EQ(run.draw(*tetrahedron, true), linesOf(*tetrahedron, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));
}

// A deforming mesh keeps its faces: the contour follows its positions.
TEST_F(MeshContourTest, ContourFollowsMovingPositions) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, -1, 0}}, {0, 1, 2, 1, 0, 3});
    View{true}.apply();
    ContourRun run;
    EXPECT_TRUE(run.draw(*mesh, true).empty());
    (*mesh->positions)[3].z = 1;  // triangle 1 folds over and turns away
    (*mesh->positions)[3].y = 0.5f;
    EXPECT_EQ(run.draw(*mesh, true), linesOf(*mesh, {{0, 1}}));
}

// Triangles naming a vertex beyond the positions (or a negative index) are
// left out; the others keep their contour.
TEST_F(MeshContourTest, TrianglesWithIndicesOutsideThePositionsAreLeftOut) {
    auto mesh =
        fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 99, 1, 0, -7});
    View{true}.apply();
    ContourRun run;
    EXPECT_EQ(run.draw(*mesh, true), linesOf(*mesh, {{0, 1}}));
}

// The view-settings record is read while the line state is set, so it
// can look at that state.
struct ProbeContext : fxhost::HostContext {
    float lineWidth = 0;
    GLboolean depthWrites = GL_TRUE, blend = GL_FALSE, smooth = GL_FALSE, lit = GL_FALSE;
    const uint8_t* getViewSettings() override {
        glGetFloatv(GL_LINE_WIDTH, &lineWidth);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        blend = glIsEnabled(GL_BLEND);
        smooth = glIsEnabled(GL_LINE_SMOOTH);
        lit = glIsEnabled(GL_LIGHTING);
        return HostContext::getViewSettings();
    }
};

TEST_F(MeshContourTest, LineStateIsSetAroundTheLines) {
    const struct {
        int mode;
        float width, antiAliasing;
        bool sceneLit;
        float glWidth;
        bool depthWrites, blend;
    } cases[] = {
        {0, 0.0f, 1, false, 0.001f, true, false},   {2, 0.1f, 0, true, 1.0009f, true, true},
        {1, 1.0f, 1, true, 10.0f, false, true},     {3, 0.5f, 0, false, 5.0005f, false, true},
        {9, 0.1f, 1, false, 1.0009f, false, false},
    };
    auto mesh = cube();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto contour = fxtest::createEffect("MeshContour");
        contour->set("blending mode", float(c.mode) / 64.0f);
        contour->set("line width", c.width);
        contour->set("anti aliasing [b]", c.antiAliasing);
        (*contour)->prepare(0.0f);
        ProbeContext context;
        context.mesh = mesh.get();
        context.lighting = c.sceneLit;
        EXPECT_TRUE((*contour)->process(&context));
        EXPECT_FLOAT_EQ(context.lineWidth, c.glWidth);
        EXPECT_EQ(context.depthWrites == GL_TRUE, c.depthWrites);
        EXPECT_EQ(context.blend == GL_TRUE, c.blend);
        EXPECT_EQ(context.smooth == GL_TRUE, c.antiAliasing != 0);
        EXPECT_EQ(context.lit == GL_TRUE, c.sceneLit);
    }
}

TEST_F(MeshContourTest, WithoutADrawableMeshNothingIsTouched) {
    Mesh positionsOnly;
    positionsOnly.positions = new std::vector<Vec3>(3);
    auto contour = fxtest::createEffect("MeshContour");
    for (Mesh* current : {static_cast<Mesh*>(nullptr), &positionsOnly}) {
        ProbeContext context;
        context.mesh = current;
        glLineWidth(5.0f);
        EXPECT_FALSE((*contour)->process(&context));
        EXPECT_EQ(context.lineWidth, 0.0f);  // never asked for the view settings
        float width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 5.0f);
    }
    glLineWidth(1.0f);
}

}  // namespace
