// A module with the three exports of mesh.fx that speaks another contract: a
// host built on the SDK must refuse it.
struct Effect;

extern "C" __attribute__((visibility("default"))) const char* fx_libinfo() {
    return "Another effects library.\nIts records are not mesh.fx records.";
}
extern "C" __attribute__((visibility("default"))) Effect* fx_create(int, char*) { return nullptr; }
extern "C" __attribute__((visibility("default"))) void fx_delete(Effect*) {}
