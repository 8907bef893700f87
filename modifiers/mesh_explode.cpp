#include "modifiers/mesh_explode.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"
#include "gl/unwind.h"

namespace {

constexpr float kDamping = 0.9998f;
constexpr float kStepSquared = FragmentSystem::kStep * FragmentSystem::kStep;
constexpr float kPushDuration = 2.0f;
constexpr float kGravityScale = 0.01f;

// Explosion speed and random amplitude from their sliders.
const fx::ExpCurve& intensityCurve() {
    static const fx::ExpCurve curve(0.01, 5.0, 500.0);
    return curve;
}
const fx::ExpCurve& randomCurve() {
    static const fx::ExpCurve curve(0.01, 10.0, 500.0);
    return curve;
}

constexpr float kDrawScale = 32767.0f;  // rand() % 32767, and the divisor of a fraction

}  // namespace

// ---------------------------------------------------------------------------
void FragmentSystem::snapshot(const Mesh& mesh) {
    const unsigned count = mesh.faceCount();
    blocks.assign((size_t(count) + kLanes - 1) / kLanes, Block{});
    triangles = count;
    uniformAcceleration_ = false;  // at rest: every acceleration 0
    for (unsigned t = 0; t < triangles; ++t) {
        Block& block = blocks[t / kLanes];
        const unsigned lane = t % kLanes;
        const Vec3 a = mesh.corner(t, 0), b = mesh.corner(t, 1), c = mesh.corner(t, 2);
        const Vec3 corners[3] = {a, b, c};
        for (unsigned k = 0; k < 3; ++k) {
            const float xyz[3] = {corners[k].x, corners[k].y, corners[k].z};
            for (unsigned axis = 0; axis < 3; ++axis)
                block.position[k][axis][lane] = block.previous[k][axis][lane] = xyz[axis];
        }
        block.rest[0][lane] = lengthSquared(b - a);
        block.rest[1][lane] = lengthSquared(c - b);
        block.rest[2][lane] = lengthSquared(a - c);
    }
    accumulator = 0.0f;
}

// The push on a particle at p: d = normalised p - centre (left as it is when
// its length is 0), three draws r1, r2, r3 in -a..a, f = 1 - time / 2, and
// ((speed + r2) d.x f, (speed + r1) d.y f, (speed + r3) d.z f): the first draw
// goes to y, the second to x. Each lane evaluates exactly that, plus gravity,
// for the block's first `count` triangles.
void FragmentSystem::pushAndGravity(Block& block, unsigned count) const {
    // The draws first, particle after particle as the push takes them, from
    // the process-wide C generator (never seeded here: the hatching effects
    // seed it); laid out [corner][draw][lane].
    float draws[9 * kLanes] = {};
    for (unsigned lane = 0; lane < count; ++lane)
        for (unsigned k = 0; k < 9; ++k) draws[k * kLanes + lane] = float(std::rand() % 32767);

    const float g[3] = {gravity.x, gravity.y, gravity.z};
    const float a = randomAmplitude, twiceA = 2.0f * a;
    const float speed = explosionSpeed;
    const float f = 1.0f - time / kPushDuration;
    const float cx = centre.x, cy = centre.y, cz = centre.z;
    const float* draw = draws;
    for (unsigned k = 0; k < 3; ++k, draw += 3 * kLanes) {
        float(&p)[3][kLanes] = block.position[k];
        float(&acc)[3][kLanes] = block.acceleration[k];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const float ex = p[0][lane] - cx, ey = p[1][lane] - cy, ez = p[2][lane] - cz;
            const float len = std::sqrt(ex * ex + ey * ey + ez * ez);
            const float ux = ex / len, uy = ey / len, uz = ez / len;
            const bool keep = len == 0.0f;  // d /= |d| is skipped for |d| = 0
            const float dx = keep ? ex : ux, dy = keep ? ey : uy, dz = keep ? ez : uz;
            const float r1 = -a + twiceA * (draw[lane] / kDrawScale);
            const float r2 = -a + twiceA * (draw[kLanes + lane] / kDrawScale);
            const float r3 = -a + twiceA * (draw[2 * kLanes + lane] / kDrawScale);
            acc[0][lane] = (speed + r2) * dx * f + g[0];
            acc[1][lane] = (speed + r1) * dy * f + g[1];
            acc[2][lane] = (speed + r3) * dz * f + g[2];
        }
    }
}

void FragmentSystem::step(float dt) {
    accumulator += dt;
    int steps = 0;
    while (steps < kMaxStepsPerFrame && accumulator >= kStep) {
        accumulator -= kStep;
        ++steps;
    }
    // After the push every acceleration is gravity: kept once, not per particle.
    uniformAcceleration_ = !(time < kPushDuration);

    // Triangles never interact, so each block gets its push (evaluated once
    // per frame, before the steps; the draws stay in particle order) and runs
    // all of the frame's steps in turn while it is in cache; the results are
    // those of stepping every particle and then relaxing every edge, step by
    // step. Per step: Verlet integration of the three corners, then edges
    // 0-1, 1-2, 2-0 relaxed one after the other, each reading the positions the
    // one before left: both ends move by d f, f = rest / (|d|^2 + rest) - 0.5,
    // unless |d|^2 is within 0.001 of rest.
    for (size_t b = 0; b < blocks.size(); ++b) {
        Block& block = blocks[b];
        if (uniformAcceleration_) {
            runSteps<true>(block, steps);
        } else {
            pushAndGravity(block, unsigned(std::min<size_t>(kLanes, triangles - b * kLanes)));
            runSteps<false>(block, steps);
        }
    }
}

template <bool kUniform>
void FragmentSystem::runSteps(Block& block, int steps) const {
    const float g[3] = {gravity.x, gravity.y, gravity.z};
    for (int s = 0; s < steps; ++s) {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            float x[3], y[3], z[3];
            for (unsigned k = 0; k < 3; ++k) {
                float* p[3] = {&block.position[k][0][lane], &block.position[k][1][lane], &block.position[k][2][lane]};
                float* q[3] = {&block.previous[k][0][lane], &block.previous[k][1][lane], &block.previous[k][2][lane]};
                float next[3];
                for (unsigned axis = 0; axis < 3; ++axis) {
                    const float a = kUniform ? g[axis] : block.acceleration[k][axis][lane];
                    next[axis] = *p[axis] + (*p[axis] - *q[axis]) * kDamping + a * kStepSquared;
                }
                for (unsigned axis = 0; axis < 3; ++axis) *q[axis] = *p[axis];
                x[k] = next[0], y[k] = next[1], z[k] = next[2];
            }
            for (unsigned e = 0; e < 3; ++e) {
                const unsigned i = e, j = (e + 1) % 3;
                const float rest = block.rest[e][lane];
                const float dx = x[j] - x[i], dy = y[j] - y[i], dz = z[j] - z[i];
                const float squared = dx * dx + dy * dy + dz * dz;
                const float f = rest / (squared + rest) - 0.5f;
                const bool move = std::fabs(squared - rest) > 0.001f;
                const float ix = x[i] - dx * f, iy = y[i] - dy * f, iz = z[i] - dz * f;
                const float jx = x[j] + dx * f, jy = y[j] + dy * f, jz = z[j] + dz * f;
                x[i] = move ? ix : x[i], y[i] = move ? iy : y[i], z[i] = move ? iz : z[i];
                x[j] = move ? jx : x[j], y[j] = move ? jy : y[j], z[j] = move ? jz : z[j];
            }
            for (unsigned k = 0; k < 3; ++k) {
                block.position[k][0][lane] = x[k];
                block.position[k][1][lane] = y[k];
                block.position[k][2][lane] = z[k];
            }
        }
    }
}

// ---------------------------------------------------------------------------
void MeshExplode::declareParameters(ParameterList* list) {
    fx::declareScalar(list, "intensity", &intensity, 0.5f);
    fx::declarePlain(list, "random", &random, 0.5f);
    const float origin0[3] = {0.0f, 0.0f, 0.0f};
    const float forces0[3] = {0.0f, -5.0f, 0.0f};
    fx::declarePoint(list, "origin", &origin.x, origin0);
    fx::declarePoint(list, "forces", &forces.x, forces0);
    fx::declareToggle(list, "linked to origin", &linkedToOrigin, true);
}

bool MeshExplode::setInput(int, InputReader*) {
    origin = previousOrigin = {0, 0, 0};
    return true;
}

void MeshExplode::clear(int) { fragments.clear(); }

void MeshExplode::prepare(float time) {
    AnimatedEffect::prepare(time);
    if (origin != previousOrigin) {
        if (fx::isOn(linkedToOrigin)) forces += origin - previousOrigin;  // the arrow moves with its base
        previousOrigin = origin;
    }
    forceVector = forces - origin;
    if (fragments.empty() || !timeValid) return;

    fragments.time = time;
    fragments.gravity = forceVector * kGravityScale;
    const float s = 2.0f * (intensity - 0.5f);
    const float speed = intensityCurve()(std::fabs(s));
    fragments.explosionSpeed = s < 0.0f ? -speed : speed;  // negative: implosion
    fragments.randomAmplitude = randomCurve()(random);
    fragments.centre = origin;
    float dt = deltaTime;
    if (dt > kRestartJump) {
        // A jump of the host's clock starts the stepping afresh rather than
        // replaying it twenty steps a frame from then on.
        fragments.accumulator = 0.0f;
        dt = 0.0f;
    }
    fragments.step(dt);
}

bool MeshExplode::process(Context* context) {
    if (fragments.empty() && context->hasMesh(1)) {
        // A snapshot that runs out of memory half way is dropped: the next
        // frame takes it again. The output mesh gets all its room before it
        // changes, so that it stays whole.
        const fx::OnUnwind dropSnapshot([this] { fragments.clear(); });
        const Mesh& source = *context->getMesh();
        fragments.snapshot(source);
        // Three vertices of its own per triangle, each triangle keeping its
        // uv indices; faces and texture coordinates from the source.
        const unsigned triangles = source.faceCount();
        if (!outputMesh.normals) outputMesh.normals = new std::vector<Vec3>;
        outputMesh.normals->reserve(size_t(triangles) * 3);
        outputMesh.resize(3 * triangles, triangles, source.uvCount());
        outputMesh.copyFrom(source, Mesh::kFaces | Mesh::kUvs);
        int32_t* faces = outputMesh.faces->data();
        for (unsigned k = 0; k < 3 * triangles; ++k) faces[k] = int32_t(k);
    }
    if (fragments.empty()) return false;  // no snapshot, or no triangles in it

    publishParticles();
    context->setMesh(&outputMesh);
    return false;
}

namespace {

// Copies a block's finished output (whole 16-byte units at a 16-byte aligned
// destination) around the caches when the output is too large to stay in them
// anyway: the next reader is the GL, a frame later.
void writeOut(float* to, const float* from, size_t floats, [[maybe_unused]] bool stream) {
#ifdef __SSE2__
    if (stream && floats % 4 == 0 && reinterpret_cast<uintptr_t>(to) % 16 == 0) {
        for (size_t i = 0; i < floats; i += 4) _mm_stream_ps(to + i, _mm_load_ps(from + i));
        return;
    }
#endif
    std::memcpy(to, from, floats * sizeof(float));
}

}  // namespace

// Positions from the particles, and the normals computeNormals() would give:
// no vertex is shared, so each is its triangle's area-weighted normal,
// normalised, computed once per triangle (lane-parallel, as the blocks).
void MeshExplode::publishParticles() {
    constexpr unsigned kLanes = FragmentSystem::kLanes;
    constexpr size_t kStreamBytes = size_t(4) << 20;  // outputs beyond this bypass the caches
    const unsigned triangles = outputMesh.faceCount();
    if (!outputMesh.normals) outputMesh.normals = new std::vector<Vec3>;
    outputMesh.normals->resize(size_t(triangles) * 3);
    float* positions = reinterpret_cast<float*>(outputMesh.positions->data());  // x, y, z per vertex
    float* normals = reinterpret_cast<float*>(outputMesh.normals->data());
    const bool stream = size_t(triangles) * 72 > kStreamBytes;
    for (unsigned first = 0; first < triangles; first += kLanes) {
        const FragmentSystem::Block& block = fragments.blocks[first / kLanes];
        const auto& p = block.position;
        float nx[kLanes], ny[kLanes], nz[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            float x, y, z;
            mesh_normals::weightedNormal(p[0][0][lane], p[0][1][lane], p[0][2][lane], p[1][0][lane], p[1][1][lane],
                                         p[1][2][lane], p[2][0][lane], p[2][1][lane], p[2][2][lane], x, y, z);
            x = 0.0f + x, y = 0.0f + y, z = 0.0f + z;  // the sum from zero: -0 becomes +0
            mesh_normals::normalizeSelect(x, y, z);
            nx[lane] = x, ny[lane] = y, nz[lane] = z;
        }
        // The block's vertices as the mesh stores them: triangle, corner, axis.
        alignas(16) float outPositions[kLanes * 9], outNormals[kLanes * 9];
        for (unsigned lane = 0; lane < kLanes; ++lane)
            for (unsigned k = 0; k < 3; ++k) {
                float* v = &outPositions[(lane * 3 + k) * 3];
                float* n = &outNormals[(lane * 3 + k) * 3];
                v[0] = p[k][0][lane], v[1] = p[k][1][lane], v[2] = p[k][2][lane];
                n[0] = nx[lane], n[1] = ny[lane], n[2] = nz[lane];
            }
        const size_t floats = size_t(std::min(kLanes, triangles - first)) * 9;
        writeOut(positions, outPositions, floats, stream);
        writeOut(normals, outNormals, floats, stream);
        positions += floats;
        normals += floats;
    }
#ifdef __SSE2__
    if (stream) _mm_sfence();  // the streamed stores are visible before the mesh is published
#endif
}

// The force arrow from origin to forces: shaft, four head lines and the
// head's base circle, in the host's current GL state.
bool MeshExplode::drawEditionView() {
    const Vec3 base = origin, tip = forces;
    Vec3 d = tip - base;

    // The coordinate axis along which d is shortest is never parallel to it.
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    Vec3 e{0, 0, 1};
    if (ax <= ay && ax <= az)
        e = {1, 0, 0};
    else if (ay <= az)
        e = {0, 1, 0};
    const Vec3 side = cross(d, e);
    const Vec3 v = normalized(side);
    const Vec3 u = normalized(cross(side, d));
    const float arrowLength = length(d);
    normalize(d);

    const float s = std::fmax(arrowLength, 10.0f);  // short arrows get a head of fixed size
    const float headLength = s / 8.0f;
    const float headRadius = s / 15.0f;
    const Vec3 q = tip - d * headLength;

    glColor3f(0.9f, 0.1f, 0.1f);
    glBegin(GL_LINES);
    const Vec3 segments[10] = {
        q, base, tip, q - u * headRadius, tip, q + u * headRadius, tip, q - v * headRadius, tip, q + v * headRadius};
    for (const Vec3& p : segments) glVertex3f(p.x, p.y, p.z);
    glEnd();

    glBegin(GL_LINE_STRIP);
    constexpr float kAngleStep = 0.0628319f;
    for (int i = 0; i < 100; ++i) {
        const float t = float(i) * kAngleStep;
        const Vec3 p = q + u * (std::cos(t) * headRadius) + v * (std::sin(t) * headRadius);
        glVertex3f(p.x, p.y, p.z);
    }
    const Vec3 close = q + u * headRadius;
    glVertex3f(close.x, close.y, close.z);
    glEnd();
    return true;
}

fx::EffectMeaning MeshExplode::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        fx::curved(
            {"intensity",
             "How hard the triangles are blown away from \"origin\": the push's strength is 0.01 at 0, 0.47 at 0.25, 5 "
             "at 0.5 (the default), 50 at 0.75 and 500 at 1; negative values pull them in (an implosion). The push "
             "fades out over the first 2 seconds."},
            2, 0.01, 5.0, 500.0),
        fx::curved(
            {"random",
             "How much each triangle's push varies at random, per axis: up to 0.01 at 0, 1.3 at 0.25, 10 at 0.5 (the "
             "default), 71 at 0.75, 500 at 1. At the default it outweighs the push itself, so pieces scatter widely."},
            1, 0.01, 10.0, 500.0),
        {"origin", "The centre of the blast, a point in the scene."},
        {"forces",
         "The tip of an arrow drawn from \"origin\": (forces - origin) x 0.01 is a constant acceleration on every "
         "piece, like gravity. The default (0, -5, 0) pulls gently down.",
         "moves by as much as \"origin\" moves while \"linked to origin\" is on"},
        {"linked to origin", "Moving \"origin\" moves \"forces\" with it, so the force arrow keeps its direction."},
    };
    return {
        "Breaks the mesh into its triangles and blows them apart from a point, each piece keeping its shape, "
        "with a random part and a constant force such as gravity. The push is strongest at host time 0 and gone "
        "by time 2; the mesh is taken once, at the first frame that has one (a host's clear() takes it again).",
        fx::rowsOf(kRows),
        {}};
}
