/*
 * Checks a mesh file's bytes before an importer reads them, picking OFF, STL, PLY or glTF/GLB
 * checks by the name's extension. Each check reads only what the file declares (counts, list
 * lengths, buffer sizes) and throws HostError "<name>: <problem>" when a count passes ReaderLimits
 * or more than the file can hold. It returns an estimate of vertices plus face corners, which
 * checkMeshFile passes to checkReadCap against the memory cap. Other extensions are estimated at
 * one element per four bytes. All counting saturates at kSaturated, so an overflowing declaration
 * compares larger than any limit instead of wrapping.
 */
#include "host/io/mesh_file_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

#include "host/io/reader_limits.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"
#include "host/io/json_reading.h"

namespace fxhost {

namespace {

// The value saturating arithmetic sticks at; as a limit or a byte count it means no bound.
constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

std::string str(uint64_t n) { return std::to_string(n); }

[[noreturn]] void refuse(const std::string& name, const std::string& problem) {
    throw HostError(name + ": " + problem);
}

// For example kSaturated - 1 plus 5 gives kSaturated, not 3.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }
// The b != 0 test keeps the division away from zero; anything times zero is 0.
uint64_t saturatingMul(uint64_t a, uint64_t b) { return b != 0 && a > kSaturated / b ? kSaturated : a * b; }

bool startsWith(const std::string& bytes, const char* prefix) {
    return bytes.compare(0, std::strlen(prefix), prefix) == 0;
}

// Leading decimal digits, saturating; false when there are none.
bool parseCount(const std::string& token, uint64_t& value) {
    // "12abc" gives 12 and true, "abc" gives 0 and false, and a 30-digit run saturates to
    // kSaturated, which every later limit refuses.
    value = 0;
    size_t i = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = saturatingAdd(saturatingMul(value, 10), uint64_t(token[i] - '0'));
    return i > 0;
}

// A declared count against the reader's limit and against the bytes that must
// hold its elements (at least minBytesEach per element).
void checkDeclared(const std::string& name, const std::string& what, uint64_t count, uint64_t limit,
                   uint64_t availableBytes, uint64_t minBytesEach) {
    // The limit is tested first, so an overlong count names the reader's limit; a minBytesEach of
    // 0 with kSaturated bytes turns the size test off.
    if (count > limit)
        refuse(name, "declares " + str(count) + " " + what + ", more than the reader accepts (" + str(limit) + ")");
    if (saturatingMul(count, minBytesEach) > availableBytes)
        refuse(name, "declares " + str(count) + " " + what + ", more than the file can hold (" + str(availableBytes) +
                         " bytes)");
}

// The memory of one read, estimated from what the file declares.
void checkReadCap(const std::string& name, uint64_t elements) {
    // The product saturates, so even an absurd count is refused rather than wrapping to a small
    // size.
    if (saturatingMul(elements, ReaderLimits::kReadBytesPerElement) > ReaderLimits::kMaxReadBytes)
        refuse(name, "too large to read: about " +
                         str(saturatingMul(elements, ReaderLimits::kReadBytesPerElement) >> 20) + " MiB for its " +
                         str(elements) + " vertices and face corners; a read may take at most " +
                         str(ReaderLimits::kMaxReadBytes >> 20) + " MiB");
}

// Stops after most words, so only a header's first words are split; a '#' starts a comment only at
// the start of a word, and "ab#c" stays one word.
std::vector<std::string> words(const std::string& text, size_t most) {
    std::vector<std::string> out;
    size_t i = 0;
    while (out.size() < most && i < text.size()) {
        if (text[i] == '#') {  // a comment, to the end of its line
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

// ---------------------------------------------------------------------------
// OFF: "[ST][C][N][4][n]OFF", the dimension when n is given, then the vertex,
// face and edge counts.

bool offKeyword(const std::string& token, bool& hasDimension) {
    // The prefixes are optional but must come in this order: "STCOFF" leaves "OFF" and passes,
    // while "NCOFF" leaves "COFF" and fails.
    std::string rest = token;
    auto take = [&](const char* prefix) {
        if (!startsWith(rest, prefix)) return false;
        rest.erase(0, std::strlen(prefix));
        return true;
    };
    take("ST");
    take("C");
    take("N");
    take("4");
    hasDimension = take("n");
    return rest == "OFF";
}

uint64_t checkOff(const std::string& bytes, const std::string& name) {
    // Five words are enough: the keyword, an optional dimension, and the three counts.
    const std::vector<std::string> tokens = words(bytes, 5);
    bool hasDimension = false;
    size_t first = 0;
    // Without a recognised keyword the counts are read from the first word.
    if (!tokens.empty() && offKeyword(tokens[0], hasDimension)) first = 1;
    if (hasDimension) ++first;
    const char* what[3] = {"vertices", "faces", "edges"};
    uint64_t counts[3] = {0, 0, 0};
    // The loop stops at the first word that is not a number, and any count not read stays 0.
    for (size_t k = 0; k < 3 && first + k < tokens.size(); ++k)
        if (!parseCount(tokens[first + k], counts[k])) break;
    // A vertex line holds at least three numbers ("0 0 0"), a face line at
    // least its corner count and a separator.
    checkDeclared(name, what[0], counts[0], ReaderLimits::kMaxVertices, bytes.size(), 6);
    // A face line is at least its corner count and one separator, so two bytes.
    checkDeclared(name, what[1], counts[1], ReaderLimits::kMaxFaces, bytes.size(), 2);
    // Edges are only held to a limit; 0 bytes each against kSaturated skips the size test.
    checkDeclared(name, what[2], counts[2], 3ull * ReaderLimits::kMaxFaces, kSaturated, 0);
    // Three corners a face: 8 vertices and 6 faces estimate 8 + 18 = 26.
    return counts[0] + 3 * counts[1];
}

// ---------------------------------------------------------------------------
// STL: text that starts with "solid", or binary: an 80-byte header, the
// triangle count, 50 bytes per triangle.

uint64_t checkStl(const std::string& bytes, const std::string& name) {
    size_t i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    // compare accepts a position equal to the size, so an all-whitespace file simply fails the
    // test.
    const bool text = bytes.compare(i, 5, "solid") == 0;
    // Too short for a binary header: text is estimated at a quarter of its bytes, anything else is
    // refused.
    if (bytes.size() < 84) {
        if (text) return bytes.size() / 4;
        refuse(name, "not an STL file: not text starting with \"solid\", and too short (" + str(bytes.size()) +
                         " bytes) for binary STL's 84-byte header");
    }
    uint32_t triangles = 0;
    std::memcpy(&triangles, bytes.data() + 80, 4);  // little-endian, as on every host we build for
    // 12 triangles need 84 + 600 = 684 bytes; a file of exactly that size is taken as binary even
    // when it starts with "solid".
    const uint64_t expected = 84 + uint64_t(triangles) * 50;
    if (expected == bytes.size()) {
        checkDeclared(name, "triangles", triangles, ReaderLimits::kMaxFaces, kSaturated, 0);
        // Three vertices and three corners a triangle.
        return 6ull * triangles;
    }
    // The size does not match binary, so only text remains.
    if (text) return bytes.size() / 4;
    refuse(name, "not an STL file: not text starting with \"solid\", and as binary STL it declares " + str(triangles) +
                     " triangles, which take " + str(expected) + " bytes, but the file has " + str(bytes.size()));
}

// ---------------------------------------------------------------------------
// PLY: the header declares each element's count and properties; a binary
// body's lists declare their own lengths. Each must fit in the file.

struct PlyProperty {
    bool list = false;
    unsigned countSize = 0, valueSize = 0;  // bytes in a binary body; 0 for no known type
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// An unknown type name gives 0, which stops the binary walk.
unsigned plyTypeSize(const std::string& type) {
    static const struct {
        const char* name;
        unsigned size;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
                 {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types)
        if (type == t.name) return t.size;
    return 0;
}

// Every list's length in a binary body, read as a reader reads it, against
// the rest of the file. A body that ends early, or a type we do not know,
// ends the walk: the importer reports those.
void checkPlyBinaryBody(const std::string& bytes, const std::string& name, const std::vector<PlyElement>& elements,
                        size_t at, bool little) {
    const size_t size = bytes.size();
    for (const PlyElement& element : elements) {
        for (uint64_t e = 0; e < element.count; ++e) {
            for (const PlyProperty& property : element.properties) {
                // An unknown value or count type leaves the remaining layout unknowable, so the
                // walk ends.
                if (property.valueSize == 0 || (property.list && property.countSize == 0)) return;
                if (!property.list) {
                    // at never passes size, since every advance is tested against the bytes left
                    // first; this keeps size - at from wrapping.
                    if (size - at < property.valueSize) return;
                    at += property.valueSize;
                    continue;
                }
                const size_t width = property.countSize;
                if (size - at < width) return;
                uint64_t n = 0;
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
                // Little-endian takes bytes in order, big-endian reversed: a big-endian ushort
                // 0x01 0x02 gives 258.
                for (size_t b = 0; b < width; ++b) n |= uint64_t(p[little ? b : width - 1 - b]) << (8 * b);
                at += width;
                // Signed lengths read as unsigned: a negative one is huge and refused.
                if (saturatingMul(n, property.valueSize) > size - at)
                    refuse(name, element.name + " " + str(e) + " declares a list of " + str(n) +
                                     " values, more than the rest of the file can hold");
                // n * valueSize fits here, having just been held to the bytes left.
                at += size_t(n) * property.valueSize;
            }
        }
    }
}

uint64_t checkPly(const std::string& bytes, const std::string& name) {
    // Any format word other than the two binary ones leaves the encoding Ascii.
    enum class Encoding { Ascii, Little, Big } encoding = Encoding::Ascii;
    bool formatSeen = false, ended = false;
    std::vector<PlyElement> elements;
    uint64_t total = 0, demand = 0;
    // Stays at the file's end unless end_header is found.
    size_t bodyStart = bytes.size();
    // Starts after the first line, which holds the file's magic word; each pass begins at a
    // newline and steps past it.
    for (size_t at = bytes.find('\n'); at != std::string::npos && at < bytes.size();) {
        ++at;
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        // Six words cover the longest line read, "property list uchar int vertex_indices" (five).
        const std::vector<std::string> w = words(bytes.substr(at, end - at), 6);
        at = end;
        if (w.empty()) continue;
        if (w[0] == "end_header") {
            // min covers an end_header on the file's last line with no newline after it.
            bodyStart = std::min(end + 1, bytes.size());
            ended = true;
            break;
        }
        if (w[0] == "format" && w.size() > 1) {
            formatSeen = true;
            encoding = w[1] == "binary_little_endian" ? Encoding::Little
                       : w[1] == "binary_big_endian"  ? Encoding::Big
                                                      : Encoding::Ascii;
        } else if (w[0] == "element" && w.size() == 3) {
            PlyElement element;
            element.name = w[1];
            // An element whose count is not a number is not recorded.
            if (!parseCount(w[2], element.count)) continue;
            // Only vertex and face have reader limits; other elements are bounded by the file size
            // alone.
            const uint64_t limit = element.name == "vertex" ? ReaderLimits::kMaxVertices
                                   : element.name == "face" ? ReaderLimits::kMaxFaces
                                                            : kSaturated;
            checkDeclared(name, element.name + " elements", element.count, limit, bytes.size(), 1);
            total = saturatingAdd(total, element.count);
            // Faces count three corners each: 8 vertices and 12 faces give 8 + 36 = 44.
            demand = saturatingAdd(demand, element.name == "face" ? 3 * element.count : element.count);
            elements.push_back(element);
        } else if (w[0] == "property" && !elements.empty()) {
            PlyProperty property;
            // "property list uchar int vertex_indices" gives countSize 1 and valueSize 4.
            if (w.size() == 5 && w[1] == "list") {
                property.list = true;
                property.countSize = plyTypeSize(w[2]);
                property.valueSize = plyTypeSize(w[3]);
            } else if (w.size() == 3) {
                property.valueSize = plyTypeSize(w[1]);
            }
            // A property line of any other shape is kept with zero sizes, which ends the binary
            // walk at it.
            elements.back().properties.push_back(property);
        }
    }
    // Without these the importer's header reader has run off the end of the
    // file: a header it cannot finish is said in our words.
    if (!ended) refuse(name, "PLY header without end_header");
    if (!formatSeen) refuse(name, "PLY header without a format line");
    // Every element takes at least a byte, so the sum of counts cannot exceed the file size.
    if (total > bytes.size()) refuse(name, "declares " + str(total) + " elements in all, more than the file can hold");
    checkReadCap(name, demand);  // before the body is walked
    // An ASCII body declares no list lengths in binary form, so only binary bodies are walked.
    if (encoding != Encoding::Ascii) checkPlyBinaryBody(bytes, name, elements, bodyStart, encoding == Encoding::Little);
    return demand;
}

// ---------------------------------------------------------------------------
// glTF: buffers, views of them, and accessors into the views; the importer
// allocates for every accessor's count (zeros when it has no view). Every
// count must fit in the data behind it; data must be in the file (a data: URI
// or the binary chunk of .glb) or in a file beside it.

Json parseGltfJson(const std::string& text) {
    // Any parse error gives null, which checkGltfDocument passes without a check, leaving the
    // message to the importer.
    try {
        return Json::parse(text);
    } catch (const Json::exception&) {
        return Json();
    }
}

// A missing key gives fallback; a negative value, a float such as 2.0, a string or any other kind
// is refused.
uint64_t wholeNumber(const Json& object, const char* key, const std::string& name, const std::string& where,
                     uint64_t fallback) {
    if (!object.is_object() || !object.contains(key)) return fallback;
    const Json& v = object[key];
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
        refuse(name, where + "." + key + " must be a whole number of at least 0");
    return v.get<uint64_t>();
}

// glTF 2 lists things in arrays and refers to them by index; glTF 1 in objects
// by name.
const Json* member(const Json& collection, const Json& id) {
    // An index may arrive as unsigned or as signed integer; both are bounds-checked against the
    // array.
    if (collection.is_array() && id.is_number_unsigned() && id.get<uint64_t>() < collection.size())
        return &collection[size_t(id.get<uint64_t>())];
    if (collection.is_array() && id.is_number_integer() && id.get<int64_t>() >= 0 &&
        uint64_t(id.get<int64_t>()) < collection.size())
        return &collection[size_t(id.get<int64_t>())];
    if (collection.is_object() && id.is_string() && collection.contains(id.get<std::string>()))
        return &collection[id.get<std::string>()];
    return nullptr;
}

// Components times bytes each: VEC3 with component type 5126 gives 3 * 4 = 12; types 5120 and 5121
// take 1 byte, 5122 and 5123 take 2, and any other or a missing type takes 4.
uint64_t accessorElementSize(const Json& accessor) {
    uint64_t components = 1;
    if (accessor.contains("type") && accessor["type"].is_string()) {
        const std::string type = accessor["type"].get<std::string>();
        components = type == "VEC2"   ? 2
                     : type == "VEC3" ? 3
                     : type == "VEC4" ? 4
                     : type == "MAT2" ? 4
                     : type == "MAT3" ? 9
                     : type == "MAT4" ? 16
                                      : 1;
    }
    uint64_t bytes = 4;
    if (accessor.contains("componentType") && accessor["componentType"].is_number_integer()) {
        const int64_t c = accessor["componentType"].get<int64_t>();
        bytes = (c == 5120 || c == 5121) ? 1 : (c == 5122 || c == 5123) ? 2 : 4;
    }
    return components * bytes;
}

// Size of a buffer file that a glTF names: a plain file name or relative path
// inside the mesh's own folder (no absolute path, no "..", no scheme), which
// must exist as a regular file.
uint64_t besideFileBytes(const std::string& name, const std::string& uri, const std::string& where) {
    // Refuses absolute paths, "..", schemes and drive letters (':'), backslashes, and
    // percent-escapes, so the name is used as written.
    const bool plain = !uri.empty() && uri[0] != '/' && uri.find("..") == std::string::npos &&
                       uri.find(':') == std::string::npos && uri.find('\\') == std::string::npos &&
                       uri.find('%') == std::string::npos;
    if (!plain)
        refuse(name, where + " refers to \"" + uri.substr(0, 64) +
                         "\", which is not a file beside the mesh (give a name inside the mesh's folder, an "
                         "embedded data: URI, or use .glb)");
    // A name without a folder is looked up relative to the working directory.
    const std::string path = name.find('/') == std::string::npos ? uri : folderOf(name) + "/" + uri;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        refuse(name, where + " refers to the file \"" + uri.substr(0, 64) + "\", which is not beside the mesh");
    return uint64_t(info.st_size);
}

uint64_t checkGltfDocument(const Json& doc, const std::string& name, uint64_t fileBytes, int64_t binaryBytes,
                           bool& externalBuffers) {
    if (!doc.is_object()) return 0;  // not JSON, or no glTF: the importer says so
    // An empty array for absent collections, so member finds nothing in them.
    const Json none = Json::array();
    const Json& buffers = doc.contains("buffers") ? doc["buffers"] : none;
    const Json& views = doc.contains("bufferViews") ? doc["bufferViews"] : none;
    const Json& accessors = doc.contains("accessors") ? doc["accessors"] : none;

    // What each buffer really holds.
    auto bufferBytes = [&](const Json& buffer, const std::string& where) -> uint64_t {
        // The declared length is what views are measured against, after it is held to what the
        // buffer's source really has.
        const uint64_t declared = wholeNumber(buffer, "byteLength", name, where, 0);
        uint64_t held = 0;
        if (buffer.is_object() && buffer.contains("uri") && buffer["uri"].is_string()) {
            const std::string uri = buffer["uri"].get<std::string>();
            if (uri.rfind("data:", 0) == 0) {
                const size_t comma = uri.find(',');
                const uint64_t encoded = comma == std::string::npos ? 0 : uri.size() - comma - 1;
                // An upper bound on base64 data: 8 encoded characters decode to at most 6 bytes,
                // counted as 6 + 3 = 9.
                held = encoded / 4 * 3 + 3;
            } else {
                held = besideFileBytes(name, uri, where);
                externalBuffers = true;
            }
        } else {
            // A buffer without a uri uses the binary chunk; with none (-1) it holds 0, so any
            // declared length is refused.
            held = binaryBytes < 0 ? 0 : uint64_t(binaryBytes);
        }
        if (declared > held)
            refuse(name,
                   where + " declares " + str(declared) + " bytes, but the file holds only " + str(held) + " for it");
        return declared;
    };
    auto viewBytes = [&](const Json& view, const std::string& where) -> uint64_t {
        const uint64_t length = wholeNumber(view, "byteLength", name, where, 0);
        const uint64_t offset = wholeNumber(view, "byteOffset", name, where, 0);
        const Json* buffer = view.is_object() && view.contains("buffer") ? member(buffers, view["buffer"]) : nullptr;
        if (!buffer) refuse(name, where + " refers to a buffer the file does not have");
        // bufferBytes runs again for each view, so a buffer's own checks apply wherever it is
        // used.
        if (saturatingAdd(offset, length) > bufferBytes(*buffer, where + "'s buffer"))
            refuse(name, where + " reaches past the end of its buffer");
        return length;
    };

    uint64_t demand = 0;
    auto eachAccessor = [&](const Json& accessor, const std::string& where) {
        const uint64_t count = wholeNumber(accessor, "count", name, where, 0);
        const uint64_t elementSize = accessorElementSize(accessor);
        // A count is held to the reader's corner limit before its bytes are counted.
        checkDeclared(name, "elements in " + where, count, 3ull * ReaderLimits::kMaxFaces, kSaturated, 0);
        if (accessor.is_object() && accessor.contains("bufferView")) {
            const Json* view = member(views, accessor["bufferView"]);
            if (!view) refuse(name, where + " refers to a buffer view the file does not have");
            const uint64_t length = viewBytes(*view, where + "'s buffer view");
            // The larger stride of view and accessor is used.
            const uint64_t stride = std::max(wholeNumber(*view, "byteStride", name, where + "'s buffer view", 0),
                                             wholeNumber(accessor, "byteStride", name, where, 0));
            const uint64_t offset = wholeNumber(accessor, "byteOffset", name, where, 0);
            // The last element ends at offset + (count - 1) * step + elementSize: 10 float VEC3s
            // with no stride need 9 * 12 + 12 = 120 bytes, with stride 16 then 9 * 16 + 12 = 156.
            const uint64_t needed =
                count == 0
                    ? 0
                    : saturatingAdd(saturatingAdd(offset, saturatingMul(count - 1, std::max(stride, elementSize))),
                                    elementSize);
            if (needed > length)
                refuse(name, where + " declares " + str(count) + " elements, more than its buffer view holds (" +
                                 str(length) + " bytes)");
        } else {
            // No data: the importer fills zeros; count them against the file.
            checkDeclared(name, "elements without data in " + where, count, kSaturated, fileBytes, 1);
        }
        if (accessor.is_object() && accessor.contains("sparse") && accessor["sparse"].is_object()) {
            const Json& sparse = accessor["sparse"];
            const uint64_t sparseCount = wholeNumber(sparse, "count", name, where + ".sparse", 0);
            // A sparse accessor cannot replace more elements than it has.
            checkDeclared(name, "sparse entries in " + where, sparseCount, count, fileBytes, 1);
            for (const char* part : {"indices", "values"}) {
                if (!sparse.contains(part) || !sparse[part].is_object()) continue;
                const Json& p = sparse[part];
                const Json* view = p.contains("bufferView") ? member(views, p["bufferView"]) : nullptr;
                if (!view) refuse(name, where + ".sparse." + part + " refers to a buffer view the file does not have");
                const uint64_t length = viewBytes(*view, where + ".sparse." + part + "'s buffer view");
                // Sparse indices are counted at 4 bytes each.
                const uint64_t each = std::string(part) == "values" ? elementSize : 4;
                if (saturatingAdd(wholeNumber(p, "byteOffset", name, where, 0), saturatingMul(sparseCount, each)) >
                    length)
                    refuse(name, where + ".sparse." + part + " declares more than its buffer view holds");
            }
        }
        // Every accessor's count is added, whether or not it has data.
        demand = saturatingAdd(demand, count);
    };
    if (accessors.is_array()) {
        for (size_t i = 0; i < accessors.size(); ++i) eachAccessor(accessors[i], "accessors[" + str(i) + "]");
    } else if (accessors.is_object()) {
        for (const auto& item : accessors.items()) eachAccessor(item.value(), "accessors." + item.key());
    }
    // Buffers nobody uses are still loaded.
    if (buffers.is_array()) {
        for (size_t i = 0; i < buffers.size(); ++i) bufferBytes(buffers[i], "buffers[" + str(i) + "]");
    } else if (buffers.is_object()) {
        for (const auto& item : buffers.items())
            if (item.key() != "binary_glTF") bufferBytes(item.value(), "buffers." + item.key());
    }
    return demand;
}

// Assembled byte by byte, so the result is little-endian on any host; callers make sure four bytes
// are there.
uint32_t littleWord(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t checkGlb(const std::string& bytes, const std::string& name, bool& externalBuffers) {
    if (bytes.size() < 20 || !startsWith(bytes, "glTF"))
        refuse(name, "not a binary glTF file: it does not start with the 20-byte \"glTF\" header");
    const uint32_t version = littleWord(bytes, 4), length = littleWord(bytes, 8);
    // A declared length shorter than the file is accepted; bytes after it are not examined.
    if (length > bytes.size())
        refuse(name, "binary glTF declares " + str(length) + " bytes, but the file has " + str(bytes.size()));
    if (version == 1) {  // header, then the JSON scene, then one binary body
        const uint32_t contentLength = littleWord(bytes, 12);
        if (uint64_t(contentLength) + 20 > length) refuse(name, "binary glTF's scene reaches past its end");
        const Json doc = parseGltfJson(bytes.substr(20, contentLength));
        // The body is what follows the scene: a length of 1000 with a 200-byte scene leaves 780
        // bytes.
        return checkGltfDocument(doc, name, bytes.size(), int64_t(length) - 20 - contentLength, externalBuffers);
    }
    const uint32_t jsonLength = littleWord(bytes, 12);
    if (uint64_t(jsonLength) + 20 > length) refuse(name, "binary glTF's JSON chunk reaches past its end");
    int64_t binary = -1;
    const uint64_t next = 20 + uint64_t(jsonLength);
    // A binary chunk exists only when its 8-byte chunk header fits inside the declared length.
    if (next + 8 <= length) {
        const uint32_t chunkLength = littleWord(bytes, size_t(next));
        if (next + 8 + chunkLength > length) refuse(name, "binary glTF's binary chunk reaches past its end");
        binary = chunkLength;
    }
    const Json doc = parseGltfJson(bytes.substr(20, jsonLength));
    return checkGltfDocument(doc, name, bytes.size(), binary, externalBuffers);
}

uint64_t checkGltf(const std::string& bytes, const std::string& name, bool& externalBuffers) {
    // A .gltf file that starts with the binary magic is checked as binary.
    if (startsWith(bytes, "glTF")) return checkGlb(bytes, name, externalBuffers);
    return checkGltfDocument(parseGltfJson(bytes), name, bytes.size(), -1, externalBuffers);
}

}  // namespace

MeshFileCheck checkMeshFile(const std::string& bytes, const std::string& name) {
    MeshFileCheck check;
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // The extension counts only after the last slash: "a/b.PLY" gives "ply", and "dir.v2/mesh"
    // gives none.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) check.format = name.substr(dot + 1);
    for (char& c : check.format) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string& format = check.format;
    uint64_t elements = bytes.size() / 4;  // formats that declare nothing: at most one element per four bytes
    if (format == "off")
        elements = checkOff(bytes, name);
    else if (format == "stl")
        elements = checkStl(bytes, name);
    else if (format == "ply")
        elements = checkPly(bytes, name);
    else if (format == "gltf" || format == "glb")
        elements = checkGltf(bytes, name, check.externalBuffers);
    // Every file, of any extension, passes the memory cap.
    checkReadCap(name, elements);
    return check;
}

}  // namespace fxhost
