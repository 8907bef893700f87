// Writes the SDK's catalogue header from the module's own table, so that the
// names, categories, library text and the texts of what each effect and
// parameter means, which a host compiles against, are the ones the module was
// built with. The record of those texts, ParamMeaning, is copied from its one
// definition (framework/param_meaning.h). A row without its text stops the
// build.
//
// write_sdk_catalogue OUTPUT_FILE PARAM_MEANING_HEADER
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/catalogue.h"

namespace {

// The header's text before the library text, between the parameter tables and
// the class rows, and after them.
constexpr const char* kOpening = R"text(// The effect classes of the module this SDK was built with, in factory
// order, with what each does and what its parameters mean, and its
// fx_libinfo text. Written at build time from the module's own catalogue;
// do not edit.
#pragma once

#include <cmath>
#include <cstring>

namespace meshfx {

// What a module of this contract returns from fx_libinfo(), byte for byte.
inline constexpr char kLibInfo[] =
    )text";

constexpr const char* kParamMeaningIntro =
    R"text(// What a parameter means to users: the texts of the effects reference, in
// the same words a host shows beside its controls.
)text";

constexpr const char* kClassInfo = R"text(struct EffectClassInfo {
    const char* name;  // what fx_create writes for the index
    int category;      // what getCategory() returns (EffectCategory)
    bool needsUvs;     // draws or changes nothing on a mesh without texture coordinates
    const char* about;            // what the effect does, in users' words
    const ParamMeaning* params;   // one row per parameter name, or null
    int paramCount;
};

// Indexed by the factory index.
inline constexpr EffectClassInfo kEffectClasses[] = {
)text";

constexpr const char* kClosing = R"text(};

// The row of a parameter name (as a scene sets it) of the class at a
// factory index; null for an unknown index or name.
inline const ParamMeaning* findParamMeaning(int classIndex, const char* name) {
    if (classIndex < 0 || classIndex >= int(sizeof kEffectClasses / sizeof kEffectClasses[0]) || !name)
        return nullptr;
    const EffectClassInfo& info = kEffectClasses[classIndex];
    for (int i = 0; i < info.paramCount; ++i)
        if (std::strcmp(info.params[i].name, name) == 0) return &info.params[i];
    return nullptr;
}

}  // namespace meshfx
)text";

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

// The definition of ParamMeaning in the header at path, from "struct" to its
// closing "};"; empty when the header cannot be read or holds none.
std::string paramMeaningDefinition(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    const size_t start = header.find("struct ParamMeaning {");
    if (!in || start == std::string::npos) return "";
    const size_t end = header.find("\n};\n", start);
    return end == std::string::npos ? "" : header.substr(start, end + 4 - start);
}

// An effect's parameter rows, its own first.
std::vector<const fx::ParamMeaning*> flatten(const fx::EffectMeaning& meaning) {
    std::vector<const fx::ParamMeaning*> rows;
    for (const fx::MeaningRows& run : {meaning.own, meaning.shared})
        for (size_t i = 0; i < run.count; ++i) rows.push_back(&run.rows[i]);
    return rows;
}

// What keeps an effect's texts out of the catalogue; empty when nothing does.
std::string problemOf(const fx::EffectMeaning& meaning, const std::vector<const fx::ParamMeaning*>& params) {
    if (!meaning.about || !*meaning.about) return "no text of what it does";
    for (size_t i = 0; i < params.size(); ++i) {
        const fx::ParamMeaning& p = *params[i];
        if (!p.name || !*p.name || !p.meaning || !*p.meaning) return "a parameter row without its name or meaning";
        if (p.choices && (p.namedChoices < 1 || p.namedChoices > p.choiceCount))
            return std::string("\"") + p.name + "\" names more choices than it has";
        for (size_t j = 0; j < i; ++j)
            if (std::strcmp(params[j]->name, p.name) == 0) return std::string("\"") + p.name + "\" has two rows";
    }
    return "";
}

// A double as a literal that reads back as the same double.
std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One parameter's row of the class's array, with its choices' array added to
// tables.
std::string paramRow(const fx::ParamMeaning& p, const std::string& choicesName, std::string& tables) {
    std::string choices = "nullptr";
    if (p.choices) {
        choices = choicesName;
        tables += "inline constexpr const char* " + choices + "[] = {";
        for (int c = 0; c < p.namedChoices; ++c) tables += (c ? ", " : "") + literal(p.choices[c]);
        tables += "};\n";
    }
    return "    {" + literal(p.name) + ",\n     " + literal(p.meaning) + ",\n     " +
           (p.overrides ? literal(p.overrides) : std::string("nullptr")) + ",\n     " + choices + ", " +
           std::to_string(p.choices ? p.namedChoices : 0) + ", " + std::to_string(p.choices ? p.choiceCount : 0) +
           ", " + std::to_string(p.curveOf) + ", {" + exact(p.curve[0]) + ", " + exact(p.curve[1]) + ", " +
           exact(p.curve[2]) + "}},\n";
}

// The parameters' texts, one array per class (added to tables, so that the
// class rows can point at them), and the class rows; false after saying why
// on standard error when an effect's texts are incomplete.
bool writeClasses(std::string& tables, std::string& rows) {
    for (const fx::CatalogueEntry& entry : fx::kCatalogue) {
        const fx::EffectMeaning meaning = entry.meaning();
        const std::vector<const fx::ParamMeaning*> params = flatten(meaning);
        const std::string problem = problemOf(meaning, params);
        if (!problem.empty()) {
            std::fprintf(stderr, "write_sdk_catalogue: %s: %s\n", entry.name, problem.c_str());
            return false;
        }
        const std::string id = std::to_string(entry.index);
        std::string paramsName = "nullptr";
        if (!params.empty()) {
            paramsName = "kParams" + id;
            std::string array = "inline constexpr ParamMeaning " + paramsName + "[] = {\n";
            for (size_t i = 0; i < params.size(); ++i)
                array += paramRow(*params[i], "kChoices" + id + "_" + std::to_string(i), tables);
            tables += array + "};\n\n";
        }
        rows += "    {\"" + std::string(entry.name) + "\", " + std::to_string(entry.category) + ", " +
                (entry.needsUvs ? "true" : "false") + ",\n     " + literal(meaning.about) + ",\n     " + paramsName +
                ", " + std::to_string(params.size()) + "},\n";
    }
    return true;
}

bool writeFile(const char* path, const std::string& text) {
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write the catalogue\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_sdk_catalogue OUTPUT_FILE PARAM_MEANING_HEADER\n");
        return 2;
    }
    const std::string paramMeaning = paramMeaningDefinition(argv[2]);
    if (paramMeaning.empty()) {
        std::fprintf(stderr, "write_sdk_catalogue: %s: no definition of ParamMeaning\n", argv[2]);
        return 1;
    }
    std::string tables;
    std::string rows;
    if (!writeClasses(tables, rows)) return 1;
    const std::string text = kOpening + literal(fx::kLibraryInfo) + ";\n\n" + kParamMeaningIntro + paramMeaning + "\n" +
                             tables + kClassInfo + rows + kClosing;
    return writeFile(argv[1], text) ? 0 : 1;
}
