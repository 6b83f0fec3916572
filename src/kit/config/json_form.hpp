// The text form of every configuration file: indented JSON with HTML-safe strings.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kit/base/error.hpp"

namespace kit::config {

// Return the value as JSON text: two-space indentation, one member or element per line, no line break
// after the last closing bracket. Object members keep the container's order (so an nlohmann::json
// object comes out in ascending byte order of its keys, an ordered_json one in insertion order).
// Fails on numbers that JSON cannot hold (NaN, infinities) and on binary values.
Result<std::string> EncodeIndented(const nlohmann::json& value);
Result<std::string> EncodeIndented(const nlohmann::ordered_json& value);

// Append the JSON string literal of text: quotes, backslashes and control characters escaped, "<",
// ">" and "&" written as \u003c, \u003e and \u0026, other non-ASCII kept as UTF-8, and every byte
// that is not part of valid UTF-8 replaced by U+FFFD.
void AppendQuoted(std::string& out, std::string_view text);

// Return the shortest decimal form that reads back to the same double: fixed notation for magnitudes
// in [1e-6, 1e21), otherwise an exponent ("1e+21", "1e-7"). The value must be finite.
std::string FormatNumber(double value);

// Return the shortest fixed-notation form that reads back to the same double, never with an exponent
// (3 gives "3", 0.25 gives "0.25", 1e21 gives "1000000000000000000000"). The value must be finite.
std::string FormatFixed(double value);

}  // namespace kit::config
