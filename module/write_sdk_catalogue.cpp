// Writes the SDK's catalogue header from the module's own table, so that the
// names, categories and library text a host compiles against are the ones the
// module was built with.
//
// write_sdk_catalogue OUTPUT_FILE
#include <cstdio>
#include <string>

#include "module/catalogue.h"

namespace {

// A C++ string literal of text.
std::string literal(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '\n': out += "\\n\"\n    \""; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += *c;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sdk_catalogue OUTPUT_FILE\n");
        return 2;
    }
    std::string text =
        "// The effect classes of the module this SDK was built with, in factory\n"
        "// order, and its fx_libinfo text. Written at build time from the module's\n"
        "// own catalogue; do not edit.\n"
        "#pragma once\n"
        "\n"
        "namespace meshfx {\n"
        "\n"
        "// What a module of this contract returns from fx_libinfo(), byte for byte.\n"
        "inline constexpr char kLibInfo[] =\n    ";
    text += literal(fx::kLibraryInfo) + ";\n\n";
    text +=
        "struct EffectClassInfo {\n"
        "    const char* name;  // what fx_create writes for the index\n"
        "    int category;      // what getCategory() returns (EffectCategory)\n"
        "    bool needsUvs;     // draws or changes nothing on a mesh without texture coordinates\n"
        "};\n"
        "\n"
        "// Indexed by the factory index.\n"
        "inline constexpr EffectClassInfo kEffectClasses[] = {\n";
    for (const fx::CatalogueEntry& entry : fx::kCatalogue)
        text += "    {\"" + std::string(entry.name) + "\", " + std::to_string(entry.category) + ", " +
                (entry.needsUvs ? "true" : "false") + "},\n";
    text += "};\n\n}  // namespace meshfx\n";

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write the catalogue\n", argv[1]);
        return 1;
    }
    return 0;
}
