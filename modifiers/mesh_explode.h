// MeshExplode: breaks the current mesh into its triangles and lets them fly
// apart under a small particle simulation.
//
// The first frame with a current mesh takes a snapshot: every triangle
// becomes three free particles (its corners) held together by its three
// edges. From then on every prepare() advances the simulation on the host's
// time and every process() publishes the particles as an output mesh in which
// no two triangles share a vertex; the current mesh is not read again until
// clear().
//
// The simulation:
//   - an explosive push away from "origin" (towards it for a negative
//     "intensity"), full at host time 0, fading linearly to nothing at time 2,
//     with a random part per axis drawn from the C runtime's rand();
//   - a constant acceleration (forces - origin) x 0.01 ("forces" is the tip of
//     the arrow drawn by drawEditionView);
//   - Verlet integration in fixed steps of 1/30 (at most 20 per frame; the rest
//     of the frame's time carries over, unless the frame's step exceeds
//     kRestartJump), each followed by one square-root-free relaxation of
//     every triangle edge towards its rest length.
//
// With "linked to origin" on, moving "origin" moves "forces" by as much.
// process() always returns false.
#pragma once

#include <vector>

#include "framework/param_meaning.h"
#include "gl/records.h"
#include "modifiers/animated_effect.h"

// The particles of the exploded triangles; triangle t owns particles 3t, 3t+1
// and 3t+2 (its corners) and rest lengths 3t (edge 0-1), 3t+1 (1-2) and
// 3t+2 (2-0).
//
// Stored in blocks of kLanes triangles, each value of a block as a column of
// kLanes floats, so that the per-triangle work runs lane-parallel (the
// compiler vectorises the loops over lanes). Each lane does exactly the
// operations of one triangle in the order the simulation gives; the lanes
// past the last triangle are zero and never published.
struct FragmentSystem {
    static constexpr float kStep = 1.0f / 30.0f;
    static constexpr int kMaxStepsPerFrame = 20;
    static constexpr unsigned kLanes = 8;

    struct Block {
        float position[3][3][kLanes];  // [corner][axis][lane]
        float previous[3][3][kLanes];
        float acceleration[3][3][kLanes];  // unused while every acceleration is gravity
        float rest[3][kLanes];             // squared edge lengths: 0-1, 1-2, 2-0
    };

    float accumulator = 0.0f;  // simulation time not yet stepped
    std::vector<Block> blocks;
    unsigned triangles = 0;
    Vec3 gravity{0, 0, 0};
    float time = 0.0f;  // host time of the last update; the push ends at 2
    float explosionSpeed = 0.0f;
    float randomAmplitude = 0.0f;
    Vec3 centre{0, 0, 0};

    bool empty() const { return triangles == 0; }
    void clear() {
        blocks.clear();
        triangles = 0;
        uniformAcceleration_ = false;
    }
    unsigned particleCount() const { return triangles * 3; }
    Vec3 position(unsigned particle) const { return value(&Block::position, particle); }
    Vec3 previousPosition(unsigned particle) const { return value(&Block::previous, particle); }
    Vec3 acceleration(unsigned particle) const {
        return uniformAcceleration_ ? gravity : value(&Block::acceleration, particle);
    }
    float restLength(unsigned edge) const {
        const unsigned t = edge / 3;
        return blocks[t / kLanes].rest[edge % 3][t % kLanes];
    }

    // Rebuilds the particles from the triangles of mesh, at rest.
    void snapshot(const Mesh& mesh);
    // Applies this frame's push and gravity, then runs the fixed steps that
    // the accumulated time allows.
    void step(float dt);

private:
    using Field = float (Block::*)[3][3][kLanes];
    Vec3 value(Field field, unsigned particle) const {
        const unsigned t = particle / 3, corner = particle % 3, lane = t % kLanes;
        const auto& v = (blocks[t / kLanes].*field)[corner];
        return {v[0][lane], v[1][lane], v[2][lane]};
    }
    // The push of this frame plus gravity into the accelerations of a block:
    // three rand() draws per particle, in particle order.
    void pushAndGravity(Block& block, unsigned count) const;
    template <bool kUniform>
    void runSteps(Block& block, int steps) const;

    bool uniformAcceleration_ = false;  // every acceleration is gravity (no push)
};

class MeshExplode : public AnimatedEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    // A step of the host's time longer than this (seconds) restarts the step
    // accumulator: the frame applies its push and gravity but runs no step.
    static constexpr float kRestartJump = 2.0f;

    const char* getDescription() override { return "Explodes a mesh in triangles."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryModifier; }

    bool setInput(int inputIndex, InputReader* reader) override;
    void clear(int) override;
    void prepare(float time) override;
    bool process(Context* context) override;
    bool drawEditionView() override;
    void declareParameters(ParameterList* list) override;

    FragmentSystem fragments;
    Mesh outputMesh;
    float intensity = 0.75f;         // signed scalar: explosion speed
    float random = 0.5f;             // plain value: random amplitude
    Vec3 forces{0.0f, -5.0f, 0.0f};  // point: tip of the force arrow
    Vec3 forceVector{0.0f, -5.0f, 0.0f};
    Vec3 origin{0, 0, 0};  // point: centre of the explosion
    Vec3 previousOrigin{0, 0, 0};
    float linkedToOrigin = 1.0f;  // toggle

private:
    void publishParticles();
};
