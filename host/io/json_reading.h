// Reading JSON documents and their values, with errors that name the file
// and the place in it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace fxhost {

using Json = nlohmann::json;

// Parses text (comments allowed); a syntax error becomes one HostError line
// "<file>: malformed JSON: <what and where>".
Json parseJson(const std::string& text, const std::string& file);

// "a number", "an array", ... for messages.
const char* jsonKindName(const Json& value);

// A finite number, or HostError "<file>: <where>: <what> must be a finite number".
float finiteNumber(const Json& value, const std::string& file, const std::string& where);

}  // namespace fxhost
