// Modules with the three exports of mesh.fx that speak another contract, one
// difference each (OTHER_CONTRACT): a host built on the SDK must refuse them.
//   1  another fx_libinfo text
//   2  the right text, but the factory names its class 3 differently
//   3  the right text and names, but effects of another interface version
//   4  the right text and names, and one class more
#include <meshfx/meshfx.h>

#include <cstring>

namespace {

class OtherEffect final : public Effect {
public:
    const char* getDescription() override { return "another effect"; }
    const char* getAuthor() override { return "someone else"; }
    int getCategory() override { return kCategoryRenderer; }
    int interfaceVersion() override { return OTHER_CONTRACT == 3 ? 101 : kInterfaceVersion; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* fx_libinfo() {
    return OTHER_CONTRACT == 1 ? "Another effects library." : meshfx::kLibInfo;
}

extern "C" __attribute__((visibility("default"))) Effect* fx_create(int index, char* nameOut) {
    const int count = OTHER_CONTRACT == 4 ? meshfx::kEffectCount + 1 : meshfx::kEffectCount;
    if (index < 0 || index >= count) return nullptr;
    const char* name = index < meshfx::kEffectCount ? meshfx::kEffectNames[index] : "MeshExtra";
    if (OTHER_CONTRACT == 2 && index == 3) name = "MeshImplode";
    if (nameOut) std::strcpy(nameOut, name);
    return new OtherEffect;
}

extern "C" __attribute__((visibility("default"))) void fx_delete(Effect* effect) { delete effect; }
