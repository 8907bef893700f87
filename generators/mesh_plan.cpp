/*
 * Builds a flat grid mesh in the x-z plane of the generator frame and publishes it every frame,
 * rebuilding it only when something changed. prepare() runs the base frame update, couples the two
 * precision sliders, then either writes the size sliders back from changed axes or moves the
 * handles to moved sliders, and sets the rebuild flag that process() acts on. reset() arms the
 * state so the first prepare sees a new frame and moved precisions. writeGrid() fills the arrays
 * through the frame matrix, and buildGrid() adds normals and the display list after it.
 */
#include "generators/mesh_plan.h"

#include <cassert>
#include <cstring>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"
#include "gl/draw.h"
#include "gl/unwind.h"

namespace {

const fx::ExpCurve& precisionCurve() {
    // Built once on first use; vertex counts are 2 at slider 0, 30 at 0.5 and 200 at 1.
    static const fx::ExpCurve curve(2, 30, 200);
    return curve;
}

// Bytewise comparison: any change of bits, 0.0 against -0.0 included, counts as a new frame.
bool sameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

}  // namespace

// The constructor goes through the same reset as a rerun, so a new object and a reset one start
// from one state.
MeshPlan::MeshPlan() { MeshPlan::reset(0); }

bool MeshPlan::reset(int) {
    GeneratorEffect::reset(0);
    // -1 lies outside the sliders' 0..1 range, so the first prepare sees both precisions as moved.
    lastWidthPrecision = lastLengthPrecision = -1.0f;
    // A zero matrix, so a frame with any non-zero entry counts as changed at the first prepare:
    // the sliders follow the axes and the grid is rebuilt.
    storedFrame = Matrix4{};
    // Unlike the base toggles, this one is not re-armed: the first frame copies length precision
    // onto width precision instead of averaging them.
    lastUniformPrecision = uniformPrecision;
    rebuild = true;
    return true;
}

void MeshPlan::declareParameters(ParameterList* list) {
    fx::declarePlain(list, "width precision", &widthPrecision, 0.2f);
    fx::declarePlain(list, "length precision", &lengthPrecision, 0.2f);
    fx::declareToggle(list, "uniform precision", &uniformPrecision, true);
    fx::declarePlain(list, "width", &width, 0.5f);
    fx::declarePlain(list, "length", &length, 0.5f);
    GeneratorEffect::declareParameters(list);
}

void MeshPlan::prepare(float) {
    // Runs first so the handles are consistent before frameMatrix() reads them below.
    updateFrame();

    const bool widthPrecisionMoved = widthPrecision != lastWidthPrecision;
    const bool lengthPrecisionMoved = lengthPrecision != lastLengthPrecision;
    if (fx::isOn(uniformPrecision)) {
        // When both moved, as in the first frame after reset, length precision wins.
        if (lengthPrecisionMoved)
            widthPrecision = lengthPrecision;
        else if (widthPrecisionMoved)
            lengthPrecision = widthPrecision;
        // lastUniformPrecision below 0.5 means the toggle was off last frame, so this is the
        // switch-on: with neither slider moved, 0.2 and 0.6 both become 0.4.
        if (lastUniformPrecision < 0.5f) widthPrecision = lengthPrecision = (widthPrecision + lengthPrecision) * 0.5f;
    }

    const Matrix4 frame = frameMatrix();
    // The frame changed through the axes, the centre or the base toggles, so the sliders follow
    // the axes rather than the other way round.
    if (!sameMatrix(frame, storedFrame)) {
        followAxis(width, lastWidth, axisX);
        followAxis(length, lastLength, axisZ);
        rebuild = true;
    } else {
        // A handle moved here changes the frame: the next prepare rebuilds.
        applySlider(width, lastWidth, axisX);
        applySlider(length, lastLength, axisZ);
        // Compared as floats, so any precision move rebuilds even when the vertex count stays the
        // same.
        rebuild = widthPrecision != lastWidthPrecision || lengthPrecision != lastLengthPrecision;
    }

    lastWidthPrecision = widthPrecision;
    lastLengthPrecision = lengthPrecision;
    // This is the frame from before any applySlider move, so a handle moved in this frame shows as
    // a change at the next prepare.
    storedFrame = frame;
    lastUniformPrecision = uniformPrecision;
}

bool MeshPlan::process(Context* context) {
    if (rebuild) {
        // Memory running out half way: the grid is built again next frame.
        const fx::OnUnwind cutShort([this] { fx::dropDisplayList(mesh); });
        buildGrid(mesh, frameMatrix(), vertexCount(widthPrecision), vertexCount(lengthPrecision));
        // Cleared only after buildGrid returns; when it unwinds, the flag stays set.
        rebuild = false;
    }
    context->setMesh(&mesh);
    return false;
}

unsigned MeshPlan::vertexCount(float precision) {
    // At least 2 (no division by zero), at most the count of precision 1.
    return unsigned(precisionCurve().clamped(precision));
}

// Grid of nW x nL vertices, row i along z, column j along x; vertex and
// texture coordinate i * nW + j. Each cell is split along its b-c diagonal,
// which is hidden in the edge flags:
//
//   i+1  b ------ d       face 2c:     (a, b, c), edge 1 (b-c) hidden
//        | \      |       face 2c + 1: (c, b, d), edge 0 (c-b) hidden
//        |   \    |
//   i    a ------ c       local (2j/(nW-1) - 1, 0, 2i/(nL-1) - 1)
//        j       j+1      uv    (1 - j/(nW-1), i/(nL-1))
void MeshPlan::writeGrid(Mesh& target, const Matrix4& frame, unsigned nW, unsigned nL) {
    assert(nW >= 2 && nL >= 2);
    // For example 7 x 7 vertices give 36 cells and 72 faces.
    const unsigned cells = (nL - 1) * (nW - 1);
    // Texture coordinates share the vertex indexing, so their count equals the vertex count and
    // the uv faces end up a copy of the faces.
    target.resize(nL * nW, 2 * cells, nL * nW);
    // resize keeps the flags of an equal face count; start from all visible.
    std::memset(target.edgeFlags, 0xFF, Mesh::edgeWordCount(2 * cells) * sizeof(uint32_t));

    // Raw pointers are taken after resize, which may replace the arrays.
    Vec3* positions = target.positions->data();
    Vec2* uvs = target.uvs->data();
    int32_t* faces = target.faces->data();
    const float lastColumn = float(nW - 1), lastRow = float(nL - 1);
    unsigned f = 0;
    for (unsigned i = 0; i < nL; ++i) {
        const float z = 2.0f * float(i) / lastRow - 1.0f;
        const float v = float(i) / lastRow;
        for (unsigned j = 0; j < nW; ++j) {
            const unsigned index = i * nW + j;
            positions[index] = frame.transformPoint({2.0f * float(j) / lastColumn - 1.0f, 0.0f, z});
            // u runs from 1 at column 0 down to 0 at the last column.
            uvs[index] = {1.0f - float(j) / lastColumn, v};
            // Only a vertex with a row above and a column to its right starts a cell: (nL-1)(nW-1)
            // cells in all, matching cells.
            if (i + 1 < nL && j + 1 < nW) {
                const int32_t a = int32_t(index), b = int32_t(index + nW), c = a + 1, d = b + 1;
                int32_t* corners = faces + 3 * f;
                corners[0] = a;
                corners[1] = b;
                corners[2] = c;
                corners[3] = c;
                corners[4] = b;
                corners[5] = d;
                // Edge 1 of (a, b, c) is b-c and edge 0 of (c, b, d) is c-b, so both halves hide
                // the shared diagonal.
                target.setEdgeVisible(f, 1, false);
                target.setEdgeVisible(f + 1, 0, false);
                f += 2;
            }
        }
    }
    *target.uvFaces = *target.faces;
}

void MeshPlan::buildGrid(Mesh& target, const Matrix4& frame, unsigned nW, unsigned nL) {
    writeGrid(target, frame, nW, nL);
    // Normals need the finished positions and faces, and the display list then compiles them along
    // with the rest.
    target.computeNormals();
    fx::buildDisplayList(target, true);
}

fx::EffectMeaning MeshPlan::meaning() {
    // The rows follow the order in which the parameters are declared: this class's own first, then
    // the generator frame's.
    static constexpr fx::ParamMeaning kRows[] = {
        {"width precision",
         "How many vertices the grid has across its width (along axis x): 2 at 0, 7 at the default 0.2, 10 at "
         "0.25, 30 at 0.5, 79 at 0.75, 200 at 1. A finer grid lets waves and displacement show detail.",
         "follows \"length precision\" while \"uniform precision\" is on (the slider moved last wins, \"length "
         "precision\" when both moved, as in the first frame; switching it on sets both to their mean)"},
        {"length precision",
         "How many vertices the grid has along its length (along axis z), on the same scale as \"width "
         "precision\".",
         "follows \"width precision\" when only that one moved while \"uniform precision\" is on (switching it "
         "on sets both to their mean)"},
        {"uniform precision", "Keeps \"width precision\" and \"length precision\" equal."},
        fx::curved(
            {"width",
             "Half the plane's width along axis x, on a strongly non-linear scale: 0 is 0.00001 units, 0.25 is 0.31, "
             "0.45 is 5 (the default axes), 0.5 is 10, 0.75 is 316, 1 is 10000. Moving it moves the \"axis x\" handle.",
             "replaced by the length of \"axis x\" in every frame in which the axes changed, the first frame included: "
             "a value set before the first frame reads back as that axis's length (0.4499 for the default 5); set the "
             "axis instead, or change the slider later"},
            1, 0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0),
        fx::curved(
            {"length",
             "Half the plane's length along axis z, on the scale of \"width\". Moving it moves the \"axis z\" handle.",
             "replaced by the length of \"axis z\" in every frame in which the axes changed, the first frame included: "
             "a value set before the first frame reads back as that axis's length (0.4499 for the default 5); set the "
             "axis instead, or change the slider later"},
            1, 0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0),
        fx::kOrthogonalMeaning,
        fx::kEnableScaleMeaning,
        fx::kUniformScaleMeaning,
        fx::kCenterMeaning,
        fx::kAxisXMeaning,
        fx::kAxisYMeaning,
        fx::kAxisZMeaning,
    };
    return {
        "A flat rectangular grid with texture coordinates, lying in the x-z plane of its frame (facing up "
        "along axis y by default), 10 by 10 units. The base for terrain, waves, flags and anything textured.",
        fx::rowsOf(kRows),
        {}};
}
