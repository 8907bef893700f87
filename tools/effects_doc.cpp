// Writes the parameter tables of the effects reference (docs/effects.md) from
// the loaded module (names, kinds, defaults, inputs) and the SDK catalogue's
// texts, so that the reference says what `fxhost params` and the viewer say.
// Each effect's section holds its table between two markers:
//
//   <!-- parameters of MeshPlan: written by fxhost_effects_doc -->
//   ...
//   <!-- end of parameters -->
//
// Everything outside the markers is left as written.
//
//   fxhost_effects_doc [--check] [--module FILE] [--pictures LIST] DOC.md
//
// --check changes nothing and fails, naming the first difference, when the
// file is not what the writer would make of it (the test effects_doc runs it).
// --pictures checks the list of parameter sweeps that scripts/docs-pictures.sh
// renders (docs/effects-pictures.txt: effect, parameter, scene, from, to,
// steps, tab-separated): each names an effect and one of its parameters, and
// the document shows its picture, effects/EFFECT_SLUG.png.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <meshfx/catalogue.h>

#include "host/base/host_error.h"
#include "host/base/host_objects.h"
#include "host/base/module_loader.h"
#include "host/scene/param_info.h"

namespace {

const char* const kEndMarker = "<!-- end of parameters -->";

std::string beginMarker(const std::string& className) {
    return "<!-- parameters of " + className + ": written by fxhost_effects_doc -->";
}

// Text inside a table cell: a bar would end the cell.
std::string cell(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string table(const fxhost::Module& module, int index) {
    const fxhost::EffectInstance effect(module, index);
    if (!effect.valid()) throw fxhost::HostError("the module gives no effect at index " + std::to_string(index));
    const std::vector<fxhost::ParamInfo> params = fxhost::describeParameters(effect.registry(), index);
    const std::vector<fxhost::InputInfo> inputs = fxhost::describeInputs(effect.registry());
    std::ostringstream out;
    if (params.empty()) {
        out << "No parameters.\n";
    } else {
        out << "| parameter | kind | default | what it does |\n|---|---|---|---|\n";
        for (const fxhost::ParamInfo& p : params) {
            std::string text = p.meaning.empty() ? "(no text)" : p.meaning;
            if (p.choiceCount > 0) {
                text += "<br>Entries (value): ";
                for (size_t k = 0; k < p.choices.size(); ++k)
                    text += (k ? ", " : "") + p.choices[k] + " `" +
                            fxhost::shortNumber(float(k) / float(p.choiceCount)).dump() + "`";
                if (int(p.choices.size()) < p.choiceCount)
                    text += "; values up to 1 pick the " + std::to_string(p.choiceCount - int(p.choices.size())) +
                            " unnamed entries";
                text += ".";
            }
            if (!p.overrides.empty()) text += "<br>*The effect sets it:* " + p.overrides + ".";
            const std::string kind = p.choiceCount > 0 ? "choice of " + std::to_string(p.choiceCount) : p.kind;
            out << "| `" << p.name << "` | " << kind << " | `" << p.defaultValue.dump() << "` | " << cell(text)
                << " |\n";
        }
    }
    for (const fxhost::InputInfo& i : inputs)
        out << "\nInput " << i.index << ", \"" << i.label << "\": a scene gives it as `" << i.sceneKey << "`.\n";
    return out.str();
}

// doc with every effect's table rewritten; throws on a missing or broken marker.
std::string rewrite(const fxhost::Module& module, const std::string& doc) {
    std::string out = doc;
    for (int index = 0; index < kEffectClassCount; ++index) {
        const std::string name = meshfx::kEffectClasses[index].name;
        const std::string begin = beginMarker(name);
        const size_t at = out.find(begin);
        if (at == std::string::npos) throw fxhost::HostError("no section marker for " + name + ": " + begin);
        const size_t from = at + begin.size();
        const size_t end = out.find(kEndMarker, from);
        if (end == std::string::npos) throw fxhost::HostError("the parameters of " + name + " have no end marker");
        out.replace(from, end - from, "\n" + table(module, index));
    }
    return out;
}

// The picture file of a sweep: the parameter name lowercased, every other
// character '-'.
std::string pictureOf(const std::string& effect, const std::string& param) {
    std::string slug;
    for (const char c : param) {
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        slug += std::isalnum(static_cast<unsigned char>(lower)) ? lower : '-';
    }
    return "effects/" + effect + "_" + slug + ".png";
}

// Throws on the first line of the list that names no effect or parameter, or
// whose picture the document does not show.
void checkPictures(const std::string& listPath, const std::string& doc) {
    std::ifstream in(listPath);
    if (!in) throw fxhost::HostError(listPath + ": cannot read it");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        const std::string where = listPath + ":" + std::to_string(number) + ": ";
        if (fields.size() != 6) throw fxhost::HostError(where + "give effect, parameter, scene, from, to, steps");
        int index = -1;
        for (int i = 0; i < kEffectClassCount; ++i)
            if (fields[0] == meshfx::kEffectClasses[i].name) index = i;
        if (index < 0) throw fxhost::HostError(where + "no effect " + fields[0]);
        // A point's or a colour's component ("axis x.x") is swept by its group's name.
        std::string param = fields[1];
        if (param.size() > 2 && param[param.size() - 2] == '.' && !meshfx::findParamMeaning(index, param.c_str()))
            param.resize(param.size() - 2);
        if (!meshfx::findParamMeaning(index, param.c_str()))
            throw fxhost::HostError(where + fields[0] + " has no parameter \"" + fields[1] + "\"");
        const std::string picture = pictureOf(fields[0], fields[1]);
        if (doc.find("](" + picture + ")") == std::string::npos)
            throw fxhost::HostError(where + "the document does not show " + picture);
    }
}

// The first line where a and b differ (1-based).
int firstDifference(const std::string& a, const std::string& b) {
    int line = 1;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false, usable = true;
    std::string modulePath, picturesPath, path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc)
            modulePath = argv[++i];
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            picturesPath = argv[++i];
        else if (path.empty() && argv[i][0] != '-')
            path = argv[i];
        else
            usable = false;
    }
    if (!usable || path.empty()) {
        std::fprintf(stderr, "usage: fxhost_effects_doc [--check] [--module FILE] [--pictures LIST] DOC.md\n");
        return 2;
    }
    try {
        fxhost::Module module;
        if (!module.load(modulePath.empty() ? fxhost::defaultModulePath() : modulePath))
            throw fxhost::HostError(module.error());
        std::ifstream in(path, std::ios::binary);
        if (!in) throw fxhost::HostError("cannot read it");
        const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string written = rewrite(module, doc);
        if (!picturesPath.empty()) checkPictures(picturesPath, written);
        if (check) {
            if (written == doc) return 0;
            std::fprintf(stderr,
                         "%s: the parameter tables differ from the module's from line %d: run "
                         "fxhost_effects_doc %s\n",
                         path.c_str(), firstDifference(doc, written), path.c_str());
            return 1;
        }
        if (written != doc) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << written;
            if (!out.flush()) throw fxhost::HostError("cannot write it");
        }
        return 0;
    } catch (const fxhost::HostError& e) {
        std::fprintf(stderr, "fxhost_effects_doc: %s: %s\n", path.c_str(), e.what());
        return 1;
    }
}
