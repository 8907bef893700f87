// The per-frame hot paths against straightforward loops that do the same
// operations one element at a time: the results must agree bit for bit, on
// random meshes with degenerate triangles, repeated corners and values out of
// any sensible range (huge, tiny, infinite, NaN).
//
// NaN matches any NaN: which NaN an operation on two NaN operands returns
// depends on the operand order the compiler picks, which C++ leaves open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host/base/host_objects.h"
#include "modifiers/mesh_explode.h"
#include "modifiers/mesh_mapping_transform.h"
#include "renderers/mesh_contour.h"

namespace {

// Compares the raw 4-byte patterns, so 0.0f and -0.0f count as different while two infinities of
// the same sign agree; any two NaNs match whatever their bits.
bool sameBits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0; }
bool sameBits(Vec3 a, Vec3 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z); }

::testing::AssertionResult sameVectors(const std::vector<Vec3>& actual, const std::vector<Vec3>& expected) {
    // Sizes are checked first so the loop never reads past the shorter vector; the first differing
    // element ends the check, so a failure names only one index.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (!sameBits(actual[i], expected[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": (" << actual[i].x << ", " << actual[i].y << ", " << actual[i].z
                   << ") instead of (" << expected[i].x << ", " << expected[i].y << ", " << expected[i].z << ")";
    return ::testing::AssertionSuccess();
}

// Mostly ordinary coordinates, with a share of awkward ones.
struct RandomValues {
    std::mt19937 rng;
    explicit RandomValues(unsigned seed) : rng(seed) {}

    // Eight of the 24 residues give a fixed special value, so about one draw in three is awkward
    // (for example a residue of 6 gives -0.0f); the rest are uniform in [-10, 10) and take further
    // numbers from the same generator.
    float coordinate() {
        switch (rng() % 24) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return 1e30f;
            case 4: return -3e38f;
            case 5: return 1e-30f;
            case 6: return -0.0f;
            case 7: return 0.0f;
            default: return std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
        }
    }
    // Braced initialisation evaluates its elements left to right, so x, y and z are drawn in that
    // order and a seed always gives the same point.
    Vec3 point() { return {coordinate(), coordinate(), coordinate()}; }
};

// A mesh of random triangles over a small vertex set, with triangles that
// repeat a corner, collinear ones and coincident corners; awkward adds
// out-of-range coordinates.
std::unique_ptr<Mesh> randomMesh(unsigned seed, unsigned vertices, unsigned triangles, bool awkward) {
    RandomValues values(seed);
    auto mesh = std::make_unique<Mesh>();
    // No uvs here; the mapping test resizes again with a third argument when it needs them.
    mesh->resize(vertices, triangles, 0);
    for (Vec3& p : *mesh->positions) {
        // Ordinary meshes keep every coordinate in [-2, 2); the three draws again run x, y, z in
        // order.
        p = awkward ? values.point()
                    : Vec3{std::uniform_real_distribution<float>(-2.0f, 2.0f)(values.rng),
                           std::uniform_real_distribution<float>(-2.0f, 2.0f)(values.rng),
                           std::uniform_real_distribution<float>(-2.0f, 2.0f)(values.rng)};
    }
    // Index 3 must exist; with it, p0 is the midpoint of p2 and p3, so those three are collinear
    // (with awkward values the doubling can overflow to infinity).
    if (vertices > 3) {
        (*mesh->positions)[1] = (*mesh->positions)[0];                                 // coincident
        (*mesh->positions)[2] = (*mesh->positions)[0] * 2.0f - (*mesh->positions)[3];  // collinear
    }
    for (unsigned t = 0; t < triangles; ++t) {
        // Faces are a flat array of three vertex indices per triangle.
        int32_t* c = mesh->faces->data() + 3 * t;
        for (int k = 0; k < 3; ++k) c[k] = int32_t(values.rng() % vertices);
        // The rules apply in order and later ones win: triangle 0 matches all three and ends as
        // (0, 3, 2), collinear; with 3 vertices only the repeated-corner rule applies.
        if (t % 7 == 0) c[2] = c[0];                                    // a repeated corner
        if (vertices > 3 && t % 11 == 0) c[0] = 0, c[1] = 1;            // coincident corners
        if (vertices > 3 && t % 13 == 0) c[0] = 0, c[1] = 3, c[2] = 2;  // collinear corners
    }
    return mesh;
}

// ---------------------------------------------------------------------------
// computeNormals: faceArea x faceNormal per triangle, summed per corner in
// triangle order, then normalise.
std::vector<Vec3> referenceNormals(const Mesh& mesh) {
    // Vertices no triangle uses stay at zero, so the comparison also covers what normalize makes
    // of a zero vector.
    std::vector<Vec3> out(mesh.vertexCount(), Vec3{0, 0, 0});
    for (unsigned t = 0; t < mesh.faceCount(); ++t) {
        // Float addition is not associative, so the fast path must add these weighted normals to
        // each corner in exactly this triangle order to agree bit for bit.
        const Vec3 n = mesh.faceNormal(t, false) * mesh.faceArea(t);
        for (int k = 0; k < 3; ++k) out[size_t((*mesh.faces)[3 * t + k])] += n;
    }
    for (Vec3& n : out) normalize(n);
    return out;
}

TEST(FastPaths, ComputeNormalsMatchesThePlainLoop) {
    // {5, 0} has no triangles at all, {3, 1} is too small for the coincident and collinear
    // vertices, 1537 and 2049 are one past a multiple of 512, and {9, 600} piles many triangles
    // onto each vertex.
    const struct {
        unsigned vertices, triangles;
        bool awkward;
    } cases[] = {{3, 1, false},       {5, 0, false},     {40, 300, false}, {40, 300, true},
                 {1000, 1537, false}, {700, 2049, true}, {9, 600, true}};
    // Four seeds for each of the seven cases, 28 meshes in all.
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (const auto& c : cases) {
            auto mesh = randomMesh(seed, c.vertices, c.triangles, c.awkward);
            const std::vector<Vec3> expected = referenceNormals(*mesh);
            // The reference is taken first because computeNormals overwrites the mesh's normals.
            mesh->computeNormals();
            EXPECT_TRUE(sameVectors(*mesh->normals, expected))
                << "seed " << seed << ", " << c.vertices << " vertices, " << c.triangles << " triangles";
        }
}

// ---------------------------------------------------------------------------
// MeshExplode: the simulation as arrays of particles, one at a time.
struct ReferenceFragments {
    // Position Verlet state: velocity is implied by position minus previous.
    struct Particle {
        Vec3 position, previous, acceleration;
    };
    // Three particles per triangle in corner order; triangles share no particle.
    std::vector<Particle> particles;
    // Squared rest lengths, three per triangle: edge e runs from corner e to corner (e + 1) % 3,
    // matching the relaxation loop below.
    std::vector<float> rest;

    explicit ReferenceFragments(const Mesh& mesh) {
        for (unsigned t = 0; t < mesh.faceCount(); ++t) {
            const Vec3 a = mesh.corner(t, 0), b = mesh.corner(t, 1), c = mesh.corner(t, 2);
            for (Vec3 p : {a, b, c}) particles.push_back({p, p, {0, 0, 0}});
            rest.push_back(lengthSquared(b - a));
            rest.push_back(lengthSquared(c - b));
            rest.push_back(lengthSquared(a - c));
        }
    }

    // n lies in [0, 32766], so the result runs from -a up to just below a; for a = 10, n = 0 gives
    // -10. Each call takes exactly one std::rand value.
    static float draw(float a) {
        const int n = std::rand() % 32767;
        return -a + 2.0f * a * (float(n) / 32767.0f);
    }

    // One frame: push and gravity per particle, then the steps.
    void frame(const FragmentSystem& s, int steps) {
        // Acceleration is set once per frame and held for all its steps. Only while time < 2 are
        // numbers drawn, three per particle, which the test checks by comparing the next rand
        // value.
        for (Particle& p : particles) {
            if (s.time < 2.0f) {
                // A particle exactly at the centre divides zero by zero and gets NaN components,
                // which the fast path must reproduce.
                Vec3 d = p.position - s.centre;
                d /= length(d);
                // One declaration's initialisers run in order, so r1 is drawn before r2 and r3.
                const float r1 = draw(s.randomAmplitude), r2 = draw(s.randomAmplitude), r3 = draw(s.randomAmplitude);
                // The push fades linearly to nothing at time 2: at time 0.5, f = 0.75.
                const float f = 1.0f - s.time / 2.0f;
                // r2 goes with x and r1 with y; the fast path must pair them the same way.
                const Vec3 push{(s.explosionSpeed + r2) * d.x * f, (s.explosionSpeed + r1) * d.y * f,
                                (s.explosionSpeed + r3) * d.z * f};
                p.acceleration = push + s.gravity;
            } else {
                p.acceleration = s.gravity;
            }
        }
        // Each step first moves every particle, then relaxes edges triangle by triangle, each edge
        // seeing the corrections of the one before.
        for (int step = 0; step < steps; ++step) {
            for (Particle& p : particles) {
                // The velocity term is damped by 0.9998 and the acceleration scaled by the squared
                // step.
                const Vec3 next = p.position + (p.position - p.previous) * 0.9998f +
                                  p.acceleration * (FragmentSystem::kStep * FragmentSystem::kStep);
                p.previous = p.position;
                p.position = next;
            }
            for (size_t t = 0; t < particles.size() / 3; ++t)
                for (int e = 0; e < 3; ++e) {
                    Vec3& i = particles[3 * t + e].position;
                    Vec3& j = particles[3 * t + (e + 1) % 3].position;
                    const Vec3 d = j - i;
                    const float squared = dot(d, d), r = rest[3 * t + e];
                    // Edges within 0.001 of their squared rest length are left as they are.
                    if (std::fabs(squared - r) > 0.001f) {
                        // f is zero at rest length; for r = 1 and squared = 4, f = 1/5 - 0.5 =
                        // -0.3, so each end moves 0.3 d toward the other and the edge goes from 2
                        // to 0.8.
                        const float f = r / (squared + r) - 0.5f;
                        i -= d * f;
                        j += d * f;
                    }
                }
        }
    }
};

TEST(FastPaths, ExplodeMatchesThePlainSimulation) {
    // time < 2 pushes (and draws), time >= 2 only falls; steps 1 and 20.
    const struct {
        float time, dt, intensity, random;
        Vec3 origin;
        bool awkward;
    } frames[] = {
        {0.0f, 1.0f / 30.0f, 0.75f, 0.5f, {0, 0, 0}, false}, {0.5f, 1.0f, 0.75f, 0.5f, {0.5f, 0, 0}, false},
        {1.2f, 0.1f, 0.0f, 1.0f, {0, 1, 0}, false},          {2.5f, 1.0f, 0.75f, 0.5f, {0, 0, 0}, false},
        {0.3f, 1.0f / 30.0f, 0.75f, 0.5f, {0, 0, 0}, true},  {3.0f, 1.0f, 0.2f, 0.0f, {0, 0, 0}, true},
    };
    for (const auto& f : frames) {
        // 37 triangles give 111 particles and 111 rest lengths.
        auto mesh = randomMesh(11, 60, 37, f.awkward);  // 37: the last block is part full
        FragmentSystem fast;
        fast.snapshot(*mesh);
        ReferenceFragments plain(*mesh);
        ASSERT_EQ(fast.particleCount(), plain.particles.size());
        for (unsigned e = 0; e < plain.rest.size(); ++e) ASSERT_TRUE(sameBits(fast.restLength(e), plain.rest[e]));

        // Each repeat adds 0.4 to the time, so the frame at 1.2 reaches 2 within rounding on its
        // third repeat, at the boundary between pushing and falling.
        for (int repeat = 0; repeat < 3; ++repeat) {
            fast.time = f.time + 0.4f * float(repeat);
            fast.gravity = Vec3{0.1f, -5.0f, 0.3f} * 0.01f;
            // A negative speed times the outward direction pulls particles toward the centre
            // instead of pushing them out.
            fast.explosionSpeed = f.intensity < 0.5f ? -499.9998f : 4.999999f;
            fast.randomAmplitude = f.random * 20.0f;
            fast.centre = f.origin;
            // The steps this frame runs, as the accumulator gives them.
            int steps = 0;
            // Counts the whole steps that fit into the carried-over accumulator plus dt, capped at
            // kMaxStepsPerFrame; it must run before step() changes the accumulator.
            for (float acc = fast.accumulator + f.dt;
                 steps < FragmentSystem::kMaxStepsPerFrame && acc >= FragmentSystem::kStep;
                 acc -= FragmentSystem::kStep)
                ++steps;
            // Both runs start from the same seed, so they see the same draws; the value after each
            // run shows whether both made the same number of draws.
            std::srand(1234u + unsigned(repeat));
            fast.step(f.dt);
            const int nextFast = std::rand();
            std::srand(1234u + unsigned(repeat));
            // The reference only reads the parameters, so the fast system itself serves as its
            // input.
            plain.frame(fast, steps);
            EXPECT_EQ(std::rand(), nextFast) << "the same number of draws";
            for (unsigned k = 0; k < fast.particleCount(); ++k) {
                ASSERT_TRUE(sameBits(fast.position(k), plain.particles[k].position)) << "particle " << k;
                ASSERT_TRUE(sameBits(fast.previousPosition(k), plain.particles[k].previous)) << "particle " << k;
                ASSERT_TRUE(sameBits(fast.acceleration(k), plain.particles[k].acceleration)) << "particle " << k;
            }
        }
    }
}

// The published mesh: particle positions, and per triangle the normal that
// computeNormals gives a mesh whose triangles share no vertex.
TEST(FastPaths, ExplodePublishesPositionsAndNormalsOfThePlainLoop) {
    const struct {
        unsigned vertices, triangles;
        bool awkward;
    } meshes[] = {{50, 29, false}, {50, 29, true}, {5000, 60001, false}};  // the last one large enough to stream
    for (const auto& m : meshes) {
        auto source = randomMesh(5, m.vertices, m.triangles, m.awkward);
        source->resize(source->vertexCount(), source->faceCount(), 3);
        MeshExplode explode;
        fxhost::HostContext context;
        context.mesh = source.get();
        // The call at time 0 takes the snapshot; the frames that follow run at 0.4, 0.8 and 1.2.
        explode.prepare(0.0f);
        explode.process(&context);  // the snapshot
        for (int frame = 1; frame <= 3; ++frame) {
            explode.prepare(0.4f * float(frame));
            // Processing replaces context.mesh with the output mesh, so the source is put back
            // before every frame.
            context.mesh = source.get();
            explode.process(&context);
            ASSERT_NE(context.mesh, source.get());
            const Mesh& out = *context.mesh;
            std::vector<Vec3> positions, normals;
            for (unsigned k = 0; k < explode.fragments.particleCount(); ++k)
                positions.push_back(explode.fragments.position(k));
            EXPECT_TRUE(sameVectors(*out.positions, positions));
            for (unsigned t = 0; t < out.faceCount(); ++t) {
                // Adding to a zero vector, as computeNormals does, turns -0.0 components into
                // +0.0, so the bits match.
                Vec3 n = Vec3{0, 0, 0} + out.faceNormal(t, false) * out.faceArea(t);
                normalize(n);
                // Each output triangle has its own three vertices, and each gets the triangle's
                // normal.
                for (int k = 0; k < 3; ++k) normals.push_back(n);
            }
            EXPECT_TRUE(sameVectors(*out.normals, normals)) << "frame " << frame;
            Mesh plain;
            // A second check: the published normals must equal those that computeNormals gives a
            // copy of the output.
            plain.copyFrom(out, Mesh::kAllParts);
            plain.computeNormals();
            EXPECT_TRUE(sameVectors(*out.normals, *plain.normals)) << "as computeNormals gives them";
        }
    }
}

// ---------------------------------------------------------------------------
// MeshContour: the facing test per triangle, with the matrix's columns as
// vectors.
std::vector<uint8_t> referenceFacing(const Mesh& mesh, const float* m, bool parallel) {
    // m is read column by column (columns at 0, 4, 8 and 12); only the first three rows are used,
    // with the fourth column as the translation.
    const Vec3 c0{m[0], m[1], m[2]}, c1{m[4], m[5], m[6]}, c2{m[8], m[9], m[10]}, c3{m[12], m[13], m[14]};
    std::vector<uint8_t> facing;
    for (unsigned t = 0; t < mesh.faceCount(); ++t) {
        const Vec3 a = mesh.corner(t, 0), b = mesh.corner(t, 1), c = mesh.corner(t, 2);
        const Vec3 n = mesh.faceNormal(t, false);
        // The normal goes through the same 3x3 part as the points, without an inverse transpose.
        const Vec3 eyeNormal = c0 * n.x + c1 * n.y + c2 * n.z;
        // Summing (a + b) + c and multiplying by 0.33333334f rather than dividing fixes the
        // rounding the fast path must repeat.
        const Vec3 centre = ((a + b) + c) * 0.33333334f;
        const Vec3 eyeCentre = c0 * centre.x + c1 * centre.y + c2 * centre.z + c3;
        // Parallel projection tests only the eye-space normal's z; otherwise the sign of its dot
        // product with the eye-space centre.
        const float test = parallel ? eyeNormal.z : dot(eyeNormal, eyeCentre);
        // A NaN test value fails the comparison and gives 0.
        facing.push_back(test > 0.0f ? 1 : 0);
    }
    return facing;
}

TEST(FastPaths, ContourFacingMatchesThePlainLoop) {
    const float rotated[16] = {0.8f, 0.1f, -0.6f, 0, -0.2f, 0.97f, 0.1f, 0, 0.6f, 0.2f, 0.8f, 0, 0.3f, -0.2f, -4.0f, 1};
    const float awkwardMatrix[16] = {1e30f, 0, NAN, 0, 0, 1, 0, 0, 0, INFINITY, 1, 0, 0, 0, -5, 1};
    for (const float* m : {rotated, awkwardMatrix})
        for (bool awkward : {false, true})
            for (bool parallel : {false, true}) {
                // 700 triangles are two blocks of 256 and a remainder of 188.
                auto mesh = randomMesh(21, 80, 700, awkward);  // 700: blocks of 256 and a rest
                // Prefilled with 7, which the reference never writes, so any triangle left
                // unwritten shows up as a mismatch.
                std::vector<uint8_t> facing(mesh->faceCount(), 7);
                fx::facingOfTriangles(mesh->positions->data(), mesh->faces->data(), mesh->faceCount(), m, parallel,
                                      facing.data());
                EXPECT_EQ(facing, referenceFacing(*mesh, m, parallel)) << "parallel " << parallel;
            }
}

// ---------------------------------------------------------------------------
// MeshMappingTransform: the copy of every part, then each pair mapped in place.
TEST(FastPaths, MappingTransformMatchesCopyThenMap) {
    MeshMappingTransform effect;
    effect.xMotion.speed = 0.8f;
    effect.yMotion.speed = 0.3f;
    effect.xScale = 0.6f;
    effect.scaleUniform = 0.0f;
    effect.yScale = 0.2f;
    effect.xSqueeze = 0.4f;
    effect.ySqueeze = 0.7f;
    RandomValues values(3);
    fxhost::HostContext context;
    // Growing, shrinking and repeated uv counts, one source with a short uvFaces.
    const unsigned uvCounts[] = {5, 5, 40, 7, 7, 300};
    for (unsigned frame = 0; frame < std::size(uvCounts); ++frame) {
        auto source = randomMesh(frame, 30, 20, false);
        source->resize(source->vertexCount(), source->faceCount(), uvCounts[frame]);
        for (Vec2& uv : *source->uvs) uv = {values.coordinate(), values.coordinate()};
        // Every uv index is within the frame's uv count.
        for (int32_t& i : *source->uvFaces) i = int32_t(values.rng() % uvCounts[frame]);
        if (frame == 4) source->uvFaces->resize(source->uvFaces->size() - 4);
        // Normals are filled so the copy of the normals is compared as well.
        source->computeNormals();

        // The factor, centre and offset fields read below are those prepare sets for this frame.
        effect.prepare(0.1f * float(frame + 1));
        context.mesh = source.get();
        ASSERT_TRUE(effect.process(&context));
        const Mesh& out = *context.mesh;

        Mesh expected;
        expected.copyFrom(*source, Mesh::kAllParts);
        // v's squeeze uses the already mapped u, so the order of these steps matters.
        for (Vec2& uv : *expected.uvs) {
            float u = uv.u, v = uv.v;
            // Separate assignments round after each step, as the fast path must.
            u = u + (u - effect.xScaleCenter) * effect.xScaleFactor;
            u = u + (v - effect.yScaleCenter) * effect.xSqueezeFactor;
            u = u + effect.xOffsetValue;
            v = v + (v - effect.yScaleCenter) * effect.yScaleFactor;
            v = v + (u - effect.xScaleCenter) * effect.ySqueezeFactor;
            v = v + effect.yOffsetValue;
            uv = {u, v};
        }
        ASSERT_EQ(out.uvs->size(), expected.uvs->size());
        for (size_t i = 0; i < out.uvs->size(); ++i)
            ASSERT_TRUE(sameBits((*out.uvs)[i].u, (*expected.uvs)[i].u) &&
                        sameBits((*out.uvs)[i].v, (*expected.uvs)[i].v))
                << "frame " << frame << ", uv " << i;
        // The uv index table must come through unchanged, the short one of frame 4 included.
        EXPECT_EQ(*out.uvFaces, *expected.uvFaces) << "frame " << frame;
        EXPECT_EQ(*out.faces, *expected.faces);
        EXPECT_TRUE(sameVectors(*out.positions, *expected.positions));
        EXPECT_TRUE(sameVectors(*out.normals, *expected.normals));
        // Edge flags are compared as raw 32-bit words, edgeWordCount words for this face count.
        EXPECT_EQ(std::memcmp(out.edgeFlags, expected.edgeFlags, Mesh::edgeWordCount(out.faceCount()) * 4), 0);
    }
}

}  // namespace
