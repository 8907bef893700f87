#include "modifiers/mesh_explode.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "framework/parameters.h"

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

// A uniform draw in -a..a from the process-wide C generator (never seeded
// here: the hatching effects seed it).
float randomIn(float a) {
    const int n = std::rand() % 32767;
    return -a + 2.0f * a * (float(n) / 32767.0f);
}

// Moves both ends of edge i-j symmetrically so that its squared length
// approaches rest; an edge within 0.001 of it is left alone.
inline void relax(Vec3& i, Vec3& j, float rest) {
    const Vec3 d = j - i;
    const float squared = dot(d, d);
    if (std::fabs(squared - rest) > 0.001f) {
        const float f = rest / (squared + rest) - 0.5f;
        i -= d * f;
        j += d * f;
    }
}

inline void integrate(FragmentSystem::Particle& p) {
    const Vec3 next = p.position + (p.position - p.previous) * kDamping + p.acceleration * kStepSquared;
    p.previous = p.position;
    p.position = next;
}

}  // namespace

// ---------------------------------------------------------------------------
void FragmentSystem::snapshot(const Mesh& mesh) {
    const unsigned triangles = mesh.faceCount();
    particles.clear();
    restLengths.clear();
    particles.reserve(size_t(triangles) * 3);
    restLengths.reserve(size_t(triangles) * 3);
    for (unsigned t = 0; t < triangles; ++t) {
        const Vec3 a = mesh.corner(t, 0), b = mesh.corner(t, 1), c = mesh.corner(t, 2);
        for (Vec3 corner : {a, b, c}) particles.push_back({corner, corner, {0, 0, 0}});
        restLengths.push_back(lengthSquared(b - a));
        restLengths.push_back(lengthSquared(c - b));
        restLengths.push_back(lengthSquared(a - c));
    }
    accumulator = 0.0f;
}

Vec3 FragmentSystem::push(Vec3 p) const {
    if (time >= kPushDuration) return {0, 0, 0};
    Vec3 d = p - centre;
    d /= length(d);
    const float r1 = randomIn(randomAmplitude);
    const float r2 = randomIn(randomAmplitude);
    const float r3 = randomIn(randomAmplitude);
    const float f = 1.0f - time / kPushDuration;
    // The first draw goes to y, the second to x.
    return {(explosionSpeed + r2) * d.x * f, (explosionSpeed + r1) * d.y * f,
            (explosionSpeed + r3) * d.z * f};
}

void FragmentSystem::step(float dt) {
    accumulator += dt;
    int steps = 0;
    while (steps < kMaxStepsPerFrame && accumulator >= kStep) {
        accumulator -= kStep;
        ++steps;
    }

    // Triangles never interact, so each one runs all of the frame's steps in
    // turn while its three particles are in cache; the results are those of
    // stepping every particle and then relaxing every edge, step by step. The
    // push is drawn per particle in array order, once per frame.
    const bool pushing = time < kPushDuration;
    const size_t triangles = particles.size() / 3;
    Particle* p = particles.data();
    const float* rest = restLengths.data();
    for (size_t t = 0; t < triangles; ++t, p += 3, rest += 3) {
        for (int k = 0; k < 3; ++k) p[k].acceleration = pushing ? push(p[k].position) + gravity : gravity;
        for (int s = 0; s < steps; ++s) {
            integrate(p[0]);
            integrate(p[1]);
            integrate(p[2]);
            relax(p[0].position, p[1].position, rest[0]);
            relax(p[1].position, p[2].position, rest[1]);
            relax(p[2].position, p[0].position, rest[2]);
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

void MeshExplode::clear(int) { fragments.particles.clear(); }

void MeshExplode::prepare(float time) {
    AnimatedEffect::prepare(time);
    if (origin != previousOrigin) {
        if (fx::isOn(linkedToOrigin)) forces += origin - previousOrigin;  // the arrow moves with its base
        previousOrigin = origin;
    }
    forceVector = forces - origin;
    if (fragments.particles.empty() || !timeValid) return;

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
    if (fragments.particles.empty() && context->hasMesh(1)) {
        const Mesh& source = *context->getMesh();
        fragments.snapshot(source);
        // Faces and texture coordinates from the source; then three vertices
        // of its own per triangle, each triangle keeping its uv indices.
        const unsigned triangles = source.faceCount();
        outputMesh.copyFrom(source, Mesh::kFaces | Mesh::kUvs);
        outputMesh.resize(3 * triangles, triangles, outputMesh.uvCount());
        int32_t* faces = outputMesh.faces->data();
        for (unsigned k = 0; k < 3 * triangles; ++k) faces[k] = int32_t(k);
    }
    if (fragments.particles.empty()) return false;  // no snapshot, or no triangles in it

    publishParticles();
    context->setMesh(&outputMesh);
    return false;
}

// Positions from the particles, and the normals computeNormals() would give:
// no vertex is shared, so each is its triangle's area-weighted normal,
// normalised, computed once per triangle.
void MeshExplode::publishParticles() {
    const unsigned triangles = outputMesh.faceCount();
    if (!outputMesh.normals) outputMesh.normals = new std::vector<Vec3>;
    outputMesh.normals->resize(size_t(triangles) * 3);
    Vec3* positions = outputMesh.positions->data();
    Vec3* normals = outputMesh.normals->data();
    const FragmentSystem::Particle* p = fragments.particles.data();
    for (unsigned t = 0; t < triangles; ++t, p += 3, positions += 3, normals += 3) {
        positions[0] = p[0].position;
        positions[1] = p[1].position;
        positions[2] = p[2].position;
        Vec3 n = Vec3{0, 0, 0} + outputMesh.faceNormal(t, false) * outputMesh.faceArea(t);  // -0 sums to +0
        normalize(n);
        normals[0] = normals[1] = normals[2] = n;
    }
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
    const Vec3 segments[10] = {q,   base, tip, q - u * headRadius, tip, q + u * headRadius,
                               tip, q - v * headRadius, tip, q + v * headRadius};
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
