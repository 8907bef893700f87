// The module's three exports.
#include <cstring>

#include "framework/effect.h"
#include "framework/record_layout.h"
#include "module/catalogue.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

FX_EXPORT const char* fx_libinfo() { return fx::kLibraryInfo; }

// Writes the class name (with its zero, at most kEffectNameCapacity bytes)
// before allocating, so a failed allocation still leaves the name written.
FX_EXPORT Effect* fx_create(int index, char* nameOut) {
    if (index < 0 || index >= kEffectClassCount) return nullptr;
    const fx::CatalogueEntry& entry = fx::kCatalogue[index];
    if (nameOut) std::memcpy(nameOut, entry.name, std::strlen(entry.name) + 1);
    return entry.create();
}

FX_EXPORT void fx_delete(Effect* effect) { delete effect; }
