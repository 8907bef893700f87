/*
 * Parses JSON and reads values from it, turning each failure into a HostError whose message begins
 * with the file name and says what went wrong.
 */
#include "host/io/json_reading.h"

#include <cmath>

#include "host/base/host_error.h"

namespace fxhost {

Json parseJson(const std::string& text, const std::string& file) {
    try {
        // The arguments are no parse callback, exceptions on, and comments ignored.
        return Json::parse(text, nullptr, true, true);
    } catch (const Json::exception& e) {  // syntax errors, and numbers beyond double
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string what = e.what();
        const size_t tagEnd = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && tagEnd != std::string::npos) what.erase(0, tagEnd + 2);
        throw HostError(file + ": malformed JSON: " + what);
    }
}

const char* jsonKindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        // Covers the library's remaining value kinds, such as binary.
        default: return "a value of unknown kind";
    }
}

float finiteNumber(const Json& value, const std::string& file, const std::string& where) {
    if (!value.is_number()) throw HostError(file + ": " + where + " must be a number, not " + jsonKindName(value));
    const double number = value.get<double>();
    // A double can be finite and still overflow a float: 1e39 passes the first test but becomes
    // infinity here and is refused.
    const float single = float(number);
    if (!std::isfinite(number) || !std::isfinite(single))
        throw HostError(file + ": " + where + " must be a finite number");
    return single;
}

}  // namespace fxhost
