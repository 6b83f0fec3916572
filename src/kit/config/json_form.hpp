// The text form of every configuration file: indented JSON with HTML-safe strings.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/error.hpp"
#include "kit/base/json_text.hpp"

namespace kit::config {

// Two-space indentation; strings keep every character but the ones JSON and HTML need escaped, and
// each byte that is not part of valid UTF-8 becomes U+FFFD.
inline constexpr JsonStyle kFileStyle{.indent = 2,
                                      .escape_for_display = false,
                                      .short_escapes = true,
                                      .replace = JsonStyle::Replace::kEachByte,
                                      .escape_replacement = false};

// Return the value as JSON text in kFileStyle: one member or element per line, no line break after
// the last closing bracket. Object members keep the container's order (so an nlohmann::json object
// comes out in ascending byte order of its keys, an ordered_json one in insertion order). Fails on
// numbers that JSON cannot hold (NaN, infinities) and on binary values.
inline Result<std::string> EncodeIndented(const nlohmann::json& value) { return WriteJson(value, kFileStyle); }
inline Result<std::string> EncodeIndented(const nlohmann::ordered_json& value) {
  return WriteJson(value, kFileStyle);
}

}  // namespace kit::config
