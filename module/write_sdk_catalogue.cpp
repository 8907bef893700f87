// Writes the SDK's catalogue header from the module's own table, so that the
// names, categories, library text and the texts of what each effect and
// parameter means, which a host compiles against, are the ones the module was
// built with. A row without its text stops the build.
//
// write_sdk_catalogue OUTPUT_FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// An effect's parameter rows, its own first.
std::vector<const fx::ParamMeaning*> flatten(const fx::EffectMeaning& meaning) {
    std::vector<const fx::ParamMeaning*> rows;
    for (const fx::MeaningRows& run : {meaning.own, meaning.shared})
        for (size_t i = 0; i < run.count; ++i) rows.push_back(&run.rows[i]);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sdk_catalogue OUTPUT_FILE\n");
        return 2;
    }
    std::string text =
        "// The effect classes of the module this SDK was built with, in factory\n"
        "// order, with what each does and what its parameters mean, and its\n"
        "// fx_libinfo text. Written at build time from the module's own catalogue;\n"
        "// do not edit.\n"
        "#pragma once\n"
        "\n"
        "#include <cstring>\n"
        "\n"
        "namespace meshfx {\n"
        "\n"
        "// What a module of this contract returns from fx_libinfo(), byte for byte.\n"
        "inline constexpr char kLibInfo[] =\n    ";
    text += literal(fx::kLibraryInfo) + ";\n\n";
    // The parameters' texts first, one array per class, so that the class
    // rows can point at them.
    std::string tables;
    std::string rows;
    for (const fx::CatalogueEntry& entry : fx::kCatalogue) {
        const fx::EffectMeaning meaning = entry.meaning();
        const std::vector<const fx::ParamMeaning*> params = flatten(meaning);
        std::string problem;
        if (!meaning.about || !*meaning.about) problem = "no text of what it does";
        for (size_t i = 0; i < params.size() && problem.empty(); ++i) {
            const fx::ParamMeaning& p = *params[i];
            if (!p.name || !*p.name || !p.meaning || !*p.meaning)
                problem = "a parameter row without its name or meaning";
            else if (p.choices && (p.namedChoices < 1 || p.namedChoices > p.choiceCount))
                problem = std::string("\"") + p.name + "\" names more choices than it has";
            for (size_t j = 0; j < i && problem.empty(); ++j)
                if (std::strcmp(params[j]->name, p.name) == 0) problem = std::string("\"") + p.name + "\" has two rows";
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "write_sdk_catalogue: %s: %s\n", entry.name, problem.c_str());
            return 1;
        }
        const std::string id = std::to_string(entry.index);
        std::string paramsName = "nullptr";
        if (!params.empty()) {
            paramsName = "kParams" + id;
            std::string array = "inline constexpr ParamMeaning " + paramsName + "[] = {\n";
            for (size_t i = 0; i < params.size(); ++i) {
                const fx::ParamMeaning& p = *params[i];
                std::string choices = "nullptr";
                if (p.choices) {
                    choices = "kChoices" + id + "_" + std::to_string(i);
                    tables += "inline constexpr const char* " + choices + "[] = {";
                    for (int c = 0; c < p.namedChoices; ++c) tables += (c ? ", " : "") + literal(p.choices[c]);
                    tables += "};\n";
                }
                array += "    {" + literal(p.name) + ",\n     " + literal(p.meaning) + ",\n     " +
                         (p.overrides ? literal(p.overrides) : std::string("nullptr")) + ",\n     " + choices + ", " +
                         std::to_string(p.choices ? p.namedChoices : 0) + ", " +
                         std::to_string(p.choices ? p.choiceCount : 0) + "},\n";
            }
            tables += array + "};\n\n";
        }
        rows += "    {\"" + std::string(entry.name) + "\", " + std::to_string(entry.category) + ", " +
                (entry.needsUvs ? "true" : "false") + ",\n     " + literal(meaning.about) + ",\n     " + paramsName +
                ", " + std::to_string(params.size()) + "},\n";
    }
    text +=
        "// What a parameter means to users: the texts of the effects reference, in\n"
        "// the same words a host shows beside its controls.\n"
        "struct ParamMeaning {\n"
        "    const char* name;        // the name a scene sets: the declared name less its kind suffix\n"
        "                             // (\" [b]\", \" [s]\", a colour's or point's component)\n"
        "    const char* meaning;     // one to three sentences\n"
        "    const char* overrides;   // when the effect replaces a value the host set; null when never\n"
        "    const char* const* choices;  // a choice parameter's named entries in index order, or null\n"
        "    int namedChoices;        // entries named in choices\n"
        "    int choiceCount;         // n: entry k is picked by the value k / n (0: not a choice)\n"
        "};\n"
        "\n";
    text += tables;
    text +=
        "struct EffectClassInfo {\n"
        "    const char* name;  // what fx_create writes for the index\n"
        "    int category;      // what getCategory() returns (EffectCategory)\n"
        "    bool needsUvs;     // draws or changes nothing on a mesh without texture coordinates\n"
        "    const char* about;            // what the effect does, in users' words\n"
        "    const ParamMeaning* params;   // one row per parameter name, or null\n"
        "    int paramCount;\n"
        "};\n"
        "\n"
        "// Indexed by the factory index.\n"
        "inline constexpr EffectClassInfo kEffectClasses[] = {\n";
    text += rows;
    text +=
        "};\n"
        "\n"
        "// The row of a parameter name (as a scene sets it) of the class at a\n"
        "// factory index; null for an unknown index or name.\n"
        "inline const ParamMeaning* findParamMeaning(int classIndex, const char* name) {\n"
        "    if (classIndex < 0 || classIndex >= int(sizeof kEffectClasses / sizeof kEffectClasses[0]) || !name)\n"
        "        return nullptr;\n"
        "    const EffectClassInfo& info = kEffectClasses[classIndex];\n"
        "    for (int i = 0; i < info.paramCount; ++i)\n"
        "        if (std::strcmp(info.params[i].name, name) == 0) return &info.params[i];\n"
        "    return nullptr;\n"
        "}\n"
        "\n"
        "}  // namespace meshfx\n";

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
