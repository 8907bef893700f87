#include "host/io/mesh_file_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "host/io/reader_limits.h"
#include "host/plugin/host_error.h"
#include "host/plugin/json_reading.h"

namespace fxhost {

namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

std::string str(uint64_t n) { return std::to_string(n); }

std::string hexByte(char c) {
    static const char digits[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(c);
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

[[noreturn]] void refuse(const std::string& name, const std::string& problem) {
    throw HostError(name + ": " + problem);
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }
uint64_t saturatingMul(uint64_t a, uint64_t b) { return b != 0 && a > kSaturated / b ? kSaturated : a * b; }

bool startsWith(const std::string& bytes, const char* prefix) {
    return bytes.compare(0, std::strlen(prefix), prefix) == 0;
}

// Leading decimal digits, saturating; false when there are none.
bool parseCount(const std::string& token, uint64_t& value) {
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
    if (count > limit)
        refuse(name, "declares " + str(count) + " " + what + ", more than the reader accepts (" + str(limit) + ")");
    if (saturatingMul(count, minBytesEach) > availableBytes)
        refuse(name, "declares " + str(count) + " " + what + ", more than the file can hold (" + str(availableBytes) +
                         " bytes)");
}

// The memory of one read, estimated from what the file declares.
void checkReadCap(const std::string& name, uint64_t elements) {
    if (saturatingMul(elements, ReaderLimits::kReadBytesPerElement) > ReaderLimits::kMaxReadBytes)
        refuse(name, "too large to read: about " +
                         str(saturatingMul(elements, ReaderLimits::kReadBytesPerElement) >> 20) + " MiB for its " +
                         str(elements) + " vertices and face corners; a read may take at most " +
                         str(ReaderLimits::kMaxReadBytes >> 20) + " MiB");
}

// ---------------------------------------------------------------------------
// OBJ: line-based, so nothing is declared; the lines are counted instead, and
// every face corner's position, texture coordinate and normal index is held
// against what the file has (positive indices against the whole file, negative
// ones against what came before them, as OBJ defines).
//
// Lines are taken as the importer takes them: a carriage return, zero byte or
// form feed ends one as a line feed does, and a backslash before a line end
// joins the text after the next line feed. A line is a vertex, texture
// coordinate or normal by its first two characters, and a face, line or point
// by its first alone: "lX 8/1" is a line element to the importer.

bool objLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }

// The next logical line from `at` into `line`, advancing `at` and counting the
// line feeds passed in `feeds`; false at the end of the file.
bool nextObjLine(const std::string& bytes, size_t& at, std::string& line, uint64_t& feeds) {
    if (at >= bytes.size()) return false;
    line.clear();
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == '\\' && at + 1 < bytes.size() && objLineEnd(bytes[at + 1])) {
            const size_t feed = bytes.find('\n', at + 1);
            if (feed == std::string::npos) {
                at = bytes.size();
                break;
            }
            ++feeds;
            at = feed + 1;
            // The character after the joined line feed is taken whatever it is.
            if (at < bytes.size()) line += bytes[at++];
            continue;
        }
        ++at;
        if (c == '\n') ++feeds;
        if (objLineEnd(c)) break;
        line += c;
    }
    return true;
}

// What a line holds: 0, 1 or 2 for a position, texture coordinate or normal
// (the order of a face corner's indices), kObjElement, or kObjOther.
constexpr int kObjElement = 3, kObjOther = 4;

int objLineKind(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return kObjOther;
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (line[i] == 'v') return next == ' ' || next == '\t' ? 0 : next == 't' ? 1 : next == 'n' ? 2 : kObjOther;
    return line[i] == 'f' || line[i] == 'l' || line[i] == 'p' ? kObjElement : kObjOther;
}

uint64_t checkObj(const std::string& bytes, const std::string& name) {
    struct Kind {
        const char* what;
        uint64_t total, sofar;
    };
    Kind kinds[3] = {{"vertex", 0, 0}, {"texture coordinate", 0, 0}, {"normal", 0, 0}};
    uint64_t corners = 0;
    std::string line;
    uint64_t feeds = 0;
    // First pass: the totals.
    for (size_t at = 0; nextObjLine(bytes, at, line, feeds);) {
        const int lineKind = objLineKind(line);
        if (lineKind < kObjElement) ++kinds[lineKind].total;
    }

    feeds = 0;
    for (size_t at = 0;;) {
        const uint64_t lineNumber = feeds + 1;
        if (!nextObjLine(bytes, at, line, feeds)) break;
        const int lineKind = objLineKind(line);
        if (lineKind < kObjElement) {
            ++kinds[lineKind].sofar;
            continue;
        }
        if (lineKind != kObjElement) continue;
        const std::string where = "line " + str(lineNumber) + ": ";
        const size_t end = line.size();
        size_t i = 0;
        while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
        const bool lineElement = line[i] == 'l';
        while (i < end && line[i] != ' ' && line[i] != '\t') ++i;  // the keyword
        uint64_t elementCorners = 0;
        while (i < end) {
            while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= end || line[i] == '#') break;
            size_t tokenEnd = i;
            while (tokenEnd < end && line[tokenEnd] != ' ' && line[tokenEnd] != '\t') ++tokenEnd;
            const std::string token = line.substr(i, tokenEnd - i);
            i = tokenEnd;
            ++corners;
            ++elementCorners;
            // v, v/vt, v//vn or v/vt/vn
            size_t field = 0, start = 0;
            for (size_t k = 0; k <= token.size(); ++k) {
                if (k < token.size() && token[k] != '/') continue;
                if (field > 2) refuse(name, where + "face corner \"" + token + "\" has more than three indices");
                const std::string text = token.substr(start, k - start);
                start = k + 1;
                Kind& kind = kinds[field++];
                if (text.empty()) {
                    if (field == 1) refuse(name, where + "face corner \"" + token + "\" has no vertex index");
                    continue;
                }
                const bool negative = text[0] == '-';
                uint64_t value = 0;
                if (!parseCount(text.substr(negative ? 1 : 0), value) ||
                    text.find_first_not_of("0123456789", negative ? 1 : 0) != std::string::npos)
                    refuse(name, where + "face corner \"" + token + "\" is not made of whole numbers");
                if (value == 0) refuse(name, where + "a face uses " + kind.what + " index 0 (indices start at 1)");
                if (negative && value > kind.sofar)
                    refuse(name, where + "a face uses " + kind.what + " " + text + ", but only " + str(kind.sofar) +
                                     " come before it");
                if (!negative && value > kind.total)
                    refuse(name, where + "a face uses " + kind.what + " " + text + ", but the file has " +
                                     (kind.total == 0 ? std::string("none") : "only " + str(kind.total)));
            }
        }
        // The importer writes past its arrays when a line element has one corner.
        if (lineElement && elementCorners < 2) refuse(name, where + "a line element needs two vertices or more");
    }
    return kinds[0].total + kinds[1].total + kinds[2].total + corners;
}

// ---------------------------------------------------------------------------
// OFF: "[ST][C][N][4][n]OFF", the dimension when n is given, then the vertex,
// face and edge counts. Every count the importer may read is checked.

std::vector<std::string> leadingTokens(const std::string& bytes, size_t count) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (tokens.size() < count && i < bytes.size()) {
        const char c = bytes[i];
        if (c == '#') {
            while (i < bytes.size() && bytes[i] != '\n') ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[end]))) ++end;
        tokens.push_back(bytes.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool offKeyword(const std::string& token, bool& hasDimension) {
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
    const std::vector<std::string> tokens = leadingTokens(bytes, 5);
    bool hasDimension = false;
    size_t first = 0;
    if (!tokens.empty() && offKeyword(tokens[0], hasDimension))
        first = 1;
    else if (tokens.empty() || !(tokens[0][0] >= '0' && tokens[0][0] <= '9'))
        refuse(name, "not an OFF file: it starts neither with OFF nor with the vertex and face counts");
    if (hasDimension) ++first;  // the dimension
    const char* what[3] = {"vertices", "faces", "edges"};
    uint64_t counts[3] = {0, 0, 0};
    for (size_t k = 0; k < 3; ++k) {
        if (first + k >= tokens.size() || !parseCount(tokens[first + k], counts[k])) {
            if (k < 2) refuse(name, std::string("OFF header without a count of ") + what[k]);
            break;
        }
    }
    // A vertex line holds at least three numbers ("0 0 0"), a face line at
    // least its corner count and a separator.
    checkDeclared(name, what[0], counts[0], ReaderLimits::kMaxVertices, bytes.size(), 6);
    checkDeclared(name, what[1], counts[1], ReaderLimits::kMaxFaces, bytes.size(), 2);
    checkDeclared(name, what[2], counts[2], 3ull * ReaderLimits::kMaxFaces, kSaturated, 0);
    return counts[0] + 3 * counts[1];
}

// ---------------------------------------------------------------------------
// STL: text that starts with "solid", or binary: an 80-byte header, the
// triangle count, 50 bytes per triangle. The importer takes a file as binary
// only when its size matches the count exactly.

uint64_t checkStl(const std::string& bytes, const std::string& name) {
    if (bytes.size() >= 84) {
        uint32_t triangles = 0;
        std::memcpy(&triangles, bytes.data() + 80, 4);  // little-endian, as on every host we build for
        const uint64_t expected = 84 + uint64_t(triangles) * 50;
        if (expected == bytes.size()) {
            checkDeclared(name, "triangles", triangles, ReaderLimits::kMaxFaces, kSaturated, 0);
            return 6ull * triangles;
        }
        size_t i = 0;
        while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (bytes.compare(i, 5, "solid") == 0) return 2 * uint64_t(std::count(bytes.begin(), bytes.end(), '\n') + 1);
        refuse(name, "not an STL file: not text starting with \"solid\", and as binary STL it declares " +
                         str(triangles) + " triangles, which take " + str(expected) + " bytes, but the file has " +
                         str(bytes.size()));
    }
    size_t i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    if (bytes.compare(i, 5, "solid") == 0) return 2 * uint64_t(std::count(bytes.begin(), bytes.end(), '\n') + 1);
    refuse(name, "not an STL file: not text starting with \"solid\", and too short (" + str(bytes.size()) +
                     " bytes) for binary STL's 84-byte header");
}

// ---------------------------------------------------------------------------
// PLY: the header declares elements with their counts and properties. The
// importer sizes arrays from those counts and from every list's own count, so
// the body is walked as well: each list must fit in what is left of the file.

// How the importer scans a value of each type in an ASCII body.
enum class PlyScan { Unsigned, Signed, Real };

struct PlyType {
    int size = 0;  // bytes in a binary body; 0 for a name that is no type
    PlyScan scan = PlyScan::Unsigned;
};

PlyType plyType(const std::string& name) {
    static const struct {
        const char* name;
        PlyType type;
    } types[] = {
        {"char", {1, PlyScan::Signed}},    {"uchar", {1, PlyScan::Unsigned}},  {"int8", {1, PlyScan::Signed}},
        {"uint8", {1, PlyScan::Unsigned}}, {"short", {2, PlyScan::Signed}},    {"ushort", {2, PlyScan::Unsigned}},
        {"int16", {2, PlyScan::Signed}},   {"uint16", {2, PlyScan::Unsigned}}, {"int", {4, PlyScan::Signed}},
        {"uint", {4, PlyScan::Unsigned}},  {"int32", {4, PlyScan::Signed}},    {"uint32", {4, PlyScan::Unsigned}},
        {"float", {4, PlyScan::Real}},     {"float32", {4, PlyScan::Real}},    {"double", {8, PlyScan::Real}},
        {"float64", {8, PlyScan::Real}}};
    for (const auto& t : types)
        if (name == t.name) return t.type;
    return {};
}

struct PlyProperty {
    std::string name;
    bool list = false;
    PlyType count;  // of a list
    PlyType value;
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// A token of an ASCII body that the importer's scanner for its type reads to
// its end and no further: digits for unsigned types, a sign allowed for signed
// ones, and for reals a decimal number with at most 19 digits before the point
// and in the exponent (the scanner stops without moving on a longer run).
bool plyToken(const char* c, const char* end, PlyScan scan) {
    auto digits = [&](size_t most) {
        const char* start = c;
        while (c < end && *c >= '0' && *c <= '9') ++c;
        return c > start && size_t(c - start) <= most;
    };
    if (scan != PlyScan::Unsigned && c < end && (*c == '-' || *c == '+')) ++c;
    if (scan != PlyScan::Real) return digits(std::numeric_limits<size_t>::max()) && c == end;
    if (c < end && *c == '.') {
        ++c;
        if (!digits(std::numeric_limits<size_t>::max())) return false;
    } else {
        if (!digits(19)) return false;
        if (c < end && *c == '.') {
            ++c;
            while (c < end && *c >= '0' && *c <= '9') ++c;
        }
    }
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        if (c < end && (*c == '-' || *c == '+')) ++c;
        if (!digits(19)) return false;
    }
    return c == end;
}

// Every header line is held to the format's grammar: the importer's header
// parser reads past malformed lines into memory it does not own.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A name starts with a letter or an underscore: the importer reads the digits
// that start an element's name as its count.
bool plyName(const std::string& word) {
    return !word.empty() && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_') &&
           std::all_of(word.begin(), word.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
           });
}

// A binary body: every list's count, read as the importer reads it, must fit
// in the rest of the file. A short file is the importer's to report.
void checkPlyBinaryBody(const std::string& bytes, const std::string& name, const std::vector<PlyElement>& elements,
                        size_t at, bool little) {
    const size_t size = bytes.size();
    for (const PlyElement& element : elements) {
        for (uint64_t e = 0; e < element.count; ++e) {
            for (const PlyProperty& property : element.properties) {
                if (!property.list) {
                    if (size - at < size_t(property.value.size)) return;
                    at += size_t(property.value.size);
                    continue;
                }
                const size_t width = size_t(property.count.size);
                if (size - at < width) return;
                uint64_t n = 0;
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
                for (size_t b = 0; b < width; ++b) n |= uint64_t(p[little ? b : width - 1 - b]) << (8 * b);
                at += width;
                // Signed counts read as unsigned: a negative one is huge and refused.
                if (saturatingMul(n, uint64_t(property.value.size)) > size - at)
                    refuse(name, element.name + " " + str(e) + " declares a list of " + str(n) +
                                     " values, more than the rest of the file can hold");
                at += size_t(n) * size_t(property.value.size);
            }
        }
    }
}

// An ASCII body, as the importer reads it: each element from a line of its own
// (ended by a line feed, carriage return, zero byte or form feed) and each value
// with its type's number scanner. The body is held to the grammar on which both
// readings agree: text lines, none empty, every value a plain number of its
// property's type, every list's count within the values on its line. A file
// that ends early is the importer's to report.
void checkPlyAsciiBody(const std::string& bytes, const std::string& name, const std::vector<PlyElement>& elements,
                       size_t at, uint64_t lineNumber) {
    const size_t size = bytes.size();
    for (const PlyElement& element : elements) {
        for (uint64_t e = 0; e < element.count; ++e) {
            if (at >= size) return;
            ++lineNumber;
            size_t end = bytes.find('\n', at);
            if (end == std::string::npos) end = size;
            const char* c = bytes.data() + at;
            const char* lineEnd = bytes.data() + (end > at && bytes[end - 1] == '\r' ? end - 1 : end);
            at = end + 1;
            // Messages are made only on the way out: a body has millions of lines.
            auto fail = [&](const std::string& problem) {
                refuse(name, "PLY line " + str(lineNumber) + " (" + element.name + " " + str(e) + "): " + problem);
            };
            if (c == lineEnd) fail("is empty; each element of an ASCII PLY is one line");
            for (const char* b = c; b < lineEnd; ++b)
                if ((static_cast<unsigned char>(*b) < 0x20 && *b != '\t') || static_cast<unsigned char>(*b) >= 0x7f)
                    fail("holds a byte that is not text (" + hexByte(*b) + ")");

            const char *begin = c, *stop = c;
            auto value = [&](PlyScan scan) {
                while (c < lineEnd && (*c == ' ' || *c == '\t')) ++c;
                begin = c;
                while (c < lineEnd && *c != ' ' && *c != '\t') ++c;
                stop = c;
                if (begin == stop) fail("has fewer values than the element's properties");
                if (!plyToken(begin, stop, scan))
                    fail("\"" + std::string(begin, std::min<size_t>(size_t(stop - begin), 32)) + "\" is not " +
                         (scan == PlyScan::Real ? "a decimal number" : "a whole number of its type"));
            };
            for (const PlyProperty& property : element.properties) {
                if (!property.list) {
                    value(property.value.scan);
                    continue;
                }
                value(property.count.scan);
                const bool negative = *begin == '-';
                uint64_t n = 0;
                for (const char* d = begin + (*begin == '-' || *begin == '+'); d < stop; ++d)
                    n = saturatingAdd(saturatingMul(n, 10), uint64_t(*d - '0'));
                if (negative && n != 0) fail("a list declares a negative count (-" + str(n) + ")");
                // Each value takes at least two characters of the line.
                if (n > uint64_t(lineEnd - c) / 2)
                    fail("a list declares " + str(n) + " values, more than its line holds");
                for (uint64_t k = 0; k < n; ++k) value(property.value.scan);
            }
        }
    }
}

uint64_t checkPly(const std::string& bytes, const std::string& name) {
    if (!startsWith(bytes, "ply\n") && !startsWith(bytes, "ply\r\n"))
        refuse(name, "not a PLY file: it does not start with \"ply\"");

    enum class Encoding { Ascii, Little, Big } encoding = Encoding::Ascii;
    bool formatSeen = false, ended = false;
    std::vector<PlyElement> elements;
    uint64_t total = 0, demand = 0;
    size_t bodyStart = bytes.size();
    uint64_t lineNumber = 1;
    for (size_t at = bytes.find('\n') + 1; at < bytes.size() && !ended;) {
        ++lineNumber;
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = "PLY header line " + str(lineNumber) + ": ";
        // The importer ends a line at any of these, so a header line holding one
        // would be two lines to it and one here.
        const size_t control = line.find_first_of(std::string("\0\r\f", 3));
        if (control != std::string::npos)
            refuse(name, where + "holds a control character (" + hexByte(line[control]) + ")");
        const std::vector<std::string> w = words(line);
        if (w.empty()) refuse(name, where + "is empty");
        if (w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header" && w.size() == 1) {
            // The importer's line reader never returns from a header that ends
            // the file without a line feed.
            if (end == bytes.size()) refuse(name, where + "end_header without a line feed after it");
            ended = true;
            bodyStart = std::min(at, bytes.size());
        } else if (w[0] == "format") {
            if (formatSeen) refuse(name, where + "a second format line");
            if (w.size() != 3 || w[2] != "1.0" ||
                (w[1] != "ascii" && w[1] != "binary_little_endian" && w[1] != "binary_big_endian"))
                refuse(name, where + "expected \"format ascii|binary_little_endian|binary_big_endian 1.0\"");
            encoding = w[1] == "binary_little_endian" ? Encoding::Little
                       : w[1] == "binary_big_endian"  ? Encoding::Big
                                                      : Encoding::Ascii;
            formatSeen = true;
        } else if (w[0] == "element") {
            PlyElement element;
            if (w.size() != 3 || !plyName(w[1]) || w[2].find_first_not_of("0123456789") != std::string::npos ||
                !parseCount(w[2], element.count))
                refuse(name, where + "expected \"element NAME COUNT\"");
            element.name = w[1];
            // The importer keeps one array per element name and sizes it from
            // the first; a repeated name writes the later ones past its end.
            for (const PlyElement& before : elements)
                if (before.name == element.name) refuse(name, where + "a second element named \"" + w[1] + "\"");
            const uint64_t limit = element.name == "vertex" ? ReaderLimits::kMaxVertices
                                   : element.name == "face" ? ReaderLimits::kMaxFaces
                                                            : kSaturated;
            checkDeclared(name, element.name + " elements", element.count, limit, bytes.size(), 1);
            total = saturatingAdd(total, element.count);
            demand = saturatingAdd(demand, element.name == "face" ? 3 * element.count : element.count);
            elements.push_back(element);
        } else if (w[0] == "property") {
            if (elements.empty()) refuse(name, where + "a property before any element");
            PlyProperty property;
            if (w.size() == 5 && w[1] == "list") {
                property.list = true;
                property.count = plyType(w[2]);
                property.value = plyType(w[3]);
                if (property.count.size == 0 || property.value.size == 0 || property.count.scan == PlyScan::Real ||
                    !plyName(w[4]))
                    refuse(
                        name,
                        where + "expected \"property list COUNT-TYPE TYPE NAME\" with known whole-number count type");
            } else if (w.size() == 3) {
                property.value = plyType(w[1]);
                if (property.value.size == 0 || !plyName(w[2]))
                    refuse(name, where + "expected \"property TYPE NAME\" of a known type");
            } else {
                refuse(name, where + "expected \"property TYPE NAME\" or \"property list COUNT-TYPE TYPE NAME\"");
            }
            property.name = w.back();
            for (const PlyProperty& before : elements.back().properties)
                if (before.name == property.name)
                    refuse(name, where + "a second property named \"" + property.name + "\" in one element");
            elements.back().properties.push_back(property);
        } else {
            refuse(name, where + "not a PLY header line (\"" + line.substr(0, 32) + "\")");
        }
    }
    if (!ended) refuse(name, "PLY header without end_header");
    if (!formatSeen) refuse(name, "PLY header without a format line");
    if (total > bytes.size()) refuse(name, "declares " + str(total) + " elements in all, more than the file can hold");

    checkReadCap(name, demand);  // before the body is walked
    if (encoding == Encoding::Ascii)
        checkPlyAsciiBody(bytes, name, elements, bodyStart, lineNumber);
    else
        checkPlyBinaryBody(bytes, name, elements, bodyStart, encoding == Encoding::Little);
    return demand;
}

// ---------------------------------------------------------------------------
// glTF: buffers, views of them, and accessors into the views; the importer
// allocates for every accessor's count (zeros when it has no view). Every
// count must fit in the data behind it; data must be in the file (a data: URI
// or the binary chunk of .glb).

// A JSON parse that refuses repeated keys: the importer's JSON reader keeps the
// first of them, ours the last, and the check must see what the importer sees.
Json parseGltfJson(const std::string& text, const std::string& name) {
    std::vector<std::set<std::string>> open;
    try {
        return Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
            if (event == Json::parse_event_t::object_start)
                open.emplace_back();
            else if (event == Json::parse_event_t::object_end && !open.empty())
                open.pop_back();
            else if (event == Json::parse_event_t::key && !open.empty() &&
                     !open.back().insert(parsed.get<std::string>()).second)
                refuse(name, "glTF JSON repeats the key \"" + parsed.get<std::string>() + "\" in one object");
            return true;
        });
    } catch (const Json::exception&) {
        refuse(name, "not a glTF file: its JSON is malformed");
    }
}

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
    if (collection.is_array() && id.is_number_unsigned() && id.get<uint64_t>() < collection.size())
        return &collection[size_t(id.get<uint64_t>())];
    if (collection.is_array() && id.is_number_integer() && id.get<int64_t>() >= 0 &&
        uint64_t(id.get<int64_t>()) < collection.size())
        return &collection[size_t(id.get<int64_t>())];
    if (collection.is_object() && id.is_string() && collection.contains(id.get<std::string>()))
        return &collection[id.get<std::string>()];
    return nullptr;
}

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
    const bool plain = !uri.empty() && uri[0] != '/' && uri.find("..") == std::string::npos &&
                       uri.find(':') == std::string::npos && uri.find('\\') == std::string::npos &&
                       uri.find('%') == std::string::npos;
    if (!plain)
        refuse(name, where + " refers to \"" + uri.substr(0, 64) +
                         "\", which is not a file beside the mesh (give a name inside the mesh's folder, an "
                         "embedded data: URI, or use .glb)");
    const size_t slash = name.find_last_of('/');
    const std::string path = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + uri;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        refuse(name, where + " refers to the file \"" + uri.substr(0, 64) + "\", which is not beside the mesh");
    return uint64_t(info.st_size);
}

uint64_t checkGltfDocument(const Json& doc, const std::string& name, uint64_t fileBytes, int64_t binaryBytes,
                           bool& externalBuffers) {
    if (!doc.is_object()) refuse(name, "not a glTF file: its JSON is not an object");
    // Without a version neither glTF reader takes the file, and the importer
    // would go on to guess among all its readers.
    const Json* asset = doc.contains("asset") ? &doc["asset"] : nullptr;
    const Json* version = asset && asset->is_object() && asset->contains("version") ? &(*asset)["version"] : nullptr;
    if (!version || !version->is_string() || version->get<std::string>().empty() ||
        (version->get<std::string>()[0] != '1' && version->get<std::string>()[0] != '2'))
        refuse(name, "not a glTF file: no asset.version of 1.x or 2.x");
    const Json none = Json::array();
    const Json& buffers = doc.contains("buffers") ? doc["buffers"] : none;
    const Json& views = doc.contains("bufferViews") ? doc["bufferViews"] : none;
    const Json& accessors = doc.contains("accessors") ? doc["accessors"] : none;

    // What each buffer really holds.
    auto bufferBytes = [&](const Json& buffer, const std::string& where) -> uint64_t {
        const uint64_t declared = wholeNumber(buffer, "byteLength", name, where, 0);
        uint64_t held = 0;
        if (buffer.is_object() && buffer.contains("uri") && buffer["uri"].is_string()) {
            const std::string uri = buffer["uri"].get<std::string>();
            if (uri.rfind("data:", 0) == 0) {
                const size_t comma = uri.find(',');
                const uint64_t encoded = comma == std::string::npos ? 0 : uri.size() - comma - 1;
                held = encoded / 4 * 3 + 3;
            } else {
                held = besideFileBytes(name, uri, where);
                externalBuffers = true;
            }
        } else {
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
        if (saturatingAdd(offset, length) > bufferBytes(*buffer, where + "'s buffer"))
            refuse(name, where + " reaches past the end of its buffer");
        return length;
    };

    uint64_t demand = 0;
    auto eachAccessor = [&](const Json& accessor, const std::string& where) {
        const uint64_t count = wholeNumber(accessor, "count", name, where, 0);
        const uint64_t elementSize = accessorElementSize(accessor);
        checkDeclared(name, "elements in " + where, count, 3ull * ReaderLimits::kMaxFaces, kSaturated, 0);
        if (accessor.is_object() && accessor.contains("bufferView")) {
            const Json* view = member(views, accessor["bufferView"]);
            if (!view) refuse(name, where + " refers to a buffer view the file does not have");
            const uint64_t length = viewBytes(*view, where + "'s buffer view");
            const uint64_t stride = std::max(wholeNumber(*view, "byteStride", name, where + "'s buffer view", 0),
                                             wholeNumber(accessor, "byteStride", name, where, 0));
            const uint64_t offset = wholeNumber(accessor, "byteOffset", name, where, 0);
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
            checkDeclared(name, "sparse entries in " + where, sparseCount, count, fileBytes, 1);
            for (const char* part : {"indices", "values"}) {
                if (!sparse.contains(part) || !sparse[part].is_object()) continue;
                const Json& p = sparse[part];
                const Json* view = p.contains("bufferView") ? member(views, p["bufferView"]) : nullptr;
                if (!view) refuse(name, where + ".sparse." + part + " refers to a buffer view the file does not have");
                const uint64_t length = viewBytes(*view, where + ".sparse." + part + "'s buffer view");
                const uint64_t each = std::string(part) == "values" ? elementSize : 4;
                if (saturatingAdd(wholeNumber(p, "byteOffset", name, where, 0), saturatingMul(sparseCount, each)) >
                    length)
                    refuse(name, where + ".sparse." + part + " declares more than its buffer view holds");
            }
        }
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

uint32_t littleWord(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t checkGlb(const std::string& bytes, const std::string& name, bool& externalBuffers) {
    if (bytes.size() < 20 || !startsWith(bytes, "glTF"))
        refuse(name, "not a binary glTF file: it does not start with the 20-byte \"glTF\" header");
    const uint32_t version = littleWord(bytes, 4), length = littleWord(bytes, 8);
    if (length > bytes.size())
        refuse(name, "binary glTF declares " + str(length) + " bytes, but the file has " + str(bytes.size()));
    if (version == 1) {  // header, then the JSON scene, then one binary body
        const uint32_t contentLength = littleWord(bytes, 12);
        if (uint64_t(contentLength) + 20 > length) refuse(name, "binary glTF's scene reaches past its end");
        const Json doc = parseGltfJson(bytes.substr(20, contentLength), name);
        return checkGltfDocument(doc, name, bytes.size(), int64_t(length) - 20 - contentLength, externalBuffers);
    }
    const uint32_t jsonLength = littleWord(bytes, 12);
    if (uint64_t(jsonLength) + 20 > length) refuse(name, "binary glTF's JSON chunk reaches past its end");
    int64_t binary = -1;
    const uint64_t next = 20 + uint64_t(jsonLength);
    if (next + 8 <= length) {
        const uint32_t chunkLength = littleWord(bytes, size_t(next));
        if (next + 8 + chunkLength > length) refuse(name, "binary glTF's binary chunk reaches past its end");
        binary = chunkLength;
    }
    const Json doc = parseGltfJson(bytes.substr(20, jsonLength), name);
    return checkGltfDocument(doc, name, bytes.size(), binary, externalBuffers);
}

uint64_t checkGltf(const std::string& bytes, const std::string& name, bool& externalBuffers) {
    if (startsWith(bytes, "glTF")) return checkGlb(bytes, name, externalBuffers);
    return checkGltfDocument(parseGltfJson(bytes, name), name, bytes.size(), -1, externalBuffers);
}

}  // namespace

namespace {

// The checked format that content looks like, or "" for none of them.
std::string formatByContent(const std::string& bytes) {
    if (startsWith(bytes, "ply\n") || startsWith(bytes, "ply\r\n")) return "ply";
    if (startsWith(bytes, "glTF")) return "glb";
    const std::vector<std::string> first = leadingTokens(bytes, 1);
    bool hasDimension = false;
    if (!first.empty() && offKeyword(first[0], hasDimension)) return "off";
    size_t i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    if (bytes.compare(i, 5, "solid") == 0) return "stl";
    if (bytes.size() >= 84) {
        uint32_t triangles = 0;
        std::memcpy(&triangles, bytes.data() + 80, 4);
        if (84 + uint64_t(triangles) * 50 == bytes.size()) return "stl";
    }
    if (i < bytes.size() && bytes[i] == '{') return "gltf";
    for (size_t at = 0; at < bytes.size();) {
        const bool vertex = bytes.compare(at, 2, "v ") == 0 || bytes.compare(at, 2, "f ") == 0;
        if (vertex) return "obj";
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

}  // namespace

MeshDemand checkMeshFile(const std::string& bytes, const std::string& name, const std::string& extension,
                         bool importerKnowsExtension) {
    MeshDemand demand;
    demand.format = extension;
    if (!importerKnowsExtension) {
        // The importer would guess the format from the content, trying every
        // reader it has; the guess is made here instead, among the formats
        // checked here, and handed to it.
        demand.format = formatByContent(bytes);
        if (demand.format.empty())
            refuse(name,
                   "cannot tell the mesh format: name the file with its format's extension (.obj, .ply, .stl, "
                   ".off, .gltf, .glb, ...)");
    }
    const std::string& format = demand.format;
    uint64_t elements = 0;
    if (format == "obj")
        elements = checkObj(bytes, name);
    else if (format == "off")
        elements = checkOff(bytes, name);
    else if (format == "stl")
        elements = checkStl(bytes, name);
    else if (format == "ply")
        elements = checkPly(bytes, name);
    else if (format == "gltf" || format == "glb")
        elements = checkGltf(bytes, name, demand.externalBuffers);
    else
        elements = bytes.size() / 4;  // formats that declare nothing checked here
    checkReadCap(name, elements);
    demand.elements = elements;
    return demand;
}

}  // namespace fxhost
