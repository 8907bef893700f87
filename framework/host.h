// The host's objects as the library sees them (host SDK).
//
// The library calls these only through their virtual tables; the slot of each
// operation is fixed, so unused slots are filled with reservedN() placeholders
// that the library never calls. The library never deletes a host object.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/vector.h"

class Effect;
struct Mesh;
struct Texture;

// One curve of the host's spline record.
struct SplineCurve {
    std::vector<Vec3> points;
    uint8_t hostReserved[16];  // the host's own; not read
    uint8_t closed;            // nonzero: closed curve
    float tag;
};

// The host's spline record; read only for the library.
struct Spline {
    std::vector<SplineCurve>* curves;  // null: no curve
};

// Input types of addInput().
enum InputType : int {
    kInputInteger = 0,
    kInputMeshFile = 6,
    kInputEffectList = 7,
};

// What a registered parameter is, told by the end of the name that
// addParameter is given; a name ending in none of these is a plain value,
// 0..1. A colour registers its components as kRed, kGreen, kBlue (and
// kAlpha), a point as kPointX, kPointY, kPointZ; a toggle and a colour's blue
// share one suffix, and only the order of registration tells them apart.
struct ParamKindSuffix {
    static constexpr const char* kToggle = " [b]";
    static constexpr const char* kSigned = " [s]";
    static constexpr const char* kRed = " [r]";
    static constexpr const char* kGreen = " [g]";
    static constexpr const char* kBlue = " [b]";
    static constexpr const char* kAlpha = " [a]";
    static constexpr const char* kPointX = " [p3x]";
    static constexpr const char* kPointY = " [p3y]";
    static constexpr const char* kPointZ = " [p3z]";
};

// A point parameter's components lie within -kParamPointBound..
// kParamPointBound (the module holds them there), every other kind's values
// within 0..1: far beyond any scene's extent, and small enough that squares of
// sums of coordinates stay finite.
inline constexpr float kParamPointBound = 1.0e6f;

class ParameterList {
public:
    virtual void reserved0() {}
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void reserved5() {}
    // Registers a float field; the host copies the name during the call.
    virtual bool addParameter(const char* name, float* field) = 0;             // 6
    virtual bool addInput(int type, const char* label, const char* name) = 0;  // 7

protected:
    ~ParameterList() = default;
};

class InputReader {
public:
    virtual void reserved0() {}
    // Writes input inputIndex into destination: a Mesh for type 6, an
    // EffectList* for type 7, an int32_t for type 0. False: nothing was read.
    virtual bool read(int inputIndex, void* destination) = 0;  // 1

protected:
    ~InputReader() = default;
};

class RenderTarget;

class Context {
public:
    virtual void reserved0() {}
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void pushState() = 0;       // 3
    virtual void popState() = 0;        // 4
    virtual int lightingEnabled() = 0;  // 5
    virtual void reserved6() {}
    virtual void reserved7() {}
    virtual void reserved8() {}
    virtual void reserved9() {}
    virtual bool hasMesh(int channel) = 0;  // 10
    virtual void setMesh(Mesh* mesh) = 0;   // 11
    virtual void reserved12() {}
    virtual Mesh* getMesh() = 0;  // 13
    virtual void reserved14() {}
    virtual void reserved15() {}
    virtual bool hasSpline(int channel) = 0;  // 16
    virtual void reserved17() {}
    virtual void reserved18() {}
    virtual Spline* getSpline() = 0;  // 19
    virtual void reserved20() {}
    virtual void reserved21() {}
    virtual void reserved22() {}
    virtual void reserved23() {}
    virtual void reserved24() {}
    virtual void reserved25() {}
    virtual void reserved26() {}
    virtual void reserved27() {}
    virtual bool hasTexture(int channel) = 0;  // 28
    virtual void reserved29() {}
    virtual void reserved30() {}
    virtual Texture* getTexture() = 0;  // 31
    virtual void reserved32() {}
    virtual void reserved33() {}
    virtual void reserved34() {}
    virtual void reserved35() {}
    virtual void reserved36() {}
    virtual void reserved37() {}
    virtual void reserved38() {}
    virtual void reserved39() {}
    virtual void reserved40() {}
    // A record of at least 57 bytes; byte 56 is the parallel-view flag.
    virtual const uint8_t* getViewSettings() = 0;  // 41
    virtual void reserved42() {}
    virtual void reserved43() {}
    virtual void reserved44() {}
    virtual void reserved45() {}
    virtual void reserved46() {}
    virtual void reserved47() {}
    virtual void reserved48() {}
    virtual void reserved49() {}
    virtual void reserved50() {}
    virtual void reserved51() {}
    virtual void reserved52() {}
    virtual void reserved53() {}
    virtual void reserved54() {}
    virtual void reserved55() {}
    virtual void reserved56() {}
    virtual void reserved57() {}
    virtual void enterChild(Effect* child) = 0;  // 58
    virtual void leaveChild(Effect* child) = 0;  // 59
    // Makes an off-screen target, or leaves *out null.
    virtual void createRenderTarget(RenderTarget** out, int width, int height, int flags) = 0;  // 60

protected:
    ~Context() = default;
};

// Byte of the view-settings record that holds the parallel-view flag.
inline constexpr int kViewSettingsParallelByte = 56;

class RenderTarget {
public:
    virtual void reserved0() {}
    virtual void release() = 0;  // 1
    virtual void reserved2() {}
    virtual void begin(Context* context) = 0;  // 3
    virtual void end(Context* context) = 0;    // 4
    virtual void reserved5() {}
    virtual Texture* texture() = 0;  // 6

protected:
    ~RenderTarget() = default;
};

class EffectList {
public:
    virtual void reserved0() {}
    virtual unsigned count() = 0;            // 1
    virtual Effect* at(unsigned index) = 0;  // 2

protected:
    ~EffectList() = default;
};
